// The debug information readers on a fixture program built by Debian's 68000 cross compiler, against
// what the GNU tools read from the same ELF file: addr2line for functions and inline chains, readelf
// for the line rows, objdump for the call-frame rows, gdb-multiarch for the first address of a line,
// readelf again for the sections the map pairs with elf2hunk's hunks.
#include "core/debug/DebugFrame.h"
#include "core/debug/DebugInline.h"
#include "core/debug/DebugLines.h"
#include "core/debug/DebugSymbols.h"
#include "core/debug/ElfHunkMap.h"
#include "core/debug/ElfImage.h"
#include "tests/amigacore/CommandOutput.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace vsl::core;
using vsl::testing::CommandOutput;

const std::string kPrograms = VSL_DEBUGINFO_PROGRAMS;
const std::string kSource = std::string(VSL_SOURCE_DIR) + "/tests/debug/debuginfo_program/fixture.c";

struct Build {
    const char* name;
    bool inlineScopes;  // DWARF 5 .debug_info
};
// "relative" is compiled from the fixture's folder under relative names and keeps its build-id note.
// "wide" links libgcc's 64-bit division (68020 code: built for the 68020), whose unwind table
// (.eh_frame) the ELF keeps and no hunk holds.
const Build kBuilds[] = {{"o0", true}, {"o2", true}, {"o2_dwarf4", false}, {"relative", true}, {"wide", true}};

std::string Elf(const Build& b)
{
    return kPrograms + "/" + b.name + ".elf";
}

bool HaveFixtures()
{
    return std::filesystem::exists(kPrograms + "/o0.elf") && std::filesystem::exists(kPrograms + "/o2_dwarf4.elf");
}

std::string Basename(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Hex(uint32_t v)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", v);
    return text;
}

struct Readers {
    explicit Readers(const std::string& path)
    {
        ElfImage::ReadFile(path, bytes);
        symbolsOk = symbols.LoadFromElf(std::span<const uint8_t>(bytes));
        linesOk = lines.LoadFromElf(std::span<const uint8_t>(bytes));
        inlinesOk = inlines.LoadFromElf(std::span<const uint8_t>(bytes));
        framesOk = frames.LoadFromElf(std::span<const uint8_t>(bytes));
    }
    std::vector<uint8_t> bytes;
    DebugSymbols symbols;
    DebugLines lines;
    DebugInline inlines;
    DebugFrame frames;
    bool symbolsOk = false, linesOk = false, inlinesOk = false, framesOk = false;
};

struct NmFunction {
    std::string name;
    uint32_t address = 0;
    uint32_t size = 0;
};

// The fixture's own functions as nm lists them (libgcc's helpers carry no debug information).
std::vector<NmFunction> Functions(const std::string& elf)
{
    std::vector<NmFunction> out;
    std::istringstream nm(CommandOutput("m68k-linux-gnu-nm -S --defined-only " + elf));
    for (std::string line; std::getline(nm, line);) {
        std::istringstream fields(line);
        std::string address, size, kind, name;
        if (!(fields >> address >> size >> kind >> name) || (kind != "T" && kind != "t") || name.rfind("__", 0) == 0)
            continue;
        out.push_back({name, uint32_t(std::stoul(address, nullptr, 16)), uint32_t(std::stoul(size, nullptr, 16))});
    }
    return out;
}

// One frame as addr2line -f -i prints it: function, then file basename and line ("??" and 0 unknown).
struct Frame {
    std::string function;
    std::string file;
    uint32_t line = 0;
    bool operator==(const Frame&) const = default;
};

std::string Show(const std::vector<Frame>& frames)
{
    std::string text;
    for (const Frame& f : frames) text += f.function + "@" + f.file + ":" + std::to_string(f.line) + " ";
    return text;
}

Frame ParseLocation(const std::string& function, const std::string& location)
{
    static const std::regex kLocation(R"(^(.*):(\d+|\?)( \(discriminator \d+\))?$)");
    std::smatch m;
    Frame f{function, "??", 0};
    if (std::regex_match(location, m, kLocation)) {
        f.file = Basename(m[1]);
        f.line = m[2] == "?" ? 0 : uint32_t(std::stoul(m[2]));
    }
    return f;
}

