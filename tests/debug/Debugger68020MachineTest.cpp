// AROS running framectr on a machine whose CPU is set to the 68EC020. gdb-multiarch attached to it
// takes the target description as m68k:68020, reads D0/A0/SR/PC and the control registers, writes
// them, and reads back what the debugger's registers (the core's CPU state and the register
// catalogue the Registers window and the console read) say; the console's register commands, the
// disassembly and the assembler of the debugger follow the 68020 as well. On an A1200 the debugger
// reads the vectors at the VBR and the frame an interrupt wrote.

#include "app/GdbTargetWiring.h"
#include "core/debug/AddressDescriber.h"
#include "core/debug/ArMemoryAccess.h"
#include "core/debug/LiveCallStack.h"
#include "emulator/CpuRegisterCatalog.h"
#include "emulator/MachineConfigDecoding.h"
#include "mcp_tools/McpChipsetTools.h"
#include "servers/GdbServer.h"
#include "tests/amigacore/CommandOutput.h"
#include "tests/console/RecordingConsole.h"
#include "tests/debug/FrameCounterMachine.h"
#include "tests/servers/GdbBatchRun.h"
#include "ui/debugger/CpuRegistersModel.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
using namespace vsl::core;

class Debugger68020MachineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (vsl::testing::CommandOutput("command -v gdb-multiarch").empty())
            GTEST_SKIP() << "gdb-multiarch is not installed";
        const std::string failure = machine.Start(VSL_DISK_PROGRAMS, VSL_PROGRAM_DIR, "68020");
        if (failure.rfind("skip: ", 0) == 0) GTEST_SKIP() << failure;
        ASSERT_EQ(failure, "");
    }

    // Runs the script under gdb-multiarch while this thread answers the server's packets; its output.
    std::string Gdb(GdbTargetWiring& wiring, GdbServer& server, const std::string& tag, const std::string& commands,
                    const std::string& before = {})
    {
        const fs::path script = dir.Path() / (tag + ".gdb"), output = dir.Path() / (tag + ".out");
        std::ofstream(script) << "set pagination off\nset confirm off\n"
                              << before << "set endian big\n"
                              << "target remote 127.0.0.1:" << server.BoundPort() << "\n"
                              << commands << "disconnect\n";
        return vsl::testing::RunGdbBatch(script, output, std::chrono::minutes(5),
                                         [&] {
                                             wiring.CloseReads();
                                             wiring.BeforeMachineFrame(server, std::chrono::microseconds(6000));
                                             wiring.OpenReads();
                                             std::this_thread::sleep_for(std::chrono::milliseconds(2));
                                         })
            .said;
    }

    // The lines assembled for the 68020 by m68k-linux-gnu-as into a file of their bare words (missing
    // when they did not assemble).
    fs::path Assembled(const std::string& name, const std::string& lines)
    {
        const fs::path source = dir.Path() / (name + ".s"), object = dir.Path() / (name + ".o"),
                       binary = dir.Path() / (name + ".bin");
        std::ofstream(source) << lines;
        vsl::testing::CommandOutput(
            fmt::format("m68k-linux-gnu-as -m68020 -o {} {} && m68k-linux-gnu-objcopy -O binary "
                        "{} {}",
                        object.string(), source.string(), object.string(), binary.string()));
        return binary;
    }

    // gdb-multiarch's session on the lines assembled and written at the machine's PC, in supervisor
    // mode with every interrupt masked: `before` runs first, then the lines are put in place, then
    // `after`. Its output (empty, with a failure, when the lines did not assemble to `bytes`); `at` is
    // where they stand.
    std::string GdbAtThePc(const std::string& tag, const std::string& lines, uintmax_t bytes, const std::string& before,
                           const std::string& after, uint32_t& at)
    {
        const fs::path binary = Assembled(tag, lines);
        if ((fs::exists(binary) ? fs::file_size(binary) : 0u) != bytes) {
            ADD_FAILURE() << "m68k-linux-gnu-as did not assemble the lines";
            return {};
        }
        GdbTargetWiring wiring(&machine.view, nullptr);
        GdbServer server;
        server.SetTargetOps(wiring.MakeOps());
        if (!server.Start(0)) {
            ADD_FAILURE() << server.LastError();
            return {};
        }
        at = Shown().at("pc");
        return Gdb(wiring, server, tag,
                   fmt::format("set $ps = 0x2700\n{}restore {} binary {:#x}\nset $pc = {:#x}\n{}", before,
                               binary.string(), at, at, after));
    }

    // The last value "info registers" printed for each register.
    static std::map<std::string, uint32_t> Registers(const std::string& said)
    {
        std::map<std::string, uint32_t> values;
        static const std::regex kLine(R"((?:^|\n)(\w+)\s+0x([0-9a-f]+))");
        for (std::sregex_iterator it(said.begin(), said.end(), kLine), end; it != end; ++it)
            values[(*it)[1].str()] = static_cast<uint32_t>(std::stoul((*it)[2].str(), nullptr, 16));
        return values;
    }

    // What the debugger shows: D0, A0, SR, PC from the CPU state, the rest from the register catalogue.
    std::map<std::string, uint32_t> Shown()
    {
        vsl::AmigaEmulator& emu = machine.Emu();
        std::map<std::string, uint32_t> shown;
        vsl::AmigaEmulator::CpuState cpu;
        EXPECT_TRUE(emu.GetCpuState(cpu));
        shown["d0"] = cpu.d[0];
        shown["a0"] = cpu.a[0];
        shown["ps"] = cpu.sr;
        shown["pc"] = cpu.pc;
        CpuExtendedState ext;
        EXPECT_TRUE(emu.GetCpuExtState(ext));
        EXPECT_EQ(ext.cpuModel, 68020);
        const std::pair<const char*, CpuRegId> control[] = {
            {"vbr", kRegVbr}, {"cacr", kRegCacr}, {"caar", kRegCaar}, {"msp", kRegMsp}, {"isp", kRegIsp}};
        for (const auto& [name, id] : control) {
            const CpuRegReading reading = ReadCpuRegister(ext, GetCpuRegister(id));
            EXPECT_TRUE(reading.valid) << name;
            shown[name] = static_cast<uint32_t>(reading.value);
        }
        return shown;
    }

    // The console's host members that read the machine's CPU, as the console window wires them.
    ArHost MachineHost()
    {
        vsl::AmigaEmulator& emu = machine.Emu();
        ArHost host;
        host.isRunning = [] { return true; };
        host.GetCpuState = [&emu](ArCpuState& cpu) {
            vsl::AmigaEmulator::CpuState state;
            if (!emu.GetCpuState(state)) return false;
            cpu.d = state.d;
            cpu.a = state.a;
            cpu.pc = state.pc;
            cpu.sr = state.sr;
            return true;
        };
        host.GetCpuExtendedState = [&emu](CpuExtendedState& state) { return emu.GetCpuExtState(state); };
        return host;
    }
    static std::string Joined(const std::vector<std::string>& lines)
    {
        std::string text;
        for (const std::string& line : lines) text += line + "\n";
        return text;
    }

    vsl::test::TempDir dir;
    vsl::testing::FrameCounterMachine machine;
};

