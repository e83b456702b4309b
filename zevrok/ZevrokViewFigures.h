#pragma once
// The figures the tracker's windows write the same way everywhere: byte counts with a "," before
// every group of three digits, song times as minutes, seconds and hundredths, packed-to-unpacked
// ratios, packer names, a disk sector's cylinder and head, and the kind of memory an address is in.
//
// Threading: free functions without state.

#include "zevrok/DroskMemMap.h"
#include "zevrok/ZevrokCheck.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::core {

// 1234567 -> "1,234,567".
std::string ZevrokBytesText(uint64_t value);
// "MM:SS.hh" of song frames at fps frames a second (50 when fps is 0 or below); minutes grow
// without a limit.
std::string ZevrokSongTime(uint32_t frames, int fps);
// "raw" when equal, "" when unpacked is 0 and packed is not, else packed as a whole percentage.
std::string ZevrokRatioText(uint64_t packed, uint64_t unpacked);
// "ZX0" for "zx0", "LZ4" for "lz4", anything else as it stands.
std::string ZevrokPackerName(const std::string& packer);
// "cylinder.head" of a sector on a double-sided disk of sectorsPerTrack sectors a track (11 when
// 0). The cylinder stays on the disk's 80 cylinders: a sector past the end reads as the last one.
std::string ZevrokSectorPlace(uint32_t sector, uint32_t sectorsPerTrack);
// "slow" for $C00000-$D7FFFF, "chip" below $200000, else "fast".
const char* ZevrokMemoryKind(uint32_t address);

// The memory window's allocation table sorted stably by a column: 0 owner, 1 label (bytewise),
// 2 address, 3 size, 4 memory kind; the rows are indices into entries.
enum class ZevrokMemoryColumn { Owner = 0, Name = 1, Address = 2, Size = 3, Memory = 4 };
std::vector<size_t> ZevrokSortAllocations(const std::vector<DroskMemMapEntry>& entries, ZevrokMemoryColumn column,
                                          bool descending);

// The music window's totals over the samples that carry codec data and that the song plays: how
// many, how many 4-bit, the bytes the samples take as chosen, the bytes the 4-bit ones save (a
// larger delta saves nothing) and the size with every sample 8-bit.
struct ZevrokSampleTotals {
    int samples = 0, fourBit = 0;
    uint64_t bytes = 0, saved = 0, allEightBit = 0;
};
ZevrokSampleTotals ZevrokCountSamples(const std::vector<ZevrokSampleInfo>& samples);
// The music window's setting index of a setting text: "4bit" 2, "8bit" 1, anything else 0 (Auto).
int ZevrokSettingIndex(const std::string& setting);

}  // namespace vsl::core