// addr2line -a -f -i: each address, then its frames innermost first.
std::map<uint32_t, std::vector<Frame>> Addr2line(const std::string& elf, const std::vector<uint32_t>& pcs)
{
    std::string command = "m68k-linux-gnu-addr2line -a -f -i -e " + elf;
    for (const uint32_t pc : pcs) command += " " + Hex(pc);
    std::istringstream out(CommandOutput(command));
    std::map<uint32_t, std::vector<Frame>> frames;
    uint32_t current = 0;
    for (std::string line; std::getline(out, line);) {
        if (line.rfind("0x", 0) == 0) {
            current = uint32_t(std::stoul(line, nullptr, 16));
            frames[current];
            continue;
        }
        std::string location;
        std::getline(out, location);
        frames[current].push_back(ParseLocation(line, location));
    }
    return frames;
}

std::vector<Frame> OurFrames(const Readers& r, uint32_t pc, bool withInlines)
{
    const std::optional<SourceLocation> at = r.lines.ResolveLine(pc);
    Frame innermost{"??", at && !at->path.empty() ? Basename(at->path) : "??", at ? at->line : 0};
    const std::vector<DebugInline::InlineLevel> levels =
        withInlines ? r.inlines.ResolveInlineLevels(pc) : std::vector<DebugInline::InlineLevel>{};
    if (levels.empty()) {
        const FunctionSymbol* f = r.symbols.ResolvePc(pc);
        innermost.function = f ? f->name : "??";
        return {innermost};
    }
    std::vector<Frame> frames;
    for (size_t i = levels.size(); i-- > 0;) {
        if (i + 1 == levels.size()) {
            innermost.function = levels[i].name;
            frames.push_back(innermost);
            continue;
        }
        const DebugInline::InlineLevel& inner = levels[i + 1];
        const std::optional<std::string> file = r.lines.ResolveUnitFile(inner.lineUnit, inner.callFile);
        frames.push_back({levels[i].name, file ? Basename(*file) : "??", inner.callLine});
    }
    return frames;
}

class DebugInfoPeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!HaveFixtures()) GTEST_SKIP() << "the fixture programs were not built (no m68k-linux-gnu-gcc)";
    }
};

TEST_F(DebugInfoPeerTest, EveryPcNamesTheFunctionsAndInlineChainAddr2lineNames)
{
    for (const Build& build : kBuilds) {
        SCOPED_TRACE(build.name);
        const Readers r(Elf(build));
        ASSERT_TRUE(r.symbolsOk && r.linesOk && r.framesOk);
        EXPECT_EQ(r.inlinesOk, build.inlineScopes);
        if (!build.inlineScopes) {
            EXPECT_EQ(r.inlines.ScopeCount(), 0u);
        }
        std::vector<uint32_t> pcs;
        const std::vector<NmFunction> functions = Functions(Elf(build));
        ASSERT_GE(functions.size(), 4u);
        EXPECT_TRUE(std::any_of(functions.begin(), functions.end(),
                                [](const NmFunction& f) { return f.name == "_start" && f.size > 0; }));
        for (const NmFunction& f : functions)
            for (uint32_t pc = f.address; pc < f.address + f.size; pc += 2) pcs.push_back(pc);
        const auto peer = Addr2line(Elf(build), pcs);
        size_t chains = 0;
        for (const uint32_t pc : pcs) {
            ASSERT_TRUE(peer.count(pc)) << Hex(pc);
            std::vector<Frame> expected = peer.at(pc);
            if (!build.inlineScopes) {
                // Without inline scopes the PC's own line and the outermost function remain.
                expected = {{expected.back().function, expected.front().file, expected.front().line}};
            }
            chains += expected.size() > 1;
            EXPECT_EQ(Show(OurFrames(r, pc, true)), Show(expected)) << "pc " << Hex(pc);
        }
        if (build.inlineScopes && std::string(build.name) == "o2") {
            EXPECT_GT(chains, 10u) << "the fixture inlines";
        }
    }
}

