// AROS on an A4040 running disk_programs/fputest.c built for the 68040: AROS loads it into the
// A4000's motherboard fast RAM at $07800000-$07FFFFFF, above the 24 bits a 68000 or 68EC020
// reaches. The debugger's faces take those addresses whole: gdb-multiarch sets a breakpoint on the
// program's function there, stops at it, reads memory there (checked against
// m68k-linux-gnu-objdump's bytes of the function), steps and reverse-steps and lists the FPU; the
// debug monitor's breakpoint, memory, disassembly and one-shot (run-to) commands and the official MCP SDK
// client's read_memory and add_breakpoint and the console's M, D and BS take the address.
// On an A500 the same address stays refused.

#include "core/debug/ArMemoryAccess.h"
#include "core/debug/EmulatorMemoryAccess.h"
#include "core/debug/LockProtectionLink.h"
#include "core/debug/MemoryLocks.h"
#include "emulator/Disassembler.h"
#include "mcp_tools/McpToolHandler.h"
#include "servers/http/McpServer.h"
#include "tests/amigacore/CommandOutput.h"
#include "tests/console/RecordingConsole.h"
#include "tests/debug/FputestMachine.h"
#include "tests/mcp_client/BridgeSession.h"
#include "ui/debugger/WireEmulatorHostHooks.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/prefs/PreferencesModel.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

constexpr uint32_t kFastLow = 0x07800000;
constexpr uint32_t kFastTop = 0x08000000;

class WideAddressMachineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string failure = machine.Start("fputest040", vsl::AmigaModel::A4040);
        if (failure.rfind("skip: ", 0) == 0) GTEST_SKIP() << failure;
        ASSERT_EQ(failure, "");
        ready = machine.Place("ready");
    }

    std::string Elf() const { return machine.Elf(); }

    // The first `count` bytes of FputestReady as m68k-linux-gnu-objdump reads them from the ELF file.
    std::vector<uint8_t> ObjdumpBytes(int count) const
    {
        const uint32_t link = vsl::testing::ElfAddresses(Elf()).at("FputestReady");
        const std::string dump = vsl::testing::CommandOutput(
            fmt::format("m68k-linux-gnu-objdump -s -j .text --start-address={:#x} --stop-address={:#x} '{}'", link,
                        link + uint32_t(count), Elf()));
        std::vector<uint8_t> bytes;
        static const std::regex kRow(R"(^ [0-9a-f]+ ((?:[0-9a-f]{2,8} ){1,4}))");
        std::istringstream lines(dump);
        for (std::string line; std::getline(lines, line);) {
            std::smatch row;
            if (!std::regex_search(line, row, kRow)) continue;
            std::istringstream groups(row[1].str());
            for (std::string group; groups >> group;)
                for (size_t i = 0; i + 1 < group.size(); i += 2)
                    bytes.push_back(uint8_t(std::stoul(group.substr(i, 2), nullptr, 16)));
        }
        return bytes;
    }

    // Where AROS put the program's byte at this link address (FputestReady's place tells).
    uint32_t Placed(uint32_t link) const
    {
        return ready - (vsl::testing::ElfAddresses(Elf()).at("FputestReady") - link);
    }
    // Where AROS put the first instruction whose text in m68k-linux-gnu-objdump's listing of the ELF
    // file (after the address and the words) is `text`; 0 when there is none.
    uint32_t ObjdumpInstruction(const std::string& text) const
    {
        const std::string listing = vsl::testing::CommandOutput(fmt::format("m68k-linux-gnu-objdump -d '{}'", Elf()));
        const std::regex line("^([0-9a-f]+):\\t[0-9a-f ]+\\t" + text + "\\s*$");
        std::istringstream lines(listing);
        for (std::string row; std::getline(lines, row);) {
            std::smatch match;
            if (std::regex_search(row, match, line)) return Placed(uint32_t(std::stoul(match[1].str(), nullptr, 16)));
        }
        return 0;
    }
    // The long of `fmovel #0,%fp7`, the value the program leaves in fp7 and prints at its end: what a
    // debugger writes there, the program prints.
    uint32_t Fp7Immediate() const
    {
        const uint32_t at = ObjdumpInstruction("fmovel #0,%fp7");
        return at == 0 ? 0 : at + 4;
    }
    // The program's fp7 line once it has run to its end (the 68881's memory format, as it prints it).
    std::string PrintedFp7()
    {
        return machine.RunUntil("fp7") ? machine.said.at("fp7") : "(the program never printed fp7)";
    }

    std::string Gdb(const std::string& commands) { return machine.Gdb(commands); }
    static std::string Part(const std::string& said, const std::string& tag)
    {
        return vsl::testing::FputestMachine::Part(said, tag);
    }

    vsl::testing::FputestMachine machine;
    vsl::ui::EmulatorView& view = machine.view;
    vsl::core::BreakpointRegistry& registry = machine.registry;
    uint32_t ready = 0;
};

