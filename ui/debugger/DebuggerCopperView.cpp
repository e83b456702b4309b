#include "ui/debugger/DebuggerCopperView.h"

#include "core/debug/ChipsetRegisterDescriptions.h"
#include "emulator/AmigaEmulator.h"
#include "ui/debugger/AddressLink.h"
#include "ui/debugger/BitfieldTooltip.h"
#include "ui/debugger/ItemCentre.h"
#include "ui/debugger/TurboPlaceholder.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/shell/FontRoles.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <sstream>
#include <utility>

namespace vsl::ui {

namespace {

constexpr const char* kCopperGlyph = "\xef\x83\x8b";   // U+F0CB list-ol
constexpr const char* kWarningGlyph = "\xef\x81\xb1";  // U+F071
constexpr const char* kPrevGlyph = "\xef\x84\x80";     // U+F100
constexpr const char* kNextGlyph = "\xef\x84\x81";     // U+F101

ImVec4 KindColour(core::CopperInstruction::Type type)
{
    switch (type) {
    case core::CopperInstruction::Move: return ImVec4(0.4f, 1.0f, 0.4f, 1.0f);
    case core::CopperInstruction::Wait: return ImVec4(1.0f, 0.8f, 0.4f, 1.0f);
    case core::CopperInstruction::Skip: return ImVec4(0.4f, 0.8f, 1.0f, 1.0f);
    case core::CopperInstruction::Noop: return ImVec4(0.6f, 0.6f, 0.6f, 1.0f);
    }
    return ImVec4(1, 1, 1, 1);
}

// Begins a table of instructions: the leading fixed columns, then Address, Words, Instruction and a
// stretching Details column, the header row frozen.
bool BeginInstructionTable(const char* id, std::initializer_list<std::pair<const char*, float>> leading)
{
    const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_Reorderable | ImGuiTableFlags_Hideable |
                                  ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders | ImGuiTableFlags_SizingFixedFit |
                                  ImGuiTableFlags_ScrollY;
    if (!ImGui::BeginTable(id, static_cast<int>(leading.size()) + 4, flags)) return false;
    ImGui::TableSetupScrollFreeze(0, 1);
    for (const auto& [name, width] : leading) ImGui::TableSetupColumn(name, ImGuiTableColumnFlags_WidthFixed, width);
    ImGui::TableSetupColumn("Address", ImGuiTableColumnFlags_WidthFixed, 80.0f);
    ImGui::TableSetupColumn("Words", ImGuiTableColumnFlags_WidthFixed, 100.0f);
    ImGui::TableSetupColumn("Instruction", ImGuiTableColumnFlags_WidthFixed, 80.0f);
    ImGui::TableSetupColumn("Details", ImGuiTableColumnFlags_WidthStretch);
    ImGui::TableHeadersRow();
    return true;
}

}  // namespace

DebuggerCopperView::DebuggerCopperView(EmulatorView* emulatorView, core::BreakpointRegistry* breakpoints)
    : View({kName, kIdentity, std::string(kCopperGlyph) + " Copper", "", kCopperGlyph, ImVec2(700, 400)}),
      m_emulatorView(emulatorView), m_breakpoints(breakpoints),
      m_chipset([emulatorView]() -> AmigaEmulator* { return emulatorView ? &emulatorView->GetEmulator() : nullptr; }),
      m_registers(core::ChipsetRegisterDescriptions::kCustomRegistersPath),
      m_docs(core::ChipsetRegisterDescriptions::kCustomDocsPath),
      m_bitfields(core::ChipsetRegisterDescriptions::kCustomBitfieldsPath)
{
    m_renderer.SetNavigationTarget(&m_docKey);
    m_decoder.emptyText = "Select a MOVE instruction";
    m_decoder.syncTooltip =
        "Follow the selected Copper MOVE's value.\nTurn off to freeze the value and use the panel as a calculator.";
}

void DebuggerCopperView::SelectMoveInstruction(uint16_t first, uint16_t second, uint32_t address, int traceRow)
{
    const uint32_t offset = first & 0x1FE;
    const auto entry = core::ChipsetRegisterDescriptions::LookupCustom(m_registers.Document(), offset);
    if (entry.name.empty()) return;
    m_selectedAddress = traceRow < 0 ? address : 0xFFFFFFFF;
    m_decoderTraceRow = traceRow < 0 ? -1 : traceRow;
    if (!entry.docName.empty()) m_docKey = entry.docName;
    m_decoderOffset = offset;
    m_bitfields.Load();
    // Another register takes the MOVE's value; the same register takes it only with Sync on, so with
    // Sync off the panel stays the calculator the user left, whichever MOVE of that register is picked.
    m_decoder.decoder.Update(m_bitfields.Document(), entry.docName, entry.name, second, 16, true);
    m_decoder.address = 0xDFF000u + offset;
}

void DebuggerCopperView::JumpToTraceLRef(uint32_t lref)
{
    Focus();
    FollowTraceLRef(lref);
}

void DebuggerCopperView::FollowTraceLRef(uint32_t lref)
{
    m_mode = kTrace;
    traceMarkerLRef = lref;
    const int row = m_trace.RowForLRef(lref);
    if (row >= 0) {
        m_trace.selected = row;
        m_scrollToSelected = true;
    }
}

void DebuggerCopperView::FollowBeamPositions(core::BeamPositionService& beam)
{
    using Beam = core::BeamPositionService;
    beam.Subscribe([this](Beam::Change change, const Beam::State& state, Beam::Source from) {
        if (change != Beam::Change::Position || from == Beam::Source::Copper) return;
        if (from == Beam::Source::Picture) {
            JumpToTraceLRef(state.position);
        } else {
            FollowTraceLRef(state.position);
        }
    });
}

void DebuggerCopperView::DrawContents()
{
    m_gutters.clear();
    m_traceButton = {-1.0f, -1.0f};
    m_traceStep = {-1.0f, -1.0f, -1.0f, -1.0f};
    const ImVec2 at = ImGui::GetWindowPos();
    // The middle of the title bar, where a click brings the window to the front.
    m_titleBar = {at.x + ImGui::GetWindowWidth() * 0.5f, at.y + ImGui::GetFrameHeight() * 0.5f};
    if (turboActive) {
        DrawTurboSuppressedPlaceholder();
        return;
    }
    LoadCustomRegistersDef();
    LoadRegisterDocs();
    const bool running = m_emulatorView && m_emulatorView->IsRunning();
    if (running) {
        // The trace is taken again while the machine runs on by itself at a reading pace; a frame
        // stepped to, or the one the machine stopped in, is taken at once.
        const uint64_t newest = m_chipset.FrameCount();
        const uint64_t frame = m_reading.Follow(newest, m_emulatorView->IsPaused());
        m_trace.Capture(m_emulatorView->GetEmulator(), static_cast<int64_t>(frame), m_registers.Document());
    } else {
        m_trace.Clear();
    }
    DrawModeButtons();
    ImGui::Separator();
    ImGui::Checkbox("Show Documentation", &m_showDocs);
    ImGui::SameLine(0.0f, 20.0f);
    ImGui::Checkbox("Show Decoder", &m_showDecoder);
    m_badge = {-1.0f, -1.0f};
    if (m_trace.MidFrame()) DrawMidFrameBadge();
    ImGui::Spacing();

    const float height = ImGui::GetContentRegionAvail().y;
    const float top = m_showDocs ? std::max(50.0f, m_docSplit * height) : height;
    const float bottom = std::max(50.0f, height - m_docSplit * height - 4.0f);
    ImGui::BeginChild("##CopperTop", ImVec2(0, top));
    const float width = ImGui::GetContentRegionAvail().x;
    const bool decoder = m_showDecoder && width >= 304.0f;
    const float list = decoder ? std::min(width - 154.0f, std::max(150.0f, m_decoderSplit * width)) : width;
    ImGui::BeginChild("##CopperList", ImVec2(list, 0));
    if (m_mode == kTrace)
        DrawTraceMode();
    else
        DrawLiveMode();
    ImGui::EndChild();
    if (decoder) {
        ImGui::SameLine(0.0f, 0.0f);
        const float moved = DrawSplitter("##CopperDecoderSplitter", true, ImGui::GetContentRegionAvail().y);
        if (moved != 0.0f && list + moved >= 150.0f && list + moved <= width - 154.0f)
            m_decoderSplit = (list + moved) / width;
        ImGui::SameLine(0.0f, 0.0f);
        ImGui::BeginChild("##CopperDecoder", ImVec2(0, 0));
        const bool canWrite = m_emulatorView != nullptr && m_decoder.decoder.HasRegister();
        m_decoder.Draw(canWrite ? std::function<bool()>([this] {
            return m_chipset.WriteCustom(m_decoderOffset, m_decoder.decoder.Value(), 16);
        })
                                : std::function<bool()>());
        ImGui::EndChild();
    }
    ImGui::EndChild();
    if (m_showDocs) {
        const float moved = DrawSplitter("##CopperSplitter", false, ImGui::GetContentRegionAvail().x);
        if (moved != 0.0f && top + moved >= 50.0f && bottom - moved >= 50.0f) m_docSplit = (top + moved) / height;
        ImGui::BeginChild("##CopperDocsBottom", ImVec2(0, bottom), false, ImGuiWindowFlags_HorizontalScrollbar);
        DrawDocPanel();
        ImGui::EndChild();
    }
}

void DebuggerCopperView::DrawLiveMode()
{
    const bool running = m_emulatorView && m_emulatorView->IsRunning();
    core::Custom snapshot{};
    if (running && !m_chipset.ReadCustom(snapshot)) {
        DrawCentredDisabled("Custom Registers unavailable");
        return;
    }
    if (running) {
        const AmigaEmulator& emulator = m_emulatorView->GetEmulator();
        const uint64_t signature = emulator.GetMemoryRegionsSignature();
        if (signature != m_regionSignature) {
            m_regions = emulator.GetMemoryRegions();
            m_regionSignature = signature;
        }
    }
    ImGui::BeginDisabled(!running);
    ImGui::TextUnformatted("Copperlist Source:");
    ImGui::SameLine();
    ImGui::RadioButton("COP1LC", &m_source, CopperListModel::kCop1);
    ImGui::SameLine();
    ImGui::RadioButton("COP2LC", &m_source, CopperListModel::kCop2);
    ImGui::SameLine();
    ImGui::RadioButton("Custom", &m_source, CopperListModel::kCustom);
    if (m_source == CopperListModel::kCustom) {
        ImGui::SameLine();
        ImGui::SetNextItemWidth(100.0f);
        ImGui::InputText("##CopperAddr", m_customAddress, sizeof m_customAddress, ImGuiInputTextFlags_CharsHexadecimal);
    }
    ImGui::EndDisabled();
    bool valid = false;
    if (!running) {
        ImGui::TextDisabled("Start Address: $--------");
        m_live.Clear();
        m_startKnown = false;
    } else {
        m_start = CopperListModel::StartValue(m_source, snapshot, m_customAddress);
        m_startKnown = true;
        ImGui::Text("Start Address: $%08X", m_start);
        valid =
            m_live.Refresh(m_start, static_cast<int64_t>(m_chipset.FrameCount()), m_regions, m_registers.Document());
    }
    ImGui::Separator();
    if (running && !valid) {
        ImGui::TextColored(ImVec4(1.0f, 0.5f, 0.5f, 1.0f), "Address $%08X is not in a valid memory region.", m_start);
        return;
    }
    PushFontRole(FontRole::Code);
    ImGui::BeginDisabled(!running);
    if (BeginInstructionTable("CopperTable", {{"#", 48.0f}})) {
        const auto& rows = m_live.Rows();
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(rows.size()));
        while (clipper.Step()) {
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                const auto& row = rows[static_cast<size_t>(i)];
                const auto& instruction = row.instruction;
                std::string docName;
                bool named = false;
                if (instruction.type == core::CopperInstruction::Move) {
                    const auto entry =
                        core::ChipsetRegisterDescriptions::LookupCustom(m_registers.Document(), row.First() & 0x1FE);
                    docName = entry.docName;
                    named = !entry.name.empty();
                }
                ImGui::TableNextRow();
                const bool selected = row.address == m_selectedAddress;
                if (selected && named && instruction.type == core::CopperInstruction::Move) {
                    const auto entry =
                        core::ChipsetRegisterDescriptions::LookupCustom(m_registers.Document(), row.First() & 0x1FE);
                    m_bitfields.Load();
                    m_decoder.decoder.Update(m_bitfields.Document(), entry.docName, entry.name, row.Second(), 16, true);
                } else if (!selected && !docName.empty() && docName == m_docKey) {
                    ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg1, IM_COL32(60, 85, 75, 110));
                }
                ImGui::TableNextColumn();
                char id[40];
                std::snprintf(id, sizeof id, "##liverow_%X_%d", row.address, i);
                const ImVec2 cell = ImGui::GetCursorScreenPos();
                if (ImGui::Selectable(id, selected,
                                      ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap) &&
                    instruction.type == core::CopperInstruction::Move)
                    SelectMoveInstruction(row.First(), row.Second(), row.address);
                ImGui::SetCursorScreenPos(cell);
                DrawGutter(row.address, i);
                ImGui::SameLine();
                ImGui::Text("%d", i + 1);
                ImGui::TableNextColumn();
                DrawCopperAddressLink(row.address);
                ImGui::TableNextColumn();
                ImGui::TextUnformatted(instruction.rawText.c_str());
                ImGui::TableNextColumn();
                ImGui::TextColored(KindColour(instruction.type), "%s", instruction.mnemonic.c_str());
                ImGui::TableNextColumn();
                DrawDetailsCell(instruction, row.First(), row.Second(), row.address, -1, i);
                if (instruction.isColor) {
                    ImGui::SameLine();
                    ImGui::ColorButton("##CopColor", ImVec4(instruction.red, instruction.green, instruction.blue, 1.0f),
                                       ImGuiColorEditFlags_NoAlpha | ImGuiColorEditFlags_NoPicker |
                                           ImGuiColorEditFlags_NoTooltip | ImGuiColorEditFlags_NoDragDrop,
                                       ImVec2(16, 16));
                }
            }
        }
        ImGui::EndTable();
    }
    ImGui::EndDisabled();
    PopFontRole();
}

