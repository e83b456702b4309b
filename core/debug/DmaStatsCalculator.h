#pragma once
// Bus slots of a frame counted by who used them, in total and per line; with `lastSlot`, only the
// slots up to that one (a frame still being drawn).

#include "core/debug/DebugSnapshots.h"

namespace vsl::core::debug {

class DmaStatsCalculator {
public:
    static DmaStatsSnapshot Build(const std::vector<DmaRawSlot>& slots, uint16_t slotsPerLine, uint16_t lines,
                                  std::optional<uint32_t> lastSlot);
};

}  // namespace vsl::core::debug
