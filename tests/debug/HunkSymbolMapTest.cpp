// A hunk file's own symbols in all its hunks: the project's elf2hunk -s turns srctest.elf into a
// load file of three hunks (code, read-only data, BSS) with symbols in the code and the BSS hunks.
// The truths are m68k-linux-gnu-nm and objdump -h on the ELF: each symbol lies in the hunk of its
// section at its offset there, and placed on a seglist (one segment below the first) it resolves to
// its own name at that segment's start plus the offset, and nowhere in another segment.

#include "core/debug/HunkSymbolMap.h"
#include "tests/amigacore/CommandOutput.h"
#include "tests/amigacore/TestDisks.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using vsl::core::AmigaSegment;
using vsl::core::FunctionSymbolTable;
using vsl::core::HunkSymbolMap;

struct ElfSection {
    std::string name;
    uint32_t size = 0, vma = 0;
};

// The sections a load file gets a hunk for, in order: the allocated ones that hold bytes.
std::vector<ElfSection> AllocatedSections(const std::string& elf)
{
    std::vector<ElfSection> sections;
    const std::string listing = vsl::testing::CommandOutput("m68k-linux-gnu-objdump -h " + elf);
    std::istringstream lines(listing);
    std::string line, flags;
    while (std::getline(lines, line)) {
        std::smatch head;
        if (!std::regex_match(line, head, std::regex(R"(^\s*\d+\s+(\S+)\s+([0-9a-f]{8})\s+([0-9a-f]{8})\s.*)")))
            continue;
        std::getline(lines, flags);
        const uint32_t size = uint32_t(std::stoul(head[2], nullptr, 16));
        if (flags.find("ALLOC") == std::string::npos || size == 0) continue;
        sections.push_back({head[1], size, uint32_t(std::stoul(head[3], nullptr, 16))});
    }
    return sections;
}

TEST(HunkSymbolMap, TheSymbolsOfEveryHunkArePlacedOnTheirOwnSegments)
{
    const std::string elf = std::string(VSL_DISK_PROGRAMS) + "/srctest.elf";
    if (!fs::exists(elf) || vsl::testing::CommandOutput("command -v m68k-linux-gnu-nm").empty())
        GTEST_SKIP() << "no srctest.elf or no m68k binutils";
    char folder[] = "/tmp/vsl_hunk_symbols_XXXXXX";
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const fs::path program = fs::path(folder) / "srctest";
    ASSERT_EQ(
        std::system((std::string(VSL_ELF2HUNK) + " -s " + elf + " " + program.string() + " >/dev/null 2>&1").c_str()),
        0);
    std::ifstream in(program, std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    fs::remove_all(folder);

    HunkSymbolMap map;
    ASSERT_TRUE(map.Load(bytes));
    const std::vector<ElfSection> sections = AllocatedSections(elf);
    ASSERT_EQ(map.HunkSizes().size(), sections.size());
    for (size_t i = 0; i < sections.size(); ++i) EXPECT_GE(map.HunkSizes()[i], sections[i].size) << sections[i].name;

    // Each symbol where nm puts it: the hunk of the section holding its address, at its offset there.
    const std::map<std::string, uint32_t> nm = vsl::testing::ElfSymbols(elf);
    std::set<uint32_t> hunksWithSymbols;
    for (const HunkSymbolMap::Symbol& symbol : map.Symbols()) {
        ASSERT_TRUE(nm.count(symbol.name)) << symbol.name;
        ASSERT_LT(symbol.hunk, sections.size()) << symbol.name;
        const ElfSection& section = sections[symbol.hunk];
        EXPECT_EQ(section.vma + symbol.value, nm.at(symbol.name)) << symbol.name << " in " << section.name;
        hunksWithSymbols.insert(symbol.hunk);
    }
    ASSERT_GE(hunksWithSymbols.size(), 2u) << "the file should name symbols in more than its first hunk";

    // A seglist with the second segment below the first and the third above it.
    std::vector<AmigaSegment> segments;
    const uint32_t starts[] = {0x40000, 0x20000, 0x60000};
    for (size_t i = 0; i < map.HunkSizes().size(); ++i)
        segments.push_back({starts[i % 3] + uint32_t(i / 3) * 0x100000, map.HunkSizes()[i] + 8});
    FunctionSymbolTable table;
    table.SetSymbols(map.Place(segments));
    for (const HunkSymbolMap::Symbol& symbol : map.Symbols()) {
        const uint32_t address = segments[symbol.hunk].start + nm.at(symbol.name) - sections[symbol.hunk].vma;
        const vsl::core::SegmentSymbol* found = table.ResolveIn(address, segments);
        ASSERT_NE(found, nullptr) << symbol.name;
        EXPECT_EQ(found->name, symbol.name);
        EXPECT_EQ(segments.front().start + found->value, address) << symbol.name;
    }
    // Below a segment's first symbol nothing is named, not a symbol of another segment; outside the
    // segments nothing either.
    for (size_t hunk = 0; hunk < segments.size(); ++hunk) {
        uint32_t first = segments[hunk].size;
        for (const HunkSymbolMap::Symbol& symbol : map.Symbols())
            if (symbol.hunk == hunk) first = std::min(first, symbol.value);
        if (first > 0 && first < segments[hunk].size) {
            EXPECT_EQ(table.ResolveIn(segments[hunk].start, segments), nullptr) << "hunk " << hunk;
        }
        EXPECT_EQ(table.ResolveIn(segments[hunk].start + segments[hunk].size, segments), nullptr) << "hunk " << hunk;
    }
    // Another program's seglist (a segment short, or one too small) places nothing.
    std::vector<AmigaSegment> fewer(segments.begin(), segments.end() - 1);
    EXPECT_TRUE(map.Place(fewer).empty());
    std::vector<AmigaSegment> small = segments;
    small.back().size = map.HunkSizes().back() - 4;
    EXPECT_TRUE(map.Place(small).empty());
}

TEST(HunkSymbolMap, FilesWithoutSymbolsOrNotLoadFilesLoadNothing)
{
    HunkSymbolMap map;
    EXPECT_FALSE(map.Load({}));
    EXPECT_FALSE(map.Load({0x00, 0x00, 0x03, 0xF3, 0, 0, 0, 0}));
    EXPECT_TRUE(map.Empty());
    const std::string program = std::string(VSL_DISK_PROGRAMS) + "/srctest";
    if (!fs::exists(program)) GTEST_SKIP() << "no srctest";
    // The build's own hunk file has no HUNK_SYMBOL blocks.
    EXPECT_FALSE(map.Load(vsl::testing::ReadFile(program)));
    EXPECT_TRUE(map.Empty());
}

}  // namespace
