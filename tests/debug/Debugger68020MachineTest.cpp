// AROS running framectr on a machine whose CPU is set to the 68EC020. gdb-multiarch attached to it
// takes the target description as m68k:68020, reads D0/A0/SR/PC and the control registers, writes
// them, and reads back what the debugger's registers (the core's CPU state and the register
// catalogue the Registers window and the console read) say; the console's register commands, the
// disassembly and the assembler of the debugger follow the 68020 as well.

#include "app/GdbTargetWiring.h"
#include "core/debug/ArMemoryAccess.h"
#include "emulator/CpuRegisterCatalog.h"
#include "emulator/MachineConfigDecoding.h"
#include "servers/GdbServer.h"
#include "tests/amigacore/CommandOutput.h"
#include "tests/console/RecordingConsole.h"
#include "tests/debug/FrameCounterMachine.h"
#include "tests/servers/GdbBatchRun.h"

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
    const std::string first = Gdb(wiring, server, "read", "show architecture\n" + kInfo);
    EXPECT_NE(first.find("m68k:68020"), std::string::npos) << first;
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
    // This session names the architecture first, as the README's command line does.
    const std::string second = Gdb(wiring, server, "write", writes + kInfo, "set architecture m68k\n");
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
    host.SetRegister = [&emu](const std::string& name, uint32_t value) {
        std::string upper = name;
        for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
        std::string output;
        return emu.ExecuteDebugCommand(fmt::format("r {} {:x}", upper, value), output);
    };
    ArMemoryAccess memory;
    vsl::test::RecordingConsole console;
    console.Start(&memory, std::move(host));

    const auto joined = [](const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& line : lines) text += line + "\n";
        return text;
    };
    const std::map<std::string, uint32_t> shown = Shown();
    const std::string listing = joined(console.Run("rc"));
    EXPECT_NE(listing.find("CPU 68020 CONTROL REGISTERS"), std::string::npos) << listing;
    for (const char* name : {"vbr", "cacr", "caar", "msp", "isp"}) {
        std::string upper = name;
        for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
        EXPECT_NE(listing.find(fmt::format("{}={:08X}", upper, shown.at(name))), std::string::npos) << upper << "\n"
                                                                                                    << listing;
    }

    // D0 and VBR are written the same way; the VBR holds where the CPU keeps it.
    EXPECT_EQ(joined(console.Run("r d0 $12345678")), "Set D0=$12345678\n");
    EXPECT_EQ(joined(console.Run("r vbr $800")), "Set VBR=$00000800\n");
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
    const fs::path source = dir.Path() / "bitfield.s", object = dir.Path() / "bitfield.o",
                   binary = dir.Path() / "bitfield.bin";
    std::ofstream(source) << "bfextu %d1{#4:#8},%d0\nbfins %d0,%d2{#28:#8}\n";
    vsl::testing::CommandOutput(
        fmt::format("m68k-linux-gnu-as -m68020 -o {} {} && m68k-linux-gnu-objcopy -O binary {} {}", object.string(),
                    source.string(), object.string(), binary.string()));
    ASSERT_EQ(fs::exists(binary) ? fs::file_size(binary) : 0u, 8u) << "m68k-linux-gnu-as did not assemble the lines";

    GdbTargetWiring wiring(&machine.view, nullptr);
    GdbServer server;
    server.SetTargetOps(wiring.MakeOps());
    ASSERT_TRUE(server.Start(0)) << server.LastError();
    const uint32_t at = Shown().at("pc");
    // Supervisor mode with every interrupt masked, so that each step runs the next instruction.
    const std::string script =
        fmt::format("set $ps = 0x2700\nset $d0 = 0\nset $d1 = 0x12345678\nset $d2 = 0xffffffff\n"
                    "restore {} binary {:#x}\nset $pc = {:#x}\n"
                    "stepi\ninfo registers d0 d1 d2 ps pc\nstepi\ninfo registers d0 d1 d2 ps pc\n",
                    binary.string(), at, at);
    const std::string said = Gdb(wiring, server, "bitfield", script);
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

}  // namespace
