#pragma once
// A demo disk read with the production's disk map: the directory header and every entry, how each
// stored block is packed (the slice format: a 4-byte head per slice, zx0 or lz4), the blocks grouped
// into runs and kind totals, the named regions placed, and every oddity as a whole-sentence warning.
// The image is never changed.
//
// Threading: plain values and free functions; LoadZevrokDiskMap reads the file on the caller's thread.

#include "zevrok/ZevrokDiskLayout.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::core {

class ZevrokPack;

struct ZevrokDiskRegion {
    std::string name;
    std::string text;
    uint32_t first = 0;
    uint32_t count = 0;
    bool fromEntries = false;
};

struct ZevrokDiskHeaderValue {
    size_t field = 0;  // index into the layout's header fields
    uint32_t value = 0;
    std::string text;
};

struct ZevrokDiskEntry {
    uint32_t index = 0, sector = 0, packed = 0, unpacked = 0, sectors = 0;
    int32_t kind = 0;
    std::string label;
    uint32_t streamOffset = 0;
    bool fits = false;
    std::string packer;
    int32_t slices = 0;
    bool packerOk = true;
};

struct ZevrokDiskRun {
    uint32_t firstEntry = 0, lastEntry = 0;
    int32_t kind = 0;
    std::string label;
    uint32_t firstSector = 0, endSector = 0;
    uint32_t entries = 0;
    uint64_t packed = 0, unpacked = 0;
    std::string packer;
    bool packerOk = true;
};

struct ZevrokDiskKindTotal {
    int32_t kind = 0;
    std::string label, text, declaredPacker, foundPacker;
    uint32_t entries = 0, sectors = 0;
    uint64_t packed = 0, unpacked = 0;
};

struct ZevrokDiskMap {
    bool ok = false;
    std::string error;
    std::vector<std::string> warnings;
    std::vector<ZevrokDiskRegion> regions;
    std::vector<ZevrokDiskHeaderValue> header;
    std::vector<ZevrokDiskEntry> entries;
    std::vector<ZevrokDiskRun> runs;
    std::vector<ZevrokDiskKindTotal> kinds;
    uint32_t usedEnd = 0;
};

struct ZevrokDiskMapLoad {
    bool specParsed = false;
    bool noMap = false;  // the document keeps no "disk" map: nothing is wrong, there is only nothing to show
    ZevrokDiskLayout spec;
    ZevrokDiskMap map;
    std::string error;
};

// Larger disk images are refused before they are read.
inline constexpr uint64_t kZevrokMaxDiskBytes = 64ull << 20;

ZevrokDiskMapLoad LoadZevrokDiskMap(const ZevrokPack* pack, const std::string& noPackReason,
                                    const std::string& imagePath);
ZevrokDiskMap ReadZevrokDiskMap(const ZevrokDiskLayout& spec, const std::vector<uint8_t>& image);
// "zx0", "lz4", "mixed", "none" or "?"; slices (may be null) gets the slice count of a slice sequence.
std::string ZevrokDetectPacker(const ZevrokDiskLayout& spec, const uint8_t* bytes, uint32_t length, uint32_t unpacked,
                               int* slices);

}  // namespace vsl::core
