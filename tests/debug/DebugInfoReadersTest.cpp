// The debug information readers on ELF files made up here: the rules each one follows on small
// tables, and refusals of files cut short, wrongly sized or hostile (counts larger than the bytes
// that follow, offsets past the end, cycles), with no crash and nothing reserved for a count the
// bytes cannot hold.
#include "core/debug/DebugFrame.h"
#include "core/debug/DebugInline.h"
#include "core/debug/DebugLines.h"
#include "core/debug/DebugSymbols.h"
#include "core/debug/ElfHunkMap.h"
#include "core/debug/ElfImage.h"
#include "tests/debug/ElfBuilder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

using namespace vsl::core;
using vsl::testing::BuildElf;
using vsl::testing::DwarfBytes;
using vsl::testing::ElfSection;
using vsl::testing::Span;

using Bytes = std::vector<uint8_t>;

// `info` holds the ELF symbol type in its low four bits and the binding in the high four: 2 and
// 0x12 are both functions, 1 is a data object.
struct Symbol {
    std::string name;
    uint32_t value, size;
    uint8_t info;
};

// A symbol table (with its string table at index 2) in the ELF's byte order.
std::vector<ElfSection> SymbolSections(const std::vector<Symbol>& symbols, bool bigEndian = true)
{
    // ELF reserves entry 0 of a symbol table, so sixteen zero bytes come first; the string table
    // likewise starts with a NUL, which makes name offset 0 the empty name.
    std::vector<uint8_t> table(16, 0);
    std::vector<uint8_t> names(1, 0);
    const auto put = [&](uint32_t v) {
        // 0x1000 becomes 00 00 10 00 in big-endian order and 00 10 00 00 in little-endian order.
        for (int i = 0; i < 4; ++i) table.push_back(uint8_t(v >> (bigEndian ? 24 - 8 * i : 8 * i)));
    };
    for (const Symbol& s : symbols) {
        // The name's offset is the string table's size before the name is appended, so this must
        // run ahead of the insert below. "later" gets offset 1 and the next name offset 7.
        put(uint32_t(names.size()));
        put(s.value);
        put(s.size);
        table.push_back(s.info);
        table.push_back(0);
        // These two bytes are the section index. They are not swapped for the byte order, and are
        // non-zero either way, so the symbol counts as defined.
        table.push_back(1);
        table.push_back(0);
        names.insert(names.end(), s.name.begin(), s.name.end());
        names.push_back(0);
    }
    // The symbol table is section 1, after the empty section 0. Its link of 2 therefore names the
    // string table that follows it, and 16 is the entry size.
    return {{".symtab", 2, 0, 0, table, 2, 16}, {".strtab", 3, 0, 0, names}};
}

// A line unit of version 2, 3 or 4: include directories, files (name, directory index), then the
// program.
DwarfBytes LineUnit(uint16_t version, const std::vector<std::string>& dirs,
                    const std::vector<std::pair<std::string, int>>& files, const DwarfBytes& program, int lineBase = -5,
                    int lineRange = 14, int opcodeBase = 13)
{
    // Gathers what the header length counts, from the minimum instruction length to the end of the
    // file table, so that its size is known before the unit is put together.
    DwarfBytes header;
    header.U8(1);
    // The maximum operations per instruction is a field that versions 2 and 3 do not have; writing
    // it there would shift each field after it by one byte.
    if (version >= 4) header.U8(1);
    // The line base is a signed byte, so -5 goes in as 0xFB.
    header.U8(1).U8(uint32_t(lineBase)).U8(uint32_t(lineRange)).U8(uint32_t(opcodeBase));
    const uint8_t lengths[12] = {0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1};
    // The table has one operand count for each standard opcode from 1 to opcodeBase - 1, twelve
    // for a base of 13. Opcodes beyond the twelve known ones are declared with one operand.
    for (int i = 0; i < opcodeBase - 1; ++i) header.U8(i < 12 ? lengths[i] : 1);
    for (const auto& d : dirs) header.Str(d);
    // An empty string ends the directory list, and another one below ends the file list.
    header.U8(0);
    // Directory index 0 means the compilation directory and 1 the first entry of `dirs`. The two
    // zeros are the modification time and the file length.
    for (const auto& [name, dir] : files) header.Str(name).Uleb(uint64_t(dir)).Uleb(0).Uleb(0);
    header.U8(0);
    DwarfBytes unit;
    // A unit's length leaves out its own four bytes but counts the version (2), the header length
    // field (4), the header and the program.
    unit.U32(uint32_t(2 + 4 + header.Size() + program.Size())).U16(version).U32(uint32_t(header.Size()));
    unit.Raw(header.b).Raw(program.b);
    return unit;
}

DwarfBytes LineUnitV3(const std::vector<std::string>& dirs, const std::vector<std::pair<std::string, int>>& files,
                      const DwarfBytes& program, int lineBase = -5, int lineRange = 14, int opcodeBase = 13)
{
    return LineUnit(3, dirs, files, program, lineBase, lineRange, opcodeBase);
}

// Appends an extended opcode: a zero byte, the length 5 (one opcode byte and four address bytes),
// then opcode 2. The program is taken by value, so callers must use the result; the one passed in
// stays as it was.
DwarfBytes SetAddress(DwarfBytes p, uint32_t address)
{
    return p.U8(0).Uleb(5).U8(2).U32(address);
}

DwarfBytes EndSequence(DwarfBytes p)
{
    return p.U8(0).Uleb(1).U8(1);
}

// Lays the units end to end, so the first one is at offset 0 of .debug_line and the next begins
// where its length says it ends. The string section is added only when a unit needs it.
Bytes LinesElf(const std::vector<DwarfBytes>& units, const DwarfBytes& lineStr = {})
{
    DwarfBytes all;
    for (const DwarfBytes& u : units) all.Raw(u.b);
    std::vector<ElfSection> sections{{".debug_line", 1, 0, 0, all.b}};
    if (!lineStr.b.empty()) sections.push_back({".debug_line_str", 1, 0, 0, lineStr.b});
    return BuildElf(sections);
}

// The object symbol and the function without a name are dropped, and the rest must come out in
// address order whatever the byte order of the file.
TEST(DebugSymbolsTest, ReadsFunctionsInEitherByteOrderSortedWithTheRulesOfTheirLookup)
{
    const std::vector<Symbol> symbols = {
        {"later", 0x2000, 0, 2},  {"big", 0x1000, 0x40, 2}, {"small", 0x1000, 0x10, 0x12},
        {"object", 0x1800, 4, 1}, {"", 0x3000, 4, 2},       {"tail", 0x4000, 0, 2},
    };
    for (const bool big : {true, false}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        const Bytes elf = BuildElf(SymbolSections(symbols, big), big);
        DebugSymbols table;
        ASSERT_TRUE(table.LoadFromElf(Span(elf)));
        std::vector<std::string> names;
        for (const FunctionSymbol& s : table.symbols()) names.push_back(s.name);
        EXPECT_EQ(names, (std::vector<std::string>{"big", "small", "later", "tail"}));
        // The table was read from bytes in memory, so there is no path to report.
        EXPECT_TRUE(table.elfPath().empty());
        // A lookup considers the last function that starts at or below the address. At 0x1020 that
        // is "small", which ends at 0x1010, so the answer is none although "big" reaches to
        // 0x1040. A function of size 0 extends to the next one: "later" covers 0x2000 to 0x3FFF,
        // since the unnamed symbol at 0x3000 was dropped, and "tail" runs to the end of the
        // address space.
        const struct {
            uint32_t pc;
            const char* name;
        } kLookups[] = {{0xFFF, nullptr},  {0x1000, "small"}, {0x100F, "small"}, {0x1020, nullptr},
                        {0x2000, "later"}, {0x3FFF, "later"}, {0x4000, "tail"},  {0xFFFFFFFF, "tail"}};
        for (const auto& l : kLookups) {
            const FunctionSymbol* f = table.ResolvePc(l.pc);
            EXPECT_EQ(f ? f->name : std::string("(none)"), l.name ? l.name : "(none)") << std::hex << l.pc;
        }
    }
}

