#pragma once
// The disk DMA channel of Agnus and Paula: DSKPT, DSKLEN (a transfer starts when DSKLEN is written
// twice in a row with its DMA bit set), DSKSYNC with ADKCON's word-sync bit, and DSKBYTR. The
// machine feeds it the track under the head as MFM words; a read waits for the sync word when word
// sync is on, then moves one word per 32 microseconds (a 2 us bit cell) into chip RAM.
//
// Timing is kept per transfer, not per word: chip RAM receives the whole block when the transfer ends
// (the moment DSKBLK is raised), which is when software may first look at it.

#include <cstdint>
#include <vector>

namespace vsl::builtin {

class DiskController {
public:
    static constexpr uint64_t kNever = ~0ull;
    // Colour clocks per MFM word (16 cells of 2 us at 3.546895 MHz).
    static constexpr uint64_t kClocksPerWord = 113;

    enum class Phase : uint8_t { Idle, WaitSync, Transfer };

    void Reset();

    void WritePointerHigh(uint16_t value)
    {
        pointer_ = (pointer_ & 0xFFFF) | (static_cast<uint32_t>(value & 0x1F) << 16);
    }
    void WritePointerLow(uint16_t value) { pointer_ = (pointer_ & 0x1F0000) | (value & 0xFFFE); }
    void WriteSync(uint16_t value) { sync_ = value; }
    // True when this write starts a transfer (the second in a row with the DMA bit set).
    bool WriteLength(uint16_t value);

    // Plans a transfer that has started at `now` over a track of `trackWords` words: where it
    // begins in the track (word index), when its sync interrupt (if waiting for one) and its end fall.
    // A track served faster than the platter turns passes its words at `clocksPerWord`; one served on
    // demand has its sync word come by at once, wherever the rotation is.
    void Plan(uint64_t now, const std::vector<uint16_t>& track, bool wordSync, bool dmaEnabled,
              uint64_t clocksPerWord = kClocksPerWord, bool onDemand = false);
    // The stop of a transfer (DMA bit cleared, or the channel switched off).
    void Stop() { phase_ = 0; }

    uint64_t NextEvent() const
    {
        switch (CurrentPhase()) {
        case Phase::WaitSync: return syncAt_;
        case Phase::Transfer: return endAt_;
        default: return kNever;
        }
    }
    Phase CurrentPhase() const { return static_cast<Phase>(phase_); }
    bool Writing() const { return (length_ & 0x4000) != 0; }
    uint32_t Pointer() const { return pointer_; }
    uint32_t Words() const { return length_ & 0x3FFF; }
    uint32_t StartWord() const { return startWord_; }
    uint16_t Sync() const { return sync_; }
    // Moves on from the sync point to the transfer; returns true then.
    bool SyncReached(uint64_t now);
    // Marks the transfer done and moves the pointer past it.
    void Finish();
    uint16_t Dskbytr(uint64_t now, const std::vector<uint16_t>& track) const;

    template <typename Visitor>
    void VisitFields(Visitor&& visit)
    {
        visit("DSKPT", pointer_);
        visit("DSKLEN", length_);
        visit("DSKSYNC", sync_);
        visit("ARMED", armed_);
        visit("PHASE", phase_);
        visit("STARTWORD", startWord_);
        visit("SYNCAT", syncAt_);
        visit("ENDAT", endAt_);
    }

private:
    uint32_t pointer_ = 0;
    uint16_t length_ = 0;
    uint16_t sync_ = 0x4489;
    uint8_t armed_ = 0;  // the last DSKLEN write had the DMA bit
    uint8_t phase_ = 0;  // a Phase
    uint32_t startWord_ = 0;
    uint64_t syncAt_ = 0;
    uint64_t endAt_ = 0;
};

}  // namespace vsl::builtin
