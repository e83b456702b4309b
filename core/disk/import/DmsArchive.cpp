#include "core/disk/import/DmsArchive.h"

#include "core/disk/import/DmsParser.h"

#include <cstring>

namespace vsl::core {

bool DmsArchive::HasMagic(const std::vector<uint8_t>& bytes)
{
    return bytes.size() >= 4 && std::memcmp(bytes.data(), "DMS!", 4) == 0;
}

size_t DmsArchive::ForEachTrack(const std::vector<uint8_t>& bytes, const std::function<void(const DmsRawTrack&)>& visit)
{
    size_t pos = kDmsHeaderBytes;
    for (size_t records = 0;
         records < kMaxTrackRecords && pos <= bytes.size() && bytes.size() - pos >= kDmsTrackHeaderBytes; ++records) {
        const uint8_t* h = bytes.data() + pos;
        if (h[0] != 'T' || h[1] != 'R') {
            return pos;
        }
        DmsRawTrack t;
        t.number = Be16(h + 2);
        t.packedLength = Be16(h + 6);
        t.firstStageLength = Be16(h + 8);
        t.unpackedLength = Be16(h + 10);
        t.flags = h[12];
        t.mode = h[13];
        t.unpackedChecksum = Be16(h + 14);
        t.dataCrc = Be16(h + 16);
        t.headerCrc = Be16(h + 18);
        if (t.packedLength > kDmsMaxTrackBytes || t.firstStageLength > kDmsMaxTrackBytes ||
            t.unpackedLength > kDmsMaxTrackBytes) {
            return pos;
        }
        pos += kDmsTrackHeaderBytes;
        if (bytes.size() - pos < t.packedLength) {
            return pos - kDmsTrackHeaderBytes;
        }
        t.header = h;
        t.data = bytes.data() + pos;
        pos += t.packedLength;
        visit(t);
    }
    return pos;
}

bool DmsArchive::IsCutShort(const std::vector<uint8_t>& bytes, size_t stop)
{
    if (bytes.size() < kDmsHeaderBytes || stop > bytes.size()) {
        return false;
    }
    if (bytes.size() - kDmsHeaderBytes < Be32(bytes.data() + 20)) {
        return true;
    }
    // A record that starts there ("TR", or its first letter) with less behind it than it needs.
    const size_t left = bytes.size() - stop;
    const uint8_t* h = bytes.data() + stop;
    if (left == 0 || h[0] != 'T' || (left >= 2 && h[1] != 'R')) {
        return false;
    }
    return left < kDmsTrackHeaderBytes || left - kDmsTrackHeaderBytes < Be16(h + 6);
}

uint16_t DmsArchive::Crc16(const uint8_t* data, size_t length)
{
    uint16_t crc = 0;
    for (size_t i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int b = 0; b < 8; ++b) {
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
        }
    }
    return crc;
}

uint16_t DmsArchive::Checksum(const uint8_t* data, size_t length)
{
    uint32_t sum = 0;
    for (size_t i = 0; i < length; ++i) {
        sum += data[i];
    }
    return static_cast<uint16_t>(sum);
}

}  // namespace vsl::core