TEST(DebugSymbolsTest, RefusesSymbolTablesItCannotTrustAndNamesCutAtTheStringTable)
{
    // A name offset equal to the table's size is skipped; a name without NUL ends with the table.
    std::vector<ElfSection> s = SymbolSections({{"f", 0x10, 2, 2}});
    // Three bytes without a closing NUL: offset 1 gives "ab", which stops at the table's end,
    // while offset 3 is already past the last byte.
    s[1].data = {0, 'a', 'b'};
    // The replacement table needs its own reserved entry 0 before the two entries added below.
    Bytes table(16, 0);
    for (const auto& [name, value] : std::vector<std::pair<uint32_t, uint32_t>>{{1, 0x20}, {3, 0x30}}) {
        DwarfBytes e;
        e.U32(name).U32(value).U32(4).U8(2).U8(0).U16(1);
        table.insert(table.end(), e.b.begin(), e.b.end());
    }
    s[0].data = table;
    DebugSymbols symbols;
    ASSERT_TRUE(symbols.LoadFromElf(Span(BuildElf(s))));
    ASSERT_EQ(symbols.symbols().size(), 1u);
    EXPECT_EQ(symbols.symbols()[0].name, "ab");

    // Each change breaks one thing in an otherwise loadable file. Link 1 is the symbol table
    // itself, type 1 is plain program data, and byte 16 + 12 is the info byte of the first entry
    // after the reserved one.
    const struct {
        const char* what;
        std::function<void(std::vector<ElfSection>&)> change;
    } kCases[] = {
        {"entries of 24 bytes", [](auto& v) { v[0].entrySize = 24; }},
        {"a string table index past the table", [](auto& v) { v[0].link = 99; }},
        {"a link to a section that is no string table", [](auto& v) { v[0].link = 1; }},
        {"no symbol table", [](auto& v) { v[0].type = 1; }},
        {"only object symbols", [](auto& v) { v[0].data[16 + 12] = 1; }},
    };
    for (const auto& c : kCases) {
        std::vector<ElfSection> v = SymbolSections({{"f", 0x10, 2, 2}});
        c.change(v);
        DebugSymbols t;
        // Loading a good file first gives the refused load something to clear, so a symbol "g"
        // left over from it would show up in the check for an empty table.
        ASSERT_TRUE(t.LoadFromElf(Span(BuildElf(SymbolSections({{"g", 0, 2, 2}})))));
        EXPECT_FALSE(t.LoadFromElf(Span(BuildElf(v)))) << c.what;
        EXPECT_TRUE(t.symbols().empty()) << c.what;
    }
}

TEST(DebugSymbolsTest, FindsTheSiblingElfByNameOrAsTheOnlyOneInTheFolder)
{
    const std::filesystem::path root = std::filesystem::path(testing::TempDir()) / "vsl_sibling_elf";
    // Files left by an interrupted run would change how many candidates a folder holds, so the
    // tree is removed before the test as well as after it.
    std::filesystem::remove_all(root);
    // Creates the folder with its files and returns the path of "demo" inside it, the executable
    // whose sibling is looked for.
    const auto make = [&](const std::string& folder, const std::vector<std::string>& files) {
        std::filesystem::create_directories(root / folder);
        for (const std::string& f : files) std::ofstream(root / folder / f) << "x";
        return (root / folder / "demo").string();
    };
    // An ELF with the executable's own name wins even among several. Without one, a single .elf
    // file is taken, whatever the case of its extension; two of them are ambiguous and give
    // nothing, and demo.o is no candidate.
    const struct {
        const char* folder;
        std::vector<std::string> files;
        const char* found;
    } kCases[] = {
        {"named", {"demo", "demo.elf", "a.elf", "b.elf"}, "demo.elf"},
        {"case", {"demo", "a.ELF"}, "a.ELF"},
        {"two", {"demo", "a.elf", "b.elf"}, nullptr},
        {"none", {"demo", "demo.o"}, nullptr},
    };
    for (const auto& c : kCases) {
        const std::string exe = make(c.folder, c.files);
        const std::optional<std::string> found = DebugSymbols::FindSiblingElf(exe);
        if (c.found) {
            ASSERT_TRUE(found.has_value()) << c.folder;
            EXPECT_EQ(std::filesystem::path(*found).filename().string(), c.found);
        } else {
            EXPECT_FALSE(found.has_value()) << c.folder << " found " << found.value_or("");
        }
    }
    // A folder that does not exist must give an empty result, not an exception from the directory
    // walk.
    EXPECT_FALSE(DebugSymbols::FindSiblingElf((root / "absent" / "demo").string()).has_value());
    DebugSymbols symbols;
    EXPECT_FALSE(symbols.LoadForExecutable((root / "two" / "demo").string()));
    std::filesystem::remove_all(root);
}

TEST(DebugLinesTest, RunsTheLineProgramJoiningPathsAndInterningFiles)
{
    // Special opcode 0x4B with line_base -5, line_range 14, opcode_base 13: address +4, line +1.
    DwarfBytes program = SetAddress({}, 0x100);
    program.U8(3).Sleb(4).U8(1);                // line 5 at 0x100
    // 0x4B is 75, and 75 - 13 = 62 = 4 * 14 + 6: the address moves by 4 and the line by -5 + 6 =
    // 1. A special opcode emits its row itself, with no opcode 1 after it.
    program.U8(0x4B);                           // line 6 at 0x104
    program.U8(4).Uleb(2).U8(2).Uleb(4).U8(1);  // file 2 (src/main.c), line 6 at 0x108
    // A second row at 0x108 takes the line back from 6 to 0. Lookups at that address must use this
    // later row.
    program.U8(3).Sleb(-6).U8(1);               // line 0 at 0x108
    program.U8(2).Uleb(4);
    program = EndSequence(program);  // ends at 0x10C
    const DwarfBytes v3 = LineUnitV3({"src"}, {{"a.c", 0}, {"main.c", 1}, {"/abs/b.c", 1}}, program);
    // The same path again in a version 2 unit keeps its id; a version 6 unit between is passed over.
    DwarfBytes v6;
    // The length of 6 is right for the version and the four bytes after it, which is what lets the
    // reader step over a unit it does not understand and find the next one.
    v6.U32(6).U16(6).U32(0);
    // Its file 1 is src/main.c, known from the first unit as id 2, so this unit's row must carry
    // file 2 and not its own number 1.
    const DwarfBytes again = LineUnit(2, {"src"}, {{"main.c", 1}}, EndSequence(SetAddress({}, 0x200)));
    DebugLines lines;
    ASSERT_TRUE(lines.LoadFromElf(Span(LinesElf({v3, v6, again}))));
    // Entry 0 stays empty because files before version 5 are numbered from 1. "/abs/b.c" names
    // directory 1 but is absolute, so "src" is not put in front of it.
    EXPECT_EQ(lines.files(), (std::vector<std::string>{"", "a.c", "src/main.c", "/abs/b.c"}));
    std::vector<std::tuple<uint32_t, uint32_t, uint32_t, bool>> rows;
    for (const auto& r : lines.rows()) rows.emplace_back(r.address, r.line, r.file, r.endSequence);
    EXPECT_EQ(rows, (std::vector<std::tuple<uint32_t, uint32_t, uint32_t, bool>>{{0x100, 5, 1, false},
                                                                                 {0x104, 6, 1, false},
                                                                                 {0x108, 6, 2, false},
                                                                                 {0x108, 0, 2, false},
                                                                                 {0x10C, 0, 2, true},
                                                                                 {0x200, 1, 2, true}}));
    // File numbers here are those of the unit. The first unit lists three files, so number 4 has
    // no path, and neither has a file of a unit key that matches no unit read.
    EXPECT_EQ(lines.ResolveUnitFile(0, 2), std::optional<std::string>("src/main.c"));
    EXPECT_FALSE(lines.ResolveUnitFile(0, 4).has_value());
    EXPECT_FALSE(lines.ResolveUnitFile(1, 1).has_value());

    const struct {
        uint32_t pc;
        const char* path;
        uint32_t line;
    } kPcs[] = {{0xFF, nullptr, 0},       {0x100, "a.c", 5},        {0x103, "a.c", 5},   {0x107, "a.c", 6},
                {0x108, "src/main.c", 0}, {0x10B, "src/main.c", 0}, {0x10C, nullptr, 0}, {0x5000, nullptr, 0}};
    for (const auto& p : kPcs) {
        const std::optional<SourceLocation> at = lines.ResolveLine(p.pc);
        ASSERT_EQ(at.has_value(), p.path != nullptr) << std::hex << p.pc;
        if (!at) continue;
        EXPECT_EQ(at->path, p.path);
        EXPECT_EQ(at->line, p.line);
    }
}