TEST_F(Debugger68020MachineTest, GdbTakesThe68020DescriptionAndReadsAndWritesWhatTheRegistersShow)
{
    GdbTargetWiring wiring(&machine.view, nullptr);
    GdbServer server;
    server.SetTargetOps(wiring.MakeOps());
    ASSERT_TRUE(server.Start(0)) << server.LastError();

    const std::string kInfo = "info registers d0 a0 ps pc vbr cacr caar msp isp\n";
    // The session as the README gives it for the 68020: no architecture named, the byte order set.
    const std::string first = Gdb(wiring, server, "read", "show architecture\nshow endian\n" + kInfo);
    EXPECT_NE(first.find("The target architecture is set to \"auto\" (currently \"m68k:68020\")."), std::string::npos)
        << first;
    EXPECT_NE(first.find("The target is set to big endian."), std::string::npos) << first;
    const std::map<std::string, uint32_t> read = Registers(first);
    const std::map<std::string, uint32_t> shown = Shown();
    for (const auto& [name, value] : shown) {
        ASSERT_TRUE(read.count(name)) << name << " not printed:\n" << first;
        EXPECT_EQ(read.at(name), value) << name << "\n" << first;
    }

    const uint32_t pc = shown.at("pc") + 2;
    const uint32_t sr = shown.at("ps") ^ 0x0001;  // carry flipped
    const std::string writes = fmt::format("set $d0 = 0x12345678\nset $a0 = 0xc01234\nset $ps = {:#x}\n"
                                           "set $pc = {:#x}\nset $vbr = 0x800\n",
                                           sr, pc);
    // This session names the architecture first, as the README's command line for the 68000 does:
    // gdb keeps that in place of the description (which the README warns of), and the registers
    // still read and write.
    const std::string second =
        Gdb(wiring, server, "write", "show architecture\n" + writes + kInfo, "set architecture m68k\n");
    EXPECT_NE(second.find("The target architecture is set to \"m68k\"."), std::string::npos) << second;
    const std::map<std::string, uint32_t> after = Shown();
    EXPECT_EQ(after.at("d0"), 0x12345678u) << second;
    EXPECT_EQ(after.at("a0"), 0xC01234u) << second;
    EXPECT_EQ(after.at("ps"), sr) << second;
    EXPECT_EQ(after.at("pc"), pc) << second;
    EXPECT_EQ(after.at("vbr"), 0x800u) << second;
    const std::map<std::string, uint32_t> readAfter = Registers(second);
    for (const auto& [name, value] : after) {
        ASSERT_TRUE(readAfter.count(name)) << name << " not printed:\n" << second;
        EXPECT_EQ(readAfter.at(name), value) << name << "\n" << second;
    }
}

