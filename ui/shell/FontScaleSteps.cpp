#include "ui/shell/FontScaleSteps.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vsl::ui {

core::FontPrefs ApplyFontSteps(const core::FontPrefs& prefs, const std::array<int, core::FontPrefs::kRoleCount>& steps)
{
    core::FontPrefs result = prefs;
    for (std::size_t role = 1; role < core::FontPrefs::kRoleCount; ++role) {
        const float stepped = static_cast<float>(steps[role]) * 0.05f + result.roles[role].scale;
        result.roles[role].scale = std::round(stepped * 20.0f) / 20.0f;
    }
    result.Clamp();
    return result;
}

bool AnySteps(const std::array<int, core::FontPrefs::kRoleCount>& steps)
{
    return std::any_of(steps.begin(), steps.end(), [](int s) { return s != 0; });
}

bool SameFontSettings(const core::FontPrefs& a, const core::FontPrefs& b)
{
    if (a.uiScale != b.uiScale) return false;
    for (std::size_t role = 0; role < core::FontPrefs::kRoleCount; ++role) {
        if (a.roles[role].face != b.roles[role].face || a.roles[role].scale != b.roles[role].scale) return false;
    }
    return true;
}

float StepUiScale(float uiScale, int direction)
{
    static constexpr float kSteps[] = {0.75f, 0.8f, 0.9f, 1.0f, 1.1f, 1.25f, 1.5f, 1.75f, 2.0f};
    if (direction == 0) return 1.0f;
    if (direction > 0) {
        const float c = uiScale + 0.001f;
        if (c >= 1.75f) return 2.0f;
        for (float step : kSteps) {
            if (step > c) return step;
        }
        return 2.0f;
    }
    const float c = uiScale - 0.001f;
    if (c <= 0.8f) return 0.75f;
    for (auto it = std::rbegin(kSteps); it != std::rend(kSteps); ++it) {
        if (*it < c) return *it;
    }
    return 0.75f;
}

}  // namespace vsl::ui