TEST_F(WideAddressMachineTest, GdbBreaksReadsAndStepsInTheFastRamAbove16MiB)
{
    if (vsl::testing::CommandOutput("command -v gdb-multiarch").empty())
        GTEST_SKIP() << "gdb-multiarch is not installed";
    ASSERT_GE(ready, kFastLow) << "AROS did not load the program into the A4000's fast RAM";
    ASSERT_LT(ready, kFastTop);
    const std::map<std::string, uint32_t> link = vsl::testing::ElfAddresses(Elf());
    const uint32_t text = ready - (link.at("FputestReady") - link.at("section.text"));
    const std::string said = Gdb(fmt::format(
        "add-symbol-file {} {:#x}\nbreak FputestReady\ncontinue\n"
        "echo ==stop\\n\np/x $pc\necho ==memory\\n\nx/4xb {:#x}\n"
        "echo ==step\\n\nstepi\np/x $pc\nreverse-stepi\np/x $pc\necho ==float\\n\ninfo float\necho ==end\\n\n",
        Elf(), text, ready));

    // The breakpoint on the function stopped the program in it (past its entry at most by a frame set-up).
    const std::string stop = Part(said, "stop");
    std::smatch pc;
    ASSERT_TRUE(std::regex_search(stop, pc, std::regex(R"(\$\d+ = 0x([0-9a-f]+))"))) << said;
    const uint32_t stopped = uint32_t(std::stoul(pc[1].str(), nullptr, 16));
    EXPECT_GE(stopped, ready) << said;
    EXPECT_LT(stopped, ready + 8) << said;
    // x/4xb at the function reads its code there: the bytes objdump reads from the ELF file.
    const std::vector<uint8_t> bytes = ObjdumpBytes(4);
    ASSERT_EQ(bytes.size(), 4u);
    EXPECT_NE(Part(said, "memory")
                  .find(fmt::format("0x{:02x}\t0x{:02x}\t0x{:02x}\t0x{:02x}", bytes[0], bytes[1], bytes[2], bytes[3])),
              std::string::npos)
        << said;
    // stepi moves on in fast RAM; reverse-stepi comes back to the breakpoint.
    std::vector<uint32_t> steps;
    const std::string step = Part(said, "step");
    static const std::regex kPc(R"(\$\d+ = 0x([0-9a-f]+))");
    for (std::sregex_iterator it(step.begin(), step.end(), kPc), end; it != end; ++it)
        steps.push_back(uint32_t(std::stoul((*it)[1].str(), nullptr, 16)));
    ASSERT_EQ(steps.size(), 2u) << said;
    EXPECT_NE(steps[0], stopped) << said;
    EXPECT_GE(steps[0], kFastLow) << said;
    EXPECT_EQ(steps[1], stopped) << said;
    // info float lists the registers the program left: fp4 is FMOVECR's pi, fp5 infinity.
    const std::string floats = Part(said, "float");
    EXPECT_NE(floats.find("0x40000000c90fdaa22168c235"), std::string::npos) << said;
    EXPECT_NE(floats.find("0x7fff00000000000000000000"), std::string::npos) << said;
}