TEST(DebugLinesTest, ReadsVersion5TablesAndJoinsDirectoriesAsStored)
{
    DwarfBytes lineStr;
    // The strings lie at offsets 0, 10, 18 and 27, each one's length plus its NUL further on than
    // the last.
    lineStr.Str("/home/u/p").Str("C:\\proj").Str("C:/proj/").Str("a.c");
    const uint32_t kA = 10 + 8 + 9;
    const struct {
        uint32_t dirOffset;
        // The separator follows the directory's own style: one with a backslash is joined by a
        // backslash. A trailing slash is not trimmed, hence the double slash in the third path.
        const char* path;
    } kCases[] = {{0, "/home/u/p/a.c"}, {10, "C:\\proj\\a.c"}, {18, "C:/proj//a.c"}};
    for (const auto& c : kCases) {
        DwarfBytes header;
        header.U8(1).U8(1).U8(1).U8(uint32_t(-5)).U8(14).U8(13);
        // The operand counts can all be 0 because the program below uses just the row opcode,
        // which has no operands, and extended opcodes, which carry their own length.
        for (int i = 0; i < 12; ++i) header.U8(0);
        // One format pair (content 1, a path; form 0x1F, an offset into .debug_line_str), then a
        // count of one directory and its offset.
        header.U8(1).Uleb(1).Uleb(0x1F).Uleb(1).U32(c.dirOffset);                  // directories
        // Two format pairs, a path as above and a directory index (content 2) in one byte (form
        // 0x0B), then one file: "a.c" in directory 0. Version 5 counts directories and files from
        // 0, so this is a real directory entry.
        header.U8(2).Uleb(1).Uleb(0x1F).Uleb(2).Uleb(0x0B).Uleb(1).U32(kA).U8(0);  // files
        const DwarfBytes program = EndSequence(SetAddress({}, 0x40).U8(1));
        DwarfBytes unit;
        // Version 5 puts an address size and a segment selector size between the version and the
        // header length, which is why the length adds 2 + 2 + 4.
        unit.U32(uint32_t(2 + 2 + 4 + header.Size() + program.Size())).U16(5).U8(4).U8(0);
        unit.U32(uint32_t(header.Size())).Raw(header.b).Raw(program.b);
        DebugLines lines;
        ASSERT_TRUE(lines.LoadFromElf(Span(LinesElf({unit}, lineStr))));
        // With files numbered from 0 there is no empty entry in front, unlike in the older
        // versions.
        ASSERT_EQ(lines.files().size(), 1u);
        EXPECT_EQ(lines.files()[0], c.path);
    }
}

TEST(DebugLinesTest, LooksUpLinesForwardWithNearbyLinesAndMatchesPathsBySuffix)
{
    // Lines 10, 14 and 60 of a/x/util.c; line 3 of b/y/util.c; one non-statement line 20.
    DwarfBytes program = SetAddress({}, 0x1000);
    program.U8(3).Sleb(9).U8(1);                            // 10 at 0x1000
    program.U8(2).Uleb(8).U8(3).Sleb(4).U8(1);              // 14 at 0x1008
    program.U8(2).Uleb(8).U8(6).U8(3).Sleb(6).U8(1).U8(6);  // 20 at 0x1010, not a statement
    program.U8(2).Uleb(8).U8(3).Sleb(40).U8(1);             // 60 at 0x1018
    program.U8(2).Uleb(8);
    program = EndSequence(program);
    DwarfBytes other = SetAddress({}, 0x2000);
    other.U8(4).Uleb(2).U8(3).Sleb(2).U8(1).U8(2).Uleb(8);
    other = EndSequence(other);
    DwarfBytes both = program;
    both.Raw(other.b);
    DebugLines lines;
    ASSERT_TRUE(lines.LoadFromElf(Span(LinesElf({LineUnit(4, {"a/x", "b/y"}, {{"util.c", 1}, {"util.c", 2}}, both)}))));

    const struct {
        const char* path;
        uint32_t line;
        uint32_t window;
        LineLookup::Status status;
        uint32_t resolved;
        std::vector<uint32_t> los;
        std::vector<uint32_t> nearby;
    } kCases[] = {
        {"util.c", 10, 25, LineLookup::Status::Exact, 10, {0x1000}, {}},
        {"UTIL.C", 12, 25, LineLookup::Status::Moved, 14, {0x1008}, {10, 14, 20}},
        {"x\\util.c", 20, 25, LineLookup::Status::Exact, 20, {0x1010}, {}},
        {"util.c", 100, 25, LineLookup::Status::None, 100, {}, {60}},
        {"util.c", 15, 0, LineLookup::Status::None, 15, {}, {10, 14, 20}},
        {"y/util.c", 3, 25, LineLookup::Status::Exact, 3, {0x2000}, {}},
        {"main.c", 3, 25, LineLookup::Status::FileUnknown, 3, {}, {}},
        {"util.c", 0xFFFFFFF0, 25, LineLookup::Status::None, 0xFFFFFFF0, {}, {}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.path) + ":" + std::to_string(c.line));
        const LineLookup l = lines.ResolveLineToAddresses(c.path, c.line, true, c.window);
        EXPECT_EQ(l.status, c.status);
        EXPECT_EQ(l.requestedLine, c.line);
        EXPECT_EQ(l.resolvedLine, c.resolved);
        std::vector<uint32_t> los;
        for (const LineSite& s : l.sites) {
            los.push_back(s.lo);
            EXPECT_EQ(s.hi, s.lo + 8);
        }
        EXPECT_EQ(los, c.los);
        EXPECT_EQ(l.nearbyLines, c.nearby);
    }
    bool ambiguous = false;
    // Both files match "util.c" equally well, so the first is returned and the flag warns of the
    // tie. "y/util.c" matches more of the second path, which settles it.
    EXPECT_EQ(lines.MatchFile("util.c", &ambiguous), std::optional<uint32_t>(1));
    EXPECT_TRUE(ambiguous);
    EXPECT_EQ(lines.MatchFile("y/util.c", &ambiguous), std::optional<uint32_t>(2));
    EXPECT_FALSE(ambiguous);
    EXPECT_EQ(lines.LinesWithCode("util.c"), (std::vector<uint32_t>{10, 14, 20, 60}));
    // The score is the number of path components that match from the end, ignoring case and the
    // kind of slash. The request must match in full: a component that differs, or an empty
    // request, gives -1. Repeated slashes count as one.
    EXPECT_EQ(DebugLines::PathScore("SRC\\MAIN.C", "/home/u/src/main.c"), 2);
    EXPECT_EQ(DebugLines::PathScore("main.c", "/home/u/src/util.c"), -1);
    EXPECT_EQ(DebugLines::PathScore("", "main.c"), -1);
    EXPECT_EQ(DebugLines::PathScore("//a//b.c", "x/a/b.c"), 2);
}

