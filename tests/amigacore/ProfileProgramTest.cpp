// The debugger's profile and call stacks on the real machine: the core boots programs/profile.s as its
// Kickstart with the CPU trace on. Each frame the program runs a hot loop between two reads of the
// beam position, then calls outer -> middle -> inner. The profile of a frame must rank the loop first
// with the share of the frame the program's own beam reads give it; a breakpoint in inner must show
// inner, middle, outer and main on the live stack (names from m68k-linux-gnu-nm of the program), and
// the traced call stack of the frame must nest the same calls. A memory search's find-all over the
// machine's regions must equal a search of a dump of chip memory made here, and search the bytes as
// they were when it started.

#include "core/debug/LiveCallStack.h"
#include "core/debug/MemorySearchJob.h"
#include "core/debug/ProfileService.h"
#include "core/debug/StackScanUnwinder.h"
#include "emulator/AmigaEmulator.h"
#include "tests/amigacore/CommandOutput.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using vsl::AmigaEmulator;
using namespace vsl::core;

const std::string kCorePath = std::string(VSL_BINARY_DIR) + "/bin/emulation/puae_libretro.so";
const std::string kProgram = std::string(VSL_CHIP_PROGRAMS) + "/profile";
constexpr uint32_t kRom = 0xF80000;
constexpr uint32_t kResults = 0x400;
constexpr int kClocksPerLine = 227;

class ProfileProgramTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        emu = new AmigaEmulator;
        emu->SetAudioOutput(vsl::EmulatorAudio::Output::Null);
        if (!emu->LoadCore(kCorePath)) return;
        emu->SetUserVariable("puae_kickstart", kProgram + ".rom");
        if (!emu->StartEmpty()) return;
        emu->SetCpuTraceEnabled(true);
        symbols = new FunctionSymbolTable;
        symbols->SetSymbols(FunctionSymbolTable::ParseNmListing(
            vsl::testing::CommandOutput("m68k-linux-gnu-nm " + kProgram + ".elf"), kRom));
    }
    static void TearDownTestSuite()
    {
        delete emu;
        delete symbols;
        emu = nullptr;
        symbols = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(emu->IsRunning()) << "the program did not boot as the Kickstart";
        ASSERT_FALSE(symbols->Empty()) << "no symbols from m68k-linux-gnu-nm";
        for (int frame = 0; frame < 200 && ReadLong(kResults + 8) < 3; ++frame) emu->StepOneFrame(false);
        ASSERT_GE(ReadLong(kResults + 8), 3u) << "the program never finished a round";
    }

    static uint32_t ReadLong(uint32_t address)
    {
        for (const AmigaEmulator::MemoryRegion& r : emu->GetMemoryRegions()) {
            if (r.host == nullptr || address < r.base || address + 4 > r.base + r.size) continue;
            const uint8_t* p = r.host + (address - r.base);
            return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
        }
        return 0;
    }
    static uint32_t Symbol(const std::string& name)
    {
        for (const SegmentSymbol& s : symbols->Symbols())
            if (s.name == name) return kRom + s.value;
        ADD_FAILURE() << "no symbol " << name;
        return 0;
    }
    static std::vector<AmigaEmulator::CpuTraceEntry> Trace()
    {
        std::vector<AmigaEmulator::CpuTraceEntry> trace(60000);
        trace.resize(static_cast<size_t>(std::max(0, emu->GetCpuTrace(trace.data(), static_cast<int>(trace.size())))));
        return trace;
    }
    static int Clocks(uint32_t vpos)
    {
        return static_cast<int>((vpos >> 8) & 0x1FF) * kClocksPerLine + static_cast<int>(vpos & 0xFF);
    }

    static AmigaEmulator* emu;
    static FunctionSymbolTable* symbols;
};
AmigaEmulator* ProfileProgramTest::emu = nullptr;
FunctionSymbolTable* ProfileProgramTest::symbols = nullptr;

