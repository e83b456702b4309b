/*
 * Checks a compiled key table and copies it into tracks, each with its own keys, and a list of
 * spans, so the record does not refer to the input bytes afterwards. Tracks in the file name a
 * stretch of one shared key table by first index and count. Table ends are checked before any
 * record is read. A false return can leave some fields filled, so use the record only after true.
 */
#include "zevrok/ZevrokBin.h"

#include "core/disk/amigafs/Endian.h"

#include <cstring>

namespace vsl::core {

using amigafs::GetBE16;
using amigafs::GetBE32;

namespace {

// Always returns false, so a failed check can report and leave in one statement; error may be
// null.
bool Fail(std::string* error, const char* message)
{
    if (error != nullptr) *error = message;
    return false;
}

}  // namespace

bool ZevrokBin::Parse(const uint8_t* data, size_t size, std::string* error)
{
    *this = ZevrokBin();
    // The size test precedes the comparison and also covers the fixed header reads below, the last
    // of which ends at byte 40.
    if (data == nullptr || size < kHeaderBytes || std::memcmp(data, "ZEV1", 4) != 0 || GetBE16(data + 4) != 3)
        return Fail(error, "not an zevrok.bin (ZEV1, version 3)");
    manifest = GetBE32(data + 8);
    songDigest = GetBE32(data + 12);
    rows = GetBE16(data + 16);
    frames = GetBE16(data + 22);
    mainDigest = GetBE32(data + 36);
    // Counts and offsets are widened to 64 bits so that the sums below cannot wrap: a track table
    // at 40 with 2 tracks needs 40 + 24 = 64 bytes.
    const uint64_t trackCount = GetBE16(data + 6);
    const uint64_t keyCount = GetBE16(data + 18);
    const uint64_t spanCount = GetBE16(data + 20);
    const uint64_t trackTable = GetBE32(data + 24);
    const uint64_t keyTable = GetBE32(data + 28);
    const uint64_t spanTable = GetBE32(data + 32);
    if (trackTable + 12 * trackCount > size || keyTable + 8 * keyCount > size || spanTable + 8 * spanCount > size)
        return Fail(error, "zevrok.bin: a table runs past the end of the file");
    tracks.reserve(trackCount);
    for (uint64_t t = 0; t < trackCount; ++t) {
        const uint8_t* record = data + trackTable + 12 * t;
        const uint64_t first = GetBE16(record);
        const uint64_t count = GetBE16(record + 2);
        // The key table is already known to fit the file, so this bound covers every key read
        // below: first 10 with count 5 needs at least 15 keys.
        if (first + count > keyCount) return Fail(error, "zevrok.bin: a track's keys run past the key table");
        ZevrokBinTrack track;
        track.type = record[4];
        track.group = record[5];
        track.fallback = GetBE32(record + 8);
        track.keys.reserve(count);
        for (uint64_t k = first; k < first + count; ++k) {
            const uint8_t* key = data + keyTable + 8 * k;
            // The order differs from the file's: the place, byte 3, comes last, after the value.
            track.keys.push_back(ZevrokKey{GetBE16(key), key[2], GetBE32(key + 4), key[3]});
        }
        tracks.push_back(std::move(track));
    }
    spans.reserve(spanCount);
    for (uint64_t s = 0; s < spanCount; ++s) {
        const uint8_t* span = data + spanTable + 8 * s;
        spans.push_back(ZevrokBinSpan{GetBE16(span), GetBE16(span + 2), GetBE16(span + 4)});
    }
    return true;
}

}  // namespace vsl::core
