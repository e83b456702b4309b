#pragma once
// An AmigaDOS executable's hunks paired with the segments the loader put them in (the k-th code, data
// or BSS hunk in the k-th segment), and the translation between a runtime address and the position of
// that very byte in the file, both ways. A code or data hunk's bytes follow its id and size longs in
// the file; a BSS hunk, and the part of a hunk the loader allocates beyond its stored bytes, have no
// bytes in the file.
//
// Threading: none of its own; a value built for one question.

#include "core/debug/AmigaSegment.h"
#include "core/disk/content/HunkParser.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace vsl::core {

struct HunkPlacement {
    size_t record = 0;                      // index among the parser's records
    const HunkInfo* hunk = nullptr;         // the parser's record
    std::optional<uint32_t> contentOffset;  // file position of the first stored byte; none for BSS
    std::optional<AmigaSegment> segment;    // where it was loaded; none when the process has fewer
};

// Where an address or a file position lies: the record, the offset into the hunk, and the other side
// when it has one.
struct HunkLocation {
    size_t record = 0;
    uint32_t hunkOffset = 0;
    std::optional<uint32_t> fileOffset;  // addressToFile: none when the byte is not stored in the file
    uint32_t address = 0;                // fileToAddress
};

class HunkSegmentMap {
public:
    HunkSegmentMap(const HunkParseResult& parsed, const std::vector<AmigaSegment>& segments);

    // One entry per loadable (code, data, BSS) record, in file order.
    const std::vector<HunkPlacement>& Loadable() const { return m_loadable; }
    // The placement of a parser record; null for a record that is not loadable.
    const HunkPlacement* PlacementOf(size_t record) const;

    std::optional<HunkLocation> AddressToFile(uint32_t address) const;
    std::optional<HunkLocation> FileToAddress(uint32_t fileOffset) const;

private:
    std::vector<HunkPlacement> m_loadable;
};

}  // namespace vsl::core
