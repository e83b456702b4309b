/*
 * Pairs the loadable hunks of a parsed file with the segments they were loaded to, and translates
 * between file offsets and runtime addresses. The constructor builds the pairing once; both
 * translations scan it in hunk order and take the first match.
 */
#include "core/debug/HunkSegmentMap.h"

namespace vsl::core {

namespace {

// A code or data block: its id long, its size long, then its bytes.
constexpr uint32_t kHunkContentSkip = 8;

}  // namespace

HunkSegmentMap::HunkSegmentMap(const HunkParseResult& parsed, const std::vector<AmigaSegment>& segments)
{
    for (size_t i = 0; i < parsed.hunks.size(); ++i) {
        const HunkInfo& hunk = parsed.hunks[i];
        if (hunk.type != HunkType::Code && hunk.type != HunkType::Data && hunk.type != HunkType::Bss) continue;
        HunkPlacement placement;
        placement.record = i;
        // Points into parsed.hunks, so the parse result must outlive this map and keep its hunks
        // in place.
        placement.hunk = &hunk;
        if (hunk.type != HunkType::Bss) placement.contentOffset = hunk.fileOffset + kHunkContentSkip;
        // The count of loadable hunks so far is the segment index, so other records do not shift
        // the pairing: if records 0 and 2 are loadable and 1 is not, record 2 gets segment 1.
        if (m_loadable.size() < segments.size()) placement.segment = segments[m_loadable.size()];
        m_loadable.push_back(placement);
    }
}

const HunkPlacement* HunkSegmentMap::PlacementOf(size_t record) const
{
    for (const HunkPlacement& placement : m_loadable)
        if (placement.record == record) return &placement;
    return nullptr;
}

std::optional<HunkLocation> HunkSegmentMap::AddressToFile(uint32_t address) const
{
    for (const HunkPlacement& placement : m_loadable) {
        // Segments are handed out from the front, so after the first placement without one no
        // later one has any.
        if (!placement.segment) break;
        const AmigaSegment& segment = *placement.segment;
        if (address < segment.start || address - segment.start >= segment.size) continue;
        HunkLocation location;
        location.record = placement.record;
        location.hunkOffset = address - segment.start;
        location.address = address;
        // An address past the bytes stored in the file, or in a Bss hunk, still gets a location,
        // but without a file offset.
        if (placement.contentOffset && location.hunkOffset < placement.hunk->fileSize)
            location.fileOffset = *placement.contentOffset + location.hunkOffset;
        return location;
    }
    return std::nullopt;
}

std::optional<HunkLocation> HunkSegmentMap::FileToAddress(uint32_t fileOffset) const
{
    for (const HunkPlacement& placement : m_loadable) {
        if (!placement.segment) break;
        // The lower bound is tested first so that the subtraction cannot wrap. With content at
        // 0x28, file offset 0x2C is hunk offset 4, hence the segment start plus 4.
        if (!placement.contentOffset || fileOffset < *placement.contentOffset ||
            fileOffset - *placement.contentOffset >= placement.hunk->fileSize)
            continue;
        HunkLocation location;
        location.record = placement.record;
        location.hunkOffset = fileOffset - *placement.contentOffset;
        location.fileOffset = fileOffset;
        location.address = placement.segment->start + location.hunkOffset;
        return location;
    }
    return std::nullopt;
}

}  // namespace vsl::core
