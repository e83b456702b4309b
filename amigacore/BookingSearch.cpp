/*
 * Checks a run of 64-bit entries against a sequence that starts at `first` and grows by 16 per
 * entry, stopping once a match is found. HoldsBooking goes through a pointer picked at startup on
 * x86-64 builds, and straight to the portable loop elsewhere. The vector search handles whole
 * blocks of sixteen and leaves the remainder to that same loop.
 */
#include "amigacore/BookingSearch.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vsl::builtin {

bool HoldsBookingPortable(const uint64_t* entry, uint64_t count, uint64_t first)
{
    // `first` moves with i, so an entry counts only in its own place: from 0x105, entry[2] must be
    // 0x125. A count of 0 reads nothing.
    for (uint64_t i = 0; i < count; ++i, first += 16) {
        if (entry[i] == first) return true;
    }
    return false;
}

#if defined(__GNUC__) && defined(__x86_64__)

namespace {

using Search = bool (*)(const uint64_t* entry, uint64_t count, uint64_t first);

// Most searches go over a whole line of 227 clocks and find nothing: one test for sixteen entries.
__attribute__((target("avx2"))) bool Avx2HoldsBooking(const uint64_t* entry, uint64_t count, uint64_t first)
{
    const __m256i four = _mm256_set1_epi64x(4 * 16);
    __m256i want = _mm256_setr_epi64x(static_cast<long long>(first), static_cast<long long>(first + 16),
                                      static_cast<long long>(first + 32), static_cast<long long>(first + 48));
    uint64_t i = 0;
    // A count of 227 takes 14 blocks, 224 entries, and leaves 3 for the tail.
    for (; i + 16 <= count; i += 16) {
        const __m256i want1 = _mm256_add_epi64(want, four);
        const __m256i want2 = _mm256_add_epi64(want1, four);
        const __m256i want3 = _mm256_add_epi64(want2, four);
        const __m256i* at = reinterpret_cast<const __m256i*>(entry + i);
        // The loads are unaligned, so `entry` needs no 32-byte alignment.
        const __m256i hits = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi64(_mm256_loadu_si256(at), want),
                                                             _mm256_cmpeq_epi64(_mm256_loadu_si256(at + 1), want1)),
                                             _mm256_or_si256(_mm256_cmpeq_epi64(_mm256_loadu_si256(at + 2), want2),
                                                             _mm256_cmpeq_epi64(_mm256_loadu_si256(at + 3), want3)));
        if (!_mm256_testz_si256(hits, hits)) return true;
        want = _mm256_add_epi64(want3, four);
    }
    return HoldsBookingPortable(entry + i, count - i, first + 16 * i);
}

Search PickSearch()
{
    // Static initialisation can run before the compiler runtime has detected the CPU, so detection
    // is forced before the query.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") ? Avx2HoldsBooking : HoldsBookingPortable;
}

// Chosen once, as the program starts (no machine runs before main).
const Search kSearch = PickSearch();

}  // namespace

bool HoldsBooking(const uint64_t* entry, uint64_t count, uint64_t first)
{
    return kSearch(entry, count, first);
}

#else

bool HoldsBooking(const uint64_t* entry, uint64_t count, uint64_t first)
{
    return HoldsBookingPortable(entry, count, first);
}

#endif

}  // namespace vsl::builtin