struct PeerRow {
    uint32_t address = 0;
    uint32_t line = 0;
    std::string file;
    bool isStmt = false;
    bool end = false;
    size_t sequence = 0;
};

std::string Show(const PeerRow& r)
{
    return Hex(r.address) + " " + (r.end ? std::string("end") : r.file + ":" + std::to_string(r.line)) +
           (r.isStmt ? " stmt" : "");
}

TEST_F(DebugInfoPeerTest, LineRowsEqualReadelfsDecodedLines)
{
    static const std::regex kRow(R"(^(\S+)\s+(\d+|-)\s+(0x[0-9a-f]+|0)((\s+\S+)*)\s*$)");
    for (const Build& build : kBuilds) {
        SCOPED_TRACE(build.name);
        const Readers r(Elf(build));
        std::istringstream out(CommandOutput("m68k-linux-gnu-readelf -W --debug-dump=decodedline " + Elf(build)));
        std::vector<PeerRow> expected;
        size_t sequence = 0;
        for (std::string line; std::getline(out, line);) {
            std::smatch m;
            if (!std::regex_match(line, m, kRow)) continue;
            PeerRow row;
            row.file = Basename(m[1]);
            row.end = m[2] == "-";
            row.line = row.end ? 0 : uint32_t(std::stoul(m[2]));
            row.address = uint32_t(std::stoul(m[3], nullptr, 16));
            const std::string rest = m[4];
            row.isStmt = rest.size() >= 1 && rest.back() == 'x';
            row.sequence = sequence;
            if (row.end) ++sequence;
            expected.push_back(row);
        }
        ASSERT_GT(expected.size(), 20u);
        std::stable_sort(expected.begin(), expected.end(), [](const PeerRow& a, const PeerRow& b) {
            return a.address != b.address ? a.address < b.address : a.sequence < b.sequence;
        });
        ASSERT_EQ(r.lines.rows().size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            const DebugLines::Row& ours = r.lines.rows()[i];
            PeerRow mine{ours.address,
                         ours.endSequence ? 0 : ours.line,
                         Basename(r.lines.files().at(ours.file)),
                         ours.isStmt,
                         ours.endSequence,
                         0};
            // readelf leaves the flag column empty on the end of a sequence.
            if (mine.end) mine.isStmt = expected[i].isStmt;
            EXPECT_EQ(Show(mine), Show(expected[i])) << "row " << i;
        }
    }
}

// A program compiled from its own folder under relative names, as a user's make builds it: every
// row's file is the whole path addr2line prints, which exists, so the source is found wherever the
// debugger runs from. The compile folder is only in .debug_info; the line table names "fixture.c".
TEST_F(DebugInfoPeerTest, ASourceCompiledUnderARelativeNameIsNamedByItsWholePathAsAddr2lineNamesIt)
{
    const std::string elf = kPrograms + "/relative.elf";
    ASSERT_TRUE(std::filesystem::exists(elf));
    const Readers r(elf);
    ASSERT_TRUE(r.linesOk);
    const std::string raw = CommandOutput("m68k-linux-gnu-readelf -W --debug-dump=rawline " + elf);
    EXPECT_EQ(raw.find(kSource), std::string::npos) << "the line table itself names the folder";
    EXPECT_NE(CommandOutput("m68k-linux-gnu-readelf -W -S " + elf).find(".note.gnu.build-id"), std::string::npos)
        << "the build keeps the linker's build-id note, which the section map leaves out";

    std::vector<uint32_t> pcs;
    for (const NmFunction& f : Functions(elf))
        for (uint32_t pc = f.address; pc < f.address + f.size; pc += 2) pcs.push_back(pc);
    ASSERT_GT(pcs.size(), 50u);
    std::string command = "m68k-linux-gnu-addr2line -e " + elf;
    for (const uint32_t pc : pcs) command += " " + Hex(pc);
    std::istringstream out(CommandOutput(command));
    size_t named = 0;
    for (const uint32_t pc : pcs) {
        std::string location;
        ASSERT_TRUE(std::getline(out, location));
        const size_t colon = location.rfind(':');
        const std::string peerFile = location.substr(0, colon);
        if (peerFile == "??") continue;
        const std::optional<SourceLocation> ours = r.lines.ResolveLine(pc);
        ASSERT_TRUE(ours) << Hex(pc);
        EXPECT_EQ(ours->path, peerFile) << Hex(pc);
        EXPECT_TRUE(std::filesystem::exists(ours->path)) << ours->path;
        named += peerFile == kSource;
    }
    EXPECT_GT(named, 50u) << "addr2line names the fixture by its whole path";
}