TEST(DebugLinesTest, RowsAtOneAddressShareTheStretchToTheNextAddress)
{
    // A statement row for line 7 followed by a view row of line 8 at the same address: line 7 keeps
    // the code up to the next address (as gdb's "info line" reads it), and so does line 8.
    DwarfBytes program = SetAddress({}, 0x40);
    program.U8(3).Sleb(6).U8(1).U8(6).U8(3).Sleb(1).U8(1).U8(2).Uleb(6).U8(6).U8(3).Sleb(1).U8(1).U8(2).Uleb(2);
    program = EndSequence(program);
    DebugLines lines;
    ASSERT_TRUE(lines.LoadFromElf(Span(LinesElf({LineUnitV3({}, {{"v.c", 0}}, program)}))));
    const LineLookup seven = lines.ResolveLineToAddresses("v.c", 7, true, 25);
    ASSERT_EQ(seven.status, LineLookup::Status::Exact);
    ASSERT_EQ(seven.sites.size(), 1u);
    EXPECT_EQ(seven.sites[0].lo, 0x40u);
    EXPECT_EQ(seven.sites[0].hi, 0x46u);
    EXPECT_TRUE(seven.sites[0].isStmt);
    const LineLookup eight = lines.ResolveLineToAddresses("v.c", 8, true, 25);
    ASSERT_EQ(eight.sites.size(), 1u);
    EXPECT_EQ(eight.sites[0].lo, 0x40u);
    EXPECT_FALSE(eight.sites[0].isStmt) << "found by the second pass, without the statement restriction";
    EXPECT_EQ(lines.RowEnd(0), 0x46u);
    // The closing row of a sequence has no code of its own, so its end is its own address.
    EXPECT_EQ(lines.RowEnd(lines.rows().size() - 1), lines.rows().back().address);
}

TEST(DebugLinesTest, HostileUnitsStopOrSkipWithoutReservingWhatTheirCountsClaim)
{
    // This unit yields two rows, the one at 0x10 and its end of sequence. The row counts in the
    // table below build on that.
    const DwarfBytes good = LineUnitV3({}, {{"g.c", 0}}, EndSequence(SetAddress({}, 0x10).U8(1)));
    // Builds a version 5 unit whose tables claim `dirs` and `files` entries but hold one of each,
    // as inline strings (form 0x08). The unit's own length is right, so the count is the thing to
    // refuse.
    const auto v5WithCounts = [](uint64_t dirs, uint64_t files) {
        DwarfBytes header;
        header.U8(1).U8(1).U8(1).U8(uint32_t(-5)).U8(14).U8(13);
        for (int i = 0; i < 12; ++i) header.U8(0);
        header.U8(1).Uleb(1).Uleb(0x08).Uleb(dirs).Str("/d");
        header.U8(1).Uleb(1).Uleb(0x08).Uleb(files).Str("f.c");
        DwarfBytes unit;
        unit.U32(uint32_t(2 + 2 + 4 + header.Size() + 2)).U16(5).U8(4).U8(0).U32(uint32_t(header.Size()));
        // Two row opcodes: if the tables were accepted, these would show up as extra rows in the
        // count.
        unit.Raw(header.b).U8(1).U8(1);
        return unit;
    };
    DwarfBytes longer = good;
    longer.PatchU32(0, 0x7FFFFFF0);
    DwarfBytes dwarf64;
    // 0xFFFFFFFF in place of a length announces the 64-bit format, whose real length follows in
    // eight bytes, here 40.
    dwarf64.U32(0xFFFFFFFF).U32(0).U32(40);
    // A row, then DW_LNE_set_address with two of its four bytes before the unit's end.
    DwarfBytes cutProgram;
    // The extended length of 3 covers the opcode and two address bytes, and the unit ends right
    // there. The row emitted before it is kept.
    cutProgram.U8(1).U8(0).Uleb(3).U8(2).U16(0);
    const DwarfBytes cut = LineUnitV3({}, {{"c.c", 0}}, cutProgram);
    DwarfBytes extendedTooLong = LineUnitV3({}, {{"e.c", 0}}, SetAddress({}, 0x30).U8(1).U8(0).Uleb(200).U8(1));
    // Special opcodes divide by the line range, so a unit with 0 is refused as a whole. This
    // program has no special opcode, yet its row at 0x50 is not counted either.
    DwarfBytes noRange = LineUnitV3({}, {{"r.c", 0}}, SetAddress({}, 0x50).U8(1), -5, 0);

    // In the cases with a good unit on both sides, the second good one adds no rows: 2 stays 2,
    // and the cut address gives 2 + 1 = 3. An extended opcode that is too long loses just the rest
    // of its own unit, so the good unit after it is still read: 1 + 2 = 3. The same holds after a
    // line range of 0.
    const struct {
        const char* what;
        std::vector<DwarfBytes> units;
        size_t rows;  // rows kept
    } kCases[] = {
        {"a directory count of 2^40", {good, v5WithCounts(uint64_t(1) << 40, 1), good}, 2},
        {"a file count of 2^62", {good, v5WithCounts(1, uint64_t(1) << 62), good}, 2},
        {"a unit longer than the section", {good, longer}, 2},
        {"64-bit DWARF", {good, dwarf64, good}, 2},
        {"an address cut off by the unit's end", {good, cut, good}, 3},
        {"an extended opcode longer than the unit", {extendedTooLong, good}, 3},
        {"a line range of 0", {noRange, good}, 2},
    };
    for (const auto& c : kCases) {
        DebugLines lines;
        const bool loaded = lines.LoadFromElf(Span(LinesElf(c.units)));
        EXPECT_EQ(lines.rows().size(), c.rows) << c.what;
        EXPECT_EQ(loaded, c.rows > 0) << c.what;
    }
    DebugLines little;
    Bytes elf = LinesElf({good});
    // Byte 5 of an ELF file states its byte order, and 1 means little-endian. The contents stay
    // big-endian, as the refusal must come from this byte.
    elf[5] = 1;
    EXPECT_FALSE(little.LoadFromElf(Span(elf))) << "little-endian files are refused";
}

// A .debug_frame section of one CIE (version 1, code alignment 2, data alignment -4, return address
// column 24, CFA r15+4, return address at CFA-4) and FDEs given as (start, range, instructions).
Bytes FrameElf(const std::vector<std::tuple<uint32_t, uint32_t, DwarfBytes>>& fdes, const DwarfBytes& cieExtra = {},
               const std::string& augmentation = "")
{
    DwarfBytes s;
    DwarfBytes cie;
    // The id 0xFFFFFFFF marks a CIE in .debug_frame. 0x0C sets the CFA to r15 + 4, and 0x80 | 24
    // stores column 24 at 1 * -4 from it. Offsets are written divided by the data alignment, here
    // -4.
    cie.U32(0xFFFFFFFF).U8(1).Str(augmentation).Uleb(2).Sleb(-4).U8(24).U8(0x0C).Uleb(15).Uleb(4).U8(0x80 | 24).Uleb(1);
    cie.Raw(cieExtra.b);
    while (cie.Size() % 4) cie.U8(0);
    // The padding above is made of zero bytes, which are no-operations in a frame program. The
    // length leaves out its own four bytes.
    s.U32(uint32_t(cie.Size())).Raw(cie.b);
    for (const auto& [start, range, program] : fdes) {
        DwarfBytes fde;
        // The leading 0 is the offset of the CIE, which is first in the section. No padding is
        // added, so a program that ends inside an operand really ends the entry there.
        fde.U32(0).U32(start).U32(range).Raw(program.b);
        s.U32(uint32_t(fde.Size())).Raw(fde.b);
    }
    return BuildElf({{".debug_frame", 1, 0, 0, s.b}});
}

