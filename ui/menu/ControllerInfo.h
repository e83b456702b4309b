#pragma once
// One connected game controller as the Emulator > Controller menu shows it.

#include <string>

namespace vsl::ui {

struct ControllerInfo {
    int id = 0;
    // Submenu label, and the key under which its emulated type is stored.
    std::string name;
    // "Standard Joystick" or "CD32 Controller"; any other text checks neither row.
    std::string type;
};

}  // namespace vsl::ui
