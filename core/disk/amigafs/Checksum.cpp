#include "core/disk/amigafs/Checksum.h"

#include "core/disk/amigafs/BlockLayout.h"
#include "core/disk/amigafs/Endian.h"
#include "core/disk/amigafs/Untraced.h"

#include <bit>
#include <cstring>

namespace vsl::core::amigafs {

// The block checksum is compiled twice by GCC on x86-64, for processors with AVX2 (twice the lanes per
// instruction) and for all others, and the loader picks one once. A walk over an OFS floppy sums
// every data block, and this sum was a third of it.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define VSL_CHECKSUM_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define VSL_CHECKSUM_CLONES
#endif

VSL_UNTRACED VSL_CHECKSUM_CLONES uint32_t NormalChecksum(const uint8_t* block, uint32_t checksumOffset)
{
    // The sum of every big-endian long but the checksum's own. Modulo 2^32 that sum is the sum of each
    // byte lane shifted to its place, so the longs are loaded as they lie in memory and their bytes
    // summed lane by lane in 16-bit fields (at most 128 * 255 each, so none carries into the next):
    // masks, shifts and additions the compiler turns into vector code, where a byte swap per long would
    // keep it scalar. This runs for every block a walk checks.
    uint32_t even = 0;  // bytes 0 and 2 of each long, in the order they are loaded
    uint32_t odd = 0;   // bytes 1 and 3
    for (uint32_t off = 0; off < kBlockSize; off += 4) {
        uint32_t word;
        std::memcpy(&word, block + off, 4);
        even += word & 0x00FF00FFu;
        odd += (word >> 8) & 0x00FF00FFu;
    }
    uint32_t lanes[4];
    if constexpr (std::endian::native == std::endian::little) {
        lanes[0] = even & 0xFFFFu;
        lanes[1] = odd & 0xFFFFu;
        lanes[2] = even >> 16;
        lanes[3] = odd >> 16;
    } else {
        lanes[0] = odd >> 16;
        lanes[1] = even >> 16;
        lanes[2] = odd & 0xFFFFu;
        lanes[3] = even & 0xFFFFu;
    }
    uint32_t sum = (lanes[0] << 24) + (lanes[1] << 16) + (lanes[2] << 8) + lanes[3];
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
