#pragma once
// The copper: MOVE, WAIT and SKIP from chip RAM, two list pointers with their jump strobes, the danger
// bit, and the restart from COP1LC at every vertical blank. It runs against absolute colour-clock
// times: NextTime() says when it acts next and Run() performs everything due up to a given clock.

#include <cstdint>
#include <functional>

#include "amigacore/chips/ChipRam.h"

namespace vsl::builtin {

class Copper {
public:
    static constexpr uint64_t kNever = ~0ull;
    static constexpr int kClocksPerLine = 227;
    static constexpr int kLinesPerFrame = 313;

    // The chip RAM it fetches its instructions from.
    ChipRam chipRam;
    // What the four below are called with.
    void* hostContext = nullptr;
    void (*writeRegister)(void* context, uint32_t offset, uint16_t value) = nullptr;
    // When the running blit ends (a clock in the past when none runs); asked again when a wait for
    // the blitter ends, since a blit that loses slots to others ends later than first said.
    uint64_t (*blitterDoneClock)(void* context) = nullptr;
    // The chip bus: the first slot at or after a clock that the copper may have, and the booking of
    // a slot for a fetch (the word's address; `first`: the instruction's first word). Null: every
    // slot is free and nothing is booked.
    uint64_t (*busSlot)(void* context, uint64_t from) = nullptr;
    void (*bookSlot)(void* context, uint64_t slot, uint32_t address, bool first) = nullptr;
    // Told of every instruction the copper fetches (its address, both words, the clock of the fetch)
    // before it acts on it; null: nobody listens.
    void (*executed)(void* context, uint32_t address, uint16_t first, uint16_t second, uint64_t at) = nullptr;
    void* executedContext = nullptr;
    // Asked before each instruction fetch; true stops the copper before that instruction (Run returns
    // and the caller stops the machine). The next Run fetches it without asking again. Null: no breaks.
    bool (*fetchBreak)(void* context, uint32_t address) = nullptr;
    void* fetchBreakContext = nullptr;

    // Alice's copper (the A1200's): waking from a WAIT takes a free slot of its own, and a MOVE's
    // write lands two clocks before the slot of its second word, where the bitplane fetch may have
    // pushed it (the original chips' lands with the first word).
    bool alice = false;
    // When the MOVE being written lands: the clock writeRegister's write takes effect at.
    uint64_t WriteTime() const { return writeTime_; }

    void Reset();
    void WriteRegister(uint32_t offset, uint16_t value, uint64_t now);  // COPCON, COPxLC, COPJMPx
    void SetEnabled(bool enabled, uint64_t now);
    void VerticalBlank(uint64_t frameStart);
    // When it acts next: its pending fetch, or the end of the wait in progress (kNever while it is
    // stopped or off). No slot before it is the copper's.
    uint64_t NextTime() const { return enabled_ && state_ != kStopped ? next_ : kNever; }
    // The clock from which the copper fetches its next instruction when it is about to (kNever while
    // it waits, is stopped or off): the bus keeps the first slot it may have from there for it.
    uint64_t PendingFetch() const { return enabled_ && state_ == kFetch ? next_ : kNever; }
    void Run(uint64_t now);

    uint32_t Pc() const { return pc_; }

    template <typename Visitor>
    void VisitFields(Visitor&& visit)
    {
        visit("COP1LC", cop1lc_);
        visit("COP2LC", cop2lc_);
        visit("COPCON", copcon_);
        visit("PC", pc_);
        visit("IR1", ir1_);
        visit("IR2", ir2_);
        visit("STATE", state_);
        visit("ENABLED", enabled_);
        visit("NEXT", next_);
        visit("FRAMESTART", frameStart_);
        visit("WAITBLITTER", waitBlitter_);
    }

private:
    enum State : uint8_t { kFetch = 0, kWaiting = 1, kStopped = 2 };

    void Jump(uint32_t address, uint64_t now);
    bool Reached(int line, int hpos) const;
    uint64_t WaitEnd(uint64_t from) const;

    uint32_t cop1lc_ = 0, cop2lc_ = 0, pc_ = 0;
    // The instruction a break stopped before: the next fetch there goes ahead.
    uint32_t passBreakAt_ = ~0u;
    uint16_t copcon_ = 0, ir1_ = 0, ir2_ = 0;
    uint8_t state_ = kStopped;
    bool enabled_ = false;
    uint64_t next_ = 0;
    uint64_t frameStart_ = 0;
    bool waitBlitter_ = false;  // the wait in progress also waits for the blitter
    uint64_t writeTime_ = 0;
};

}  // namespace vsl::builtin
