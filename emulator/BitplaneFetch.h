#pragma once
// How many words per plane a line's bitplane DMA fetches for a data-fetch window (DDFSTRT, DDFSTOP),
// as the chip fetches them. Every picture of the bitplanes (decoder, trace previews, memory-map
// guesses, geometry overlay) asks this one place, so they all agree with the emulated machine.
//
// Lores fetches one word per plane in each block of eight colour clocks, from DDFSTRT to the block
// DDFSTOP falls into. Hires fetches two words per plane in each block of eight colour clocks, and the
// last block is the one four clocks after DDFSTOP: $3C-$D4 and $3C-$D0 both fetch 40 words (640
// pixels), where the textbook "(stop - start) / 4 + 2" says 39 for the second. The comparators see
// bits 7-3 (lores) or 7-2 (hires) of the registers, and the fetch cannot start before $18 or run past
// $D8. Super-hires keeps the textbook rule, two colour clocks a word.

#include <cstdint>

namespace vsl::core {

class BitplaneFetch {
public:
    // Words per plane and line; 0 when the window fetches nothing or is degenerate (DDFSTRT at or
    // after DDFSTOP, which every picture treats as "not set" and replaces by a standard width).
    static int Words(uint16_t bplcon0, uint16_t ddfstrt, uint16_t ddfstop);
    // The fetched row in pixels of the mode (Words * 16); 0 as above.
    static int Pixels(uint16_t bplcon0, uint16_t ddfstrt, uint16_t ddfstop)
    {
        return Words(bplcon0, ddfstrt, ddfstop) * 16;
    }
};

}  // namespace vsl::core