void DebuggerCopperView::DrawModeButtons()
{
    const auto modeButton = [this](const char* label, int mode) {
        const bool current = m_mode == mode;
        if (current) ImGui::PushStyleColor(ImGuiCol_Button, ImGui::GetStyleColorVec4(ImGuiCol_ButtonActive));
        const bool clicked = ImGui::Button(label);
        if (current) ImGui::PopStyleColor();
        return clicked;
    };
    if (modeButton("Live", kLive)) m_mode = kLive;
    ImGui::SameLine();
    const auto& rows = m_trace.Rows();
    ImGui::BeginDisabled(rows.empty());
    if (modeButton("Trace", kTrace)) m_mode = kTrace;
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    m_traceButton = {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f};
    ImGui::EndDisabled();
    if (rows.empty() && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("Run the emulator to capture copper trace data");
    if (m_mode != kTrace || rows.empty()) return;
    const int count = static_cast<int>(rows.size());
    int step = 0;
    ImGui::SameLine(0.0f, 16.0f);
    ImGui::BeginDisabled(m_trace.selected <= 0);
    if (ImGui::Button((std::string(kPrevGlyph) + " Prev").c_str())) step = -1;
    ImGui::EndDisabled();
    const auto prev = ItemCentre();
    ImGui::SameLine();
    ImGui::BeginDisabled(m_trace.selected >= count - 1);
    if (ImGui::Button((std::string("Next ") + kNextGlyph).c_str())) step = 1;
    ImGui::EndDisabled();
    const auto next = ItemCentre();
    m_traceStep = {prev[0], prev[1], next[0], next[1]};
    ImGui::SameLine();
    ImGui::TextDisabled("%d / %d", m_trace.selected + 1, count);
    if (step != 0) {
        m_trace.selected = std::clamp(m_trace.selected + step, 0, count - 1);
        m_scrollToSelected = true;
        if (onTraceSelect) onTraceSelect(rows[static_cast<size_t>(m_trace.selected)].lref);
    }
}

void DebuggerCopperView::DrawMidFrameBadge()
{
    const ImVec4 colour(1.0f, 0.75f, 0.25f, 1.0f);
    ImGui::SameLine(0.0f, 20.0f);
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(colour.x, colour.y, colour.z, 0.10f));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(colour.x, colour.y, colour.z, 0.25f));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(colour.x, colour.y, colour.z, 0.40f));
    char label[64];
    std::snprintf(label, sizeof label, "%s Registers Adjusted Midframe", kWarningGlyph);
    const bool clicked = ImGui::Button(label);
    ImGui::PopStyleColor(4);
    const ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    m_badge = {(min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f};
    if (ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * 28.0f);
        ImGui::TextUnformatted(m_trace.Summary().c_str());
        ImGui::PopTextWrapPos();
        ImGui::EndTooltip();
    }
    if (!clicked) return;
    m_mode = kTrace;
    const int first = m_trace.FirstCpuWriteRow();
    if (first >= 0) {
        m_trace.selected = first;
        m_scrollToSelected = true;
        if (onTraceSelect) onTraceSelect(m_trace.Rows()[static_cast<size_t>(first)].lref);
    }
}

