#pragma once
// The analysis of one 512-byte block for the block editor and the tools.

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::core {

struct BlockDetails {
    uint32_t blockNumber = 0;
    std::string primaryTypeLabel;
    int32_t primaryType = 0;
    int32_t secondaryType = 0;
    std::string secondaryTypeLabel;
    uint32_t storedChecksum = 0;
    bool checksumValid = false;
    bool hasChecksum = false;
    std::string name;
    std::string comment;
    uint32_t fileSize = 0;
    uint32_t firstDataBlock = 0;
    uint32_t parentBlock = 0;
    uint32_t nextDataBlock = 0;
    uint32_t extensionBlock = 0;
    std::vector<uint32_t> dataBlocks;  // as stored from offset 24 upward: reverse file order
    uint32_t highSeq = 0;
    uint32_t sequenceNumber = 0;
    uint32_t dataSize = 0;
    bool bitmapValid = false;
    std::vector<uint32_t> bitmapBlocks;
    std::string dateText;
    std::string dosType;
    uint32_t bootRootBlock = 0;
    bool isDataBlock = false;
    bool isBootBlock = false;
    bool isBitmapBlock = false;
    bool isDeletedHeader = false;
    uint32_t ownerHeaderBlock = 0;
};

}  // namespace vsl::core
