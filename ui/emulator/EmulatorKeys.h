#pragma once
// The host keys the emulated keyboard takes: each host key code (as the window system numbers it,
// the index of ImGuiIO::KeysDown) with the libretro key code of the same key. Home stands for the
// Amiga's Help key; F12 is kept for releasing the mouse and is not in the table.

#include <array>

namespace vsl::ui {

struct EmulatorKey {
    int hostKey;
    int retroKey;
};

const std::array<EmulatorKey, 100>& EmulatorKeyTable();

}  // namespace vsl::ui
