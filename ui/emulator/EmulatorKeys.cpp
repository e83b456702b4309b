#include "ui/emulator/EmulatorKeys.h"

#include <GLFW/glfw3.h>

namespace vsl::ui {

const std::array<EmulatorKey, 100>& EmulatorKeyTable()
{
    static const std::array<EmulatorKey, 100> kKeys = [] {
        std::array<EmulatorKey, 100> keys{};
        size_t n = 0;
        auto add = [&](int host, int retro) { keys[n++] = {host, retro}; };
        add(GLFW_KEY_BACKSPACE, 8);
        add(GLFW_KEY_TAB, 9);
        add(GLFW_KEY_ENTER, 13);
        add(GLFW_KEY_ESCAPE, 27);
        add(GLFW_KEY_SPACE, 32);
        add(GLFW_KEY_DELETE, 127);
        add(GLFW_KEY_UP, 273);
        add(GLFW_KEY_DOWN, 274);
        add(GLFW_KEY_LEFT, 276);
        add(GLFW_KEY_RIGHT, 275);
        add(GLFW_KEY_INSERT, 277);
        add(GLFW_KEY_HOME, 315);  // the Amiga's Help key
        add(GLFW_KEY_END, 279);
        add(GLFW_KEY_PAGE_UP, 280);
        add(GLFW_KEY_PAGE_DOWN, 281);
        for (int i = 0; i < 11; ++i) add(GLFW_KEY_F1 + i, 282 + i);
        add(GLFW_KEY_GRAVE_ACCENT, 96);
        add(GLFW_KEY_MINUS, 45);
        add(GLFW_KEY_EQUAL, 61);
        add(GLFW_KEY_LEFT_BRACKET, 91);
        add(GLFW_KEY_RIGHT_BRACKET, 93);
        add(GLFW_KEY_BACKSLASH, 92);
        add(GLFW_KEY_SEMICOLON, 59);
        add(GLFW_KEY_APOSTROPHE, 39);
        add(GLFW_KEY_COMMA, 44);
        add(GLFW_KEY_PERIOD, 46);
        add(GLFW_KEY_SLASH, 47);
        for (int i = 0; i < 10; ++i) add(GLFW_KEY_0 + i, 48 + i);
        for (int i = 0; i < 26; ++i) add(GLFW_KEY_A + i, 97 + i);
        add(GLFW_KEY_CAPS_LOCK, 301);
        add(GLFW_KEY_LEFT_SHIFT, 304);
        add(GLFW_KEY_RIGHT_SHIFT, 303);
        add(GLFW_KEY_LEFT_CONTROL, 306);
        add(GLFW_KEY_RIGHT_CONTROL, 305);
        add(GLFW_KEY_LEFT_ALT, 308);
        add(GLFW_KEY_RIGHT_ALT, 307);
        add(GLFW_KEY_LEFT_SUPER, 311);
        add(GLFW_KEY_RIGHT_SUPER, 312);
        add(GLFW_KEY_NUM_LOCK, 300);
        for (int i = 0; i < 10; ++i) add(GLFW_KEY_KP_0 + i, 256 + i);
        add(GLFW_KEY_KP_DECIMAL, 266);
        add(GLFW_KEY_KP_DIVIDE, 267);
        add(GLFW_KEY_KP_MULTIPLY, 268);
        add(GLFW_KEY_KP_SUBTRACT, 269);
        add(GLFW_KEY_KP_ADD, 270);
        add(GLFW_KEY_KP_ENTER, 271);
        add(GLFW_KEY_KP_EQUAL, 272);
        return keys;
    }();
    return kKeys;
}

}  // namespace vsl::ui
