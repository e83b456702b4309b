#pragma once
// Frame rate and idle share over a run of frames, from each frame's length and idle cycles.

#include "core/debug/DebugSnapshots.h"

namespace vsl::core::debug {

class DemoTimingCalculator {
public:
    static DemoTimingSnapshot Build(const std::vector<uint32_t>& frameCycles, const std::vector<uint32_t>& idleCycles,
                                    double cyclesPerSecond);
};

}  // namespace vsl::core::debug
