#pragma once
// The columns where programs/agacolumns.s's copper writes show in a picture of it (ours or a
// screenshot of fs-uae's): the peer test compares them with fs-uae's, the chip program test with the
// ones fs-uae's A1200 shows.

#include "tests/amigacore/HeadlessCore.h"

#include <array>
#include <cstdint>
#include <optional>

namespace vsl::testing {

// Where programs/agacolumns.s's copper writes show, in lores pixels from the first plane pixel
// (the marker: the first white pixel): the first red pixel (COLOR00 written after WAIT $61), the
// first pixel after the red (COLOR00 back after WAIT $B1), and on the third line of the BPLCON4
// lines the first pixel after BPLAM $3C's colour (the write after WAIT $91). Empty when the picture
// does not show them.
inline std::optional<std::array<int, 3>> CopperColumns(const CorePicture& picture)
{
    constexpr uint32_t kWhite = 0xFFFFFF, kRed = 0xFF0000;
    const auto colour = [&](unsigned x, unsigned y) { return picture.At(x, y) & 0xFFFFFF; };
    const auto firstRowWith = [&](uint32_t wanted) -> std::optional<unsigned> {
        for (unsigned y = 0; y < picture.height; ++y) {
            for (unsigned x = 0; x < picture.width; ++x) {
                if (colour(x, y) == wanted) return y;
            }
        }
        return std::nullopt;
    };
    const std::optional<unsigned> markerRow = firstRowWith(kWhite), redRow = firstRowWith(kRed);
    // Two picture rows a line: the BPLCON4 lines begin 40 lines after the first red one.
    if (!markerRow || !redRow || *redRow + 84 >= picture.height) return std::nullopt;
    unsigned marker = 0, red = 0, back = 0, second = 0;
    while (marker < picture.width && colour(marker, *markerRow) != kWhite) ++marker;
    while (red < picture.width && colour(red, *redRow) != kRed) ++red;
    for (back = red; back < picture.width && colour(back, *redRow) == kRed;) ++back;
    const unsigned xorRow = *redRow + 84;
    const uint32_t first = colour(marker + 8, xorRow);
    for (second = marker + 8; second < picture.width && colour(second, xorRow) == first;) ++second;
    if (red < marker || back >= picture.width || second >= picture.width) return std::nullopt;
    return std::array<int, 3>{static_cast<int>(red - marker) / 2, static_cast<int>(back - marker) / 2,
                              static_cast<int>(second - marker) / 2};
}

}  // namespace vsl::testing
