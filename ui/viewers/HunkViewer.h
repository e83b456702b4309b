#pragma once
// The window that shows one Amiga hunk file: a summary (kind, totals, memory needs), the list of its
// blocks and the details of the selected block. It shows a parse result and never reads files.
//
// UI thread only.

#include "core/disk/content/HunkParser.h"

#include <string>

namespace vsl::ui {

class HunkViewer {
public:
    void SetTitle(const std::string& text) { title = text; }
    void SetData(const core::HunkParseResult& parsed, const std::string& name);
    void Open() { isOpen = true; }
    bool IsOpen() const { return isOpen; }
    void Draw();

    int SelectedIndex() const { return selectedIndex; }
    void Select(int index) { selectedIndex = index; }
    const core::HunkParseResult& Result() const { return result; }

    static std::string FormatSize(uint32_t bytes);

private:
    void DrawSummary();
    void DrawHunkList();
    void DrawHunkDetails(const core::HunkInfo& hunk);

    std::string title = "Hunk Viewer";
    std::string fileName;
    bool isOpen = false;
    core::HunkParseResult result;
    int selectedIndex = -1;
};

}  // namespace vsl::ui
