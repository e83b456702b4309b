/*
 * Measures one traced instruction's window, tallies the bus slots in it by kind, and judges the
 * time taken against the expected cycles. The verdict needs only the span and a known expectation;
 * the culprit also needs slot records.
 */
#include "core/debug/CpuSpanReport.h"

#include <algorithm>

namespace vsl::core {

const char* CpuSpanReport::KindName(int kind)
{
    static constexpr const char* kNames[FrameActivity::kSlotKinds] = {
        "", "Refresh", "CPU", "Copper", "Audio", "Blitter", "Bitplane", "Sprite", "Disk", "Conflict"};
    return kind >= 0 && kind < FrameActivity::kSlotKinds ? kNames[kind] : "";
}

CpuSpanReport CpuSpanReport::For(const FrameActivity& activity, size_t index, int expected)
{
    CpuSpanReport r;
    // An unknown span yields the default report, with its verdict left Unknown.
    if (index >= activity.CpuSpans().size()) return r;
    const FrameActivity::CpuSpan& span = activity.CpuSpans()[index];
    r.start = span.start;
    r.end = span.end;
    r.expected = expected;
    // Guards the unsigned subtraction, which would wrap for a reversed span.
    r.measuredClocks = span.end > span.start ? span.end - span.start : 0;
    const int slotsPerLine = activity.DmaSlotsPerLine();
    r.haveSlots = activity.HasDma() && slotsPerLine > 0;
    if (r.haveSlots) {
        for (uint32_t k = span.start; k < span.end; ++k) {
            const int line = static_cast<int>(FrameActivity::LineOf(k));
            const int clock = static_cast<int>(FrameActivity::ClockOf(k));
            if (line >= activity.DmaLines()) continue;
            // A record of one slot a line counts that slot at each line's start.
            if (slotsPerLine == 1 ? clock != 0 : clock >= slotsPerLine) continue;
            const uint8_t kind = activity.SlotKind(line, slotsPerLine == 1 ? 0 : clock);
            // Kinds beyond the table are counted in its last bucket.
            ++r.slots[std::min<size_t>(kind, FrameActivity::kSlotKinds - 1)];
            if (kind > 0) ++r.used;
        }
    }
    // Nothing recorded is not the same as every slot free.
    r.stolen = r.haveSlots ? r.used - r.slots[2] : -1;
    r.idle = r.haveSlots ? std::max(0, static_cast<int>(r.measuredClocks) - r.used) : -1;
    if (expected >= 0 && r.measuredClocks > 0) {
        // A colour clock is two CPU cycles: 5 clocks against 8 expected cycles gives 2, a
        // SmallStall; 6 clocks gives 4, a Stall.
        r.delta = 2 * static_cast<int>(r.measuredClocks) - expected;
        r.verdict = r.delta <= 0 ? Verdict::OnBudget : r.delta <= 2 ? Verdict::SmallStall : Verdict::Stall;
        if (r.delta > 0) {
            int most = 0;
            // Kind 2, the CPU itself, is left out. The strict comparison gives a tie to the lower
            // kind, and with no slots counted the culprit stays 0.
            for (int kind : {1, 3, 4, 5, 6, 7, 8, 9})
                if (r.slots[static_cast<size_t>(kind)] > most) {
                    most = r.slots[static_cast<size_t>(kind)];
                    r.culprit = kind;
                }
        }
    }
    return r;
}

}  // namespace vsl::core