// The debugger's other roads ask the machine's CPU as well: the register listing and the machine
// configuration name the 68020 and its control registers, the disassembly of the program's memory
// reads the 68020's instructions (a 68000 reads these words as data), and the console's assembler
// takes them (the words m68k-linux-gnu-as gives for them, AssemblerGasTest).
TEST_F(Debugger68020MachineTest, TheDebuggersRoadsReadAndWriteThe68020)
{
    vsl::AmigaEmulator& emu = machine.Emu();
    std::string listing;
    ASSERT_TRUE(emu.ExecuteDebugCommand("r", listing)) << listing;
    EXPECT_NE(listing.find("VBR "), std::string::npos) << listing;
    EXPECT_NE(listing.find("CACR "), std::string::npos) << listing;
    EXPECT_NE(listing.find("CAAR "), std::string::npos) << listing;
    EXPECT_NE(listing.find("MSP "), std::string::npos) << listing;
    EXPECT_EQ(emu.GetMachineConfig().cpuModel, 68020);

    // A place of chip RAM AROS leaves alone (user vectors 48-63), the words assembled there.
    constexpr uint32_t kPlace = 0x3C0;
    struct Case {
        const char* line;
        std::vector<uint16_t> words;
        const char* text;
    };
    const Case cases[] = {
        {"bfextu d1{4:8},d0", {0xE9C1, 0x0108}, "BFEXTU D1{4:8},D0"},
        {"mulu.l d1,d2:d0", {0x4C01, 0x0402}, "MULU.L D1,D2:D0"},
        {"movec vbr,d0", {0x4E7A, 0x0801}, "MOVEC VBR,D0"},
        {"extb.l d0", {0x49C0}, "EXTB.L D0"},
    };
    for (const Case& c : cases) {
        uint16_t words[8] = {};
        const int n = emu.Assemble(c.line, kPlace, words, 8);
        ASSERT_EQ(n, static_cast<int>(c.words.size())) << c.line;
        EXPECT_TRUE(std::equal(c.words.begin(), c.words.end(), words)) << c.line;
        std::vector<uint8_t> bytes;
        for (int i = 0; i < n; ++i) {
            bytes.push_back(static_cast<uint8_t>(words[i] >> 8));
            bytes.push_back(static_cast<uint8_t>(words[i]));
        }
        ASSERT_TRUE(emu.WriteMemory(kPlace, bytes.data(), bytes.size())) << c.line;
        char text[160] = {}, hex[80] = {};
        uint32_t next = 0;
        ASSERT_TRUE(emu.Disassemble(kPlace, text, sizeof text, hex, sizeof hex, next)) << c.line;
        EXPECT_EQ(std::string(text), c.text) << c.line;
        EXPECT_EQ(next, kPlace + 2 * static_cast<uint32_t>(n)) << c.line;
    }
}