TEST(DebugFrameTest, RunsTheCieAndFdeProgramsUpToTheAddressAsked)
{
    DwarfBytes program;
    // Advances are multiplied by the code alignment: 1 * 2 reaches +2. The offset of d2 is 2 * -4
    // = -8.
    program.U8(0x40 | 1).U8(0x0E).Uleb(8).U8(0x80 | 2).Uleb(2);    // at +2: CFA r15+8, d2 at CFA-8
    program.U8(0x0A);                                              // remember
    program.U8(0x40 | 2).U8(0x0E).Uleb(12).U8(0x80 | 30).Uleb(3);  // at +6: CFA +12; column 30 ignored
    // Restoring brings back the CFA offset as well as the register rules, so it drops from 12 to
    // 8.
    program.U8(0x40 | 1).U8(0x0B);                                 // at +8: back to the remembered row
    // Advances 4 * 2 = 8 to +16, then sets d2 to the same value, d3 to be found in register 4, and
    // column 5 to the value CFA + (-1 * -4) = CFA + 4.
    program.U8(0x02).U8(4).U8(0x08).Uleb(2).U8(0x09).Uleb(3).Uleb(4).U8(0x15).Uleb(5).Sleb(-1);  // at +16
    const Bytes elf = FrameElf({{0x1000, 0x20, program}, {0x2000, 0, DwarfBytes{}}});
    DebugFrame frames;
    ASSERT_TRUE(frames.LoadFromElf(Span(elf)));
    ASSERT_EQ(frames.fdes().size(), 1u) << "an FDE of range 0 is dropped";
    const struct {
        uint32_t pc;
        int32_t cfa;
        CfiRow::Rule d2;
        CfiRow::Rule d3;
    } kRows[] = {
        {0x1000, 4, CfiRow::Rule::Undefined, CfiRow::Rule::Undefined},
        {0x1001, 4, CfiRow::Rule::Undefined, CfiRow::Rule::Undefined},
        {0x1002, 8, CfiRow::Rule::Offset, CfiRow::Rule::Undefined},
        {0x1006, 12, CfiRow::Rule::Offset, CfiRow::Rule::Undefined},
        {0x1008, 8, CfiRow::Rule::Offset, CfiRow::Rule::Undefined},
        {0x1010, 8, CfiRow::Rule::SameValue, CfiRow::Rule::Register},
        {0x101F, 8, CfiRow::Rule::SameValue, CfiRow::Rule::Register},
    };
    for (const auto& r : kRows) {
        CfiRow row;
        ASSERT_TRUE(frames.ResolveRow(r.pc, row)) << std::hex << r.pc;
        EXPECT_EQ(row.cfaRegister, 15u);
        EXPECT_EQ(row.cfaOffset, r.cfa) << std::hex << r.pc;
        EXPECT_EQ(row.rules[2].kind, r.d2) << std::hex << r.pc;
        EXPECT_EQ(row.rules[3].kind, r.d3) << std::hex << r.pc;
        // The CIE's rule for the return address holds in each row, since the FDE program does not
        // touch it.
        EXPECT_EQ(row.rules[24].kind, CfiRow::Rule::Offset);
        EXPECT_EQ(row.rules[24].offset, -4);
        if (r.d2 == CfiRow::Rule::Offset) {
            EXPECT_EQ(row.rules[2].offset, -8);
        }
    }
    CfiRow last;
    ASSERT_TRUE(frames.ResolveRow(0x1010, last));
    EXPECT_EQ(last.rules[3].reg, 4u);
    EXPECT_EQ(last.rules[5].kind, CfiRow::Rule::ValOffset);
    EXPECT_EQ(last.rules[5].offset, 4);
    // A failed lookup must leave the caller's row alone; the marker 1234 shows that. The addresses
    // are the byte before the FDE, the first one past its end and the start of the dropped FDE.
    CfiRow untouched;
    untouched.cfaOffset = 1234;
    for (const uint32_t pc : {0x0FFFu, 0x1020u, 0x2000u}) {
        EXPECT_FALSE(frames.Covers(pc)) << std::hex << pc;
        EXPECT_FALSE(frames.ResolveRow(pc, untouched));
        EXPECT_EQ(untouched.cfaOffset, 1234);
    }
}

TEST(DebugFrameTest, RefusesWhatItCannotRunWithoutReachingPastItsBytes)
{
    DwarfBytes rememberBomb;
    // Each remember opcode saves a whole row for one byte of input, so the depth has to be limited
    // and the program refused beyond it.
    for (int i = 0; i < 100000; ++i) rememberBomb.U8(0x0A);
    DwarfBytes restoreEmpty;
    restoreEmpty.U8(0x0B);
    DwarfBytes expression;
    expression.U8(0x0F).Uleb(1).U8(0x9C);
    DwarfBytes cut;
    // def_cfa takes a register and an offset, and the entry ends after the register.
    cut.U8(0x0C).Uleb(15);
    DwarfBytes undefinedCfa;
    // A complete def_cfa of r15 + 4. It is the one program in the table that must resolve, which
    // shows that the others fail by their own contents.
    undefinedCfa.U8(0x0C).Uleb(15).Uleb(4);
    DwarfBytes offsetOnly;
    offsetOnly.U8(0x0E).Uleb(8);
    const struct {
        const char* what;
        DwarfBytes program;
        bool resolves;
    } kPrograms[] = {
        {"100000 remember_state", rememberBomb, false},
        {"restore_state with nothing remembered", restoreEmpty, false},
        {"a CFA expression", expression, false},
        {"an operand cut off", cut, false},
        {"def_cfa", undefinedCfa, true},
    };
    for (const auto& p : kPrograms) {
        DebugFrame frames;
        // Loading succeeds even for the bad programs, because they are not run until a row is
        // asked for.
        ASSERT_TRUE(frames.LoadFromElf(Span(FrameElf({{0x100, 0x10, p.program}})))) << p.what;
        CfiRow row;
        EXPECT_EQ(frames.ResolveRow(0x108, row), p.resolves) << p.what;
    }
    // Only def_cfa_offset in the CIE: the CFA is never defined.
    DwarfBytes noCfa;
    // Version 3 writes the return address column as a LEB128 number, where version 1 uses one
    // byte.
    noCfa.U32(0xFFFFFFFF).U8(3).Str("").Uleb(1).Sleb(-4).Uleb(24).U8(0x0E).Uleb(4).U8(0);
    DwarfBytes section;
    // The FDE is written by hand: 12 bytes after the length, the CIE at offset 0, and the range
    // 0x10 to 0x14 with no program of its own.
    section.U32(uint32_t(noCfa.Size())).Raw(noCfa.b).U32(12).U32(0).U32(0x10).U32(4);
    DebugFrame frames;
    ASSERT_TRUE(frames.LoadFromElf(Span(BuildElf({{".debug_frame", 1, 0, 0, section.b}}))));
    CfiRow row;
    EXPECT_FALSE(frames.ResolveRow(0x10, row));

    // An augmentation can change the layout of the entries, so a CIE with one is not used, and its
    // FDE falls with it. A section that leaves no usable FDE counts as a failed load.
    const struct {
        const char* what;
        Bytes elf;
    } kRefused[] = {
        {"a CIE with an augmentation", FrameElf({{0x100, 0x10, undefinedCfa}}, {}, "zR")},
        {"only a CIE", FrameElf({})},
        {"no .debug_frame", BuildElf({{".debug_line", 1, 0, 0, {1, 2, 3, 4}}})},
    };
    for (const auto& r : kRefused) {
        DebugFrame f;
        EXPECT_FALSE(f.LoadFromElf(Span(r.elf))) << r.what;
        EXPECT_TRUE(f.fdes().empty()) << r.what;
    }
}

