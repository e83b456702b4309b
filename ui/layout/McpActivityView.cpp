/*
 * Draws a log of tool calls as a scrolling table under a small toolbar. Each draw fetches the log
 * anew through the source callbacks and keeps no pointer to it afterwards. It also stores the row
 * count and the last row's tool and duration, which Describe later reports without touching the
 * log.
 */
#include "ui/layout/McpActivityView.h"

#include "ui/shell/FontRoles.h"

#include <fmt/format.h>
#include <imgui.h>

namespace vsl::ui {

namespace {

constexpr const char* kTrashIcon = "\xef\x87\xb8";  // U+F1F8
const ImVec4 kFailureColour(0.95f, 0.45f, 0.40f, 1.0f);
constexpr float kFarBelow = 1.0e9f;

}  // namespace

McpActivityView::McpActivityView(McpActivitySource activitySource, bool restoreOpen)
    : View({"MCP Activity", kIdentity, std::string(kIcon) + " MCP Activity", "Debugger", kIcon, ImVec2(620, 360)}),
      source(std::move(activitySource))
{
    if (restoreOpen) Restore();
}

void McpActivityView::DrawContents()
{
    const std::deque<core::McpActivityEntry>* log = source.entries ? source.entries() : nullptr;
    // The button is drawn even without a log, but a click then does nothing. After clearing, the
    // log is fetched again so the count and rows below show the new state in this same frame.
    if (ImGui::Button((std::string(kTrashIcon) + " Clear").c_str()) && log != nullptr && source.clear) {
        source.clear();
        log = source.entries();
    }
    ImGui::SameLine();
    ImGui::Checkbox("Auto-scroll", &autoScroll);
    ImGui::SameLine();
    ImGui::TextDisabled("%zu calls", log != nullptr ? log->size() : size_t{0});
    ImGui::Separator();
    // Noted before the early return, so a missing log is reported as 0 rows with empty texts
    // instead of the values of an earlier draw.
    m_drawnRows = log != nullptr ? log->size() : 0;
    m_lastDrawnTool = log != nullptr && !log->empty() ? log->back().tool : std::string();
    m_lastDrawnDuration = log != nullptr && !log->empty() ? DurationText(log->back().durationMs) : std::string();
    if (log == nullptr) {
        return;
    }
    PushFontRole(FontRole::Console);
    constexpr ImGuiTableFlags kTableFlags = ImGuiTableFlags_Resizable | ImGuiTableFlags_Reorderable |
                                            ImGuiTableFlags_Hideable | ImGuiTableFlags_RowBg | ImGuiTableFlags_Borders |
                                            ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_ScrollY;
    // ScrollY gives the table a scrolling child window of its own, so the scroll calls below must
    // stay between BeginTable and EndTable to act on the rows. EndTable is called only when
    // BeginTable returned true; the font role is popped either way.
    if (ImGui::BeginTable("##mcp_activity", 5, kTableFlags, ImVec2(0, 0))) {
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableSetupColumn("Time", ImGuiTableColumnFlags_WidthFixed, 70);
        ImGui::TableSetupColumn("Tool", ImGuiTableColumnFlags_WidthFixed, 130);
        ImGui::TableSetupColumn("Args", ImGuiTableColumnFlags_WidthStretch, 1.0f);
        ImGui::TableSetupColumn("Result", ImGuiTableColumnFlags_WidthStretch, 1.4f);
        ImGui::TableSetupColumn("ms", ImGuiTableColumnFlags_WidthFixed, 52);
        ImGui::TableHeadersRow();
        // Judged before this frame's rows: a tall last row must not stop the following.
        const bool atEnd = ImGui::GetScrollY() >= ImGui::GetScrollMaxY() - 1.0f;
        for (const core::McpActivityEntry& entry : *log) {
            ImGui::TableNextRow();
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(entry.time.c_str());
            ImGui::TableNextColumn();
            if (entry.ok) {
                ImGui::TextUnformatted(entry.tool.c_str());
            } else {
                // Passed through "%s" because tool texts may contain percent signs, which would
                // otherwise be read as format codes.
                ImGui::TextColored(kFailureColour, "%s", entry.tool.c_str());
            }
            ImGui::TableNextColumn();
            ImGui::TextWrapped("%s", entry.arguments.c_str());
            ImGui::TableNextColumn();
            if (entry.ok) {
                ImGui::TextWrapped("%s", entry.result.c_str());
            } else {
                ImGui::TextColored(kFailureColour, "%s", entry.result.c_str());
            }
            ImGui::TableNextColumn();
            ImGui::TextUnformatted(DurationText(entry.durationMs).c_str());
        }
        // The very end, whatever the height of the last row: ImGui clamps the target to the end
        // once this frame's rows are measured (FLT_MAX itself means "no target" to it).
        if (autoScroll && atEnd) ImGui::SetScrollY(kFarBelow);
        ImGui::EndTable();
    }
    PopFontRole();
}

// Returns the values stored by the last DrawContents, so before the first draw it gives 0 rows and
// empty texts.
std::string McpActivityView::Describe() const
{
    return "rows\t" + std::to_string(m_drawnRows) + "\nlast\t" + m_lastDrawnTool + "\nms\t" + m_lastDrawnDuration +
           "\n";
}

// The limit is tested before rounding: 0.42 gives "0.4" and 12.6 gives "13", while 9.96 is still
// below 10 and gives "10.0".
std::string McpActivityView::DurationText(double ms)
{
    // Most tools answer within a millisecond: whole milliseconds would show them all as 0.
    return ms < 10.0 ? fmt::format("{:.1f}", ms) : fmt::format("{:.0f}", ms);
}

}  // namespace vsl::ui
