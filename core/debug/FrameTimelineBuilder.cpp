/*
 * Turns a frame's raw events into sorted spans measured in cycles from the frame start, and
 * answers lookups on the result. Build makes a self-contained snapshot; HitTest, Percent and
 * Microseconds read only that snapshot and keep no state between calls.
 */
#include "core/debug/FrameTimelineBuilder.h"

#include <algorithm>

namespace vsl::core::debug {

FrameTimelineSnapshot FrameTimelineBuilder::Build(uint32_t frameStart, uint16_t lines, uint16_t cyclesPerLine,
                                                  const std::vector<TimelineRawEvent>& events,
                                                  std::optional<uint32_t> currentCycle)
{
    FrameTimelineSnapshot s;
    s.frameStart = frameStart;
    s.lines = lines;
    s.cyclesPerLine = cyclesPerLine;
    s.frameCycles = uint32_t(lines) * cyclesPerLine;
    s.partial = currentCycle.has_value();
    s.visibleCycles = s.frameCycles;
    if (currentCycle)
        s.visibleCycles = std::min(s.frameCycles, *currentCycle < frameStart ? 0u : *currentCycle - frameStart);
    // Summed in 64 bits, so a frame start near the top of the 32-bit range does not wrap to a
    // small end and drop its events.
    const uint64_t visibleEnd = uint64_t(frameStart) + s.visibleCycles;
    for (const TimelineRawEvent& event : events) {
        // An event that does not end after it starts counts as one cycle: start 100, end 100 gives
        // end 101.
        const uint64_t end = event.start < event.end ? uint64_t(event.end) : uint64_t(event.start) + 1;
        if (!(frameStart < end && event.start < visibleEnd)) continue;
        TimelineSpan span;
        span.kind = event.kind;
        span.id = event.id;
        span.label = event.label;
        // Positions are clamped to the visible part and the cut is kept as a flag: with frameStart
        // 1000, an event 900-1200 becomes 0-200 with openStart set.
        span.startLRef = event.start <= frameStart ? 0 : event.start - frameStart;
        span.endLRef = uint32_t(std::min(end, visibleEnd) - frameStart);
        span.openStart = event.start < frameStart;
        span.openEnd = visibleEnd < end;
        s.spans.push_back(std::move(span));
    }
    std::stable_sort(s.spans.begin(), s.spans.end(), [](const TimelineSpan& a, const TimelineSpan& b) {
        return a.startLRef != b.startLRef ? a.startLRef < b.startLRef : a.endLRef < b.endLRef;
    });
    return s;
}

const TimelineSpan* FrameTimelineBuilder::HitTest(const FrameTimelineSnapshot& snapshot, TimelineKind kind,
                                                  uint32_t lRef)
{
    const TimelineSpan* best = nullptr;
    for (const TimelineSpan& span : snapshot.spans) {
        if (span.kind != uint8_t(kind) || lRef < span.startLRef || lRef >= span.endLRef) continue;
        // The latest start wins, then the earliest end: at 50, the span 40-60 beats 10-90.
        // Identical spans keep the one listed first.
        if (best == nullptr || span.startLRef > best->startLRef ||
            (span.startLRef == best->startLRef && span.endLRef < best->endLRef))
            best = &span;
    }
    return best;
}

double FrameTimelineBuilder::Percent(const FrameTimelineSnapshot& snapshot, uint32_t lRef)
{
    // A frame without cycles would divide by zero; positions past the frame's end are clamped, so
    // the result stays within 0 to 100.
    if (snapshot.frameCycles == 0) return 0.0;
    return double(std::min(lRef, snapshot.frameCycles)) * 100.0 / snapshot.frameCycles;
}

double FrameTimelineBuilder::Microseconds(const FrameTimelineSnapshot& snapshot, uint32_t lRef, double cyclesPerSecond)
{
    if (cyclesPerSecond <= 0) return 0.0;
    return double(std::min(lRef, snapshot.frameCycles)) * 1000000.0 / cyclesPerSecond;
}

}  // namespace vsl::core::debug