// The console's register commands over the same host members the console window wires: RC lists the
// 68020's control registers with the values the core holds, and R writes them as it writes D0.
TEST_F(Debugger68020MachineTest, TheConsolesRegisterCommandsShowAndWriteTheControlRegisters)
{
    vsl::AmigaEmulator& emu = machine.Emu();
    ArHost host = MachineHost();
    host.SetRegister = [&emu](const std::string& name, uint32_t value) {
        std::string upper = name;
        for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
        std::string output;
        return emu.ExecuteDebugCommand(fmt::format("r {} {:x}", upper, value), output);
    };
    ArMemoryAccess memory;
    vsl::test::RecordingConsole console;
    console.Start(&memory, std::move(host));

    const std::map<std::string, uint32_t> shown = Shown();
    const std::string listing = Joined(console.Run("rc"));
    EXPECT_NE(listing.find("CPU 68020 CONTROL REGISTERS"), std::string::npos) << listing;
    for (const char* name : {"vbr", "cacr", "caar", "msp", "isp"}) {
        std::string upper = name;
        for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_NE(listing.find(fmt::format("{}={:08X}", upper, shown.at(name))), std::string::npos) << upper << "\n"
                                                                                                    << listing;
    }

    // D0 and VBR are written the same way; the VBR holds where the CPU keeps it.
    EXPECT_EQ(Joined(console.Run("r d0 $12345678")), "Set D0=$12345678\n");
    EXPECT_EQ(Joined(console.Run("r vbr $800")), "Set VBR=$00000800\n");
    const std::map<std::string, uint32_t> after = Shown();
    EXPECT_EQ(after.at("d0"), 0x12345678u);
    EXPECT_EQ(after.at("vbr"), 0x800u);
}

// gdb single-steps the 68020's bit-field instructions, assembled by m68k-linux-gnu-as and written
// through gdb at the program's PC: BFEXTU takes bits 4-11 of D1, BFINS puts them back into D2 at
// offset 28, where a register's field wraps round to its top bits (the 68020 user's manual). After
// each step gdb reads what the debugger's CPU state holds.
TEST_F(Debugger68020MachineTest, GdbStepsBitFieldInstructionsAndReadsWhatTheRegistersShow)
{
    // Supervisor mode with every interrupt masked, so that each step runs the next instruction.
    uint32_t at = 0;
    const std::string said =
        GdbAtThePc("bitfield", "bfextu %d1{#4:#8},%d0\nbfins %d0,%d2{#28:#8}\n", 8,
                   "set $d0 = 0\nset $d1 = 0x12345678\nset $d2 = 0xffffffff\n",
                   "stepi\ninfo registers d0 d1 d2 ps pc\nstepi\ninfo registers d0 d1 d2 ps pc\n", at);
    ASSERT_FALSE(said.empty());
    // The two listings, one after each step.
    const size_t second = said.find("\nd0 ", said.find("d0 ") + 1);
    ASSERT_NE(second, std::string::npos) << said;
    const std::map<std::string, uint32_t> first = Registers(said.substr(0, second)),
                                          last = Registers(said.substr(second));
    ASSERT_TRUE(first.count("d0") && last.count("d2")) << said;
    EXPECT_EQ(first.at("d0"), 0x23u) << said;
    EXPECT_EQ(first.at("pc"), at + 4) << said;
    EXPECT_EQ(first.at("ps"), 0x2700u) << said;  // the field's top bit clear, not zero
    EXPECT_EQ(last.at("d2"), 0x3FFFFFF2u) << said;
    EXPECT_EQ(last.at("pc"), at + 8) << said;
    EXPECT_EQ(last.at("ps"), 0x2700u) << said;

    vsl::AmigaEmulator::CpuState cpu;
    ASSERT_TRUE(machine.Emu().GetCpuState(cpu));
    EXPECT_EQ(cpu.d[0], last.at("d0"));
    EXPECT_EQ(cpu.d[1], last.at("d1"));
    EXPECT_EQ(cpu.d[2], last.at("d2"));
    EXPECT_EQ(cpu.sr, last.at("ps"));
    EXPECT_EQ(cpu.pc, last.at("pc"));
}