// objdump's table: per FDE its address range and rows "LOC CFA column...", "u" for no rule; an FDE
// without rows has the CIE's.
struct PeerFde {
    uint32_t start = 0, end = 0;
    std::vector<std::pair<uint32_t, std::string>> rows;
};

std::string RuleText(const CfiRow::RegisterRule& rule)
{
    switch (rule.kind) {
    case CfiRow::Rule::Undefined: return "u";
    case CfiRow::Rule::SameValue: return "s";
    case CfiRow::Rule::Offset: return "c" + std::string(rule.offset >= 0 ? "+" : "") + std::to_string(rule.offset);
    case CfiRow::Rule::ValOffset: return "v" + std::string(rule.offset >= 0 ? "+" : "") + std::to_string(rule.offset);
    case CfiRow::Rule::Register: return "r" + std::to_string(rule.reg);
    }
    return "?";
}

std::string OurRow(const CfiRow& row)
{
    std::string text =
        "r" + std::to_string(row.cfaRegister) + (row.cfaOffset >= 0 ? "+" : "") + std::to_string(row.cfaOffset);
    for (uint32_t column = 0; column < CfiRow::kColumns; ++column) {
        if (row.rules[column].kind == CfiRow::Rule::Undefined) continue;
        text += " " + (column == row.returnAddressColumn ? std::string("ra") : "r" + std::to_string(column)) + "=" +
                RuleText(row.rules[column]);
    }
    return text;
}

TEST_F(DebugInfoPeerTest, CallFrameRowsEqualObjdumpsInterpretedFrames)
{
    static const std::regex kEntry(
        R"(^[0-9a-f]{8} [0-9a-f]{8} [0-9a-f]{8} (CIE|FDE)( cie=[0-9a-f]+ pc=([0-9a-f]+)\.\.([0-9a-f]+))?)");
    for (const Build& build : kBuilds) {
        SCOPED_TRACE(build.name);
        const Readers r(Elf(build));
        std::istringstream out(CommandOutput("m68k-linux-gnu-objdump --dwarf=frames-interp " + Elf(build)));
        std::string cieRow;
        std::vector<PeerFde> fdes;
        std::vector<std::string> columns;
        bool inCie = false;
        for (std::string line; std::getline(out, line);) {
            std::smatch m;
            if (std::regex_search(line, m, kEntry)) {
                inCie = m[1] == "CIE";
                if (!inCie)
                    fdes.push_back(
                        {uint32_t(std::stoul(m[3], nullptr, 16)), uint32_t(std::stoul(m[4], nullptr, 16)), {}});
                continue;
            }
            std::istringstream fields(line);
            std::vector<std::string> words;
            for (std::string w; fields >> w;) words.push_back(w);
            if (words.size() >= 2 && words[0] == "LOC") {
                columns.assign(words.begin() + 2, words.end());
                continue;
            }
            if (words.size() < 2 || words[0].size() != 8 || words.size() != columns.size() + 2) continue;
            std::string text = words[1];
            for (size_t i = 0; i < columns.size(); ++i)
                if (words[i + 2] != "u") text += " " + columns[i] + "=" + words[i + 2];
            if (inCie)
                cieRow = text;
            else if (!fdes.empty())
                fdes.back().rows.emplace_back(uint32_t(std::stoul(words[0], nullptr, 16)), text);
        }
        ASSERT_GE(fdes.size(), 3u);
        ASSERT_EQ(r.frames.fdes().size(), fdes.size());
        size_t compared = 0;
        for (const PeerFde& fde : fdes) {
            for (uint32_t pc = fde.start; pc < fde.end; pc += 2) {
                std::string expected = cieRow;
                for (const auto& [loc, text] : fde.rows)
                    if (loc <= pc) expected = text;
                CfiRow row;
                ASSERT_TRUE(r.frames.ResolveRow(pc, row)) << Hex(pc);
                EXPECT_EQ(OurRow(row), expected) << "pc " << Hex(pc);
                ++compared;
            }
            const bool next =
                std::any_of(fdes.begin(), fdes.end(), [&](const PeerFde& f) { return f.start == fde.end; });
            EXPECT_EQ(r.frames.Covers(fde.end), next) << "one past " << Hex(fde.end);
        }
        EXPECT_GT(compared, 50u);
    }
}

