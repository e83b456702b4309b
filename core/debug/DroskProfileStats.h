#pragma once
// What the demo engine's PROFILE block says, as read out of the running machine (the reader is
// zevrok/DroskProfile.h): its frame counters and its timed sections, per measuring window.

#include <cstddef>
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

}  // namespace vsl::core
