#pragma once
// The demo engine's memory map in guest RAM (a table of its allocations) and its layout against
// AmigaOS's own memory lists.
//
// Header, big-endian, 24 bytes: "MMAP", u16 version 1, u16 entry size 32, u16 capacity (1..4096),
// u16 count, u16 peak, u16 dropped, u16 generation (odd while the program changes the table),
// u16 reserved, u32 changes. Entries follow, 32 bytes each: u32 address, u32 size, u16 owner tag,
// u8 kind, u8 flags (bit 0 chip, bit 1 named, bit 3 noted), 20 bytes of name.
//
// Threading: free functions; they touch the machine only through the read callback.

#include "zevrok/ZevrokBlock.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::core {

struct DroskMemMapEntry {
    uint32_t address = 0, size = 0;
    uint16_t owner = 0;
    uint8_t kind = 0, flags = 0;
    std::string name;

    bool Chip() const { return (flags & 1) != 0; }
    bool Named() const { return (flags & 2) != 0; }
    std::string Label() const;
};

struct DroskMemMapTable {
    bool present = false;
    uint32_t address = 0;
    uint16_t version = 0, capacity = 0, count = 0, peak = 0, dropped = 0, generation = 0;
    uint32_t changes = 0;
    bool changing = false;
    std::vector<DroskMemMapEntry> entries;  // by address
};

struct DroskMemChunk {
    uint32_t address = 0, size = 0;
};

struct DroskMemHeader {
    std::string name;
    uint16_t attributes = 0;
    uint32_t lower = 0, upper = 0, free = 0;
    std::vector<DroskMemChunk> chunks;
};

struct DroskMemSpan {
    uint32_t start = 0, end = 0;
    int32_t kind = 0;    // 0 free, 1 an entry's, 2 allocated but in no entry
    int32_t owner = -1;  // the entry's index for kind 1
};

struct DroskMemRegion {
    std::string name;
    bool chip = false;
    uint32_t lower = 0, upper = 0, free = 0;
    uint32_t freeChunks = 0, largestFree = 0;
    uint64_t allocated = 0, untracked = 0;
    uint32_t overlaps = 0;  // entries that, cut to the region, lie over one of its free chunks (a stale map)
    std::vector<DroskMemSpan> spans;
};

// 0 read and consistent, 2 read while the program was changing it, 1 no valid map (table cleared).
int ReadDroskMemMap(const ZevrokRead& read, const std::vector<ZevrokRam>& rams, uint32_t address,
                    DroskMemMapTable& table);
std::vector<DroskMemRegion> LayOutDroskMemory(const std::vector<DroskMemHeader>& headers,
                                              const DroskMemMapTable& table);

}  // namespace vsl::core
