#pragma once
// Reads Amiga hunk files (load files, object files, link libraries) from memory and describes them:
// the file's kind, every block in file order with its sizes, memory flags, relocation offsets and
// symbol names, and totals over the file. Also recognises a hunk file by its first long, finds the
// kind of resident module an executable carries, and names hunk types and memory flags for display.
//
// Stateless static functions over plain values; any thread. Every length read from the file is
// checked against the bytes that remain before it is used, so hostile files fail the parse with
// "Truncated or corrupted executable" instead of reading out of bounds.

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::core {

enum class HunkType : uint32_t {
    Unknown = 0,
    Header = 1,
    Code = 2,
    Data = 3,
    Bss = 4,
    Reloc32 = 5,
    Reloc16 = 6,
    Reloc8 = 7,
    Ext = 8,
    Symbol = 9,
    Debug = 10,
    End = 11,
    Overlay = 12,
    Break = 13,
    Unit = 14,
    Name = 15,
    Lib = 16,
    Index = 17,
    RelReloc32 = 18,
    AbsReloc16 = 19,
};

// The node-type byte of a resident tag.
enum class ResidentType : uint8_t {
    None = 0,
    Task = 1,
    Interrupt = 2,
    Device = 3,
    MsgPort = 4,
    Handler = 5,
    SoftInt = 6,
    Resource = 8,
    Library = 9,
    Memory = 10,
    SoftLink = 11,
    Semaphore = 15,
    Unknown = 255,
};

inline constexpr uint32_t kHunkMemChip = 0x40000000;
inline constexpr uint32_t kHunkMemFast = 0x80000000;

// One block of the file.
struct HunkInfo {
    HunkType type = HunkType::Unknown;
    std::string typeName;
    // Bits 30 (CHIP) and 31 (FAST) only.
    uint32_t memoryFlags = 0;
    // Bytes of the block's contents: code, data and debug contents, or the BSS size.
    uint32_t fileSize = 0;
    // Bytes to allocate (load files: the header's size for code and data, the BSS size for BSS).
    uint32_t allocSize = 0;
    // Load files: the header table's size for this hunk in bytes, flag bits removed; 0 without an entry.
    uint32_t headerSize = 0;
    // Offset of the block's id long.
    uint32_t fileOffset = 0;
    // Load file: the hunk number; object file or library: the number of entries before this one.
    int32_t index = 0;
    // The extra memory-attribute long (exec memory requirement bits) a header size with both top bits
    // set is followed by; 0 when the header gave none.
    uint32_t memoryAttributes = 0;
    std::vector<std::string> symbols;
    std::vector<uint32_t> symbolValues;  // each symbol's offset in its hunk, in the order of symbols
    std::vector<uint32_t> relocations;
};

struct HunkParseResult {
    bool valid = false;
    std::string error;
    // 1 load file, 2 object file, 3 library.
    uint32_t fileType = 0;
    std::string fileTypeName;
    uint32_t hunkCount = 0;
    uint32_t firstHunk = 0;
    uint32_t lastHunk = 0;
    std::vector<HunkInfo> hunks;
    uint32_t totalCodeSize = 0;
    uint32_t totalDataSize = 0;
    uint32_t totalBssSize = 0;
    uint32_t totalRelocations = 0;
    uint32_t totalSymbols = 0;
    bool hasChipHunks = false;
    bool hasFastHunks = false;
};

// Big-endian reads over bytes it does not own; every read past the end throws std::out_of_range.
struct SafeReader {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;

    size_t Remaining() const { return pos < size ? size - pos : 0; }
    uint32_t ReadU32BE();
    uint16_t ReadU16BE();
    void Skip(uint64_t count);
};

class HunkParser {
public:
    HunkParser() = delete;

    static HunkParseResult Parse(const std::vector<uint8_t>& bytes);
    static bool IsAmigaExecutable(const std::vector<uint8_t>& bytes);
    // 1 load file, 2 object file, 3 library, 0 anything else.
    static uint32_t GetExecutableType(const std::vector<uint8_t>& bytes);
    static ResidentType DetectResidentType(const std::vector<uint8_t>& bytes);
    static HunkType MapHunkType(uint32_t raw);
    static std::string GetHunkTypeName(HunkType type);
    static std::string GetResidentTypeName(ResidentType type);
    static std::string GetMemoryFlagsString(uint32_t flags);
};

}  // namespace vsl::core
