/*
 * Keeps captured memory as a list of entries in capture order and compares entries byte by byte.
 * Capture cuts the live areas into pieces, checks the cap, copies the bytes and appends the new
 * entry. Diff walks the pieces of two or three entries in step, which works only while their
 * layouts agree. Info and Diff look names up through Find, and Info and List hand out the
 * descriptive fields without the bytes.
 */
#include "core/debug/MemorySnapshotStore.h"

#include <fmt/format.h>

#include <algorithm>
#include <ctime>

namespace vsl::core {

namespace {

std::string SnapshotLocalTime()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32] = {};
    std::strftime(text, sizeof(text), "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

std::string NoSnapshotNamed(const std::string& name)
{
    return "no snapshot named '" + name + "'";
}

bool SameLayout(const MemorySnapshotStore::Entry& x, const MemorySnapshotStore::Entry& y)
{
    // Piece names are not compared: equal bases and byte counts are enough for one piece index and
    // offset to mean the same address in both entries.
    if (x.regions.size() != y.regions.size()) return false;
    for (size_t i = 0; i < x.regions.size(); ++i) {
        if (x.regions[i].base != y.regions[i].base || x.regions[i].bytes.size() != y.regions[i].bytes.size())
            return false;
    }
    return true;
}

bool InExcludedRange(uint32_t address, const std::vector<MemoryRange>& exclude)
{
    // Subtracting start instead of adding length avoids 32-bit wrap-around: with start 0xFFFFFFF0
    // and length 0x20, address 0xFFFFFFF8 gives 8 and is excluded, while start + length would have
    // wrapped to 0x10.
    for (const MemoryRange& range : exclude)
        if (range.length != 0 && address >= range.start && address - range.start < range.length) return true;
    return false;
}

// One piece to copy: where in the live area and how much.
struct PendingPiece {
    // Points into the list passed to Capture, so a piece is valid only during that call.
    const LiveMemoryRegion* region = nullptr;
    uint32_t start = 0;
    uint32_t length = 0;
};

}  // namespace

bool MemorySnapshotStore::IsValidName(const std::string& name)
{
    if (name.empty() || name.size() > 64) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        const unsigned char u = static_cast<unsigned char>(c);
        return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '.' ||
               u == '_';
    });
}

const MemorySnapshotStore::Entry* MemorySnapshotStore::Find(const std::string& name) const
{
    // The returned pointer leads into m_entries, so a later Capture or Remove can invalidate it;
    // use it before changing the store.
    for (const Entry& entry : m_entries)
        if (entry.name == name) return &entry;
    return nullptr;
}

uint64_t MemorySnapshotStore::TotalBytes() const
{
    uint64_t total = 0;
    for (const Entry& entry : m_entries) total += entry.totalBytes;
    return total;
}

