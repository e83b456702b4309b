#include "ui/layout/UiKeyNames.h"

#include <GLFW/glfw3.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

namespace vsl::ui {

namespace {

struct KeyName {
    std::string_view name;
    int glfwKey;
};

// In the order of ImGui's named keys; gamepad and mouse "keys" have no keyboard code here.
constexpr std::array kKeys{
    KeyName{"Tab", GLFW_KEY_TAB},
    KeyName{"LeftArrow", GLFW_KEY_LEFT},
    KeyName{"RightArrow", GLFW_KEY_RIGHT},
    KeyName{"UpArrow", GLFW_KEY_UP},
    KeyName{"DownArrow", GLFW_KEY_DOWN},
    KeyName{"PageUp", GLFW_KEY_PAGE_UP},
    KeyName{"PageDown", GLFW_KEY_PAGE_DOWN},
    KeyName{"Home", GLFW_KEY_HOME},
    KeyName{"End", GLFW_KEY_END},
    KeyName{"Insert", GLFW_KEY_INSERT},
    KeyName{"Delete", GLFW_KEY_DELETE},
    KeyName{"Backspace", GLFW_KEY_BACKSPACE},
    KeyName{"Space", GLFW_KEY_SPACE},
    KeyName{"Enter", GLFW_KEY_ENTER},
    KeyName{"Escape", GLFW_KEY_ESCAPE},
    KeyName{"LeftCtrl", GLFW_KEY_LEFT_CONTROL},
    KeyName{"LeftShift", GLFW_KEY_LEFT_SHIFT},
    KeyName{"LeftAlt", GLFW_KEY_LEFT_ALT},
    KeyName{"LeftSuper", GLFW_KEY_LEFT_SUPER},
    KeyName{"RightCtrl", GLFW_KEY_RIGHT_CONTROL},
    KeyName{"RightShift", GLFW_KEY_RIGHT_SHIFT},
    KeyName{"RightAlt", GLFW_KEY_RIGHT_ALT},
    KeyName{"RightSuper", GLFW_KEY_RIGHT_SUPER},
    KeyName{"Menu", GLFW_KEY_MENU},
    KeyName{"0", GLFW_KEY_0},
    KeyName{"1", GLFW_KEY_1},
    KeyName{"2", GLFW_KEY_2},
    KeyName{"3", GLFW_KEY_3},
    KeyName{"4", GLFW_KEY_4},
    KeyName{"5", GLFW_KEY_5},
    KeyName{"6", GLFW_KEY_6},
    KeyName{"7", GLFW_KEY_7},
    KeyName{"8", GLFW_KEY_8},
    KeyName{"9", GLFW_KEY_9},
    KeyName{"A", GLFW_KEY_A},
    KeyName{"B", GLFW_KEY_B},
    KeyName{"C", GLFW_KEY_C},
    KeyName{"D", GLFW_KEY_D},
    KeyName{"E", GLFW_KEY_E},
    KeyName{"F", GLFW_KEY_F},
    KeyName{"G", GLFW_KEY_G},
    KeyName{"H", GLFW_KEY_H},
    KeyName{"I", GLFW_KEY_I},
    KeyName{"J", GLFW_KEY_J},
    KeyName{"K", GLFW_KEY_K},
    KeyName{"L", GLFW_KEY_L},
    KeyName{"M", GLFW_KEY_M},
    KeyName{"N", GLFW_KEY_N},
    KeyName{"O", GLFW_KEY_O},
    KeyName{"P", GLFW_KEY_P},
    KeyName{"Q", GLFW_KEY_Q},
    KeyName{"R", GLFW_KEY_R},
    KeyName{"S", GLFW_KEY_S},
    KeyName{"T", GLFW_KEY_T},
    KeyName{"U", GLFW_KEY_U},
    KeyName{"V", GLFW_KEY_V},
    KeyName{"W", GLFW_KEY_W},
    KeyName{"X", GLFW_KEY_X},
    KeyName{"Y", GLFW_KEY_Y},
    KeyName{"Z", GLFW_KEY_Z},
    KeyName{"F1", GLFW_KEY_F1},
    KeyName{"F2", GLFW_KEY_F2},
    KeyName{"F3", GLFW_KEY_F3},
    KeyName{"F4", GLFW_KEY_F4},
    KeyName{"F5", GLFW_KEY_F5},
    KeyName{"F6", GLFW_KEY_F6},
    KeyName{"F7", GLFW_KEY_F7},
    KeyName{"F8", GLFW_KEY_F8},
    KeyName{"F9", GLFW_KEY_F9},
    KeyName{"F10", GLFW_KEY_F10},
    KeyName{"F11", GLFW_KEY_F11},
    KeyName{"F12", GLFW_KEY_F12},
    KeyName{"Apostrophe", GLFW_KEY_APOSTROPHE},
    KeyName{"Comma", GLFW_KEY_COMMA},
    KeyName{"Minus", GLFW_KEY_MINUS},
    KeyName{"Period", GLFW_KEY_PERIOD},
    KeyName{"Slash", GLFW_KEY_SLASH},
    KeyName{"Semicolon", GLFW_KEY_SEMICOLON},
    KeyName{"Equal", GLFW_KEY_EQUAL},
    KeyName{"LeftBracket", GLFW_KEY_LEFT_BRACKET},
    KeyName{"Backslash", GLFW_KEY_BACKSLASH},
    KeyName{"RightBracket", GLFW_KEY_RIGHT_BRACKET},
    KeyName{"GraveAccent", GLFW_KEY_GRAVE_ACCENT},
    KeyName{"CapsLock", GLFW_KEY_CAPS_LOCK},
    KeyName{"ScrollLock", GLFW_KEY_SCROLL_LOCK},
    KeyName{"NumLock", GLFW_KEY_NUM_LOCK},
    KeyName{"PrintScreen", GLFW_KEY_PRINT_SCREEN},
    KeyName{"Pause", GLFW_KEY_PAUSE},
    KeyName{"Keypad0", GLFW_KEY_KP_0},
    KeyName{"Keypad1", GLFW_KEY_KP_1},
    KeyName{"Keypad2", GLFW_KEY_KP_2},
    KeyName{"Keypad3", GLFW_KEY_KP_3},
    KeyName{"Keypad4", GLFW_KEY_KP_4},
    KeyName{"Keypad5", GLFW_KEY_KP_5},
    KeyName{"Keypad6", GLFW_KEY_KP_6},
    KeyName{"Keypad7", GLFW_KEY_KP_7},
    KeyName{"Keypad8", GLFW_KEY_KP_8},
    KeyName{"Keypad9", GLFW_KEY_KP_9},
    KeyName{"KeypadDecimal", GLFW_KEY_KP_DECIMAL},
    KeyName{"KeypadDivide", GLFW_KEY_KP_DIVIDE},
    KeyName{"KeypadMultiply", GLFW_KEY_KP_MULTIPLY},
    KeyName{"KeypadSubtract", GLFW_KEY_KP_SUBTRACT},
    KeyName{"KeypadAdd", GLFW_KEY_KP_ADD},
    KeyName{"KeypadEnter", GLFW_KEY_KP_ENTER},
    KeyName{"KeypadEqual", GLFW_KEY_KP_EQUAL},
};

bool EqualIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

bool ParseImGuiKeyName(const std::string& name, int& key)
{
    if (name.empty()) {
        return false;
    }
    for (const KeyName& entry : kKeys) {
        if (EqualIgnoringCase(entry.name, name)) {
            key = entry.glfwKey;
            return true;
        }
    }
    return false;
}

std::vector<std::string> ImGuiKeyNames()
{
    std::vector<std::string> names;
    names.reserve(kKeys.size());
    for (const KeyName& entry : kKeys) {
        names.emplace_back(entry.name);
    }
    return names;
}

}  // namespace vsl::ui
