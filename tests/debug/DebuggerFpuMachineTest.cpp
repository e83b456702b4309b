// AROS on an A1200 whose CPU is set to a 68030 or a 68040 (the "puae_cpu_model" choice) running
// disk_programs/fputest.c built by the README's recipe for that processor: the program prints its
// double results over the serial port, and once it is let go (by the test, or by its own count of
// frames) it leaves them, with other known values, in the FPU's registers. What the machine's faces
// show of the FPU is checked against those printed bit patterns and the manual's constants: the
// official MCP SDK client's get_registers and get_extended_cpu_registers, the console's RF, RC and
// RM listings, and gdb-multiarch's target
// description, `info float`, `p $fp0` and `info registers fpcontrol` at a breakpoint; gdb's
// reverse-stepi over the FPU instructions that follow gives back every FPU register as each step
// forward showed it, and reverse-next over their source line the registers of the line's start.

#include "emulator/ProgramCpuCheck.h"
#include "mcp_tools/McpToolHandler.h"
#include "servers/http/McpServer.h"
#include "tests/amigacore/CommandOutput.h"
#include "tests/console/RecordingConsole.h"
#include "tests/debug/FputestMachine.h"
#include "tests/mcp_client/BridgeSession.h"
#include "ui/prefs/PreferencesModel.h"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstring>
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

// The 68881's value of a double's bits, as the tools write a register: sign and exponent, then the
// 64-bit mantissa with its integer bit in two halves (normal numbers only).
std::string ExtendedOfDouble(uint64_t bits)
{
    const uint32_t sign = uint32_t(bits >> 63);
    const int exponent = int((bits >> 52) & 0x7FF) - 1023 + 16383;
    const uint64_t mantissa = (uint64_t(1) << 63) | ((bits & ((uint64_t(1) << 52) - 1)) << 11);
    return fmt::format("{:04X}-{:08X}-{:08X}", (sign << 15) | uint32_t(exponent), uint32_t(mantissa >> 32),
                       uint32_t(mantissa));
}

// The double of a bit pattern the program printed.
double DoubleOf(uint64_t bits)
{
    double value = 0;
    std::memcpy(&value, &bits, 8);
    return value;
}

class DebuggerFpuMachineTest : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override
    {
        const std::string failure =
            machine.Start(std::string("fputest") + (GetParam() + 2), vsl::AmigaModel::A1200, GetParam());
        if (failure.rfind("skip: ", 0) == 0) GTEST_SKIP() << failure;
        ASSERT_EQ(failure, "");
    }
    int Model() const { return std::stoi(GetParam()); }

    std::string Gdb(const std::string& commands) { return machine.Gdb(commands); }
    static std::string Part(const std::string& said, const std::string& tag)
    {
        return vsl::testing::FputestMachine::Part(said, tag);
    }

    // gdb's commands that place the program's symbols where AROS loaded it (for its lines) and run it
    // to the breakpoint at FputestReady. The program is let go by its own count of frames, so that the
    // frame history has recorded the frames before the breakpoint.
    std::string RunToReady() const
    {
        const std::string elf = machine.Elf();
        const std::map<std::string, uint32_t> link = vsl::testing::ElfAddresses(elf);
        const uint32_t ready = machine.Place("ready");
        const uint32_t text = ready - (link.at("FputestReady") - link.at("section.text"));
        return fmt::format("show architecture\nadd-symbol-file {} {:#x}\nbreak *{:#x}\ncontinue\n", elf, text, ready);
    }

    vsl::testing::FputestMachine machine;
};

TEST_P(DebuggerFpuMachineTest, TheChosenProcessorRunsTheProgramAndTheProgramCheckFollowsIt)
{
    // AROS booted from the floppy on the accelerated A1200 and the program printed what it computed.
    for (const char* line : {"sum", "third", "product", "ready"}) EXPECT_EQ(machine.said.count(line), 1u) << line;
    EXPECT_EQ(machine.said.at("third"), "3FD5555555555555");
    const vsl::ProgramCpu expected = Model() == 68030 ? vsl::ProgramCpu::M68030 : vsl::ProgramCpu::M68040;
    EXPECT_EQ(vsl::ProgramCpuCheck::MachineCpu(vsl::AmigaModel::A1200, GetParam()), expected);
    EXPECT_EQ(vsl::ProgramCpuCheck::MachineCpu(vsl::AmigaModel::A500, GetParam()), expected);
    EXPECT_EQ(vsl::ProgramCpuCheck::MachineCpu(vsl::AmigaModel::A1200, "auto"), vsl::ProgramCpu::M68020);
    ASSERT_TRUE(machine.Go());
    ASSERT_TRUE(machine.RunUntil("done"));
}

