#pragma once
// A colour packed as the interface library packs it: red in bits 0-7, green 8-15, blue 16-23, alpha
// 24-31.

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vsl::ui {

constexpr uint32_t PackedColour(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    return r | (g << 8) | (b << 16) | (a << 24);
}

// A packed colour as one opaque pixel's four bytes (red, green, blue, 255) in memory order, to be
// stored whole by StorePixel: a loop over a picture then vectorises.
inline uint32_t OpaquePixelWord(uint32_t c)
{
    const uint8_t bytes[4] = {static_cast<uint8_t>(c), static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c >> 16),
                              255};
    uint32_t word = 0;
    std::memcpy(&word, bytes, 4);
    return word;
}

// Pixel i of an RGBA picture (4 bytes a pixel) as a word OpaquePixelWord made.
inline void StorePixel(uint8_t* rgba, size_t i, uint32_t word)
{
    std::memcpy(rgba + 4 * i, &word, 4);
}

}  // namespace vsl::ui
