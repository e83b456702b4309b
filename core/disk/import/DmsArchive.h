#pragma once
// Walks the raw layout of a DMS archive held in memory: the 56-byte header and the track records
// that follow. Shared by the information reader and the converter; it checks lengths, not CRCs.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace vsl::core {

inline constexpr size_t kDmsHeaderBytes = 56;
inline constexpr size_t kDmsTrackHeaderBytes = 20;

struct DmsRawTrack {
    uint16_t number = 0;
    uint16_t packedLength = 0;
    uint16_t firstStageLength = 0;
    uint16_t unpackedLength = 0;
    uint8_t flags = 0;
    uint8_t mode = 0;
    uint16_t unpackedChecksum = 0;
    uint16_t dataCrc = 0;
    uint16_t headerCrc = 0;
    const uint8_t* header = nullptr;  // the 20 header bytes
    const uint8_t* data = nullptr;    // packedLength bytes
};

class DmsArchive {
public:
    DmsArchive() = delete;

    static bool HasMagic(const std::vector<uint8_t>& bytes);
    static uint16_t Be16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }

    // Real archives hold some 80 to 90 records; more than this is a hostile file.
    static constexpr size_t kMaxTrackRecords = 1024;

    // Calls `visit` for each well-formed track in file order; stops at the end of the data, at the
    // first record without "TR", with a length above 32,000, or with data running past the end, and
    // after kMaxTrackRecords records. Returns the offset at which the walk stopped.
    static size_t ForEachTrack(const std::vector<uint8_t>& bytes, const std::function<void(const DmsRawTrack&)>& visit);
    // Whether the file ends before the archive does: the walk stopped (at `stop`) inside a track
    // record, or short of the packed size that the header declares.
    static bool IsCutShort(const std::vector<uint8_t>& bytes, size_t stop);
    static uint32_t Be32(const uint8_t* p) { return (uint32_t(Be16(p)) << 16) | Be16(p + 2); }

    // CRC-16 (reflected polynomial 0xA001, start 0) as the archive's header and data CRCs use it.
    static uint16_t Crc16(const uint8_t* data, size_t length);
    // 16-bit sum of the unpacked bytes.
    static uint16_t Checksum(const uint8_t* data, size_t length);
};

}  // namespace vsl::core
