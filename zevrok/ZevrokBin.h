#pragma once
// The compiled key table "zevrok.bin" as the host reads it: the same bytes the push writes into the
// running demo's arena and its player plays from. Big-endian throughout, read field by field.
//
//   header (40 bytes): "ZEV1", u16 version 3, u16 tracks, u32 manifest, u32 song digest, u16 rows,
//   u16 keys, u16 spans, u16 frames, u32 track table, u32 key table, u32 span table, u32 main digest
//   track (12): u16 first key, u16 key count, u8 type, u8 group, 2 unread, u32 default value
//   key (8): u16 played row, u8 interpolation, u8 place in 256ths, u32 value
//   span (8): u16 first row, u16 song frame of that row, u16 frames per row, 2 unread
//
// Threading: a plain value; Parse touches nothing else.

#include "zevrok/ZevrokKey.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vsl::core {

struct ZevrokBinTrack {
    uint8_t type = 0;
    uint8_t group = 0;
    uint32_t fallback = 0;
    std::vector<ZevrokKey> keys;
};

struct ZevrokBinSpan {
    uint16_t row = 0;
    uint16_t frame = 0;
    uint16_t framesPerRow = 0;
};

struct ZevrokBin {
    static constexpr size_t kHeaderBytes = 40;

    uint32_t manifest = 0;
    uint32_t songDigest = 0;
    uint32_t mainDigest = 0;
    uint16_t rows = 0;
    uint16_t frames = 0;
    std::vector<ZevrokBinTrack> tracks;
    std::vector<ZevrokBinSpan> spans;

    // Empties the record, then fills it from the bytes; false with the failed check's message.
    bool Parse(const uint8_t* data, size_t size, std::string* error);
};

}  // namespace vsl::core