void DebuggerCopperView::DrawTraceMode()
{
    const auto& rows = m_trace.Rows();
    if (rows.empty()) {
        if (onTraceHover) onTraceHover(CopperTraceModel::kNone);
        DrawCentredDisabled("No copper trace \xe2\x80\x94 run the emulator to capture data.");
        return;
    }
    const int marker = m_trace.MarkerRow(traceMarkerLRef);
    const bool markerMoved = marker != m_lastMarker;
    m_lastMarker = marker;
    uint32_t hovered = CopperTraceModel::kNone;
    PushFontRole(FontRole::Code);
    if (BeginInstructionTable("CopperTraceTable", {{"L-Ref", 90.0f}, {"List", 40.0f}, {"#", 50.0f}})) {
        const float h = ImGui::GetTextLineHeightWithSpacing();
        const float view = std::max(h, ImGui::GetWindowHeight() - h);
        const auto scrollIntoView = [&] {
            const float top = ImGui::GetCursorScreenPos().y;
            const float windowTop = ImGui::GetWindowPos().y;
            const float windowBottom = windowTop + ImGui::GetWindowHeight();
            if (top < windowTop + h)
                ImGui::SetScrollHereY(std::min(1.0f, std::max(0.0f, 4.0f * h / view)));
            else if (top + h > windowBottom)
                ImGui::SetScrollHereY(std::max(0.0f, 1.0f - 5.0f * h / view));
        };
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(rows.size()));
        if (marker >= 0 && markerMoved) clipper.ForceDisplayRangeByIndices(marker, marker + 1);
        if (m_scrollToSelected) clipper.ForceDisplayRangeByIndices(m_trace.selected, m_trace.selected + 1);
        while (clipper.Step()) {
            for (int g = clipper.DisplayStart; g < clipper.DisplayEnd; ++g) {
                const auto& row = rows[static_cast<size_t>(g)];
                const bool dimmed = marker >= 0 && g > marker;
                if (dimmed) ImGui::PushStyleVar(ImGuiStyleVar_Alpha, ImGui::GetStyle().Alpha * 0.45f);
                ImGui::TableNextRow();
                const bool cpu = row.kind == CopperTraceModel::kCpuWriteRow;
                if (g == marker)
                    ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg1, IM_COL32(255, 220, 60, 40));
                else if (cpu)
                    ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg1, IM_COL32(255, 150, 40, 34));
                if (g == marker && markerMoved) scrollIntoView();
                if (g == m_trace.selected && m_scrollToSelected) {
                    scrollIntoView();
                    m_scrollToSelected = false;
                }
                core::ChipsetRegisterDescriptions::CustomEntry entry;
                if (!cpu && row.type == core::CopperInstruction::Move) {
                    entry =
                        core::ChipsetRegisterDescriptions::LookupCustom(m_registers.Document(), row.firstWord & 0x1FE);
                    if (g == m_decoderTraceRow && !entry.name.empty()) {
                        m_bitfields.Load();
                        m_decoder.decoder.Update(m_bitfields.Document(), entry.docName, entry.name, row.secondWord, 16,
                                                 true);
                    }
                }
                const bool selected = g == m_trace.selected || (!entry.docName.empty() && entry.docName == m_docKey);
                ImGui::TableNextColumn();
                if (ImGui::Selectable(row.label.c_str(), selected,
                                      ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap |
                                          ImGuiSelectableFlags_DontClosePopups)) {
                    m_trace.selected = g;
                    m_scrollToSelected = true;
                    if (onTraceSelect) onTraceSelect(row.lref);
                    if (!cpu && row.type == core::CopperInstruction::Move)
                        SelectMoveInstruction(row.firstWord, row.secondWord, row.address, g);
                }
                if (ImGui::IsItemHovered()) {
                    ImGui::SetTooltip("Line %u, Clock %u", row.line, row.clock);
                    hovered = row.lref;
                }
                ImGui::TableNextColumn();
                ImGui::TextUnformatted(row.list.c_str());
                ImGui::TableNextColumn();
                ImGui::TextUnformatted(row.sequence.c_str());
                ImGui::TableNextColumn();
                DrawCopperAddressLink(row.address);
                ImGui::TableNextColumn();
                ImGui::TextUnformatted(row.words.c_str());
                ImGui::TableNextColumn();
                ImGui::TextColored(cpu ? ImVec4(1.0f, 0.65f, 0.3f, 1.0f) : KindColour(row.type), "%s",
                                   row.mnemonic.c_str());
                ImGui::TableNextColumn();
                if (cpu) {
                    ImGui::TextUnformatted(row.details.c_str());
                    if (row.target != CopperTraceModel::kNone) {
                        ImGui::SameLine(0.0f, 0.0f);
                        DrawCopperAddressLink(row.target);
                    }
                } else {
                    core::CopperInstruction instruction;
                    instruction.type = row.type;
                    instruction.description = row.details;
                    DrawDetailsCell(instruction, row.firstWord, row.secondWord, row.address, g, g);
                    if (row.target != CopperTraceModel::kNone && !row.note.empty()) {
                        ImGui::SameLine(0.0f, 0.0f);
                        ImGui::TextDisabled("   %s ", row.note.c_str());
                        ImGui::SameLine(0.0f, 0.0f);
                        DrawCopperAddressLink(row.target);
                    }
                }
                if (row.isColor) {
                    ImGui::SameLine();
                    ImGui::ColorButton("##CopTrColor", ImVec4(row.red, row.green, row.blue, 1.0f),
                                       ImGuiColorEditFlags_NoAlpha | ImGuiColorEditFlags_NoPicker |
                                           ImGuiColorEditFlags_NoTooltip | ImGuiColorEditFlags_NoDragDrop,
                                       ImVec2(16, 16));
                }
                if (dimmed) ImGui::PopStyleVar();
            }
        }
        ImGui::EndTable();
    }
    PopFontRole();
    if (onTraceHover) onTraceHover(hovered);
}

