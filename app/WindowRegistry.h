#pragma once
// The fixed table of every window the user can show or hide, in menu order. The application
// supplies the open flag of each row from the view that owns it. A row whose view is not part of
// the program (no flag) is left out, so the table never holds a null flag; only the menu asks
// for those rows too (with a null flag), to show them disabled. Views the table does not list
// bring rows of their own, which follow the table.

#include "ui/shell/WindowState.h"

#include <functional>
#include <string_view>
#include <vector>

namespace vsl::core {

class WindowRegistry {
public:
    // The flag of the row with this name, or null when the program has no such view.
    using FlagOf = std::function<bool*(std::string_view name)>;

    enum class Missing { Leave, Keep };

    // Rows 1 to 50, then extraRows; without private features the "Zevrok" group is left out. With
    // Missing::Keep the rows of views the program lacks stay in the table with a null flag.
    static std::vector<ui::WindowState> Build(const FlagOf& flagOf, bool privateFeatures,
                                              const std::vector<ui::WindowState>& extraRows,
                                              Missing missing = Missing::Leave);

    static std::size_t RowCount();
    // Whether the table has a row of this name.
    static bool Lists(std::string_view name);
};

}  // namespace vsl::core
