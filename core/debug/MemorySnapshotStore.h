#pragma once
// Named copies of the emulated machine's memory, and the runs of bytes in which two of them differ
// (or agree): the assistant's blind before-and-after search. The store lives for the run of the
// program, in memory only; it keeps no reference to the machine, so snapshots outlive a loaded state,
// a reset or a restart. Everything it holds together is bounded by a byte cap fixed at construction:
// a capture that would pass it is refused, so repeated whole-memory snapshots cannot eat the host.
//
// Threading: UI thread only (the tool calls); no locks.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vsl::core {

// One range of the 32-bit guest address space; a range of length 0 is ignored wherever ranges are used.
struct MemoryRange {
    uint32_t start = 0;
    uint32_t length = 0;
};

// One mapped memory area of the running machine as a capture reads it.
struct LiveMemoryRegion {
    uint32_t base = 0;
    uint32_t size = 0;
    const uint8_t* host = nullptr;  // the area's bytes inside the emulator; null without direct access
    std::string name;
    bool writable = false;  // RAM rather than ROM
};

// One captured piece of memory.
struct SnapshotRegion {
    uint32_t base = 0;
    std::string name;  // the live area it was cut from
    std::vector<uint8_t> bytes;
};

struct MemorySnapshotInfo {
    std::string name;
    uint64_t frame = 0;
    std::string created;  // local time, "%Y-%m-%d %H:%M:%S"
    uint64_t totalBytes = 0;
    int32_t regionCount = 0;
    std::vector<MemoryRange> ranges;  // one per piece, ascending by start
};

struct MemoryDiffOptions {
    std::vector<MemoryRange> exclude;
    bool sameMode = false;   // report equal bytes instead of differing ones
    std::string stableWith;  // a third snapshot B must agree with; empty: none
    uint32_t minRun = 1;     // 0 counts as 1
    uint32_t maxRun = 0;     // 0: no maximum
    int32_t limit = 256;     // runs kept; 0 or less: all
    bool includeBytes = true;
};

struct MemoryDiffRun {
    uint32_t addr = 0;
    uint32_t length = 0;
    std::vector<uint8_t> before, after;
};

struct MemoryDiffResult {
    bool ok = false;
    std::string error;
    uint32_t totalRuns = 0;      // runs that passed the length filters, kept or not
    uint64_t bytesMatching = 0;  // their total length
    bool truncated = false;      // a run passed the filters but the limit was reached
    std::vector<MemoryDiffRun> runs;
};

class MemorySnapshotStore {
public:
    // Enough for several whole-memory snapshots of the largest machine the core builds.
    static constexpr uint64_t kDefaultCapBytes = 96ull << 20;

    struct Entry {
        std::string name;
        uint64_t frame = 0;
        std::string created;
        uint64_t totalBytes = 0;
        int32_t regionCount = 0;
        std::vector<MemoryRange> ranges;
        std::vector<SnapshotRegion> regions;
    };

    explicit MemorySnapshotStore(uint64_t capBytes = kDefaultCapBytes) : m_capBytes(capBytes) {}

    // Copies the requested ranges clipped to each live area with host bytes (without ranges: every
    // writable area whole) under the name, replacing a snapshot of that name when replace is set.
    // False with the reason in error; the store is then unchanged.
    bool Capture(const std::string& name, const std::vector<MemoryRange>& ranges,
                 const std::vector<LiveMemoryRegion>& regions, uint64_t frame, bool replace, std::string& error);
    MemoryDiffResult Diff(const std::string& a, const std::string& b, const MemoryDiffOptions& options) const;
    std::optional<MemorySnapshotInfo> Info(const std::string& name) const;
    // Newest (last captured or replaced) first.
    std::vector<MemorySnapshotInfo> List() const;
    bool Remove(const std::string& name);
    const Entry* Find(const std::string& name) const;

    uint64_t TotalBytes() const;
    uint64_t CapBytes() const { return m_capBytes; }

    // 1 to 64 characters, each an ASCII letter or digit, '-', '.' or '_'.
    static bool IsValidName(const std::string& name);

private:
    static MemorySnapshotInfo InfoOf(const Entry& entry);

    uint64_t m_capBytes;
    std::vector<Entry> m_entries;  // oldest capture first
};

}  // namespace vsl::core