void DebuggerCopperView::DrawDetailsCell(const core::CopperInstruction& instruction, uint16_t first, uint16_t second,
                                         uint32_t address, int traceRow, int rowIndex)
{
    core::ChipsetRegisterDescriptions::CustomEntry entry;
    if (instruction.type == core::CopperInstruction::Move)
        entry = core::ChipsetRegisterDescriptions::LookupCustom(m_registers.Document(), first & 0x1FE);
    if (entry.name.empty()) {
        ImGui::TextUnformatted(instruction.description.c_str());
        return;
    }
    ImGui::PushID(rowIndex);
    const bool hovered = DrawLinkText(entry.name.c_str());
    ImGui::PopID();
    if (hovered) {
        DrawBitfieldTooltip(entry.name, entry.docName, second);
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Left)) {
            SelectMoveInstruction(first, second, address, traceRow);
            if (onRegisterClick) onRegisterClick(first & 0x1FEu, second);
        }
    }
    ImGui::SameLine(0.0f, 0.0f);
    ImGui::Text(" = $%04X", second);
}

void DebuggerCopperView::DrawBitfieldTooltip(const std::string& name, const std::string& docName, uint16_t value)
{
    m_bitfields.Load();
    const auto variants = core::ChipsetRegisterDescriptions::ResolveBitFields(m_bitfields.Document(), name, docName);
    if (variants.empty()) return;
    const auto rows = BitfieldTooltipRows(variants.front().fields, value);
    if (rows.empty()) return;
    const ImVec4 on(0.4f, 1.0f, 0.4f, 1.0f), off(0.5f, 0.5f, 0.5f, 1.0f);
    ImGui::BeginTooltip();
    ImGui::Text("%s = $%04X", name.empty() ? docName.c_str() : name.c_str(), value);
    ImGui::Separator();
    if (ImGui::BeginTable("##bftip", 3, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_RowBg)) {
        for (const char* column : {"Bit", "Value", "Field"}) ImGui::TableSetupColumn(column);
        ImGui::TableHeadersRow();
        for (const auto& row : rows) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(row.bits.c_str());
            ImGui::TableNextColumn();
            ImGui::TextColored(row.nonZero ? on : off, "%s", row.value.c_str());
            ImGui::TableNextColumn();
            ImGui::TextColored(row.nonZero ? ImVec4(1, 1, 1, 1) : ImVec4(0.6f, 0.6f, 0.6f, 1.0f), "%s",
                               row.name.c_str());
        }
        ImGui::EndTable();
    }
    ImGui::EndTooltip();
}

