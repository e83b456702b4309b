#pragma once
// One row of the table of windows the user can show or hide: the menu's toggles, the workspace's
// saved open flags and the UI tools all read it. The open flag stays in the view that owns it.

#include <functional>
#include <string>

namespace vsl::ui {

struct WindowState {
    std::string name;      // as the View menu shows it; the key a workspace saves the flag under
    bool* open = nullptr;  // the owning view's open flag
    std::string group;     // "", "Disk", "Performance", "Filters", "Capture", "Debugger", "Zevrok", "Search"
    std::string icon;      // one UTF-8 icon code point, or empty
    std::string imguiId;   // the identity after "###" in the window's title; empty for overlays
    bool isWindow = true;  // false for overlays drawn into another window
    bool separatorAfter = false;
    // Set on the menu's rows: brings the open window forward when it is hidden (covered, folded, or
    // behind a panel's other tab) and answers true; false when it stands in front.
    std::function<bool()> bringForward{};
};

}  // namespace vsl::ui