TEST_F(ProfileProgramTest, ProfileRanksTheHotLoopWithItsMeasuredShare)
{
    // A frame that ran one whole round: the loop started and finished in it.
    std::vector<AmigaEmulator::CpuTraceEntry> trace;
    for (int frame = 0; frame < 20 && trace.empty(); ++frame) {
        const uint32_t before = ReadLong(kResults + 8);
        emu->StepOneFrame(false);
        if (ReadLong(kResults + 8) != before + 1) continue;
        std::vector<AmigaEmulator::CpuTraceEntry> candidate = Trace();
        bool entered = false, left = false;
        for (const AmigaEmulator::CpuTraceEntry& e : candidate) {
            entered = entered || e.pc == Symbol("hot_loop");
            left = left || (entered && e.pc == Symbol("outer"));
        }
        if (entered && left) trace = std::move(candidate);
    }
    ASSERT_FALSE(trace.empty()) << "no frame held a whole round";

    ProfileService profile;
    profile.SetTrace(trace.data(), static_cast<int>(trace.size()));
    profile.SetSymbols(*symbols, {{kRom, 0x80000}});
    const double frameClocks = static_cast<double>(trace.back().cycle - trace.front().cycle);
    const double measured = (Clocks(ReadLong(kResults + 4)) - Clocks(ReadLong(kResults))) / frameClocks;
    ASSERT_GT(measured, 0.4) << "the loop should fill most of the frame";

    const std::vector<FunctionStats> functions = profile.Functions(0, nullptr, nullptr);
    ASSERT_GE(functions.size(), 2u);
    EXPECT_EQ(functions[0].name, "hot_loop");
    EXPECT_NEAR(functions[0].pctFrame, measured, 0.03);
    EXPECT_EQ(functions[1].name, "wait_line");
    uint32_t resolved = 0, unresolved = 0;
    profile.CycleSplit(resolved, unresolved);
    EXPECT_EQ(resolved + unresolved, profile.TotalCycles());

    // The loop's three instructions are the three most expensive addresses.
    const std::vector<InstructionStats> rows = profile.Instructions(3, 0, 0, nullptr, nullptr);
    ASSERT_EQ(rows.size(), 3u);
    for (const InstructionStats& row : rows) {
        const auto function = profile.FunctionAt(row.pc);
        ASSERT_TRUE(function.has_value());
        EXPECT_EQ(function->second, "hot_loop");
        EXPECT_GE(row.count, 3000u);
    }

    // The traced call stack inside inner nests main, outer, middle and inner.
    uint32_t innerLRef = 0;
    for (const AmigaEmulator::CpuTraceEntry& e : trace)
        if (e.pc == Symbol("inner") + 2) innerLRef = TraceCallBands::LRefOf(e);
    ASSERT_NE(innerLRef, 0u);
    ProfileQuery query;
    query.view = ProfileView::CallStack;
    const ProfileSnapshot snapshot = profile.Snapshot(query, innerLRef, {});
    std::vector<std::string> names;
    for (const CallFrame& frame : snapshot.callStack) names.push_back(frame.name);
    EXPECT_EQ(names, (std::vector<std::string>{"main", "outer", "middle", "inner"}));
}

TEST_F(ProfileProgramTest, LiveStackAtABreakpointThreeCallsDeepShowsItsCallers)
{
    const uint32_t mark = Symbol("inner") + 2;
    ASSERT_TRUE(emu->ArmOneShotBreakpoint(mark, 20000000));
    emu->ArmDebugTrace();
    bool stopped = false;
    for (int frame = 0; frame < 20 && !stopped; ++frame) {
        emu->RunForStep();
        stopped = emu->IsDebugBreakPending();
    }
    ASSERT_TRUE(stopped) << "the breakpoint in inner never stopped the machine";
    AmigaEmulator::CpuState cpu;
    ASSERT_TRUE(emu->GetCpuState(cpu));
    ASSERT_EQ(cpu.pc, mark);

    ProfileService profile;
    profile.SetSymbols(*symbols, {{kRom, 0x80000}});
    // The program has no call-frame information: the service's stack scan names every frame.
    const LiveCallStack stack;
    UnwindResult result;
    std::string stopRegion;
    ASSERT_TRUE(stack.Unwind(
        *emu, [&profile](uint32_t address) { return profile.FunctionAt(address); }, result, stopRegion));
    std::vector<std::string> names;
    for (const UnwoundFrame& frame : result.frames) names.push_back(frame.function);
    ASSERT_GE(names.size(), 4u) << DescribeUnwindStop(result, stopRegion);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
              (std::vector<std::string>{"inner", "middle", "outer", "main"}));
    // Each caller's frame resumes right after its call: the return address is on the stack above the
    // callee's frame.
    EXPECT_EQ(result.frames[1].sp, cpu.a[7] + 4);
    EXPECT_EQ(result.frames[2].sp, cpu.a[7] + 4 + 8 + 4);  // past middle's 8 bytes of locals
}

