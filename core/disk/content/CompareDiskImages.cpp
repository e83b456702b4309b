/*
 * Compares two raw images into a pair of sector masks per track, and separately offers a byte hash
 * that the comparison does not use.
 */
#include "core/disk/content/CompareDiskImages.h"

#include <algorithm>
#include <cstring>

namespace vsl::core {

uint64_t HashSector(const uint8_t* data, uint64_t length)
{
    uint64_t hash = 0xcbf29ce484222325ull;
    for (uint64_t i = 0; i < length; ++i) {
        hash ^= data[i];
        hash *= 0x100000001b3ull;
    }
    return hash;
}

std::vector<TrackCompareResult> CompareDiskImages(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                                                  int tracks, int sectorsPerTrack, int sectorSize)
{
    if (tracks <= 0) {
        return {};
    }
    std::vector<TrackCompareResult> results(static_cast<size_t>(tracks));
    // The tracks come back with empty masks, which read as no difference.
    if (sectorsPerTrack <= 0 || sectorSize < 0) {
        return results;
    }
    const uint64_t common = std::min(a.size(), b.size());
    for (int t = 0; t < tracks; ++t) {
        for (int s = 0; s < sectorsPerTrack; ++s) {
            // Bits repeat after 32 sectors: sector 32 shares bit 0 with sector 0.
            const uint32_t bit = 1u << (unsigned(s) % 32);
            const uint64_t start = (uint64_t(t) * uint64_t(sectorsPerTrack) + uint64_t(s)) * uint64_t(sectorSize);
            // With 512-byte sectors and 1000 common bytes, sector 1 would end at 1024, so it is
            // marked missing and differing without comparing the bytes both images have.
            if (start + uint64_t(sectorSize) > common) {
                results[size_t(t)].differingSectors |= bit;
                results[size_t(t)].missingSectors |= bit;
            } else if (sectorSize != 0 && std::memcmp(a.data() + start, b.data() + start, size_t(sectorSize)) != 0) {
                results[size_t(t)].differingSectors |= bit;
            }
        }
    }
    return results;
}

}  // namespace vsl::core