TEST_P(DebuggerFpuMachineTest, TheSdkClientReadsTheFpuRegistersTheProgramLeft)
{
    const std::string missing = vsl::test::BridgeClientMissing();
    ASSERT_TRUE(missing.empty()) << missing;
    ASSERT_TRUE(machine.Go());
    ASSERT_TRUE(machine.RunUntil("done"));

    vsl::core::McpHost host;
    host.getEmulator = [this] { return &machine.view.GetEmulator(); };
    const auto call = [](const std::string& name, const Json& args = Json::object()) {
        return Json{{"do", "call"}, {"name", name}, {"args", args}};
    };
    const Json plan{{"steps", Json::array({call("get_registers"), call("get_extended_cpu_registers"),
                                           call("get_extended_cpu_registers", Json{{"group", "fpu"}})})}};
    const Json report = machine.SdkSession(std::move(host), plan);
    ASSERT_FALSE(report.contains("fatal")) << report.value("fatal", "");
    ASSERT_EQ(report["steps"].size(), plan["steps"].size()) << report.dump();
    const auto answer = [&report](size_t step) { return vsl::testing::FputestMachine::SdkAnswer(report, step); };

    const Json registers = answer(0);
    EXPECT_EQ(registers["cpu"]["model"], Model()) << registers;
    EXPECT_EQ(registers["cpu"]["fpu"], Model() == 68030 ? "68882" : "68040 internal") << registers;
    EXPECT_EQ(registers["stack"].count("MSP"), 1u) << registers;

    const Json all = answer(1);
    const Json& fpu = all["fpu"];
    // fp6 is the product the program printed, negated; fp4 is FMOVECR's pi rounded to nearest, fp5
    // +infinity, fp7 zero; the steps left FPCR 0.
    const uint64_t product = machine.Bits("product") ^ (uint64_t(1) << 63);
    EXPECT_EQ(fpu["FP6"]["hex"], ExtendedOfDouble(product)) << fpu;
    EXPECT_DOUBLE_EQ(std::stod(fpu["FP6"]["value"].get<std::string>()), DoubleOf(product)) << fpu;
    EXPECT_EQ(fpu["FP4"]["hex"], "4000-C90FDAA2-2168C235") << fpu;
    EXPECT_EQ(fpu["FP5"]["hex"], "7FFF-00000000-00000000") << fpu;
    EXPECT_EQ(fpu["FP7"]["hex"], "0000-00000000-00000000") << fpu;
    EXPECT_EQ(fpu["FPCR"]["hex"], "00000000") << fpu;
    EXPECT_TRUE(fpu.contains("FPSR") && fpu.contains("FPIAR")) << fpu;
    // The processor's own control and MMU registers are there, and none it lacks.
    const Json& mmu = all["mmu"];
    for (const char* name : Model() == 68030
                                ? std::vector<const char*>{"TC", "CRP", "SRP", "TT0", "TT1", "MMUSR"}
                                : std::vector<const char*>{"TC", "URP", "SRP", "ITT0", "ITT1", "DTT0", "DTT1", "MMUSR"})
        EXPECT_TRUE(mmu.contains(name)) << name << " " << all;
    EXPECT_TRUE(all["control"].contains("CACR") && all["control"].contains("VBR")) << all;
    EXPECT_EQ(all["control"].contains("CAAR"), Model() == 68030) << all;
    // What the processor lacks is listed as such, and none of the FPU's registers is among it.
    bool caarUnsupported = false;
    for (const Json& lacking : all.value("unsupported", Json::array())) {
        const std::string name = lacking.value("name", "");
        EXPECT_NE(name.rfind("FP", 0), 0u) << all;
        caarUnsupported = caarUnsupported || name == "CAAR";
    }
    EXPECT_EQ(caarUnsupported, Model() == 68040) << all;
    const Json group = answer(2);
    EXPECT_EQ(group["fpu"], fpu) << group;
    EXPECT_FALSE(group.contains("mmu")) << group;
}

