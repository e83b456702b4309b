#pragma once
// The "TOSEC Browser" window: filters on the left, the catalogue entries that pass them in a
// sortable table, and under it the selected entry's details with a Download button that hands the
// entry's address and file name to the owner (which opens the download as a document).
//
// The rows, the sort and the selection are TosecBrowserModel's; the window only draws them. UI
// thread only.

#include "core/identify/TosecBrowserModel.h"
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

    explicit TosecBrowserView(const core::TosecManager& catalogue);

    void DrawContents() override;
    // Shows the entry with this MD5 (every filter off) and opens the window.
    void SelectEntry(const std::string& md5);
    core::TosecBrowserModel& Model() { return model; }

    // The filter, the rows (label, year, publisher) and the selection as text, for checking from
    // outside.
    std::string Describe() const;

    // Asked to download an entry: its address and the file name the document gets.
    std::function<void(const std::string& url, const std::string& fileName)> onDownload;

private:
    void DrawFilterPanel();
    void DrawResultsTable();
    void DrawDetailPanel();

    const core::TosecManager& catalogue;
    core::TosecBrowserModel model;
    core::TosecBrowserFilter editing;
    bool scrollToSelected = false;
};

}  // namespace vsl::ui
