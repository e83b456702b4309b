#pragma once
// How the chip bus was shared in the last emulated frame: the bus slots each DMA channel used, the
// idle rest, and the last 256 frames of those counts with a slowly decaying peak per channel. Counted
// from the core's bus-slot record (kinds 0 free, 1 refresh, 2 CPU, 3 Copper, 4 audio, 5 blitter,
// 6 bitplane, 7 sprite, 8 disk, 9 conflict); refresh and conflict are "Other". The window counts
// the frame activity's per-line rows (what the frame scrubber shows, harvested once a frame); a record
// read from the core counts the same. Beside the counts it keeps the bitplane fetch width FMODE last
// set on a machine that has it (the A1200's Alice): 16, 32 or 64 bits a slot.
//
// Owned by the DMA Stats window; any face can build one over a record. UI thread only.

#include "core/debug/FrameActivity.h"
#include "emulator/AmigaEmulator.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vsl::core {

class DmaChannelStats {
public:
    enum Channel : int { kCopper, kBlitter, kCpu, kBitplane, kSprite, kDisk, kAudio, kOther, kIdle, kChannels };
    static constexpr int kHistory = 256;
    static constexpr uint32_t kSlotsPerLine = 228;
    static constexpr uint32_t kFrameSlots = 71364;  // 313 lines of 228 slots
    static constexpr float kPeakDecay = 0.997f;

    static const char* Label(int channel);
    // The channel a slot kind is counted in; -1 for free slots and kinds the table does not know.
    static int ChannelOfKind(uint32_t kind);

    // Recounts from a record of lines x slotsPerLine slots, row by line. The frame's length is the
    // last line with a counted slot (a frame cut short by a stop is no longer than it ran); a record
    // with nothing counted, or with no lines, is a whole PAL frame left idle.
    void Count(const std::vector<AmigaEmulator::DmaSlotRecord>& slots, int slotsPerLine, int lines);
    // The same from the activity's per-line rows; none (the record was off) counts nothing.
    void Count(const FrameActivity& activity);
    // Every count and the total 0 (no machine).
    void ClearCounts();
    // The counts become the newest history sample; the peaks follow them.
    void PushHistory();
    // Once a displayed frame: recounts from the activity's last harvested frame and pushes one
    // history sample per new emulated frame, however many ran. Without a running machine the counts
    // are 0 and the history stands still.
    void Follow(const FrameActivity& activity, const AmigaEmulator& emulator, bool running);

    // The bits one bitplane slot brings by FMODE's BPL32 and BPAGEM (16 on a machine without FMODE).
    static int FetchBitsOf(bool hasFmode, uint16_t fmode);
    // As the running machine had it when last followed: FMODE's width on an AGA machine, 16 on the
    // others, 0 with no machine.
    int BitplaneFetchBits() const { return m_fetchBits; }

    uint32_t CountOf(int channel) const { return m_counts[static_cast<size_t>(channel)]; }
    uint32_t TotalSlots() const { return m_totalSlots; }
    // The slots some channel used, and that as a percentage of the frame (0 for an empty frame).
    uint32_t UsedSlots() const;
    double Utilisation() const;
    float Peak(int channel) const { return m_peaks[static_cast<size_t>(channel)]; }
    // Sample j of a channel's history, 0 the oldest .. kHistory - 1 the newest.
    float Sample(int channel, int j) const;
    int WriteIndex() const { return m_write; }
    // The graph's vertical scale: 1.1 x the largest of 1, every sample and every peak.
    float GraphTop() const;

private:
    std::array<uint32_t, kChannels> m_counts{};
    uint32_t m_totalSlots = 0;
    std::array<std::array<float, kHistory>, kChannels> m_history{};
    std::array<float, kChannels> m_peaks{};
    int m_write = 0;
    int m_fetchBits = 0;
    void Finish(int lastLine, uint64_t counted);

    uint64_t m_lastFrameSeen = ~uint64_t(0);
};

}  // namespace vsl::core
