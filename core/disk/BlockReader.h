#pragma once
// Single blocks and per-block maps of a mounted volume, or of the bare device in raw block mode.
// Block numbers are volume-relative with a volume, device blocks without one.

#include "core/disk/amigafs/Device.h"
#include "core/disk/amigafs/Volume.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace vsl::core {

class BlockReader {
public:
    // 512 bytes, or empty when the block is outside the volume (device) or cannot be read.
    static std::vector<uint8_t> ReadBlock(const amigafs::Volume* vol, const amigafs::Device* dev, uint32_t block);
    // One flag per block: read and all zero. Blocks isCached rejects, or that cannot be read, are false.
    static std::vector<bool> GetZeroFilledBlocks(const amigafs::Volume* vol, const amigafs::Device* dev,
                                                 const std::function<bool(uint32_t)>& isCached);
    // One flag per volume block, true = used; blocks 0 and 1 always used.
    static std::vector<bool> GetBlockUsage(const amigafs::Volume* vol);
};

}  // namespace vsl::core
