// The debugger's view of a running program: AROS boots a disk of ours whose startup-sequence runs
// disk_programs/debugtest.c, and the frontend (AmigaEmulator over the built-in core) stops, reads,
// steps and resumes it. The program prints where it was loaded, so the tests place breakpoints from
// the ELF's symbols (m68k-linux-gnu-nm), and check single steps against m68k-linux-gnu-objdump.
//
// One machine is booted for the whole suite (AROS needs about 20 emulated seconds to run the disk);
// each test leaves it running with nothing armed. Waits are counted in emulated frames.

#include "core/debug/BreakpointMachineLink.h"
#include "core/debug/BreakpointRegistry.h"
#include "core/debug/DisassemblyCache.h"
#include "core/debug/LiveCallStack.h"
#include "core/debug/UaeAssembler.h"
#include "emulator/AmigaEmulator.h"
#include "emulator/CpuRegisterCatalog.h"
#include "tests/amigacore/TestDisks.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <regex>
#include <sstream>

#include <dlfcn.h>

namespace {

namespace fs = std::filesystem;
using vsl::AmigaEmulator;

const std::string kEmulationDir = std::string(VSL_BINARY_DIR) + "/bin/emulation";
const std::string kCorePath = kEmulationDir + "/puae_libretro.so";
const std::string kPrograms = VSL_DISK_PROGRAMS;

using vsl::testing::CommandOutput;

std::string Hex8(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

uint32_t Compute(uint32_t round)
{
    return round * 3 + 7 + ((round * round) & 0xFF) * 0x10000;
}

struct Machine {
    std::unique_ptr<AmigaEmulator> emulator;
    std::map<std::string, uint32_t> symbols;  // program offsets from _start
    uint32_t base = 0;                        // where the code was loaded
    uint32_t data = 0;                        // where watchedValue was placed (its own hunk)
    std::vector<uint8_t> image;               // the boot disk
    std::vector<std::string> lines;           // every serial line since the boot
    std::vector<uint32_t> rounds;             // the rounds the program printed, in order
    std::string failure;
    std::string skip;  // why the suite cannot run in this build

    uint32_t At(const std::string& name) const { return name == "watchedValue" ? data : base + symbols.at(name); }
};
// The machine of a suite, booted once: the model's own ("" for the core's default Amiga 500).
Machine* Boot(const std::string& model)
{
    auto* machine = new Machine;
    Machine& m = *machine;
    m.skip = vsl::testing::ArosProgramsMissing(kPrograms, {"debugtest"});
    if (!m.skip.empty()) return machine;
    const std::vector<uint8_t> program = vsl::testing::ReadFile(kPrograms + "/debugtest");
    std::string error;
    std::vector<uint8_t>& image = m.image;
    image = vsl::testing::MakeBootableImage(
        {{"S/startup-sequence", vsl::testing::Bytes("Stack 20000\nDF0:debugtest\n")}, {"debugtest", program}}, error);
    if (image.empty()) {
        m.failure = "no disk: " + error;
        return machine;
    }
    // The ELF's symbols as offsets from the first byte of the code, which the loader runs.
    std::istringstream nm(CommandOutput("m68k-linux-gnu-nm " + kPrograms + "/debugtest.elf"));
    std::map<std::string, uint32_t> raw;
    for (std::string line; std::getline(nm, line);) {
        std::istringstream fields(line);
        std::string address, kind, name;
        if (fields >> address >> kind >> name) raw[name] = static_cast<uint32_t>(std::stoul(address, nullptr, 16));
    }
    for (const char* name : {"_start", "Checkpoint", "CheckpointReached", "Select", "Selected", "watchedValue"}) {
        if (!raw.count(name)) {
            m.failure = std::string("no symbol ") + name;
            return machine;
        }
        m.symbols[name] = raw[name] - raw["_start"];
    }
    m.emulator = std::make_unique<AmigaEmulator>();
    m.emulator->SetAudioOutput(vsl::EmulatorAudio::Output::Null);
    m.emulator->SetOnSerialLine([&m](const std::string& line) {
        m.lines.push_back(line);
        static const std::regex kRound("debugtest: round ([0-9A-F]{8}) value ([0-9A-F]{8})");
        static const std::regex kBase("debugtest: base ([0-9A-F]{8}) data ([0-9A-F]{8})");
        std::smatch match;
        if (std::regex_match(line, match, kRound)) m.rounds.push_back(std::stoul(match[1], nullptr, 16));
        if (std::regex_match(line, match, kBase)) {
            m.base = std::stoul(match[1], nullptr, 16);
            m.data = std::stoul(match[2], nullptr, 16);
        }
        if (line.find("round") != std::string::npos && !std::regex_match(line, match, kRound))
            m.failure = "a garbled line: " + line;
    });
    if (!model.empty()) m.emulator->SetUserVariable("puae_model", model);
    if (!m.emulator->LoadCore(kCorePath) || !m.emulator->LoadADF(image, "adf")) {
        m.failure = "the machine did not start";
        return machine;
    }
    for (int frame = 0; frame < 4000 && m.rounds.size() < 4; ++frame) m.emulator->StepOneFrame(false);
    if (m.rounds.size() < 4) m.failure = "the program never counted; serial lines: " + std::to_string(m.lines.size());
    return machine;
}
Machine* g_machine = nullptr;

class DebuggerProgramTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { g_machine = Boot(""); }
    static void TearDownTestSuite()
    {
        delete g_machine;
        g_machine = nullptr;
    }
    // The machine the suite booted.
    virtual Machine* Booted() const { return g_machine; }
    void SetUp() override
    {
        m = Booted();
        if (!m->skip.empty()) GTEST_SKIP() << m->skip;
        ASSERT_TRUE(m->failure.empty()) << m->failure;
        emu = m->emulator.get();
    }

    // Runs until the core reports a break; false when none came within the frames.
    bool RunUntilBreak(int frames)
    {
        for (int i = 0; i < frames; ++i) {
            emu->RunForStep();
            if (emu->IsDebugBreakPending()) return true;
        }
        return false;
    }
    void Resume() { emu->ArmDebugTrace(); }
    std::string Command(const std::string& text)
    {
        std::string out;
        EXPECT_TRUE(emu->ExecuteDebugCommand(text, out)) << text;
        return out;
    }
    AmigaEmulator::CpuState Cpu()
    {
        AmigaEmulator::CpuState cpu;
        EXPECT_TRUE(emu->GetCpuState(cpu));
        return cpu;
    }
    uint32_t ReadLong(uint32_t address)
    {
        for (const AmigaEmulator::MemoryRegion& r : emu->GetMemoryRegions()) {
            if (address < r.base || address + 4 > r.base + r.size) continue;
            const uint8_t* p = r.host + (address - r.base);
            return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
        }
        ADD_FAILURE() << "no region holds " << Hex8(address);
        return 0;
    }
    // The program's instructions as objdump lists them, each at the address it was loaded at.
    using Instruction = std::pair<uint32_t, std::string>;
    std::vector<Instruction> LoadedCode() const
    {
        std::istringstream dump(
            CommandOutput("m68k-linux-gnu-objdump -d --no-show-raw-insn " + kPrograms + "/debugtest.elf"));
        std::vector<Instruction> code;
        uint32_t elfStart = 0;
        for (std::string line; std::getline(dump, line);) {
            std::smatch match;
            if (std::regex_search(line, match, std::regex("^([0-9a-f]+) <_start>:")))
                elfStart = std::stoul(match[1], nullptr, 16);
            if (std::regex_search(line, match, std::regex("^\\s*([0-9a-f]+):\\s+(.*)$")))
                code.emplace_back(std::stoul(match[1], nullptr, 16), match[2]);
        }
        EXPECT_NE(elfStart, 0u) << "objdump listed no _start";
        for (Instruction& instruction : code) instruction.first = m->base + (instruction.first - elfStart);
        return code;
    }
    // Resumes and runs until six more rounds are printed (or 400 frames pass), no break stopping the
    // machine on the way; `before` is the count of rounds it started from.
    void ResumeForSixRounds(size_t& before)
    {
        Resume();
        before = m->rounds.size();
        for (int frame = 0; frame < 400 && m->rounds.size() < before + 6; ++frame) {
            emu->RunForStep();
            ASSERT_FALSE(emu->IsDebugBreakPending()) << "a break with nothing armed";
        }
    }
    // The rounds printed so far count up by one with nothing lost or repeated.
    void ExpectRoundsUnbroken()
    {
        ASSERT_TRUE(m->failure.empty()) << m->failure;
        for (size_t i = 1; i < m->rounds.size(); ++i) {
            ASSERT_EQ(m->rounds[i], m->rounds[i - 1] + 1) << "at round line " << i;
        }
    }

    // The bodies of the tests that both machines run.
    void StepsWithAnInterruptWaiting();
    void AStepWithAnInterruptWaitingAfterAStep();
    void TheCallStackInAHandlerGoesOnInTheFlowItInterrupted(bool formatWord, uint32_t vbr);

    Machine* m = nullptr;
    AmigaEmulator* emu = nullptr;
};

TEST_F(DebuggerProgramTest, PcBreakpointStopsMidFrameStepsAsObjdumpSaysAndResumesUnbroken)
{
    const uint32_t checkpoint = m->At("Checkpoint");
    Command("fo 19 PC == " + Hex8(checkpoint) + " FFFFFFFF 0");
    EXPECT_NE(Command("fl").find("19: PC == " + Hex8(checkpoint)), std::string::npos);
    Resume();
    ASSERT_TRUE(RunUntilBreak(200)) << "no stop at Checkpoint; last line: " << m->lines.back();
    EXPECT_TRUE(emu->IsPartialFrame()) << "the stop did not come inside a frame";
    const AmigaEmulator::CpuState at = Cpu();
    ASSERT_EQ(at.pc, checkpoint);
    // The arguments the program computed sit on the stack: the round and its value.
    const uint32_t round = ReadLong(at.a[7] + 4);
    EXPECT_EQ(ReadLong(at.a[7] + 8), Compute(round));
    EXPECT_EQ(ReadLong(m->At("watchedValue")), Compute(round));
    EXPECT_GT(round, m->rounds.back());
    Command("fr 19");

    // Steps through Checkpoint's instructions at the addresses objdump gives, and out through its RTS.
    std::istringstream dump(CommandOutput("m68k-linux-gnu-objdump -d --no-show-raw-insn " + kPrograms +
                                          "/debugtest.elf | sed -n '/<Checkpoint>:/,/<Select>:/p' | grep -v '<'"));
    std::vector<uint32_t> offsets;
    for (std::string line; std::getline(dump, line);) {
        std::smatch match;
        if (std::regex_search(line, match, std::regex("^\\s*([0-9a-f]+):")))
            offsets.push_back(std::stoul(match[1], nullptr, 16));
    }
    ASSERT_EQ(offsets.size(), 4u) << "move, move, nop, rts";
    const uint32_t elfCheckpoint = offsets[0];
    for (size_t i = 1; i < offsets.size(); ++i) {
        Command("t");
        emu->ArmDebugTrace();
        emu->RunForStep();
        ASSERT_TRUE(emu->IsDebugBreakPending()) << "step " << i;
        EXPECT_EQ(Cpu().pc, checkpoint + offsets[i] - elfCheckpoint) << "step " << i;
    }
    const AmigaEmulator::CpuState reached = Cpu();
    EXPECT_EQ(reached.d[0], round);
    EXPECT_EQ(reached.d[1], Compute(round));
    const uint32_t returnAddress = ReadLong(reached.a[7]);
    Command("t");
    emu->ArmDebugTrace();
    emu->RunForStep();
    ASSERT_TRUE(emu->IsDebugBreakPending());
    EXPECT_EQ(Cpu().pc, returnAddress);
    EXPECT_EQ(Cpu().a[7], reached.a[7] + 4);

    // Resumed, the program goes on printing: the rounds follow each other with none lost or repeated.
    size_t before = 0;
    ASSERT_NO_FATAL_FAILURE(ResumeForSixRounds(before));
    ASSERT_GE(m->rounds.size(), before + 6);
    ExpectRoundsUnbroken();
    EXPECT_TRUE(std::find(m->rounds.begin(), m->rounds.end(), round) != m->rounds.end());
}

// Steps with an interrupt waiting, as when a stop comes just as the vertical blank is raised (the
// first step after a debugger attaches to a machine stopped at a frame's end): the step over the
// program's JSR (A5) to Checkpoint, with the breakpoint that stopped it still set, ends after the
// call; a single step ends at the program's next instruction. objdump says where those are, and the
// CPU stays in the program's user mode, out of the interrupt's handler.
void DebuggerProgramTest::StepsWithAnInterruptWaiting()
{
    // The program's instructions from objdump: address in the ELF and text.
    const std::vector<Instruction> code = LoadedCode();
    const auto call = std::find_if(code.begin(), code.end(), [](const auto& i) { return i.second == "jsr %a5@"; });
    ASSERT_NE(call, code.end()) << "no JSR (A5) in main";
    const auto at = [](std::vector<Instruction>::const_iterator i) { return i->first; };
    uint16_t intena = 0;
    ASSERT_TRUE(emu->ReadCustomRegisterWord(0x01C, intena));
    ASSERT_EQ(intena & 0x4020, 0x4020) << "AROS has the vertical blank interrupt on";
    const auto raiseVerticalBlank = [&] { ASSERT_TRUE(emu->WriteCustomRegister(0xDFF09C, 0x8020)); };

    Command("fo 18 PC == " + Hex8(at(call)) + " FFFFFFFF 0");
    Resume();
    ASSERT_TRUE(RunUntilBreak(200)) << "no stop at the call";
    ASSERT_EQ(Cpu().pc, at(call));
    const uint32_t stack = Cpu().a[7];

    raiseVerticalBlank();
    Command("z");
    Resume();
    ASSERT_TRUE(RunUntilBreak(50)) << "the step over did not end";
    EXPECT_EQ(Cpu().pc, at(call + 1)) << "not after the call (" << (call + 1)->second << ")";
    EXPECT_EQ(Cpu().a[7], stack);
    EXPECT_EQ(Cpu().sr & 0x2000, 0) << "in supervisor mode";
    Command("fr 18");

    raiseVerticalBlank();
    Command("t");
    emu->ArmDebugTrace();
    emu->RunForStep();
    ASSERT_TRUE(emu->IsDebugBreakPending());
    EXPECT_EQ(Cpu().pc, at(call + 2)) << "not at " << (call + 2)->second;
    EXPECT_EQ(Cpu().sr & 0x2000, 0) << "in supervisor mode, in the interrupt's handler";

    size_t before = 0;
    ASSERT_NO_FATAL_FAILURE(ResumeForSixRounds(before));
    ExpectRoundsUnbroken();
}
TEST_F(DebuggerProgramTest, StepsWithAnInterruptWaitingEndInTheProgramNotInItsHandler)
{
    StepsWithAnInterruptWaiting();
}

// A step that ends where the step before it began, and then a step with an interrupt waiting: the
// first step ran one instruction without asking the debugger (the one the stop was before), and the
// handler the second step enters must not take that instruction for its return to the interrupted
// program. The same step from a state saved at that place, loaded right after the program ran on
// through it, must end where the live one did. objdump says where the program's next instruction is.
void DebuggerProgramTest::AStepWithAnInterruptWaitingAfterAStep()
{
    // Two pushes before the call: straight-line code, so each step ends at the next instruction.
    const std::vector<Instruction> code = LoadedCode();
    const auto call = std::find_if(code.begin(), code.end(), [](const auto& i) { return i.second == "jsr %a5@"; });
    ASSERT_NE(call, code.end()) << "no JSR (A5) in main";
    ASSERT_GE(call - code.begin(), 2);
    ASSERT_EQ((call - 2)->second.rfind("movel", 0), 0u) << (call - 2)->second;
    ASSERT_EQ((call - 1)->second.rfind("movel", 0), 0u) << (call - 1)->second;
    const auto at = [](std::vector<Instruction>::const_iterator i) { return i->first; };
    const auto step = [&] {
        Command("t");
        emu->ArmDebugTrace();
        emu->RunForStep();
        ASSERT_TRUE(emu->IsDebugBreakPending()) << "the step did not end";
    };

    Command("fo 18 PC == " + Hex8(at(call - 2)) + " FFFFFFFF 0");
    Resume();
    ASSERT_TRUE(RunUntilBreak(200)) << "no stop before the pushes";
    Command("fr 18");
    ASSERT_EQ(Cpu().pc, at(call - 2));
    step();
    ASSERT_EQ(Cpu().pc, at(call - 1));
    const uint32_t stack = Cpu().a[7];
    ASSERT_TRUE(emu->WriteCustomRegister(0xDFF09C, 0x8020)) << "raising the vertical blank interrupt";
    const std::vector<uint8_t> saved = emu->SaveState();
    ASSERT_FALSE(saved.empty());

    step();
    const AmigaEmulator::CpuState live = Cpu();
    EXPECT_EQ(live.pc, at(call)) << "not at " << call->second << " but at " << Hex8(live.pc);
    EXPECT_EQ(live.a[7], stack - 4) << "the push did not run once";
    EXPECT_EQ(live.sr & 0x2000, 0) << "in supervisor mode, in the interrupt's handler";

    ASSERT_TRUE(emu->LoadState(saved));
    ASSERT_EQ(Cpu().pc, at(call - 1));
    step();
    const AmigaEmulator::CpuState again = Cpu();
    EXPECT_EQ(again.pc, live.pc) << "the step from the saved state ended at " << Hex8(again.pc);
    EXPECT_EQ(again.a, live.a);
    EXPECT_EQ(again.d, live.d);
    EXPECT_EQ(again.sr, live.sr);

    size_t before = 0;
    ASSERT_NO_FATAL_FAILURE(ResumeForSixRounds(before));
    ExpectRoundsUnbroken();
}
TEST_F(DebuggerProgramTest, AStepWithAnInterruptWaitingEndsInTheProgramAfterAStepAndFromItsSavedState)
{
    AStepWithAnInterruptWaitingAfterAStep();
}

// An exception break on the vertical blank's interrupt stops at the first instruction of the
// handler the vector table (at the VBR) names; the frame the CPU wrote there, read from memory, holds
// the interrupted flow's SR and PC (and on a 68020 the format word, format 0 with the vector's
// offset). The call stack's second frame is that PC, on the flow's stack, with the vector where the
// frame names it, and stays so a few steps further into the handler, once it has pushed its registers.
void DebuggerProgramTest::TheCallStackInAHandlerGoesOnInTheFlowItInterrupted(bool formatWord, uint32_t vbr)
{
    constexpr int kVerticalBlank = 27;
    emu->ArmExceptionBreak(uint64_t{1} << kVerticalBlank);
    Resume();
    ASSERT_TRUE(RunUntilBreak(3));
    int vector = -1;
    ASSERT_TRUE(emu->ConsumeExceptionHit(vector));
    emu->ArmExceptionBreak(0);
    ASSERT_EQ(vector, kVerticalBlank);
    const AmigaEmulator::CpuState entry = Cpu();
    ASSERT_EQ(entry.pc, ReadLong(vbr + 4 * kVerticalBlank)) << "not the handler the table at the VBR names";
    const uint32_t frame = entry.a[7];
    const uint16_t sr = static_cast<uint16_t>(ReadLong(frame) >> 16);
    const uint32_t pc = ReadLong(frame + 2);
    if (formatWord) {
        EXPECT_EQ(ReadLong(frame + 4) & 0xFFFF, 4u * kVerticalBlank) << "format 0, vector offset $6C";
    }
    vsl::core::CpuExtendedState ext;
    ASSERT_TRUE(emu->GetCpuExtState(ext));
    const uint32_t flowStack = (sr & 0x2000) ? frame + (formatWord ? 8 : 6) : ext.usp;

    const vsl::core::LiveCallStack stack;
    for (int step = 0; step <= 5; ++step) {
        SCOPED_TRACE("step " + std::to_string(step));
        vsl::core::UnwindResult result;
        std::string region;
        ASSERT_TRUE(stack.Unwind(*emu, nullptr, result, region));
        ASSERT_GE(result.frames.size(), 2u) << vsl::core::DescribeUnwindStop(result, region);
        EXPECT_EQ(result.frames[0].pc, Cpu().pc);
        EXPECT_EQ(result.frames[1].pc, pc) << "not the PC the frame holds";
        EXPECT_TRUE(result.frames[1].interrupted);
        EXPECT_EQ(result.frames[1].vector, formatWord ? kVerticalBlank : -1) << "the vector the frame names";
        EXPECT_EQ(result.frames[1].sp, flowStack);
        Command("ti 1");
        Resume();
        emu->RunForStep();
        ASSERT_TRUE(emu->IsDebugBreakPending());
    }
    Command("tz");
    size_t before = 0;
    ASSERT_NO_FATAL_FAILURE(ResumeForSixRounds(before));
    ExpectRoundsUnbroken();
}

TEST_F(DebuggerProgramTest, TheCallStackInAHandlerGoesOnInTheFlowItInterrupted)
{
    TheCallStackInAHandlerGoesOnInTheFlowItInterrupted(false, 0);
}

TEST_F(DebuggerProgramTest, WriteWatchStopsAfterTheWriteWithTheWrittenValue)
{
    const uint32_t variable = m->At("watchedValue");
    Command("w 0 " + Hex8(variable) + " 4 CPU W");
    Resume();
    ASSERT_TRUE(RunUntilBreak(200)) << "no stop at the write";
    AmigaEmulator::MemwatchHit hit;
    ASSERT_TRUE(emu->GetLastMemwatchHit(hit));
    EXPECT_EQ(hit.address, variable);
    EXPECT_EQ(hit.access, 2u);
    EXPECT_EQ(hit.size, 4u);
    EXPECT_EQ(ReadLong(variable), hit.value);
    EXPECT_EQ(hit.value, Compute(((hit.value & 0xFFFF) - 7) / 3)) << "the value the program computed";
    // The machine stands at the instruction after the write.
    char text[128], bytes[64];
    uint32_t next = 0;
    ASSERT_TRUE(emu->Disassemble(hit.pc, text, sizeof text, bytes, sizeof bytes, next));
    EXPECT_EQ(std::string(text).rfind("MOVE.L", 0), 0u) << text;
    EXPECT_EQ(Cpu().pc, next);

    // Cleared, the watch stops nothing more.
    Command("w 0");
    Resume();
    EXPECT_FALSE(RunUntilBreak(60));
    ExpectRoundsUnbroken();
}

TEST_F(DebuggerProgramTest, ConditionalBreakpointWithIgnoreCountAndOneShotStopWhereTheyShould)
{
    // A known starting point: the machine stopped at Checkpoint of round n.
    ASSERT_TRUE(emu->ArmOneShotBreakpoint(m->At("CheckpointReached"), 20000000));
    Resume();
    ASSERT_TRUE(RunUntilBreak(200));
    uint32_t stop = 0, progress = 0;
    EXPECT_EQ(emu->GetOneShotBreakpointStatus(&stop, &progress), 2);
    EXPECT_EQ(stop, m->At("CheckpointReached"));
    const uint32_t round = Cpu().d[0];

    // Select(round % 3) is entered with D0 == 1 on every third round; two of those are passed.
    Command("fo 18 D0 == 1 FFFFFFFF");
    Command("fo 19 PC == " + Hex8(m->At("Selected")) + " FFFFFFFF 0 N2 H18");
    const std::string list = Command("fl");
    EXPECT_NE(list.find("19: PC == " + Hex8(m->At("Selected")) + " N2 H18"), std::string::npos) << list;
    EXPECT_NE(list.find("18: D0 == 1"), std::string::npos) << list;
    Resume();
    ASSERT_TRUE(RunUntilBreak(600));
    uint32_t expected = round;
    for (int seen = 0; seen < 3; ++expected) seen += expected % 3 == 1 ? 1 : 0;
    --expected;
    EXPECT_EQ(Cpu().pc, m->At("Selected"));
    EXPECT_EQ(Cpu().d[0], 1u);
    EXPECT_EQ(ReadLong(m->At("watchedValue")), Compute(expected));
    // With its ignore count spent, the breakpoint now stops on the next such round.
    Resume();
    ASSERT_TRUE(RunUntilBreak(200));
    EXPECT_EQ(ReadLong(m->At("watchedValue")), Compute(expected + 3));
    Command("fr 19");
    Command("fr 18");
    EXPECT_NE(Command("fl").find("No breakpoints"), std::string::npos);

    // The one-shot is gone after its hit: the machine runs on past the address.
    Resume();
    EXPECT_FALSE(RunUntilBreak(60));
    EXPECT_EQ(emu->GetOneShotBreakpointStatus(&stop, &progress), 2);
    ExpectRoundsUnbroken();
}

TEST_F(DebuggerProgramTest, KprintfLineArrivesAsALineAndItsTrapBreaks)
{
    const int32_t id =
        emu->GetKprintfBreakpoints().Add("debugtest kprintf ", vsl::core::KprintfMatch::Prefix, true, false);
    ASSERT_NE(id, 0);
    Resume();
    ASSERT_TRUE(RunUntilBreak(400)) << "the trap never stopped the machine";
    vsl::core::KprintfHit hit;
    ASSERT_TRUE(emu->ConsumeKprintfHit(hit));
    EXPECT_FALSE(emu->ConsumeKprintfHit(hit)) << "a hit is consumed once";
    EXPECT_EQ(hit.id, static_cast<uint32_t>(id));
    std::smatch match;
    ASSERT_TRUE(std::regex_match(hit.line, match, std::regex("debugtest kprintf ([0-9]+)"))) << hit.line;
    EXPECT_EQ(std::stoul(match[1]) % 4, 0u);
    EXPECT_NE(std::find(m->lines.begin(), m->lines.end(), hit.line), m->lines.end());
    // The machine stopped at the line's call: inside the frame, with nothing printed after the line
    // (the program prints several rounds a frame, so a stop at the frame's end would show more).
    EXPECT_TRUE(emu->IsPartialFrame()) << "the trap stopped the machine at the end of its frame";
    ASSERT_FALSE(m->lines.empty());
    EXPECT_EQ(m->lines.back(), hit.line) << "the program went on printing after the line";
    AmigaEmulator::MemwatchHit watch;
    EXPECT_FALSE(emu->GetLastMemwatchHit(watch));
    EXPECT_TRUE(emu->GetKprintfBreakpoints().Remove(id));
    Resume();
    EXPECT_FALSE(RunUntilBreak(60));
}

// A core loaded afresh starts with its line stops off: the trap set before must still stop the machine at
// its line's call, not at the end of the frame.
TEST_F(DebuggerProgramTest, AKprintfTrapStopsAtItsLineAfterTheCoreIsLoadedAgain)
{
    AmigaEmulator second;
    second.SetAudioOutput(vsl::EmulatorAudio::Output::Null);
    std::vector<std::string> lines;
    second.SetOnSerialLine([&lines](const std::string& line) { lines.push_back(line); });
    second.GetKprintfBreakpoints().Add("debugtest kprintf ", vsl::core::KprintfMatch::Prefix, true, false);
    for (int load = 0; load < 2; ++load) {
        SCOPED_TRACE("load " + std::to_string(load));
        lines.clear();
        ASSERT_TRUE(second.LoadCore(kCorePath));
        ASSERT_TRUE(second.LoadADF(m->image, "adf"));
        second.ArmDebugTrace();
        vsl::core::KprintfHit hit;
        bool stopped = false;
        for (int frame = 0; frame < 4000 && !stopped; ++frame) {
            second.RunForStep();
            stopped = second.IsDebugBreakPending() && second.ConsumeKprintfHit(hit);
        }
        ASSERT_TRUE(stopped) << "the trap never stopped the machine; serial lines: " << lines.size();
        EXPECT_TRUE(second.IsPartialFrame()) << "the trap stopped the machine at the end of its frame";
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), hit.line) << "the program went on printing after the line";
    }
}

