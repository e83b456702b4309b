#pragma once
// A colour packed as the interface library packs it: red in bits 0-7, green 8-15, blue 16-23, alpha
// 24-31.

#include <cstdint>

namespace vsl::ui {

constexpr uint32_t PackedColour(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    return r | (g << 8) | (b << 16) | (a << 24);
}

}  // namespace vsl::ui
