#pragma once
// How the running AmigaOS has carved up its memory, read from its own bookkeeping in guest memory:
// ExecBase (the long at 4), its MemList (at ExecBase + 322), each MemHeader of that list and each
// MemChunk of a header's free list. Between the free chunks lie the allocated blocks. Only memory with
// host bytes is read; every read is checked and every list walk is bounded, so a corrupt or half-built
// list ends the walk early with what was found so far.
//
// Threading: UI thread (it reads the machine's memory in place).

#include "core/debug/ArMemoryAccess.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::core {

class MemoryAllocationStats {
public:
    static constexpr uint16_t kMemfChip = 2;
    static constexpr uint16_t kMemfFast = 4;

    struct Block {
        uint32_t address = 0;
        uint32_t size = 0;
        bool free = false;
        uint16_t attributes = 0;
    };
    struct Header {
        uint32_t header = 0;
        uint16_t attributes = 0;
        uint32_t lower = 0;
        uint32_t upper = 0;
        uint32_t freeBytes = 0;
        std::vector<Block> blocks;  // free chunks and the used gaps between them, by address
    };
    struct Group {
        std::string name;  // "CHIP Memory" or "FAST Memory"
        uint32_t total = 0;
        uint32_t free = 0;
        uint32_t used = 0;
        std::vector<Block> blocks;
    };
    struct Result {
        uint32_t execBase = 0;  // 0: the OS has not set it up (or nothing was readable)
        uint32_t memList = 0;
        std::vector<Header> headers;
        // CHIP then FAST, only those with memory.
        std::vector<Group> Groups() const;
    };

    // Walks the lists through the regions' host bytes only (register spaces are not memory).
    static Result Walk(const ArMemoryAccess& memory);
    // "1.50 MB", "12.1 KB", "512 B".
    static std::string SizeText(uint32_t size);
};

}  // namespace vsl::core
