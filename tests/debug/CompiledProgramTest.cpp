// The compile-and-run target's services without a machine: the seglist walk over a guest memory
// laid out here, the refusals of a run target, the run state it publishes, the ELF section bytes
// with their relocation masks (held against readelf's own relocation listing of the fixture), the
// search for a section's bytes, and the symbol attach onto a copy of the fixture's code.

#include "core/debug/CompiledProgram.h"
#include "core/debug/DebugSession.h"
#include "core/debug/ElfSectionBytes.h"
#include "core/debug/SegListResolver.h"
#include "tests/amigacore/CommandOutput.h"
#include "tests/debug/GuestMemoryFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace vsl::core;
using vsl::testing::GuestMemory;

const std::string kFixtures = VSL_DEBUGINFO_PROGRAMS;

std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<AmigaSegment> Walk(const GuestMemory& memory)
{
    return SegListResolver::ResolveActiveProcess(
        [&](uint32_t address, bool& ok) { return memory.access.ReadLong(address, &ok); },
        [&](uint32_t address, bool& ok) { return memory.access.ReadByte(address, &ok); });
}

// ExecBase at $100, ThisTask a process at $400 with a CLI at $800 (BPTR $200); segments of the
// given data sizes chained from $2000 on, each block $1000 apart.
struct Process {
    GuestMemory memory{0x20000};

    explicit Process(const std::vector<uint32_t>& sizes, bool viaCli = true)
    {
        memory.Long(4, 0x100);
        memory.Long(0x100 + 276, 0x400);
        memory.bytes[0x400 + 8] = 13;
        uint32_t block = 0x2000;
        for (size_t i = 0; i < sizes.size(); ++i, block += 0x1000) {
            memory.Long(block, sizes[i] + 8);  // size longword, then the link
            memory.Long(block + 4, i + 1 < sizes.size() ? (block + 0x1000 + 4) / 4 : 0);
        }
        if (viaCli) {
            memory.Long(0x400 + 172, 0x800 / 4);
            memory.Long(0x800 + 60, 0x2004 / 4);
        } else {
            memory.Long(0x400 + 128, 0x900 / 4);
            memory.Long(0x900 + 12, 0x2004 / 4);
        }
    }
};