TEST_F(DebuggerProgramTest, MemoryRegionsNameTheMachinesMemoryAndChipReadsHaveNoSideEffects)
{
    const std::vector<AmigaEmulator::MemoryRegion> regions = emu->GetMemoryRegions();
    struct Expected {
        const char* name;
        uint32_t base, size;
        bool writable;
    };
    const Expected expected[] = {
        {"Chip RAM", 0, 0x80000, true},
        {"Ranger RAM", 0xA80000, 0x100000, true},
        {"Slow RAM", 0xC00000, 0x80000, true},
        {"Extended ROM", 0xE00000, 0x80000, false},
        {"Kickstart ROM", 0xF80000, 0x80000, false},
    };
    ASSERT_EQ(regions.size(), std::size(expected));
    for (size_t i = 0; i < regions.size(); ++i) {
        EXPECT_EQ(regions[i].name, expected[i].name) << i;
        EXPECT_EQ(regions[i].base, expected[i].base) << regions[i].name;
        EXPECT_EQ(regions[i].size, expected[i].size) << regions[i].name;
        EXPECT_EQ(regions[i].writable, expected[i].writable) << regions[i].name;
    }
    const uint64_t signature = emu->GetMemoryRegionsSignature();
    EXPECT_NE(signature, 0u);
    EXPECT_EQ(emu->GetMemoryRegionsSignature(), signature);
    // The chip register areas complete the map; they have no host bytes.
    const std::vector<AmigaEmulator::MemoryRegion> registers = emu->GetRegisterRegions();
    const Expected expectedRegisters[] = {{"CIA", 0xBF0000, 0x10000, true}, {"Custom chips", 0xDFF000, 0x1000, true}};
    ASSERT_EQ(registers.size(), std::size(expectedRegisters));
    for (size_t i = 0; i < registers.size(); ++i) {
        EXPECT_EQ(registers[i].name, expectedRegisters[i].name) << i;
        EXPECT_EQ(registers[i].base, expectedRegisters[i].base) << registers[i].name;
        EXPECT_EQ(registers[i].size, expectedRegisters[i].size) << registers[i].name;
        EXPECT_EQ(registers[i].host, nullptr) << registers[i].name;
        for (const AmigaEmulator::MemoryRegion& memory : regions) {
            EXPECT_TRUE(memory.base + memory.size <= registers[i].base ||
                        registers[i].base + registers[i].size <= memory.base)
                << memory.name << " overlaps " << registers[i].name;
        }
    }

    // Stopped inside a frame, VHPOSR read twice through the debugger gives the same beam, the beam the
    // core reports; CLXDAT looks the same however often it is read.
    Command("t");
    emu->ArmDebugTrace();
    emu->RunForStep();
    ASSERT_TRUE(emu->IsDebugBreakPending());
    uint16_t first = 0, second = 0;
    ASSERT_TRUE(emu->ReadCustomRegisterWord(6, first));
    ASSERT_TRUE(emu->ReadCustomRegisterWord(6, second));
    EXPECT_EQ(first, second);
    int line = 0, cycle = 0;
    ASSERT_TRUE(emu->GetBeamPosition(line, cycle));
    EXPECT_EQ(first, ((line & 0xFF) << 8) | (cycle & 0xFF));
    vsl::core::Custom custom, again;
    ASSERT_TRUE(emu->GetCustomRegisters(custom));
    ASSERT_TRUE(emu->GetCustomRegisters(again));
    EXPECT_EQ(custom.regs, again.regs);
    // The debugger's memory dump reads the chip registers without their side effects too: CLXDAT,
    // which a CPU read clears, and the beam counters.
    const std::string chips = Command("m DFF000 1");
    EXPECT_EQ(Command("m DFF000 1"), chips);
    char expectedLine[64];
    // DMACONR, VPOSR and VHPOSR as the register snapshot reads them live.
    std::snprintf(expectedLine, sizeof expectedLine, "%04X %04X %04X", custom.regs[1], custom.regs[2], custom.regs[3]);
    EXPECT_EQ(chips.substr(14, 14), expectedLine) << chips;
    EXPECT_EQ(std::stoul(chips.substr(29 + 5 * 3, 4), nullptr, 16) & 0x8000, 0x8000u) << "CLXDAT bit 15 " << chips;
    Resume();
    ExpectRoundsUnbroken();
}

