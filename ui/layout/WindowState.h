#pragma once
// One row of the window table the application builds on request: the window's menu name, the open
// flag of the view that owns it, its menu group and icon, and its identity in the interface. The
// main menu, workspace layouts and the tool-facing UI sources read the table; none keeps it.

#include <string>

namespace vsl::ui {

struct WindowState {
    std::string name;     // as the View menu shows it; the key a workspace saves the flag under
    bool* open = nullptr; // the owning view's flag
    std::string group;    // menu group; empty for top-level rows
    std::string icon;     // one icon-font glyph as UTF-8, or empty
    std::string imguiId;  // what follows "###" in the title (or the whole title); empty for overlays
    bool isWindow = true; // false for overlays drawn into another window
    bool separatorAfter = false;
};

}  // namespace vsl::ui
