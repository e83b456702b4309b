#pragma once
// A frame's events (CPU, DMA, idle, copper, blit, break) as spans by L-Ref, cut to the frame and, for a
// frame still being drawn, to the part drawn so far; with hit testing and unit conversions.

#include "core/debug/DebugSnapshots.h"

namespace vsl::core::debug {

class FrameTimelineBuilder {
public:
    static FrameTimelineSnapshot Build(uint32_t frameStart, uint16_t lines, uint16_t cyclesPerLine,
                                       const std::vector<TimelineRawEvent>& events,
                                       std::optional<uint32_t> currentCycle);
    // The innermost span of that kind holding the L-Ref; null when none does.
    static const TimelineSpan* HitTest(const FrameTimelineSnapshot& snapshot, TimelineKind kind, uint32_t lRef);
    static double Percent(const FrameTimelineSnapshot& snapshot, uint32_t lRef);
    static double Microseconds(const FrameTimelineSnapshot& snapshot, uint32_t lRef, double cyclesPerSecond);
};

}  // namespace vsl::core::debug
