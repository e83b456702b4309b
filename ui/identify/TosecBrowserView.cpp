/*
 * Draws the catalogue browser once a frame and can report what it showed as text. Each frame hands
 * the edited filter to the model and refreshes the model from the catalogue before anything is
 * drawn, so an edit made in the filter panel reaches the rows on the next frame. The table passes
 * sorting and clicks to the model, and the detail panel, drawn after it, reads the selection back
 * from there. Links, downloads and catalogue loading leave through callbacks. The button position
 * and the tab text are noted while drawing, so Describe reflects the last frame drawn.
 */
#include "ui/identify/TosecBrowserView.h"

#include "core/identify/IdentifyPresentation.h"
#include "core/identify/TosecEntryPresentation.h"
#include "core/identify/TosecManager.h"
#include "ui/identify/IdentifyRows.h"

#include <imgui.h>

#include <algorithm>
#include <cstring>

namespace vsl::ui {

namespace {

using core::TosecBrowserModel;
using core::TosecEntryPresentation;

View::Info MakeTosecBrowserInfo()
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
bool InputText(const char* label, const char* hint, std::string& text, size_t capacity)
{
    // ImGui edits a fixed char buffer, so the string is copied in and, after an edit, back out.
    // The buffer starts zeroed and takes at most capacity - 1 bytes, which keeps the terminator: a
    // year field with capacity 8 holds 7 bytes. The capacity must be at least 1.
    std::vector<char> buffer(capacity, '\0');
    std::memcpy(buffer.data(), text.data(), std::min(text.size(), capacity - 1));
    // Without an edit the string is left alone, so a text longer than the buffer is shown cut but
    // is stored cut only once the user types.
    if (!ImGui::InputTextWithHint(label, hint, buffer.data(), buffer.size())) return false;
    text = buffer.data();
    return true;
}

// Belongs to the item submitted just before the call, so it must directly follow its widget. The
// text goes through "%s", so a percent sign in it is printed as it is.
void Tooltip(const char* text)
{
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", text);
}

// Lays the badges out on one line. SameLine comes only between two badges, so the first one starts
// at the cell's own cursor and an empty list draws nothing.
void Badges(const std::vector<core::IdentifyBadge>& badges, float gap)
{
    for (size_t i = 0; i < badges.size(); ++i) {
        if (i > 0) ImGui::SameLine(0.0f, gap);
        const core::IdentifyColour& c = badges[i].colour;
        ImGui::TextColored(ImVec4(c.r, c.g, c.b, c.a), "%s", badges[i].text.c_str());
    }
}

}  // namespace

TosecBrowserView::TosecBrowserView(const core::TosecManager& tosec, TextureManager* textureManager)
    : View(MakeTosecBrowserInfo()), catalogue(tosec), resultPanel(textureManager)
{
    // The lambda tests the view's onOpenLink at the moment of the click, so the owner may set it
    // after construction. It captures this, so the view must stay at the address where it was
    // built.
    resultPanel.onOpenLink = [this](const std::string& url) {
        if (onOpenLink) onOpenLink(url);
    };
}

void TosecBrowserView::SelectEntry(const std::string& md5)
{
    model.SelectEntry(md5);
    // The edited copy has to follow the model's new filter. DrawContents pushes it back every
    // frame, and a stale copy would bring the old filter back and could hide the entry again.
    editing = model.Filter();
    groupSearch.clear();
    // Only a request: the table carries it out when it next draws its rows, then clears it.
    scrollToSelected = true;
    Open();
}

void TosecBrowserView::DrawLoadCatalogueButton()
{
    // Without a callback no button appears, and loadButton stays empty as DrawContents left it.
    if (!onLoadCatalogue) return;
    ImGui::BeginDisabled(loadingCatalogue);
    if (ImGui::Button(loadingCatalogue ? "Loading catalogue…" : "Load catalogue…")) onLoadCatalogue();
    // The item rectangle is that of the last item submitted, so it is read before anything else is
    // drawn.
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    const ImVec2 origin = ImGui::GetMainViewport()->Pos;
    // Centre of the button relative to the main viewport: edges at x 100 and 180 with the viewport
    // at 40 give (100 + 180) * 0.5 - 40 = 100.
    loadButton = std::to_string(static_cast<int>((min.x + max.x) * 0.5f - origin.x)) + "\t" +
                 std::to_string(static_cast<int>((min.y + max.y) * 0.5f - origin.y));
    ImGui::EndDisabled();
    // The flag keeps the tooltip available while the button is disabled during a load, as a plain
    // hover test is false for disabled items.
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("Choose a TOSEC catalogue file (tosec.json): it is checked, copied to\n%s\nand used at once.",
                          catalogueTarget.c_str());
}

void TosecBrowserView::DrawContents()
{
    // Cleared first, so a frame that does not draw the button leaves no old position for Describe.
    loadButton.clear();
    // Both calls come before any drawing, so the panels below work on one state of options and
    // rows within the frame.
    model.SetFilter(editing);
    model.Refresh(catalogue);
    ImGui::BeginChild("##filter_panel", ImVec2(270.0f, 0.0f), true);
    DrawFilterPanel();
    ImGui::EndChild();
    ImGui::SameLine();
    ImGui::BeginChild("##right_panel", ImVec2(0.0f, 0.0f), false);
    const float height = ImGui::GetContentRegionAvail().y;
    // The table gets its share and the details the rest after the 5 pixel splitter: a height of
    // 600 at ratio 0.55 gives 330 and 265. The minimums win over the available height, so at 100
    // the two areas take 60 and 80.
    const float table = std::max(60.0f, tableHeightRatio * height);
    const float detail = std::max(80.0f, height - table - 5.0f);
    ImGui::BeginChild("##table_area", ImVec2(0.0f, table), false);
    DrawResultsTable();
    ImGui::EndChild();
    // The splitter between the table and the details: dragged, it moves the share of the table.
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 0.0f);
    // The splitter is a button that is transparent until it is hovered or dragged. Three colours
    // are pushed, and the pop below has to take off the same number.
    ImGui::PushStyleColor(ImGuiCol_Button, ImVec4(0, 0, 0, 0));
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, ImVec4(0.6f, 0.6f, 0.6f, 0.25f));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, ImVec4(0.6f, 0.6f, 0.6f, 0.40f));
    ImGui::Button("##tosec_splitter", ImVec2(-1.0f, 5.0f));
    ImGui::PopStyleColor(3);
    ImGui::PopStyleVar();
    // The mouse movement is turned into a share of the height: 30 pixels in 600 move the ratio
    // from 0.55 to 0.60. The table is already drawn by now, so the new share shows on the next
    // frame. The height test guards the division.
    if (ImGui::IsItemActive() && height > 0.0f)
        tableHeightRatio = std::clamp(tableHeightRatio + ImGui::GetIO().MouseDelta.y / height, 0.15f, 0.85f);
    // The active test keeps the resize cursor during a drag in which the mouse runs off the thin
    // strip.
    if (ImGui::IsItemHovered() || ImGui::IsItemActive()) ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
    ImGui::BeginChild("##detail_area", ImVec2(0.0f, detail), true);
    DrawDetailPanel();
    ImGui::EndChild();
    ImGui::EndChild();
}

