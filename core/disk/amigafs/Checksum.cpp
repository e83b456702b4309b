#include "core/disk/amigafs/Checksum.h"

#include "core/disk/amigafs/BlockLayout.h"
#include "core/disk/amigafs/Endian.h"
#include "core/disk/amigafs/Untraced.h"

#include <cstring>

namespace vsl::core::amigafs {

VSL_UNTRACED uint32_t NormalChecksum(const uint8_t* block, uint32_t checksumOffset)
{
    // The sum of every long but the checksum's own: all of them, less that one (modulo 2^32 alike).
    // Whole longs loaded at once: this runs for every block a walk checks.
    uint32_t sum = 0;
    for (uint32_t off = 0; off < kBlockSize; off += 4) {
        uint32_t word;
        std::memcpy(&word, block + off, 4);
        sum += __builtin_bswap32(word);
    }
    if (checksumOffset < kBlockSize && checksumOffset % 4 == 0) sum -= GetBE32(block + checksumOffset);
    return ~sum + 1;
}

VSL_UNTRACED uint32_t BootBlockChecksum(const uint8_t* bootBlocks)
{
    uint32_t sum = 0;
    for (uint32_t off = 0; off < 2 * kBlockSize; off += 4) {
        if (off == 4) continue;
        const uint32_t word = GetBE32(bootBlocks + off);
        const uint32_t before = sum;
        sum += word;
        if (sum < before) ++sum;
    }
    return ~sum;
}

}  // namespace vsl::core::amigafs
