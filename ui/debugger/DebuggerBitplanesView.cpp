#include "ui/debugger/DebuggerBitplanesView.h"
#include "ui/debugger/PackedColour.h"
#include "ui/debugger/TurboPlaceholder.h"

#include "ui/debugger/ItemCentre.h"
#include "ui/debugger/RegisterDecoderPanel.h"
#include "ui/emulator/EmulatorView.h"

#include <imgui.h>

#include <algorithm>
#include <sstream>

namespace vsl::ui {

namespace {

constexpr const char* kBitplanesGlyph = "\xef\x97\xbd";

}  // namespace

DebuggerBitplanesView::DebuggerBitplanesView(EmulatorView* emulatorView, TextureManager* textures)
    : View({kName, kIdentity, std::string(kBitplanesGlyph) + " Bitplanes", "", kBitplanesGlyph, ImVec2(350, 400),
            ImVec2(1145, 240)}),
      m_emulatorView(emulatorView), m_composite(std::make_unique<PictureTexture>(textures)), m_textures(textures)
{
    for (auto& plane : m_planes) plane = std::make_unique<PictureTexture>(textures);
}

void DebuggerBitplanesView::RebuildPictures()
{
    const auto& result = m_model.Result();
    const int width = result.width, height = result.height;
    for (int p = 0; p < 8; ++p) {
        const auto& bitmap = result.planeData[static_cast<size_t>(p)];
        if (p >= result.planes || bitmap.size() != static_cast<size_t>(width) * static_cast<size_t>(height) ||
            width <= 0) {
            m_planes[static_cast<size_t>(p)]->Release();
            continue;
        }
        const uint32_t set = OpaquePixelWord(m_model.PlaneColour(p));
        const uint32_t clear = OpaquePixelWord(0xFF000000u);
        m_rgba.resize(bitmap.size() * 4);
        for (size_t i = 0; i < bitmap.size(); ++i) StorePixel(m_rgba.data(), i, bitmap[i] ? set : clear);
        m_planes[static_cast<size_t>(p)]->Set(m_rgba, width, height);
    }
    if (m_model.showComposite && result.planes > 0)
        m_composite->Set(m_model.CompositeRgba(), width, height);
    else
        m_composite->Release();
}

void DebuggerBitplanesView::DrawContents()
{
    const ImVec2 at = ImGui::GetWindowPos();
    m_title = {at.x + ImGui::GetWindowWidth() * 0.5f, at.y + ImGui::GetFrameHeight() * 0.5f};
    if (turboActive) {
        DrawTurboSuppressedPlaceholder();
        return;
    }
    const bool running = m_emulatorView && m_emulatorView->IsRunning();
    if (m_model.EnsureDecoded(running ? &m_emulatorView->GetEmulator() : nullptr,
                              running ? m_emulatorView->GetEmulator().GetTotalFrames() : 0) &&
        m_model.SnapshotValid())
        RebuildPictures();
    m_places.clear();
    m_traceLines.clear();
    using Source = BitplanesModel::Source;
    ImGui::TextDisabled("Source");
    const std::pair<const char*, Source> sources[] = {{"Auto", Source::Auto},
                                                      {"Frame boundary", Source::FrameBoundary},
                                                      {"Frame trace", Source::FrameTrace},
                                                      {"Manual", Source::Manual}};
    for (const auto& [label, source] : sources) {
        ImGui::SameLine(0.0f, 3.0f);
        if (ImGui::RadioButton(label, m_model.source == source)) {
            m_model.source = source;
            m_selectedRegion = -1;
        }
        m_places[std::string("source ") + label] = ItemCentre();
    }
    // The old switch's place, for scripts that still look for it.
    m_places["traceswitch"] = m_places["source Frame trace"];
    if (m_model.source == Source::FrameTrace) {
        if (running) RebuildTrace(m_emulatorView->GetEmulator());
        DrawTrace();
        return;
    }
    ImGui::Checkbox("Palette", &m_model.applyPalette);
    ImGui::SameLine();
    ImGui::Checkbox("Composite", &m_model.showComposite);
    if (m_model.source == Source::Manual) DrawManualControls();
    if (!m_model.SnapshotValid()) {
        DrawCentredDisabled("No emulator register snapshot is available.");
        return;
    }
    const auto& result = m_model.Result();
    const int fallback = m_model.FallbackRegion();
    const char* from = m_model.source == Source::Manual          ? "manual"
                       : m_model.source == Source::FrameBoundary ? "frame boundary"
                       : fallback >= 0                           ? "auto \xc2\xb7 trace fallback"
                                                                 : "auto \xc2\xb7 frame boundary";
    ImGui::Text("%s  |  %d plane%s, %d x %d, modulo %d / %d%s", from, result.planes, result.planes == 1 ? "" : "s",
                result.width, result.height, result.oddModulo, result.evenModulo,
                result.interleaved ? ", interleaved" : "");
    if (fallback >= 0) {
        const auto& regions = m_model.Trace().Regions();
        const auto& region = regions[size_t(fallback)];
        ImGui::PushID("auto_trace_navigation");
        if (ImGui::ArrowButton("previous", ImGuiDir_Left)) m_model.autoRegion = m_model.Trace().Adjacent(fallback, -1);
        ImGui::SameLine();
        ImGui::Text("region %d/%zu \xc2\xb7 lines %d\xe2\x80\x93%d", fallback + 1, regions.size(), region.firstLine,
                    region.endLine);
        ImGui::SameLine();
        if (ImGui::ArrowButton("next", ImGuiDir_Right)) m_model.autoRegion = m_model.Trace().Adjacent(fallback, +1);
        ImGui::PopID();
    } else if (result.planes == 0) {
        DrawCentredDisabled(
            m_model.source == Source::Auto
                ? "No bitplanes are active at the frame boundary and no usable trace region was captured."
                : "No bitplanes are enabled in the frame-boundary BPLCON0.");
    }
    for (const auto& note : result.diagnostics) ImGui::TextDisabled("%s", note.message.c_str());
    ImGui::Separator();
    ImGui::BeginChild("##planes");
    const float full = ImGui::GetContentRegionAvail().x;
    if (m_model.showComposite) {
        ImGui::TextUnformatted("Composite");
        m_composite->Draw(std::min(full, 640.0f));
    }
    const float cell = std::max(64.0f, (full - 8.0f) / 2.0f);
    for (int p = 0; p < result.planes && p < 8; ++p) {
        if (p % 2 == 1) ImGui::SameLine();
        ImGui::BeginGroup();
        ImGui::Text("BPL%d $%06X", p + 1, result.planePointers[static_cast<size_t>(p)]);
        m_planes[static_cast<size_t>(p)]->Draw(cell);
        ImGui::EndGroup();
    }
    ImGui::EndChild();
}

void DebuggerBitplanesView::DrawManualControls()
{
    if (!ImGui::CollapsingHeader("Manual decode")) return;
    auto& o = m_model.options;
    ImGui::PushItemWidth(90.0f);
    ImGui::SliderInt("Planes", &o.planes, 1, 8);
    ImGui::Checkbox("##w", &o.overrideWidth);
    ImGui::SameLine();
    ImGui::InputInt("Width", &o.width, 16);
    ImGui::SameLine();
    ImGui::Checkbox("##h", &o.overrideHeight);
    ImGui::SameLine();
    ImGui::InputInt("Height", &o.height, 1);
    ImGui::Checkbox("##m1", &o.overrideBpl1mod);
    ImGui::SameLine();
    ImGui::InputInt("BPL1MOD", &o.bpl1mod, 2);
    ImGui::SameLine();
    ImGui::Checkbox("##m2", &o.overrideBpl2mod);
    ImGui::SameLine();
    ImGui::InputInt("BPL2MOD", &o.bpl2mod, 2);
    ImGui::Checkbox("Detect interleave", &o.detectInterleave);
    ImGui::SameLine();
    ImGui::Checkbox("Interleaved", &o.interleaved);
    ImGui::SameLine();
    ImGui::Checkbox("Live pointers", &o.useLivePointers);
    if (!o.useLivePointers) {
        for (int p = 0; p < std::clamp(o.planes, 1, 8); ++p) {
            char label[16];
            std::snprintf(label, sizeof label, "BPL%dPT", p + 1);
            if (p % 2 == 1) ImGui::SameLine();
            ImGui::InputScalar(label, ImGuiDataType_U32, &o.planePointers[static_cast<size_t>(p)], nullptr, nullptr,
                               "%06X", ImGuiInputTextFlags_CharsHexadecimal);
        }
    }
    ImGui::PopItemWidth();
    o.width = std::clamp(o.width, 16, 2048);
    o.height = std::clamp(o.height, 1, 1024);
}

void DebuggerBitplanesView::RebuildTrace(AmigaEmulator& emulator)
{
    if (emulator.GetTotalFrames() == m_traceFrame) return;
    m_traceFrame = emulator.GetTotalFrames();
    std::vector<AmigaEmulator::CopperExecEvent> copper(BitplaneTraceRegions::kMaxCopperEvents);
    copper.resize(
        static_cast<size_t>(std::max(0, emulator.GetCopperExecEvents(copper.data(), static_cast<int>(copper.size())))));
    std::vector<AmigaEmulator::BplptEvent> writes(BitplaneTraceRegions::kMaxPointerWrites);
    writes.resize(
        static_cast<size_t>(std::max(0, emulator.GetBplptEvents(writes.data(), static_cast<int>(writes.size())))));
    core::Custom registers{};
    const bool valid = emulator.GetCustomRegisters(registers);
    m_trace.Build(writes, copper, valid ? &registers : nullptr);
    const auto memory = emulator.GetMemoryRegions();
    const int16_t modulo1 = valid ? static_cast<int16_t>(registers.regs[0x108 / 2]) : 0;
    const int16_t modulo2 = valid ? static_cast<int16_t>(registers.regs[0x10A / 2]) : 0;
    m_regionPictures.clear();
    for (int i = 0; i < static_cast<int>(m_trace.Regions().size()); ++i) {
        auto picture = std::make_unique<PictureTexture>(m_textures);
        int width = 0, height = 0;
        const auto rgba = m_trace.Preview(i, memory, modulo1, modulo2, width, height);
        if (!rgba.empty()) picture->Set(rgba, width, height);
        m_regionPictures.push_back(std::move(picture));
    }
    if (m_selectedRegion >= static_cast<int>(m_trace.Regions().size()))
        m_selectedRegion = m_trace.Regions().empty() ? -1 : 0;
}

void DebuggerBitplanesView::DrawTrace()
{
    const auto& regions = m_trace.Regions();
    m_traceLines += "regions\t" + std::to_string(regions.size()) + "\n";
    if (regions.empty()) {
        ImGui::TextDisabled("No bitplane instances detected this frame.");
        ImGui::TextDisabled("BplptEvent capture may not be active.");
        return;
    }
    // The detail pane always shows one region: the first until another is picked.
    if (m_selectedRegion < 0 || m_selectedRegion >= static_cast<int>(regions.size())) m_selectedRegion = 0;
    ImGui::TextDisabled("%zu display region%s", regions.size(), regions.size() == 1 ? "" : "s");
    ImGui::SameLine();
    ImGui::TextDisabled("\xc2\xb7 select a region to inspect it");
    const float detail = m_selectedRegion >= 0 ? ImGui::GetContentRegionAvail().y * 0.5f : 0.0f;
    if (ImGui::BeginTable("bpl_trace_tbl", 4,
                          ImGuiTableFlags_Resizable | ImGuiTableFlags_Reorderable | ImGuiTableFlags_Hideable |
                              ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerH |
                              ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_ScrollY,
                          ImVec2(0.0f, m_selectedRegion >= 0 ? ImGui::GetContentRegionAvail().y - detail : 0.0f))) {
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableSetupColumn("Scanlines", ImGuiTableColumnFlags_WidthFixed, 76.0f);
        ImGui::TableSetupColumn("Mode", ImGuiTableColumnFlags_WidthFixed, 86.0f);
        ImGui::TableSetupColumn("Region preview", ImGuiTableColumnFlags_WidthStretch);
        ImGui::TableSetupColumn("BPL1PT", ImGuiTableColumnFlags_WidthFixed, 76.0f);
        ImGui::TableHeadersRow();
        for (int i = 0; i < static_cast<int>(regions.size()); ++i) {
            const auto& region = regions[static_cast<size_t>(i)];
            ImGui::PushID(i);
            ImGui::TableNextRow(ImGuiTableRowFlags_None, 76.0f);
            ImGui::TableNextColumn();
            const ImVec2 top = ImGui::GetCursorPos();
            if (ImGui::Selectable("##region", m_selectedRegion == i,
                                  ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap,
                                  ImVec2(0.0f, 72.0f)))
                m_selectedRegion = i;
            m_places["region " + std::to_string(i)] = ItemCentre();
            ImGui::SetCursorPos(top);
            ImGui::Text("%d\xe2\x80\x93%d", region.firstLine, region.endLine);
            ImGui::TextDisabled("%d lines", std::max(0, region.endLine - region.firstLine));
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(BitplaneTraceRegions::ResolutionName(region.resolution));
            ImGui::TextDisabled("%d plane%s", region.planes, region.planes == 1 ? "" : "s");
            if (region.ham)
                ImGui::TextDisabled("HAM");
            else if (region.dualPlayfield)
                ImGui::TextDisabled("Dual PF");
            ImGui::TableNextColumn();
            const PictureTexture& picture = *m_regionPictures[static_cast<size_t>(i)];
            if (picture.Width() > 0) {
                const float w = static_cast<float>(picture.Width()), h = static_cast<float>(picture.Height());
                const float s = std::min(68.0f / h, std::max(ImGui::GetContentRegionAvail().x - 4.0f, 24.0f) / w);
                const float drawnHeight = std::max(1.0f, h * s);
                ImGui::SetCursorPosY(ImGui::GetCursorPosY() + (68.0f - drawnHeight) * 0.5f);
                picture.DrawSized(ImVec2(std::max(1.0f, w * s), drawnHeight));
            } else {
                ImGui::TextDisabled("No preview data");
            }
            ImGui::TableNextColumn();
            if (region.pointers[0] == 0)
                ImGui::TextDisabled("---");
            else
                ImGui::Text("$%06X", region.pointers[0]);
            char line[96];
            std::snprintf(line, sizeof line, "regionrow\t%d\t%d\t%d\t%d\t$%06X\n", i, region.firstLine, region.endLine,
                          region.planes, region.pointers[0]);
            m_traceLines += line;
            ImGui::PopID();
        }
        ImGui::EndTable();
    }
    if (m_selectedRegion < 0 || m_selectedRegion >= static_cast<int>(regions.size())) return;
    const auto& region = regions[static_cast<size_t>(m_selectedRegion)];
    const PictureTexture& picture = *m_regionPictures[static_cast<size_t>(m_selectedRegion)];
    ImGui::BeginChild("##trace_detail");
    ImGui::TextColored(ImVec4(0.95f, 0.82f, 0.35f, 1.0f), "Region %d", m_selectedRegion + 1);
    ImGui::SameLine();
    ImGui::TextDisabled("scanlines %d\xe2\x80\x93%d \xc2\xb7 %d lines", region.firstLine, region.endLine,
                        std::max(0, region.endLine - region.firstLine));
    ImGui::Separator();
    ImGui::TextUnformatted("Preview");
    if (picture.Width() > 0) {
        const float w = static_cast<float>(picture.Width()), h = static_cast<float>(picture.Height());
        const ImVec2 room = ImGui::GetContentRegionAvail();
        const float s = std::min({std::clamp(room.y * 0.42f, 80.0f, 300.0f) / h, room.x / w, 4.0f});
        if (w * s < room.x) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + (room.x - w * s) * 0.5f);
        picture.DrawSized(ImVec2(w * s, h * s));
        ImGui::GetWindowDrawList()->AddRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), 0xC8A0A0A0u);
        m_traceLines += "regiondetail\t" + std::to_string(m_selectedRegion) + "\t" + std::to_string(picture.Width()) +
                        "\t" + std::to_string(picture.Height()) + "\n";
    } else {
        ImGui::TextDisabled("No preview data is available for this region.");
    }
    ImGui::Separator();
    ImGui::TextUnformatted("Display state");
    if (ImGui::BeginTable("##trace_state", 2)) {
        const auto cell = [](const char* name, const std::string& value) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::TextDisabled("%s", name);
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(value.c_str());
        };
        char text[64];
        cell("Resolution", BitplaneTraceRegions::ResolutionName(region.resolution));
        std::snprintf(text, sizeof text, "%d plane%s%s%s", region.planes, region.planes == 1 ? "" : "s",
                      region.ham ? " \xc2\xb7 HAM" : "", region.dualPlayfield ? " \xc2\xb7 Dual playfield" : "");
        cell("Planes / mode", text);
        std::snprintf(text, sizeof text, "$%04X", region.bplcon0);
        cell("BPLCON0", text);
        std::snprintf(text, sizeof text, "$%04X \xe2\x80\x93 $%04X", region.ddfstrt, region.ddfstop);
        cell("DDF fetch", text);
        ImGui::EndTable();
    }
    ImGui::Separator();
    ImGui::TextUnformatted("Plane pointers");
    if (ImGui::BeginTable("##trace_ptrs", 2)) {
        for (int p = 0; p < std::max(region.planes, 1) && p < 8; ++p) {
            ImGui::TableNextColumn();
            ImGui::TextDisabled("BPL%dPT", p + 1);
            ImGui::SameLine(0.0f, 6.0f);
            if (region.pointers[static_cast<size_t>(p)] == 0)
                ImGui::TextDisabled("---");
            else
                ImGui::Text("$%06X", region.pointers[static_cast<size_t>(p)]);
        }
        ImGui::EndTable();
    }
    ImGui::Separator();
    ImGui::TextUnformatted("Palette");
    if (!region.paletteValid) {
        ImGui::TextDisabled("No palette data is available for this region.");
    } else {
        const float spacing = ImGui::GetStyle().ItemSpacing.x;
        const int perRow =
            std::clamp(static_cast<int>((ImGui::GetContentRegionAvail().x + spacing) / (spacing + 24.0f)), 1, 16);
        const int count = std::min(1 << std::min(region.planes, 5), 32);
        for (int i = 0; i < count; ++i) {
            const uint32_t c = region.palette[static_cast<size_t>(i)];
            const ImVec4 colour(static_cast<float>(c & 0xFF) / 255.0f, static_cast<float>((c >> 8) & 0xFF) / 255.0f,
                                static_cast<float>((c >> 16) & 0xFF) / 255.0f, 1.0f);
            if (i % perRow != 0) ImGui::SameLine();
            char id[32];
            std::snprintf(id, sizeof id, "##tracecolor%d", i);
            ImGui::ColorButton(id, colour, ImGuiColorEditFlags_NoTooltip, ImVec2(24.0f, 20.0f));
            if (ImGui::IsItemHovered())
                ImGui::SetTooltip("COLOR%02d  $%03X", i,
                                  ((c >> 4) & 0xF) << 8 | ((c >> 12) & 0xF) << 4 | ((c >> 20) & 0xF));
        }
    }
    ImGui::EndChild();
}

std::string DebuggerBitplanesView::Describe() const
{
    if (!IsOpen()) return {};
    std::ostringstream out;
    out << "bitplanestitle\t" << m_title[0] << "\t" << m_title[1] << "\n";
    for (const auto& [name, centre] : m_places) out << name << "\t" << centre[0] << "\t" << centre[1] << "\n";
    out << m_traceLines;
    out << "source\t" << int(m_model.source) << "\t" << m_model.FallbackRegion() << "\n";
    if (!m_model.SnapshotValid()) return out.str();
    const auto& result = m_model.Result();
    out << "geometry\t" << result.planes << "\t" << result.width << "\t" << result.height << "\n";
    for (int p = 0; p < result.planes && p < 8; ++p) {
        char pointer[16];
        std::snprintf(pointer, sizeof pointer, "$%06X", result.planePointers[static_cast<size_t>(p)]);
        out << "plane\t" << p + 1 << "\t" << pointer << "\t" << m_planes[static_cast<size_t>(p)]->Width() << "\n";
    }
    return out.str();
}

}  // namespace vsl::ui
