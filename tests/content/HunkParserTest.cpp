/*
 * Builds hunk files in memory as big-endian bytes and checks what HunkParser reports about them:
 * file kind, listed blocks, sizes, memory flags, totals and error text. HunkBytes chains its
 * calls, so the order of calls is the order of bytes in the file, and the tests hand its bytes to
 * HunkParser::Parse. Length fields are written by hand beside the data they describe, which lets a
 * test make the two disagree. When VSL_HELLO_HUNK is defined, one more test parses a
 * cross-compiled program and takes its expected values from objdump listings instead of hand-made
 * bytes.
 */
#include "core/disk/content/HunkParser.h"

#include "tests/disk/TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace vsl::core {
namespace {

// Builds hunk files long by long.
struct HunkBytes {
    std::vector<uint8_t> bytes;

    // Most significant byte first: L(0x3F3) appends 00 00 03 F3. The returned reference allows
    // chaining; a chain that starts on a temporary HunkBytes() must be copied within the same
    // statement, as the case table further down does.
    HunkBytes& L(uint32_t value)
    {
        bytes.push_back(uint8_t(value >> 24));
        bytes.push_back(uint8_t(value >> 16));
        bytes.push_back(uint8_t(value >> 8));
        bytes.push_back(uint8_t(value));
        return *this;
    }
    // One word alone leaves the file off the four-byte grid, so a test that goes on with L after
    // words writes an even number of them.
    HunkBytes& W(uint16_t value)
    {
        bytes.push_back(uint8_t(value >> 8));
        bytes.push_back(uint8_t(value));
        return *this;
    }
    // Fills exactly longs * 4 bytes: shorter text is padded with zeros, longer text is cut, and a
    // text that fits exactly, such as "main" in one long, gets no terminator. The length long in
    // front is left to the caller.
    HunkBytes& Text(const char* text, size_t longs)
    {
        std::vector<uint8_t> padded(longs * 4, 0);
        for (size_t i = 0; text[i] != 0 && i < padded.size(); ++i) padded[i] = uint8_t(text[i]);
        bytes.insert(bytes.end(), padded.begin(), padded.end());
        return *this;
    }
    // HUNK_HEADER with no resident names, hunks 0..sizes-1.
    HunkBytes& Header(std::initializer_list<uint32_t> sizes)
    {
        // After the type come an empty resident name list, the table size, and the first and last
        // hunk number. The list must not be empty, or the last number wraps to 0xFFFFFFFF. With n
        // sizes the first block starts at byte 20 + 4n. Sizes count longs and go out unchanged, so
        // callers can set memory flags in their top bits.
        L(0x3F3).L(0).L(uint32_t(sizes.size())).L(0).L(uint32_t(sizes.size() - 1));
        for (uint32_t size : sizes) L(size);
        return *this;
    }
};

// Ten longs: six of header, then the code type, its length of one long, the contents and the
// closing HUNK_END (0x3F2).
HunkBytes MinimalLoadFile()
{
    HunkBytes f;
    f.Header({1}).L(0x3E9).L(1).L(0x4E754E75).L(0x3F2);
    return f;
}

TEST(HunkParser, RefusesFilesThatAreTooSmallOrOfAnotherKind)
{
    HunkBytes seven;
    // The resize grows four bytes to seven, so the type long is right and the length alone causes
    // the refusal.
    seven.L(0x3F3).bytes.resize(7);
    auto result = HunkParser::Parse(seven.bytes);
    EXPECT_FALSE(result.valid);
    EXPECT_EQ(result.error, "File too small to be a valid executable");

    HunkBytes code;
    // Eight bytes get past the size check, but a code block cannot open a file, so the kind stays
    // 0 and its name empty.
    code.L(0x3E9).L(0);
    result = HunkParser::Parse(code.bytes);
    EXPECT_FALSE(result.valid);
    EXPECT_EQ(result.error, "Not a recognized Amiga executable format");
    EXPECT_EQ(result.fileType, 0u);
    EXPECT_TRUE(result.fileTypeName.empty());
}

TEST(HunkParser, MinimalLoadFileListsOneCodeHunk)
{
    const auto result = HunkParser::Parse(MinimalLoadFile().bytes);
    ASSERT_TRUE(result.valid) << result.error;
    EXPECT_EQ(result.fileType, 1u);
    EXPECT_EQ(result.fileTypeName, "Executable");
    EXPECT_EQ(result.hunkCount, 1u);
    ASSERT_EQ(result.hunks.size(), 1u);
    const HunkInfo& code = result.hunks[0];
    EXPECT_EQ(code.type, HunkType::Code);
    EXPECT_EQ(code.typeName, "HUNK_CODE");
    EXPECT_EQ(code.fileSize, 4u);
    EXPECT_EQ(code.allocSize, 4u);
    // The offset is that of the block's type long, not of its contents: five header longs and one
    // size make 24 bytes. HUNK_END gets no entry of its own, which is why one hunk is listed.
    EXPECT_EQ(code.fileOffset, 24u);
    EXPECT_EQ(code.index, 0);
    EXPECT_EQ(result.totalCodeSize, 4u);
}

TEST(HunkParser, EveryCutOfAValidFileIsRefusedWithItsMessage)
{
    HunkBytes f;
    // Three hunks of 2, 1 and 4 longs. Code, relocations, symbols, data and BSS give the five
    // entries expected below; the BSS block has a length but no contents after it.
    f.Header({2, 1, 4});
    f.L(0x3E9).L(2).L(0x4E714E71).L(0x4E754E75);
    f.L(0x3EC).L(1).L(1).L(0).L(0);
    f.L(0x3F0).L(1).Text("main", 1).L(0).L(0);
    f.L(0x3F2);
    f.L(0x3EA).L(1).L(0x12345678).L(0x3F2);
    f.L(0x3EB).L(4).L(0x3F2);
    const auto whole = HunkParser::Parse(f.bytes);
    ASSERT_TRUE(whole.valid) << whole.error;
    ASSERT_EQ(whole.hunks.size(), 5u);

    // Cuts inside a block's contents fail; a cut on a block boundary is a shorter but whole file.
    for (size_t length = 8; length < f.bytes.size(); ++length) {
        // Lengths start at 8 because anything shorter gets the "too small" message instead. The
        // file kind is known from the first long, so its name is expected even when the rest is
        // refused.
        std::vector<uint8_t> cut(f.bytes.begin(), f.bytes.begin() + std::ptrdiff_t(length));
        const auto result = HunkParser::Parse(cut);
        EXPECT_EQ(result.fileTypeName, "Executable") << length;
        if (!result.valid) {
            EXPECT_EQ(result.error, "Truncated or corrupted executable") << length;
            EXPECT_LE(result.hunks.size(), whole.hunks.size());
        }
    }
    // Cut inside the code contents: nothing listed.
    std::vector<uint8_t> insideCode(f.bytes.begin(), f.bytes.begin() + 24 + 8 + 4);
    const auto result = HunkParser::Parse(insideCode);
    EXPECT_FALSE(result.valid);
    EXPECT_EQ(result.error, "Truncated or corrupted executable");
    EXPECT_TRUE(result.hunks.empty());
}

TEST(HunkParser, HostileLengthsFailInsteadOfReadingOrReserving)
{
    struct Case {
        const char* what;
        HunkBytes file;
    };
    std::vector<Case> cases;
    // Hunks 0 to 0xFFFFFFFE would need 0xFFFFFFFF size longs, and none follow. The count has to be
    // checked against the bytes left before a table is reserved for it.
    cases.push_back({"huge hunk range", HunkBytes().L(0x3F3).L(0).L(0).L(0).L(0xFFFFFFFE)});
    // Computed unsigned, 3 - 5 + 1 wraps to 0xFFFFFFFF, so the order of the two numbers matters
    // before they are subtracted.
    cases.push_back({"last below first", HunkBytes().L(0x3F3).L(0).L(0).L(5).L(3)});
    // 0x40000000 longs times 4 is 0 in 32 bits. A byte length computed that way would look as if
    // it fitted, so this case needs wider arithmetic or a comparison in longs.
    cases.push_back({"resident name longer than file", HunkBytes().L(0x3F3).L(0x40000000).L(0)});
    cases.push_back({"code longer than file", HunkBytes().Header({1}).L(0x3E9).L(0xFFFFFFFF).L(0)});
    cases.push_back({"reloc count beyond end", HunkBytes().Header({1}).L(0x3EC).L(0x7FFFFFFF).L(0).L(0)});
    cases.push_back({"short reloc beyond end", HunkBytes().Header({1}).L(0x3FC).W(0xFFFF).W(0).W(0)});
    cases.push_back({"symbol name beyond end", HunkBytes().Header({1}).L(0x3F0).L(0x3FFFFFFF).L(0)});
    cases.push_back({"ext name beyond end", HunkBytes().Header({1}).L(0x3EF).L(0x01FFFFFF)});
    // The top byte 0x81 marks a reference and the low 24 bits give a name of one long. The name
    // itself is present here; it is the reference count after it that runs past the end.
    cases.push_back({"ext references beyond end", HunkBytes().Header({1}).L(0x3EF).L(0x81000001).L(0).L(0xFFFFFFFF)});
    cases.push_back({"debug beyond end", HunkBytes().Header({1}).L(0x3F1).L(0x20000000)});
    cases.push_back({"object unit name beyond end", HunkBytes().L(0x3E7).L(0).L(0x3E7).L(0x10000000)});
    for (const Case& c : cases) {
        const auto result = HunkParser::Parse(c.file.bytes);
        EXPECT_FALSE(result.valid) << c.what;
        EXPECT_EQ(result.error, "Truncated or corrupted executable") << c.what;
    }
}

TEST(HunkParser, HeaderMemoryFlags)
{
    HunkBytes chip;
    // The header asks for 2 longs while the block stores 1, so allocSize must come from the header
    // (8 bytes) and not from the block. Bit 30 is the chip flag and must be masked off before the
    // size is used.
    chip.Header({0x40000002}).L(0x3E9).L(1).L(0).L(0x3F2);
    auto result = HunkParser::Parse(chip.bytes);
    ASSERT_TRUE(result.valid) << result.error;
    EXPECT_TRUE(result.hasChipHunks);
    EXPECT_FALSE(result.hasFastHunks);
    ASSERT_EQ(result.hunks.size(), 1u);
    EXPECT_EQ(result.hunks[0].allocSize, 8u);
    EXPECT_EQ(result.hunks[0].memoryFlags, kHunkMemChip);

    // Both bits: an exec memory-attribute long follows the size and decides the flags. Here it asks
    // for chip memory (bit 1), and the code block must still be found right after the header.
    HunkBytes extended;
    extended.L(0x3F3).L(0).L(2).L(0).L(1).L(0xC0000001).L(0x00000002).L(0x80000001);
    extended.L(0x3E9).L(1).L(0x4E754E75).L(0x3F2).L(0x3EA).L(1).L(7).L(0x3F2);
    result = HunkParser::Parse(extended.bytes);
    ASSERT_TRUE(result.valid) << result.error;
    ASSERT_EQ(result.hunks.size(), 2u);
    // The header takes eight longs including the attribute long, hence 32. A parser that missed
    // that long would take 2 as the size of the second hunk and look for the first block at byte
    // 28, on the real second size.
    EXPECT_EQ(result.hunks[0].fileOffset, 32u);
    EXPECT_EQ(result.hunks[0].memoryAttributes, 2u);
    EXPECT_EQ(result.hunks[0].memoryFlags, kHunkMemChip);
    EXPECT_EQ(result.hunks[0].allocSize, 4u);
    EXPECT_EQ(result.hunks[1].memoryFlags, kHunkMemFast);
    EXPECT_TRUE(result.hasChipHunks);
    EXPECT_TRUE(result.hasFastHunks);
}

TEST(HunkParser, RelocationFormats)
{
    HunkBytes longForm;
    longForm.Header({1, 1}).L(0x3E9).L(1).L(0);
    // Groups of count, target hunk and offsets, ended by a zero count: three offsets into hunk 0,
    // then one into hunk 1. The result joins the offsets of both groups in file order, without
    // their targets.
    longForm.L(0x3EC).L(3).L(0).L(0).L(4).L(8).L(1).L(1).L(12).L(0).L(0x3F2);
    auto result = HunkParser::Parse(longForm.bytes);
    ASSERT_TRUE(result.valid) << result.error;
    ASSERT_EQ(result.hunks.size(), 2u);
    EXPECT_EQ(result.hunks[1].typeName, "HUNK_RELOC32");
    EXPECT_EQ(result.hunks[1].relocations, (std::vector<uint32_t>{0, 4, 8, 12}));
    EXPECT_EQ(result.totalRelocations, 4u);

    HunkBytes shortForm;
    shortForm.Header({1}).L(0x3E9).L(1).L(0);
    // The same layout in words: count 3, hunk 0, offsets 0, 2 and 4, end. That is six words, so
    // the next block follows without padding. The short form shares the name of the long one, but
    // its offsets are counted and not listed.
    shortForm.L(0x3FC).W(3).W(0).W(0).W(2).W(4).W(0).L(0x3F2);
    result = HunkParser::Parse(shortForm.bytes);
    ASSERT_TRUE(result.valid) << result.error;
    ASSERT_EQ(result.hunks.size(), 2u);
    EXPECT_EQ(result.hunks[1].typeName, "HUNK_RELOC32");
    EXPECT_TRUE(result.hunks[1].relocations.empty());
    EXPECT_EQ(result.totalRelocations, 3u);

    // An odd number of words before the end gets one pad word.
    HunkBytes padded;
    // Count, hunk, two offsets and the end make five words, or ten bytes; the sixth word brings
    // HUNK_END back to a multiple of four.
    padded.Header({1}).L(0x3FC).W(2).W(0).W(0).W(2).W(0).W(0).L(0x3F2);
    result = HunkParser::Parse(padded.bytes);
    ASSERT_TRUE(result.valid) << result.error;
    EXPECT_EQ(result.totalRelocations, 2u);

    HunkBytes drel8;
    // This block adds to the relocation total but gets no entry in the list, so the total can be
    // larger than the listed offsets add up to.
    drel8.Header({1}).L(0x3F9).L(2).L(0).L(0).L(2).L(0).L(0x3F2);
    result = HunkParser::Parse(drel8.bytes);
    ASSERT_TRUE(result.valid) << result.error;
    EXPECT_TRUE(result.hunks.empty());
    EXPECT_EQ(result.totalRelocations, 2u);
}

TEST(HunkParser, SymbolsAndExternals)
{
    HunkBytes symbols;
    // The name takes two longs though "main" fills one; the zero padding must not end up in the
    // string. The symbol's value follows, then a zero length ends the block.
    symbols.Header({1}).L(0x3E9).L(1).L(0).L(0x3F0).L(2).Text("main", 2).L(0).L(0).L(0x3F2);
    auto result = HunkParser::Parse(symbols.bytes);
    ASSERT_TRUE(result.valid) << result.error;
    ASSERT_EQ(result.hunks.size(), 2u);
    EXPECT_EQ(result.hunks[1].symbols, (std::vector<std::string>{"main"}));
    EXPECT_EQ(result.totalSymbols, 1u);

    // A definition, a 32-bit reference with two places, and a common symbol whose size long comes
    // before its reference list; the code block after it must be read where it really starts.
    HunkBytes ext;
    ext.Header({1, 1}).L(0x3E9).L(1).L(0);
    ext.L(0x3EF);
    ext.L(0x01000001).Text("_a", 1).L(0x10);
    ext.L(0x81000001).Text("_b", 1).L(2).L(0).L(4);
    // If the size 0x400 were taken for the reference count, the parser would try to skip 1024
    // offsets and run off the end of the file.
    ext.L(0x82000002).Text("_common", 2).L(0x400).L(1).L(8);
    ext.L(0);
    ext.L(0x3F2).L(0x3EA).L(1).L(0xABCD).L(0x3F2);
    result = HunkParser::Parse(ext.bytes);
    ASSERT_TRUE(result.valid) << result.error;
    ASSERT_EQ(result.hunks.size(), 3u);
    EXPECT_EQ(result.hunks[1].type, HunkType::Ext);
    EXPECT_EQ(result.hunks[2].type, HunkType::Data);
    // Third in the list but index 1: in a load file the index is the hunk number, and the EXT
    // block belongs to hunk 0 along with the code before it.
    EXPECT_EQ(result.hunks[2].index, 1);
    EXPECT_EQ(result.totalDataSize, 4u);
}

TEST(HunkParser, ObjectFilesAndLibraries)
{
    HunkBytes object;
    object.L(0x3E7).L(1).Text("unit", 1);
    object.L(0x3E8).L(1).Text("text", 1);
    object.L(0x3E9).L(2).L(0).L(0).L(0x3F2);
    object.L(0x3EB).L(8).L(0x3F2);
    auto result = HunkParser::Parse(object.bytes);
    ASSERT_TRUE(result.valid) << result.error;
    EXPECT_EQ(result.fileTypeName, "Object File");
    // Only the code and BSS sections count here; the unit and name blocks are listed but not
    // counted.
    EXPECT_EQ(result.hunkCount, 2u);
    ASSERT_EQ(result.hunks.size(), 4u);
    EXPECT_EQ(result.hunks[0].typeName, "HUNK_UNIT");
    EXPECT_EQ(result.hunks[0].fileOffset, 0u);
    EXPECT_EQ(result.hunks[1].type, HunkType::Name);
    EXPECT_EQ(result.hunks[2].type, HunkType::Code);
    EXPECT_EQ(result.hunks[2].fileSize, 8u);
    // Without a header to number the hunks, the code block's index is its place in the list, after
    // the unit and name blocks.
    EXPECT_EQ(result.hunks[2].index, 2);
    EXPECT_EQ(result.hunks[3].type, HunkType::Bss);
    EXPECT_EQ(result.totalBssSize, 32u);
    for (const HunkInfo& h : result.hunks) {
        // Allocation sizes and memory flags come from the load file header, which an object file
        // does not have.
        EXPECT_EQ(h.allocSize, 0u);
        EXPECT_EQ(h.memoryFlags, 0u);
    }

    HunkBytes library;
    // The library's length of 4 longs covers exactly the code block and its HUNK_END. The code
    // inside must still parse for the file to be valid.
    library.L(0x3FA).L(4).L(0x3E9).L(1).L(0).L(0x3F2);
    result = HunkParser::Parse(library.bytes);
    ASSERT_TRUE(result.valid) << result.error;
    EXPECT_EQ(result.fileType, 3u);
    EXPECT_EQ(result.hunks.front().typeName, "HUNK_LIB");
    EXPECT_EQ(HunkParser::GetExecutableType(library.bytes), 3u);
}

TEST(HunkParser, ResidentDetection)
{
    EXPECT_EQ(HunkParser::DetectResidentType(std::vector<uint8_t>(14, 0)), ResidentType::None);
    std::vector<uint8_t> code(200, 0);
    code[100] = 0x4A;
    code[101] = 0xFC;
    // The resident's type byte lies 12 bytes after the 4A FC match word, so a match at 100 is
    // decided by byte 112.
    code[112] = 9;
    EXPECT_EQ(HunkParser::DetectResidentType(code), ResidentType::Library);
    code[112] = 0;
    EXPECT_EQ(HunkParser::DetectResidentType(code), ResidentType::None);
    code[150] = 0x4A;
    code[151] = 0xFC;
    // The match at 100 still has type 0 and must not end the search, or the device at 150 would be
    // missed.
    code[162] = 3;
    EXPECT_EQ(HunkParser::DetectResidentType(code), ResidentType::Device);
    code[162] = 7;
    EXPECT_EQ(HunkParser::DetectResidentType(code), ResidentType::Unknown);
    // Odd offsets are not looked at.
    std::vector<uint8_t> odd(200, 0);
    odd[101] = 0x4A;
    odd[102] = 0xFC;
    odd[113] = 9;
    EXPECT_EQ(HunkParser::DetectResidentType(odd), ResidentType::None);
}

TEST(HunkParser, NamesAndFlagTexts)
{
    EXPECT_EQ(HunkParser::GetMemoryFlagsString(0), "ANY");
    EXPECT_EQ(HunkParser::GetMemoryFlagsString(0x40000000), "CHIP");
    EXPECT_EQ(HunkParser::GetMemoryFlagsString(0xC0000000), "CHIP|FAST");
    // A value without the chip and fast bits is printed as a number moved down 24 bits: 0x01000000
    // gives 0x1.
    EXPECT_EQ(HunkParser::GetMemoryFlagsString(0x01000000), "0x1");
    // Memory bits set on a block type are ignored when it is mapped.
    EXPECT_EQ(HunkParser::MapHunkType(0x3E9 | 0x40000000), HunkType::Code);
    EXPECT_EQ(HunkParser::MapHunkType(0x3FF), HunkType::Unknown);
    EXPECT_EQ(HunkParser::MapHunkType(0x3FC), HunkType::Reloc32);
    EXPECT_EQ(HunkParser::MapHunkType(0x3F9), HunkType::Unknown);
    EXPECT_EQ(HunkParser::GetHunkTypeName(HunkType(42)), "UNKNOWN");
    EXPECT_EQ(HunkParser::GetResidentTypeName(ResidentType::None), "");
    EXPECT_EQ(HunkParser::GetResidentTypeName(ResidentType(7)), "Unknown");
    EXPECT_TRUE(HunkParser::IsAmigaExecutable(MinimalLoadFile().bytes));
    EXPECT_FALSE(HunkParser::IsAmigaExecutable({0, 0, 3}));
    // The file type, unlike a block type, must match in full: with bit 30 set the first long is no
    // longer a header.
    EXPECT_FALSE(HunkParser::IsAmigaExecutable({0x40, 0, 3, 0xF3}));
}

#ifdef VSL_HELLO_HUNK
// A file that cannot be opened gives an empty vector, which then fails the validity check in the
// test. The stream buffer iterators copy raw bytes, so none are skipped as white space.
std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The hunk file made by elf2hunk from a cross-compiled program agrees with objdump about the ELF's
// loaded sections: one hunk per section, same kinds and sizes (rounded to longs), same order.
TEST(HunkParser, AgreesWithObjdumpOnACrossCompiledProgram)
{
    const auto result = HunkParser::Parse(ReadAll(VSL_HELLO_HUNK));
    ASSERT_TRUE(result.valid) << result.error;

    const std::string headers = test::RunProgram({"m68k-linux-gnu-objdump", "-h", VSL_HELLO_ELF});
    ASSERT_FALSE(headers.empty());
    // "  0 .text         00000054  80000074  80000074  00000074  2**1" then a flags line.
    static const std::regex sectionLine(R"(^\s*\d+\s+(\S+)\s+([0-9a-f]{8})\s+[0-9a-f]{8}\s+.*$)");
    struct Expected {
        std::string name;
        uint32_t size;
        HunkType type;
    };
    std::vector<Expected> expected;
    std::istringstream lines(headers);
    std::string line;
    std::string flags;
    while (std::getline(lines, line)) {
        std::smatch m;
        if (!std::regex_match(line, m, sectionLine)) continue;
        // The flags line belongs to the section just matched and must be read here, before any
        // continue, or the listing would get out of step.
        std::getline(lines, flags);
        const uint32_t size = uint32_t(std::stoul(m[2].str(), nullptr, 16));
        // Sections without ALLOC, such as debug data, are not loaded, and empty ones get no hunk.
        if (flags.find("ALLOC") == std::string::npos || size == 0) continue;
        // An allocated section without CONTENTS takes memory but no file bytes, so it is BSS
        // unless the flags say otherwise.
        HunkType type = HunkType::Bss;
        if (flags.find("CONTENTS") != std::string::npos) {
            type = flags.find("CODE") != std::string::npos ? HunkType::Code : HunkType::Data;
        }
        // Hunk sizes count whole longs: 0x55 bytes become 0x58, while 0x54 stays as it is.
        expected.push_back({m[1].str(), (size + 3) & ~3u, type});
    }
    // Relocation and symbol entries are left out so that the remaining blocks line up one to one
    // with the sections.
    std::vector<HunkInfo> blocks;
    for (const HunkInfo& h : result.hunks) {
        if (h.type == HunkType::Code || h.type == HunkType::Data || h.type == HunkType::Bss) blocks.push_back(h);
    }
    ASSERT_EQ(blocks.size(), expected.size()) << headers;
    ASSERT_GE(expected.size(), 3u) << headers;
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(blocks[i].type, expected[i].type) << expected[i].name;
        EXPECT_EQ(blocks[i].fileSize, expected[i].size) << expected[i].name;
        EXPECT_EQ(blocks[i].allocSize, expected[i].size) << expected[i].name;
        EXPECT_EQ(blocks[i].index, int32_t(i)) << expected[i].name;
    }
    EXPECT_EQ(result.hunkCount, expected.size());