bool MemorySnapshotStore::Capture(const std::string& name, const std::vector<MemoryRange>& ranges,
                                  const std::vector<LiveMemoryRegion>& regions, uint64_t frame, bool replace,
                                  std::string& error)
{
    if (!IsValidName(name)) {
        error = "invalid snapshot name (letters, digits, - _ . only, max 64 chars)";
        return false;
    }
    const Entry* existing = Find(name);
    if (existing != nullptr && !replace) {
        error = "a snapshot named '" + name + "' already exists (pass replace:true to overwrite)";
        return false;
    }
    // The pieces are worked out before a byte is copied, so a capture over the cap allocates nothing.
    std::vector<PendingPiece> pieces;
    uint64_t newBytes = 0;
    for (const LiveMemoryRegion& region : regions) {
        if (region.host == nullptr || region.size == 0) continue;
        if (ranges.empty()) {
            // Without ranges, areas that are not writable are left out. Explicit ranges below have
            // no such test and can capture them too.
            if (!region.writable) continue;
            pieces.push_back({&region, region.base, region.size});
            newBytes += region.size;
            continue;
        }
        for (const MemoryRange& range : ranges) {
            if (range.length == 0) continue;
            // The ends are computed in 64 bits, so an area or range that reaches the top of the
            // 32-bit address space does not wrap to a small number.
            const uint64_t regionEnd = uint64_t(region.base) + region.size;
            const uint64_t rangeEnd = uint64_t(range.start) + range.length;
            // The overlap of area and range becomes one piece: an area at 0x1000 of size 0x100 and
            // a range at 0x10F0 of length 0x40 give 0x10F0 to 0x1100, 16 bytes. A range across two
            // areas gives two pieces, and overlapping ranges are not merged, so bytes they share
            // are stored and counted twice.
            const uint64_t from = std::max<uint64_t>(region.base, range.start);
            const uint64_t to = std::min(regionEnd, rangeEnd);
            if (from >= to) continue;
            pieces.push_back({&region, uint32_t(from), uint32_t(to - from)});
            newBytes += to - from;
        }
    }
    if (pieces.empty()) {
        error = ranges.empty() ? "no writable memory regions to capture" : "none of the requested ranges are mapped";
        return false;
    }
    // The entry about to be replaced does not count against the cap. With 90 MiB held, 10 of them
    // under this name, a new 12 MiB capture is judged as 80 + 12 = 92. Reaching the cap exactly is
    // still allowed.
    const uint64_t kept = TotalBytes() - (existing != nullptr ? existing->totalBytes : 0);
    if (kept + newBytes > m_capBytes) {
        error = fmt::format(
            "snapshot '{}' would hold {} bytes, and with the {} bytes the other snapshots hold that passes the "
            "{}-byte cap on all snapshots together: delete snapshots you no longer need (delete_memory_snapshot) "
            "or capture only the ranges you need",
            name, newBytes, kept, m_capBytes);
        return false;
    }

    Entry entry;
    entry.name = name;
    entry.frame = frame;
    entry.created = SnapshotLocalTime();
    for (const PendingPiece& piece : pieces) {
        const uint8_t* from = piece.region->host + (piece.start - piece.region->base);
        entry.regions.push_back({piece.start, piece.region->name, std::vector<uint8_t>(from, from + piece.length)});
        entry.ranges.push_back({piece.start, piece.length});
        entry.totalBytes += piece.length;
    }
    // Sorting makes the layout independent of the order in which the areas were listed, as long as
    // no two pieces share a base. Both lists were filled in the same order and are sorted stably
    // by the same address, so regions[i] and ranges[i] still describe the same piece.
    std::stable_sort(entry.regions.begin(), entry.regions.end(),
                     [](const SnapshotRegion& x, const SnapshotRegion& y) { return x.base < y.base; });
    std::stable_sort(entry.ranges.begin(), entry.ranges.end(),
                     [](const MemoryRange& x, const MemoryRange& y) { return x.start < y.start; });
    entry.regionCount = int32_t(entry.regions.size());
    // The old entry goes only now that the new one is complete, so the refusals above leave it in
    // place. From here on existing may dangle. Appending puts a replaced snapshot at the newest
    // end.
    Remove(name);
    m_entries.push_back(std::move(entry));
    return true;
}

