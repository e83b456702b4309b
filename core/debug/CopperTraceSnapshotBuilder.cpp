/*
 * Keeps the copper events inside an inclusive beam range, rebases their positions to its start and
 * tells the instruction kinds apart by the low bits of their two words.
 */
#include "core/debug/CopperTraceSnapshotBuilder.h"

#include <algorithm>

namespace vsl::core::debug {

std::vector<CopperRow> CopperTraceSnapshotBuilder::Build(const std::vector<CopperRawEvent>& events, uint32_t fromLRef,
                                                         uint32_t toLRef)
{
    std::vector<CopperRow> rows;
    for (const CopperRawEvent& event : events) {
        if (event.lRef < fromLRef || event.lRef > toLRef) continue;
        CopperRow row{event.lRef - fromLRef, event.address, event.word1, event.word2, event.list, "MOVE", 0};
        // An even first word is a MOVE; the mask keeps its register offset, so 0x0180 gives 0x180.
        if ((event.word1 & 1) == 0)
            row.registerOffset = event.word1 & 0x1FE;
        else
            row.operation = (event.word2 & 1) == 0 ? "WAIT" : "SKIP";
        rows.push_back(std::move(row));
    }
    // Stable, so events at the same position keep their recorded order.
    std::stable_sort(rows.begin(), rows.end(), [](const CopperRow& a, const CopperRow& b) { return a.lRef < b.lRef; });
    return rows;
}

}  // namespace vsl::core::debug
