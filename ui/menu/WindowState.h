#pragma once
// One row of the application's window table: a window the user can show or hide. The table is
// built afresh on every request; the open flag stays in the view that owns the window, so toggling
// it through a row shows or hides the real window.

#include <string>

namespace vsl::ui {

struct WindowState {
    // Menu name; also the key under which a workspace saves the open flag.
    std::string name;
    // The owning view's open flag; never null in the application's table, consumers still test.
    bool* open = nullptr;
    // Menu group: empty (top level), "Disk", "Performance", "Filters", "Capture", "Debugger",
    // "Zevrok" or "Search".
    std::string group;
    // One UTF-8 encoded icon glyph, or empty.
    std::string icon;
    // The window's identity (text after "###" in its title); empty for overlays.
    std::string imguiId;
    // False for overlays drawn into another window.
    bool isWindow = true;
    // The View menu draws a separator after this row.
    bool separatorAfter = false;
};

}  // namespace vsl::ui