TEST(DebugFrameTest, KeepsAnFdeBeforeItsCieAndReadsAVersion1ReturnColumnAsOneByte)
{
    DwarfBytes s;
    DwarfBytes fde;
    fde.U32(0).U32(0x400).U32(8);  // the CIE at offset 16, after this FDE
    s.U32(uint32_t(fde.Size())).Raw(fde.b);
    // The FDE takes 4 + 12 = 16 bytes, so the CIE comes at offset 16. Offset 4 is the CIE pointer,
    // just behind the length. The reader cannot resolve it until it has gone through the whole
    // section.
    s.PatchU32(4, 16);
    DwarfBytes cie;
    // 0x80 tells the two encodings apart: as a LEB128 number it would go on into the next byte,
    // swallow the 0x0C of def_cfa and give column 0x600.
    cie.U32(0xFFFFFFFF).U8(1).Str("").Uleb(1).Sleb(-4).U8(0x80).U8(0x0C).Uleb(15).Uleb(4);
    while (cie.Size() % 4) cie.U8(0);
    s.U32(uint32_t(cie.Size())).Raw(cie.b);
    DebugFrame frames;
    ASSERT_TRUE(frames.LoadFromElf(Span(BuildElf({{".debug_frame", 1, 0, 0, s.b}}))));
    ASSERT_EQ(frames.cies().size(), 1u);
    EXPECT_EQ(frames.cies()[0].returnAddressRegister, 0x80u);
    CfiRow row;
    ASSERT_TRUE(frames.ResolveRow(0x404, row));
    EXPECT_EQ(row.returnAddressColumn, 0x80u);
    EXPECT_EQ(row.cfaOffset, 4);
}

// .debug_info and .debug_abbrev of DWARF 5 units: abbreviation 1 a compile unit (low_pc data4,
// stmt_list), 2 a subprogram with name, low_pc and high_pc (data4), 3 an inlined subroutine with
// abstract_origin (ref4), low_pc, high_pc, call_file and call_line, 4 an abstract subprogram with a
// name and children, 5 a subprogram with ranges (sec_offset), 6 an entry naming only an origin.
DwarfBytes Abbreviations()
{
    // Each abbreviation is a code, a tag, a flag for children, and pairs of attribute and form
    // closed by two zeros. The entries in the tests must supply values in this exact order and
    // size.
    DwarfBytes a;
    a.Uleb(1).Uleb(0x11).U8(1).Uleb(0x11).Uleb(0x06).Uleb(0x10).Uleb(0x17).Uleb(0).Uleb(0);
    // A high_pc in a constant form such as data4 is a length counted from low_pc, not an address:
    // 0x1000 with 0x100 ends at 0x1100.
    a.Uleb(2).Uleb(0x2E).U8(1).Uleb(0x03).Uleb(0x08).Uleb(0x11).Uleb(0x06).Uleb(0x12).Uleb(0x06).Uleb(0).Uleb(0);
    a.Uleb(3)
        .Uleb(0x1D)
        .U8(1)
        .Uleb(0x31)
        .Uleb(0x13)
        .Uleb(0x11)
        .Uleb(0x06)
        .Uleb(0x12)
        .Uleb(0x06)
        .Uleb(0x58)
        .Uleb(0x0B)
        .Uleb(0x59)
        .Uleb(0x0B)
        .Uleb(0)
        .Uleb(0);
    a.Uleb(4).Uleb(0x2E).U8(1).Uleb(0x03).Uleb(0x08).Uleb(0).Uleb(0);
    a.Uleb(5).Uleb(0x2E).U8(0).Uleb(0x03).Uleb(0x08).Uleb(0x55).Uleb(0x17).Uleb(0).Uleb(0);
    a.Uleb(6).Uleb(0x34).U8(0).Uleb(0x31).Uleb(0x13).Uleb(0).Uleb(0);
    // The name has the indirect form 0x16, which means that the entry itself states the real form
    // ahead of the value.
    a.Uleb(7).Uleb(0x2E).U8(0).Uleb(0x03).Uleb(0x16).Uleb(0x11).Uleb(0x06).Uleb(0x12).Uleb(0x06).Uleb(0).Uleb(0);
    a.Uleb(0);
    return a;
}

DwarfBytes InfoUnit(const DwarfBytes& entries, uint16_t version = 5)
{
    DwarfBytes u;
    // The length counts the 8 header bytes after it: version, unit type, address size and
    // abbreviation offset. With the length field the header is 12 bytes, so the first entry is at
    // 12. Another `version` changes just the number, not this layout.
    u.U32(uint32_t(8 + entries.Size())).U16(version).U8(1).U8(4).U32(0).Raw(entries.b);
    return u;
}

Bytes InfoElf(const std::vector<DwarfBytes>& units, const DwarfBytes& rnglists = {})
{
    DwarfBytes info;
    for (const DwarfBytes& u : units) info.Raw(u.b);
    std::vector<ElfSection> sections{{".debug_info", 1, 0, 0, info.b}, {".debug_abbrev", 1, 0, 0, Abbreviations().b}};
    if (!rnglists.b.empty()) sections.push_back({".debug_rnglists", 1, 0, 0, rnglists.b});
    return BuildElf(sections);
}

TEST(DebugInlineTest, GivesTheChainOfInlinedCallsAtAnAddressOutermostFirst)
{
    // Unit offsets: entries start at 12. The abstract "helper" (4) sits at 12 + 5 = 17... so the
    // origins are computed from the sizes written.
    DwarfBytes e;
    // The last value is the offset of the unit's line table. It comes back as `lineUnit` in the
    // inline levels.
    e.Uleb(1).U32(0x3000).U32(0x20);  // compile unit, base 0x3000
    // A ref4 origin counts from the start of the unit, header included, hence the 12 added to the
    // position in `e`.
    const uint32_t abstractAt = 12 + uint32_t(e.Size());
    e.Uleb(4).Str("helper").Uleb(0);  // abstract helper, no code
    const uint32_t innerAt = 12 + uint32_t(e.Size());
    e.Uleb(4).Str("inner").Uleb(0);
    e.Uleb(2).Str("main").U32(0x1000).U32(0x100);                  // main 0x1000-0x1100
    e.Uleb(3).U32(abstractAt).U32(0x1040).U32(0x20).U8(1).U8(31);  // helper 0x1040-0x1060
    e.Uleb(3).U32(innerAt).U32(0x1048).U32(0x8).U8(1).U8(9);       // inner 0x1048-0x1050
    // One zero closes the children of "inner" and the other those of "helper", so that the next
    // call is again a child of main. With one zero fewer it would be nested inside the first
    // helper call.
    e.Uleb(0).Uleb(0);
    e.Uleb(3).U32(abstractAt).U32(0x1080).U32(0x10).U8(1).U8(40);  // helper again
    e.Uleb(0);
    e.Uleb(0);
    e.Uleb(5).Str("split").U32(0);  // ranges at offset 0
    e.Uleb(0);
    DwarfBytes ranges;
    // Kind 4 is a pair of offsets from the compile unit's base 0x3000, and 0 ends the list: the
    // ranges are 0x3010 to 0x3020 and 0x3040 to 0x3048.
    ranges.U8(4).Uleb(0x10).Uleb(0x20).U8(4).Uleb(0x40).Uleb(0x48).U8(0);
    DebugInline inlines;
    ASSERT_TRUE(inlines.LoadFromElf(Span(InfoElf({InfoUnit(e)}, ranges))));
    // There is one scope for each range: main, helper, inner, helper again and two for "split".
    // The abstract entries have no code and add none.
    EXPECT_EQ(inlines.ScopeCount(), 6u);
    EXPECT_EQ(inlines.names().size(), 4u) << "two calls of helper share a name";
    // Ends are exclusive, so 0x1100 is outside main and 0x3020 falls in the gap between the two
    // ranges of "split".
    const struct {
        uint32_t address;
        std::vector<std::string> stack;
    } kCases[] = {
        {0x104C, {"main", "helper", "inner"}},
        {0x1058, {"main", "helper"}},
        {0x10F0, {"main"}},
        {0x1100, {}},
        {0x1084, {"main", "helper"}},
        {0x3010, {"split"}},
        {0x3020, {}},
        {0x3047, {"split"}},
        {0x0FFF, {}},
    };
    for (const auto& c : kCases) EXPECT_EQ(inlines.ResolveInlineStack(c.address), c.stack) << std::hex << c.address;
    const std::vector<DebugInline::InlineLevel> levels = inlines.ResolveInlineLevels(0x104C);
    ASSERT_EQ(levels.size(), 3u);
    // The outermost level is a function with its own code, not an inlined call, so it has no call
    // site. Each inlined level gives the line it was called from.
    EXPECT_FALSE(levels[0].hasCallSite);
    EXPECT_TRUE(levels[1].hasCallSite);
    EXPECT_EQ(levels[1].callLine, 31u);
    EXPECT_EQ(levels[2].callLine, 9u);
    EXPECT_EQ(levels[2].lineUnit, 0x20u);
}

