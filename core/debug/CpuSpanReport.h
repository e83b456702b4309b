#pragma once
// What one traced instruction of a frame cost, as the Frame Scrubber's tooltip over it says: the
// textbook 68000 cycles against the colour clocks it really took up to the next instruction, the
// bus slots of that window by channel, and, when it took longer than the book says, the channel
// most likely to have stolen the difference (the one with the most slots other than the CPU's own).
//
// Keeps no state; reads a FrameActivity the caller keeps alive.

#include "core/debug/FrameActivity.h"

#include <array>
#include <cstdint>

namespace vsl::core {

struct CpuSpanReport {
    enum class Verdict { Unknown, OnBudget, SmallStall, Stall };

    uint32_t start = 0, end = 0;  // L-Refs, end exclusive
    int expected = -1;            // textbook CPU cycles; -1 unknown
    uint32_t measuredClocks = 0;  // colour clocks (two CPU cycles each)
    int delta = 0;                // measured CPU cycles less expected, when both are known
    Verdict verdict = Verdict::Unknown;
    // Bus slots of the window by kind (0 free .. 9 conflict), and those in use (kind above 0).
    std::array<int, FrameActivity::kSlotKinds> slots{};
    int used = 0;
    bool haveSlots = false;  // the frame has a slot record
    int culprit = 0;         // the kind that most likely stole cycles; 0 none
    // Without a slot record neither is known: both are -1 then.
    int stolen = 0;  // busy slots not the CPU's
    int idle = 0;    // colour clocks of the window no channel used

    // The report of span `index` of the frame; expected: the instruction's textbook cycles (-1
    // unknown).
    static CpuSpanReport For(const FrameActivity& activity, size_t index, int expected);
    // The channel names of the slot kinds 1-9 ("Refresh" .. "Conflict"); empty for 0.
    static const char* KindName(int kind);
};

}  // namespace vsl::core
