// The Disassembly window's trace mode: the last traced frame's instructions as a table, indented by
// call depth while paused, with the measured colour clocks beside the textbook 68000 cycles, a PC
// search and a breakpoint gutter. The rows come from TraceRowsModel over the container's profile.
#include "ui/debugger/DebuggerDisassemblyView.h"

#include "emulator/Disassembler.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/shell/FontRoles.h"

#include <fmt/format.h>

#include <algorithm>

namespace vsl::ui {

namespace {

constexpr ImU32 kSelectedTint = 0x640078B4;
constexpr ImU32 kSearchTint = 0x50B47800;
constexpr ImU32 kCallMarker = 0xEB78C878;
constexpr ImU32 kReturnMarker = 0xEB46A0E6;
constexpr ImU32 kJumpMarker = 0xE1E6A05F;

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
    if (profiler.Version() == m_traceVersion) return;
    m_traceVersion = profiler.Version();
    TraceRowsModel::Disassembler disassemble;
    if (m_emulatorView != nullptr && m_emulatorView->IsRunning()) {
        AmigaEmulator* emulator = &m_emulatorView->GetEmulator();
        disassemble = [emulator](uint32_t address) -> std::optional<TraceRowsModel::Decoded> {
            char text[128], hex[64];
            uint32_t next = 0;
            if (!emulator->Disassemble(address, text, sizeof text, hex, sizeof hex, next)) return std::nullopt;
            return TraceRowsModel::Decoded{core::Disassembler::WithoutLiveAnnotations(text), hex, next};
        };
    }
    const auto& trace = m_profile->Trace();
    m_trace.Build(trace.data(), static_cast<int>(trace.size()), profiler.Deltas(), disassemble);
}

void DebuggerDisassemblyView::SetTracePositionLRef(uint32_t lref)
{
    EnsureTraceRows();
    if (!m_trace.SelectLRef(lref)) return;
    m_mode = 1;
    m_traceScrollRequest = true;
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
    std::string text = fmt::format("disasm\t{}\t{}\t{}\n", m_mode == 1 ? "trace" : "live",
                                   static_cast<int>(m_traceButton[0]), static_cast<int>(m_traceButton[1]));
    if (m_mode != 1) return text;
    EnsureTraceRows();
    return text + m_trace.Describe(maxRows);
}

void DebuggerDisassemblyView::DrawTraceMode()
{
    EnsureTraceRows();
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
    ImGui::SameLine();
    if (ImGui::Button("Clear")) {
        m_traceSearchText[0] = '\0';
        m_trace.SetSearch("");
    }
    if (m_trace.SearchActive()) {
        ImGui::SameLine();
        if (ImGui::Button("Next")) m_traceScrollRequest = m_trace.SelectNextHit();
    }
    ImGui::Separator();
    const bool paused = m_emulatorView != nullptr && m_emulatorView->IsPaused();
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
        ImGui::TableHeadersRow();
        const int selected = m_trace.Selected();
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(rows.size()), rowHeight);
        if (m_traceScrollRequest && selected >= 0) clipper.ForceDisplayRangeByIndices(selected, selected + 1);
        int clicked = -1;
        while (clipper.Step()) {
            for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
                const FormattedTraceRow& row = rows[static_cast<size_t>(i)];
                ImGui::TableNextRow(ImGuiTableRowFlags_None, rowHeight);
                if (i == selected)
                    ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg1, kSelectedTint);
                else if (m_trace.IsSearchHit(static_cast<size_t>(i)))
                    ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg1, kSearchTint);
                if (i == selected && m_traceScrollRequest) {
                    ImGui::SetScrollHereY(0.3f);
                    m_traceScrollRequest = false;
                }
                ImGui::PushID(i);
                // Gutter: a click toggles a breakpoint at the row's address.
                ImGui::TableNextColumn();
                if (m_breakpoints != nullptr) {
                    if (ImGui::InvisibleButton("##bp_toggle", ImVec2(rowHeight, rowHeight)))
                        m_breakpoints->ToggleBreakpointAt(row.pc);
                    const auto status = m_breakpoints->GetBreakpointStatus(row.pc);
                    if (status.exists) {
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
                    const ImVec2 at = ImGui::GetCursorScreenPos();
                    const float right = at.x + ImGui::GetContentRegionAvail().x;
                    const float middle = at.y + rowHeight * 0.5f - 1.0f;
                    const ImU32 colour = row.flow == core::M68kFlow::Call     ? kCallMarker
                                         : row.flow == core::M68kFlow::Return ? kReturnMarker
                                                                              : kJumpMarker;
                    ImGui::GetWindowDrawList()->AddTriangleFilled(ImVec2(right - 1.0f, middle),
                                                                  ImVec2(right - 7.0f, middle - 3.5f),
                                                                  ImVec2(right - 7.0f, middle + 3.5f), colour);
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
                ImGui::PopID();
            }
        }
        ImGui::EndTable();
        if (clicked >= 0) {
            m_trace.Select(clicked);
            SelectInstructionDocFromDisasm(rows[static_cast<size_t>(clicked)].instructionText);
        }
    }
    PopFontRole();
}

}  // namespace vsl::ui