// The CPU window's assembler: lines assembled through the frontend go into chip RAM and the core's
// disassembler reads them back as written (with the live values it adds); refused lines write nothing. The bytes are put back before
// the machine runs again.
TEST_F(DebuggerProgramTest, AssembledLinesLandInGuestMemoryAndDisassembleAsWritten)
{
    const std::vector<AmigaEmulator::MemoryRegion> regions = emu->GetMemoryRegions();
    ASSERT_FALSE(regions.empty());
    ASSERT_EQ(regions[0].name, "Chip RAM");
    const uint32_t start = 0x7F000;
    const uint8_t* host = regions[0].host + start;
    const std::vector<uint8_t> saved(host, host + 64);
    const std::pair<const char*, const char*> lines[] = {
        {"moveq #-1,d0", "MOVEQ #$FF,D0"},
        {"move.l #$12345678,(16,a0,d1.w)", "MOVE.L #$12345678,(A0,D1.W,$10)"},
        {"movem.l d0-d3/a6,-(sp)", "MOVEM.L D0-D3/A6,-(A7)"},
        {"bne.s $7F000", "BNE.B #$F0 == $0007F000"},
        {"jsr $F0FF60", "JSR $00F0FF60"},
    };
    uint32_t address = start;
    for (const auto& [line, text] : lines) {
        uint16_t words[16] = {};
        const int n = emu->Assemble(line, address, words, 16);
        ASSERT_GT(n, 0) << line;
        std::vector<uint8_t> bytes;
        for (int i = 0; i < n; ++i) {
            bytes.push_back(static_cast<uint8_t>(words[i] >> 8));
            bytes.push_back(static_cast<uint8_t>(words[i]));
        }
        ASSERT_TRUE(emu->WriteMemory(address, bytes.data(), bytes.size())) << line;
        char printed[128] = {}, hex[64] = {};
        uint32_t next = 0;
        ASSERT_TRUE(emu->Disassemble(address, printed, sizeof printed, hex, sizeof hex, next)) << line;
        // The core adds the live address and value of memory operands after the text.
        EXPECT_EQ(std::string(printed).substr(0, std::strlen(text)), text) << line << " -> " << printed;
        EXPECT_EQ(next, address + 2 * static_cast<uint32_t>(n)) << line;
        address = next;
    }
    const std::vector<uint8_t> written(host, host + 64);
    uint16_t words[16] = {};
    EXPECT_EQ(emu->Assemble("move.l d0", start, words, 16), 0);
    EXPECT_EQ(emu->Assemble(std::string(300, 'x'), start, words, 16), -1);
    EXPECT_EQ(std::vector<uint8_t>(host, host + 64), written);
    ASSERT_TRUE(emu->WriteMemory(start, saved.data(), saved.size()));
    ExpectRoundsUnbroken();
}

