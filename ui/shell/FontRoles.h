#pragma once
// The four text roles (interface; code and registers; memory and hex; console and logs), each with
// its own face and size. A window brackets a role's text with PushFontRole / PopFontRole in the
// same frame. Ctrl + mouse wheel over a window that draws a non-interface role asks for a size step
// of that role, at most one per role and frame; the application applies the steps between frames.
//
// UI thread only, inside ImGui frames (Configure between frames).

#include "app/services/FontPrefs.h"

#include <imgui.h>

#include <array>

namespace vsl::ui {

class FontManager;

enum class FontRole : int { Interface = 0, Code = 1, Memory = 2, Console = 3 };

struct FontRoles {
    static constexpr std::size_t kCount = 4;

    // Null keeps the font current at the push.
    std::array<ImFont*, kCount> fonts{};
    // Size factors; the interface role's is always 1.
    std::array<float, kCount> scales{1.0f, 1.0f, 1.0f, 1.0f};
    std::array<int, kCount> pendingSteps{};
    std::array<int, kCount> lastStepFrame{-1, -1, -1, -1};

    // Takes each role's font from the manager's atlas and its scale from the settings; pending
    // steps are kept. Must run again after every atlas rebuild.
    void Configure(const core::FontPrefs& prefs, const FontManager& manager);

    // Adds delta to the role's pending steps unless it already stepped in this frame.
    void RequestStep(FontRole role, int delta);
    bool RequestStepAtFrame(FontRole role, int delta, int frame);

    // Hands over the pending steps and zeroes them.
    std::array<int, kCount> TakePendingSteps();
};

FontRoles& GlobalFontRoles();

void PushFontRole(FontRole role);
void PopFontRole();

// The step Ctrl + wheel asks of a role: 0 for the interface role, without Ctrl, with no wheel
// movement or when the window is not hovered; else +1 or -1 by the wheel's direction (any
// non-zero value counts, a fine-grained wheel's 0.25 included).
int WheelStepFor(FontRole role, bool ctrlHeld, float wheel, bool windowHovered);

const char* FontRoleName(FontRole role);
const char* FontRoleWindows(FontRole role);

}  // namespace vsl::ui
