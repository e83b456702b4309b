#pragma once
// What a menu row of a window does to a window that is open: one that cannot be seen whole (another
// window drawn over a part of it, folded, or a panel's other tab selected over it) is brought forward,
// with the focus and its tab selected; only one that stands in front is closed by its row.
//
// UI thread only, inside a frame.

#include "ui/layout/UiSources.h"

#include <string>

struct ImGuiWindow;

namespace vsl::ui {

class WindowFront {
public:
    // Whether another window drawn over `window` (not a popup, tooltip, menu or child) covers a part
    // of it.
    static bool Covered(const ImGuiWindow* window);
    // For the window of that identity, open: brings it forward and answers true when it was hidden;
    // false when it stands in front (the row then closes it) or was never drawn.
    static bool BringForwardIfHidden(const UiSources& sources, const std::string& identity);
};

}  // namespace vsl::ui