MemoryDiffResult MemorySnapshotStore::Diff(const std::string& a, const std::string& b,
                                           const MemoryDiffOptions& options) const
{
    MemoryDiffResult result;
    const Entry* first = Find(a);
    const Entry* second = first != nullptr ? Find(b) : nullptr;
    if (first == nullptr || second == nullptr) {
        // When both names are unknown, the message names the first one.
        result.error = NoSnapshotNamed(first == nullptr ? a : b);
        return result;
    }
    const Entry* stable = nullptr;
    if (!options.stableWith.empty()) {
        stable = Find(options.stableWith);
        if (stable == nullptr) {
            result.error = NoSnapshotNamed(options.stableWith);
            return result;
        }
    }
    // The loops below use one piece index and one offset for all the snapshots, so any difference
    // in layout would compare unrelated addresses or read past a piece. Checking stable against
    // second is enough, since first already equals second.
    if (!SameLayout(*first, *second) || (stable != nullptr && !SameLayout(*stable, *second))) {
        result.error = "snapshots cover different memory layouts \xE2\x80\x94 recapture them together";
        return result;
    }
    const uint32_t minRun = options.minRun == 0 ? 1 : options.minRun;
    // Receives each finished run, applies the length filters and then the limit.
    const auto closeRun = [&](const SnapshotRegion& piece, size_t k, size_t start, size_t length) {
        if (length < minRun || (options.maxRun != 0 && length > options.maxRun)) return;
        // Counted before the limit is tested, so the totals cover runs that are not kept: five
        // passing runs with limit 2 give totalRuns 5, two entries in runs, and truncated set.
        result.totalRuns += 1;
        result.bytesMatching += length;
        if (options.limit > 0 && result.runs.size() >= size_t(options.limit)) {
            result.truncated = true;
            return;
        }
        MemoryDiffRun run;
        run.addr = piece.base + uint32_t(start);
        run.length = uint32_t(length);
        if (options.includeBytes) {
            const auto& before = piece.bytes;
            const auto& after = second->regions[k].bytes;
            run.before.assign(before.begin() + long(start), before.begin() + long(start + length));
            run.after.assign(after.begin() + long(start), after.begin() + long(start + length));
        }
        result.runs.push_back(std::move(run));
    };
    for (size_t k = 0; k < first->regions.size(); ++k) {
        const SnapshotRegion& piece = first->regions[k];
        const std::vector<uint8_t>& x = piece.bytes;
        const std::vector<uint8_t>& y = second->regions[k].bytes;
        const std::vector<uint8_t>* s = stable != nullptr ? &stable->regions[k].bytes : nullptr;
        // The run state starts afresh for each piece, so a run ends with its piece even if the
        // next piece continues at the following address.
        size_t runStart = 0;
        bool open = false;
        for (size_t j = 0; j < x.size(); ++j) {
            bool match = options.sameMode ? x[j] == y[j] : x[j] != y[j];
            // The third snapshot is compared with the second one, not the first, and narrows both
            // modes in the same way.
            if (match && s != nullptr) match = y[j] == (*s)[j];
            // An excluded byte counts as a mismatch, so it splits a run in two, and minRun then
            // applies to each part.
            if (match && !options.exclude.empty()) match = !InExcludedRange(piece.base + uint32_t(j), options.exclude);
            // With bytes 1 2 3 4 against 1 9 9 4, the run opens at offset 1 and closes at offset 3
            // with length 2.
            if (match && !open) {
                open = true;
                runStart = j;
            } else if (!match && open) {
                open = false;
                closeRun(piece, k, runStart, j - runStart);
            }
        }
        // A run that reaches the end of the piece meets no mismatch to close it, so it is closed
        // here.
        if (open) closeRun(piece, k, runStart, x.size() - runStart);
    }
    result.ok = true;
    return result;
}

MemorySnapshotInfo MemorySnapshotStore::InfoOf(const Entry& entry)
{
    // The values fill the struct by position, so they must follow the field order of
    // MemorySnapshotInfo.
    return MemorySnapshotInfo{entry.name,       entry.frame,       entry.created,
                              entry.totalBytes, entry.regionCount, entry.ranges};
}

std::optional<MemorySnapshotInfo> MemorySnapshotStore::Info(const std::string& name) const
{
    const Entry* entry = Find(name);
    if (entry == nullptr) return std::nullopt;
    return InfoOf(*entry);
}

std::vector<MemorySnapshotInfo> MemorySnapshotStore::List() const
{
    std::vector<MemorySnapshotInfo> list;
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) list.push_back(InfoOf(*it));
    return list;
}

bool MemorySnapshotStore::Remove(const std::string& name)
{
    const auto it =
        std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& entry) { return entry.name == name; });
    if (it == m_entries.end()) return false;
    // Erasing keeps the order of the remaining entries, which List relies on.
    m_entries.erase(it);
    return true;
}

}  // namespace vsl::core
