/*
 * Draws the Disk Identifier window anew on each frame from the identifier's current result, state
 * and status message. The result goes to the panel only when its signature changes, so the panel's
 * textures survive between frames. Searches are started on the bound identifier, while
 * identifying, loading a catalogue and opening links are left to the owner's callbacks. Alongside
 * the widgets, the drawing code builds `described`, a tab-separated text account of notices, rows
 * and some button positions.
 */
#include "ui/identify/IdentifyView.h"

#include "ui/identify/IdentifyRows.h"

#include <imgui.h>

namespace vsl::ui {

namespace {

using core::IdentifyPresentation;
using core::IdentifyState;

View::Info MakeIdentifyInfo()
{
    View::Info info;
    info.name = "Identify Disk Results";
    info.identity = IdentifyView::kIdentity;
    info.label = "\xef\x95\xb7 Disk Identifier";
    info.group = "Disk";
    info.icon = "\xef\x95\xb7";
    info.firstSize = ImVec2(600.0f, 700.0f);
    return info;
}

void Heading(const char* text)
{
    ImGui::Spacing();
    IdentifyRows::Heading(text);
}

// States not listed, such as Idle and Failed, leave the buttons usable. A newly added working
// state has to be listed here, or a search could be started during it.
bool Busy(IdentifyState state)
{
    return state == IdentifyState::Hashing || state == IdentifyState::SearchingHash ||
           state == IdentifyState::SearchingName || state == IdentifyState::SearchingPouet;
}

}  // namespace

IdentifyView::IdentifyView(TextureManager* textureManager) : View(MakeIdentifyInfo()), resultPanel(textureManager)
{
    // The callback is looked up at the click, so the owner may set onOpenLink after construction.
    // The lambda holds `this`, so the view must stay at its address.
    resultPanel.onOpenLink = [this](const std::string& url) {
        if (onOpenLink) onOpenLink(url);
    };
}

void IdentifyView::SetDocument(const std::string& path, core::DiskIdentifier* bound)
{
    // Rebound even when the path is unchanged. The view keeps the bare pointer and uses it on each
    // draw, so it must stay valid until it is replaced or Clear is called.
    identifier = bound;
    if (path == documentPath) return;
    documentPath = path;
    resultPanel.ClearResult();
    // Forgetting the signature lets the new document's result reach the panel even if it has the
    // same signature as the one just dropped.
    lastSignature.clear();
}

void IdentifyView::Clear()
{
    identifier = nullptr;
    documentPath.clear();
    resultPanel.ClearResult();
    lastSignature.clear();
}

// Called on each frame. SetResult releases the textures and causes a new decode, so an unchanged
// signature has to stop here.
void IdentifyView::UpdatePanel(const core::IdentifyResult& result)
{
    std::string signature = IdentifyPresentation::ResultSignature(result);
    if (signature == lastSignature) return;
    lastSignature = std::move(signature);
    resultPanel.SetResult(result);
}

// Without an identifier the whole window is still drawn, from an empty result in the Idle state;
// the search buttons are then disabled.
void IdentifyView::DrawContents()
{
    if (identifier != nullptr)
        DrawContent(identifier->GetResult(), identifier->State(), identifier->GetStatusMessage());
    else
        DrawContent(core::IdentifyResult(), IdentifyState::Idle, std::string());
}

void IdentifyView::DrawSpinnerState(const std::string& status)
{
    static const char kSpinner[] = "|/-\\";
    // Eight characters a second, so a full turn takes half a second: at 1.3 s, 10.4 is cut to 10,
    // and 10 % 4 = 2 selects '-'.
    const int index = static_cast<int>(ImGui::GetTime() * 8.0) % 4;
    ImGui::Text("%c %s", kSpinner[index], status.c_str());
    described += "Working\t" + status + "\n";
}

void IdentifyView::DrawErrorBanner(const core::IdentifyResult& result)
{
    const std::string text = result.errorMessage.empty() ? "Identification failed" : result.errorMessage;
    ImGui::PushStyleColor(ImGuiCol_ChildBg, ImVec4(0.35f, 0.12f, 0.12f, 0.55f));
    ImGui::BeginChild("##identify_error", ImVec2(0.0f, ImGui::GetFrameHeightWithSpacing() + 4.0f), true);
    ImGui::TextColored(ImVec4(1.0f, 0.5f, 0.5f, 1.0f), "\xef\x81\xb1 %s", text.c_str());
    // ImGui wants EndChild whatever BeginChild returned, so its result is not tested.
    ImGui::EndChild();
    ImGui::PopStyleColor();
    ImGui::Spacing();
    described += "Error\t" + text + "\n";
}

// The table and the text account are made from the same rows, so they agree.
void IdentifyView::Section(const char* heading, const std::vector<core::IdentifyRow>& rows, const char* tableId)
{
    Heading(heading);
    IdentifyRows::Draw(tableId, "Field", "Value", rows, onOpenLink);
    described += std::string("# ") + heading + "\n" + IdentifyPresentation::Describe(rows);
}

// Must directly follow the button it notes, since ImGui reports the rectangle of the last item.
// The centre is stored relative to the main viewport: a button spanning 100 to 180 across and 40
// to 60 down, with the viewport at (20, 10), is noted as 120 and 40.
void IdentifyView::NoteButton(const char* label)
{
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    const ImVec2 origin = ImGui::GetMainViewport()->Pos;
    described += std::string("Button\t") + label + "\t" +
                 std::to_string(static_cast<int>((min.x + max.x) * 0.5f - origin.x)) + "\t" +
                 std::to_string(static_cast<int>((min.y + max.y) * 0.5f - origin.y)) + "\n";
}

void IdentifyView::DrawContent(const core::IdentifyResult& result, IdentifyState state, const std::string& status)
{
    described.clear();
    // Comes before any drawing, so old textures are released before this frame's picture commands
    // could refer to them.
    UpdatePanel(result);
    const bool busy = Busy(state);
    const ImGuiStyle& style = ImGui::GetStyle();
    // Both search buttons take the width of the longest of their four labels, so they match and
    // keep their size when "Search" turns into "Refresh".
    float buttonWidth = 0.0f;
    for (const char* text : {"Search ScreenScraper", "Refresh ScreenScraper", "Search Pouet", "Refresh Pouet Info"})
        buttonWidth = std::max(buttonWidth, ImGui::CalcTextSize(text).x);
    buttonWidth += style.FramePadding.x * 2.0f;

    if (state == IdentifyState::Failed) DrawErrorBanner(result);
    if (!documentNotice.empty()) {
        // A wrap position of 0 wraps at the right edge of the window's content.
        ImGui::PushTextWrapPos(0.0f);
        ImGui::TextColored(ImVec4(1.0f, 0.6f, 0.3f, 1.0f), "%s", documentNotice.c_str());
        ImGui::PopTextWrapPos();
        described += "Notice\t" + documentNotice + "\n";
    }

    ImGui::BeginDisabled(busy || !hasDisk);
    if (ImGui::Button("Identify") && onIdentify) onIdentify();
    NoteButton("Identify");
    ImGui::EndDisabled();
    // ImGui reports disabled items as not hovered unless asked, and this hint is needed just when
    // the button is disabled.
    if (!hasDisk && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("Load a disk image to identify it.");
    // A search waiting on a slow server can be given up.
    if (busy && state != IdentifyState::Hashing && identifier != nullptr) {
        ImGui::SameLine();
        if (ImGui::Button("Cancel")) identifier->Cancel();
    }
    ImGui::Spacing();

    Section("TOSEC Identification", IdentifyPresentation::TosecRows(result, catalogueLoaded, catalogueProblem),
            "tosec_table");
    if (onFindInTosecBrowser) {
        // The browser is searched by MD5, so a usable catalogue and a computed hash are both
        // needed. The tooltips below test the same three conditions in the same order and name the
        // first that fails.
        ImGui::BeginDisabled(!catalogueLoaded || !catalogueProblem.empty() || result.md5.empty());
        if (ImGui::Button("Find in TOSEC Browser")) onFindInTosecBrowser(result.md5);
        ImGui::EndDisabled();
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
            if (!catalogueLoaded)
                ImGui::SetTooltip("TOSEC database is loading...");
            else if (!catalogueProblem.empty())
                ImGui::SetTooltip("No TOSEC catalogue is loaded.");
            else if (result.md5.empty())
                ImGui::SetTooltip("Press Identify first - this searches by the disk's MD5.");
        }
        ImGui::SameLine();
    }
    if (onLoadCatalogue) {
        // Choosing a file is possible once the catalogue's first load has ended, even if it ended
        // with a problem, but not while a chosen one is loading.
        ImGui::BeginDisabled(!catalogueLoaded || loadingCatalogue);
        if (ImGui::Button(loadingCatalogue ? "Loading catalogue…" : "Load catalogue…")) onLoadCatalogue();
        NoteButton("Load catalogue…");
        ImGui::EndDisabled();
        if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
            ImGui::SetTooltip("Choose a TOSEC catalogue file (tosec.json): it is checked, copied to\n%s\nand used "
                              "at once.",
                              catalogueTarget.c_str());
    }

    // This also guards the pointer: a disabled button never reports a click, so the two start
    // calls below are not reached while identifier is null.
    const bool searchDisabled = busy || identifier == nullptr || !catalogueLoaded;
    if (state == IdentifyState::Hashing) DrawSpinnerState(status);
    Heading("ScreenScraper (Games Database)");
    // The spinner takes the place of the section being searched; Hashing belongs to neither and is
    // shown above both.
    if (state == IdentifyState::SearchingHash || state == IdentifyState::SearchingName)
        DrawSpinnerState(status);
    else
        resultPanel.DrawScreenScraper();
    // The rows are described even while the spinner hides them on screen, whereas the Pouet block
    // further down is added only when something was found.
    described += "# ScreenScraper\n" + IdentifyPresentation::Describe(IdentifyPresentation::GameRows(result));
    ImGui::Spacing();
    ImGui::BeginDisabled(searchDisabled);
    if (ImGui::Button(result.identified ? "Refresh ScreenScraper" : "Search ScreenScraper", ImVec2(buttonWidth, 0)))
        identifier->StartIdentify(documentPath);
    ImGui::EndDisabled();
    ImGui::Spacing();

    Heading("Pouet Info (Demo Scene)");
    // Once a production is known its rows stay visible during a refresh; the spinner appears only
    // while there is nothing to show.
    if (result.pouetFound || state != IdentifyState::SearchingPouet)
        resultPanel.DrawPouet();
    else
        DrawSpinnerState(status);
    if (result.pouetFound)
        described += "# Pouet\n" + IdentifyPresentation::Describe(
                                       IdentifyPresentation::ProductionRows(result, resultPanel.productionSiteUrl));
    ImGui::Spacing();
    ImGui::BeginDisabled(searchDisabled);
    // Kept in a variable so that the noted label is the one on the button.
    const char* pouetLabel = result.pouetFound ? "Refresh Pouet Info" : "Search Pouet";
    if (ImGui::Button(pouetLabel, ImVec2(buttonWidth, 0)))
        identifier->StartPouetIdentify(documentPath, IdentifyPresentation::ProductionQuery(result, documentPath));
    NoteButton(pouetLabel);
    ImGui::EndDisabled();
    ImGui::Spacing();

    // These rows come from the path alone, so they appear before any search has run.
    Section("Filename Analysis", IdentifyPresentation::FilenameRows(documentPath), "filename_table");
    const std::vector<core::IdentifyRow> links = IdentifyPresentation::LinkRows(result, linkHosts);
    // Left out with its heading when there is no link, unlike the sections above, which keep their
    // headings.
    if (!links.empty()) Section("External Links", links, "identify_links");
    if (!status.empty()) described += "Status\t" + status + "\n";
}

}  // namespace vsl::ui