TEST_F(DebugInfoPeerTest, TheFirstAddressOfEverySourceLineIsGdbsInfoLine)
{
    std::ifstream source(kSource);
    size_t sourceLines = 0;
    for (std::string line; std::getline(source, line);) ++sourceLines;
    ASSERT_GT(sourceLines, 30u);
    static const std::regex kStarts(R"(Line (\d+) of "[^"]*" starts at address (0x[0-9a-f]+))");
    for (const Build& build : kBuilds) {
        SCOPED_TRACE(build.name);
        const Readers r(Elf(build));
        std::string commands;
        for (size_t n = 1; n <= sourceLines; ++n) commands += " -ex 'info line fixture.c:" + std::to_string(n) + "'";
        const std::string out = CommandOutput("gdb-multiarch -batch -nx" + commands + " " + Elf(build) + " 2>&1");
        size_t compared = 0;
        // gdb answers "starts at address" for the lines whose statement rows generated code; it
        // ignores rows that are not statements, which the lookup falls back to, so only these count.
        for (std::sregex_iterator it(out.begin(), out.end(), kStarts), end; it != end; ++it) {
            const uint32_t line = uint32_t(std::stoul((*it)[1]));
            const uint32_t address = uint32_t(std::stoul((*it)[2], nullptr, 16));
            const LineLookup lookup = r.lines.ResolveLineToAddresses("fixture.c", line, true, 25);
            ASSERT_EQ(lookup.status, LineLookup::Status::Exact) << "line " << line;
            ASSERT_FALSE(lookup.sites.empty());
            EXPECT_EQ(Hex(lookup.sites.front().lo), Hex(address)) << "line " << line;
            EXPECT_TRUE(lookup.sites.front().isStmt) << "line " << line;
            ++compared;
        }
        EXPECT_GT(compared, 8u) << out.substr(0, 2000);
    }
}

TEST_F(DebugInfoPeerTest, TheDumpToolPrintsTheInlineChainAddr2linePrints)
{
    const Build& build = kBuilds[1];
    const Readers r(Elf(build));
    // The deepest chain of the build, from addr2line itself.
    std::vector<uint32_t> pcs;
    for (const NmFunction& f : Functions(Elf(build)))
        for (uint32_t pc = f.address; pc < f.address + f.size; pc += 2) pcs.push_back(pc);
    const auto peer = Addr2line(Elf(build), pcs);
    const auto deepest = std::max_element(
        peer.begin(), peer.end(), [](const auto& a, const auto& b) { return a.second.size() < b.second.size(); });
    ASSERT_GE(deepest->second.size(), 3u) << "the fixture should inline two deep";
    const std::string out = CommandOutput(std::string(VSL_DEBUGINFO_DUMP) + " " + kPrograms + "/o2 " + Elf(build) +
                                          " --pc " + Hex(deepest->first));
    std::string expected;
    for (auto it = deepest->second.rbegin(); it != deepest->second.rend(); ++it) {
        expected += "  inline " + it->function;
        if (it != deepest->second.rbegin()) {
            const Frame& outer = *(it - 1);
            expected += " called at " + outer.file + ":" + std::to_string(outer.line);
        }
        expected += "\n";
    }
    std::string printed;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("  inline ", 0) != 0) continue;
        // The dump prints the table's path; addr2line's frames were cut to the file name.
        const size_t at = line.find(" called at ");
        if (at != std::string::npos) line = line.substr(0, at + 11) + Basename(line.substr(at + 11));
        printed += line + "\n";
    }
    EXPECT_EQ(printed, expected) << out;
}

