#pragma once
// The "TOSEC Browser" window: filters on the left, the catalogue entries that pass them in a
// sortable table, and under it the selected entry's details in tabs (with what earlier
// identifications of its title left in the cache) and a Download button that hands the entry's
// address and file name to the owner (which opens the download as a document).
//
// The rows, the options, the sort and the selection are TosecBrowserModel's; the window only
// draws them. UI thread only.

#include "core/identify/TosecBrowserModel.h"
#include "ui/identify/IdentifyResultPanel.h"
#include "ui/shell/View.h"

#include <functional>
#include <string>

namespace vsl::core {
class TosecManager;
}

namespace vsl::ui {

class TosecBrowserView : public View {
public:
    static constexpr const char* kIdentity = "TOSEC Browser";

    TosecBrowserView(const core::TosecManager& catalogue, TextureManager* textureManager);

    void DrawContents() override;
    // Shows the entry with this MD5 (every filter off) and opens the window.
    void SelectEntry(const std::string& md5);
    // The cache is read again for the selected entry (an identification has just stored answers).
    void ForgetShownAnswer() { panelEntryMd5.clear(); }
    core::TosecBrowserModel& Model() { return model; }

    // The filter, the rows (label, year, publisher, groups, flags), the selection and the detail
    // tabs as text, for checking from outside.
    std::string Describe() const;

    // Asked to download an entry: its address, the file name the document gets and the MD5 the
    // catalogue lists for it (the download is checked against it).
    std::function<void(const std::string& url, const std::string& fileName, const std::string& md5)> onDownload;
    // Clicked links go here (the owner opens them in the browser).
    std::function<void(const std::string& url)> onOpenLink;
    // Written by the owner every frame: why the loaded catalogue is empty (and where its file goes), or empty.
    std::string catalogueProblem;
    bool loadingCatalogue = false;  // likewise: a catalogue the user chose is being checked and copied
    std::string catalogueTarget;    // likewise: where "Load catalogue…" copies the file
    // "Load catalogue…": the owner asks for a catalogue file and puts it in use.
    std::function<void()> onLoadCatalogue;

private:
    void DrawFilterPanel();
    bool DrawOptionCombo(const char* id, const std::vector<std::string>& options, int& index, const char* tip);
    bool DrawGroupFilter();
    void DrawResultsTable();
    void DrawLoadCatalogueButton();
    void DrawDetailPanel();
    void RefreshCachedAnswer(const core::TosecEntry& entry);

    const core::TosecManager& catalogue;
    core::TosecBrowserModel model;
    core::TosecBrowserFilter editing;
    std::string groupSearch;  // narrows the group list only
    bool scrollToSelected = false;
    float tableHeightRatio = 0.55f;
    IdentifyResultPanel resultPanel;
    std::string panelEntryMd5;
    std::string detailTabs;  // the tabs drawn last, for Describe
    std::string loadButton;  // where "Load catalogue…" was drawn last ("x\ty" in the main viewport), for Describe
};

}  // namespace vsl::ui