// The one writer of guest memory tests every byte before it changes any: a range that runs out of RAM
// (into nothing, or into a ROM) is refused whole, which the core's own memory dump shows unchanged; a
// range inside RAM is written and the dump shows it. The bytes are put back before the machine runs.
TEST_F(DebuggerProgramTest, WriteMemoryTestsEveryByteBeforeItChangesAny)
{
    const struct {
        uint32_t address;
        uint32_t length;
        bool written;
    } cases[] = {
        {0x7F000, 8, true},      // chip RAM
        {0x7FFFC, 8, false},     // chip RAM's last long word, then nothing at $80000
        {0xA7FFFC, 8, false},    // nothing, then Ranger RAM
        {0xC7FFFC, 8, false},    // slow RAM's end, then nothing
        {0xDFFFFC, 8, false},    // the chip registers' mirror, then the extended ROM
        {0xE00000, 4, false},    // the extended ROM
        {0xF80000, 2, false},    // the Kickstart ROM
        {0xC00010, 16, true},    // slow RAM
        {0xFFFFFFFE, 4, false},  // wrapping round from the top into chip RAM at 0
    };
    const std::vector<uint8_t> bytes = {0xDE, 0xAD, 0xBE, 0xEF, 0x01, 0x23, 0x45, 0x67,
                                        0x89, 0xAB, 0xCD, 0xEF, 0x11, 0x22, 0x33, 0x44};
    for (const auto& c : cases) {
        SCOPED_TRACE(fmt::format("${:08X} + {}", c.address, c.length));
        // Written ranges start a dump row (16 bytes a row); refused ones are shown with what lies before.
        const uint32_t from = c.written ? c.address : c.address - 8;
        const std::string command = fmt::format("m {:X} 2", from & 0xFFFFFF);
        const std::string before = Command(command);
        ASSERT_EQ(std::count(before.begin(), before.end(), '\n'), 2) << before;
        std::vector<uint8_t> saved(c.length);
        for (uint32_t i = 0; i < c.length; ++i) {
            for (const AmigaEmulator::MemoryRegion& r : emu->GetMemoryRegions())
                if (uint32_t(c.address + i) - r.base < r.size) saved[i] = r.host[uint32_t(c.address + i) - r.base];
        }
        EXPECT_EQ(emu->WriteMemory(c.address, bytes.data(), c.length), c.written);
        const std::string after = Command(command);
        if (!c.written) {
            EXPECT_EQ(after, before) << "a refused write changed memory";
            continue;
        }
        EXPECT_NE(after, before);
        std::string shown;
        for (uint32_t i = 0; i < c.length; i += 2) shown += fmt::format("{:02X}{:02X} ", bytes[i], bytes[i + 1]);
        EXPECT_NE(after.find(shown.substr(0, shown.size() - 1)), std::string::npos) << after;
        ASSERT_TRUE(emu->WriteMemory(c.address, saved.data(), c.length));
        EXPECT_EQ(Command(command), before);
    }
    EXPECT_TRUE(emu->WriteMemory(0x7F000, bytes.data(), 0)) << "nothing to write is no refusal";
    ExpectRoundsUnbroken();
}

