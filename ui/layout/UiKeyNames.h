#pragma once
// Key names as tools spell them (Dear ImGui's newer names: "Enter", "Escape", "LeftArrow",
// "Keypad0", "F1" …) mapped to the GLFW key codes that index io.KeysDown[] in this build.

#include <string>
#include <vector>

namespace vsl::ui {

// Case-insensitive; false for an empty or unknown name.
bool ParseImGuiKeyName(const std::string& name, int& key);

// Every name the parser knows, in the order of ImGui's named keys.
std::vector<std::string> ImGuiKeyNames();

}  // namespace vsl::ui
