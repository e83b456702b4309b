// The real program under its own Xvfb, started as a user starts it for debugging: a disk with the GDB
// test program in DF0, "--run" and "--gdb-port". gdb-multiarch attaches over the loopback socket,
// reads the registers and the program's bytes, stops at a breakpoint placed from the ELF, and detaches;
// the Amiga then counts on (its serial lines in the program's log) and the window shows it running.

#include "tests/amigacore/TestDisks.h"
#include "tests/app/LoopbackPort.h"
#include "tests/app/WalkFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const std::string kPrograms = VSL_DISK_PROGRAMS;

using vsl::test::FreeLoopbackPort;

class GdbProgramTest : public vsl::test::WalkFixture {
protected:
    GdbProgramTest() : WalkFixture("vsl_gdb_program", {"profile"}) {}

    std::string Missing() const override
    {
        if (!fs::exists(Program().parent_path() / "emulation" / "aros-amiga-m68k-rom.bin") ||
            !fs::exists(fs::path(kPrograms) / "gdbtest"))
            return "no AROS ROM or no disk test programs in the build";
        if (vsl::testing::CommandOutput("command -v gdb-multiarch").empty()) return "gdb-multiarch is not installed";
        return {};
    }
    int Rounds() const
    {
        const std::string log = ReadText(m_dir / "program.out");
        int count = 0;
        for (size_t at = log.find("gdbtest: round"); at != std::string::npos; at = log.find("gdbtest: round", at + 1))
            ++count;
        return count;
    }
};