// Writes the chosen position straight into index, which the callers bind to a field of the edited
// filter. The result tells whether a line was clicked, even if it was the current one.
bool TosecBrowserView::DrawOptionCombo(const char* id, const std::vector<std::string>& options, int& index,
                                       const char* tip)
{
    // With no options nothing is drawn and index keeps its value.
    if (options.empty()) return false;
    // An index the list no longer covers falls back to the first option: 12 in a list of 10
    // becomes 0. The preview below reads options[index], so this must come first.
    if (index < 0 || static_cast<size_t>(index) >= options.size()) index = 0;
    bool changed = false;
    ImGui::SetNextItemWidth(-1.0f);
    if (ImGui::BeginCombo(id, options[static_cast<size_t>(index)].c_str(), ImGuiComboFlags_HeightLarge)) {
        for (size_t i = 0; i < options.size(); ++i) {
            const bool current = static_cast<int>(i) == index;
            if (ImGui::Selectable(options[i].c_str(), current)) {
                index = static_cast<int>(i);
                changed = true;
            }
            if (current) ImGui::SetItemDefaultFocus();
        }
        // EndCombo is called only when BeginCombo returned true.
        ImGui::EndCombo();
    }
    Tooltip(tip);
    return changed;
}

void TosecBrowserView::DrawFilterPanel()
{
    const core::TosecBrowserOptions& options = model.Options();
    IdentifyRows::Heading("Search");
    ImGui::SetNextItemWidth(-1.0f);
    InputText("##search", "Title / ROM name / Publisher...", editing.search, 256);

    ImGui::Spacing();
    IdentifyRows::Heading("Classification");
    DrawOptionCombo("##cat", options.categories, editing.categoryIndex, "Category");
    ImGui::SetNextItemWidth(-1.0f);
    InputText("##pub", "Publisher...", editing.publisher, 128);
    Tooltip("Publisher");
    // The first year field takes half of what remains after the gap, and the second fills the
    // rest: 250 pixels with a spacing of 8 give (250 - 8) * 0.5 = 121.
    ImGui::SetNextItemWidth((ImGui::GetContentRegionAvail().x - ImGui::GetStyle().ItemSpacing.x) * 0.5f);
    InputText("##ymin", "Year min", editing.yearMin, 8);
    ImGui::SameLine();
    ImGui::SetNextItemWidth(-1.0f);
    InputText("##ymax", "Year max", editing.yearMax, 8);

    ImGui::Spacing();
    IdentifyRows::Heading("Technical");
    DrawOptionCombo("##lang", options.languages, editing.languageIndex, "Language");
    DrawOptionCombo("##reg", options.regions, editing.regionIndex, "Region");
    DrawOptionCombo("##sys", options.systems, editing.systemIndex, "System / Hardware");
    DrawOptionCombo("##vid", options.videos, editing.videoIndex, "Video standard (PAL / NTSC)");
    ImGui::SetNextItemWidth(-1.0f);
    // ImGui reads as many entries as the count says, so the 6 must agree with kDiskCountItems.
    ImGui::Combo("##disks", &editing.diskCountIndex, TosecBrowserModel::kDiskCountItems, 6);
    Tooltip("Number of disks");

    ImGui::Spacing();
    IdentifyRows::Heading("Integrity");
    ImGui::Checkbox("Verified [!] only", &editing.verifiedOnly);
    ImGui::Checkbox("Has download URL", &editing.hasDownloadOnly);
    ImGui::Checkbox("Demo only", &editing.demoOnly);

    ImGui::Spacing();
    IdentifyRows::Heading("Scene Modifications");
    ImGui::TextDisabled("(Entry must have ALL checked)");
    ImGui::Spacing();
    ImGui::Checkbox("Cracked [cr]", &editing.needCracked);
    ImGui::Checkbox("Trained [t]", &editing.needTrained);
    ImGui::Checkbox("Hacked [h]", &editing.needHacked);
    ImGui::Checkbox("Modified [m]", &editing.needModified);

    ImGui::Spacing();
    IdentifyRows::Heading("Scene Groups");
    // The result is not needed here, because the whole edited filter goes to the model every frame
    // anyway.
    DrawGroupFilter();

    ImGui::Spacing();
    IdentifyRows::Heading("Hide");
    ImGui::Checkbox("Bad dumps [b]", &editing.hideBadDumps);
    ImGui::Checkbox("Virus infected [v]", &editing.hideVirusInfected);
    ImGui::Checkbox("Overdumps [o]", &editing.hideOverdumps);
    ImGui::Checkbox("Alternate dumps [a]", &editing.hideAlternateDumps);

    ImGui::Spacing();
    ImGui::Separator();
    ImGui::Spacing();
    if (ImGui::Button("Reset Filters", ImVec2(-1.0f, 0.0f))) {
        // Assigning a fresh filter restores the defaults. The group search text is not part of the
        // filter and has to be cleared separately.
        editing = core::TosecBrowserFilter();
        groupSearch.clear();
    }
    ImGui::Spacing();
    // Both numbers come from the refresh at the start of the frame, so they lag one frame behind
    // an edit made above.
    if (catalogue.IsLoaded()) ImGui::Text("%zu / %zu", model.Rows().size(), model.TotalEntries());
    // A catalogue in use can be replaced by a newer one; without one the results area offers this.
    if (catalogue.IsLoaded() && catalogueProblem.empty()) DrawLoadCatalogueButton();
}

