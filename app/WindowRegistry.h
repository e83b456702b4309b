#pragma once
// The fixed table of every window the user can show or hide, in menu order. The application
// supplies the open flag of each row from the view that owns it; a row whose view is not part of
// the program (no flag) is left out, so the table never holds a null flag.

#include "ui/shell/WindowState.h"

#include <functional>
#include <string_view>
#include <vector>

namespace vsl::core {

class WindowRegistry {
public:
    // The flag of the row with this name, or null when the program has no such view.
    using FlagOf = std::function<bool*(std::string_view name)>;

    // Rows 1 to 50; without private features the "Zevrok" group is left out; the MCP activity row
    // is appended when mcpActivityOpen is not null.
    static std::vector<ui::WindowState> Build(const FlagOf& flagOf, bool privateFeatures, bool* mcpActivityOpen);

    static std::size_t RowCount();
};

}  // namespace vsl::core