// --pc takes a symbol's name for its link address, as m68k-linux-gnu-nm lists it: the function and its
// first line are those of the address; a name that is no symbol (nor a number) is refused, and the
// usage says that ADDR is a link address.
TEST_F(DebugInfoPeerTest, TheDumpToolTakesASymbolsNameForItsLinkAddress)
{
    const Build& build = kBuilds[1];
    const std::string dump = std::string(VSL_DEBUGINFO_DUMP) + " " + kPrograms + "/o2 " + Elf(build);
    const std::vector<NmFunction> functions = Functions(Elf(build));
    const auto main =
        std::find_if(functions.begin(), functions.end(), [](const NmFunction& f) { return f.name == "main"; });
    ASSERT_NE(main, functions.end()) << "no main among the build's functions";
    for (const NmFunction* f : {&*main, &functions.back()}) {
        const std::string byName = CommandOutput(dump + " --pc " + f->name);
        EXPECT_NE(byName.find("  function " + f->name + " "), std::string::npos) << byName;
        EXPECT_EQ(byName, CommandOutput(dump + " --pc " + Hex(f->address))) << f->name;
    }
    const std::string refused = CommandOutput(dump + " --pc no_such_symbol 2>&1 >/dev/null; echo \"exit $?\"");
    EXPECT_EQ(refused,
              "debuginfo_dump: --pc no_such_symbol is neither a number nor a symbol of " + Elf(build) + "\nexit 1\n");
    const std::string usage = CommandOutput(std::string(VSL_DEBUGINFO_DUMP) + " 2>&1; echo \"exit $?\"");
    EXPECT_NE(usage.find("ADDR: a link address, where the ELF places the code"), std::string::npos) << usage;
}

// The sections readelf lists as allocated, in header order: name, address, size, NOBITS.
struct PeerSection {
    std::string name;
    uint32_t address = 0, size = 0;
    bool nobits = false;
};

std::vector<PeerSection> AllocatedSections(const std::string& elf)
{
    static const std::regex kHeader(
        R"(^\s*\[\s*\d+\]\s+(\S+)\s+(\S+)\s+([0-9a-f]{8})\s+[0-9a-f]+\s+([0-9a-f]+)\s+\S+\s+(\S*A\S*)\s)");
    std::vector<PeerSection> out;
    std::istringstream text(CommandOutput("m68k-linux-gnu-readelf -W -S " + elf));
    for (std::string line; std::getline(text, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, kHeader)) continue;
        const uint32_t size = uint32_t(std::stoul(m[4], nullptr, 16));
        // A note (the linker's build-id) and libgcc's unwind tables are loaded by nothing on an
        // Amiga and have no hunk.
        if (size == 0 || m[2] == "NOTE" || m[1] == ".eh_frame" || m[1] == ".eh_frame_hdr") continue;
        out.push_back({m[1], uint32_t(std::stoul(m[3], nullptr, 16)), size, m[2] == "NOBITS"});
    }
    return out;
}

