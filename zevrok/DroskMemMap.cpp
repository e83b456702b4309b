/*
 * Reads a big-endian table of memory owners through a read callback, then lays each memory
 * header's range out as spans that are free (kind 0), owned (1) or neither (2). ReadDroskMemMap
 * sorts the entries it accepts, and LayOutDroskMemory refers to them by index. The spans therefore
 * make sense only beside the same table in the same order.
 */
#include "zevrok/DroskMemMap.h"

#include "core/disk/amigafs/Endian.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace vsl::core {

using amigafs::GetBE16;
using amigafs::GetBE32;

std::string DroskMemMapEntry::Label() const
{
    return !Named() && owner != 0 ? fmt::format("{}:{}", owner, name) : name;
}

// Returns 1 with an empty table when it is rejected, 0 for a steady copy, and 2 when the table is
// filled but may mix old and new entries.
int ReadDroskMemMap(const ZevrokRead& read, const std::vector<ZevrokRam>& rams, uint32_t address,
                    DroskMemMapTable& table)
{
    table = DroskMemMapTable();
    uint8_t h[24];
    if (!ReadStruct(read, rams, address, h, sizeof h)) return 1;
    const uint16_t capacity = GetBE16(h + 8);
    const uint16_t count = GetBE16(h + 10);
    const uint16_t peak = GetBE16(h + 12);
    if (std::memcmp(h, "MMAP", 4) != 0 || GetBE16(h + 4) != 1 || GetBE16(h + 6) != 32 || capacity < 1 ||
        capacity > 4096 || count > capacity || peak > capacity)
        return 1;
    // The header and every slot must lie in one RAM range; only the used slots are read.
    if (!RamHolds(rams, address, 24 + uint32_t(capacity) * 32)) return 1;
    std::vector<uint8_t> raw(size_t(count) * 32);
    if (count > 0 && !read(address + 24, raw.data(), static_cast<uint32_t>(raw.size()))) return 1;
    uint8_t again[24];
    const uint16_t generation = GetBE16(h + 16);
    // The header is read again after the slots, so a change during the copy shows. Generation 6
    // both times is steady; 6 then 8, an odd 7, or a failed second read counts as changing.
    const bool changing = !read(address, again, sizeof again) || GetBE16(again + 16) != generation || (generation & 1);
    for (uint16_t i = 0; i < count; ++i) {
        const uint8_t* e = raw.data() + 32 * i;
        DroskMemMapEntry entry;
        entry.address = GetBE32(e);
        entry.size = GetBE32(e + 4);
        // The sum is 64-bit so it cannot wrap; an entry may end exactly at 4 GiB. Skipped entries
        // still count in table.count, which can exceed entries.size().
        if (entry.size == 0 || uint64_t(entry.address) + entry.size > 0x100000000ull) continue;
        entry.owner = GetBE16(e + 8);
        entry.kind = e[10];
        entry.flags = e[11];
        // A name may fill all 20 bytes without a terminator.
        for (int c = 0; c < 20 && e[12 + c] != 0; ++c) {
            const uint8_t b = e[12 + c];
            entry.name += b >= 0x20 && b <= 0x7E ? static_cast<char>(b) : '.';
        }
        table.entries.push_back(std::move(entry));
    }
    std::stable_sort(table.entries.begin(), table.entries.end(),
                     [](const DroskMemMapEntry& a, const DroskMemMapEntry& b) { return a.address < b.address; });
    table.present = true;
    table.address = address;
    table.version = 1;
    table.capacity = capacity;
    table.count = count;
    table.peak = peak;
    table.dropped = GetBE16(h + 14);
    table.generation = generation;
    table.changes = GetBE32(h + 20);
    table.changing = changing;
    return changing ? 2 : 0;
}

// Produces one row per header with a non-empty range, its spans in address order.
std::vector<DroskMemRegion> LayOutDroskMemory(const std::vector<DroskMemHeader>& headers, const DroskMemMapTable& table)
{
    std::vector<DroskMemRegion> rows;
    for (const DroskMemHeader& header : headers) {
        if (header.lower >= header.upper) continue;
        DroskMemRegion region;
        region.name = header.name;
        region.chip = (header.attributes & 2) != 0;
        region.lower = header.lower;
        region.upper = header.upper;
        region.free = header.free;
        std::vector<DroskMemSpan> frees, owned;
        for (const DroskMemChunk& chunk : header.chunks) {
            // Clipped to the header in 64 bits, so a chunk near the top of the address space does
            // not wrap.
            const uint64_t start = std::max<uint64_t>(chunk.address, header.lower);
            const uint64_t end = std::min<uint64_t>(uint64_t(chunk.address) + chunk.size, header.upper);
            if (start >= end) continue;
            frees.push_back({static_cast<uint32_t>(start), static_cast<uint32_t>(end), 0, -1});
            ++region.freeChunks;
            region.largestFree = std::max(region.largestFree, static_cast<uint32_t>(end - start));
        }
        for (size_t i = 0; i < table.entries.size(); ++i) {
            const DroskMemMapEntry& entry = table.entries[i];
            const uint64_t start = std::max<uint64_t>(entry.address, header.lower);
            const uint64_t end = std::min<uint64_t>(uint64_t(entry.address) + entry.size, header.upper);
            if (start >= end) continue;
            owned.push_back({static_cast<uint32_t>(start), static_cast<uint32_t>(end), 1, static_cast<int32_t>(i)});
            // Counts an entry once however many free chunks it meets; ends are exclusive, so
            // merely touching is no overlap.
            if (std::any_of(frees.begin(), frees.end(),
                            [&](const DroskMemSpan& f) { return start < f.end && end > f.start; }))
                ++region.overlaps;
        }
        auto byStart = [](const DroskMemSpan& a, const DroskMemSpan& b) { return a.start < b.start; };
        std::stable_sort(frees.begin(), frees.end(), byStart);
        std::stable_sort(owned.begin(), owned.end(), byStart);
        uint32_t cursor = header.lower;
        // Fills from cursor to gapEnd with owned and untracked spans. From 100 to 200, with
        // entries 120 to 150 and 140 to 160, it gives untracked to 120, the first entry to 150,
        // the second to 160 and untracked to 200.
        auto fillGap = [&](uint32_t gapEnd) {
            for (const DroskMemSpan& e : owned) {
                if (e.end <= cursor || e.start >= gapEnd) continue;
                if (e.start > cursor) region.spans.push_back({cursor, e.start, 2, -1});
                const uint32_t from = std::max(e.start, cursor);
                const uint32_t to = std::min(e.end, gapEnd);
                region.spans.push_back({from, to, 1, e.owner});
                cursor = to;
            }
            if (cursor < gapEnd) region.spans.push_back({cursor, gapEnd, 2, -1});
            cursor = std::max(cursor, gapEnd);
        };
        // Free chunks win over entries: each is added whole, and entries fill only the gaps
        // between.
        for (const DroskMemSpan& f : frees) {
            if (f.start > cursor) fillGap(f.start);
            region.spans.push_back(f);
            cursor = std::max(cursor, f.end);
        }
        fillGap(header.upper);
        // Summed from the spans, so overlapping entries are not counted twice.
        for (const DroskMemSpan& s : region.spans) {
            if (s.kind == 1) region.allocated += s.end - s.start;
            if (s.kind == 2) region.untracked += s.end - s.start;
        }
        rows.push_back(std::move(region));
    }
    return rows;
}

}  // namespace vsl::core
