#include "core/disk/amigafs/Checksum.h"

#include "core/disk/amigafs/BlockLayout.h"
#include "core/disk/amigafs/Endian.h"
#include "core/disk/amigafs/Untraced.h"

#include <bit>
#include <cstring>

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vsl::core::amigafs {

namespace {

// The checksum's own long, taken back out of a sum of all 128.
uint32_t NegatedWithout(uint32_t sum, const uint8_t* block, uint32_t checksumOffset)
{
    if (checksumOffset < kBlockSize && checksumOffset % 4 == 0) sum -= GetBE32(block + checksumOffset);
    return ~sum + 1;
}

}  // namespace

// A walk over an OFS floppy sums every data block, and this sum was a third of it. On x86-64 (GCC, and
// clang for the fuzzing build) the loader picks one of two versions once: processors with AVX2 swap each
// long's bytes with one shuffle per 32 bytes and add eight longs at once; all others take the portable
// loop. The fuzzing build thus sums as the program does on the same processor, its address checks on 32
// bytes a load instead of 4.
namespace {

VSL_UNTRACED uint32_t PortableChecksum(const uint8_t* block, uint32_t checksumOffset)
{
    // The sum of every big-endian long but the checksum's own. Modulo 2^32 that sum is the sum of each
    // byte lane shifted to its place, so the longs are loaded as they lie in memory and their bytes
    // summed lane by lane in 16-bit fields (at most 128 * 255 each, so none carries into the next):
    // masks, shifts and additions the compiler turns into vector code, where a byte swap per long would
    // keep it scalar.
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
    return NegatedWithout((lanes[0] << 24) + (lanes[1] << 16) + (lanes[2] << 8) + lanes[3], block, checksumOffset);
}

#if defined(__GNUC__) && defined(__x86_64__)

VSL_UNTRACED __attribute__((target("avx2"))) uint32_t Avx2Checksum(const uint8_t* block, uint32_t checksumOffset)
{
    const __m256i swap = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3, 2, 1, 0, 7, 6, 5, 4,
                                          11, 10, 9, 8, 15, 14, 13, 12);
    // Two sums, so one addition need not wait for the one before.
    __m256i first = _mm256_setzero_si256();
    __m256i second = _mm256_setzero_si256();
#pragma GCC unroll 8
    for (uint32_t off = 0; off < kBlockSize; off += 64) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + off));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + off + 32));
        first = _mm256_add_epi32(first, _mm256_shuffle_epi8(a, swap));
        second = _mm256_add_epi32(second, _mm256_shuffle_epi8(b, swap));
    }
    const __m256i both = _mm256_add_epi32(first, second);
    __m128i sum = _mm_add_epi32(_mm256_castsi256_si128(both), _mm256_extracti128_si256(both, 1));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0x4E));
    sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, 0xB1));
    return NegatedWithout(static_cast<uint32_t>(_mm_cvtsi128_si32(sum)), block, checksumOffset);
}

#endif

}  // namespace

#if defined(__GNUC__) && defined(__x86_64__)
using ChecksumFn = uint32_t (*)(const uint8_t*, uint32_t);

// The loader's choice of version. It runs before any constructor, so it asks the processor itself first,
// and before a sanitizer's runtime has mapped its shadow memory, so it is not instrumented (nor traced
// for a fuzzer's coverage, whose runtime is not set up either). Not static: clang looks for the name
// the attribute gives among the functions of external linkage.
extern "C" {
ChecksumFn VslPickNormalChecksum();
VSL_UNTRACED __attribute__((no_sanitize("address", "undefined"))) ChecksumFn VslPickNormalChecksum()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? Avx2Checksum : PortableChecksum;
}
}

uint32_t NormalChecksum(const uint8_t* block, uint32_t checksumOffset) __attribute__((ifunc("VslPickNormalChecksum")));
#else
uint32_t NormalChecksum(const uint8_t* block, uint32_t checksumOffset)
{
    return PortableChecksum(block, checksumOffset);
}
#endif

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
