#pragma once
// The Search menu's operations; they need a disk image. An empty callback draws its row disabled.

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
};

}  // namespace vsl::ui