TEST_F(WideAddressMachineTest, TheMonitorTakesAddressesInTheFastRamAbove16MiB)
{
    ASSERT_GE(ready, kFastLow);
    vsl::AmigaEmulator& emu = view.GetEmulator();
    // The memory dump shows the function's bytes, as objdump reads them from the ELF file.
    const std::vector<uint8_t> bytes = ObjdumpBytes(4);
    ASSERT_EQ(bytes.size(), 4u);
    std::string out;
    ASSERT_TRUE(emu.ExecuteDebugCommand(fmt::format("m {:x} 1", ready), out)) << out;
    EXPECT_NE(out.find(fmt::format("{:08X}", ready)), std::string::npos) << out;
    EXPECT_NE(out.find(fmt::format("{:02X}{:02X} {:02X}{:02X}", bytes[0], bytes[1], bytes[2], bytes[3])),
              std::string::npos)
        << out;
    ASSERT_TRUE(emu.ExecuteDebugCommand(fmt::format("d {:x} 1", ready), out)) << out;
    EXPECT_NE(out.find(fmt::format("{:08X}", ready)), std::string::npos) << out;

    // Running until the PC is there stops the program there once it is let go by its own count of frames.
    ASSERT_TRUE(emu.ExecuteDebugCommand(fmt::format("f {:x}", ready), out)) << out;
    vsl::AmigaEmulator::CpuState cpu;
    bool stopped = false;
    for (int i = 0; i < 400 && !stopped; ++i) {
        view.StepFrame();
        stopped = emu.GetCpuState(cpu) && cpu.pc == ready;
    }
    ASSERT_TRUE(stopped) << "the run to " << std::hex << ready << " never stopped the program";

    // A run-to (one-shot breakpoint) at FputestDone, further on in fast RAM, stops there.
    const std::map<std::string, uint32_t> link = vsl::testing::ElfAddresses(Elf());
    const uint32_t done = ready + (link.at("FputestDone") - link.at("FputestReady"));
    ASSERT_TRUE(emu.ArmOneShotBreakpoint(done, 1000000));
    uint32_t at = 0;
    for (int i = 0; i < 400 && emu.GetOneShotBreakpointStatus(&at, nullptr) == 1; ++i) view.StepFrame();
    EXPECT_EQ(at, done) << std::hex << at;
}

TEST_F(WideAddressMachineTest, TheConsoleDumpsDisassemblesAndBreaksInTheFastRamAbove16MiB)
{
    ASSERT_GE(ready, kFastLow);
    vsl::core::ArHost host;
    vsl::ui::WireEmulatorHostHooks(host, &view, &registry);
    // The console window's disassembler, on the running machine.
    const vsl::core::Disassembler disassembler(
        [this](uint32_t address, char* text, int textCapacity, char* hex, int hexCapacity, uint32_t& next) {
            return view.GetEmulator().Disassemble(address, text, textCapacity, hex, hexCapacity, next);
        });
    host.DisassembleOne = [&disassembler](uint32_t address, vsl::core::Disassembler::Line& line) {
        return disassembler.DisassembleOne(address, line);
    };
    vsl::core::ArMemoryAccess memory;
    vsl::BuildEmulatorMemoryAccess(memory, &view.GetEmulator());
    vsl::test::RecordingConsole console;
    console.Start(&memory, std::move(host));
    const auto listing = [&console](const std::string& command) { return console.Listing(command); };
    const std::vector<uint8_t> bytes = ObjdumpBytes(4);
    ASSERT_EQ(bytes.size(), 4u);
    const std::string dump = listing(fmt::format("M {:08X}", ready));
    EXPECT_NE(dump.find(fmt::format("{:08X}", ready)), std::string::npos) << dump;
    EXPECT_NE(dump.find(fmt::format("{:02X}{:02X} {:02X}{:02X}", bytes[0], bytes[1], bytes[2], bytes[3])),
              std::string::npos)
        << dump;
    const std::string code = listing(fmt::format("D {:08X}", ready));
    EXPECT_NE(code.find(fmt::format("{:08X}", ready)), std::string::npos) << code;
    EXPECT_NE(code.find("RTS"), std::string::npos) << "FputestReady is a bare return: " << code;
    const std::string set = listing(fmt::format("BS {:08X}", ready));
    vsl::AmigaEmulator::CpuState cpu;
    bool stopped = false;
    for (int i = 0; i < 400 && !stopped; ++i) {
        view.StepFrame();
        stopped = view.GetEmulator().GetCpuState(cpu) && cpu.pc == ready;
    }
    EXPECT_TRUE(stopped) << "the console's breakpoint never stopped the program: " << set;
}

