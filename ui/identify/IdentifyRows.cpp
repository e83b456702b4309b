#include "ui/identify/IdentifyRows.h"

#include <imgui.h>

namespace vsl::ui {

namespace {

void Text(const std::string& text, const core::IdentifyColour& colour, bool wrap)
{
    if (colour.a > 0.0f) ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(colour.r, colour.g, colour.b, colour.a));
    if (wrap)
        ImGui::TextWrapped("%s", text.c_str());
    else
        ImGui::TextUnformatted(text.c_str());
    if (colour.a > 0.0f) ImGui::PopStyleColor();
}

}  // namespace

void IdentifyRows::Draw(const char* tableId, const char* fieldTitle, const char* valueTitle,
                        const std::vector<core::IdentifyRow>& rows,
                        const std::function<void(const std::string&)>& openLink)
{
    if (!ImGui::BeginTable(tableId, 2, ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersInnerV)) return;
    ImGui::TableSetupColumn(fieldTitle, ImGuiTableColumnFlags_WidthFixed, 220.0f);
    ImGui::TableSetupColumn(valueTitle, ImGuiTableColumnFlags_WidthStretch);
    for (size_t i = 0; i < rows.size(); ++i) {
        const core::IdentifyRow& row = rows[i];
        ImGui::PushID(static_cast<int>(i));
        ImGui::TableNextRow();
        ImGui::TableSetColumnIndex(0);
        Text(row.field, row.fieldColour, false);
        ImGui::TableSetColumnIndex(1);
        if (!row.link.empty()) {
            ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.5f, 0.7f, 1.0f, 1.0f));
            if (ImGui::Selectable(row.value.empty() ? "##link" : row.value.c_str()) && openLink) openLink(row.link);
            ImGui::PopStyleColor();
            if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", row.link.c_str());
        } else if (!row.value.empty()) {
            Text(row.value, row.valueColour, row.badges.empty());
        }
        for (size_t b = 0; b < row.badges.size(); ++b) {
            if (b > 0 || !row.value.empty()) ImGui::SameLine(0.0f, 6.0f);
            Text(row.badges[b].text, row.badges[b].colour, false);
        }
        ImGui::PopID();
    }
    ImGui::EndTable();
}

}  // namespace vsl::ui