void DebuggerCopperView::DrawCopperAddressLink(uint32_t address)
{
    if (addressContext && addressContext->breakpoints) {
        char id[24];
        std::snprintf(id, sizeof id, "cop_%X", address);
        DrawAddressLink(id, address & 0xFFFFFF, "$%08X", *addressContext, AddressLinkHost::DebuggerWindow,
                        AddressDefault::ShowInMemory);
    } else {
        ImGui::Text("$%08X", address);
    }
}

void DebuggerCopperView::DrawGutter(uint32_t address, int rowIndex)
{
    const float h = ImGui::GetTextLineHeight();
    ImGui::PushID(rowIndex);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    const bool clicked = ImGui::InvisibleButton("##cbp", ImVec2(h, h));
    const bool hovered = ImGui::IsItemHovered();
    ImGui::PopID();
    m_gutters[address] = {at.x + h * 0.5f, at.y + h * 0.5f};
    if (!m_breakpoints) return;
    if (clicked) m_breakpoints->ToggleCopperBreakpointAt(address);
    const ImVec2 centre(at.x + h * 0.5f, at.y + h * 0.5f);
    ImDrawList* draw = ImGui::GetWindowDrawList();
    if (m_breakpoints->GetCopperBreakpointStatus(address).exists) {
        draw->AddCircleFilled(centre, 0.32f * h, IM_COL32(230, 70, 70, 255));
        if (hovered) ImGui::SetTooltip("Copper breakpoint \xe2\x80\x94 click to remove");
    } else if (hovered) {
        draw->AddCircle(centre, 0.32f * h, IM_COL32(230, 70, 70, 150), 0, 1.5f);
        ImGui::SetTooltip("Set Copper breakpoint at $%08X\n(breaks when the Copper executes this instruction)",
                          address);
    }
}

