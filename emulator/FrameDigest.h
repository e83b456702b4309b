#pragma once
// The digest of one emulated frame, what a replayed run is compared by: the picture's hash folded
// into a 64-bit FNV-1a state, and the sound's samples folded into another with their count.

#include <cstddef>
#include <cstdint>

namespace vsl::core {

// FNV-1a 64 over width, height, bytes per pixel and pixel format (8 little-endian bytes each), then
// the first width * bytesPerPixel bytes of each row, rows max(pitch, width * bytesPerPixel) apart;
// 0 for no pixels or a zero size.
uint64_t HashFramebuffer(const void* pixels, uint32_t width, uint32_t height, uint64_t pitch, uint32_t bytesPerPixel,
                         uint32_t pixelFormat);

struct FrameDigest {
    static constexpr uint64_t kBasis = 0xcbf29ce484222325ull;
    uint64_t picture = 0;
    uint64_t sound = kBasis;
    uint32_t samples = 0;  // stereo sample frames

    void FoldPicture(uint64_t hash);
    // Stereo 16-bit frames, little-endian, left then right.
    void FoldSound(const int16_t* data, size_t frames);
    bool operator==(const FrameDigest& other) const
    {
        return picture == other.picture && sound == other.sound && samples == other.samples;
    }
};

}  // namespace vsl::core