TEST_F(WideAddressMachineTest, TheSdkClientReadsAndBreaksInTheFastRamAbove16MiB)
{
    const std::string missing = vsl::test::BridgeClientMissing();
    ASSERT_TRUE(missing.empty()) << missing;
    ASSERT_GE(ready, kFastLow);
    vsl::core::McpHost host;
    host.getEmulator = [this] { return &view.GetEmulator(); };
    vsl::ui::WireEmulatorHostHooks(host, &view, &registry);
    const auto call = [](const std::string& name, const Json& args) {
        return Json{{"do", "call"}, {"name", name}, {"args", args}};
    };
    const std::string at = fmt::format("0x{:08x}", ready);
    const Json plan{
        {"steps", Json::array({call("read_memory", Json{{"addr", at}, {"len", 4}}),
                               call("add_breakpoint", Json{{"addr", at}}), call("list_breakpoints", Json::object())})}};
    const Json report = machine.SdkSession(std::move(host), plan);
    ASSERT_FALSE(report.contains("fatal")) << report.value("fatal", "");
    ASSERT_EQ(report["steps"].size(), plan["steps"].size()) << report.dump();
    const auto answer = [&report](size_t step) { return vsl::testing::FputestMachine::SdkAnswer(report, step); };

    // read_memory gives the function's bytes, as objdump reads them from the ELF file.
    const std::vector<uint8_t> bytes = ObjdumpBytes(4);
    ASSERT_EQ(bytes.size(), 4u);
    const Json memory = answer(0);
    std::string hex = memory.value("hex", "");
    hex.erase(std::remove(hex.begin(), hex.end(), ' '), hex.end());
    for (char& c : hex) c = char(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(hex, fmt::format("{:02x}{:02x}{:02x}{:02x}", bytes[0], bytes[1], bytes[2], bytes[3])) << memory;
    EXPECT_FALSE(memory.value("partial", false)) << memory;
    // The breakpoint is listed at the whole address and stops the program there.
    EXPECT_NE(answer(2).dump().find(fmt::format("{:08X}", ready)), std::string::npos) << answer(2);
    vsl::AmigaEmulator::CpuState cpu;
    bool stopped = false;
    for (int i = 0; i < 400 && !stopped; ++i) {
        view.StepFrame();
        stopped = view.GetEmulator().GetCpuState(cpu) && cpu.pc == ready;
    }
    EXPECT_TRUE(stopped) << "the breakpoint at " << at << " never stopped the program; " << report["steps"][1].dump();
}

// gdb-multiarch's read watchpoint on fputestGo (in the fast RAM) stops the program in main's loop that
// reads it (objdump's range of main), and gdb's write of the long of the program's
// `fmove.l #0,fp7` there (above 16 MiB) makes the program print 5.0 for fp7.
TEST_F(WideAddressMachineTest, GdbWatchesAndWritesTheFastRamAbove16MiB)
{
    if (vsl::testing::CommandOutput("command -v gdb-multiarch").empty())
        GTEST_SKIP() << "gdb-multiarch is not installed";
    const uint32_t go = machine.Place("go"), immediate = Fp7Immediate();
    ASSERT_GE(go, kFastLow);
    ASSERT_GE(immediate, kFastLow) << "no fmovel #0,%fp7 in the program";
    const std::map<std::string, uint32_t> link = vsl::testing::ElfAddresses(Elf());
    const std::string said = Gdb(fmt::format("rwatch *(int *){:#x}\ncontinue\necho ==watch\\n\np/x $pc\ndelete\n"
                                             "set {{int}}{:#x} = 5\necho ==memory\\n\nx/1xw {:#x}\necho ==end\\n\n",
                                             go, immediate, immediate));
    const std::string watch = Part(said, "watch");
    std::smatch pc;
    ASSERT_TRUE(std::regex_search(watch, pc, std::regex(R"(\$\d+ = 0x([0-9a-f]+))"))) << said;
    const uint32_t stopped = uint32_t(std::stoul(pc[1].str(), nullptr, 16));
    EXPECT_GE(stopped, Placed(link.at("main"))) << said;
    EXPECT_LT(stopped, immediate) << "the loop that reads fputestGo comes before fp7's value: " << said;
    EXPECT_NE(said.find("read watchpoint"), std::string::npos) << said;
    EXPECT_NE(Part(said, "memory").find("0x00000005"), std::string::npos) << said;
    // 5.0: exponent $4001, mantissa $A000000000000000.
    EXPECT_EQ(PrintedFp7(), "40010000A000000000000000");
}

// The console's hold (a lock with a value) on the long of `fmove.l #0,fp7` in the fast RAM puts its
// value there, so the program prints 7.0 for fp7; a write watch there is set at the whole address.
TEST_F(WideAddressMachineTest, TheConsoleHoldsAndWatchesTheFastRamAbove16MiB)
{
    const uint32_t immediate = Fp7Immediate();
    ASSERT_GE(immediate, kFastLow) << "no fmovel #0,%fp7 in the program";
    vsl::core::ArHost host;
    vsl::ui::WireEmulatorHostHooks(host, &view, &registry);
    vsl::core::ArMemoryAccess memory;
    vsl::BuildEmulatorMemoryAccess(memory, &view.GetEmulator());
    vsl::core::MemoryLocks locks((machine.dir.Path() / "memory_locks.json").string());
    vsl::core::LockProtectionLink link;
    host.memoryLocks = &locks;
    vsl::test::RecordingConsole console;
    console.Start(&memory, std::move(host));
    const auto listing = [&console](const std::string& command) { return console.Listing(command); };
    const std::string watched = listing(fmt::format("MS {:08X}", immediate));
    EXPECT_NE(listing("MW").find(fmt::format("{:08X}", immediate)), std::string::npos) << watched;
    const std::string held = listing(fmt::format("PR {:08X} SET=7 SIZE=32", immediate));
    EXPECT_NE(listing("PR").find(fmt::format("{:08X}", immediate)), std::string::npos) << held;
    // The frame's hand-over of the locks to the machine, as the program makes it.
    link.FrameStep(&view.GetEmulator(), locks);
    EXPECT_EQ(link.LastError(), "");
    ASSERT_TRUE(machine.Go());
    EXPECT_EQ(PrintedFp7(), "40010000E000000000000000") << held;
}

// The official MCP SDK client's write_memory of the long of `fmove.l #0,fp7` in the fast RAM makes
// the program print 9.0 for fp7; its read watchpoint on fputestGo there is listed at the whole address.
TEST_F(WideAddressMachineTest, TheSdkClientWritesAndWatchesTheFastRamAbove16MiB)
{
    const std::string missing = vsl::test::BridgeClientMissing();
    ASSERT_TRUE(missing.empty()) << missing;
    const uint32_t go = machine.Place("go"), immediate = Fp7Immediate();
    ASSERT_GE(immediate, kFastLow) << "no fmovel #0,%fp7 in the program";
    vsl::core::McpHost host;
    host.getEmulator = [this] { return &view.GetEmulator(); };
    vsl::ui::WireEmulatorHostHooks(host, &view, &registry);
    const auto call = [](const std::string& name, const Json& args) {
        return Json{{"do", "call"}, {"name", name}, {"args", args}};
    };
    const Json plan{
        {"steps",
         Json::array({call("write_memory", Json{{"addr", fmt::format("0x{:08x}", immediate)}, {"hex", "00000009"}}),
                      call("add_watchpoint",
                           Json{{"addr", fmt::format("0x{:08x}", go)}, {"len", 4}, {"access", "r"}, {"mode", "log"}}),
                      call("list_watchpoints", Json::object())})}};
    const Json report = machine.SdkSession(std::move(host), plan);
    ASSERT_FALSE(report.contains("fatal")) << report.value("fatal", "");
    ASSERT_EQ(report["steps"].size(), plan["steps"].size()) << report.dump();
    for (size_t step = 0; step < 2; ++step)
        EXPECT_FALSE(report["steps"][step].contains("error")) << report["steps"][step].dump();
    EXPECT_NE(vsl::testing::FputestMachine::SdkAnswer(report, 2).dump().find(fmt::format("{:08X}", go)),
              std::string::npos)
        << report["steps"][2].dump();
    ASSERT_TRUE(machine.Go());
    EXPECT_EQ(PrintedFp7(), "400200009000000000000000") << report.dump();
}

TEST(WideAddressA500Test, AnAddressAbove16MiBIsRefusedOnA24BitMachine)
{
    vsl::ui::EmulatorView view;
    view.SetCorePath(
        (fs::path(VSL_PROGRAM_DIR) / vsl::AmigaEmulator::GetDefaultCorePath()).lexically_normal().string());
    vsl::AmigaEmulator& emu = view.GetEmulator();
    emu.SetAudioOutput(vsl::EmulatorAudio::Output::Null);
    ASSERT_TRUE(emu.SelectModelPreset(vsl::AmigaModel::A500));
    ASSERT_TRUE(view.PowerOn());
    view.TogglePause();
    view.StepFrame();
    std::string out;
    for (const char* command : {"m 07800000", "d 07800000", "f 07800000", "g 07800000"}) {
        EXPECT_FALSE(emu.ExecuteDebugCommand(command, out)) << command << ": " << out;
    }
    // An address in 24 bits is taken.
    EXPECT_TRUE(emu.ExecuteDebugCommand("m 00F80000 1", out)) << out;
}

}  // namespace
