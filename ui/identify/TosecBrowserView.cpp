#include "ui/identify/TosecBrowserView.h"

#include "core/identify/IdentifyPresentation.h"
#include "core/identify/IdentifyResultFields.h"
#include "core/identify/TosecManager.h"
#include "ui/identify/IdentifyRows.h"

#include <imgui.h>

#include <cstring>

namespace vsl::ui {

namespace {

View::Info MakeInfo()
{
    View::Info info;
    info.name = "TOSEC Browser";
    info.identity = TosecBrowserView::kIdentity;
    info.label = "\xef\x87\x80 TOSEC Browser";
    info.group = "Disk";
    info.icon = "\xef\x87\x80";
    info.firstSize = ImVec2(1200.0f, 750.0f);
    return info;
}

// An ImGui text field over a std::string of at most `capacity` bytes.
bool InputText(const char* label, std::string& text, size_t capacity)
{
    std::vector<char> buffer(capacity, '\0');
    std::memcpy(buffer.data(), text.data(), std::min(text.size(), capacity - 1));
    if (!ImGui::InputText(label, buffer.data(), buffer.size())) return false;
    text = buffer.data();
    return true;
}

}  // namespace

TosecBrowserView::TosecBrowserView(const core::TosecManager& tosec) : View(MakeInfo()), catalogue(tosec)
{}

void TosecBrowserView::SelectEntry(const std::string& md5)
{
    model.SelectEntry(md5);
    editing = model.Filter();
    scrollToSelected = true;
    Open();
}

void TosecBrowserView::DrawContents()
{
    model.SetFilter(editing);
    model.Refresh(catalogue);
    ImGui::BeginChild("##filter_panel", ImVec2(270.0f, 0.0f), true);
    DrawFilterPanel();
    ImGui::EndChild();
    ImGui::SameLine();
    ImGui::BeginChild("##right_panel", ImVec2(0.0f, 0.0f), false);
    const float height = ImGui::GetContentRegionAvail().y;
    ImGui::BeginChild("##table_area", ImVec2(0.0f, std::max(60.0f, height * 0.55f)), false);
    DrawResultsTable();
    ImGui::EndChild();
    ImGui::BeginChild("##detail_area", ImVec2(0.0f, 0.0f), true);
    DrawDetailPanel();
    ImGui::EndChild();
    ImGui::EndChild();
}

void TosecBrowserView::DrawFilterPanel()
{
    ImGui::TextUnformatted("Search");
    ImGui::SetNextItemWidth(-1.0f);
    InputText("##search", editing.search, 256);
    ImGui::TextUnformatted("Publisher");
    ImGui::SetNextItemWidth(-1.0f);
    InputText("##publisher", editing.publisher, 128);
    ImGui::TextUnformatted("Year");
    ImGui::SetNextItemWidth(70.0f);
    InputText("##yearmin", editing.yearMin, 8);
    ImGui::SameLine();
    ImGui::TextUnformatted("to");
    ImGui::SameLine();
    ImGui::SetNextItemWidth(70.0f);
    InputText("##yearmax", editing.yearMax, 8);
    ImGui::Separator();
    ImGui::Checkbox("Verified [!] only", &editing.verifiedOnly);
    ImGui::Checkbox("Has download", &editing.hasDownloadOnly);
    ImGui::Checkbox("Hide bad dumps [b]", &editing.hideBadDumps);
    ImGui::Checkbox("Hide virus-infected [v]", &editing.hideVirusInfected);
    ImGui::Separator();
    if (ImGui::Button("Reset Filters")) editing = core::TosecBrowserFilter();
    ImGui::Text("%zu of %zu entries", model.Rows().size(), catalogue.GetEntryCount());
}

void TosecBrowserView::DrawResultsTable()
{
    if (!catalogue.IsLoaded()) {
        ImGui::Text("%c Loading TOSEC database...", "|/-\\"[static_cast<int>(ImGui::GetTime() * 8.0) % 4]);
        return;
    }
    const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_Sortable | ImGuiTableFlags_RowBg |
                                  ImGuiTableFlags_BordersOuterH | ImGuiTableFlags_BordersV |
                                  ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_ScrollY;
    if (!ImGui::BeginTable("##tosec_table", 6, flags)) return;
    ImGui::TableSetupScrollFreeze(0, 1);
    ImGui::TableSetupColumn("Title", ImGuiTableColumnFlags_DefaultSort | ImGuiTableColumnFlags_WidthStretch, 2.5f,
                            core::TosecBrowserModel::Title);
    ImGui::TableSetupColumn("Year", ImGuiTableColumnFlags_WidthStretch, 0.3f, core::TosecBrowserModel::Year);
    ImGui::TableSetupColumn("Publisher", ImGuiTableColumnFlags_WidthStretch, 1.0f, core::TosecBrowserModel::Publisher);
    ImGui::TableSetupColumn("Category", ImGuiTableColumnFlags_WidthStretch, 0.9f, core::TosecBrowserModel::Category);
    ImGui::TableSetupColumn("Language", ImGuiTableColumnFlags_WidthStretch, 0.4f, core::TosecBrowserModel::Language);
    ImGui::TableSetupColumn("Region", ImGuiTableColumnFlags_WidthStretch, 0.4f, core::TosecBrowserModel::Region);
    ImGui::TableHeadersRow();
    if (ImGuiTableSortSpecs* specs = ImGui::TableGetSortSpecs(); specs != nullptr && specs->SpecsDirty) {
        if (specs->SpecsCount > 0)
            model.Sort(static_cast<int>(specs->Specs[0].ColumnUserID),
                       specs->Specs[0].SortDirection != ImGuiSortDirection_Descending);
        specs->SpecsDirty = false;
    }
    const auto& rows = model.Rows();
    for (size_t i = 0; i < rows.size(); ++i) {
        const core::TosecEntry& e = *rows[i];
        ImGui::TableNextRow();
        ImGui::PushID(static_cast<int>(i));
        if (e.virusInfected) ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg0, IM_COL32(128, 0, 0, 90));
        ImGui::TableSetColumnIndex(0);
        const bool selected = static_cast<int>(i) == model.SelectedIndex();
        if (ImGui::Selectable(core::TosecBrowserModel::RowLabel(e).c_str(), selected,
                              ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap))
            model.Select(static_cast<int>(i));
        if (selected && scrollToSelected) {
            ImGui::SetScrollHereY(0.3f);
            scrollToSelected = false;
        }
        const std::string* cells[] = {&e.year, &e.publisher, &e.category, &e.language, &e.region};
        for (int column = 0; column < 5; ++column) {
            ImGui::TableSetColumnIndex(column + 1);
            ImGui::TextUnformatted(cells[column]->c_str());
        }
        ImGui::PopID();
    }
    ImGui::EndTable();
}