bool TosecBrowserView::DrawGroupFilter()
{
    bool changed = false;
    // The combo works on a copy, so the group type in the filter changes only through
    // WithGroupType, which returns the whole filter for the new type.
    int kind = editing.groupTypeIndex;
    ImGui::SetNextItemWidth(-1.0f);
    if (ImGui::Combo("##gtype", &kind, TosecBrowserModel::kGroupTypeItems, 5)) {
        editing = TosecBrowserModel::WithGroupType(editing, kind);
        changed = true;
    }
    ImGui::SetNextItemWidth(-1.0f);
    InputText("##gsearch", "Filter groups...", groupSearch, 128);
    const float lines = 8.0f * ImGui::GetTextLineHeightWithSpacing();
    if (ImGui::BeginListBox("##groups", ImVec2(-1.0f, lines))) {
        // The loop walks the model's choices and not the selected set, so erasing or inserting
        // below does not disturb it. A ticked group that the search text hides stays selected.
        for (const std::string& name : model.GroupChoices(groupSearch)) {
            const bool ticked = editing.selectedGroups.count(name) != 0;
            if (ImGui::Selectable(name.c_str(), ticked)) {
                // A click toggles the group, using its state from before the click.
                if (ticked)
                    editing.selectedGroups.erase(name);
                else
                    editing.selectedGroups.insert(name);
                changed = true;
            }
        }
        ImGui::EndListBox();
    }
    if (editing.selectedGroups.empty()) {
        ImGui::TextDisabled("None selected (show all)");
    } else {
        ImGui::TextColored(ImVec4(1.0f, 0.8f, 0.4f, 1.0f), "%d selected",
                           static_cast<int>(editing.selectedGroups.size()));
        ImGui::SameLine();
        // The part after ## is not shown; it only makes the button's ID distinct.
        if (ImGui::SmallButton("Clear##grp")) {
            editing.selectedGroups.clear();
            changed = true;
        }
    }
    return changed;
}

