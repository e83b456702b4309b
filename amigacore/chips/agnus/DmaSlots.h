#pragma once
// Who owns each memory slot of a line on the chip bus of an OCS Amiga 500, and when the 68000 may
// have one. A line has 227 slots (colour clocks, numbered by the beam's horizontal position; the
// event records number 228 per line); each slot carries one word between chip RAM or a chip
// register and one user.
//
// From the hardware documentation (the DMA time slot allocation of the hardware manual):
// - The fixed slots are odd: refresh $E2 (the end of the line before, kept at the line's end here),
//   $01, $03, $05; disk $07, $09, $0B; audio $0D, $0F, $11, $13 (channel 0-3); sprites $15-$33, two
//   slots per sprite in order 0-7.
// - Bitplanes fetch in blocks of eight slots (lores: free, plane 4, 6, 2, free, 3, 5, 1) or four
//   slots (hires: 4, 2, 3, 1) from DDFSTRT; a plane that is not shown leaves its slot free. Seven
//   lores planes fetch as four; hires fetches at most four.
// - Priority: the fixed slots and the bitplanes, then the copper, then the blitter, then the 68000.
// - The blitter's cycle sequence per word by channel mix (its cycle table), idle cycles marked "-"
//   leave the bus to the 68000. With BLTPRI clear ("blitter nasty" off), a 68000 that has been kept
//   off the bus for three slots in a row by the blitter gets the next one.
// Measured against fs-uae (Debian's), as a black box, with the loop-count program of the tests:
// - The 68000 reaches the chip bus (chip RAM, slow RAM, chip registers) on even slots only: a bus
//   cycle that would start on an odd slot waits one colour clock, then for the next even slot that
//   no DMA takes. Fast RAM, the ROMs and the CIAs never wait for a slot.

#include "amigacore/events/EventRecords.h"

#include <array>
#include <cstdint>

namespace vsl::builtin {

class DmaSlots {
public:
    static constexpr int kSlotsPerLine = 228;
    static constexpr int kClocksPerLine = 227;
    static constexpr int kRefreshSlots[4] = {0x01, 0x03, 0x05, 0xE2};
    static constexpr int kDiskSlots[3] = {0x07, 0x09, 0x0B};
    static constexpr int kFirstAudioSlot = 0x0D;
    static constexpr int kFirstSpriteSlot = 0x15;
    // Bitplane (0-5) fetched at each slot of a fetch block, or -1.
    static constexpr int kLoresPlaneOfSlot[8] = {-1, 3, 5, 1, -1, 2, 4, 0};
    static constexpr int kHiresPlaneOfSlot[4] = {3, 1, 2, 0};

    // What Agnus fetches on one line.
    struct LineDma {
        bool disk = false;
        uint8_t audio = 0;    // channels with DMA on (bits 0-3)
        uint8_t sprites = 0;  // sprites whose slots are used (bits 0-7)
        int planes = 0;       // bitplanes fetched (0 for none)
        bool hires = false;
        int fetchStart = 0;  // slot of the first fetch block
        int fetchWords = 0;  // words per plane
        bool operator==(const LineDma&) const = default;
    };

    using Line = std::array<uint8_t, kSlotsPerLine>;  // a DmaSlotUser per slot
    // The slots of one line as the DMA channels take them.
    static void Build(const LineDma& dma, Line& out);

    // The blitter's cycles per word: `length` cycles, of which those whose bit is set in `bus` use
    // the bus (bit 0 the first).
    struct BlitterCycle {
        uint8_t length = 2;
        uint8_t bus = 0;
    };
    // For an area blit from BLTCON0's channel bits (USEA-USED, bits 11-8); line mode uses C and D.
    static BlitterCycle BlitterCycleOf(uint16_t bltcon0, bool lineMode);
    // A 68000 kept off the bus by the blitter for this many slots in a row gets the next one, unless
    // BLTPRI is set.
    static constexpr int kCpuPatience = 3;
};

}  // namespace vsl::builtin
