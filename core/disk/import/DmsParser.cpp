#include "core/disk/import/DmsParser.h"

#include "app/services/Logger.h"
#include "core/disk/import/DmsArchive.h"
#include "core/disk/import/DmsConverter.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

namespace vsl::core {

namespace {

// Far above any real archive (84 tracks of 32,000 bytes), so a huge file cannot exhaust memory.
constexpr std::streamsize kMaxDmsFileBytes = 16 * 1024 * 1024;

uint32_t Be24(const uint8_t* p)
{
    return (uint32_t(p[0]) << 16) | (uint32_t(p[1]) << 8) | uint32_t(p[2]);
}

uint32_t Be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | Be24(p + 1);
}

}  // namespace

bool UnpackDmsRle(const uint8_t* in, size_t inLength, uint8_t* out, size_t outLength)
{
    size_t i = 0;
    size_t o = 0;
    while (o < outLength) {
        if (i >= inLength) {
            return false;
        }
        const uint8_t a = in[i++];
        if (a != 0x90) {
            out[o++] = a;
            continue;
        }
        if (i >= inLength) {
            return false;
        }
        const uint8_t count = in[i++];
        if (count == 0) {
            out[o++] = 0x90;
            continue;
        }
        if (i >= inLength) {
            return false;
        }
        const uint8_t value = in[i++];
        size_t run = count;
        if (count == 0xFF) {
            if (inLength - i < 2) {
                return false;
            }
            run = (size_t(in[i]) << 8) | in[i + 1];
            i += 2;
        }
        if (run > outLength - o) {
            return false;
        }
        std::fill_n(out + o, run, value);
        o += run;
    }
    return true;
}

uint16_t UnpackTrack(uint8_t* packed, uint8_t* out, uint16_t firstStageLength, uint16_t unpackedLength, uint8_t mode,
                     uint8_t flags)
{
    (void)firstStageLength;
    (void)flags;
    if (unpackedLength > kDmsMaxTrackBytes) {
        return 2;
    }
    switch (mode) {
    case 0: std::copy_n(packed, unpackedLength, out); return 0;
    case 1: return UnpackDmsRle(packed, kDmsMaxTrackBytes, out, unpackedLength) ? 0 : 14;
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
        // The LZ and Huffman stages are left to the xdms program (DmsConverter).
        return 14;
    default: return 15;
    }
}

DmsInfo DmsParser::Parse(const std::string& path)
{
    const std::string name = std::filesystem::path(path).filename().string();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        Logger::Log(LogLevel::Error, "Could not open DMS file: {}", path);
        DmsInfo info;
        info.name = name;
        return info;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(kMaxDmsFileBytes));
    in.read(reinterpret_cast<char*>(bytes.data()), kMaxDmsFileBytes);
    bytes.resize(static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    return ParseBuffer(bytes, name);
}

DmsInfo DmsParser::ParseBuffer(const std::vector<uint8_t>& bytes, const std::string& name)
{
    DmsInfo info;
    info.name = name;
    if (bytes.size() < kDmsHeaderBytes || !DmsArchive::HasMagic(bytes)) {
        return info;
    }
    const uint8_t* h = bytes.data();
    info.valid = true;
    info.generalInfo = DmsArchive::Be16(h + 10);
    info.registered = (info.generalInfo & 0x0080) != 0;
    info.creationDate = static_cast<std::time_t>(Be32(h + 12));
    info.lowestTrack = DmsArchive::Be16(h + 16);
    info.highestTrack = DmsArchive::Be16(h + 18);
    info.packedSize = Be24(h + 21);
    info.unpackedSize = Be24(h + 25);
    info.creatorVersion = DmsArchive::Be16(h + 46);
    info.diskType = DmsArchive::Be16(h + 50);
    info.compressionMode = DmsArchive::Be16(h + 52);
    info.headerCrc = DmsArchive::Be16(h + 54);

    auto scratch = std::make_unique<uint8_t[]>(kDmsMaxTrackBytes);
    auto output = std::make_unique<uint8_t[]>(kDmsMaxTrackBytes);
    DmsArchive::ForEachTrack(bytes, [&](const DmsRawTrack& t) {
        if (t.number == kDmsFileIdTrack || t.number == kDmsBannerTrack) {
            // memset, not a byte loop: an archive may hold many text tracks, each clearing 32 KB.
            std::memset(scratch.get(), 0, kDmsMaxTrackBytes);
            std::copy_n(t.data, t.packedLength, scratch.get());
            std::memset(output.get(), 0, t.unpackedLength);
            std::string& text = t.number == kDmsFileIdTrack ? info.fileIdDiz : info.banner;
            std::string& failure = t.number == kDmsFileIdTrack ? info.fileIdFailure : info.bannerFailure;
            if (UnpackTrack(scratch.get(), output.get(), t.firstStageLength, t.unpackedLength, t.mode, t.flags) == 0) {
                text.assign(reinterpret_cast<const char*>(output.get()), t.unpackedLength);
                failure.clear();
            } else if (t.mode >= 2 && t.mode <= 6) {
                std::string reason;
                if (auto unpacked = DmsConverter::UnpackTextRecord(t, reason)) {
                    text = std::move(*unpacked);
                    failure.clear();
                } else {
                    failure = fmt::format("It is packed with mode {} and could not be unpacked: {}.", t.mode, reason);
                }
            } else if (t.mode <= 1) {
                failure = "Its stored bytes are damaged: they do not unpack to its length.";
            } else {
                failure = fmt::format("It is packed with mode {}, which no DMS program writes.", t.mode);
            }
            return;
        }
        DmsTrackInfo row;
        row.number = t.number;
        row.packedLength = t.packedLength;
        row.unpackedLength = t.unpackedLength;
        row.mode = t.mode;
        row.unpackedChecksum = t.unpackedChecksum;
        row.headerCrc = t.headerCrc;
        row.dataCrc = t.dataCrc;
        row.flags = t.flags;
        info.tracks.push_back(row);
    });
    return info;
}

}  // namespace vsl::core
