#pragma once
// An independent consistency check of one AmigaDOS volume, read straight from the image bytes with
// its own decoding (nothing of the library's reading or writing code), so it can judge the library:
//   - every block a file, directory, link, extension, data, cache or bitmap block needs is marked
//     used in the bitmap, and no block is needed twice;
//   - every block marked used is needed by something reachable from the root (no leaks);
//   - every entry sits in the hash slot of its name, names its directory as parent and has a sound
//     checksum; OFS data blocks name their file and sequence;
//   - hard links and the link chains of their targets agree;
//   - on directory-cache volumes each directory's cache records match its entries.
// Each finding is one sentence; a damaged chain is reported once per directory block, without its path
// or the blocks involved, so the same damage gives the same sentence after unrelated changes.

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::test {

struct VolumeCheckResult {
    std::vector<std::string> findings;
    size_t files = 0;
    size_t directories = 0;
    size_t links = 0;
};

// The volume occupies blockCount blocks from firstBlock of the image (0 blocks: the whole image).
VolumeCheckResult CheckVolume(const std::vector<uint8_t>& image, uint32_t firstBlock = 0, uint32_t blockCount = 0);

}  // namespace vsl::test