    // Every absolute reference objdump lists in a loaded section is one relocation of the hunk file.
    const std::string relocations = test::RunProgram({"m68k-linux-gnu-objdump", "-r", VSL_HELLO_ELF});
    size_t absolute = 0;
    std::string current;
    std::istringstream relocationLines(relocations);
    while (std::getline(relocationLines, line)) {
        if (line.rfind("RELOCATION RECORDS FOR [", 0) == 0) {
            // The prefix is 24 characters long, so "RELOCATION RECORDS FOR [.text]:" yields
            // ".text". The name holds for the lines below it until the next heading.
            current = line.substr(24, line.find(']') - 24);
            continue;
        }
        const bool loaded =
            std::any_of(expected.begin(), expected.end(), [&](const Expected& e) { return e.name == current; });
        // PC-relative entries read R_68K_PC32, which does not contain this text, so they are not
        // counted.
        if (loaded && line.find("R_68K_32") != std::string::npos) ++absolute;
    }
    // Guards against two zeros agreeing when objdump lists nothing usable.
    EXPECT_GT(absolute, 0u) << relocations;
    EXPECT_EQ(result.totalRelocations, absolute) << relocations;
    EXPECT_GT(result.totalSymbols, 0u);
}
#endif

}  // namespace
}  // namespace vsl::core