TEST(DebugInlineTest, OriginCyclesLongChainsAndHostileFormsEndWithoutCrashOrNames)
{
    // Entries 6 name only an origin; a chain of them ends at a named abstract subprogram.
    const auto chain = [](int links, bool cycle) {
        // Builds a unit in which an inlined call at 0x500 reaches the name "named" through `links`
        // entries, each one pointing to the entry before it. With `cycle` the name is out of
        // reach.
        DwarfBytes e;
        e.Uleb(1).U32(0).U32(0);
        const uint32_t namedAt = 12 + uint32_t(e.Size());
        e.Uleb(4).Str("named").Uleb(0);
        std::vector<uint32_t> at;
        uint32_t previous = namedAt;
        for (int i = 0; i < links; ++i) {
            at.push_back(12 + uint32_t(e.Size()));
            e.Uleb(6).U32(previous);
            previous = at.back();
        }
        // Points the first link at the last one, which closes the loop. The position is taken back
        // by the 12 header bytes, and the 1 skips the entry's abbreviation code.
        if (cycle) e.PatchU32(at[0] - 12 + 1, previous);
        e.Uleb(3).U32(previous).U32(0x500).U32(0x10).U8(1).U8(2);
        e.Uleb(0);
        return InfoUnit(e);
    };
    // With 7 links, 8 references lead from the call to the name, and that is still followed; with
    // 8 links it takes 9, and the name becomes "?". The same limit ends the cycle. The scope
    // itself is kept in all three cases.
    const struct {
        const char* what;
        DwarfBytes unit;
        const char* name;
    } kCases[] = {
        {"an origin chain of 7 links", chain(7, false), "named"},
        {"an origin chain of 8 links", chain(8, false), "?"},
        {"an origin cycle", chain(3, true), "?"},
    };
    for (const auto& c : kCases) {
        DebugInline inlines;
        ASSERT_TRUE(inlines.LoadFromElf(Span(InfoElf({c.unit})))) << c.what;
        EXPECT_EQ(inlines.ResolveInlineStack(0x500), std::vector<std::string>{c.name}) << c.what;
    }

    // A name given through 200000 indirect forms, and an entry whose abbreviation is unknown.
    DwarfBytes e;
    e.Uleb(1).U32(0).U32(0);
    e.Uleb(7);
    // Each indirect form names another one, until 0x08 gives an inline string. Following them by
    // recursion could exhaust the stack.
    for (int i = 0; i < 200000; ++i) e.Uleb(0x16);
    e.Uleb(0x08).Str("deep").U32(0x600).U32(4);
    // An unknown abbreviation leaves the size of its entry unknown, so nothing after it can be
    // read. The scope found before it must survive.
    e.Uleb(99).U32(0x700);
    DebugInline inlines;
    ASSERT_TRUE(inlines.LoadFromElf(Span(InfoElf({InfoUnit(e)}))));
    EXPECT_EQ(inlines.ResolveInlineStack(0x602), std::vector<std::string>{"deep"});

    // Hostile range lists: a thousand subprograms each naming one list of 100000 pairs read the
    // list's bytes' worth of ranges, not a hundred million.
    DwarfBytes list;
    // Each pair covers one byte, [2i, 2i + 1), so no two ranges touch and none can be merged.
    for (int i = 0; i < 100000; ++i) list.U8(4).Uleb(uint64_t(i) * 2).Uleb(uint64_t(i) * 2 + 1);
    list.U8(0);
    DwarfBytes many;
    many.Uleb(1).U32(0).U32(0);
    for (int i = 0; i < 1000; ++i) many.Uleb(5).Str("r").U32(0);
    many.Uleb(0);
    DebugInline ranged;
    ASSERT_TRUE(ranged.LoadFromElf(Span(InfoElf({InfoUnit(many)}, list))));
    // The total is bounded by the size of the list, however many subprograms name it. The lower
    // bound makes sure that the limit still allows one full reading of the list.
    EXPECT_LE(ranged.ScopeCount(), list.Size() + 1024);
    EXPECT_GE(ranged.ScopeCount(), 100000u);

    // Units of DWARF 4 contribute nothing; a file of only those loads nothing.
    DwarfBytes v4;
    v4.Uleb(1).U32(0).U32(0).Uleb(2).Str("f").U32(0x10).U32(4).Uleb(0).Uleb(0);
    DebugInline old;
    EXPECT_FALSE(old.LoadFromElf(Span(InfoElf({InfoUnit(v4, 4)}))));
    EXPECT_EQ(old.ScopeCount(), 0u);
}

// A copy of a file changed at one place: a field of the ELF header or of a section header.
struct Change {
    const char* what;
    size_t at;  // offset in the ELF header, or in the section header of `section`
    int width;  // 1, 2 or 4
    uint32_t value;
    const char* section = nullptr;
};

Bytes Changed(Bytes elf, const Change& c)
{
    size_t at = c.at;
    // For a change in a section header, `at` is turned into a file offset: the table's start (the
    // field at 32 of the ELF header), plus 40 bytes for each header before the named one.
    if (c.section) {
        ElfImage image;
        // gtest's ASSERT macros need a function that returns void, so this helper uses EXPECT.
        EXPECT_TRUE(image.Open(Span(elf), ElfImage::Order::BigOnly, true));
        const uint32_t shoff = image.U32(32);
        size_t index = 0;
        while (index < image.Sections().size() && image.NameOf(image.Sections()[index]) != c.section) ++index;
        EXPECT_LT(index, image.Sections().size()) << c.section;
        at += shoff + index * 40;
    }
    // Writes the high byte first, as the file is big-endian: 39 in two bytes is 00 27.
    for (int i = 0; i < c.width; ++i) elf[at + i] = uint8_t(c.value >> (8 * (c.width - 1 - i)));
    return elf;
}

// The order of the fields matters: LoadAll and the table of expected results both fill them by
// position.
struct Loads {
    bool symbols, lines, inlines, frames;
};

