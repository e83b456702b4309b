#include "core/debug/DemoTimingCalculator.h"

#include <algorithm>

namespace vsl::core::debug {

DemoTimingSnapshot DemoTimingCalculator::Build(const std::vector<uint32_t>& frameCycles,
                                               const std::vector<uint32_t>& idleCycles, double cyclesPerSecond)
{
    DemoTimingSnapshot s;
    if (frameCycles.empty() || frameCycles.size() != idleCycles.size() || cyclesPerSecond <= 0) return s;
    for (size_t i = 0; i < frameCycles.size(); ++i) {
        s.totalCycles += frameCycles[i];
        s.idleCycles += std::min(frameCycles[i], idleCycles[i]);
    }
    if (s.totalCycles != 0) {
        s.available = true;
        s.fps = double(frameCycles.size()) * cyclesPerSecond / double(s.totalCycles);
        s.idlePercent = double(s.idleCycles) * 100.0 / double(s.totalCycles);
    }
    return s;
}

}  // namespace vsl::core::debug
