#include "core/disk/content/HunkParser.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace vsl::core {

namespace {

constexpr uint32_t kIdMask = 0x0FFFFFFF;
constexpr uint32_t kFlagMask = 0xC0000000;

constexpr uint32_t kHunkUnit = 999;
constexpr uint32_t kHunkName = 1000;
constexpr uint32_t kHunkCode = 1001;
constexpr uint32_t kHunkData = 1002;
constexpr uint32_t kHunkBss = 1003;
constexpr uint32_t kHunkReloc32 = 1004;
constexpr uint32_t kHunkReloc16 = 1005;
constexpr uint32_t kHunkReloc8 = 1006;
constexpr uint32_t kHunkExt = 1007;
constexpr uint32_t kHunkSymbol = 1008;
constexpr uint32_t kHunkDebug = 1009;
constexpr uint32_t kHunkEnd = 1010;
constexpr uint32_t kHunkHeader = 1011;
constexpr uint32_t kHunkDrel32 = 1015;
constexpr uint32_t kHunkDrel16 = 1016;
constexpr uint32_t kHunkDrel8 = 1017;
constexpr uint32_t kHunkLib = 1018;
constexpr uint32_t kHunkReloc32Short = 1020;

// External symbol types whose entry carries the common block's size before its reference list.
constexpr uint32_t kExtCommon = 130;
constexpr uint32_t kExtRelCommon = 137;

// Exec's memory requirement bits inside an extra attribute long.
constexpr uint32_t kMemfChip = 1u << 1;
constexpr uint32_t kMemfFast = 1u << 2;

constexpr const char* kTruncated = "Truncated or corrupted executable";

uint32_t Be32(const std::vector<uint8_t>& bytes, size_t at)
{
    return (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) | (uint32_t(bytes[at + 2]) << 8) |
           uint32_t(bytes[at + 3]);
}

HunkInfo MakeEntry(uint32_t id, uint32_t offset, int32_t index, bool keepFlags)
{
    HunkInfo info;
    info.type = HunkParser::MapHunkType(id);
    info.typeName = HunkParser::GetHunkTypeName(info.type);
    info.memoryFlags = keepFlags ? (id & kFlagMask) : 0;
    info.fileOffset = offset;
    info.index = index;
    return info;
}

bool Listed(const HunkInfo& info)
{
    return info.type != HunkType::End && info.type != HunkType::Unknown;
}

// Long-format relocation lists: count, target hunk, count offsets; a zero count ends the block.
void ReadLongRelocations(SafeReader& reader, HunkInfo& info, HunkParseResult& result)
{
    while (reader.pos < reader.size) {
        const uint32_t count = reader.ReadU32BE();
        if (count == 0) {
            break;
        }
        reader.ReadU32BE();
        if (uint64_t(count) * 4 > reader.Remaining()) {
            throw std::out_of_range("SafeReader: read past end of data");
        }
        for (uint32_t i = 0; i < count; ++i) {
            info.relocations.push_back(reader.ReadU32BE());
            ++result.totalRelocations;
        }
    }
}

void ReadShortRelocations(SafeReader& reader, HunkParseResult& result)
{
    while (reader.pos < reader.size) {
        const uint16_t count = reader.ReadU16BE();
        if (count == 0) {
            break;
        }
        reader.ReadU16BE();
        reader.Skip(uint64_t(count) * 2);
        result.totalRelocations += count;
    }
    if (reader.pos % 4 != 0) {
        reader.ReadU16BE();
    }
}

void SkipExternals(SafeReader& reader)
{
    while (reader.pos < reader.size) {
        const uint32_t word = reader.ReadU32BE();
        if (word == 0) {
            break;
        }
        const uint32_t type = word >> 24;
        reader.Skip(uint64_t(word & 0xFFFFFF) * 4);
        if ((word & 0x80000000) == 0) {
            reader.ReadU32BE();
            continue;
        }
        if (type == kExtCommon || type == kExtRelCommon) {
            reader.ReadU32BE();  // the common block's size
        }
        const uint32_t references = reader.ReadU32BE();
        reader.Skip(uint64_t(references) * 4);
    }
}

void ReadSymbols(SafeReader& reader, HunkInfo& info, HunkParseResult& result)
{
    while (reader.pos < reader.size) {
        const uint32_t longs = reader.ReadU32BE();
        if (longs == 0) {
            break;
        }
        const uint64_t length = uint64_t(longs) * 4;
        const size_t start = reader.pos;
        reader.Skip(length);
        const uint32_t value = reader.ReadU32BE();
        const auto* begin = reader.data + start;
        const auto* end = std::find(begin, begin + length, uint8_t(0));
        info.symbols.emplace_back(begin, end);
        info.symbolValues.push_back(value);
        ++result.totalSymbols;
    }
}

void ParseLoadFile(SafeReader& reader, HunkParseResult& result)
{
    reader.pos = 4;
    while (true) {
        const uint32_t nameLongs = reader.ReadU32BE();
        if (nameLongs == 0) {
            break;
        }
        reader.Skip(uint64_t(nameLongs) * 4);
        if (reader.pos >= reader.size) {
            break;
        }
    }
    reader.ReadU32BE();  // table size
    result.firstHunk = reader.ReadU32BE();
    result.lastHunk = reader.ReadU32BE();
    result.hunkCount = result.lastHunk - result.firstHunk + 1;

    // A count the remaining bytes cannot hold fails before anything is reserved for it.
    if (uint64_t(result.hunkCount) * 4 > reader.Remaining()) {
        throw std::out_of_range("SafeReader: read past end of data");
    }
    std::vector<uint32_t> sizes;
    std::vector<uint32_t> flags;
    std::vector<uint32_t> attributes;
    sizes.reserve(result.hunkCount);
    flags.reserve(result.hunkCount);
    attributes.reserve(result.hunkCount);
    for (uint32_t i = 0; i < result.hunkCount; ++i) {
        const uint32_t raw = reader.ReadU32BE();
        uint32_t hunkFlags = raw & kFlagMask;
        uint32_t attribute = 0;
        if (hunkFlags == kFlagMask) {
            // Both bits: the requirement is spelled out in a further long of exec memory bits.
            attribute = reader.ReadU32BE();
            hunkFlags = ((attribute & kMemfChip) ? kHunkMemChip : 0) | ((attribute & kMemfFast) ? kHunkMemFast : 0);
        }
        sizes.push_back((raw & 0x3FFFFFFF) * 4);
        flags.push_back(hunkFlags);
        attributes.push_back(attribute);
        result.hasChipHunks = result.hasChipHunks || (hunkFlags & kHunkMemChip) != 0;
        result.hasFastHunks = result.hasFastHunks || (hunkFlags & kHunkMemFast) != 0;
    }

    uint32_t hunk = 0;
    while (reader.Remaining() >= 4) {
        const uint32_t offset = uint32_t(reader.pos);
        const uint32_t id = reader.ReadU32BE();
        HunkInfo info = MakeEntry(id, offset, int32_t(hunk), true);
        const bool headerKnows = hunk < sizes.size();
        switch (id & kIdMask) {
        case kHunkName: {
            const uint32_t longs = reader.ReadU32BE();
            reader.Skip(uint64_t(longs) * 4);
            break;
        }
        case kHunkCode:
        case kHunkData: {
            const uint32_t longs = reader.ReadU32BE();
            info.fileSize = longs * 4;
            reader.Skip(uint64_t(longs) * 4);
            ((id & kIdMask) == kHunkCode ? result.totalCodeSize : result.totalDataSize) += info.fileSize;
            if (headerKnows) {
                info.allocSize = sizes[hunk];
                info.headerSize = sizes[hunk];
                info.memoryFlags |= flags[hunk];
                info.memoryAttributes = attributes[hunk];
            }
            break;
        }
        case kHunkBss: {
            const uint32_t longs = reader.ReadU32BE();
            info.fileSize = longs * 4;
            info.allocSize = info.fileSize;
            result.totalBssSize += info.fileSize;
            if (headerKnows) {
                info.headerSize = sizes[hunk];
                info.memoryFlags |= flags[hunk];
                info.memoryAttributes = attributes[hunk];
            }
            break;
        }
        case kHunkReloc32:
        case kHunkReloc16:
        case kHunkReloc8:
        case kHunkDrel32:
        case kHunkDrel16:
        case kHunkDrel8: ReadLongRelocations(reader, info, result); break;
        case kHunkReloc32Short: ReadShortRelocations(reader, result); break;
        case kHunkExt: SkipExternals(reader); break;
        case kHunkSymbol: ReadSymbols(reader, info, result); break;
        case kHunkDebug: {
            const uint32_t longs = reader.ReadU32BE();
            info.fileSize = longs * 4;
            reader.Skip(uint64_t(longs) * 4);
            break;
        }
        case kHunkEnd: ++hunk; break;
        default: break;
        }
        if (Listed(info)) {
            result.hunks.push_back(std::move(info));
        }
    }
    result.valid = true;
}

void ParseUnitFile(SafeReader& reader, HunkParseResult& result)
{
    HunkInfo first = MakeEntry(result.fileType == 2 ? kHunkUnit : kHunkLib, 0, 0, false);
    result.hunks.push_back(std::move(first));
    reader.pos = 4;
    while (reader.Remaining() >= 4) {
        const uint32_t offset = uint32_t(reader.pos);
        const uint32_t id = reader.ReadU32BE();
        HunkInfo info = MakeEntry(id, offset, int32_t(result.hunks.size()), false);
        switch (id & kIdMask) {
        case kHunkUnit:
        case kHunkName: {
            const uint32_t longs = reader.ReadU32BE();
            reader.Skip(uint64_t(longs) * 4);
            break;
        }
        case kHunkCode:
        case kHunkData:
        case kHunkDebug: {
            const uint32_t longs = reader.ReadU32BE();
            info.fileSize = longs * 4;
            reader.Skip(uint64_t(longs) * 4);
            if ((id & kIdMask) == kHunkCode) {
                result.totalCodeSize += info.fileSize;
            } else if ((id & kIdMask) == kHunkData) {
                result.totalDataSize += info.fileSize;
            }
            break;
        }
        case kHunkBss: {
            const uint32_t longs = reader.ReadU32BE();
            info.fileSize = longs * 4;
            result.totalBssSize += info.fileSize;
            break;
        }
        case kHunkEnd: ++result.hunkCount; break;
        default: break;
        }
        if (Listed(info)) {
            result.hunks.push_back(std::move(info));
        }
    }
    result.valid = true;
}

}  // namespace

