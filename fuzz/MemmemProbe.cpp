// Built beside the harnesses and linked as they are (fuzz/CMakeLists.txt), to show that their memmem
// (FuzzerMemmem.cpp) finds what the C library's finds and still stops at a bad range.
//   fuzz_memmem_probe          searches haystacks of zeros with scattered bytes (short ones, and one
//                              of a floppy's size) for needles of 0 to 40 bytes taken from them, made
//                              up, or of zeros, compares every answer with the C library's memmem,
//                              prints "searches checked" and ends with 0
//   fuzz_memmem_probe past     searches one byte past a block: the sanitizer reports the overflow, the
//                              program fails

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <vector>

namespace {

using SearchFunction = void* (*)(const void*, size_t, const void*, size_t);

uint32_t state = 12345;

uint32_t Next()
{
    state = state * 1103515245u + 12345u;
    return state >> 8;
}

// Zeros, with one byte in `spread` set to a value of `values` kinds. One byte more is kept past the
// end and never searched, so that even an empty haystack has an address.
std::vector<uint8_t> Haystack(size_t size, uint32_t spread, uint32_t values)
{
    std::vector<uint8_t> bytes(size + 1, 0);
    for (size_t i = 0; i < size; ++i) {
        if (Next() % spread == 0) bytes[i] = static_cast<uint8_t>(1 + Next() % values);
    }
    return bytes;
}

// The number of searches whose answer differs from the C library's.
int Compare(SearchFunction library, const std::vector<uint8_t>& haystack, int needles)
{
    const size_t length = haystack.size() - 1;
    int wrong = 0;
    for (int n = 0; n < needles; ++n) {
        const size_t size = Next() % 41;
        std::vector<uint8_t> needle(size + 1, 0);  // as the haystack: one byte more, never searched for
        const uint32_t kind = Next() % 4;
        if (kind == 0 && size <= length) {
            // Taken from the haystack, so that it is found (at that place or before).
            const size_t at = Next() % (length - size + 1);
            std::memcpy(needle.data(), haystack.data() + at, size);
        } else if (kind == 1) {
            for (size_t i = 0; i < size; ++i) needle[i] = static_cast<uint8_t>(Next() % 3);
        } else if (kind == 2 && size > 0) {
            needle[size - 1] = static_cast<uint8_t>(1 + Next() % 3);  // zeros, then one more byte
        }
        const void* ours = memmem(haystack.data(), length, needle.data(), size);
        const void* theirs = library(haystack.data(), length, needle.data(), size);
        if (ours != theirs) ++wrong;
    }
    return wrong;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool past = argc > 1 && std::strcmp(argv[1], "past") == 0;
    const auto library = reinterpret_cast<SearchFunction>(dlsym(RTLD_NEXT, "memmem"));
    if (library == nullptr) return 2;
    if (past) {
        auto* block = static_cast<uint8_t*>(std::calloc(64, 1));
        if (block == nullptr) return 2;
        const uint8_t needle[2] = {1, 2};
        volatile size_t size = 65;
        const void* found = memmem(block, size, needle, sizeof needle);
        std::free(block);
        std::printf("searched past the block: %p\n", found);
        return 0;
    }
    int wrong = 0;
    for (size_t size = 0; size < 300; ++size) wrong += Compare(library, Haystack(size, 1 + size % 7, 3), 40);
    wrong += Compare(library, Haystack(901120, 200, 255), 400);
    wrong += Compare(library, Haystack(901120, 3, 2), 400);
    if (wrong != 0) {
        std::printf("%d searches differ from the C library's\n", wrong);
        return 1;
    }
    std::printf("searches checked\n");
    return 0;
}