TEST_F(DebugInfoPeerTest, TheSectionsPairWithElf2hunksHunksAndTranslateBothWays)
{
    for (const Build& build : kBuilds) {
        SCOPED_TRACE(build.name);
        ElfHunkMap map;
        std::string error;
        ASSERT_TRUE(map.Build(Elf(build), kPrograms + "/" + build.name, error)) << error;
        const std::vector<PeerSection> expected = AllocatedSections(Elf(build));
        ASSERT_EQ(map.sections.size(), expected.size());
        std::vector<AmigaSegment> segments;
        for (size_t k = 0; k < expected.size(); ++k) {
            EXPECT_EQ(map.sections[k].name, expected[k].name);
            EXPECT_EQ(map.sections[k].linkAddress, expected[k].address);
            EXPECT_EQ(map.sections[k].size, expected[k].size);
            EXPECT_EQ(map.sections[k].bss, expected[k].nobits);
            EXPECT_EQ(map.sections[k].hunkIndex, int32_t(k));
            EXPECT_FALSE(map.sections[k].chip);
            segments.push_back({uint32_t(0x20000 + 0x10000 * k), (expected[k].size + 3) & ~3u});
        }
        EXPECT_FALSE(map.ToRuntime(0).has_value()) << "nothing is placed before relocation";
        ASSERT_TRUE(map.Relocate(segments, error)) << error;
        // Every symbol nm lists inside a section lands at its segment start plus its offset.
        std::istringstream nm(CommandOutput("m68k-linux-gnu-nm --defined-only " + Elf(build)));
        size_t checked = 0;
        for (std::string line; std::getline(nm, line);) {
            std::istringstream fields(line);
            std::string address, kind, name;
            if (!(fields >> address >> kind >> name)) continue;
            const uint32_t link = uint32_t(std::stoul(address, nullptr, 16));
            for (size_t k = 0; k < expected.size(); ++k) {
                if (link < expected[k].address || link >= expected[k].address + expected[k].size) continue;
                const uint32_t runtime = segments[k].start + (link - expected[k].address);
                EXPECT_EQ(map.ToRuntime(link), std::optional<uint32_t>(runtime)) << name;
                EXPECT_EQ(map.ToLink(runtime), std::optional<uint32_t>(link)) << name;
                ++checked;
                break;
            }
        }
        EXPECT_GE(checked, 6u);
    }
}

// The size of each hunk as the executable's header table gives it, read here from the file.
std::vector<uint32_t> HeaderSizes(const std::string& path)
{
    std::vector<uint8_t> b;
    ElfImage::ReadFile(path, b);
    const auto be32 = [&](size_t at) {
        return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
    };
    // HUNK_HEADER, no resident names (a 0 long), table size, first, last, then the sizes.
    const uint32_t first = be32(12), last = be32(16);
    std::vector<uint32_t> sizes;
    for (uint32_t i = 0; i <= last - first; ++i) sizes.push_back((be32(20 + 4 * i) & 0x3FFFFFFF) * 4);
    return sizes;
}

TEST_F(DebugInfoPeerTest, AnElfOfAnotherBuildOrWithSectionsThatCannotPairIsRefusedWithItsReason)
{
    const std::vector<PeerSection> o0 = AllocatedSections(kPrograms + "/o0.elf");
    const std::vector<uint32_t> o2Hunks = HeaderSizes(kPrograms + "/o2");
    ASSERT_FALSE(o0.empty());
    ASSERT_FALSE(o2Hunks.empty());
    const std::vector<PeerSection> chip = AllocatedSections(kPrograms + "/chip.elf");
    size_t chipIndex = 0;
    while (chipIndex < chip.size() && chip[chipIndex].name != ".data_MEMF_CHIP") ++chipIndex;
    ASSERT_LT(chipIndex, chip.size());
    const struct {
        const char* elf;
        const char* executable;
        std::string reason;
    } kCases[] = {
        {"o0.elf", "o2",
         "section/hunk size mismatch at index 0: section .text is " + std::to_string(o0[0].size) +
             " bytes but hunk 0 is " + std::to_string(o2Hunks[0])},
        {"chip.elf", "chip",
         "section/hunk placement mismatch at index " + std::to_string(chipIndex) +
             ": .data_MEMF_CHIP expects chip RAM but the hunk says otherwise"},
        {"o2.elf", "chip",
         "section/hunk count mismatch: ELF has " + std::to_string(AllocatedSections(kPrograms + "/o2.elf").size()) +
             " allocated sections but the executable has " + std::to_string(HeaderSizes(kPrograms + "/chip").size()) +
             " loadable hunks"},
        {"o2.elf", "o2.elf", "could not parse executable: "},
        {"missing.elf", "o2", "could not read ELF: " + kPrograms + "/missing.elf"},
        {"o2.elf", "missing", "could not read executable: " + kPrograms + "/missing"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.elf) + " with " + c.executable);
        ElfHunkMap map;
        std::string error;
        // A map built before stays as it was when a file cannot be read, and is emptied otherwise.
        ASSERT_TRUE(map.Build(kPrograms + "/o0.elf", kPrograms + "/o0", error)) << error;
        const size_t before = map.sections.size();
        EXPECT_FALSE(map.Build(kPrograms + "/" + c.elf, kPrograms + "/" + c.executable, error));
        EXPECT_EQ(error.substr(0, c.reason.size()), c.reason);
        const bool readFailure = c.reason.rfind("could not read", 0) == 0;
        EXPECT_EQ(map.sections.size(), readFailure ? before : 0u);
        EXPECT_FALSE(map.relocated);
    }
}

