#include "core/disk/BlockReader.h"

#include "core/disk/amigafs/BlockLayout.h"

#include <algorithm>

namespace vsl::core {

std::vector<uint8_t> BlockReader::ReadBlock(const amigafs::Volume* vol, const amigafs::Device* dev, uint32_t block)
{
    std::vector<uint8_t> data(amigafs::kBlockSize);
    if (vol) {
        if (!vol->IsSectNumValid(block) || !vol->ReadBlock(block, data.data())) return {};
        return data;
    }
    if (!dev || block >= dev->SizeInBlocks() || !dev->ReadBlock(block, data.data())) return {};
    return data;
}

std::vector<bool> BlockReader::GetZeroFilledBlocks(const amigafs::Volume* vol, const amigafs::Device* dev,
                                                   const std::function<bool(uint32_t)>& isCached)
{
    const uint32_t count = vol ? vol->BlockCount() : (dev ? dev->SizeInBlocks() : 0);
    std::vector<bool> zero(count, false);
    uint8_t data[amigafs::kBlockSize];
    for (uint32_t b = 0; b < count; ++b) {
        if (isCached && !isCached(b)) continue;
        const bool ok = vol ? vol->ReadBlock(b, data) : dev->ReadBlock(b, data);
        if (ok) zero[b] = std::all_of(data, data + amigafs::kBlockSize, [](uint8_t v) { return v == 0; });
    }
    return zero;
}

std::vector<bool> BlockReader::GetBlockUsage(const amigafs::Volume* vol)
{
    if (!vol) return {};
    std::vector<bool> used(vol->BlockCount(), true);
    for (uint32_t b = 2; b < vol->BlockCount(); ++b) used[b] = !vol->IsBlockFree(b);
    return used;
}

}  // namespace vsl::core
