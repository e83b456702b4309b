#pragma once
// The decoded root block of the mounted volume.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vsl::core {

struct RootBlockInfo {
    // year, month, day, hour, minute, second
    using DateTime = std::array<int32_t, 6>;

    std::string volumeName;
    uint32_t blockSize = 0;
    uint32_t rootBlock = 0;
    uint32_t firstBlock = 0;
    uint32_t lastBlock = 0;
    DateTime created{};
    DateTime lastModified{};
    bool valid = false;
    uint32_t checksum = 0;
    int32_t bitmapFlag = 0;
    uint32_t bitmapExtension = 0;
    uint32_t extension = 0;
    std::vector<uint32_t> hashTable;    // 72 entries once the root was read
    std::vector<uint32_t> bitmapPages;  // 25 entries once the root was read
};

}  // namespace vsl::core
