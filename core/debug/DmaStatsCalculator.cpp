/*
 * Build makes one pass over the raw slots, dropping those outside the frame or past the cut-off
 * and adding the rest to both tallies.
 */
#include "core/debug/DmaStatsCalculator.h"

namespace vsl::core::debug {

DmaStatsSnapshot DmaStatsCalculator::Build(const std::vector<DmaRawSlot>& slots, uint16_t slotsPerLine, uint16_t lines,
                                           std::optional<uint32_t> lastSlot)
{
    DmaStatsSnapshot s;
    s.maxSlots = uint32_t(slotsPerLine) * lines;
    s.partial = lastSlot.has_value();
    s.scanlines.assign(lines, {});
    for (const DmaRawSlot& slot : slots) {
        if (slot.line >= lines || slot.slot >= slotsPerLine || slot.kind > 9) continue;
        if (lastSlot && uint32_t(slot.line) * slotsPerLine + slot.slot > *lastSlot) continue;
        ++s.counts[slot.kind];
        ++s.scanlines[slot.line][slot.kind];
        ++s.recordedSlots;
    }
    return s;
}

}  // namespace vsl::core::debug
