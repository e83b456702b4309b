// Built beside the harnesses and linked as they are (fuzz/CMakeLists.txt), to show that their memmove
// (FuzzerMemmove.cpp) moves overlapping bytes right on both of its roads and still stops at a bad range.
//   fuzz_memmove_probe          moves 15 of 16 bytes one place up and back down, checks them, prints
//                               "moves checked" and ends with 0
//   fuzz_memmove_probe past     moves all 16 bytes one place up through the instrumented road, one
//                               past the block: the sanitizer reports the overflow, the program fails
//   fuzz_memmove_probe plain    the same one place down through the plain road, reading one past

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Compiled without the sanitizer (as libFuzzer is), so its call reaches memmove itself.
void* PlainMove(void* to, const void* from, size_t size);

int main(int argc, char** argv)
{
    const char* mode = argc > 1 ? argv[1] : "";
    const bool past = std::strcmp(mode, "past") == 0;
    const bool plainPast = std::strcmp(mode, "plain") == 0;
    auto* block = static_cast<unsigned char*>(std::malloc(16));
    if (block == nullptr) return 2;
    for (int i = 0; i < 16; ++i) block[i] = static_cast<unsigned char>(i);
    // The length goes through a volatile, so the compiler cannot turn the move into anything else.
    volatile size_t up = past ? 16 : 15;
    volatile size_t down = plainPast ? 16 : 15;
    // Up through the sanitizer's entry point (instrumented code), then down through plain memmove.
    std::memmove(block + 1, block, up);
    int wrong = 0;
    for (int i = 1; i < 16; ++i) wrong += block[i] != i - 1;
    PlainMove(block, block + 1, down);
    for (int i = 0; i < 15; ++i) wrong += block[i] != i;
    std::free(block);
    if (wrong != 0) {
        std::printf("moves gave %d wrong bytes\n", wrong);
        return 1;
    }
    std::printf("moves checked\n");
    return 0;
}
