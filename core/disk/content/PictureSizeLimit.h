#pragma once
// The largest picture any decoder of the program makes pixels for: 8192 a side and 16 Mpixels in all
// (64 MiB of RGBA), far beyond any Amiga screen. Every decoder checks the size a file declares against
// it before it makes a buffer, so a header of a few bytes can never ask for gigabytes; a picture over
// it is refused with the one sentence below.
//
// Threading: none; the check keeps no state.

#include <cstdint>

namespace vsl::core {

class PictureSizeLimit {
public:
    static constexpr int64_t kMaxSide = 8192;
    static constexpr uint64_t kMaxPixels = 16ull * 1024 * 1024;
    // The sentence a picture outside the limit (or of no size at all) is refused with.
    static constexpr const char* kRefusal = "The picture's size is not valid.";

    // Whether a picture of that many pixels across and down may be decoded: 1 to kMaxSide each, and
    // at most kMaxPixels in all.
    static bool Allows(int64_t width, int64_t height);
};

}  // namespace vsl::core