TEST_P(DebuggerFpuMachineTest, TheConsoleListsTheFpuControlAndMmuRegistersTheProgramLeft)
{
    ASSERT_TRUE(machine.Go());
    ASSERT_TRUE(machine.RunUntil("done"));
    vsl::AmigaEmulator& emu = machine.view.GetEmulator();
    vsl::core::ArHost host;
    host.isRunning = [] { return true; };
    host.GetCpuExtendedState = [&emu](vsl::core::CpuExtendedState& state) { return emu.GetCpuExtState(state); };
    vsl::core::ArMemoryAccess memory;
    vsl::test::RecordingConsole console;
    console.Start(&memory, std::move(host));
    const auto listing = [&console](const std::string& command) { return console.Listing(command); };
    const std::string fpu = listing("rf");
    EXPECT_NE(fpu.find(Model() == 68030 ? "FPU 68882 REGISTERS" : "FPU 68040 internal REGISTERS"), std::string::npos)
        << fpu;
    EXPECT_NE(fpu.find("FP4 4000-C90FDAA2-2168C235"), std::string::npos) << fpu;
    EXPECT_NE(fpu.find("FP6 " + ExtendedOfDouble(machine.Bits("product") ^ (uint64_t(1) << 63))), std::string::npos)
        << fpu;
    EXPECT_NE(fpu.find("FPCR  00000000"), std::string::npos) << fpu;
    const std::string control = listing("rc");
    EXPECT_NE(control.find(fmt::format("CPU {} CONTROL REGISTERS", Model())), std::string::npos) << control;
    EXPECT_NE(control.find("VBR="), std::string::npos) << control;
    const std::string mmu = listing("rm");
    EXPECT_NE(mmu.find(fmt::format("MMU REGISTERS ({})", Model())), std::string::npos) << mmu;
    for (const char* name : Model() == 68030 ? std::vector<const char*>{"TC=", "CRP=", "SRP=", "TT0=", "MMUSR="}
                                             : std::vector<const char*>{"TC=", "URP=", "SRP=", "ITT0=", "DTT1="})
        EXPECT_NE(mmu.find(name), std::string::npos) << name << "\n" << mmu;
}

TEST_P(DebuggerFpuMachineTest, GdbReadsTheFpuRegistersAtABreakpoint)
{
    if (vsl::testing::CommandOutput("command -v gdb-multiarch").empty())
        GTEST_SKIP() << "gdb-multiarch is not installed";
    const std::string said =
        Gdb(RunToReady() + "echo ==ready\\n\np $fp0\np $fp1\np $fp2\np $fp6\n"
                           "info registers fpcontrol fpstatus fpiaddr\necho ==float\\n\ninfo float\necho ==end\\n\n");
    EXPECT_NE(said.find(fmt::format("(currently \"m68k:{}\")", Model())), std::string::npos) << said;

    // What the program printed, as gdb's long doubles.
    const std::string ready = Part(said, "ready");
    const double sum = DoubleOf(machine.Bits("sum")), third = DoubleOf(machine.Bits("third")),
                 product = DoubleOf(machine.Bits("product"));
    std::vector<long double> printed;
    static const std::regex kValue(R"(\$\d+ = (\S+))");
    for (std::sregex_iterator it(ready.begin(), ready.end(), kValue), end; it != end; ++it)
        printed.push_back(std::stold((*it)[1].str()));
    ASSERT_EQ(printed.size(), 4u) << said;
    EXPECT_EQ(printed[0], (long double)sum) << said;
    EXPECT_EQ(printed[1], (long double)third) << said;
    EXPECT_EQ(printed[2], (long double)product) << said;
    EXPECT_EQ(printed[3], -(long double)product) << said;
    EXPECT_TRUE(std::regex_search(ready, std::regex(R"(fpcontrol\s+0x10\s)"))) << said;
    EXPECT_TRUE(std::regex_search(ready, std::regex(R"(fpiaddr\s+0x[0-9a-f]+)"))) << said;
    // info float lists the eight registers with their raw bytes: fp4 is pi, fp5 infinity.
    const std::string floats = Part(said, "float");
    EXPECT_NE(floats.find("0x40000000c90fdaa22168c235"), std::string::npos) << floats;
    EXPECT_NE(floats.find("0x7fff00000000000000000000"), std::string::npos) << floats;
}

