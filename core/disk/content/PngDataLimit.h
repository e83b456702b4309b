#pragma once
// A PNG's picture data is held to the rows its header declares before the picture is decoded: the
// decoder library inflates the whole data stream into one buffer, whatever its length, so a file of
// a few hundred kilobytes that says 16 x 16 could make it hold hundreds of megabytes. The stream is
// inflated once here into a small window that is only counted, and a stream that unpacks to
// clearly more than the rows is refused with the sentence below. A little more than the rows (some
// encoders pad their stream with zeros) is still taken, as libpng takes it: the decoder shows the
// declared rows and leaves the rest.
//
// Threading: none; the check keeps no state.

#include <cstdint>
#include <vector>

namespace vsl::core {

class PngDataLimit {
public:
    // The sentence a picture whose data unpacks to more than its rows is refused with.
    static constexpr const char* kRefusal = "The picture's data unpacks to more than its size says.";

    // What the rows of a PNG of this header take once inflated: each row's bytes and its filter
    // byte, over the seven passes of an interlaced picture. 0 for a header no decoder takes.
    static uint64_t RowBytes(uint32_t width, uint32_t height, int bitDepth, int colourType, bool interlaced);
    // The most the data stream of a picture whose rows take rowBytes may unpack to.
    static uint64_t Allowance(uint64_t rowBytes);
    // Whether the bytes are a PNG whose data unpacks to more than its allowance. Anything else (not
    // a PNG, a damaged header or stream) is left to the decoder to judge: false.
    static bool Overflows(const std::vector<uint8_t>& png);
};

}  // namespace vsl::core
