/*
 * Turns raw numbers into the short texts and totals that the views show, and sorts and sums the
 * lists behind them. The functions are independent and keep no state. Zero divisors, such as a
 * missing frame rate or track size, are caught before any division.
 */
#include "zevrok/ZevrokViewFigures.h"

#include <fmt/format.h>

#include <algorithm>
#include <numeric>

namespace vsl::core {

std::string ZevrokBytesText(uint64_t value)
{
    const std::string digits = std::to_string(value);
    std::string text;
    // A comma goes in wherever a multiple of three digits remains: 1234567 becomes 1,234,567.
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text;
}

std::string ZevrokSongTime(uint32_t frames, int fps)
{
    const uint32_t f = fps > 0 ? uint32_t(fps) : 50u;
    // The last field is hundredths of a second, not frames: 3725 frames at 50 fps give 01:14.50.
    // Minutes are not carried into hours.
    return fmt::format("{:02}:{:02}.{:02}", frames / (f * 60), (frames / f) % 60, (frames % f) * 100 / f);
}

std::string ZevrokRatioText(uint64_t packed, uint64_t unpacked)
{
    // Tested before the zero check, so 0 of 0 reads "raw" and not as an empty text.
    if (packed == unpacked) return "raw";
    if (unpacked == 0) return {};
    return fmt::format("{:.0f}%", double(packed) * 100.0 / double(unpacked));
}

std::string ZevrokPackerName(const std::string& packer)
{
    if (packer == "zx0") return "ZX0";
    if (packer == "lz4") return "LZ4";
    return packer;
}

std::string ZevrokSectorPlace(uint32_t sector, uint32_t sectorsPerTrack)
{
    // Two tracks share the first number and the last digit tells them apart: sector 25 at 11 a
    // track lies on track 2, shown as "1.0". The first number stops at 79.
    const uint32_t track = sector / (sectorsPerTrack == 0 ? 11u : sectorsPerTrack);
    return fmt::format("{}.{}", std::min<uint32_t>(track >> 1, 79), track & 1);
}

const char* ZevrokMemoryKind(uint32_t address)
{
    // This range must be tested first, since its addresses would otherwise count as "fast".
    if (address >= 0xC00000 && address <= 0xD7FFFF) return "slow";
    return address < 0x200000 ? "chip" : "fast";
}

std::vector<size_t> ZevrokSortAllocations(const std::vector<DroskMemMapEntry>& entries, ZevrokMemoryColumn column,
                                          bool descending)
{
    std::vector<size_t> rows(entries.size());
    std::iota(rows.begin(), rows.end(), size_t(0));
    // Labels are made once per entry, because the sort compares each entry many times. They exist
    // only for the Name column, the one case that reads them.
    std::vector<std::string> labels;
    if (column == ZevrokMemoryColumn::Name)
        for (const DroskMemMapEntry& e : entries) labels.push_back(e.Label());
    const auto less = [&](size_t a, size_t b) {
        const DroskMemMapEntry &x = entries[a], &y = entries[b];
        switch (column) {
        case ZevrokMemoryColumn::Owner: return x.owner < y.owner;
        case ZevrokMemoryColumn::Name: return labels[a] < labels[b];
        case ZevrokMemoryColumn::Address: return x.address < y.address;
        case ZevrokMemoryColumn::Size: return x.size < y.size;
        case ZevrokMemoryColumn::Memory:
            // Compared as strings, because comparing the char pointers would order by address and
            // not by text. The order is chip, fast, slow.
            return std::string(ZevrokMemoryKind(x.address)) < std::string(ZevrokMemoryKind(y.address));
        }
        return false;
    };
    // Descending swaps the arguments instead of negating the result, which would call equal
    // entries less than each other. Equal rows keep their original order both ways.
    std::stable_sort(rows.begin(), rows.end(),
                     [&](size_t a, size_t b) { return descending ? less(b, a) : less(a, b); });
    return rows;
}

ZevrokSampleTotals ZevrokCountSamples(const std::vector<ZevrokSampleInfo>& samples)
{
    ZevrokSampleTotals totals;
    for (const ZevrokSampleInfo& s : samples) {
        if (!s.hasCodec || !s.used) continue;
        const bool four = s.codec == "4bit";
        ++totals.samples;
        totals.fourBit += four ? 1 : 0;
        // A 4-bit sample with packed 1000 and delta4 600 adds 600 to bytes, 400 to saved and 1000
        // to allEightBit.
        totals.bytes += four ? s.delta4 : s.packed;
        // Without the comparison, a 4-bit form larger than the packed one would wrap the unsigned
        // difference.
        if (four && s.delta4 < s.packed) totals.saved += s.packed - s.delta4;
        totals.allEightBit += s.packed;
    }
    return totals;
}

int ZevrokSettingIndex(const std::string& setting)
{
    // Any other text, an empty one included, gives 0.
    return setting == "4bit" ? 2 : setting == "8bit" ? 1 : 0;
}

}  // namespace vsl::core