void TosecBrowserView::DrawDetailPanel()
{
    const core::TosecEntry* entry = model.Selected();
    if (entry == nullptr) {
        ImGui::TextDisabled("Select a row to view details");
        return;
    }
    core::IdentifyResult shown;
    core::IdentifyResultFields::ApplyTosecEntry(shown, entry);
    shown.md5 = entry->md5;
    shown.hashedFileName = entry->romName;
    std::vector<core::IdentifyRow> rows = core::IdentifyPresentation::TosecRows(shown, true);
    rows.erase(rows.begin() + 1);  // "Status": every row here is a catalogue entry
    rows.pop_back();               // "Filename Match": nothing was hashed
    IdentifyRows::Draw("##tosec_detail", "Field", "Value", rows, {});
    ImGui::Spacing();
    ImGui::TextUnformatted("Download");
    ImGui::Separator();
    if (entry->downloadUrl.empty()) {
        ImGui::TextDisabled("No download URL available for this entry.");
        return;
    }
    ImGui::TextWrapped("%s", entry->downloadUrl.c_str());
    if (ImGui::Button("  Download  ") && onDownload)
        onDownload(entry->downloadUrl, core::TosecBrowserModel::DownloadFileName(*entry));
}

std::string TosecBrowserView::Describe() const
{
    std::string text = "search\t" + model.Filter().search + "\n";
    for (size_t i = 0; i < model.Rows().size(); ++i) {
        const core::TosecEntry& e = *model.Rows()[i];
        text += (static_cast<int>(i) == model.SelectedIndex() ? "* " : "  ") + core::TosecBrowserModel::RowLabel(e) +
                "\t" + e.year + "\t" + e.publisher + "\n";
    }
    return text;
}

}  // namespace vsl::ui
