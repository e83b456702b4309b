#pragma once
// Compares two raw disk images sector by sector and reports, per track, which sectors differ and
// which lie beyond the end of the shorter image (used to check a floppy read against a reference).
//
// Stateless; any thread.

#include <cstdint>
#include <vector>

namespace vsl::core {

struct TrackCompareResult {
    // Bit s: sector s of the track differs, or is missing from either image.
    uint32_t differingSectors = 0;
    // Bit s: sector s lies wholly or partly beyond the end of the shorter image.
    uint32_t missingSectors = 0;
};

// 64-bit FNV-1a over the bytes.
uint64_t HashSector(const uint8_t* data, uint64_t length);

// Sector s of track t starts at (t × sectorsPerTrack + s) × sectorSize in both images. Sectors are
// compared byte for byte, so two different sectors are never taken as equal.
std::vector<TrackCompareResult> CompareDiskImages(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b,
                                                  int tracks, int sectorsPerTrack, int sectorSize);

}  // namespace vsl::core
