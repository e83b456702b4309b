#pragma once
// The window that shows one Amiga hunk file: a summary (kind, totals, memory needs), the list of its
// blocks and the details of the selected block. It shows a parse result and never reads files.
//
// UI thread only.

#include "core/disk/content/HunkParser.h"
#include "ui/shell/View.h"

#include <string>

namespace vsl::ui {

class HunkViewer : public View {
public:
    explicit HunkViewer(const std::string& title = "Hunk Viewer");
    void SetData(const core::HunkParseResult& parsed, const std::string& name);
    void DrawContents() override;

    int SelectedIndex() const { return selectedIndex; }
    void Select(int index) { selectedIndex = index; }
    const core::HunkParseResult& Result() const { return result; }

    static std::string FormatSize(uint32_t bytes);
    // "Hunks: N" of the summary: the hunks the file holds (not the blocks listed below).
    static std::string HunkCountText(const core::HunkParseResult& parsed);

protected:
    ImGuiWindowFlags WindowFlags() const override { return ImGuiWindowFlags_NoSavedSettings; }

private:
    void DrawSummary();
    void DrawHunkList();
    void DrawHunkDetails(const core::HunkInfo& hunk);

    std::string fileName;
    core::HunkParseResult result;
    int selectedIndex = -1;
};

}  // namespace vsl::ui
