#pragma once
// Exec's free memory as an allocation sees it: every memory header on ExecBase's list with its free
// chunks in list order, their sum against the header's own free count (a damaged or hand-patched list
// does not add up), its largest chunk, and the chip and fast totals. The walks are the Exec readers'
// bounded ones.
//
// Threading: none of its own; the readers run on the calling thread.

#include "core/debug/ExecReaders.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vsl::core {

struct MemHeaderFree {
    exec::MemHeaderNode header;
    std::vector<exec::FreeChunk> chunks;
    std::optional<exec::FreeChunk> largest;  // the first of the greatest size; none without chunks
    bool consistent = false;                 // the chunks add up to mh_Free
    bool chip = false;                       // MEMF_CHIP; every other header counts as fast
};

struct FreeMemoryReport {
    std::vector<MemHeaderFree> headers;
    uint32_t chipFree = 0, chipLargest = 0, fastFree = 0, fastLargest = 0;
};

class FreeMemoryScan {
public:
    static FreeMemoryReport Scan(const exec::Readers& readers, uint32_t execBase);
    // The set bits of PUBLIC, CHIP, FAST, LOCAL, 24BITDMA and KICK, joined with "|", in that order.
    static std::string AttributeText(uint16_t attributes);
};

}  // namespace vsl::core