TEST_F(DebuggerProgramTest, BadCommandTextsAreRefusedAndChangeNothing)
{
    Command("fo 19 PC == " + Hex8(m->At("Checkpoint") + 0x1000) + " FFFFFFFF 0");
    const std::string listBefore = Command("fl");
    const std::string watchesBefore = Command("w");
    const std::string garbage(256 * 1024, 'x');
    const std::string refused[] = {
        "bogus",
        "fo 19 PC == 1000000 FFFFFFFF 0",  // past 24 bits
        "fo 19 PC == 12G4 FFFFFFFF 0",     // not a number
        "fo 20 PC == 1000 FFFFFFFF 0",     // no such slot
        "fo 19 PC == 1000 FFFFFFFF 0 Q3",  // no such option
        "fo 17 D9 == 1 FFFFFFFF",          // no such register
        "w 0 00FFFFFF 4 CPU W",            // runs past 24 bits
        "w 0 00DFF180 2 CPU Q",            // no such access
        "w 0 00DFF180 2 NOBODY W",         // no such agent
        "t -1",
        "t 0",
        "tr",            // no clock count
        "tr 12G4",       // not a number
        "tr 123456789",  // past 32 bits
        "g 1000000",
        "r D0 123456789",
        "fr 99",
        garbage,
    };
    for (const std::string& text : refused) {
        std::string out = "untouched";
        EXPECT_FALSE(emu->ExecuteDebugCommand(text, out)) << text.substr(0, 40);
        EXPECT_TRUE(out.empty()) << text.substr(0, 40);
    }
    EXPECT_EQ(Command("fl"), listBefore);
    EXPECT_EQ(Command("w"), watchesBefore);
    Command("fr 19");
    // The machine runs on.
    Resume();
    const size_t before = m->rounds.size();
    EXPECT_FALSE(RunUntilBreak(100));
    EXPECT_GT(m->rounds.size(), before);
    ExpectRoundsUnbroken();
}

