#include "amigacore/chips/agnus/DmaSlots.h"

#include <algorithm>

namespace vsl::builtin {

void DmaSlots::Build(const LineDma& dma, Line& out)
{
    out.fill(kSlotFree);
    for (int slot : kRefreshSlots) out[static_cast<size_t>(slot)] = kSlotRefresh;
    if (dma.disk) {
        for (int slot : kDiskSlots) out[static_cast<size_t>(slot)] = kSlotDisk;
    }
    for (int channel = 0; channel < 4; ++channel) {
        if (dma.audio & (1 << channel)) out[static_cast<size_t>(kFirstAudioSlot + 2 * channel)] = kSlotAudio;
    }
    for (int sprite = 0; sprite < 8; ++sprite) {
        if (!(dma.sprites & (1 << sprite))) continue;
        const size_t slot = static_cast<size_t>(kFirstSpriteSlot + 4 * sprite);
        out[slot] = out[slot + 2] = kSlotSprite;
    }
    if (dma.planes <= 0 || dma.fetchWords <= 0) return;
    // Bitplanes come first: a fetch that reaches into the sprite slots takes them.
    if (dma.fetchWidth > 1) {
        const int unit = (dma.hires ? 4 : 8) * dma.fetchWidth;
        const int units = (dma.fetchWords + dma.fetchWidth - 1) / dma.fetchWidth;
        for (int u = 0; u < units; ++u) {
            for (int i = 0; i < 8; ++i) {
                const int slot = dma.fetchStart + u * unit + i;
                if (slot >= kClocksPerLine) return;
                if (kEightPlaneOfSlot[i] < dma.planes) out[static_cast<size_t>(slot)] = kSlotBitplane;
            }
        }
        return;
    }
    const int clocks = dma.fetchWords * (dma.hires ? 4 : 8);
    for (int i = 0; i < clocks && dma.fetchStart + i < kClocksPerLine; ++i) {
        const int plane = dma.hires        ? kHiresPlaneOfSlot[i % 4]
                          : dma.planes > 6 ? kEightPlaneOfSlot[i % 8]
                                           : kLoresPlaneOfSlot[i % 8];
        if (plane >= 0 && plane < dma.planes) out[static_cast<size_t>(dma.fetchStart + i)] = kSlotBitplane;
    }
}

void DmaSlots::FreeAhead(const Line& slots, Line& out)
{
    int free = kClocksPerLine;
    out[kClocksPerLine] = 0;  // the slot after the line's last, which no clock numbers
    for (int i = kClocksPerLine - 1; i >= 0; --i) {
        if (slots[static_cast<size_t>(i)] == kSlotFree) free = i;
        out[static_cast<size_t>(i)] = static_cast<uint8_t>(free - i);
    }
}

DmaSlots::BlitterCycle DmaSlots::BlitterCycleOf(uint16_t bltcon0, bool lineMode)
{
    // Line mode reads C and writes D for each dot, with a free slot after each.
    if (lineMode) return {4, 0b0101};
    // The steady state of the cycle table, indexed by USEA USEB USEC USED; per word the sources in
    // order A, B, C, then D, with the idle cycles the table shows.
    static constexpr BlitterCycle kTable[16] = {
        {2, 0b00},    // none: - -
        {2, 0b01},    // D: D -
        {2, 0b01},    // C: C -
        {3, 0b011},   // C D: C D -
        {3, 0b001},   // B: B - -
        {3, 0b011},   // B D: B D -
        {3, 0b011},   // B C: B C -
        {4, 0b0111},  // B C D: B C D -
        {2, 0b01},    // A: A -
        {2, 0b11},    // A D: A D
        {2, 0b11},    // A C: A C
        {3, 0b111},   // A C D: A C D
        {3, 0b011},   // A B: A B -
        {3, 0b111},   // A B D: A B D
        {3, 0b111},   // A B C: A B C
        {4, 0b1111},  // A B C D: A B C D
    };
    return kTable[(bltcon0 >> 8) & 0xF];
}

}  // namespace vsl::builtin
