#pragma once
// Reads from guest memory the two ways code takes part in AmigaOS's start-up or outlives a reset: the
// resident tags (RomTags) on ExecBase's ResModules array, and what is registered to survive a reset
// (the three capture vectors, the KickMemPtr and KickTagPtr lists with KickCheckSum, and memory cut off
// the top of a region by a lowered memory header). Every walk is bounded, so a damaged or looping list
// gives a short answer. Nothing is written and nothing is kept.
//
// Threading: none of its own; the readers run on the calling thread.

#include "core/debug/ExecReaders.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::core {

struct ResidentModule {
    uint32_t address = 0;
    bool valid = false;     // rt_MatchWord is $4AFC and rt_MatchTag is the tag's own address
    bool indirect = false;  // reached through a continuation link of the ResModules array
    uint16_t matchWord = 0;
    uint32_t matchTag = 0, endSkip = 0;
    uint8_t flags = 0, version = 0, type = 0;
    int8_t priority = 0;
    uint32_t init = 0;
    std::string name, idString, typeName;
};

struct CaptureVector {
    std::string name;
    uint32_t field = 0, value = 0;
    bool set = false, pointsToRom = false;
};

struct KickMemEntry {
    uint32_t address = 0, bytes = 0;
};

struct StolenMemory {
    uint32_t memHeader = 0;
    std::string name;
    uint32_t upper = 0, regionEnd = 0, stolenBytes = 0;
};

struct RebootSurvivors {
    bool available = false;
    std::string error;
    uint32_t execBase = 0;
    std::vector<CaptureVector> captures;  // ColdCapture, CoolCapture, WarmCapture
    uint32_t kickMemPtr = 0, kickTagPtr = 0, kickCheckSum = 0;
    uint32_t pointerSumCheckSum = 0;
    bool matchesPointerSum = false;
    std::vector<ResidentModule> kickTags;
    std::vector<KickMemEntry> kickMemEntries;
    std::vector<StolenMemory> stolenMemory;

    bool AnySurvivors() const;
};

class ResidentScanner {
public:
    struct Region {
        uint32_t base = 0, size = 0;
        std::string name;
        bool rom = false;
    };

    static constexpr uint32_t kResModules = 300, kColdCapture = 42, kCoolCapture = 46, kWarmCapture = 50,
                              kKickMemPtr = 546, kKickTagPtr = 550, kKickCheckSum = 554;
    static constexpr int kMaxEntries = 512, kMaxKickMemEntries = 64;

    // Every field, also of a pointer that is no tag (valid false).
    static ResidentModule ReadResident(const exec::Readers& readers, uint32_t address);
    static std::vector<ResidentModule> ListResidentModules(const exec::Readers& readers, uint32_t execBase);
    // execBase 0: not available.
    static RebootSurvivors ScanRebootSurvivors(const exec::Readers& readers, uint32_t execBase,
                                               const std::vector<Region>& regions);
    // The complement of KickMemPtr + KickTagPtr added with end-around carry.
    static uint32_t PointerSum(uint32_t kickMemPtr, uint32_t kickTagPtr);
};

}  // namespace vsl::core