// The dump tool reads its ELF file as the debugger does: a folder, and a sparse file of 2 GiB (beyond
// the ELF cap, so not one byte of it is read), are refused with the reader's own sentences and exit
// status 1 at once, and both are left as they were.
TEST(DebugInfoDumpToolTest, AFolderAndAFileBeyondTheElfCapAreRefusedUnread)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vsl_debuginfo_dump_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "a folder.elf");
    const std::filesystem::path sparse = folder / "sparse.elf";
    std::ofstream(sparse, std::ios::binary) << "\x7F"
                                               "ELF";
    std::filesystem::resize_file(sparse, 2ull << 30);
    const auto modified = std::filesystem::last_write_time(sparse);
    const struct {
        std::filesystem::path path;
        std::string says;
    } cases[] = {
        {folder / "a folder.elf",
         "'" + (folder / "a folder.elf").string() + "' is a folder, not a file; only plain files are read."},
        {sparse,
         "'" + sparse.string() + "' holds 2147483648 bytes, more than the 67108864 bytes that can be read here."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        const std::string out =
            CommandOutput(std::string(VSL_DEBUGINFO_DUMP) + " '" + c.path.string() + "' --rows 2>&1; echo \"exit $?\"");
        EXPECT_EQ(out, "debuginfo_dump: " + c.says + "\nexit 1\n");
    }
    EXPECT_TRUE(std::filesystem::is_directory(folder / "a folder.elf"));
    EXPECT_EQ(std::filesystem::file_size(sparse), 2ull << 30);
    EXPECT_EQ(std::filesystem::last_write_time(sparse), modified);
    std::ifstream head(sparse, std::ios::binary);
    char bytes[4] = {};
    head.read(bytes, 4);
    EXPECT_EQ(std::string(bytes, 4), "\x7F"
                                     "ELF");
    std::filesystem::remove_all(folder);
}

// elf2hunk leaves the unwind tables out of the hunks, so code that refers to them is refused with
// the reason, and no hunk file is written; the same program without that reference is wrapped.
TEST_F(DebugInfoPeerTest, Elf2hunkRefusesCodeThatRefersToTheUnwindTablesItLeavesOut)
{
    std::string folder = (std::filesystem::temp_directory_path() / "vsl_elf2hunk_XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    const std::filesystem::path dir = folder;
    for (const bool refers : {true, false}) {
        SCOPED_TRACE(refers ? "refers" : "does not refer");
        const std::string source = (dir / "unwind.s").string(), elf = (dir / "unwind.elf").string();
        const std::string hunks = (dir / "unwind").string();
        std::ofstream(source) << "        .text\n        .globl _start\n_start:\n"
                              << (refers ? "        move.l  #table,%d0\n" : "        moveq   #0,%d0\n")
                              << "        rts\n        .section .eh_frame,\"a\"\ntable:  .long 0\n";
        ASSERT_NE(CommandOutput("m68k-linux-gnu-gcc -m68000 -nostdlib -Wl,-q -Wl,--build-id=none -o " + elf + " " +
                                source + " 2>&1 && echo linked")
                      .find("linked"),
                  std::string::npos);
        const std::string said =
            CommandOutput(std::string(VSL_ELF2HUNK) + " " + elf + " " + hunks + " 2>&1; echo rc=$?");
        if (refers) {
            EXPECT_NE(said.find("elf2hunk: a reference from .text to .eh_frame, which no hunk holds\nrc=1"),
                      std::string::npos)
                << said;
            EXPECT_FALSE(std::filesystem::exists(hunks));
        } else {
            EXPECT_NE(said.find("rc=0"), std::string::npos) << said;
            ElfHunkMap map;
            std::string error;
            EXPECT_TRUE(map.Build(elf, hunks, error)) << error;
            EXPECT_EQ(map.sections.size(), 1u);
        }
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