// One run of "tr" keeps the place of every step that a step at a time ("ti 1") stops at, in a frame
// of the running program whose interrupt handlers the steps enter: the same clocks into the frame, PC
// and handler depth, one for one. It stops before the frame's end is run (the machine stays in the
// frame, the last place says so) and the next run ends the frame in the state the steps ended it in;
// with a limit it stops at the first step at or past it, where a later tr goes on.
TEST_F(DebuggerProgramTest, StepsKeptInOneRunAreThePlacesStepsOneAtATimeStopAt)
{
    using Place = AmigaEmulator::StepPlace;
    emu->StepOneFrame(false);
    const std::vector<uint8_t> start = emu->SaveState();
    ASSERT_FALSE(start.empty());
    const auto position = [this](uint32_t& frameStart) {
        uint32_t clocks = 0;
        EXPECT_TRUE(emu->GetFramePosition(frameStart, clocks));
        unsigned depth = 0;
        EXPECT_EQ(std::sscanf(Command("tq").c_str(), "depth %u", &depth), 1);
        return Place{clocks, Cpu().pc, depth};
    };
    const auto same = [](const Place& a, const Place& b) {
        return a.clocks == b.clocks && a.pc == b.pc && a.depth == b.depth;
    };

    // A step at a time to the frame's end.
    Command("tz");
    uint32_t frame = 0, now = 0;
    position(frame);
    std::vector<Place> stepped;
    for (int step = 0; step < 200000; ++step) {
        Command("ti 1");
        Resume();
        emu->RunForStep();
        const Place at = position(now);
        if (now != frame) break;
        stepped.push_back(at);
    }
    ASSERT_NE(now, frame) << "the frame did not end";
    const uint32_t nextFrame = now;
    const std::vector<uint8_t> ended = emu->SaveState();
    ASSERT_GT(stepped.size(), 1000u);
    EXPECT_TRUE(std::any_of(stepped.begin(), stepped.end(), [](const Place& p) { return p.depth > 0; }))
        << "no step entered an interrupt handler";

    // The same frame in one run.
    ASSERT_TRUE(emu->LoadState(start));
    Command("tz");
    Command("tr FFFFFFFF");
    Resume();
    emu->RunForStep();
    std::vector<Place> kept;
    ASSERT_TRUE(emu->TakeStepPlaces(kept));
    ASSERT_FALSE(kept.empty());
    EXPECT_EQ(kept.back().clocks, AmigaEmulator::kFrameEndPlace);
    kept.pop_back();
    ASSERT_EQ(kept.size(), stepped.size());
    for (size_t i = 0; i < kept.size(); ++i)
        ASSERT_TRUE(same(kept[i], stepped[i]))
            << "step " << i << ": kept " << Hex8(kept[i].clocks) << " " << Hex8(kept[i].pc) << " depth "
            << kept[i].depth << ", stepped " << Hex8(stepped[i].clocks) << " " << Hex8(stepped[i].pc) << " depth "
            << stepped[i].depth;
    position(now);
    EXPECT_EQ(now, frame) << "the frame's end was run";
    Resume();
    emu->RunForStep();
    position(now);
    EXPECT_EQ(now, nextFrame);
    EXPECT_EQ(emu->SaveState(), ended);

    // Up to a step in the middle, then on from there.
    const size_t middle = stepped.size() / 2;
    ASSERT_TRUE(emu->LoadState(start));
    Command("tz");
    Command(fmt::format("tr {:X}", stepped[middle].clocks));
    Resume();
    emu->RunForStep();
    std::vector<Place> first;
    ASSERT_TRUE(emu->TakeStepPlaces(first));
    ASSERT_EQ(first.size(), middle + 1);
    EXPECT_TRUE(same(first.back(), stepped[middle]));
    EXPECT_TRUE(same(position(now), stepped[middle]));
    Command("tr FFFFFFFF");
    Resume();
    emu->RunForStep();
    std::vector<Place> rest;
    ASSERT_TRUE(emu->TakeStepPlaces(rest));
    ASSERT_EQ(rest.size(), stepped.size() - middle);
    for (size_t i = 0; i + 1 < rest.size(); ++i) EXPECT_TRUE(same(rest[i], stepped[middle + 1 + i])) << i;

    // Nothing is kept or held once the machine runs on. The runs again cut the serial line in flight
    // where the frame began (a state load empties the port's reader): the program's record goes on
    // from the lines after that one.
    Resume();
    emu->RunForStep();
    EXPECT_EQ(emu->SaveState(), ended);
    // A tr a breakpoint stopped keeps nothing more once another step command comes (tz here): the
    // frame then runs to its end, which is not held.
    ASSERT_TRUE(emu->LoadState(start));
    Command("tz");
    Command("fo 19 PC == " + Hex8(stepped[middle].pc) + " FFFFFFFF 0");
    Command("tr FFFFFFFF");
    Resume();
    emu->RunForStep();
    std::vector<Place> stopped;
    ASSERT_TRUE(emu->TakeStepPlaces(stopped));
    ASSERT_FALSE(stopped.empty());
    EXPECT_EQ(stopped.back().pc, stepped[middle].pc);
    Command("fr 19");
    Command("tz");
    Resume();
    emu->RunForStep();
    position(now);
    EXPECT_EQ(now, nextFrame) << "the frame's end was held";
    ASSERT_TRUE(emu->TakeStepPlaces(stopped));
    EXPECT_EQ(stopped.back().pc, stepped[middle].pc) << "places were kept after tz";
    EXPECT_EQ(emu->SaveState(), ended);
    Command("g");
    Resume();
    const size_t before = m->rounds.size();
    EXPECT_FALSE(RunUntilBreak(100));
    std::vector<Place> after;
    ASSERT_TRUE(emu->TakeStepPlaces(after));
    EXPECT_TRUE(after.empty());
    if (m->failure.rfind("a garbled line", 0) == 0) m->failure.clear();
    ASSERT_GT(m->rounds.size(), before + 1);
    m->rounds.erase(m->rounds.begin(), m->rounds.begin() + static_cast<std::ptrdiff_t>(before + 1));
    ExpectRoundsUnbroken();
}

// The beam break stops where the beam is asked to be, each frame until disarmed; the exception break
// stops at the first instruction of the vertical-blank interrupt's handler.
TEST_F(DebuggerProgramTest, BeamAndExceptionBreaksStopWhereTheyShould)
{
    emu->ArmBeamBreak(100, 50);
    Resume();
    for (int frame = 0; frame < 2; ++frame) {
        ASSERT_TRUE(RunUntilBreak(3)) << "frame " << frame;
        EXPECT_TRUE(emu->ConsumeBeamHit());
        EXPECT_FALSE(emu->ConsumeBeamHit()) << "a hit is consumed once";
        int line = 0, cycle = 0;
        ASSERT_TRUE(emu->GetBeamPosition(line, cycle));
        EXPECT_EQ(line, 100);
        EXPECT_EQ(cycle, 50);
        Resume();
    }
    // Anywhere on a line: the beam stops where it enters the line.
    emu->ArmBeamBreak(200, -1);
    Resume();
    ASSERT_TRUE(RunUntilBreak(3));
    EXPECT_TRUE(emu->ConsumeBeamHit());
    int line = 0, cycle = 0;
    ASSERT_TRUE(emu->GetBeamPosition(line, cycle));
    EXPECT_EQ(line, 200);
    EXPECT_EQ(cycle, 0);
    Resume();
    emu->ArmBeamBreak(-1, -1);
    EXPECT_FALSE(RunUntilBreak(3));

    emu->ArmExceptionBreak(uint64_t{1} << 27);  // level 3 autovector: the vertical blank
    Resume();
    ASSERT_TRUE(RunUntilBreak(3));
    int vector = -1;
    ASSERT_TRUE(emu->ConsumeExceptionHit(vector));
    EXPECT_EQ(vector, 27);
    EXPECT_FALSE(emu->ConsumeExceptionHit(vector));
    EXPECT_EQ(Cpu().pc, ReadLong(27 * 4)) << "the handler's first instruction";
    EXPECT_TRUE(Cpu().sr & 0x2000) << "in supervisor mode";
    emu->ArmExceptionBreak(0);
    Resume();
    EXPECT_FALSE(RunUntilBreak(20));
    ExpectRoundsUnbroken();
}

