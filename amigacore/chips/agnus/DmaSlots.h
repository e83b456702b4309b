#pragma once
// Who owns each memory slot of a line on the chip bus of an OCS Amiga 500, and when the 68000 may
// have one. A line has 227 slots (colour clocks, numbered by the beam's horizontal position; the
// event records number 228 per line); each slot carries one word between chip RAM or a chip
// register and one user.
//
// From the hardware documentation (the DMA time slot allocation and the blitter's cycle table of the
// hardware manual):
// - The fixed slots are odd: refresh $E2 (the end of the line before, kept at the line's end here),
//   $01, $03, $05; disk $07, $09, $0B; audio $0D, $0F, $11, $13 (channel 0-3); sprites $15-$33, two
//   slots per sprite in order 0-7. (Only their number and their odd positions show in the
//   measurements below; the exact positions are as the manual's figure numbers them.)
// - Bitplanes fetch in blocks of eight slots (lores: free, plane 4, 6, 2, free, 3, 5, 1) or four
//   slots (hires: 4, 2, 3, 1) from DDFSTRT; a plane that is not shown leaves its slot free. Seven
//   lores planes fetch as four; hires fetches at most four. A fetch that reaches back into the
//   sprite slots takes them.
// - Alice (the A1200's Agnus) fetches an eighth and a seventh plane in the slots the lores block
//   leaves free (plane 8, 4, 6, 2, 7, 3, 5, 1), and with FMODE's wider fetches one slot brings two
//   or four words of a plane: the fetch unit is that many times as long, its slots come first in
//   it (lores the eight-slot order, hires four or more planes in the same order) and the rest of
//   the unit is free for the copper, the blitter and the CPU.
// - Priority: the fixed slots and the bitplanes, then the copper, then the blitter, then the 68000;
//   one user per slot. The copper fetches its two words per instruction in even slots only (the
//   fixed channels' are odd), each in the first one nobody of higher priority holds: a MOVE takes
//   four colour clocks where the display leaves the even slots free, and waits for them where five
//   or six lores (three or four hires) planes take them. A slot the copper takes from the blitter
//   pushes the blit back.
// - The blitter's cycle sequence per word by channel mix (its cycle table, steady state); a cycle
//   that reaches memory (one per word of each channel) waits for a free slot, its idle cycles and
//   the end of its pipeline leave the bus to the 68000. With BLTPRI clear ("blitter nasty" off) a
//   68000 that has waited three slots in a row gets the next one even when the blitter wants it.
// - The copper, the blitter and the 68000 book the slots they take (the 68000 those of its chip
//   RAM, slow RAM and chip register accesses); the event log's slot grid shows those bookings. The
//   68000 runs ahead of the chips by the instruction in progress (and the slots it waits for), so
//   the slots the copper's list will fetch in are read ahead and kept free for it: its MOVEs, up to
//   64 instructions or the first WAIT, SKIP, jump or DMACON write. A slot taken before the copper
//   reached it all the same makes the copper wait for the next free one.
// Measured against fs-uae (Debian's), as a black box, with the loop-count program of the tests
// (tests/amigacore/programs/buscount.s):
// - The 68000 takes any slot that no DMA channel takes, odd or even: a bus cycle waits colour clock
//   by colour clock until one is free. (A 34-cycle loop in chip RAM runs 4158 times a frame on
//   fs-uae; held to even slots it would run about 3940 times.)
// - The three slots a 68000 must have waited before the blitter lets it have one count every slot
//   it was kept off the bus, by the display's DMA and the copper as well as by the blitter (with
//   only the blitter's counted, four lores planes and a blit left it 15 % fewer rounds than fs-uae).
// - A blit's cycles follow the cycle table from the slot BLTSIZE is written in, two more for the end
//   of its pipeline; the display's and the copper's slots stretch it, and so does every slot the
//   68000 takes from it.
// Measured by the guest itself on both (tests/amigacore/programs/bustiming.s: VHPOSR read before a
// blit or a copper list starts and after a poll of INTREQR sees it end): the times of a blit alone,
// a copper list alone, a blit under a stream of MOVEs (about twice as long), the list beside a blit
// (as long as alone) and the list under six lores planes agree with fs-uae's within 2 %.
// Fast RAM, the ROMs and the CIAs are not on this bus: the 68000 never waits there (the CIAs' E-clock
// wait is not modelled).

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
    // Alice's block of eight slots, all eight planes.
    static constexpr int kEightPlaneOfSlot[8] = {7, 3, 5, 1, 6, 2, 4, 0};

    // What Agnus fetches on one line.
    struct LineDma {
        bool disk = false;
        uint8_t audio = 0;    // channels with DMA on (bits 0-3)
        uint8_t sprites = 0;  // sprites whose slots are used (bits 0-7)
        int planes = 0;       // bitplanes fetched (0 for none)
        bool hires = false;
        int fetchStart = 0;  // slot of the first fetch block
        int fetchWords = 0;  // words per plane
        int fetchWidth = 1;  // words per slot (FMODE: 1, 2 or 4)
        bool operator==(const LineDma&) const = default;
    };

    using Line = std::array<uint8_t, kSlotsPerLine>;  // a DmaSlotUser per slot
    // The slots of one line as the DMA channels take them.
    static void Build(const LineDma& dma, Line& out);
    // For each slot of a line, how many slots on from it the first one the DMA leaves free lies (0 for
    // a free one; the distance to the line's end, kClocksPerLine, when none is left on it): a bus
    // master that waits for a free slot finds it in one look instead of slot by slot.
    static void FreeAhead(const Line& slots, Line& out);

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