// Runs the four readers on the same bytes, each on a fresh object, so that one refusing the file
// has no effect on the others.
Loads LoadAll(const Bytes& elf)
{
    DebugSymbols s;
    DebugLines l;
    DebugInline i;
    DebugFrame f;
    Loads r{s.LoadFromElf(Span(elf)), l.LoadFromElf(Span(elf)), i.LoadFromElf(Span(elf)), f.LoadFromElf(Span(elf))};
    // A refused load leaves nothing behind.
    if (!r.symbols) {
        EXPECT_TRUE(s.symbols().empty());
    }
    if (!r.frames) {
        EXPECT_TRUE(f.fdes().empty());
    }
    if (!r.inlines) {
        EXPECT_EQ(i.ScopeCount(), 0u);
    }
    return r;
}

class CompiledElfTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp keeps the test bodies from running with empty data. "o2.elf" is the
        // ELF with the debug information and "o2" the program in hunk format that it is paired
        // with.
        if (!ElfImage::ReadFile(std::string(VSL_DEBUGINFO_PROGRAMS) + "/o2.elf", elf) || elf.empty() ||
            !ElfImage::ReadFile(std::string(VSL_DEBUGINFO_PROGRAMS) + "/o2", hunks))
            GTEST_SKIP() << "the fixture programs were not built (no m68k-linux-gnu-gcc)";
    }
    Bytes elf;
    Bytes hunks;
};

TEST_F(CompiledElfTest, EveryTruncationIsRefusedByEveryReaderWithoutCrash)
{
    const Loads whole = LoadAll(elf);
    // If a reader refused the whole file, its refusals of the shorter ones below would prove
    // nothing.
    ASSERT_TRUE(whole.symbols && whole.lines && whole.inlines && whole.frames);
    ElfImage image;
    ASSERT_TRUE(image.Open(Span(elf), ElfImage::Order::BigOnly, true));
    // The linker writes the section-header table last, so every shorter file lacks part of it.
    ASSERT_EQ(size_t(image.U32(32)) + image.Sections().size() * 40, elf.size());
    // Goes byte by byte through the first 64 bytes, which include the 52-byte ELF header, and then
    // in steps of 7 to save time. As 7 is odd, the cuts still fall on all alignments.
    for (size_t size = 0; size < elf.size(); size += size < 64 ? 1 : 7) {
        const Bytes cut(elf.begin(), elf.begin() + long(size));
        const Loads l = LoadAll(cut);
        EXPECT_FALSE(l.symbols || l.lines || l.inlines || l.frames) << size << " bytes";
        // The map tests each section header alone: a cut inside the table may still pair.
        ElfHunkMap map;
        std::string error;
        // Either outcome is accepted, but not a half-finished one: success needs all three
        // sections, and failure needs a message and an empty map.
        if (map.BuildFromBytes(Span(cut), Span(hunks), error)) {
            EXPECT_EQ(map.sections.size(), 3u) << size;
        } else {
            EXPECT_FALSE(error.empty()) << size;
            EXPECT_TRUE(map.sections.empty()) << size;
        }
    }
}

TEST_F(CompiledElfTest, WronglySizedAndHostileHeadersAreRefusedByTheReadersTheyConcern)
{
    // Without a section name the offset is in the ELF header: 32 the table's position, 46 the
    // entry size, 48 the count, 50 the name table's index. With one, it is in that section's
    // header: 16 offset, 20 size, 24 link, 36 entry size. The size 0x7FFFFFF0 for .symtab is a
    // multiple of 16, so it must be refused for its extent and not for a partial entry.
    const Change kChanges[] = {
        {"a 64-bit class", 4, 1, 2},
        {"header entries of 39 bytes", 46, 2, 39},
        {"65535 section headers", 48, 2, 0xFFFF},
        {"the table past the end", 32, 4, 0xFFFFFFF0},
        {"no section-header table", 32, 4, 0},
        {"a name table index past the table", 50, 2, 0xFFFF},
        {".debug_line past the end", 16, 4, 0xFFFFFF00, ".debug_line"},
        {".debug_line larger than the file", 20, 4, 0x7FFFFFFF, ".debug_line"},
        {".debug_frame larger than the file", 20, 4, 0x7FFFFFFF, ".debug_frame"},
        {".debug_info past the end", 16, 4, 0xFFFFFFF0, ".debug_info"},
        {".debug_abbrev empty", 20, 4, 0, ".debug_abbrev"},
        {".symtab entries of 24 bytes", 36, 4, 24, ".symtab"},
        {".symtab linking past the table", 24, 4, 0xFFFF, ".symtab"},
        {".symtab larger than the file", 20, 4, 0x7FFFFFF0, ".symtab"},
    };
    const struct {
        Loads expected;
    } kExpected[] = {
        {{false, false, false, false}}, {{false, false, false, false}}, {{false, false, false, false}},
        {{false, false, false, false}}, {{false, false, false, false}}, {{true, false, false, false}},
        {{true, false, true, true}},    {{true, false, true, true}},    {{true, true, true, false}},
        {{true, true, false, true}},    {{true, true, false, true}},    {{false, true, true, true}},
        {{false, true, true, true}},    {{false, true, true, true}},
    };
    // Catches a case added to one table and not the other, but not two rows in the wrong order.
    static_assert(std::size(kChanges) == std::size(kExpected));
    for (size_t i = 0; i < std::size(kChanges); ++i) {
        const Loads l = LoadAll(Changed(elf, kChanges[i]));
        const Loads& e = kExpected[i].expected;
        EXPECT_EQ(l.symbols, e.symbols) << kChanges[i].what;
        EXPECT_EQ(l.lines, e.lines) << kChanges[i].what;
        EXPECT_EQ(l.inlines, e.inlines) << kChanges[i].what;
        EXPECT_EQ(l.frames, e.frames) << kChanges[i].what;
    }
    // The symbol reader takes any other byte order as little-endian; the DWARF readers refuse it.
    Bytes little = elf;
    little[5] = 1;
    // The symbol reader's result is left unchecked, since it may take the swapped values either
    // way.
    const Loads l = LoadAll(little);
    EXPECT_FALSE(l.lines || l.inlines || l.frames);
}

TEST_F(CompiledElfTest, AFileThatCannotBeReadEmptiesEveryReader)
{
    const std::string path = std::string(VSL_DEBUGINFO_PROGRAMS) + "/o2.elf";
    const std::string missing = std::string(VSL_DEBUGINFO_PROGRAMS) + "/absent.elf";
    DebugSymbols symbols;
    DebugLines lines;
    DebugInline inlines;
    DebugFrame frames;
    // The readers are filled first, so that the failed loads below have something to clear.
    ASSERT_TRUE(symbols.LoadFromElf(path) && lines.LoadFromElf(path) && inlines.LoadFromElf(path) &&
                frames.LoadFromElf(path));
    EXPECT_EQ(symbols.elfPath(), path);
    EXPECT_TRUE(symbols.LoadForExecutable(std::string(VSL_DEBUGINFO_PROGRAMS) + "/o2"));
    EXPECT_EQ(symbols.elfPath(), path) << "o2.elf sits beside o2";
    // The chain goes on to the next reader as long as the one before returned false, so all four
    // are called when the test passes.
    EXPECT_FALSE(symbols.LoadFromElf(missing) || lines.LoadFromElf(missing) || inlines.LoadFromElf(missing) ||
                 frames.LoadFromElf(missing));
    EXPECT_TRUE(symbols.symbols().empty() && symbols.elfPath().empty());
    EXPECT_TRUE(lines.rows().empty() && lines.files().empty());
    EXPECT_EQ(inlines.ScopeCount(), 0u);
    EXPECT_TRUE(frames.fdes().empty());
}

}  // namespace
