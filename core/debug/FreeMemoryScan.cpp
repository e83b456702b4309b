/*
 * Walks the Exec memory headers and their free chunks, checks each header against its chunks, and
 * folds the headers into chip and fast figures.
 */
#include "core/debug/FreeMemoryScan.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vsl::core {

FreeMemoryReport FreeMemoryScan::Scan(const exec::Readers& readers, uint32_t execBase)
{
    FreeMemoryReport report;
    for (const exec::MemHeaderNode& header : exec::ListMemHeaders(readers, execBase)) {
        MemHeaderFree entry;
        entry.header = header;
        entry.chunks = exec::ListFreeChunks(readers, header);
        // 64 bits wide, so chunk sizes from a damaged list cannot wrap round to match the header's
        // count by accident.
        uint64_t sum = 0;
        for (const exec::FreeChunk& chunk : entry.chunks) {
            sum += chunk.size;
            if (!entry.largest || chunk.size > entry.largest->size) entry.largest = chunk;
        }
        entry.consistent = sum == header.free;
        entry.chip = (header.attributes & 2) != 0;
        const uint32_t largest = entry.largest ? entry.largest->size : 0;
        (entry.chip ? report.chipFree : report.fastFree) += header.free;
        // The free totals add up the headers' own counts, even inconsistent ones, while the
        // largest is a maximum over single chunks, never a sum across headers.
        uint32_t& typeLargest = entry.chip ? report.chipLargest : report.fastLargest;
        typeLargest = std::max(typeLargest, largest);
        report.headers.push_back(std::move(entry));
    }
    return report;
}

std::string FreeMemoryScan::AttributeText(uint16_t attributes)
{
    // Bits outside this table are dropped: 3 gives "PUBLIC|CHIP", 0 gives an empty text.
    static constexpr std::array<std::pair<uint16_t, const char*>, 6> kBits = {
        {{1, "PUBLIC"}, {2, "CHIP"}, {4, "FAST"}, {256, "LOCAL"}, {512, "24BITDMA"}, {1024, "KICK"}}};
    std::string text;
    for (const auto& [bit, name] : kBits) {
        if ((attributes & bit) == 0) continue;
        if (!text.empty()) text += "|";
        text += name;
    }
    return text;
}

}  // namespace vsl::core
