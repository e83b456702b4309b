// The Disassembly window's trace mode: the last traced frame's instructions as a table, indented by
// call depth while paused, with the measured colour clocks beside the textbook 68000 cycles, a PC
// search and a breakpoint gutter. The rows come from TraceRowsModel over the container's profile.
#include "ui/debugger/DebuggerDisassemblyView.h"

#include "emulator/Disassembler.h"
#include "ui/debugger/ItemCentre.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/menu/IconsFontAwesome6.h"
#include "ui/shell/FontRoles.h"

#include <fmt/format.h>
#include <imgui_internal.h>

#include <algorithm>

namespace vsl::ui {

namespace {

constexpr ImU32 kSelectedTint = 0x640078B4;
constexpr ImU32 kSearchTint = 0x50B47800;
constexpr ImU32 kCallMarker = 0xEB78C878;
constexpr ImU32 kReturnMarker = 0xEB46A0E6;
constexpr ImU32 kJumpMarker = 0xE1E6A05F;
constexpr ImU32 kHoverTint = 0x96785A46;
constexpr float kMinimapWidth = 20.0f;
constexpr int kTraceCallContext = 8;   // executed rows the library-call note looks back over
constexpr int kTraceScrollFrames = 3;  // frames a scroll holds the row in view once it is
constexpr int kTraceScrollLimit = 60;  // frames a scroll to a row may take to bring it in
const ImVec4 kTraceLabel(0.95f, 0.85f, 0.45f, 1.0f);
const ImVec4 kTraceBlockText(0.50f, 0.62f, 0.50f, 1.0f);

}  // namespace

TraceRowsModel& DebuggerDisassemblyView::Trace()
{
    EnsureTraceRows();
    return m_trace;
}

void DebuggerDisassemblyView::EnsureTraceRows()
{
    if (m_profile == nullptr) {
        m_trace.Clear();
        return;
    }
    const core::CpuProfiler& profiler = m_profile->Profiler();
    if (profiler.Version() == m_traceVersion) {
        if (m_traceSourceStale) MarkTraceSource();
        return;
    }
    m_traceVersion = profiler.Version();
    TraceRowsModel::Disassembler disassemble;
    if (m_emulatorView != nullptr && m_emulatorView->IsRunning()) {
        AmigaEmulator* emulator = &m_emulatorView->GetEmulator();
        disassemble = [emulator](uint32_t address) -> std::optional<TraceRowsModel::Decoded> {
            char text[core::Disassembler::kTextCapacity], hex[core::Disassembler::kHexCapacity];
            uint32_t next = 0;
            if (!emulator->Disassemble(address, text, sizeof text, hex, sizeof hex, next)) return std::nullopt;
            return TraceRowsModel::Decoded{core::Disassembler::WithoutLiveAnnotations(text), hex, next};
        };
    }
    const auto& trace = m_profile->Trace();
    m_trace.Build(trace.data(), static_cast<int>(trace.size()), profiler.Deltas(), disassemble);
    MarkTraceSource();
}

void DebuggerDisassemblyView::SetTracePositionLRef(uint32_t lref)
{
    EnsureTraceRows();
    if (!m_trace.SelectLRef(lref)) return;
    m_mode = 1;
    m_traceScrollRequest = true;
}

void DebuggerDisassemblyView::FollowBeamPositions(core::BeamPositionService& beam)
{
    using Beam = core::BeamPositionService;
    beam.Subscribe([this](Beam::Change change, const Beam::State& state, Beam::Source from) {
        // A row chosen here is already selected; a second entry at the same beam position stays chosen.
        if (change == Beam::Change::Position && from != Beam::Source::Disassembly) SetTracePositionLRef(state.position);
        if (change == Beam::Change::HoveredInstruction) {
            traceHighlightLRef = state.hoveredInstruction == Beam::kNone ? -1 : int32_t(state.hoveredInstruction);
            // The row under another window's mouse is scrolled to when it lies off the table.
            m_traceHoverScrollRequest = traceHighlightLRef >= 0;
        }
    });
}

bool DebuggerDisassemblyView::ShowTracedAddress(uint32_t pc)
{
    EnsureTraceRows();
    const std::string text = fmt::format("{:08X}", pc);
    std::snprintf(m_traceSearchText, sizeof m_traceSearchText, "%s", text.c_str());
    m_trace.SetSearch(text);
    m_trace.Select(-1);
    if (!m_trace.SelectNextHit()) return false;
    m_mode = 1;
    m_traceScrollRequest = true;
    Open();
    return true;
}

std::optional<uint32_t> DebuggerDisassemblyView::SelectedTraceLRef()
{
    EnsureTraceRows();
    if (m_trace.Selected() < 0) return std::nullopt;
    return m_trace.Rows()[static_cast<size_t>(m_trace.Selected())].lref;
}

std::string DebuggerDisassemblyView::DescribeTrace(size_t maxRows)
{
    std::string text = fmt::format("disasm\t{}\t{}\t{}\t{}\t{}\n", m_mode == 1 ? "trace" : "live",
                                   static_cast<int>(m_traceButton[0]), static_cast<int>(m_traceButton[1]),
                                   static_cast<int>(m_liveButton[0]), static_cast<int>(m_liveButton[1]));
    if (m_mode != 1) return text;
    EnsureTraceRows();
    text += fmt::format("tracestep\t{}\t{}\t{}\t{}\n", m_traceStep[0], m_traceStep[1], m_traceStep[2], m_traceStep[3]);
    if (traceHighlightLRef >= 0) text += fmt::format("tracehover\t{}\n", traceHighlightLRef);
    return text + m_traceCounter + m_trace.Describe(maxRows) + m_traceDrawn;
}

void DebuggerDisassemblyView::DrawTraceStepControls()
{
    m_traceStep[0] = m_traceStep[1] = m_traceStep[2] = m_traceStep[3] = -1.0f;
    m_traceCounter.clear();
    if (m_mode != 1) return;
    EnsureTraceRows();
    const int count = static_cast<int>(m_trace.Rows().size());
    if (count == 0) return;
    const int selected = m_trace.Selected();
    ImGui::SameLine(0.0f, 16.0f);
    ImGui::BeginDisabled(selected <= 0);
    if (ImGui::Button((std::string(icons::kIconAnglesLeft) + " Prev").c_str())) TraceSelectionMoved(selected - 1);
    ImGui::EndDisabled();
    const auto prev = ItemCentre();
    ImGui::SameLine();
    ImGui::BeginDisabled(selected >= count - 1);
    if (ImGui::Button((std::string("Next ") + icons::kIconAnglesRight).c_str())) TraceSelectionMoved(selected + 1);
    ImGui::EndDisabled();
    const auto next = ItemCentre();
    m_traceStep[0] = prev[0];
    m_traceStep[1] = prev[1];
    m_traceStep[2] = next[0];
    m_traceStep[3] = next[1];
    ImGui::SameLine();
    // The selected row's number and the last row's, as the table's "#" column numbers them.
    ImGui::TextDisabled("%d / %d", selected, count - 1);
    m_traceCounter = fmt::format("tracecounter\t{}\t{}\n", selected, count - 1);
}

void DebuggerDisassemblyView::TraceSelectionMoved(int index)
{
    m_trace.Select(index);
    m_traceScrollRequest = true;
    if (onTraceLRef && m_trace.Selected() >= 0)
        onTraceLRef(m_trace.Rows()[static_cast<size_t>(m_trace.Selected())].lref);
}

void DebuggerDisassemblyView::DrawTraceAnnotationRows(uint32_t pc, float rowHeight)
{
    core::MemoryAnnotations* notes = Annotations();
    if (notes == nullptr) return;
    if (const std::optional<std::string> block = notes->GetBlock(pc)) {
        // The rule fits the space the rows span, known once the first row's cell is.
        std::vector<std::string> lines;
        for (size_t line = 0; line == 0 || line < lines.size(); ++line) {
            ImGui::TableNextRow(ImGuiTableRowFlags_None, rowHeight);
            ImGui::TableSetColumnIndex(4);
            if (line == 0) lines = core::MemoryAnnotations::BuildCommentBlockLines(*block, AcrossColumnsCharacters());
            if (lines.empty()) break;
            DrawAcrossColumns(lines[line], kTraceBlockText, rowHeight, pc);
        }
    }
    if (const std::optional<std::string> label = notes->ShownLabel(pc)) {
        ImGui::TableNextRow(ImGuiTableRowFlags_None, rowHeight);
        ImGui::TableSetColumnIndex(4);
        DrawAcrossColumns(*label + ":", kTraceLabel, rowHeight, pc);
    }
}

void DebuggerDisassemblyView::DrawTraceMinimap()
{
    const std::vector<FormattedTraceRow>& rows = m_trace.Rows();
    const float height = std::max(1.0f, ImGui::GetContentRegionAvail().y);
    const ImVec2 top = ImGui::GetCursorScreenPos();
    ImGui::InvisibleButton("##minimap", ImVec2(kMinimapWidth, height));
    const size_t count = rows.size();
    if (ImGui::IsItemActive() && count > 0) {
        const float at = (ImGui::GetIO().MousePos.y - top.y) / height * static_cast<float>(count);
        const int index = std::clamp(static_cast<int>(at), 0, static_cast<int>(count) - 1);
        if (index != m_trace.Selected()) TraceSelectionMoved(index);
    }
    ImDrawList* draw = ImGui::GetWindowDrawList();
    const float right = top.x + kMinimapWidth;
    draw->AddRectFilled(top, ImVec2(right, top.y + height), 0xFF1E1E1E);
    if (count == 0) return;
    for (size_t i = 0; i < count; ++i) {
        if (!m_trace.IsSearchHit(i)) continue;
        const float y = top.y + static_cast<float>(i) / static_cast<float>(count) * height;
        draw->AddLine(ImVec2(top.x, y), ImVec2(right, y), 0xFFFFB400);
    }
    if (m_trace.Selected() >= 0) {
        const float y = top.y + static_cast<float>(m_trace.Selected()) / static_cast<float>(count) * height;
        draw->AddRectFilled(ImVec2(top.x, y), ImVec2(right, y + 2.0f), 0xFF00C8FF);
    }
}

void DebuggerDisassemblyView::DrawTraceMode()
{
    EnsureTraceRows();
    m_traceDrawn.clear();
    const std::vector<FormattedTraceRow>& rows = m_trace.Rows();
    if (rows.empty()) {
        const char* text = "No trace data \xe2\x80\x94 enable CPU tracing and run the emulator";
        ImGui::TextDisabled("%s", text);
        return;
    }
    ImGui::TextUnformatted("Search PC:");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(100.0f);
    if (ImGui::InputText("##trace_search", m_traceSearchText, sizeof m_traceSearchText,
                         ImGuiInputTextFlags_CharsHexadecimal))
        m_trace.SetSearch(m_traceSearchText);
    const auto search = ItemCentre();
    m_traceDrawn += fmt::format("tracesearch\t{}\t{}\t{}\n", search[0], search[1], m_traceSearchText);
    ImGui::SameLine();
    if (ImGui::Button("Clear")) {
        m_traceSearchText[0] = '\0';
        m_trace.SetSearch("");
    }
    if (m_trace.SearchActive()) {
        ImGui::SameLine();
        if (ImGui::Button("Next") && m_trace.SelectNextHit()) TraceSelectionMoved(m_trace.Selected());
        const auto next = ItemCentre();
        m_traceDrawn += fmt::format("tracenext\t{}\t{}\n", next[0], next[1]);
    }
    ImGui::Separator();
    const bool paused = m_emulatorView != nullptr && m_emulatorView->IsPaused();
    const bool minimap = m_trace.SearchActive();
    const float tableWidth =
        minimap ? std::max(1.0f, ImGui::GetContentRegionAvail().x - kMinimapWidth - ImGui::GetStyle().ItemSpacing.x)
                : 0.0f;
    if (ImGui::BeginChild("##trace_scroll", ImVec2(tableWidth, 0.0f), false, ImGuiWindowFlags_HorizontalScrollbar))
        DrawTraceTable(paused);
    ImGui::EndChild();
    if (minimap) {
        ImGui::SameLine();
        DrawTraceMinimap();
    }
    DrawSourceContextMenu();
}

void DebuggerDisassemblyView::DrawTraceTable(bool paused)
{
    const std::vector<FormattedTraceRow>& rows = m_trace.Rows();
    PushFontRole(FontRole::Code);
    const float rowHeight = ImGui::GetTextLineHeight() + 2.0f;
    const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_Reorderable | ImGuiTableFlags_Hideable |
                                  ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV |
                                  ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_ScrollY | ImGuiTableFlags_ScrollX;
    if (ImGui::BeginTable("##trace_table", 9, flags)) {
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_NoHide, rowHeight);
        ImGui::TableSetupColumn("", ImGuiTableColumnFlags_WidthFixed | ImGuiTableColumnFlags_NoResize,
                                paused ? 11.0f : 6.0f);
        ImGui::TableSetupColumn("#", ImGuiTableColumnFlags_WidthFixed, 48.0f);
        ImGui::TableSetupColumn("L-Ref", ImGuiTableColumnFlags_WidthFixed, 78.0f);
        ImGui::TableSetupColumn("Address", ImGuiTableColumnFlags_WidthFixed, 90.0f);
        ImGui::TableSetupColumn("CCK", ImGuiTableColumnFlags_WidthFixed, 44.0f);
        ImGui::TableSetupColumn("68k", ImGuiTableColumnFlags_WidthFixed, 40.0f);
        ImGui::TableSetupColumn("Bytes", ImGuiTableColumnFlags_WidthFixed, 130.0f);
        ImGui::TableSetupColumn("Instruction", ImGuiTableColumnFlags_WidthStretch);
        // The header row by hand, so three headers can say what their numbers are.
        ImGui::TableNextRow(ImGuiTableRowFlags_Headers);
        for (int column = 0; column < 9; ++column) {
            if (!ImGui::TableSetColumnIndex(column)) continue;
            ImGui::TableHeader(ImGui::TableGetColumnName(column));
            m_rowsTop = ImGui::GetItemRectMax().y;
            if (!ImGui::IsItemHovered()) continue;
            if (column == 2)
                ImGui::SetTooltip("Sequential trace index. Matches the '#N' label shown over this\ninstruction's DMA "
                                  "slot-run in the Frame Scrubber when zoomed in.");
            else if (column == 5)
                ImGui::SetTooltip("Measured color-clocks elapsed to the next traced instruction.\n1 CCK = 2 CPU "
                                  "cycles. Includes DMA / chip-bus contention, so a\nvalue far above the 68k column "
                                  "means the CPU was stalled.");
            else if (column == 6)
                ImGui::SetTooltip("Textbook 68000 instruction cycles (CPU clocks, no contention).\nBest-effort "
                                  "estimate; MUL/DIV are worst-case, '-' = not modeled.");
        }
        const float tableTop = ImGui::GetCursorScreenPos().y;
        const int selected = m_trace.Selected();
        // The pane below documents the instruction the selection stands on, however it got there.
        if (selected >= 0) SelectInstructionDocFromDisasm(rows[static_cast<size_t>(selected)].instructionText);
        core::MemoryAnnotations* notes = Annotations();
        struct Marker {
            float y = 0.0f;
            ImU32 colour = 0;
        };
        std::vector<Marker> markers;
        float markerRight = 0.0f;
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(rows.size()), rowHeight);
        // The clipper places rows as if none had source or annotation rows above it, so the first
        // scroll can land short: the selected row is brought in again on the next frames.
        if (m_traceScrollRequest) {
            m_traceScrollFrames = kTraceScrollFrames;
            m_traceScrollLimit = kTraceScrollLimit;
            m_traceScrollRequest = false;
            m_traceScrollRow = -1;
        }
        const int hoverRow =
            traceHighlightLRef >= 0 ? m_trace.RowAtLRef(static_cast<uint32_t>(traceHighlightLRef)) : -1;
        const bool hoverRowExact =
            hoverRow >= 0 && rows[static_cast<size_t>(hoverRow)].lref == static_cast<uint32_t>(traceHighlightLRef);
        if (m_traceHoverScrollRequest) {
            m_traceHoverScrollRequest = false;
            if (hoverRowExact) {
                m_traceScrollFrames = kTraceScrollFrames;
                m_traceScrollLimit = kTraceScrollLimit;
                m_traceScrollRow = hoverRow;
            }
        }
        const int scrollTarget = m_traceScrollRow >= 0 ? m_traceScrollRow : selected;
        const bool scrolling = m_traceScrollFrames > 0 && scrollTarget >= 0;
        if (scrolling) clipper.ForceDisplayRangeByIndices(scrollTarget, scrollTarget + 1);
        // The rows wholly inside the table's visible part, for the program's checks.
        int firstVisible = -1, lastVisible = -1;
        // (under the frozen header row, above a horizontal scroll bar)
        const float visibleTop = ImGui::GetWindowPos().y + ImGui::GetTextLineHeightWithSpacing();
        const float visibleBottom = ImGui::GetWindowPos().y + ImGui::GetWindowHeight() -
                                    (ImGui::GetScrollMaxX() > 0.0f ? ImGui::GetStyle().ScrollbarSize : 0.0f);
        int clicked = -1;
        bool targetShown = false;
        while (clipper.Step()) {
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                const FormattedTraceRow& row = rows[static_cast<size_t>(i)];
                ImGui::PushID(i);
                DrawTraceAnnotationRows(row.pc, rowHeight);
                DrawTraceSourceRow(static_cast<size_t>(i), rowHeight);
                ImGui::TableNextRow(ImGuiTableRowFlags_None, rowHeight);
                if (i == selected)
                    ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg1, kSelectedTint);
                else if (m_trace.IsSearchHit(static_cast<size_t>(i)))
                    ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg1, kSearchTint);
                else if (traceHighlightLRef >= 0 && row.lref == static_cast<uint32_t>(traceHighlightLRef))
                    ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg1, kHoverTint);
                const float rowTop = ImGui::GetCursorScreenPos().y;
                if (rowTop >= visibleTop && rowTop + rowHeight <= visibleBottom) {
                    if (firstVisible < 0) firstVisible = i;
                    lastVisible = i;
                    if (i == scrollTarget) targetShown = true;
                }
                if (i == scrollTarget && scrolling) {
                    // Brought in near the top when it lies above the view, near the bottom when below;
                    // into the middle of a table too short for that.
                    const float line = ImGui::GetTextLineHeightWithSpacing();
                    const float room = std::max(line, visibleBottom - visibleTop);
                    const bool shortTable = room < 10.0f * line;
                    if (rowTop < visibleTop)
                        ImGui::SetScrollHereY(shortTable ? 0.5f : std::clamp(4.0f * line / room, 0.0f, 1.0f));
                    else if (rowTop + rowHeight > visibleBottom)
                        ImGui::SetScrollHereY(shortTable ? 0.5f : std::clamp(1.0f - 5.0f * line / room, 0.0f, 1.0f));
                }
                // Gutter: a click toggles a breakpoint at the row's address, a right click removes it.
                ImGui::TableNextColumn();
                if (m_breakpoints != nullptr) {
                    if (ImGui::InvisibleButton("##bp_toggle", ImVec2(rowHeight, rowHeight)))
                        m_breakpoints->ToggleBreakpointAt(row.pc);
                    if (ImGui::IsItemClicked(ImGuiMouseButton_Right)) m_breakpoints->RemoveBreakpointAt(row.pc);
                    const auto status = m_breakpoints->GetBreakpointStatus(row.pc);
                    if (status.exists) {
                        if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", status.enabled ? "Enabled" : "Disabled");
                        const ImVec2 min = ImGui::GetItemRectMin();
                        const ImVec2 centre(min.x + rowHeight * 0.5f, min.y + rowHeight * 0.5f);
                        ImDrawList* draw = ImGui::GetWindowDrawList();
                        if (status.enabled)
                            draw->AddCircleFilled(centre, rowHeight * 0.3f, 0xFF3232D2);
                        else
                            draw->AddCircle(centre, rowHeight * 0.3f, 0xB43232D2, 0, 1.5f);
                    }
                }
                // Flow marker: where the flow of control left this instruction for elsewhere.
                ImGui::TableNextColumn();
                if (paused && row.taken) {
                    markerRight = ImGui::GetCursorScreenPos().x + ImGui::GetContentRegionAvail().x;
                    markers.push_back({ImGui::GetCursorScreenPos().y + rowHeight * 0.5f - 1.0f,
                                       row.flow == core::M68kFlow::Call     ? kCallMarker
                                       : row.flow == core::M68kFlow::Return ? kReturnMarker
                                                                            : kJumpMarker});
                }
                const bool later = i > selected;  // not yet executed at the selected moment
                const ImVec4 disabled = ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled);
                ImGui::TableNextColumn();
                ImGui::TextDisabled("%d", i);
                ImGui::TableNextColumn();
                if (later) ImGui::PushStyleColor(ImGuiCol_Text, disabled);
                ImGui::TextUnformatted(row.lrefText.c_str());
                ImGui::TableNextColumn();
                if (ImGui::Selectable(row.addressText.c_str(), i == selected,
                                      ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap))
                    clicked = i;
                ImGui::TableNextColumn();
                if (row.cckDelta == 0)
                    ImGui::TextDisabled("-");
                else
                    ImGui::Text("%u", row.cckDelta);
                ImGui::TableNextColumn();
                if (row.cycles68k < 0) {
                    ImGui::TextDisabled("-");
                } else if (row.cckDelta != 0 && 4 * row.cckDelta > 3u * static_cast<uint32_t>(row.cycles68k)) {
                    // The bus made the instruction wait: measured well above its own time.
                    ImGui::TextColored(ImVec4(0.95f, 0.65f, 0.25f, 1.0f), "%d", row.cycles68k);
                } else {
                    ImGui::Text("%d", row.cycles68k);
                }
                ImGui::TableNextColumn();
                ImGui::TextDisabled("%s", row.bytesText.c_str());
                ImGui::TableNextColumn();
                if (paused && row.depth > 0) {
                    // Deep interrupt and library nesting would push the text out of the column: the
                    // indent stops growing after a few levels (the depth itself is in the dump).
                    ImGui::Dummy(ImVec2(13.0f * static_cast<float>(std::min(row.depth, 6)), 1.0f));
                    ImGui::SameLine(0.0f, 0.0f);
                }
                ImGui::TextUnformatted(row.instructionText.c_str());
                if (later) ImGui::PopStyleColor();
                const auto suffix = [](const std::string& text, const ImVec4& colour) {
                    if (text.empty()) return;
                    ImGui::SameLine(0.0f, 0.0f);
                    ImGui::TextColored(colour, "%s", text.c_str());
                };
                // What ran just before is what loaded the registers the call goes through.
                std::vector<std::string> before;
                for (int k = std::max(0, i - kTraceCallContext); k < i; ++k)
                    before.push_back(rows[static_cast<size_t>(k)].instructionText);
                suffix(LibraryCallSuffix(row.instructionText, false, before), ImVec4(0.55f, 0.7f, 0.95f, 1.0f));
                if (notes != nullptr) {
                    suffix(notes->BuildBranchLabelSuffix(row.pc, row.instructionText), kTraceLabel);
                    suffix(notes->BuildAnnotationSuffix(row.pc, row.instructionText),
                           ImVec4(0.45f, 0.75f, 0.45f, 1.0f));
                }
                ImGui::PopID();
            }
        }
        if (!markers.empty()) {
            // In the table's background, under its header.
            ImDrawList* draw = ImGui::GetWindowDrawList();
            const ImVec2 clipMin(ImGui::GetWindowPos().x, tableTop);
            const ImVec2 clipMax(ImGui::GetWindowPos().x + ImGui::GetWindowWidth(),
                                 ImGui::GetWindowPos().y + ImGui::GetWindowHeight());
            ImGui::TablePushBackgroundChannel();
            draw->PushClipRect(clipMin, clipMax, true);
            for (const Marker& marker : markers)
                draw->AddTriangleFilled(ImVec2(markerRight - 1.0f, marker.y),
                                        ImVec2(markerRight - 7.0f, marker.y - 3.5f),
                                        ImVec2(markerRight - 7.0f, marker.y + 3.5f), marker.colour);
            draw->PopClipRect();
            ImGui::TablePopBackgroundChannel();
        }
        // The scroll goes on until the row is wholly in view (as far as a limit), then holds for a few
        // frames: each source or annotation row above it moves it further down than the clipper
        // placed it.
        if (m_traceScrollFrames > 0 && (targetShown || --m_traceScrollLimit <= 0) && --m_traceScrollFrames == 0)
            m_traceScrollRow = -1;
        m_traceDrawn += fmt::format("tracevisible\t{}\t{}\n", firstVisible, lastVisible);
        if (hoverRowExact) m_traceDrawn += fmt::format("tracehoverrow\t{}\n", hoverRow);
        ImGui::EndTable();
        if (clicked >= 0) {
            SelectInstructionDocFromDisasm(rows[static_cast<size_t>(clicked)].instructionText);
            m_trace.Select(clicked);
            if (onTraceLRef) onTraceLRef(rows[static_cast<size_t>(clicked)].lref);
        }
    }
    PopFontRole();
}

}  // namespace vsl::ui