// The same program on an A1200, whose 68EC020 is the model's own.
class Debugger68020A1200Test : public Debugger68020MachineTest {
protected:
    void SetUp() override
    {
        if (vsl::testing::CommandOutput("command -v gdb-multiarch").empty())
            GTEST_SKIP() << "gdb-multiarch is not installed";
        const std::string failure = machine.Start(VSL_DISK_PROGRAMS, VSL_PROGRAM_DIR, {}, vsl::AmigaModel::A1200);
        if (failure.rfind("skip: ", 0) == 0) GTEST_SKIP() << failure;
        ASSERT_EQ(failure, "");
    }
    // Bytes of the machine's memory, read in place.
    std::vector<uint8_t> Read(uint32_t address, uint32_t length)
    {
        for (const vsl::AmigaEmulator::MemoryRegion& r : machine.Emu().GetMemoryRegions()) {
            if (r.host == nullptr || address < r.base || address - r.base + length > r.size) continue;
            return {r.host + (address - r.base), r.host + (address - r.base) + length};
        }
        ADD_FAILURE() << "no region holds " << address;
        return std::vector<uint8_t>(length);
    }
    uint32_t Long(uint32_t address)
    {
        const std::vector<uint8_t> b = Read(address, 4);
        return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | b[3];
    }
};