uint32_t SafeReader::ReadU32BE()
{
    if (Remaining() < 4) {
        throw std::out_of_range("SafeReader: read past end of data");
    }
    const uint8_t* p = data + pos;
    pos += 4;
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

uint16_t SafeReader::ReadU16BE()
{
    if (Remaining() < 2) {
        throw std::out_of_range("SafeReader: read past end of data");
    }
    const uint8_t* p = data + pos;
    pos += 2;
    return uint16_t((p[0] << 8) | p[1]);
}

void SafeReader::Skip(uint64_t count)
{
    if (count > Remaining()) {
        throw std::out_of_range("SafeReader: read past end of data");
    }
    pos += size_t(count);
}

HunkParseResult HunkParser::Parse(const std::vector<uint8_t>& bytes)
{
    HunkParseResult result;
    if (bytes.size() < 8) {
        result.error = "File too small to be a valid executable";
        return result;
    }
    switch (Be32(bytes, 0)) {
    case kHunkHeader:
        result.fileType = 1;
        result.fileTypeName = "Executable";
        break;
    case kHunkLib:
        result.fileType = 3;
        result.fileTypeName = "Library";
        break;
    case kHunkUnit:
        result.fileType = 2;
        result.fileTypeName = "Object File";
        break;
    default: result.error = "Not a recognized Amiga executable format"; return result;
    }
    SafeReader reader{bytes.data(), bytes.size(), 0};
    try {
        if (result.fileType == 1) {
            ParseLoadFile(reader, result);
        } else {
            ParseUnitFile(reader, result);
        }
    } catch (const std::out_of_range&) {
        result.valid = false;
        result.error = kTruncated;
    }
    return result;
}

bool HunkParser::IsAmigaExecutable(const std::vector<uint8_t>& bytes)
{
    return GetExecutableType(bytes) != 0;
}

uint32_t HunkParser::GetExecutableType(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() < 4) {
        return 0;
    }
    switch (Be32(bytes, 0)) {
    case kHunkHeader: return 1;
    case kHunkUnit: return 2;
    case kHunkLib: return 3;
    default: return 0;
    }
}

