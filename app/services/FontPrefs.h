#pragma once
// The font part of the user's settings: the interface scale and, per text role (interface, code
// and registers, memory and hex, console and logs), a face name and a size factor. A plain value
// type; the settings object holds one and the font roles read it.

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

namespace vsl::core {

struct FontRolePrefs {
    // Name of a loaded font; empty means the default font.
    std::string face;
    // Size relative to the interface text size; ignored for the interface role itself.
    float scale = 1.0f;
};

struct FontPrefs {
    static constexpr std::size_t kRoleCount = 4;
    static constexpr float kMinUiScale = 0.75f;
    static constexpr float kMaxUiScale = 2.0f;
    static constexpr float kMinRoleScale = 0.6f;
    static constexpr float kMaxRoleScale = 2.0f;

    float uiScale = 1.0f;
    // Indexed by the font role: 0 interface, 1 code, 2 memory, 3 console.
    std::array<FontRolePrefs, kRoleCount> roles{};

    // Brings values read from a file or changed by the user into their ranges; the interface role
    // always has the scale 1. A value that is not a number (NaN) falls back to the default.
    void Clamp()
    {
        uiScale = ClampOne(uiScale, kMinUiScale, kMaxUiScale);
        roles[0].scale = 1.0f;
        for (std::size_t i = 1; i < kRoleCount; ++i)
            roles[i].scale = ClampOne(roles[i].scale, kMinRoleScale, kMaxRoleScale);
    }

private:
    static float ClampOne(float value, float low, float high)
    {
        if (!(value == value)) return 1.0f;
        return std::clamp(value, low, high);
    }
};

}  // namespace vsl::core