// The vector table moved: a copy at the end of the A1200's last RAM, with a mark in TRAP #15's
// entry, and the VBR pointed at it. The console's exception listing reads the copy, and the address
// description names its entries; an exception
// break on the vertical blank's interrupt (the program's interrupts let in for it) stops at the
// handler the copy names, and the stop report
// shows the frame the 68020 wrote at the stack pointer: the words gdb-multiarch reads there (format
// 0, vector offset $6C, the interrupted SR and PC), the PC being the call stack's next frame.
TEST_F(Debugger68020A1200Test, TheDebuggerReadsTheVectorsAtTheVbrAndTheFrameTheInterruptWrote)
{
    vsl::AmigaEmulator& emu = machine.Emu();
    EXPECT_EQ(Shown().at("vbr"), 0u) << "AROS keeps the table at 0";
    uint32_t end = 0;
    std::vector<ArMemoryAccess::Region> regions;
    for (const vsl::AmigaEmulator::MemoryRegion& region : emu.GetMemoryRegions()) {
        regions.push_back({region.host, region.base, region.size, region.name, region.writable});
        if (region.writable && region.host != nullptr) end = std::max(end, region.base + region.size);
    }
    ASSERT_GT(end, 0x400u);
    const uint32_t table = end - 0x400;
    std::vector<uint8_t> vectors = Read(0, 0x400);
    const std::vector<uint8_t> before = Read(table, 0x400);
    constexpr uint32_t kMark = 0x00ABCDE0;
    for (int i = 0; i < 4; ++i) vectors[47 * 4 + i] = static_cast<uint8_t>(kMark >> (24 - 8 * i));
    ASSERT_TRUE(emu.WriteMemory(table, vectors.data(), vectors.size()));
    std::string said;
    ASSERT_TRUE(emu.ExecuteDebugCommand(fmt::format("r VBR {:x}", table), said)) << said;
    ASSERT_EQ(Shown().at("vbr"), table);

    ArHost host = MachineHost();
    host.consumeExceptionHit = [&emu](int& vector) { return emu.ConsumeExceptionHit(vector); };
    ArMemoryAccess memory;
    memory.SetRegions(regions);
    vsl::test::RecordingConsole console;
    console.Start(&memory, std::move(host));
    const std::string listing = Joined(console.Run("exceptions"));
    EXPECT_NE(listing.find(fmt::format("Vector table at VBR ${:08X}", table)), std::string::npos) << listing;
    EXPECT_NE(listing.find(fmt::format("$BC  47   TRAP #15           ${:08X}", kMark)), std::string::npos) << listing;
    EXPECT_NE(listing.find("$38  14   Format Error"), std::string::npos) << listing;
    // The address description names the entries of the table at the VBR, and those of none at 0.
    AddressDescriber::Context context;
    context.inspectOs = false;
    context.vectorBase = Shown().at("vbr");
    const auto vectorAt = [&context](uint32_t address) {
        for (const AddressLayer& layer : AddressDescriber::Describe(address, context).layers)
            if (layer.kind == "vector") return layer.name;
        return std::string();
    };
    EXPECT_EQ(vectorAt(table + 47 * 4 + 2), "TRAP #15");
    EXPECT_EQ(vectorAt(table + 27 * 4), "Level 3 Int");
    EXPECT_EQ(vectorAt(47 * 4), "");

    // The program runs with its interrupts disabled: the master enable set for the interrupt to come.
    ASSERT_TRUE(emu.WriteCustomRegister(0xDFF09A, 0xC000));
    emu.ArmExceptionBreak(uint64_t{1} << 27);
    bool stopped = false;
    for (int frame = 0; frame < 5 && !stopped; ++frame) {
        emu.ArmDebugTrace();
        emu.RunForStep();
        stopped = emu.IsDebugBreakPending();
    }
    emu.ArmExceptionBreak(0);
    ASSERT_TRUE(emu.WriteCustomRegister(0xDFF09A, 0x4000));
    ASSERT_TRUE(stopped) << "no vertical blank interrupt";
    vsl::AmigaEmulator::CpuState cpu;
    ASSERT_TRUE(emu.GetCpuState(cpu));
    EXPECT_EQ(cpu.pc, Long(table + 27 * 4)) << "not the handler the table at the VBR names";
    const uint32_t sp = cpu.a[7];
    console.out.clear();
    console.interpreter->OnDebugBreak();
    const std::string report = Joined(console.Texts());
    EXPECT_NE(report.find("*** EXCEPTION Level 3 Int (27) ***"), std::string::npos) << report;

    GdbTargetWiring wiring(&machine.view, nullptr);
    GdbServer server;
    server.SetTargetOps(wiring.MakeOps());
    ASSERT_TRUE(server.Start(0)) << server.LastError();
    const std::string gdb = Gdb(wiring, server, "frame", "info registers vbr sp\nx/4hx $sp\n");
    EXPECT_EQ(Registers(gdb)["vbr"], table) << gdb;
    std::smatch words;
    ASSERT_TRUE(std::regex_search(
        gdb, words,
        std::regex(R"(0x([0-9a-f]+):\s+0x([0-9a-f]{4})\s+0x([0-9a-f]{4})\s+0x([0-9a-f]{4})\s+0x([0-9a-f]{4}))")))
        << gdb;
    const auto hex = [&words](int i) { return static_cast<uint32_t>(std::stoul(words[i].str(), nullptr, 16)); };
    EXPECT_EQ(hex(1), sp) << gdb;
    const uint32_t stackedSr = hex(2), stackedPc = hex(3) << 16 | hex(4);
    EXPECT_EQ(hex(5), 0x006Cu) << "format 0, vector offset $6C:\n" << gdb;
    EXPECT_NE(report.find(fmt::format("    frame at ${:08X}: SR ${:04X}, returns to ${:08X}, format $0 (8 bytes)", sp,
                                      stackedSr, stackedPc)),
              std::string::npos)
        << report << gdb;

    const vsl::core::LiveCallStack stack;
    vsl::core::UnwindResult unwound;
    std::string region;
    ASSERT_TRUE(stack.Unwind(emu, nullptr, unwound, region));
    ASSERT_GE(unwound.frames.size(), 2u) << vsl::core::DescribeUnwindStop(unwound, region);
    EXPECT_EQ(unwound.frames[1].pc, stackedPc);
    EXPECT_EQ(vsl::core::DescribeInterruption(unwound.frames[1]), "interrupted by Level 3 Int (27)");

    // The table back where AROS keeps it, the copy's place as it was, and the program counts on.
    ASSERT_TRUE(emu.ExecuteDebugCommand("r VBR 0", said)) << said;
    ASSERT_TRUE(emu.WriteMemory(table, before.data(), before.size()));
    const uint64_t printed = machine.printed;
    for (int frame = 0; frame < 200 && machine.printed < printed + 2; ++frame) machine.view.StepFrame();
    EXPECT_GE(machine.printed, printed + 2) << machine.lastLine;
}

