#pragma once
// One emulated frame's input as the machine saw it at the input poll, for recording a run and
// feeding it back frame by frame.

#include <cstdint>
#include <vector>

namespace vsl::core {

// A host key event between two polls: a libretro key code, 1 press or 0 release.
struct KeyEvent {
    uint16_t key = 0;
    uint8_t down = 0;
    uint8_t reserved = 0;

    bool operator==(const KeyEvent& other) const { return key == other.key && down == other.down; }
};

struct FrameInput {
    using KeyEvent = core::KeyEvent;
    uint16_t joypad0 = 0;  // bit i: libretro joypad id i down on port 0 (live or injected)
    uint16_t joypad1 = 0;  // port 1 (injected buttons only)
    int16_t mouseDx = 0;   // movement the core has not read yet
    int16_t mouseDy = 0;
    uint8_t mouseButtons = 0;         // bit 0 left, bit 1 right, bit 2 middle
    std::vector<uint16_t> heldKeys;   // held at the poll, ascending, each once
    std::vector<KeyEvent> keyEvents;  // since the previous poll, in order
};

}  // namespace vsl::core