void DebuggerCopperView::DrawDocPanel()
{
    if (m_docKey.empty()) {
        DrawCentredDisabled("Select a MOVE instruction to view register documentation");
        return;
    }
    if (m_docKey != m_cachedDocName) {
        const auto text = core::ChipsetRegisterDescriptions::LookupDoc(m_docs.Document(), m_docKey);
        if (!text) {
            ImGui::TextDisabled("No documentation found for '%s'", m_docKey.c_str());
            return;
        }
        m_cachedDocName = m_docKey;
        m_cachedDoc = *text;
    }
    m_renderer.Print(m_cachedDoc);
    ImGui::Dummy(ImVec2(0, 20));
}

std::string DebuggerCopperView::Describe() const
{
    if (!IsOpen()) return {};
    std::ostringstream out;
    char text[160];
    out << "mode\t" << (m_mode == kTrace ? "Trace" : "Live") << "\n";
    out << "coppertitle\t" << m_titleBar[0] << "\t" << m_titleBar[1] << "\n";
    if (m_traceButton[0] >= 0.0f) out << "tracebutton\t" << m_traceButton[0] << "\t" << m_traceButton[1] << "\n";
    if (m_badge[0] >= 0.0f) out << "badge\t" << m_badge[0] << "\t" << m_badge[1] << "\n";
    if (m_trace.MidFrame()) out << "summary\t" << m_trace.Summary() << "\n";
    if (m_traceStep[0] >= 0.0f)
        out << "tracestep\t" << m_traceStep[0] << "\t" << m_traceStep[1] << "\t" << m_traceStep[2] << "\t"
            << m_traceStep[3] << "\n";
    if (m_mode == kTrace) {
        out << "selected\t" << m_trace.selected << "\n";
        if (m_trace.selected >= 0 && size_t(m_trace.selected) < m_trace.Rows().size()) {
            const auto& row = m_trace.Rows()[size_t(m_trace.selected)];
            std::snprintf(text, sizeof text, "selectedrow\t%u\t%u\t%u\t$%08X\n", row.lref, row.line, row.clock,
                          row.address);
            out << text;
        }
        for (const auto& row : m_trace.Rows()) {
            std::snprintf(text, sizeof text, "trace\t%.8s\t%s\t%s\t$%08X\t%s\t%s\t", row.label.c_str(),
                          row.list.c_str(), row.sequence.c_str(), row.address, row.words.c_str(), row.mnemonic.c_str());
            out << text << row.details;
            if (row.target != CopperTraceModel::kNone) {
                std::snprintf(text, sizeof text, "$%08X", row.target);
                out << (row.note.empty() ? "" : "\t" + row.note) << "\t" << text;
            }
            out << "\n";
        }
    }
    if (m_startKnown) {
        std::snprintf(text, sizeof text, "start\t$%08X\n", m_start);
        out << text;
    }
    int n = 0;
    for (const auto& row : m_live.Rows()) {
        const bool bp = m_breakpoints && m_breakpoints->GetCopperBreakpointStatus(row.address).exists;
        std::snprintf(text, sizeof text, "row\t%d\t$%08X\t%s\t%s\t", ++n, row.address, row.instruction.rawText.c_str(),
                      row.instruction.mnemonic.c_str());
        out << text << row.instruction.description << (bp ? "\tbp" : "") << "\n";
    }
    for (const auto& [address, centre] : m_gutters) {
        std::snprintf(text, sizeof text, "gutter\t$%08X\t%.0f\t%.0f\n", address, centre[0], centre[1]);
        out << text;
    }
    char value[16];
    std::snprintf(value, sizeof value, "%04X", m_decoder.decoder.Value());
    out << "decoder\t" << m_decoder.decoder.Name() << "\t" << value << "\n";
    return out.str();
}

}  // namespace vsl::ui
