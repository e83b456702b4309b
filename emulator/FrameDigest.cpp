#include "emulator/FrameDigest.h"

#include <algorithm>

namespace vsl::core {

namespace {

constexpr uint64_t kPrime = 0x100000001b3ull;

uint64_t Step(uint64_t hash, uint8_t byte)
{
    return (hash ^ byte) * kPrime;
}

uint64_t Little(uint64_t hash, uint64_t value)
{
    for (int i = 0; i < 8; ++i) hash = Step(hash, static_cast<uint8_t>(value >> (8 * i)));
    return hash;
}

}  // namespace

uint64_t HashFramebuffer(const void* pixels, uint32_t width, uint32_t height, uint64_t pitch, uint32_t bytesPerPixel,
                         uint32_t pixelFormat)
{
    if (!pixels || width == 0 || height == 0 || bytesPerPixel == 0) return 0;
    uint64_t hash = FrameDigest::kBasis;
    hash = Little(hash, width);
    hash = Little(hash, height);
    hash = Little(hash, bytesPerPixel);
    hash = Little(hash, pixelFormat);
    const uint64_t rowBytes = static_cast<uint64_t>(width) * bytesPerPixel;
    const uint64_t stride = std::max(pitch, rowBytes);
    const auto* bytes = static_cast<const uint8_t*>(pixels);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = bytes + y * stride;
        for (uint64_t i = 0; i < rowBytes; ++i) hash = Step(hash, row[i]);
    }
    return hash;
}

void FrameDigest::FoldPicture(uint64_t hash)
{
    picture = Little(picture, hash);
}

void FrameDigest::FoldSound(const int16_t* data, size_t frames)
{
    if (!data) return;
    for (size_t i = 0; i < frames * 2; ++i) {
        const auto sample = static_cast<uint16_t>(data[i]);
        sound = Step(Step(sound, static_cast<uint8_t>(sample)), static_cast<uint8_t>(sample >> 8));
    }
    samples += static_cast<uint32_t>(frames);
}

}  // namespace vsl::core