// gdb's writes of the FPU's registers reach the machine: fp7 set to 1.5 at the breakpoint (gdb sends
// P19=3fff0000c000000000000000, as `set debug remote 1` shows) reads back as 1.5 in gdb and, once the program runs on, the program itself prints it over the serial port
// (3FFF 0000 C0000000 00000000); FPCR and FPIAR written read back as written, and a value gdb cannot
// put into FPSR's defined bits reads back without them.
TEST_P(DebuggerFpuMachineTest, GdbWritesTheFpuRegistersAndTheProgramSeesThem)
{
    if (vsl::testing::CommandOutput("command -v gdb-multiarch").empty())
        GTEST_SKIP() << "gdb-multiarch is not installed";
    const std::string said =
        Gdb(RunToReady() + "set debug remote 1\nset $fp7 = 1.5\nset debug remote 0\nset $fp3 = -0.25\nset $fpcontrol = "
                           "0x30\nset $fpiaddr = 0x7801234\n"
                           "set $fpstatus = 0xffffffff\n"
                           "echo ==read\\n\np $fp7\np $fp3\np/x $fpcontrol\np/x $fpiaddr\np/x $fpstatus\n"
                           "echo ==raw\\n\ninfo registers fp7\necho ==end\\n\n");
    std::vector<std::string> printed;
    const std::string read = Part(said, "read");
    static const std::regex kValue(R"(\$\d+ = (\S+))");
    for (std::sregex_iterator it(read.begin(), read.end(), kValue), end; it != end; ++it) printed.push_back((*it)[1]);
    ASSERT_EQ(printed.size(), 5u) << said;
    EXPECT_EQ(printed[0], "1.5") << said;
    EXPECT_EQ(printed[1], "-0.25") << said;
    EXPECT_EQ(printed[2], "0x30") << said;
    EXPECT_EQ(printed[3], "0x7801234") << said;
    EXPECT_EQ(printed[4], "0xffffff8") << "FPSR keeps its defined bits only: " << said;
    EXPECT_NE(Part(said, "raw").find("0x3fff0000c000000000000000"), std::string::npos) << said;
    // What gdb sent for fp7 (register 25): the 96-bit memory format, with its zero word.
    EXPECT_NE(said.find("P19=3fff0000c000000000000000"), std::string::npos) << said;

    // The program, run on past its steps, prints fp7 as gdb wrote it.
    ASSERT_TRUE(machine.RunUntil("fp7")) << said;
    EXPECT_EQ(machine.said.at("fp7"), "3FFF0000C000000000000000");
}

TEST_P(DebuggerFpuMachineTest, ReverseStepsOverFpuInstructionsGiveBackTheFpuRegisters)
{
    if (vsl::testing::CommandOutput("command -v gdb-multiarch").empty())
        GTEST_SKIP() << "gdb-multiarch is not installed";
    // snap prints the registers gdb shows at a step: fp0-fp7, fpcontrol, fpstatus and the PC.
    const std::string said =
        Gdb(RunToReady() + "python\n"
                           "def snap(tag):\n"
                           "    values = [str(gdb.parse_and_eval('$fp%d' % i)) for i in range(8)]\n"
                           "    for name in ('fpcontrol', 'fpstatus', 'pc'):\n"
                           "        values.append('%x' % (int(gdb.parse_and_eval('$' + name)) & 0xffffffff))\n"
                           "    print(tag + ' ' + ' '.join(values))\n"
                           "end\n"
                           "echo ==walk\\n\n"
                           "python\n"
                           "for i in range(8):\n"
                           "    snap('fwd%d' % i)\n"
                           "    gdb.execute('stepi')\n"
                           "snap('fwd8')\n"
                           "for i in range(8):\n"
                           "    gdb.execute('reverse-stepi')\n"
                           "    snap('back%d' % (7 - i))\n"
                           "gdb.execute('stepi')\n"
                           "snap('line0')\n"
                           "gdb.execute('next')\n"
                           "snap('line1')\n"
                           "gdb.execute('reverse-next')\n"
                           "snap('line2')\n"
                           "end\n"
                           "echo ==end\\n\n");

    // Each step back shows the registers the step forward showed before it.
    std::map<std::string, std::string> walk;
    std::istringstream lines(Part(said, "walk"));
    for (std::string line; std::getline(lines, line);) {
        const size_t space = line.find(' ');
        if (space != std::string::npos &&
            (line.rfind("fwd", 0) == 0 || line.rfind("back", 0) == 0 || line.rfind("line", 0) == 0))
            walk[line.substr(0, space)] = line.substr(space + 1);
    }
    for (int i = 0; i < 8; ++i) {
        const std::string step = std::to_string(i);
        ASSERT_TRUE(walk.count("fwd" + step) && walk.count("back" + step)) << said;
        EXPECT_EQ(walk["back" + step], walk["fwd" + step]) << "step " << i << "\n" << said;
    }
    // The steps went over the FPU instructions: the registers changed on the way, FPCR among them.
    EXPECT_NE(walk["fwd8"], walk["fwd0"]) << said;
    EXPECT_NE(walk["fwd0"].find(" 10 "), std::string::npos) << walk["fwd0"];
    // next runs the line of FPU instructions to the call after it; reverse-next goes back over the
    // line to its start with the registers as they were there.
    EXPECT_EQ(walk["line0"], walk["fwd1"]) << said;
    EXPECT_EQ(walk["line1"], walk["fwd7"]) << said;
    EXPECT_EQ(walk["line2"], walk["line0"]) << said;
}

INSTANTIATE_TEST_SUITE_P(Cpus, DebuggerFpuMachineTest, ::testing::Values("68030", "68040"),
                         [](const ::testing::TestParamInfo<const char*>& cpu) { return std::string("M") + cpu.param; });

}  // namespace