TEST_F(GdbProgramTest, GdbAttachesToTheRunningAmigaStopsAtABreakpointAndDetachLeavesItRunning)
{
    std::string error;
    const std::vector<uint8_t> image = vsl::testing::MakeProgramDisk(kPrograms, "gdbtest", error);
    ASSERT_FALSE(image.empty()) << error;
    ASSERT_TRUE(vsl::testing::WriteImage((m_dir / "gdbtest.adf").string(), image));
    std::ofstream(m_dir / "profile" / "user_prefs.json")
        << R"({"windowWidth":1000,"windowHeight":700,"windowX":100,"windowY":80,)"
           R"("screenProfile":"hires","showBlock":false,"showBlockDetails":false})";
    const int port = FreeLoopbackPort();
    std::vector<std::string> environment = Environment();
    vsl::platform::SpawnOptions options;
    options.environment = &environment;
    options.workdir = m_dir.string();
    const int out = ::open((m_dir / "program.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    options.stdoutFd = out;
    options.stderrFd = out;
    int spawnError = 0;
    ASSERT_TRUE(m_program.Spawn({Program().string(), "--profile", (m_dir / "profile").string(), "-ADF=gdbtest.adf",
                                 "--run", "--turbo", "--mute", "--gdb-port", std::to_string(port)},
                                options, spawnError))
        << spawnError;
    ::close(out);
    const auto log = [this] { return ReadText(m_dir / "program.out"); };
    ASSERT_TRUE(WaitFor(
        [&] { return log().find("GdbServer: listening on 127.0.0.1:" + std::to_string(port)) != std::string::npos; },
        60s))
        << log();
    std::smatch places;
    const std::regex kPlaces("gdbtest: base ([0-9A-F]{8}) counter ([0-9A-F]{8}) bytes ([0-9A-F]{8})");
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::string text = log();
            return std::regex_search(text, places, kPlaces) && Rounds() > 3;
        },
        120s))
        << "the program did not run; the log ends:\n"
        << log().substr(log().size() > 3000 ? log().size() - 3000 : 0);
    const uint32_t base = std::stoul(places[1], nullptr, 16), bytes = std::stoul(places[3], nullptr, 16);
    const std::map<std::string, uint32_t> link = vsl::testing::ElfSymbols(kPrograms + "/gdbtest.elf");
    const uint32_t tick = base + (link.at("Tick") - link.at("_start"));
    char hexBytes[16], hexTick[16];
    std::snprintf(hexBytes, sizeof hexBytes, "0x%x", bytes);
    std::snprintf(hexTick, sizeof hexTick, "0x%x", tick);

    std::ofstream(m_dir / "session.gdb") << "set pagination off\nset confirm off\nset architecture m68k\n"
                                         << "set endian big\ntarget remote 127.0.0.1:" << port << "\n"
                                         << "echo ==attached\\n\ninfo registers pc ps\nx/2i $pc\nstepi\n"
                                         << "echo ==stepped\\n\ninfo registers pc ps\n"
                                         << "info registers\nx/8xb " << hexBytes << "\n"
                                         << "break *" << hexTick << "\ncontinue\n"
                                         << "echo ==pc\\n\ninfo registers pc\ndelete\nmonitor sections\ndetach\n";
    vsl::platform::ChildProcess gdb;
    const int gdbOut = ::open((m_dir / "gdb.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    vsl::platform::SpawnOptions gdbOptions;
    gdbOptions.stdoutFd = gdbOut;
    gdbOptions.stderrFd = gdbOut;
    ASSERT_TRUE(
        gdb.Spawn({"gdb-multiarch", "-batch", "-nx", "-x", (m_dir / "session.gdb").string()}, gdbOptions, spawnError));
    ::close(gdbOut);
    gdb.WaitForExit();
    EXPECT_EQ(gdb.Reap(), 0);
    const std::string said = ReadText(m_dir / "gdb.out");
    EXPECT_TRUE(std::regex_search(said, std::regex(R"(\nd0\s+0x[0-9a-f]+)"))) << said;
    EXPECT_TRUE(std::regex_search(said, std::regex(R"(0x11\s+0x22\s+0x33\s+0x44\s+0x55\s+0x66\s+0x77\s+0x88)")))
        << said;
    EXPECT_NE(said.find(std::string("==pc\npc             ") + hexTick), std::string::npos) << said;
    // The first stepi after the attach runs the instruction gdb shows at the PC and stays in that flow:
    // it does not enter the handler of an interrupt that was waiting (supervisor mode with the mask
    // raised), and it lands on gdb's next instruction unless that one jumps.
    std::smatch attached, stepped, listed;
    const std::regex kRegisters(R"(pc\s+(0x[0-9a-f]+)[^\n]*\nps\s+(0x[0-9a-f]+))");
    const size_t attach = said.find("==attached"), step = said.find("==stepped");
    ASSERT_NE(attach, std::string::npos) << said;
    ASSERT_NE(step, std::string::npos) << said;
    const std::string atAttach = said.substr(attach, step - attach), afterStep = said.substr(step);
    ASSERT_TRUE(std::regex_search(atAttach, attached, kRegisters)) << said;
    ASSERT_TRUE(std::regex_search(afterStep, stepped, kRegisters)) << said;
    const uint32_t srBefore = std::stoul(attached[2], nullptr, 16), srAfter = std::stoul(stepped[2], nullptr, 16);
    EXPECT_FALSE((srAfter & 0x2000) && !(srBefore & 0x2000)) << "the stepi entered supervisor mode:\n" << said;
    EXPECT_LE(srAfter & 0x0700, srBefore & 0x0700) << "the stepi raised the interrupt mask:\n" << said;
    const std::regex kTwo(R"(=> 0x([0-9a-f]+)[^:]*:\s+(\w+)[^\n]*\n\s+0x([0-9a-f]+))");
    if (std::regex_search(atAttach, listed, kTwo) && !std::regex_search(listed[2].str(), std::regex("^(b|j|d|rt|tr)")))
        EXPECT_EQ(std::stoul(stepped[1], nullptr, 16), std::stoul(listed[3], nullptr, 16)) << said;
    EXPECT_NE(said.find("no section map"), std::string::npos) << said;
    EXPECT_NE(said.find("(Remote target) detached"), std::string::npos) << said;

    // Detached, the Amiga counts on.
    const int before = Rounds();
    EXPECT_TRUE(WaitFor([&] { return Rounds() > before + 10; }, 60s)) << "the program stopped after the detach";
    EXPECT_TRUE(Screenshot("gdb_detached_running.png"));
    EXPECT_NE(log().find("GdbServer: client disconnected"), std::string::npos);
}

}  // namespace