void TosecBrowserView::DrawResultsTable()
{
    if (!catalogue.IsLoaded()) {
        // The time picks one of four characters, eight steps a second: at 0.3 s the product is
        // 2.4, index 2, which is the dash. A full turn takes half a second.
        ImGui::Text("%c Loading TOSEC database...", "|/-\\"[static_cast<int>(ImGui::GetTime() * 8.0) % 4]);
        return;
    }
    if (!catalogueProblem.empty()) {
        // A wrap position of 0 wraps the message at the right edge of the area.
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextColored(ImVec4(1.0f, 0.8f, 0.4f, 1.0f), "%s", catalogueProblem.c_str());
        ImGui::PopTextWrapPos();
        DrawLoadCatalogueButton();
        return;
    }
    const ImGuiTableFlags flags = ImGuiTableFlags_Resizable | ImGuiTableFlags_Reorderable | ImGuiTableFlags_Hideable |
                                  ImGuiTableFlags_Sortable | ImGuiTableFlags_RowBg | ImGuiTableFlags_BordersOuterH |
                                  ImGuiTableFlags_BordersV | ImGuiTableFlags_SizingStretchProp |
                                  ImGuiTableFlags_ScrollY;
    // When BeginTable returns false, EndTable must not be called, hence the early return.
    if (!ImGui::BeginTable("##tosec_table", 8, flags)) return;
    ImGui::TableSetupScrollFreeze(0, 1);
    struct Column {
        const char* name;
        float weight;
        int id;
        bool sortable;
    };
    // The order here is the column index used when the cells are filled below. The id is what a
    // sort request carries, so it stays right when the user drags columns into another order.
    // Groups and Flags cannot be sorted, so their ids are not passed to Sort.
    static constexpr Column kColumns[] = {
        {"Title", 2.5f, TosecBrowserModel::Title, true},
        {"Year", 0.3f, TosecBrowserModel::Year, true},
        {"Publisher", 1.0f, TosecBrowserModel::Publisher, true},
        {"Category", 0.9f, TosecBrowserModel::Category, true},
        {"Language", 0.4f, TosecBrowserModel::Language, true},
        {"Region", 0.4f, TosecBrowserModel::Region, true},
        {"Groups", 1.2f, 7, false},
        {"Flags", 0.9f, 6, false},
    };
    for (const Column& column : kColumns) {
        ImGuiTableColumnFlags columnFlags = ImGuiTableColumnFlags_WidthStretch;
        if (column.id == TosecBrowserModel::Title) columnFlags |= ImGuiTableColumnFlags_DefaultSort;
        if (!column.sortable) columnFlags |= ImGuiTableColumnFlags_NoSort;
        ImGui::TableSetupColumn(column.name, columnFlags, column.weight, static_cast<ImGuiID>(column.id));
    }
    ImGui::TableHeadersRow();
    // ImGui marks the specs dirty when the sorting changes. The mark is cleared by hand after use,
    // otherwise the model would be sorted again every frame.
    if (ImGuiTableSortSpecs* specs = ImGui::TableGetSortSpecs(); specs != nullptr && specs->SpecsDirty) {
        if (specs->SpecsCount > 0)
            model.Sort(static_cast<int>(specs->Specs[0].ColumnUserID),
                       specs->Specs[0].SortDirection != ImGuiSortDirection_Descending);
        specs->SpecsDirty = false;
    }
    const auto& rows = model.Rows();
    // A disk the catalogue lacks selects no row: the request is spent, or the next row clicked would
    // be scrolled to as though it had been asked for.
    if (scrollToSelected && model.SelectedIndex() < 0) scrollToSelected = false;
    // Only the rows in view are submitted, which keeps a long catalogue cheap to draw.
    ImGuiListClipper clipper;
    clipper.Begin(static_cast<int>(rows.size()));
    // The clipper would skip a selected row outside the view, and the scroll call inside the loop
    // would never be reached. Forcing that one row in makes the jump possible.
    if (scrollToSelected && model.SelectedIndex() >= 0)
        clipper.ForceDisplayRangeByIndices(model.SelectedIndex(), model.SelectedIndex() + 1);
    while (clipper.Step()) {
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; ++i) {
            const core::TosecEntry& e = *rows[static_cast<size_t>(i)];
            ImGui::TableNextRow();
            if (scrollToSelected && i == model.SelectedIndex()) {
                // Puts the row about 30 percent down from the top. Clearing the flag makes it
                // happen once, so the user can scroll away afterwards.
                ImGui::SetScrollHereY(0.3f);
                scrollToSelected = false;
            }
            // Two entries may have the same label, so the row number is added to the ID.
            ImGui::PushID(i);
            // The first background replaces the usual striping and the second is painted over it,
            // which gives an infected entry a red row.
            if (e.virusInfected) {
                ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg0, ImGui::GetColorU32(ImVec4(0.5f, 0.0f, 0.0f, 0.35f)));
                ImGui::TableSetBgColor(ImGuiTableBgTarget_RowBg1, ImGui::GetColorU32(ImVec4(0.6f, 0.0f, 0.0f, 0.35f)));
            }
            ImGui::TableSetColumnIndex(0);
            // The selectable spans all columns, so a click anywhere in the row selects it.
            if (ImGui::Selectable(TosecBrowserModel::RowLabel(e).c_str(), i == model.SelectedIndex(),
                                  ImGuiSelectableFlags_SpanAllColumns | ImGuiSelectableFlags_AllowItemOverlap))
                model.Select(i);
            // These five texts fill columns 1 to 5 and must keep the order of kColumns.
            const std::string* cells[] = {&e.year, &e.publisher, &e.category, &e.language, &e.region};
            for (int column = 0; column < 5; ++column) {
                ImGui::TableSetColumnIndex(column + 1);
                ImGui::TextUnformatted(cells[column]->c_str());
            }
            ImGui::TableSetColumnIndex(6);
            Badges(TosecEntryPresentation::GroupBadges(e), 6.0f);
            ImGui::TableSetColumnIndex(7);
            Badges(TosecEntryPresentation::FlagBadges(e), 3.0f);
            ImGui::PopID();
        }
    }
    ImGui::EndTable();
}

