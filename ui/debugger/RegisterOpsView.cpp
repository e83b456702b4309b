#include "ui/debugger/RegisterOpsView.h"

#include "ui/debugger/AddressLink.h"
#include "ui/debugger/ChipLogColours.h"
#include "ui/menu/MenuRows.h"
#include "ui/shell/FontRoles.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <cstring>

namespace vsl::ui {

namespace {

const ImVec4 kOldCore(1.0f, 0.7f, 0.2f, 1.0f);

}  // namespace

RegisterOpsView::RegisterOpsView(const core::RegWriteProfiler* profiler, std::string registersPath)
    : View({kName, kIdentity, "\xef\x8b\x9b Register Operations", "", "\xef\x8b\x9b", ImVec2(940, 500)}),
      m_profiler(profiler), m_model(std::move(registersPath))
{}

void RegisterOpsView::SetHighlightLRef(uint32_t lref)
{
    if (m_profiler == nullptr) return;
    // The row is found among the writes the window shows; a running machine's are not taken anew
    // for it (other windows choose a position every frame).
    if (m_shownRecords.empty() || RunningFrame() == 0) TakeRecords();
    m_model.RebuildVisible(m_shownRecords);
    m_model.SetHighlightLRef(m_shownRecords, lref);
}

uint64_t RegisterOpsView::RunningFrame() const
{
    return emulatedFrame ? emulatedFrame() : 0;
}

void RegisterOpsView::TakeRecords()
{
    m_shownRecords = m_profiler->Records();
    m_shownStats = m_profiler->ComputeStats();
}

void RegisterOpsView::FollowBeamPositions(core::BeamPositionService& beam)
{
    using Beam = core::BeamPositionService;
    beam.Subscribe([this](Beam::Change change, const Beam::State& state, Beam::Source from) {
        if (change == Beam::Change::Position && from != Beam::Source::RegisterLog) SetHighlightLRef(state.position);
    });
}

void RegisterOpsView::DrawContents()
{
    m_drawn.Clear();
    if (m_profiler == nullptr) {
        m_drawn.SetSummary("No profiler attached.");
        ImGui::TextDisabled("%s", m_drawn.Summary().c_str());
        return;
    }
    if (!coreSupported) {
        m_drawn.SetSummary("The loaded PuAE core predates the register-log patch.");
        ImGui::TextColored(kOldCore, "%s", m_drawn.Summary().c_str());
        ImGui::TextDisabled("Rebuild it with scripts/build_puae.ps1 (Windows) or scripts/build_puae.sh (macOS/Linux).");
        return;
    }
    // A running machine's writes change every frame: they are taken at a reading pace, a standing
    // machine's (frame 0) at once.
    const uint64_t frame = RunningFrame();
    m_reading.Follow(frame, frame == 0);
    if (m_reading.Changed() || frame == 0) TakeRecords();
    m_model.RebuildVisible(m_shownRecords);
    DrawToolbar(m_shownStats);
    ImGui::Separator();
    PushFontRole(FontRole::Code);
    DrawTable(m_shownRecords);
    PopFontRole();
}

void RegisterOpsView::DrawToolbar(const core::RegWriteProfiler::FrameStats& stats)
{
    if (stats.totalWrites > 0) {
        m_drawn.SetSummary(fmt::format("{} writes | CPU: {}  Copper: {} | {} changed | {} registers touched",
                                       stats.totalWrites, stats.cpuWrites, stats.copperWrites, stats.changedWrites,
                                       stats.distinctRegisters));
        ImGui::TextUnformatted(m_drawn.Summary().c_str());
        const int shown = int(m_model.VisibleRows().size());
        if (shown < stats.totalWrites) {
            ImGui::SameLine();
            ImGui::TextDisabled("| showing %d", shown);
            m_drawn.SetSummary(m_drawn.Summary() + fmt::format(" | showing {}", shown));
        }
    } else {
        m_drawn.SetSummary("No register writes this frame");
        ImGui::TextDisabled("%s", m_drawn.Summary().c_str());
    }
    ImGui::SetNextItemWidth(150.0f);
    if (ImGui::InputTextWithHint("##regfilter", "filter register...", m_filter.data(), m_filter.size()))
        m_model.filterText = m_filter.data();
    m_drawn.AddLine(fmt::format("filtertext\t{}\t{}", ImGui::IsItemActive() ? "active" : "idle", m_filter.data()));
    m_drawn.PlaceLastItem("filter");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(90.0f);
    const char* sources[] = {"All", "CPU", "Copper"};
    ImGui::Combo("##src", &m_model.sourceFilter, sources, 3);
    ImGui::SameLine();
    ImGui::Checkbox("Changed only", &m_model.changedOnly);
    HoverTooltip("Hide writes that re-wrote the value the register already held.");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(78.0f);
    ImGui::DragInt("##linefrom", &m_model.lineFrom, 1.0f, 0, RegisterOpsModel::kLastLine, "line %d");
    ImGui::SameLine(0.0f, 4.0f);
    ImGui::SetNextItemWidth(60.0f);
    ImGui::DragInt("##lineto", &m_model.lineTo, 1.0f, 0, RegisterOpsModel::kLastLine, "- %d");
    HoverTooltip("Restrict the log to a band of scanlines.");
    m_model.ClampLineBand();
}

void RegisterOpsView::DrawTable(const std::vector<core::RegWriteRecord>& records)
{
    constexpr ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_Reorderable |
                                      ImGuiTableFlags_Hideable | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersOuterH |
                                      ImGuiTableFlags_BordersV | ImGuiTableFlags_SizingFixedFit |
                                      ImGuiTableFlags_ScrollX | ImGuiTableFlags_ScrollY;
    const std::vector<int>& visible = m_model.VisibleRows();
    // The table's scroll range follows its rows a displayed frame late, which would draw the window
    // once more after every frame the reading pace takes: its height is given from the rows instead,
    // as the table measured itself the frame before.
    if (m_rowPitch > 0.0f)
        ImGui::SetNextWindowContentSize(ImVec2(0.0f, m_tableBase + m_rowPitch * static_cast<float>(visible.size())));
    if (!ImGui::BeginTable("##regwrites", 10, flags, ImVec2(0.0f, ImGui::GetContentRegionAvail().y))) return;
    const struct {
        const char* name;
        float width;
    } columns[] = {{"L-Ref", 78},    {"#", 45},     {"Line", 40}, {"Clk", 38}, {"Src", 55},
                   {"Register", 90}, {"Value", 78}, {"Was", 62},  {"PC", 80}};
    for (const auto& column : columns)
        ImGui::TableSetupColumn(column.name, ImGuiTableColumnFlags_WidthFixed, column.width);
    ImGui::TableSetupColumn("Description", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableSetupScrollFreeze(1, 1);
    ImGui::TableHeadersRow();

    const int selected = m_model.selectedRow;
    int scrollTo = -1;
    if (selected != m_lastScrolledRow) {
        m_lastScrolledRow = selected;
        if (selected >= 0 && selected < int(visible.size())) scrollTo = selected;
    }
    uint32_t hovered = kNone;
    ImGuiListClipper clipper;
    clipper.Begin(int(visible.size()));
    if (scrollTo >= 0) clipper.ForceDisplayRangeByIndices(scrollTo, scrollTo + 1);
    float pitch = 0.0f;
    while (clipper.Step()) {
        if (clipper.ItemsHeight > 0.0f) pitch = clipper.ItemsHeight;
        for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
            const int index = visible[size_t(row)];
            const core::RegWriteRecord& r = records[size_t(index)];
            const AmigaEmulator::RegWriteEvent& e = r.event;
            const bool later = selected >= 0 && row > selected;
            const std::string n = std::to_string(index + 1);
            ImGui::TableNextRow();
            ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg0, ImGui::GetColorU32(e.byCopper ? kCopperTint : kCpuTint));
            if (later) ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
            ImGui::PushID(index);
            ImGui::TableNextColumn();
            const std::string lref = fmt::format("L{:07X}", r.lRef);
            if (ImGui::Selectable(lref.c_str(), row == selected, ImGuiSelectableFlags_SpanAllColumns)) {
                m_model.selectedRow = row;
                if (onSelectWrite) onSelectWrite(r.lRef, e.byCopper, e.pc);
            }
            m_drawn.PlaceLastItem("select " + n);
            if (ImGui::IsItemHovered()) hovered = r.lRef;
            if (row == scrollTo) ImGui::SetScrollHereY(0.5f);
            ImGui::TableNextColumn();
            ImGui::Text("%d", index + 1);
            ImGui::TableNextColumn();
            ImGui::Text("%u", unsigned(e.line));
            ImGui::TableNextColumn();
            ImGui::Text("%u", unsigned(e.clock));
            ImGui::TableNextColumn();
            const char* source = e.byCopper ? "Copper" : "CPU";
            if (later) {
                ImGui::TextUnformatted(source);
            } else {
                ImGui::TextColored(e.byCopper ? kCopperText : kCpuText, "%s", source);
            }
            const RegisterOpsModel::RegisterInfo& info = m_model.Info(e.offset);
            const std::string name = info.name.empty() ? RegisterOpsModel::kUnknownName : info.name;
            ImGui::TableNextColumn();
            if (onRegisterLink && !later) {
                if (DrawLinkText(name.c_str()) && ImGui::IsMouseClicked(ImGuiMouseButton_Left))
                    onRegisterLink(e.offset, e.value);
                m_drawn.PlaceLastItem("register " + n);
            } else {
                ImGui::TextUnformatted(name.c_str());
            }
            HoverTooltip(fmt::format("$DFF{:03X}", e.offset).c_str());
            ImGui::TableNextColumn();
            if (info.isColor) {
                const ImVec4 colour(float((e.value >> 8) & 15) / 15.0f, float((e.value >> 4) & 15) / 15.0f,
                                    float(e.value & 15) / 15.0f, 1.0f);
                ImGui::ColorButton("##sw", colour,
                                   ImGuiColorEditFlags_NoTooltip | ImGuiColorEditFlags_NoPicker |
                                       ImGuiColorEditFlags_NoDragDrop,
                                   ImVec2(12, 12));
                ImGui::SameLine(0.0f, 4.0f);
            }
            ImGui::Text("$%04X", unsigned(e.value));
            ImGui::TableNextColumn();
            std::string was;
            if (r.firstWrite) {
                was = "first";
                ImGui::TextDisabled("first");
            } else if (r.changed) {
                was = fmt::format("${:04X}", r.prevValue);
                ImGui::TextUnformatted(was.c_str());
            } else {
                was = "same";
                ImGui::TextDisabled("same");
            }
            ImGui::TableNextColumn();
            if (addressContext != nullptr && !later) {
                DrawAddressLink("regpc", e.pc, "$%06X", *addressContext, AddressLinkHost::DebuggerWindow,
                                AddressDefault::OpenDisassembly);
            } else {
                ImGui::Text("$%06X", unsigned(e.pc));
            }
            ImGui::TableNextColumn();
            if (!info.description.empty()) ImGui::TextUnformatted(info.description.c_str());
            ImGui::PopID();
            if (later) ImGui::PopStyleColor();
            m_drawn.AddLine(fmt::format("row\t{}\t{}\t{}\t{}\t${:04X}\t{}", n, e.line, source, name, e.value, was));
        }
    }
    ImGuiWindow* inner = ImGui::GetCurrentWindow();
    ImGui::EndTable();
    // What the table's content came to with these rows, less the rows: the rest of its height.
    if (pitch > 0.0f) {
        m_rowPitch = pitch;
        m_tableBase =
            inner->DC.CursorMaxPos.y - inner->DC.CursorStartPos.y - pitch * static_cast<float>(visible.size());
    }
    if (hovered != m_lastHoverLRef) {
        m_lastHoverLRef = hovered;
        if (onHoverWrite) onHoverWrite(hovered);
    }
}

std::string RegisterOpsView::Describe() const
{
    if (!IsOpen()) return {};
    return m_drawn.Text();
}

}  // namespace vsl::ui
