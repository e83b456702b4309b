#pragma once
// Applies a track the emulated machine wrote to a copy of the floppy image it came from. The
// track's first block follows from the image's own geometry: 11 sectors a track for a
// double-density image, 22 for a high-density one.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vsl {

class FloppyTrackWrite {
public:
    FloppyTrackWrite() = delete;

    static constexpr size_t kDoubleDensityBytes = 901120;
    static constexpr size_t kHighDensityBytes = 1802240;

    // Sectors of one track for an image of this size; 0 for a size that is no plain floppy image.
    static int SectorsPerTrack(size_t imageSize);
    // The first 512-byte block of a track.
    static int FirstBlock(int track, int sectorsPerTrack) { return track * sectorsPerTrack; }
    // The whole bytes of a written track that an image of this size takes (at most one track's
    // worth); 0 with a sentence in error when the image has no known geometry or the track lies
    // outside it.
    static size_t Fits(size_t imageSize, int track, size_t length, std::string& error);
    // Writes the whole sectors of `bytes` (at most one track's worth) over the track's blocks.
    // False with a sentence in error, leaving the image as it was, when the image has no known
    // geometry or the track lies outside it.
    static bool Apply(std::vector<uint8_t>& image, int track, const uint8_t* bytes, size_t length, std::string& error);
};

}  // namespace vsl