// Looks up the cached answer only when another entry is selected, not every frame.
// ForgetShownAnswer empties the remembered MD5 to force a new lookup.
void TosecBrowserView::RefreshCachedAnswer(const core::TosecEntry& entry)
{
    if (entry.md5 == panelEntryMd5) return;
    // Remembered before the lookup, so an entry without an answer is not looked up each frame
    // either.
    panelEntryMd5 = entry.md5;
    core::IdentifyResult cached;
    if (TosecBrowserModel::CachedAnswer(entry, cached))
        resultPanel.SetResult(cached);
    else
        resultPanel.ClearResult();
}

void TosecBrowserView::DrawDetailPanel()
{
    // Cleared before the early return, so with nothing selected Describe shows no tabs.
    detailTabs.clear();
    const core::TosecEntry* entry = model.Selected();
    if (entry == nullptr) {
        const char* text = "Select a row to view details";
        ImGui::SetCursorPosY(ImGui::GetCursorPosY() + ImGui::GetContentRegionAvail().y * 0.4f);
        // Centres the hint; the lower limit of 0 keeps the cursor inside when the area is narrower
        // than the text.
        ImGui::SetCursorPosX(std::max(0.0f, (ImGui::GetContentRegionAvail().x - ImGui::CalcTextSize(text).x) * 0.5f));
        ImGui::TextDisabled("%s", text);
        return;
    }
    // Must run before the tab bar, because the last two tabs depend on the answer held in
    // resultPanel.
    RefreshCachedAnswer(*entry);
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(6.0f, 3.0f));
    if (ImGui::BeginTabBar("##detail_tabs")) {
        struct Tab {
            const char* name;
            const char* table;
            const char* field;
            std::vector<core::IdentifyRow> rows;
        };
        const Tab tabs[] = {
            {"Identity", "##id_tbl", "Field", TosecEntryPresentation::IdentityRows(*entry)},
            {"Checksums", "##cs_tbl", "Field", TosecEntryPresentation::ChecksumRows(*entry)},
            {"Dump Status", "##ds_tbl", "Flag", TosecEntryPresentation::DumpStatusRows(*entry)},
            {"Scene", "##sc_tbl", "Field", TosecEntryPresentation::SceneRows(*entry)},
        };
        for (const Tab& tab : tabs) {
            // Each heading is noted, but rows are added only for the open tab. With Checksums open
            // the text reads [Identity], [Checksums], its rows, [Dump Status], [Scene].
            detailTabs += std::string("[") + tab.name + "]\n";
            if (ImGui::BeginTabItem(tab.name)) {
                IdentifyRows::Draw(tab.table, tab.field, "Value", tab.rows, onOpenLink);
                detailTabs += core::IdentifyPresentation::Describe(tab.rows);
                ImGui::EndTabItem();
            }
        }
        // This tab and the next exist only when the cached answer has something for them, so the
        // tab bar can differ between entries.
        if (resultPanel.HasResult() && resultPanel.Result().identified) {
            detailTabs += "[ScreenScraper]\n";
            if (ImGui::BeginTabItem("ScreenScraper")) {
                resultPanel.DrawScreenScraper();
                ImGui::EndTabItem();
            }
        }
        if (resultPanel.HasResult() && resultPanel.Result().pouetFound) {
            detailTabs += "[Pouet]\n";
            if (ImGui::BeginTabItem("Pouet")) {
                resultPanel.DrawPouet();
                ImGui::EndTabItem();
            }
        }
        ImGui::EndTabBar();
    }
    ImGui::PopStyleVar();

    ImGui::Spacing();
    IdentifyRows::Heading("Download");
    ImGui::Spacing();
    if (entry->downloadUrl.empty()) {
        ImGui::TextDisabled("No download URL available for this entry.");
        return;
    }
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(0.5f, 0.7f, 1.0f, 1.0f));
    // The size is that of the text, so only the words react to the mouse and not the whole line.
    if (ImGui::Selectable("Download URL", false, 0, ImGui::CalcTextSize("Download URL")) && onOpenLink)
        onOpenLink(entry->downloadUrl);
    ImGui::PopStyleColor();
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", entry->downloadUrl.c_str());
    ImGui::Spacing();
    // The button is drawn even without a callback; a click then does nothing.
    if (ImGui::Button("  Download  ") && onDownload)
        onDownload(entry->downloadUrl, TosecBrowserModel::DownloadFileName(*entry), entry->md5);
}