ResidentType HunkParser::DetectResidentType(const std::vector<uint8_t>& bytes)
{
    if (bytes.size() < 15) {
        return ResidentType::None;
    }
    const size_t limit = std::min<size_t>(bytes.size(), 32768);
    for (size_t p = 0; p + 14 < limit; p += 2) {
        if (bytes[p] != 0x4A || bytes[p + 1] != 0xFC) {
            continue;
        }
        const uint8_t nodeType = bytes[p + 12];
        switch (nodeType) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 8:
        case 9:
        case 10:
        case 11:
        case 15: return ResidentType(nodeType);
        case 7:
        case 12:
        case 13:
        case 14: return ResidentType::Unknown;
        default: break;
        }
    }
    return ResidentType::None;
}

HunkType HunkParser::MapHunkType(uint32_t raw)
{
    static constexpr std::array<HunkType, 24> kTable = {
        HunkType::Unit,    HunkType::Name,       HunkType::Code,       HunkType::Data,       HunkType::Bss,
        HunkType::Reloc32, HunkType::Reloc16,    HunkType::Reloc8,     HunkType::Ext,        HunkType::Symbol,
        HunkType::Debug,   HunkType::End,        HunkType::Header,     HunkType::Unknown,    HunkType::Overlay,
        HunkType::Break,   HunkType::RelReloc32, HunkType::AbsReloc16, HunkType::Unknown,    HunkType::Lib,
        HunkType::Index,   HunkType::Reloc32,    HunkType::RelReloc32, HunkType::AbsReloc16,
    };
    const uint32_t id = raw & kIdMask;
    if (id < kHunkUnit || id > kHunkUnit + kTable.size() - 1) {
        return HunkType::Unknown;
    }
    return kTable[id - kHunkUnit];
}

