#pragma once
// The demo engine's PROFILE block as a debugger reads it out of the running machine: the engine's own
// raster-line counts of its frames and of each PROFILE_START/STOP section, per measuring window.
// The block ("PRF1", big-endian) is a 20-byte header, 30 bytes of frame counters and a linked list of
// 38-byte section records whose names are NUL-terminated printable text; a block that is damaged,
// half written, loops or leaves readable memory reads as not present.
//
// Threading: free functions; they touch the machine only through the read callback.

#include "zevrok/ZevrokBlock.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::core {

struct DroskProfileSection {
    std::string name;
    uint16_t lastLines = 0;
    uint32_t windowTotal = 0, windowCount = 0;
    uint16_t windowMin = 0, windowMax = 0;
    uint16_t lastMin = 0, lastAvg = 0, lastMax = 0;
    uint32_t lastCount = 0;
};

struct DroskProfileStats {
    static constexpr size_t kMaxSections = 16;

    bool present = false;
    uint32_t blockAddress = 0;
    uint16_t version = 0, windowFields = 0, linesPer2Fields = 0;
    bool timingOk = false;
    uint16_t rendered = 0, worstGap = 0;
    uint16_t lastFields = 0, lastRendered = 0, lastDropped = 0, lastWorstGap = 0;
    uint32_t totalRendered = 0, totalDropped = 0;
    std::vector<DroskProfileSection> sections;
    bool sectionsTruncated = false;
};

// Fills stats from the block at address; true when a valid block was read (stats cleared otherwise).
bool ReadDroskProfile(const ZevrokRead& read, const std::vector<ZevrokRam>& ranges, uint32_t address,
                      DroskProfileStats& stats);

}  // namespace vsl::core