TEST(SegListResolverTest, WalksTheCommandsSeglistAndStopsWhereTheStructuresEnd)
{
    struct Case {
        const char* name;
        std::function<void(Process&)> change;
        std::vector<uint32_t> starts;
        std::vector<uint32_t> sizes;
    };
    const std::vector<Case> cases = {
        {"three hunks through the CLI", [](Process&) {}, {0x2008, 0x3008, 0x4008}, {0x100, 0x20, 0}},
        {"no ExecBase", [](Process& p) { p.memory.Long(4, 0); }, {}, {}},
        {"a plain task", [](Process& p) { p.memory.bytes[0x400 + 8] = 1; }, {}, {}},
        {"no CLI: the process's own seglist",
         [](Process& p) {
             p.memory.Long(0x400 + 172, 0);
             p.memory.Long(0x400 + 128, 0x900 / 4);
             p.memory.Long(0x900 + 12, 0x3004 / 4);
         },
         {0x3008, 0x4008},
         {0x20, 0}},
        {"a CLI without a module falls back",
         [](Process& p) {
             p.memory.Long(0x800 + 60, 0);
             p.memory.Long(0x400 + 128, 0x900 / 4);
             p.memory.Long(0x900 + 12, 0x4004 / 4);
         },
         {0x4008},
         {0}},
        {"a block size below 8 ends the walk", [](Process& p) { p.memory.Long(0x3000, 4); }, {0x2008}, {0x100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Process process({0x100, 0x20, 0});
        c.change(process);
        const std::vector<AmigaSegment> segments = Walk(process.memory);
        ASSERT_EQ(segments.size(), c.starts.size());
        for (size_t i = 0; i < segments.size(); ++i) {
            EXPECT_EQ(segments[i].start, c.starts[i]);
            EXPECT_EQ(segments[i].size, c.sizes[i]);
        }
    }
    // A list whose last link points back to the first block is cut at 256 segments.
    Process loop({0x10, 0x10});
    loop.memory.Long(0x3004, 0x2004 / 4);
    EXPECT_EQ(Walk(loop.memory).size(), 256u);
}

// A scratch folder of the test's own.
struct Folder {
    fs::path path = fs::temp_directory_path() / ("vsl_compiled_" + std::to_string(::getpid()));
    Folder() { fs::create_directories(path); }
    ~Folder() { fs::remove_all(path); }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const
    {
        std::ofstream(path / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return (path / name).string();
    }
};

TEST(CompiledProgramTest, RunTargetsAreCheckedBeforeAnythingBoots)
{
    Folder folder;
    int boots = 0;
    CompiledProgram program;
    ProgramMachine machine;
    machine.runExecutable = [&](const std::vector<uint8_t>&, const std::string&, std::string&) { return ++boots > 0; };
    program.Init(machine, {});
    fs::create_directories(folder.path / "folder");
    ASSERT_EQ(::mkfifo((folder.path / "pipe").c_str(), 0600), 0);
    {
        std::ofstream big(folder.path / "big", std::ios::binary);
        big.write("\x00\x00\x03\xF3", 4);
        big.seekp((16 << 20));
        big.put(0);
    }
    // A hunk file with another program's ELF beside it.
    fs::create_directories(folder.path / "other");
    fs::copy_file(kFixtures + "/o0", folder.path / "other" / "paired");
    fs::copy_file(kFixtures + "/chip.elf", folder.path / "other" / "paired.elf");
    struct Case {
        std::string path;
        const char* error;  // empty: accepted
    };
    const std::vector<Case> cases = {
        {folder.Write("three", {0, 0, 3}), "compiled executable is too small"},
        {folder.Write("four", {0, 0, 3, 0xF3}), ""},
        {folder.Write("unit", {0, 0, 3, 0xE7, 0, 0, 0, 0}), "compiled executable does not begin with HUNK_HEADER"},
        {(folder.path / "missing").string(), "unable to open compiled executable"},
        {(folder.path / "folder").string(), "compiled executable is not a regular file"},
        {(folder.path / "pipe").string(), "compiled executable is not a regular file"},
        {(folder.path / "big").string(), "compiled executable is larger than 16 MiB"},
        {(folder.path / "other" / "paired").string(), "the ELF beside the program does not pair with its hunks"},
        {kFixtures + "/o2", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        const bool accepted = CompiledProgram::CheckRunTarget(c.path, error);
        EXPECT_EQ(accepted, std::string(c.error).empty()) << error;
        if (!accepted) {
            EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        }
    }
    // The boot itself refuses what the check refuses and boots nothing.
    std::string error;
    EXPECT_FALSE(program.RunViaBootableAdf((folder.path / "big").string(), error));
    EXPECT_EQ(boots, 0);
    EXPECT_TRUE(program.RunViaBootableAdf(kFixtures + "/o2", error)) << error;
    EXPECT_EQ(boots, 1);
}

TEST(CompiledProgramTest, DebugTablesComeOnlyFromAnElfThatPairsWithTheHunks)
{
    Folder folder;
    CompiledProgram program;
    std::vector<ProgramRunState> published;
    program.Init({}, [&](const ProgramRunState& state) { published.push_back(state); });
    program.LoadDebugInfo(kFixtures + "/o2");
    ASSERT_NE(program.Symbols(), nullptr);
    ASSERT_NE(program.Lines(), nullptr);
    EXPECT_EQ(program.ElfPath(), kFixtures + "/o2.elf");
    EXPECT_FALSE(program.HunkMap().sections.empty());

    // Another program's ELF beside the hunks installs nothing, not even the earlier tables.
    fs::copy_file(kFixtures + "/o0", folder.path / "paired");
    fs::copy_file(kFixtures + "/chip.elf", folder.path / "paired.elf");
    program.LoadDebugInfo((folder.path / "paired").string());
    EXPECT_EQ(program.Symbols(), nullptr);
    EXPECT_EQ(program.Lines(), nullptr);
    EXPECT_TRUE(program.HunkMap().sections.empty());

    // While waiting, locating is tried on every tenth frame; without a machine it never succeeds.
    program.LoadDebugInfo(kFixtures + "/o2");
    program.BeginWaitForLoad(7);
    for (int frame = 0; frame < 20; ++frame) program.PublishRunState();
    ASSERT_EQ(published.size(), 20u);
    EXPECT_TRUE(published.back().sectionMap);
    EXPECT_FALSE(published.back().programLoaded);
    EXPECT_EQ(published.back().segments, 0u);
    EXPECT_EQ(published.back().runId, 7u);
    EXPECT_TRUE(program.WaitingForLoad());
}

TEST(CompiledProgramTest, RelocationMasksAreTheBytesReadelfListsAsRelocated)
{
    const std::vector<uint8_t> elf = ReadAll(kFixtures + "/o2.elf");
    std::vector<ElfSectionBytes> sections;
    std::string error;
    ASSERT_TRUE(ReadElfSectionBytes(elf, sections, error)) << error;
    const auto text = std::find_if(sections.begin(), sections.end(), [](const auto& s) { return s.name == ".text"; });
    ASSERT_NE(text, sections.end());
    EXPECT_TRUE(text->executable);
    // readelf -r lists every relocation of .text with its offset and type: R_68K_32 patches 4 bytes.
    const std::string listing = vsl::testing::CommandOutput("m68k-linux-gnu-readelf -W -r " + kFixtures + "/o2.elf");
    std::vector<uint8_t> expected(text->size, 0);
    std::istringstream lines(listing.substr(listing.find("'.rela.text'")));
    std::string line;
    std::getline(lines, line);
    std::getline(lines, line);
    int relocations = 0;
    static const std::regex kRow(R"(^([0-9a-f]{8})\s+[0-9a-f]{8}\s+R_68K_(\w+))");
    while (std::getline(lines, line) && !line.empty()) {
        std::smatch row;
        if (!std::regex_search(line, row, kRow)) break;
        const uint32_t offset = uint32_t(std::stoul(row[1], nullptr, 16)) - text->address;
        const std::string type = row[2];
        const uint32_t width = type.find("16") != std::string::npos ? 2 : type.find("8") != std::string::npos ? 1 : 4;
        for (uint32_t b = 0; b < width && offset + b < expected.size(); ++b) expected[offset + b] = 1;
        ++relocations;
    }
    ASSERT_GT(relocations, 0) << listing;
    EXPECT_EQ(text->relocatedMask, expected);

    // Refusals, each leaving nothing behind.
    struct Case {
        std::vector<uint8_t> bytes;
        const char* error;
    };
    std::vector<uint8_t> wide = elf;
    wide[4] = 2;
    std::vector<uint8_t> entry = elf;
    entry[46] = 0;
    entry[47] = 39;
    for (const Case& c : {Case{{1, 2, 3}, "not an ELF file"}, Case{wide, "only 32-bit ELF is supported"},
                          Case{entry, "ELF has no section headers"},
                          Case{std::vector<uint8_t>(elf.begin(), elf.begin() + 200), "ELF has no section headers"}}) {
        std::vector<ElfSectionBytes> read = {ElfSectionBytes{}};
        EXPECT_FALSE(ReadElfSectionBytes(c.bytes, read, error));
        EXPECT_EQ(error, c.error);
        EXPECT_TRUE(read.empty());
    }
}

TEST(CompiledProgramTest, SectionsAreFoundOnlyWhereTheirBytesAreUniqueAndPlacedWhereGiven)
{
    const std::vector<uint8_t> elf = ReadAll(kFixtures + "/o2.elf");
    std::vector<ElfSectionBytes> sections;
    std::string error;
    ASSERT_TRUE(ReadElfSectionBytes(elf, sections, error)) << error;
    const ElfSectionBytes& text = sections.front();
    ASSERT_TRUE(text.executable);

    // The code loaded at $1234 of a RAM span, its relocated longwords patched as a loader would.
    std::vector<uint8_t> ram(0x8000, 0);
    const uint32_t base = 0x20000, at = 0x1234;
    for (size_t i = 0; i < text.bytes.size(); ++i) ram[at + i] = text.relocatedMask[i] ? 0xAA : text.bytes[i];
    std::vector<MemorySpan> spans = {{base, ram.data(), uint32_t(ram.size())}};
    EXPECT_EQ(FindSectionImage(text, spans, 256, 4), std::vector<uint32_t>({base + at}));
    // Two and five copies: the count, at most four.
    std::vector<uint8_t> twice = ram;
    std::copy(ram.begin() + at, ram.begin() + at + text.bytes.size(), twice.begin() + 0x4000);
    EXPECT_EQ(FindSectionImage(text, {{base, twice.data(), uint32_t(twice.size())}}, 256, 4).size(), 2u);
    std::vector<MemorySpan> five(5, spans.front());
    EXPECT_EQ(FindSectionImage(text, five, 256, 4).size(), 4u);
    // An odd distance from the span's start is never looked at; a span without data is skipped.
    EXPECT_TRUE(FindSectionImage(text, {{base + 1, ram.data() + 1, uint32_t(ram.size() - 1)}}, 256, 4).empty());
    EXPECT_TRUE(FindSectionImage(text, {{base, nullptr, uint32_t(ram.size())}}, 256, 4).empty());
    // Fewer than 16 fixed bytes in the probe: not searched at all.
    ElfSectionBytes masked = text;
    std::fill(masked.relocatedMask.begin(), masked.relocatedMask.end(), 1);
    std::fill(masked.relocatedMask.begin(), masked.relocatedMask.begin() + 15, 0);
    EXPECT_TRUE(FindSectionImage(masked, spans, 256, 4).empty());

    // The attach: text found, data given by its alias, bss without an address not placed.
    CompiledProgram program;
    std::vector<CompiledProgram::AttachedSection> results;
    ASSERT_TRUE(program.AttachSymbols(kFixtures + "/o2.elf", {{"data", 0x30000}}, spans, results, error)) << error;
    ASSERT_EQ(results.size(), sections.size());
    std::map<std::string, std::string> how;
    for (const auto& result : results) how[result.name] = result.how;
    EXPECT_EQ(how[".text"], "found");
    EXPECT_EQ(how[".data"], "given");
    EXPECT_EQ(how[".bss"], "not placed: a bss section has no bytes to find - pass its address");
    EXPECT_EQ(program.HunkMap().ToRuntime(text.address + 2), base + at + 2);
    ASSERT_NE(program.Symbols(), nullptr);
    const FunctionSymbol* main = nullptr;
    for (const FunctionSymbol& symbol : program.Symbols()->symbols())
        if (symbol.name == "main") main = &symbol;
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(program.HunkMap().ToLink(*program.HunkMap().ToRuntime(main->address)), main->address);

    // A file that is not an ELF, or not a regular file, changes nothing.
    Folder folder;
    ASSERT_EQ(::mkfifo((folder.path / "pipe").c_str(), 0600), 0);
    for (const std::string& path : {folder.Write("text", {'h', 'i'}), (folder.path / "pipe").string()}) {
        SCOPED_TRACE(path);
        EXPECT_FALSE(program.AttachSymbols(path, {}, spans, results, error));
        EXPECT_EQ(program.ElfPath(), kFixtures + "/o2.elf");
        EXPECT_TRUE(results.empty());
    }

    // Breakpoints on code that a rebuild changed: the -O0 build of the same source has other
    // instructions in main; the same build has the same everywhere; an address outside the program
    // is never dropped.
    const uint32_t inMain = *program.HunkMap().ToRuntime(main->address + 4);
    EXPECT_EQ(program.ChangedInstructions({inMain, 0x00F80000}, kFixtures + "/o0"), std::vector<uint32_t>({inMain}));
    EXPECT_TRUE(program.ChangedInstructions({inMain, 0x00F80000}, kFixtures + "/o2").empty());
}

}  // namespace

namespace {

TEST(DebugSessionTest, StopOnEntryWithoutAOneShotBreakpointGivesUpAtOnce)
{
    vsl::core::CompiledProgram program;
    program.Init({}, {});
    int told = 0;
    vsl::core::DebugSession session;
    session.Init(&program, nullptr, [&] { ++told; });
    session.ServiceStopOnEntry();
    EXPECT_EQ(session.StopState(), 0);
    session.ArmStopOnEntry("/build/Prog.exe");
    EXPECT_EQ(session.StopState(), 1);
    // Arming again starts over; the earlier attempt is given up first.
    session.ArmStopOnEntry("/build/Prog.exe");
    EXPECT_EQ(session.StopState(), 1);
    EXPECT_FALSE(session.ConsumeStopOnEntryWatch());
    // No machine, so no core that could stop at the entry.
    session.ServiceStopOnEntry();
    EXPECT_EQ(session.StopState(), 0);
    EXPECT_FALSE(session.ConsumeStopOnEntryWatch());
    EXPECT_EQ(told, 0);
}

}  // namespace