std::string HunkParser::GetHunkTypeName(HunkType type)
{
    static constexpr std::array<const char*, 20> kNames = {
        "UNKNOWN",     "HUNK_HEADER", "HUNK_CODE",   "HUNK_DATA",  "HUNK_BSS",        "HUNK_RELOC32",    "HUNK_RELOC16",
        "HUNK_RELOC8", "HUNK_EXT",    "HUNK_SYMBOL", "HUNK_DEBUG", "HUNK_END",        "HUNK_OVERLAY",    "HUNK_BREAK",
        "HUNK_UNIT",   "HUNK_NAME",   "HUNK_LIB",    "HUNK_INDEX", "HUNK_RELRELOC32", "HUNK_ABSRELOC16",
    };
    const auto value = uint32_t(type);
    return value < kNames.size() ? kNames[value] : "UNKNOWN";
}

std::string HunkParser::GetResidentTypeName(ResidentType type)
{
    switch (type) {
    case ResidentType::None: return "";
    case ResidentType::Task: return "Task";
    case ResidentType::Interrupt: return "Interrupt";
    case ResidentType::Device: return "Device";
    case ResidentType::MsgPort: return "MsgPort";
    case ResidentType::Handler: return "Handler";
    case ResidentType::SoftInt: return "SoftInt";
    case ResidentType::Resource: return "Resource";
    case ResidentType::Library: return "Library";
    case ResidentType::Memory: return "Memory";
    case ResidentType::SoftLink: return "SoftLink";
    case ResidentType::Semaphore: return "Semaphore";
    default: return "Unknown";
    }
}

std::string HunkParser::GetMemoryFlagsString(uint32_t flags)
{
    std::string text;
    auto add = [&text](const std::string& part) {
        if (!text.empty()) {
            text += '|';
        }
        text += part;
    };
    if (flags & kHunkMemChip) {
        add("CHIP");
    }
    if (flags & kHunkMemFast) {
        add("FAST");
    }
    if (const uint32_t extra = (flags >> 24) & 0x3F; extra != 0) {
        add(fmt::format("0x{:x}", extra));
    }
    return text.empty() ? "ANY" : text;
}

}  // namespace vsl::core
