// Linked into every harness: the address sanitizer's memmove checks both ranges and then moves the bytes
// one at a time, which on 880 KB disk images cost a sixth of a fuzzing run: libFuzzer's mutations shift
// the whole unit by a byte or a few to insert or erase, and the harness copies the unit into the image
// it mounts. The harness's link (fuzz/CMakeLists.txt) sends both roads here, libFuzzer's calls of
// memmove and the instrumented code's calls of the sanitizer's entry point for it: the same two range
// checks are made, a bad range reported as the sanitizer reports one, and the bytes are moved by the C
// library's memmove. Code that moves no bytes through either is simply not redirected.

#include <sanitizer/asan_interface.h>

#include <cstddef>
#include <dlfcn.h>

extern "C" void* __real_memmove(void* to, const void* from, size_t size);

namespace {

using MoveFunction = void* (*)(void*, const void*, size_t);

// The C library's memmove, looked up past this program (which the sanitizer's own one is part of).
MoveFunction LibraryMemmove()
{
    static const MoveFunction move = reinterpret_cast<MoveFunction>(dlsym(RTLD_NEXT, "memmove"));
    return move;
}

void CheckRange(const void* begin, size_t size, bool write)
{
    void* bad = __asan_region_is_poisoned(const_cast<void*>(begin), size);
    if (bad != nullptr) {
        __asan_report_error(__builtin_return_address(0), __builtin_frame_address(0), __builtin_frame_address(0), bad,
                            write ? 1 : 0, size);
    }
}

void* CheckedMove(void* to, const void* from, size_t size)
{
    if (size == 0) return to;
    CheckRange(from, size, false);
    CheckRange(to, size, true);
    const MoveFunction move = LibraryMemmove();
    // Without the library's (never on glibc): the sanitizer's own.
    return move != nullptr ? move(to, from, size) : __real_memmove(to, from, size);
}

}  // namespace

extern "C" void* __wrap_memmove(void* to, const void* from, size_t size)
{
    return CheckedMove(to, from, size);
}

// The instrumented code's memmove (every copy of a vector's bytes, every insertion that shifts them).
extern "C" void* __wrap___asan_memmove(void* to, const void* from, size_t size)
{
    return CheckedMove(to, from, size);
}