TEST_F(ProfileProgramTest, MemoryFindAllEqualsASearchOfAChipMemoryDump)
{
    // The text in chip RAM four times, one of them straddling nothing but itself, in mixed case.
    const std::vector<AmigaEmulator::MemoryRegion> regions = emu->GetMemoryRegions();
    const AmigaEmulator::MemoryRegion* chip = nullptr;
    for (const AmigaEmulator::MemoryRegion& r : regions)
        if (r.host != nullptr && r.base == 0) chip = &r;
    ASSERT_NE(chip, nullptr) << "no chip RAM region at 0";
    const std::string text = "Vislanto finds me";
    for (uint32_t at : {0x20000u, 0x20011u, 0x31234u, 0x7F000u})
        ASSERT_TRUE(emu->WriteMemory(
            at, reinterpret_cast<const uint8_t*>(at == 0x31234u ? "VISLANTO FINDS ME" : text.data()), text.size()));
    MemorySearcher searcher;
    std::vector<MemorySearcher::Region> list;
    for (const AmigaEmulator::MemoryRegion& r : regions)
        if (r.host != nullptr && r.size != 0) list.push_back({r.host, r.base, r.size, r.name});
    searcher.SetRegions(list);
    const std::vector<uint8_t> pattern(text.begin(), text.end());
    MemorySearchJob::Work sensitive =
        MemorySearchJob::Prepare(searcher, pattern, true, DiskSearcher::SearchType::Ascii);
    MemorySearchJob::Work anyCase = MemorySearchJob::Prepare(searcher, pattern, false, DiskSearcher::SearchType::Ascii);
    ASSERT_TRUE(sensitive && anyCase);

    // The dump, searched here: every non-overlapping occurrence, byte for byte or ignoring case.
    const std::vector<uint8_t> dump(chip->host, chip->host + chip->size);
    auto searchDump = [&](bool caseSensitive) {
        std::vector<uint32_t> hits;
        for (size_t p = 0; p + text.size() <= dump.size();) {
            bool match = true;
            for (size_t i = 0; i < text.size() && match; ++i) {
                const char a = static_cast<char>(dump[p + i]);
                match = caseSensitive ? a == text[i] : std::toupper(a) == std::toupper(text[i]);
            }
            if (match) {
                hits.push_back(static_cast<uint32_t>(p));
                p += text.size();
            } else {
                ++p;
            }
        }
        return hits;
    };
    // The machine runs on and one copy is overwritten: the searches see memory as it was.
    const std::vector<uint32_t> expectedSensitive = searchDump(true), expectedAnyCase = searchDump(false);
    const std::vector<uint8_t> zeros(text.size(), 0);
    ASSERT_TRUE(emu->WriteMemory(0x7F000, zeros.data(), zeros.size()));
    emu->StepOneFrame(false);
    auto chipHits = [&](const std::vector<MemorySearchResult>& results) {
        std::vector<uint32_t> hits;
        for (const MemorySearchResult& hit : results) {
            EXPECT_EQ(hit.length, text.size());
            if (hit.address < chip->size) hits.push_back(hit.address);
        }
        return hits;
    };
    EXPECT_EQ(chipHits(sensitive()), expectedSensitive);
    EXPECT_EQ(chipHits(anyCase()), expectedAnyCase);
    EXPECT_EQ(expectedSensitive, (std::vector<uint32_t>{0x20000, 0x20011, 0x7F000}));
    EXPECT_EQ(expectedAnyCase.size(), 4u);
}

}  // namespace
