#pragma once
// A context menu as data: the items a debugger menu shows, in order, with their enabled and checked
// states and what choosing each does. The menus' rules are built here without ImGui, so tests can read
// and choose items; the windows draw the list inside their popup (DrawMenuItems).

#include <functional>
#include <string>
#include <vector>

namespace vsl::ui {

struct MenuItem {
    enum class Kind { Heading, Item, Separator, SubmenuBegin, SubmenuEnd };
    Kind kind = Kind::Item;
    std::string label;
    bool enabled = true;
    bool checked = false;
    std::function<void()> action;  // may be empty: choosing the item does nothing

    static MenuItem Heading(std::string text) { return {Kind::Heading, std::move(text), false, false, {}}; }
    static MenuItem Separator() { return {Kind::Separator, {}, true, false, {}}; }
    static MenuItem Action(std::string label, std::function<void()> action, bool enabled = true, bool checked = false)
    {
        return {Kind::Item, std::move(label), enabled, checked, std::move(action)};
    }
};

using MenuItems = std::vector<MenuItem>;

// Runs the first enabled item with this label; false when there is none.
bool ChooseMenuItem(const MenuItems& items, const std::string& label);

}  // namespace vsl::ui
