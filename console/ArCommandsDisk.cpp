// The disk in DF0 as an ADF image from the console: RT, RS and RB copy tracks, sectors or bytes of it
// into guest memory, WT, WDS and WDB write guest memory back into it, and BOOTCHK, DATACHK and BAMCHK
// recompute the checksum of a boot, data or bitmap block edited in memory, so it can be written back
// valid. The image is reached through the host record only; the console never holds it.

#include "console/ArCommandInterpreter.h"
#include "console/ArText.h"
#include "core/disk/amigafs/Checksum.h"

#include <fmt/format.h>

namespace vsl::core {

namespace {

constexpr uint32_t kTrackBytes = 5632;
constexpr uint32_t kSectorBytes = 512;
constexpr uint32_t kDiskBytes = 901120;

// What differs between the track, sector and byte forms of the disk commands.
struct DiskUnit {
    uint32_t size;
    const char* readUsage;
    const char* writeUsage;
    const char* startError;
    const char* readRangeError;
    const char* writeRangeError;
    const char* writeDone;
};

const DiskUnit& UnitOf(uint32_t size)
{
    static const DiskUnit kTrack{kTrackBytes,
                                 "Usage: RT <track> (<num-tracks> <dest-addr>)",
                                 "Usage: WT <track> <num-tracks> <src-addr>",
                                 "Error: bad track (0-!159)",
                                 "Error: track range exceeds disk (0-!159)",
                                 "Error: track range exceeds disk (0-!159)",
                                 "Wrote {} track(s) from ${:08X}"};
    static const DiskUnit kSector{kSectorBytes,
                                  "Usage: RS <sector> (<num-sectors> <dest-addr>)",
                                  "Usage: WDS <sector> <num-sectors> <src-addr>",
                                  "Error: bad sector (0-!1759)",
                                  "Error: sector range exceeds disk (0-!1759)",
                                  "Error: sector range exceeds disk (0-!1759)",
                                  "Wrote {} sector(s) from ${:08X}"};
    static const DiskUnit kByte{1,
                                "Usage: RB <offset> (<num-bytes> <dest-addr>)",
                                "Usage: WDB <offset> <num-bytes> <src-addr>",
                                "Error: bad offset (0-!901119)",
                                "Error: range exceeds disk size (0-!901119)",
                                "Error: range exceeds disk size",
                                "Wrote {} byte(s) from ${:08X}"};
    return size == kTrackBytes ? kTrack : size == kSectorBytes ? kSector : kByte;
}

}  // namespace

uint32_t ArCommandInterpreter::AllocateDiskBuffer(uint32_t size) const
{
    if (m_memory == nullptr) return 0;
    const ArMemoryAccess::Region* best = nullptr;
    for (const ArMemoryAccess::Region& region : m_memory->Regions())
        if (region.writable && region.size >= size && (best == nullptr || region.size > best->size)) best = &region;
    if (best == nullptr) return 0;
    const uint64_t rounded = (uint64_t(size) + kSectorBytes - 1) / kSectorBytes * kSectorBytes;
    const uint64_t top = uint64_t(best->base) + best->size;
    // A region smaller than the rounded size still gets its own base rather than an address below it.
    const uint64_t address = top >= rounded ? (top - rounded) / kSectorBytes * kSectorBytes : 0;
    return uint32_t(std::max<uint64_t>(address, best->base));
}

bool ArCommandInterpreter::DiskRangeUsable(bool available, const char* what, uint32_t offset, uint32_t length)
{
    if (!available) {
        Error(fmt::format("Error: disk {} not available", what));
        return false;
    }
    if (uint64_t(offset) + length > kDiskBytes) {
        Error("Error: range exceeds disk size");
        return false;
    }
    if (m_host.isDiskInserted && !m_host.isDiskInserted(0)) {
        Error("Error: no disk in DF0");
        return false;
    }
    return true;
}

bool ArCommandInterpreter::DiskReadRange(uint32_t offset, uint32_t length, uint32_t destination)
{
    if (!DiskRangeUsable(bool(m_host.readDiskTrack), "read", offset, length)) return false;
    std::vector<uint8_t> track(kTrackBytes);
    while (length > 0) {
        const int number = int(offset / kTrackBytes);
        // A short track (no disk, another format) fails like a refused read rather than copying zeros.
        if (m_host.readDiskTrack(0, number, track.data(), int(track.size())) < int(kTrackBytes)) {
            Error(fmt::format("Error: track {} read failed", number));
            return false;
        }
        const uint32_t within = offset % kTrackBytes;
        const uint32_t piece = std::min(length, kTrackBytes - within);
        std::string error;
        if (m_memory == nullptr || !m_memory->Write(destination, track.data() + within, piece, error)) {
            Error("Error: " + (m_memory == nullptr ? std::string("NO MEMORY") : error));
            return false;
        }
        offset += piece;
        destination += piece;
        length -= piece;
    }
    return true;
}

bool ArCommandInterpreter::DiskWriteRange(uint32_t offset, uint32_t length, uint32_t source)
{
    if (!DiskRangeUsable(bool(m_host.writeDiskBytes), "write", offset, length)) return false;
    std::vector<uint8_t> bytes(length);
    if (m_memory == nullptr || m_memory->Read(source, bytes.data(), length, nullptr) < length) {
        Error("Error: source range unmapped");
        return false;
    }
    if (!m_host.writeDiskBytes(0, offset, bytes.data(), length)) {
        Error("Error: disk write failed");
        return false;
    }
    return true;
}

std::optional<uint32_t> ArCommandInterpreter::ParseDiskAddr(const std::string& text) const
{
    if (text.empty()) return std::nullopt;
    const char kind = char(std::toupper(static_cast<unsigned char>(text[0])));
    if ((kind == 'S' || kind == 'T') && text.size() > 1) {
        const std::optional<uint32_t> n = ParseNumber(text.substr(1));
        if (!n || m_diskBufferAddress == 0) return std::nullopt;
        return uint32_t(m_diskBufferAddress + *n * (kind == 'T' ? kTrackBytes : kSectorBytes));
    }
    return ParseNumber(text);
}

void ArCommandInterpreter::CmdDiskRead(const std::string& args, uint32_t unitSize)
{
    if (!RequireRunning()) return;
    if (!m_host.readDiskTrack) {
        Error("Error: disk read not available");
        return;
    }
    const DiskUnit& unit = UnitOf(unitSize);
    const uint32_t units = kDiskBytes / unit.size;
    const std::vector<std::string> tokens = Tokenize(args);
    if (tokens.empty()) {
        Error(unit.readUsage);
        return;
    }
    const std::optional<uint32_t> start = ParseNumber(tokens[0]);
    if (!start || *start >= units) {
        Error(unit.startError);
        return;
    }
    uint32_t count = unit.size == 1 ? kSectorBytes : 1;
    if (tokens.size() == 1 && uint64_t(*start) + count > units) {
        Error(unit.readRangeError);
        return;
    }
    if (tokens.size() >= 2) {
        const std::optional<uint32_t> typed = ParseNumber(tokens[1]);
        if (!typed || *typed == 0) {
            Error("Error: bad count");
            return;
        }
        if (uint64_t(*start) + *typed > units) {
            Error(unit.readRangeError);
            return;
        }
        count = *typed;
    }
    const uint32_t bytes = count * unit.size;
    uint32_t destination = 0;
    if (tokens.size() >= 3) {
        const std::optional<uint32_t> address = ParseNumber(tokens[2]);
        if (!address) {
            Error("Error: bad address");
            return;
        }
        destination = *address;
    } else {
        destination = AllocateDiskBuffer(bytes);
        if (destination == 0) {
            Error("Error: no memory for buffer");
            return;
        }
        m_diskBufferAddress = destination;
    }
    if (!DiskReadRange(*start * unit.size, bytes, destination)) return;
    StateChanged();
    if (unit.size == 1)
        Info(fmt::format("Offset ${:06X} \u2192 ${:08X} ({} bytes)", *start, destination, bytes));
    else
        Info(fmt::format("{} {}-{} \u2192 ${:08X} ({} bytes)", unit.size == kTrackBytes ? "Track" : "Sector", *start,
                         *start + count - 1, destination, bytes));
}

void ArCommandInterpreter::CmdDiskWrite(const std::string& args, uint32_t unitSize)
{
    if (!RequireRunning()) return;
    if (!m_host.writeDiskBytes) {
        Error("Error: disk write not available");
        return;
    }
    const DiskUnit& unit = UnitOf(unitSize);
    const uint32_t units = kDiskBytes / unit.size;
    const std::vector<std::string> tokens = Tokenize(args);
    if (tokens.size() < 3) {
        Error(unit.writeUsage);
        return;
    }
    const std::optional<uint32_t> start = ParseNumber(tokens[0]);
    if (!start || *start >= units) {
        Error(unit.startError);
        return;
    }
    const std::optional<uint32_t> count = ParseNumber(tokens[1]);
    if (!count || *count == 0) {
        Error("Error: bad count");
        return;
    }
    if (uint64_t(*start) + *count > units) {
        Error(unit.writeRangeError);
        return;
    }
    const std::optional<uint32_t> source = ParseDiskAddr(tokens[2]);
    if (!source) {
        Error("Error: bad address (use hex addr, T<track>, or S<sector>)");
        return;
    }
    if (!DiskWriteRange(*start * unit.size, *count * unit.size, *source)) return;
    StateChanged();
    Info(fmt::format(fmt::runtime(unit.writeDone), *count, *source));
}

void ArCommandInterpreter::CmdBlockChecksum(const std::string& args, int kind)
{
    struct BlockKind {
        const char* usage;
        uint32_t size;
        uint32_t checksumOffset;
        const char* done;
    };
    static const BlockKind kKinds[] = {
        {"Usage: BOOTCHK <addr>", 2 * kSectorBytes, 4, "Bootblock checksum fixed: ${:08X}"},
        {"Usage: DATACHK <addr>", kSectorBytes, 20, "Data block checksum fixed: ${:08X}"},
        {"Usage: BAMCHK <addr>", kSectorBytes, 0, "Bitmap checksum fixed: ${:08X}"},
    };
    const BlockKind& block = kKinds[kind];
    if (!RequireRunning()) return;
    const std::vector<std::string> tokens = Tokenize(args);
    if (tokens.empty()) {
        Error(block.usage);
        return;
    }
    const std::optional<uint32_t> address = ParseNumber(tokens[0]);
    if (!address) {
        Error("Error: bad address");
        return;
    }
    std::vector<uint8_t> bytes(block.size);
    if (m_memory == nullptr || m_memory->Read(*address, bytes.data(), bytes.size(), nullptr) < bytes.size()) {
        Error("Error: range unmapped");
        return;
    }
    const uint32_t checksum = kind == 0 ? amigafs::BootBlockChecksum(bytes.data())
                                        : amigafs::NormalChecksum(bytes.data(), block.checksumOffset);
    for (int i = 0; i < 4; ++i) bytes[block.checksumOffset + size_t(i)] = uint8_t(checksum >> (24 - 8 * i));
    std::string error;
    if (!m_memory->Write(*address, bytes.data(), bytes.size(), error)) {
        Error("Error: " + error);
        return;
    }
    StateChanged();
    Info(fmt::format(fmt::runtime(block.done), checksum));
}

}  // namespace vsl::core