// The A1200's function codes: gdb writes SFC and DFC, the CPU's own MOVEC reads them back into data
// registers and writes SFC anew, and gdb, the extended-register tool and the console then agree on
// what the CPU holds; a code wider than three bits is refused and changes nothing.
TEST_F(Debugger68020A1200Test, TheFunctionCodesAreReadAndWrittenAsTheCpuHoldsThem)
{
    uint32_t at = 0;
    const std::string said = GdbAtThePc(
        "movec", "movec %sfc,%d0\nmovec %dfc,%d1\nmovec %d2,%sfc\n", 12,
        "set $sfc = 5\nset $dfc = 3\nset $d0 = 0\nset $d1 = 0\nset $d2 = 2\n",
        "stepi\nstepi\nstepi\necho ==read\\n\ninfo registers d0 d1 sfc dfc pc\necho ==wide\\n\nset $dfc = 9\n", at);
    const size_t read = said.find("==read"), wide = said.find("==wide");
    ASSERT_TRUE(read != std::string::npos && wide != std::string::npos) << said;
    const std::map<std::string, uint32_t> registers = Registers(said.substr(read, wide - read));
    ASSERT_TRUE(registers.count("sfc") && registers.count("dfc")) << said;
    EXPECT_EQ(registers.at("d0"), 5u) << "MOVEC SFC read another code than gdb wrote:\n" << said;
    EXPECT_EQ(registers.at("d1"), 3u) << "MOVEC DFC read another code than gdb wrote:\n" << said;
    EXPECT_EQ(registers.at("sfc"), 2u) << "gdb does not see the code MOVEC wrote:\n" << said;
    EXPECT_EQ(registers.at("dfc"), 3u) << "a code of four bits was taken:\n" << said;
    EXPECT_EQ(registers.at("pc"), at + 12) << said;
    EXPECT_NE(said.find("Could not write register \"dfc\"", wide), std::string::npos)
        << "gdb was not told of the refusal:\n"
        << said;

    // The tool's answer: both codes among the control registers, neither listed as missing.
    CpuExtendedState ext;
    ASSERT_TRUE(machine.Emu().GetCpuExtState(ext));
    const nlohmann::json answer = BuildExtendedCpuRegistersJson(ext, "all");
    ASSERT_TRUE(answer.contains("control")) << answer.dump();
    EXPECT_EQ(answer["control"].value("SFC", ""), "00000002") << answer.dump();
    EXPECT_EQ(answer["control"].value("DFC", ""), "00000003") << answer.dump();
    for (const nlohmann::json& missing : answer.value("unsupported", nlohmann::json::array()))
        EXPECT_TRUE(missing["name"] != "SFC" && missing["name"] != "DFC") << answer.dump();

    // The CPU window shows the two codes with their values, not as dashes.
    vsl::ui::CpuRegistersModel window;
    const vsl::ui::CpuRegistersModel::Panel& panel = window.Update(
        true, true, [&](vsl::AmigaEmulator::CpuState& cpu) { return machine.Emu().GetCpuState(cpu); },
        [&](CpuExtendedState& state) { return machine.Emu().GetCpuExtState(state); });
    EXPECT_EQ(vsl::ui::CpuRegistersModel::ExtValue(GetCpuRegister(kRegSfc), panel), "00000002");
    EXPECT_EQ(vsl::ui::CpuRegistersModel::ExtValue(GetCpuRegister(kRegDfc), panel), "00000003");
    EXPECT_EQ(vsl::ui::CpuRegistersModel::ExtTooltip(GetCpuRegister(kRegSfc), panel), "Source function code");

    // The console writes a code the same way, and refuses one too wide.
    ArHost host = MachineHost();
    vsl::AmigaEmulator& emu = machine.Emu();
    host.SetRegister = [&emu](const std::string& name, uint32_t value) {
        std::string output;
        return emu.ExecuteDebugCommand(fmt::format("r {} {:x}", name, value), output);
    };
    ArMemoryAccess memory;
    vsl::test::RecordingConsole console;
    console.Start(&memory, std::move(host));
    EXPECT_EQ(Joined(console.Run("r dfc 6")), "Set DFC=$00000006\n");
    EXPECT_NE(Joined(console.Run("r sfc 8")).find("Error"), std::string::npos);
    ASSERT_TRUE(machine.Emu().GetCpuExtState(ext));
    EXPECT_EQ(ReadCpuRegister(ext, GetCpuRegister(kRegDfc)).value, 6u);
    EXPECT_EQ(ReadCpuRegister(ext, GetCpuRegister(kRegSfc)).value, 2u);
}

}  // namespace
