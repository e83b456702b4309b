#pragma once
// Which layers of the emulated picture are drawn. Hiding a layer is cosmetic: the machine still
// renders everything; only what reaches the picture is filtered.

#include <cstdint>

namespace vsl::core {

struct DisplayMasks {
    uint8_t bitplanes = 0xFF;  // bit n: bitplane n + 1 shown
    uint8_t sprites = 0xFF;    // bit n: sprite n shown
    uint8_t playfields = 3;    // bit 0: playfield 1, bit 1: playfield 2
};

// A band of frame lines (inclusive) on which the copper's register writes are dropped.
struct CopperBlock {
    bool enabled = false;
    int32_t first = 52;
    int32_t last = 308;
};

// A band of lines on which the copper's writes to the chosen bitplane pointers are dropped.
struct BplPtrBlock {
    uint8_t planes = 0;  // bit n: BPL(n+1)PT; bits 6 and 7 (BPL7PT, BPL8PT) count on the AGA chips alone
    int32_t first = 52;
    int32_t last = 308;
};

// The bitplanes that end up drawn: playfield 1 is made of bitplanes 1, 3 and 5, playfield 2 of
// bitplanes 2, 4 and 6, so a hidden playfield hides its planes too (7 and 8 belong to neither).
inline uint8_t EffectiveBitplaneMask(const DisplayMasks& masks)
{
    uint8_t planes = masks.bitplanes;
    if ((masks.playfields & 1) == 0) planes &= static_cast<uint8_t>(~0x15);
    if ((masks.playfields & 2) == 0) planes &= static_cast<uint8_t>(~0x2A);
    return planes;
}

}  // namespace vsl::core
