#pragma once
// One pointer, key or text event a tool asks to play into the interface.

#include <cstdint>
#include <string>

namespace vsl::core {

struct UiInputEvent {
    enum Kind : int32_t { kMove = 0, kClick = 1, kDown = 2, kUp = 3, kKey = 4, kText = 5 };

    int32_t kind = kMove;
    float x = 0;  // pointer position in application coordinates (move, click, down)
    float y = 0;
    int32_t button = 0;  // 0 left, 1 right, 2 middle (click, down, up)
    int32_t key = -1;    // GLFW key code of a key event (from ParseImGuiKeyName)
    std::string keyName;
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
    bool super = false;
    std::string text;        // UTF-8 (text)
    int32_t holdFrames = 1;  // below 1 counts as 1; text always lasts one frame
};

}  // namespace vsl::core