// A state of the wrong size handed to the core is refused, and the machine is exactly as it was: the
// same registers, and the program counts on.
TEST_F(DebuggerProgramTest, AStateOfTheWrongSizeIsRefusedAndChangesNothing)
{
    void* library = ::dlopen(kCorePath.c_str(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr) << "the frontend's copy of the core is not loaded";
    auto unserialize = reinterpret_cast<bool (*)(const void*, size_t)>(::dlsym(library, "retro_unserialize"));
    auto size = reinterpret_cast<size_t (*)()>(::dlsym(library, "retro_serialize_size"));
    ASSERT_TRUE(unserialize && size);
    Command("t");
    emu->ArmDebugTrace();
    emu->RunForStep();
    ASSERT_TRUE(emu->IsDebugBreakPending());
    const AmigaEmulator::CpuState before = Cpu();
    std::vector<uint8_t> state(size() + 4096, 0xA5);
    for (size_t bytes : {size() + 4096, size() + 1, size_t{16}}) {
        EXPECT_FALSE(unserialize(state.data(), bytes)) << bytes;
    }
    const AmigaEmulator::CpuState after = Cpu();
    EXPECT_EQ(after.pc, before.pc);
    EXPECT_EQ(after.d, before.d);
    EXPECT_EQ(after.a, before.a);
    EXPECT_EQ(after.sr, before.sr);
    ::dlclose(library);
    Resume();
    const size_t rounds = m->rounds.size();
    EXPECT_FALSE(RunUntilBreak(100));
    EXPECT_GT(m->rounds.size(), rounds);
    ExpectRoundsUnbroken();
}

// The breakpoint registry over the real machine: what the gutter sets reaches the core, the core's own
// breakpoints are adopted, stops are counted, a conditional one-shot stops once where its condition holds,
// and a log-only watch records the program's writes without ever stopping it.
TEST_F(DebuggerProgramTest, BreakpointRegistryDrivesTheCoresDebugger)
{
    vsl::core::BreakpointMachine link = vsl::MakeBreakpointMachine([this] { return emu; });
    link.stopWasBreak = [] { return true; };
    vsl::core::BreakpointRegistry registry(link);
    registry.FrameStep();
    const uint32_t checkpoint = m->At("Checkpoint"), select = m->At("Select"), selected = m->At("Selected");

    // A breakpoint put into the core by other means becomes an entry holding its slot.
    Command("fo 5 PC == " + Hex8(select) + " FFFFFFFF 0");
    registry.MarkNeedsRefresh();
    registry.FrameStep();
    ASSERT_EQ(registry.Entries().size(), 1u);
    EXPECT_EQ(registry.Entries()[0].address, Hex8(select));
    EXPECT_EQ(registry.Entries()[0].bpSlot, 5);

    registry.ToggleBreakpointAt(checkpoint);
    const std::string list = Command("fl");
    EXPECT_NE(list.find("19: PC == " + Hex8(checkpoint)), std::string::npos) << list;
    EXPECT_NE(list.find("5: PC == " + Hex8(select)), std::string::npos) << list;
    for (const uint32_t expected : {checkpoint, select}) {
        Resume();
        ASSERT_TRUE(RunUntilBreak(200)) << "no stop at " << Hex8(expected);
        ASSERT_EQ(Cpu().pc, expected);
        registry.OnDebugBreak();
        EXPECT_EQ(registry.HitCount(expected), 1u);
        EXPECT_EQ(registry.LastHitKey(), Hex8(expected));
    }
    registry.ToggleBreakpointAt(checkpoint);
    EXPECT_EQ(Command("fl").find("19:"), std::string::npos) << "a disabled breakpoint is withdrawn";
    registry.RemoveBreakpointAt(select);
    EXPECT_NE(Command("fl").find("No breakpoints"), std::string::npos);

    // Conditional one-shot: Selected with D0 == 2 stops once, then is gone from the registry and the core.
    ASSERT_TRUE(registry.AddSmartBreakpointAt(selected, true, "D0", "==", 2, 0xFFFFFFFF, 0, true));
    Resume();
    ASSERT_TRUE(RunUntilBreak(200));
    EXPECT_EQ(Cpu().pc, selected);
    EXPECT_EQ(Cpu().d[0], 2u);
    registry.OnDebugBreak();
    EXPECT_FALSE(registry.IsBreakpointAt(selected));
    EXPECT_EQ(registry.HitCount(selected), 1u);
    EXPECT_NE(Command("fl").find("No breakpoints"), std::string::npos);
    Resume();
    EXPECT_FALSE(RunUntilBreak(60));

    // A log-only write watch with a limit of three: the breaks it causes are consumed, the machine runs on.
    vsl::core::WatchpointSpec spec;
    spec.address = m->At("watchedValue");
    spec.length = 4;
    spec.write = true;
    spec.logOnly = true;
    spec.maxHits = 3;
    std::string error;
    const int32_t slot = registry.AddWatchpoint(spec, error);
    ASSERT_EQ(slot, 0) << error;
    Resume();
    for (int frame = 0; frame < 300; ++frame) {
        emu->RunForStep();
        if (!emu->IsDebugBreakPending()) continue;
        ASSERT_TRUE(registry.ConsumeLogModeBreak()) << "a break that was not the log-only watch";
        Resume();
    }
    EXPECT_EQ(registry.FindEntryBySlot(slot), -1) << "the watch is removed after its third hit";
    const std::vector<vsl::core::WatchpointHit> log = registry.GetWatchpointLog(slot, 0, true);
    ASSERT_EQ(log.size(), 3u);
    const uint32_t first = ((log[0].value & 0xFFFF) - 7) / 3;
    for (size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].address, spec.address);
        EXPECT_EQ(log[i].size, 4);
        EXPECT_EQ(log[i].value, Compute(first + uint32_t(i))) << "hit " << i << " is not the next round's write";
    }
    EXPECT_EQ(registry.HitCount(spec.address), 0u);
    ExpectRoundsUnbroken();
}

// objdump's mnemonic of our text: lower case, the size letter joined on ("MOVEA.L" -> "moveal"), a short
// branch's "B" written "s" as objdump does.
std::string ObjdumpMnemonic(const std::string& text)
{
    std::string head = text.substr(0, text.find(' '));
    const size_t dot = head.find('.');
    std::string mnemonic = head.substr(0, dot), size = dot == std::string::npos ? "" : head.substr(dot + 1);
    const bool branch = mnemonic[0] == 'B' && (mnemonic == "BRA" || mnemonic == "BSR" ||
                                               vsl::core::Disassembler::IsConditionCode(mnemonic.substr(1)));
    if (branch && size == "B") size = "S";
    std::string out = mnemonic + size;
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// The live disassembly of the program's whole code equals objdump's: the same instructions at the same
// addresses with the same lengths and mnemonics, and every relative branch aims where objdump says.
TEST_F(DebuggerProgramTest, LiveDisassemblyOfTheProgramEqualsObjdump)
{
    struct Line {
        uint32_t offset;
        std::string mnemonic, operands;
    };
    std::istringstream dump(
        CommandOutput("m68k-linux-gnu-objdump -d --no-show-raw-insn " + kPrograms + "/debugtest.elf"));
    std::vector<Line> lines;
    uint32_t elfStart = 0;
    for (std::string text; std::getline(dump, text);) {
        std::smatch match;
        if (std::regex_match(text, match, std::regex("^([0-9a-f]+) <_start>:.*")))
            elfStart = std::stoul(match[1], nullptr, 16);
        if (!std::regex_match(text, match, std::regex("^\\s*([0-9a-f]+):\\t(\\S+)\\s*(.*)$"))) continue;
        lines.push_back({uint32_t(std::stoul(match[1], nullptr, 16)) - elfStart, match[2], match[3]});
    }
    ASSERT_GT(lines.size(), 100u) << "objdump gave too little";

    vsl::core::DisassemblyCache cache(
        [this](uint32_t address, char* text, int textCapacity, char* bytes, int bytesCapacity, uint32_t& next) {
            return emu->Disassemble(address, text, textCapacity, bytes, bytesCapacity, next);
        });
    cache.NavigateToAddress(m->base, true);
    while (!cache.Entries().empty() && cache.Entries().back().nextAddress < m->base + lines.back().offset + 2) {
        const size_t before = cache.Entries().size();
        cache.ExtendCacheDown(vsl::core::DisassemblyCache::kExtendRows);
        ASSERT_GT(cache.Entries().size(), before) << "the decode stopped early";
    }
    size_t branches = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const Line& line = lines[i];
        const int32_t index = cache.IndexOf(m->base + line.offset);
        ASSERT_GE(index, 0) << "no instruction at +" << std::hex << line.offset << " (" << line.mnemonic << ")";
        const vsl::core::DisassemblyCache::Instruction& ours = cache.Entries()[size_t(index)];
        EXPECT_EQ(ObjdumpMnemonic(ours.text), line.mnemonic) << ours.text << " | " << line.operands;
        if (i + 1 < lines.size()) {
            EXPECT_EQ(ours.nextAddress - ours.address, lines[i + 1].offset - line.offset) << ours.text;
        }
        std::smatch target;
        const bool relative = line.mnemonic[0] == 'b' || line.mnemonic.rfind("db", 0) == 0;
        if (relative && std::regex_search(line.operands, target, std::regex("([0-9a-f]+) <"))) {
            EXPECT_TRUE(ours.isBranch) << ours.text;
            ++branches;
            EXPECT_EQ(ours.branchTarget, m->base + uint32_t(std::stoul(target[1], nullptr, 16)) - elfStart)
                << ours.text;
        }
    }
    EXPECT_GE(branches, 5u) << "of " << lines.size() << " instructions";
    EXPECT_GE(cache.MaxLane(), 0) << "the program's loops draw arcs";
}