std::string TosecBrowserView::Describe() const
{
    // Reads the model's filter and not the edited copy, so the filter lines match the rows listed
    // below them.
    const core::TosecBrowserFilter& f = model.Filter();
    std::string text = "search\t" + f.search + "\n";
    if (!catalogueProblem.empty()) text += "catalogue\t" + catalogueProblem + "\n";
    // The button under the catalogue's problem; with a catalogue in use the lines stay as they were.
    if (!catalogueProblem.empty() && !loadButton.empty()) text += "button\tLoad catalogue…\t" + loadButton + "\n";
    // Only what differs from the defaults, so the usual lines stay as they were.
    const auto option = [&](const char* name, const std::vector<std::string>& options, int index) {
        // Index 0 is the default and is left out, as is an index beyond the list. A category at
        // index 2 adds one line with the name, a tab and the third option.
        if (index > 0 && static_cast<size_t>(index) < options.size())
            text += std::string(name) + "\t" + options[static_cast<size_t>(index)] + "\n";
    };
    const core::TosecBrowserOptions& o = model.Options();
    option("category", o.categories, f.categoryIndex);
    option("language", o.languages, f.languageIndex);
    option("region", o.regions, f.regionIndex);
    option("system", o.systems, f.systemIndex);
    option("video", o.videos, f.videoIndex);
    if (f.diskCountIndex > 0)
        text += std::string("disks\t") + TosecBrowserModel::kDiskCountItems[f.diskCountIndex] + "\n";
    for (const std::string& group : f.selectedGroups) text += "group\t" + group + "\n";
    for (size_t i = 0; i < model.Rows().size(); ++i) {
        const core::TosecEntry& e = *model.Rows()[i];
        // The selected row starts with an asterisk and the others with two spaces, so the labels
        // line up.
        text += (static_cast<int>(i) == model.SelectedIndex() ? "* " : "  ") + TosecBrowserModel::RowLabel(e) + "\t" +
                e.year + "\t" + e.publisher;
        const std::string groups = TosecEntryPresentation::BadgeText(TosecEntryPresentation::GroupBadges(e));
        const std::string flags = TosecEntryPresentation::BadgeText(TosecEntryPresentation::FlagBadges(e));
        // Both fields are written as soon as one has text, so flags without groups still land in
        // the fifth field, after an empty fourth.
        if (!groups.empty() || !flags.empty()) text += "\t" + groups + "\t" + flags;
        text += "\n";
    }
    // The rows above are the model's present ones, while the tab text dates from the last draw.
    return text + detailTabs;
}

}  // namespace vsl::ui
