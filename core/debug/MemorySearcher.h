#pragma once
// Searches the emulated machine's mapped memory for a byte pattern or for MOD module images. It works
// over a list of regions, each a span of host bytes mirroring one guest address range; a hit never
// spans two regions. The searcher does not own the bytes: a region list must not outlive the memory
// layout it was taken from.
//
// Threading: no lock; one instance serves one thread at a time. A background search builds a searcher
// of its own over copies of the regions' bytes made on the UI thread.

#include "core/disk/DiskSearcher.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vsl {
class AmigaEmulator;
}

namespace vsl::core {

struct MemorySearchResult {
    uint32_t address = 0;
    uint64_t length = 0;  // the pattern's length, or the estimated module length
    std::string region;   // the name of the region holding the hit
    std::string context;  // surroundings (ASCII), the pattern (hex) or the module title
};

class MemorySearcher {
public:
    struct Region {
        const uint8_t* data = nullptr;  // skipped when null
        uint32_t base = 0;
        uint32_t size = 0;  // skipped when 0
        std::string name;
    };

    // Replaces the list, sorted by base.
    void SetRegions(std::vector<Region> regions);
    const std::vector<Region>& Regions() const { return m_regions; }
    // Keeps the regions on a machine's memory layout: rebuilt when its layout changes, emptied while no
    // machine runs (null). One signature compare when nothing changed; called once a frame.
    void FollowMachine(const AmigaEmulator* running);

    bool MatchesAt(const uint8_t* data, size_t length, size_t index, const std::vector<uint8_t>& pattern,
                   bool caseSensitive) const;
    // The next occurrence at or after `start` (or the previous one strictly below it), wrapping round
    // the whole memory once; false when there is none or the pattern is empty.
    bool FindNext(const std::vector<uint8_t>& pattern, bool caseSensitive, bool backward, uint32_t start,
                  uint32_t& foundAddress, uint64_t& foundLength);
    // The mapped bytes of [address, address + count) in address order; unmapped bytes are left out.
    std::vector<uint8_t> ReadBytes(uint32_t address, uint64_t count) const;
    // Every occurrence (non-overlapping), or every plausible module image for ModFile.
    std::vector<MemorySearchResult> FindAll(const std::vector<uint8_t>& pattern, bool caseSensitive,
                                            DiskSearcher::SearchType type, std::function<void(float)> progress);

private:
    static bool Usable(const Region& region) { return region.data != nullptr && region.size != 0; }
    bool FindInRegion(const Region& region, const std::vector<uint8_t>& pattern, bool caseSensitive, bool backward,
                      uint64_t from, uint64_t to, uint32_t& found) const;

    std::vector<Region> m_regions;
    uint64_t m_followedSignature = ~uint64_t(0);  // 0 while no machine runs
};

}  // namespace vsl::core
