// Linked into every harness: libFuzzer looks for the bytes a compared value had in the unit it is about
// to mutate (to put the other value there), with memmem over the whole unit, up to eight times a try.
// On whole disk images, mostly zeros, the C library's memmem finds a candidate at nearly every byte
// and compares it: a twelfth of a fuzzing run. The harness's link (fuzz/CMakeLists.txt) sends every
// memmem here, where both ranges are checked as the sanitizer's own memmem checks them, the search
// tests two bytes of the needle at 32 places at once (the first byte and one that differs from it),
// and the fuzzer's hook sees the call as it sees the sanitizer's. The first place found is the one the
// C library finds; without AVX2 the C library's memmem searches.

#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <cstdint>
#include <dlfcn.h>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

extern "C" void* __real_memmem(const void* haystack, size_t haystackSize, const void* needle, size_t needleSize);

// The fuzzer's view of the target's memmem calls (libFuzzer defines it; the sanitizer's memmem calls it).
extern "C" void __sanitizer_weak_hook_memmem(void* callerPc, const void* haystack, size_t haystackSize,
                                             const void* needle, size_t needleSize, void* result) __attribute__((weak));

namespace {

using SearchFunction = void* (*)(const void*, size_t, const void*, size_t);

// The C library's memmem, looked up past this program (which the sanitizer's own one is part of).
SearchFunction LibraryMemmem()
{
    static const SearchFunction search = reinterpret_cast<SearchFunction>(dlsym(RTLD_NEXT, "memmem"));
    return search;
}

void CheckRange(const void* begin, size_t size)
{
    void* bad = __asan_region_is_poisoned(const_cast<void*>(begin), size);
    if (bad != nullptr) {
        __asan_report_error(__builtin_return_address(0), __builtin_frame_address(0), __builtin_frame_address(0), bad, 0,
                            size);
    }
}

bool Matches(const uint8_t* at, const uint8_t* needle, size_t size)
{
    // Byte by byte: the C library's memcmp would be seen by the fuzzer's hook as a comparison of its own.
    for (size_t i = 0; i < size; ++i) {
        if (at[i] != needle[i]) return false;
    }
    return true;
}

#if defined(__x86_64__)
__attribute__((target("avx2,bmi"))) const void* SearchAvx2(const uint8_t* haystack, size_t haystackSize,
                                                           const uint8_t* needle, size_t needleSize)
{
    // The second byte tested: the last, or the first one that differs from the first byte, so that a
    // run of the first byte (zeros, mostly) does not make every place a candidate.
    size_t other = needleSize - 1;
    for (size_t i = 1; i < needleSize && needle[other] == needle[0]; ++i) {
        if (needle[i] != needle[0]) other = i;
    }
    const size_t places = haystackSize - needleSize + 1;
    const __m256i first = _mm256_set1_epi8(static_cast<char>(needle[0]));
    const __m256i second = _mm256_set1_epi8(static_cast<char>(needle[other]));
    size_t at = 0;
    // Both loads stay inside the haystack: the last byte read is at + 31 + other < places + other.
    for (; at + 32 <= places; at += 32) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(haystack + at));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(haystack + at + other));
        uint32_t candidates = static_cast<uint32_t>(
            _mm256_movemask_epi8(_mm256_and_si256(_mm256_cmpeq_epi8(a, first), _mm256_cmpeq_epi8(b, second))));
        while (candidates != 0) {
            const size_t place = at + static_cast<size_t>(__builtin_ctz(candidates));
            if (Matches(haystack + place, needle, needleSize)) return haystack + place;
            candidates &= candidates - 1;
        }
    }
    for (; at < places; ++at) {
        if (haystack[at] == needle[0] && Matches(haystack + at, needle, needleSize)) return haystack + at;
    }
    return nullptr;
}

// Asked at the first search, which may come before the constructors that would have asked.
bool HasAvx2()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi");
}
#endif

void* Search(const void* haystack, size_t haystackSize, const void* needle, size_t needleSize)
{
    if (needleSize == 0) return const_cast<void*>(haystack);
    if (needleSize > haystackSize) return nullptr;
#if defined(__x86_64__)
    static const bool avx2 = HasAvx2();
    if (avx2) {
        return const_cast<void*>(SearchAvx2(static_cast<const uint8_t*>(haystack), haystackSize,
                                            static_cast<const uint8_t*>(needle), needleSize));
    }
#endif
    const SearchFunction search = LibraryMemmem();
    // Without the library's (never on glibc): the sanitizer's own.
    return search != nullptr ? search(haystack, haystackSize, needle, needleSize)
                             : __real_memmem(haystack, haystackSize, needle, needleSize);
}

}  // namespace

extern "C" void* __wrap_memmem(const void* haystack, size_t haystackSize, const void* needle, size_t needleSize)
{
    CheckRange(haystack, haystackSize);
    CheckRange(needle, needleSize);
    void* found = Search(haystack, haystackSize, needle, needleSize);
    if (__sanitizer_weak_hook_memmem != nullptr) {
        __sanitizer_weak_hook_memmem(__builtin_return_address(0), haystack, haystackSize, needle, needleSize, found);
    }
    return found;
}
