#pragma once
// Turning Ctrl + wheel size steps into font settings, and the interface scale's steps: pure
// arithmetic on FontPrefs, kept apart from the frame so it can be tested.

#include "app/services/FontPrefs.h"

#include <array>

namespace vsl::ui {

// Each non-interface role moves 0.05 per step, rounded to a multiple of 0.05; the result is
// normalised (interface scale 0.75..2, roles 0.6..2, interface role 1). The interface role's
// steps are ignored.
core::FontPrefs ApplyFontSteps(const core::FontPrefs& prefs, const std::array<int, core::FontPrefs::kRoleCount>& steps);

bool AnySteps(const std::array<int, core::FontPrefs::kRoleCount>& steps);

// Whether two settings show the same interface (scale, every face and every role scale).
bool SameFontSettings(const core::FontPrefs& a, const core::FontPrefs& b);

// The interface scale one step up (direction > 0) or down (< 0) the list 0.75, 0.8, 0.9, 1, 1.1,
// 1.25, 1.5, 1.75, 2; direction 0 resets to 1.
float StepUiScale(float uiScale, int direction);

}  // namespace vsl::ui
