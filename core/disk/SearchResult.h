#pragma once
// One hit of a whole-disk search: where it starts, how long it is and what to show for it.

#include <cstdint>
#include <string>

namespace vsl::core {

struct SearchResult {
    // Block of the first byte; for a module found as a file, the file's header block.
    uint32_t block = 0;
    // Offset of the first byte in that block (0 for a whole file). May run into the next blocks.
    uint64_t offset = 0;
    uint64_t length = 0;
    // The bytes around the hit, the pattern, or a module's title or file name.
    std::string text;
    // The hit is a whole file, read through its header block rather than as raw bytes.
    bool isFile = false;
    uint32_t fileHeaderBlock = 0;
};

}  // namespace vsl::core
