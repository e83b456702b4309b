#pragma once
// Names the type of every block for the block-type map, decodes one block for the block editor, and
// computes and checks the two AmigaDOS checksums. Stateless; nothing is logged for bad contents.

#include "core/disk/BlockDetails.h"
#include "core/disk/BlockKind.h"
#include "core/disk/RootBlockInfo.h"
#include "core/disk/amigafs/Device.h"
#include "core/disk/amigafs/Volume.h"

#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace vsl::core {

class BlockAnalyzer {
public:
    static std::string GetPrimaryTypeLabel(int32_t type);
    static std::string GetSecondaryTypeLabel(int32_t type);

    // One kind per block. dataBlockOwners (may be null) receives, on the fast file system, data block
    // -> file header block.
    static std::vector<BlockKind> GetAllBlockKinds(const amigafs::Volume* vol, const amigafs::Device* dev,
                                                   const RootBlockInfo& root,
                                                   const std::function<bool(uint32_t)>& isCached,
                                                   std::map<uint32_t, uint32_t>* dataBlockOwners);
    // The map's label of a kind ("Free", "ST_FILE", "T_DATA"...).
    static const std::string& BlockKindLabel(BlockKind kind);
    // The kinds' labels, one per block.
    static std::vector<std::string> BlockKindLabels(const std::vector<BlockKind>& kinds);

    static BlockDetails AnalyzeBlock(const amigafs::Volume* vol, const amigafs::Device* dev, uint32_t block,
                                     std::span<const uint8_t> data,
                                     const std::function<std::vector<uint8_t>(uint32_t)>& readBlock);

    // offset: byte offset of the checksum long (20 for typed blocks, 0 for bitmap blocks).
    static uint32_t CalculateChecksum(std::span<const uint8_t> data, uint32_t offset);
    static bool ValidateChecksum(std::span<const uint8_t> data, uint32_t offset);
    // data: the 1024 bytes of blocks 0 and 1.
    static uint32_t CalculateBootBlockChecksum(std::span<const uint8_t> data);
    static bool ValidateBootBlockChecksum(std::span<const uint8_t> data);
};

}  // namespace vsl::core
