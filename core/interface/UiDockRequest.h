#pragma once
// A tool's request to place a window: into a panel, beside or onto another window, into the main
// area, or floating at a position and size.

#include <cstdint>
#include <string>

namespace vsl::core {

struct UiDockRequest {
    enum Target : int32_t { kPanel = 0, kWindow = 1, kMain = 2, kFloat = 3 };
    enum Direction : int32_t { kTab = 0, kLeft = 1, kRight = 2, kUp = 3, kDown = 4 };

    std::string window;
    int32_t target = kMain;
    std::string targetName;
    int32_t direction = kTab;
    float ratio = 0.5f;  // share of the target's rectangle for the new part; clamped to 0.05..0.95
    float x = 0;
    float y = 0;
    float width = 0;
    float height = 0;
};

}  // namespace vsl::core