// The console's assembler over the running machine's: lines give the words m68k-linux-gnu-as gives (the
// table of AssemblerGasTest holds the full check), and each refusal its reason. Without a machine
// there is no assembler.
TEST_F(DebuggerProgramTest, TheConsolesAssemblerAnswersWithBytesOrAReason)
{
    vsl::core::UaeAssembler assembler([this](const std::string& line, unsigned int address, unsigned short* words,
                                             int capacity) { return emu->Assemble(line, address, words, capacity); });
    struct Case {
        const char* line;
        std::vector<uint8_t> bytes;
        const char* error;
    };
    const Case cases[] = {
        {"nop", {0x4E, 0x71}, ""},
        {"moveq #1,d0", {0x70, 0x01}, ""},
        {"move.l #$12345678,d1", {0x22, 0x3C, 0x12, 0x34, 0x56, 0x78}, ""},
        {"bra.s $1010", {0x60, 0x0E}, ""},
        {"frobnicate d0", {}, "SYNTAX ERROR"},
        {"addq #9,d0", {}, "SYNTAX ERROR"},
        {"bfextu d1{4:8},d0", {}, "NEEDS A 68020 (THIS CPU IS A 68000)"},
        {"divu.l d0,d1", {}, "NEEDS A 68020 (THIS CPU IS A 68000)"},
        {"fadd.x fp1,fp0", {}, "NEEDS AN FPU (THIS CPU HAS NONE: A 68030 OR 68040 HAS ONE)"},
        {"fmove.l d0,fpcr", {}, "NEEDS AN FPU (THIS CPU HAS NONE: A 68030 OR 68040 HAS ONE)"},
        {"pmove (a0),tc", {}, "NEEDS A 68030 (AN MMU INSTRUCTION OF ITS OWN)"},
        {"move16 (a0)+,(a1)+", {}, "NEEDS A 68040"},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = {0x99};
        std::string error;
        const bool ok = assembler.AssembleOne(c.line, 0x1000, bytes, error);
        EXPECT_EQ(ok, c.bytes.size() > 0) << c.line << ": " << error;
        EXPECT_EQ(ok ? bytes : std::vector<uint8_t>{}, c.bytes) << c.line;
        EXPECT_EQ(error, c.error) << c.line;
        if (!ok) {
            EXPECT_EQ(bytes, std::vector<uint8_t>{0x99}) << c.line;
        }
    }
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(assembler.AssembleOne("nop" + std::string(300, ' '), 0x1000, bytes, error));
    EXPECT_EQ(error, "LINE TOO LONG");

    AmigaEmulator idle;
    vsl::core::UaeAssembler none([&idle](const std::string& line, unsigned int address, unsigned short* words,
                                         int capacity) { return idle.Assemble(line, address, words, capacity); });
    EXPECT_FALSE(none.AssembleOne("nop", 0x1000, bytes, error));
    EXPECT_EQ(error, "ASSEMBLER UNAVAILABLE");
}

}  // namespace

// The same program on an A1200, whose 68EC020 stacks frames with a format word and reads its vectors
// at the VBR.
Machine* g_a1200 = nullptr;

class DebuggerProgramA1200Test : public DebuggerProgramTest {
protected:
    static void SetUpTestSuite() { g_a1200 = Boot("A1200"); }
    static void TearDownTestSuite()
    {
        delete g_a1200;
        g_a1200 = nullptr;
    }
    Machine* Booted() const override { return g_a1200; }
    uint32_t Vbr()
    {
        vsl::core::CpuExtendedState ext;
        EXPECT_TRUE(emu->GetCpuExtState(ext));
        EXPECT_EQ(ext.cpuModel, 68020);
        const vsl::core::CpuRegReading vbr = ReadCpuRegister(ext, vsl::core::GetCpuRegister(vsl::core::kRegVbr));
        EXPECT_TRUE(vbr.valid);
        return static_cast<uint32_t>(vbr.value);
    }
};

// The console's assembler on the A1200's 68EC020: the 68020's lines assemble, the FPU's and the
// 68040's are refused with their reasons, and the bytes given stay as they were.
TEST_F(DebuggerProgramA1200Test, TheConsolesAssemblerTakesThe68020sLinesAndRefusesTheFpus)
{
    vsl::core::UaeAssembler assembler([this](const std::string& line, unsigned int address, unsigned short* words,
                                             int capacity) { return emu->Assemble(line, address, words, capacity); });
    const std::pair<const char*, const char*> refused[] = {
        {"fadd.x fp1,fp0", "NEEDS AN FPU (THIS CPU HAS NONE: A 68030 OR 68040 HAS ONE)"},
        {"fsave -(a7)", "NEEDS AN FPU (THIS CPU HAS NONE: A 68030 OR 68040 HAS ONE)"},
        {"movec d0,urp", "NEEDS A 68040"},
        {"cinva bc", "NEEDS A 68040"},
        {"ptestr #1,(a0),#7", "NEEDS A 68030 (AN MMU INSTRUCTION OF ITS OWN)"},
    };
    for (const auto& [line, reason] : refused) {
        std::vector<uint8_t> bytes = {0x99};
        std::string error;
        EXPECT_FALSE(assembler.AssembleOne(line, 0x1000, bytes, error)) << line;
        EXPECT_EQ(error, reason) << line;
        EXPECT_EQ(bytes, std::vector<uint8_t>{0x99}) << line;
    }
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(assembler.AssembleOne("divu.l d0,d1", 0x1000, bytes, error)) << error;
    EXPECT_EQ(bytes, (std::vector<uint8_t>{0x4C, 0x40, 0x10, 0x01}));
}

// Steps a frame of the running program one at a time, entering the interrupt handlers it runs ("ti
// 1"), with the debugger's handler depth and return PC ("tq") after each. Where a step enters a
// handler, the frame the 68020 wrote at the stack pointer (read from memory) is format 0 with the
// interrupt's vector offset, the PC is the handler the VBR's table names for it, and tq returns to
// the PC the frame holds; where the depth falls back, the CPU is at that PC. The program's own steps
// are at depth 0 again.
TEST_F(DebuggerProgramA1200Test, TheHandlerDepthFollowsThe68020sFramesInAndOut)
{
    const uint32_t vbr = Vbr();
    emu->StepOneFrame(false);
    Command("tz");
    const uint32_t code = m->At("_start");
    std::vector<uint32_t> returns;  // the stacked PCs of the handlers the CPU is in, innermost last
    int entered = 0, left = 0, programSteps = 0;
    for (int step = 0; step < 40000; ++step) {
        Command("ti 1");
        Resume();
        // A step that meets the frame's end ends in the next frame.
        bool stopped = emu->IsDebugBreakPending();
        for (int frame = 0; frame < 2 && !stopped; ++frame) {
            Resume();
            emu->RunForStep();
            stopped = emu->IsDebugBreakPending();
        }
        ASSERT_TRUE(stopped) << "step " << step;
        unsigned depth = 0, resume = 0;
        ASSERT_EQ(std::sscanf(Command("tq").c_str(), "depth %u resume %x", &depth, &resume), 2);
        const AmigaEmulator::CpuState cpu = Cpu();
        if (depth == returns.size() + 1) {
            const uint32_t sp = cpu.a[7];
            const uint16_t format = static_cast<uint16_t>(ReadLong(sp + 4));
            const uint32_t stacked = ReadLong(sp + 2);
            ASSERT_EQ(format >> 12, 0) << "step " << step << ": format word " << Hex8(format);
            const uint32_t vector = (format & 0xFFF) / 4;
            EXPECT_TRUE(vector >= 25 && vector <= 31) << "step " << step << ": vector " << vector;
            EXPECT_EQ(cpu.pc, ReadLong(vbr + 4 * vector))
                << "step " << step << ": not the handler of vector " << vector;
            EXPECT_EQ(resume, stacked) << "step " << step;
            EXPECT_TRUE(cpu.sr & 0x2000) << "step " << step;
            returns.push_back(stacked);
            ++entered;
        } else if (depth + 1 == returns.size()) {
            EXPECT_EQ(cpu.pc, returns.back()) << "step " << step << ": the handler returned elsewhere";
            returns.pop_back();
            ++left;
        } else {
            ASSERT_EQ(depth, returns.size()) << "step " << step << " at " << Hex8(cpu.pc);
        }
        if (cpu.pc >= code && cpu.pc < code + 0x400 && !(cpu.sr & 0x2000)) {
            EXPECT_EQ(depth, 0u) << "step " << step << ": the program's own instruction at " << Hex8(cpu.pc);
            ++programSteps;
        }
        if (left > 2 && returns.empty() && programSteps > 0) break;
    }
    EXPECT_GT(entered, 2);
    EXPECT_GT(left, 2);
    EXPECT_GT(programSteps, 0) << "no step ran the program";
    Command("tz");
    size_t before = 0;
    ASSERT_NO_FATAL_FAILURE(ResumeForSixRounds(before));
    ExpectRoundsUnbroken();
}

TEST_F(DebuggerProgramA1200Test, TheCallStackInAHandlerGoesOnInTheFlowItInterrupted)
{
    TheCallStackInAHandlerGoesOnInTheFlowItInterrupted(true, Vbr());
}

TEST_F(DebuggerProgramA1200Test, StepsWithAnInterruptWaitingEndInTheProgramNotInItsHandler)
{
    StepsWithAnInterruptWaiting();
}

// Last: the state it loads cuts the serial line in flight.
TEST_F(DebuggerProgramA1200Test, AStepWithAnInterruptWaitingEndsInTheProgramAfterAStepAndFromItsSavedState)
{
    AStepWithAnInterruptWaitingAfterAStep();
}
