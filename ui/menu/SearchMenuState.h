#pragma once
// The Search menu's operations: over the active disk image, or over the running machine's memory. An
// empty callback draws its row disabled.

#include <functional>

namespace vsl::ui {

struct SearchMenuState {
    std::function<void()> onFind;  // "Find...", Ctrl+F
    // Called right after "Advanced Find..." switched the advanced find window on.
    std::function<void()> onAdvancedFindOpened;
    std::function<void()> onFindNext;      // "Find Next", F3
    std::function<void()> onFindPrevious;  // "Find Previous", Shift+F3
    bool* advancedFindOpen = nullptr;      // null: "Advanced Find..." is inert
    // A machine runs whose memory Advanced Find can search (it is usable without a disk then).
    bool memorySearchable = false;
    // Find, Find Next and Find Previous act on the Memory window (it had the focus after the block
    // editor); they need a running machine then, not a disk.
    bool findInMemory = false;
    std::function<void()> onFindInMemory;      // "Find in Memory...": the Memory window's find dialog
    std::function<void()> onFindNextInMemory;  // "Find Next in Memory"
};

}  // namespace vsl::ui
