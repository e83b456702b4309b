// The real program under its own Xvfb, started as a user starts it for debugging: a disk with the GDB
// test program in DF0, "--run" and "--gdb-port". gdb-multiarch attaches over the loopback socket,
// reads the registers and the program's bytes, stops at a breakpoint placed from the ELF, and detaches;
// the Amiga then counts on (its serial lines in the program's log) and the window shows it running.

#include "emulator/KprintfStream.h"
#include "tests/amigacore/TestDisks.h"
#include "tests/app/LoopbackPort.h"
#include "tests/app/ShellOutput.h"
#include "tests/app/WalkFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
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
constexpr const char* kToken = "4b3a29180716f5e4d3c2b1a0998877ff";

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
    // The program started on the gdbtest disk with these settings and options beside the disk's,
    // its output in program.out.
    void StartOnTheTestDisk(const std::string& prefsJson, const std::vector<std::string>& options)
    {
        std::string error;
        const std::vector<uint8_t> image = vsl::testing::MakeProgramDisk(kPrograms, "gdbtest", error);
        ASSERT_FALSE(image.empty()) << error;
        ASSERT_TRUE(vsl::testing::WriteImage((m_dir / "gdbtest.adf").string(), image));
        std::ofstream(m_dir / "profile" / "user_prefs.json") << prefsJson;
        std::vector<std::string> environment = Environment();
        vsl::platform::SpawnOptions spawn;
        spawn.environment = &environment;
        spawn.workdir = m_dir.string();
        const int out = ::open((m_dir / "program.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        spawn.stdoutFd = out;
        spawn.stderrFd = out;
        std::vector<std::string> command{Program().string(), "--profile", (m_dir / "profile").string(),
                                         "-ADF=gdbtest.adf"};
        command.insert(command.end(), options.begin(), options.end());
        int spawnError = 0;
        const bool spawned = m_program.Spawn(WithOwnHttpPort(command), spawn, spawnError);
        ::close(out);
        ASSERT_TRUE(spawned) << spawnError;
    }
    // gdb-multiarch run in batch mode on a script: what it said (its output and errors), its exit
    // status checked.
    std::string RunGdb(const std::string& script)
    {
        vsl::platform::ChildProcess gdb;
        const int gdbOut = ::open((m_dir / "gdb.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        vsl::platform::SpawnOptions gdbOptions;
        gdbOptions.stdoutFd = gdbOut;
        gdbOptions.stderrFd = gdbOut;
        int spawnError = 0;
        const bool spawned =
            gdb.Spawn({"gdb-multiarch", "-batch", "-nx", "-x", (m_dir / script).string()}, gdbOptions, spawnError);
        ::close(gdbOut);
        EXPECT_TRUE(spawned) << spawnError;
        if (!spawned) return {};
        gdb.WaitForExit();
        EXPECT_EQ(gdb.Reap(), 0);
        return ReadText(m_dir / "gdb.out");
    }
    // The program on the test disk with the GDB and tool servers on free ports, the frame history
    // recording (the CPU window open) and at least sixty frames recorded; `opening` is then the start of
    // a GDB script for it (ToolScript), left empty when the test cannot run (it is skipped).
    void StartRecording(std::string& opening)
    {
        if (std::system("command -v curl >/dev/null") != 0) GTEST_SKIP() << "curl is needed";
        const int port = FreeLoopbackPort(), mcpPort = FreeLoopbackPort();
        const int httpPort = FreeLoopbackPort();
        ASSERT_NO_FATAL_FAILURE(StartOnTheTestDisk(
            R"({"windowWidth":1000,"windowHeight":700,"windowX":100,"windowY":80,)"
            R"("screenProfile":"hires","showBlock":false,"showBlockDetails":false,"frameHistoryEnabled":true})",
            {"--run", "--mute", "--gdb-port", std::to_string(port), "--mcp-port", std::to_string(mcpPort),
             "--mcp-token", kToken, "--http-port", std::to_string(httpPort)}));
        const auto log = [this] { return ReadText(m_dir / "program.out"); };
        const std::string curl = std::string("curl -s --max-time 60 -H 'X-Vislanto-Token: ") + kToken +
                                 "' http://127.0.0.1:" + std::to_string(mcpPort) + "/tool --data-binary ";
        const auto tool = [&](const std::string& call) { return vsl::test::Shell(curl + "'" + call + "'"); };
        ASSERT_TRUE(WaitFor([&] { return tool(R"({"name":"get_status"})").find('{') != std::string::npos; }, 120s))
            << log();
        // Frames are recorded while the CPU window is open.
        ASSERT_NE(tool(R"({"name":"open_window","args":{"window":"CPU"}})").find("true"), std::string::npos);
        ASSERT_TRUE(WaitFor([&] { return Rounds() > 3; }, 180s)) << log();
        const std::regex kSeekable(R"("seekableFrom":\s*(\d+)[^}]*"seekableTo":\s*(\d+))");
        ASSERT_TRUE(WaitFor(
            [&] {
                std::smatch range;
                const std::string history = tool(R"({"name":"get_frame_history"})");
                return std::regex_search(history, range, kSeekable) &&
                       std::stoull(range[2]) >= std::stoull(range[1]) + 60;
            },
            120s))
            << tool(R"({"name":"get_frame_history"})");
        opening = ToolScript(port, mcpPort);
    }
    // The start of a GDB script that attaches and opens its Python part, with reg(name), a register
    // as gdb reads it, and call(name, args), a call of the tool server answered as a Python value.
    static std::string ToolScript(int port, int mcpPort)
    {
        return "set pagination off\nset confirm off\nset architecture m68k\nset endian big\n"
               "target remote 127.0.0.1:" +
               std::to_string(port) +
               "\npython\nimport json, subprocess\n"
               "inferior = gdb.selected_inferior()\n"
               "def reg(n):\n    return int(gdb.parse_and_eval('$' + n)) & 0xffffffff\n"
               "def call(name, args):\n"
               "    body = json.dumps({'name': name, 'args': args})\n"
               "    said = subprocess.run(['curl', '-s', '--max-time', '60', '-H', 'X-Vislanto-Token: " +
               std::string(kToken) + "', 'http://127.0.0.1:" + std::to_string(mcpPort) +
               "/tool', '--data-binary', body], capture_output=True).stdout\n"
               "    return json.loads(said)\n";
    }
};

TEST_F(GdbProgramTest, GdbAttachesToTheRunningAmigaStopsAtABreakpointAndDetachLeavesItRunning)
{
    const int port = FreeLoopbackPort();
    ASSERT_NO_FATAL_FAILURE(StartOnTheTestDisk(R"({"windowWidth":1000,"windowHeight":700,"windowX":100,"windowY":80,)"
                                               R"("screenProfile":"hires","showBlock":false,"showBlockDetails":false})",
                                               {"--run", "--turbo", "--mute", "--gdb-port", std::to_string(port)}));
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
    const std::string said = RunGdb("session.gdb");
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
    if (std::regex_search(atAttach, listed, kTwo) &&
        !std::regex_search(listed[2].str(), std::regex("^(b|j|d|rt|tr)"))) {
        EXPECT_EQ(std::stoul(stepped[1], nullptr, 16), std::stoul(listed[3], nullptr, 16)) << said;
    }
    EXPECT_NE(said.find("no section map"), std::string::npos) << said;
    EXPECT_NE(said.find("(Remote target) detached"), std::string::npos) << said;

    // Detached, the Amiga counts on.
    const int before = Rounds();
    EXPECT_TRUE(WaitFor([&] { return Rounds() > before + 10; }, 60s)) << "the program stopped after the detach";
    EXPECT_TRUE(Screenshot("gdb_detached_running.png"));
    EXPECT_NE(log().find("GdbServer: client disconnected"), std::string::npos);
}

// The README's example as a user ends it: gdb attaches, reads the PC and detaches, and the program
// then prints a KPrintF line a round, hundreds a second. The log (the terminal and View > Log) grows
// by no more than its share a second and a summary that counts the rest, while the console's KPRINTF
// shows the newest lines whole: every round in order, as the program's own counter numbers them.
TEST_F(GdbProgramTest, AfterDetachTheLogGrowsByABoundedShareASecondAndTheConsoleKeepsEveryRound)
{
    if (std::system("command -v curl >/dev/null") != 0) GTEST_SKIP() << "curl is needed";
    const int port = FreeLoopbackPort(), mcpPort = FreeLoopbackPort(), httpPort = FreeLoopbackPort();
    ASSERT_NO_FATAL_FAILURE(
        StartOnTheTestDisk(R"({"windowWidth":1000,"windowHeight":700,"windowX":100,"windowY":80,)"
                           R"("screenProfile":"hires","showBlock":false,"showBlockDetails":false})",
                           {"--run", "--mute", "--gdb-port", std::to_string(port), "--mcp-port",
                            std::to_string(mcpPort), "--mcp-token", kToken, "--http-port", std::to_string(httpPort)}));
    const auto log = [this] { return ReadText(m_dir / "program.out"); };
    const auto count = [](const std::string& text, const std::string& what) {
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    };
    ASSERT_TRUE(WaitFor(
        [&] {
            return log().find("GdbServer: listening on 127.0.0.1:" + std::to_string(port)) != std::string::npos &&
                   Rounds() > 3;
        },
        180s))
        << log().substr(log().size() > 3000 ? log().size() - 3000 : 0);
    std::ofstream(m_dir / "detach.gdb") << "set pagination off\nset confirm off\nset architecture m68k\n"
                                        << "set endian big\ntarget remote 127.0.0.1:" << port << "\n"
                                        << "info registers pc\ndetach\n";
    const std::string said = RunGdb("detach.gdb");
    ASSERT_NE(said.find("(Remote target) detached"), std::string::npos) << said;

    // The flood is summarised once a second; between two summaries five seconds apart or more the log
    // gains at most its share of lines a second, with a summary each (and a few lines of its own).
    const std::string kSummary = " more KPrintF lines this second";
    ASSERT_TRUE(WaitFor([&] { return count(log(), kSummary) >= 1; }, 120s))
        << log().substr(log().size() > 3000 ? log().size() - 3000 : 0);
    const auto from = std::chrono::steady_clock::now();
    const std::string first = log();
    const size_t summariesBefore = count(first, kSummary);
    ASSERT_TRUE(WaitFor([&] { return count(log(), kSummary) >= summariesBefore + 5; }, 120s));
    const std::string second = log();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    const size_t lines = count(second, "\n") - count(first, "\n");
    EXPECT_LE(double(lines), (vsl::core::KprintfStream::kLinesPerSecond + 2.0) * (seconds + 2.0) + 20.0)
        << lines << " lines in " << seconds << " s";
    // The program printed many more rounds than the log shows.
    std::smatch held;
    ASSERT_TRUE(std::regex_search(second, held, std::regex("\xE2\x80\xA6 (\\d+) more KPrintF lines this second")));
    EXPECT_GT(std::stoul(held[1]), 50u) << held[0];

    // The console's KPRINTF: the newest 200 lines, whole, each round one more than the one before.
    const std::string curl = std::string("curl -s --max-time 60 -H 'X-Vislanto-Token: ") + kToken +
                             "' http://127.0.0.1:" + std::to_string(mcpPort) + "/tool --data-binary ";
    const std::string answer =
        vsl::test::Shell(curl + "'" + R"({"name":"exec_console","args":{"cmd":"KPRINTF !200"}})" + "'");
    EXPECT_TRUE(std::regex_search(answer, std::regex(R"(KPrintF: the last 200 of \d+ lines)"))) << answer;
    std::vector<unsigned long> rounds;
    const std::regex kRound("gdbtest: round ([0-9A-F]{8})");
    for (auto it = std::sregex_iterator(answer.begin(), answer.end(), kRound); it != std::sregex_iterator(); ++it)
        rounds.push_back(std::stoul((*it)[1], nullptr, 16));
    ASSERT_EQ(rounds.size(), 200u) << answer.substr(0, 2000);
    for (size_t i = 1; i < rounds.size(); ++i) ASSERT_EQ(rounds[i], rounds[i - 1] + 1) << "a round missing at " << i;
    EXPECT_TRUE(Screenshot("gdb_detached_kprintf_flood.png"));
}

// A continue of gdb's that a breakpoint stops: the program puts off drawing the frame the machine
// stopped in while gdb reads the registers, and draws it once gdb is quiet. gdb continues the running
// program with no breakpoint of its own; the tool server sets one on the program's Tick while the
// picture shows the machine running (no "PAUSED" badge); gdb hears the stop, reads the machine and then
// waits without a word: the badge must come on the screen while it waits.
TEST_F(GdbProgramTest, TheFrameAContinueStoppedInIsShownOnceGdbIsQuiet)
{
    if (std::system("command -v curl >/dev/null") != 0) GTEST_SKIP() << "curl is needed";
    const int port = FreeLoopbackPort(), mcpPort = FreeLoopbackPort(), httpPort = FreeLoopbackPort();
    ASSERT_NO_FATAL_FAILURE(
        StartOnTheTestDisk(R"({"windowWidth":1000,"windowHeight":700,"windowX":100,"windowY":80,)"
                           R"("screenProfile":"hires","showBlock":false,"showBlockDetails":false})",
                           {"--run", "--mute", "--gdb-port", std::to_string(port), "--mcp-port",
                            std::to_string(mcpPort), "--mcp-token", kToken, "--http-port", std::to_string(httpPort)}));
    const auto log = [this] { return ReadText(m_dir / "program.out"); };
    const std::string curl = std::string("curl -s --max-time 60 -H 'X-Vislanto-Token: ") + kToken +
                             "' http://127.0.0.1:" + std::to_string(mcpPort) + "/tool --data-binary ";
    const auto tool = [&](const std::string& call) { return vsl::test::Shell(curl + "'" + call + "'"); };
    std::smatch places;
    const std::regex kBase("gdbtest: base ([0-9A-F]{8})");
    ASSERT_TRUE(WaitFor(
        [&] {
            const std::string text = log();
            return std::regex_search(text, places, kBase) && Rounds() > 3 &&
                   tool(R"({"name":"get_status"})").find('{') != std::string::npos;
        },
        180s))
        << log();
    const std::map<std::string, uint32_t> link = vsl::testing::ElfSymbols(kPrograms + "/gdbtest.elf");
    const uint32_t tick = std::stoul(places[1], nullptr, 16) + (link.at("Tick") - link.at("_start"));
    // The badge's yellow, anywhere on the screen.
    const auto badge = [this](const std::string& png) {
        return PixelsWhere(Screenshots() / png, "1600x1200+0+0", [](const vsl::test::PixelColour& c) {
            return std::abs(c.r - 240.0 / 255) < 0.02 && std::abs(c.g - 190.0 / 255) < 0.02 && c.b < 0.02;
        });
    };
    const fs::path stopped = m_dir / "stopped", released = m_dir / "released";
    std::ofstream(m_dir / "quiet.gdb") << "set pagination off\nset confirm off\nset architecture m68k\n"
                                       << "set endian big\ntarget remote 127.0.0.1:" << port << "\n"
                                       << "continue\ninfo registers pc\nshell touch " << stopped.string() << "\n"
                                       << "shell while [ ! -e " << released.string() << " ]; do sleep 0.05; done\n"
                                       << "detach\n";
    std::string said;
    std::thread gdb([&] { said = RunGdb("quiet.gdb"); });
    int shot = 0;
    // Running again after gdb's continue: the badge goes.
    const bool running = PollUntil(
        [&] {
            const std::string png = "gdb_running_" + std::to_string(++shot) + ".png";
            return log().find("GdbServer: client connected") != std::string::npos && Screenshot(png) && badge(png) == 0;
        },
        120s);
    EXPECT_TRUE(running) << log();
    char add[128];
    std::snprintf(add, sizeof add, R"({"name":"add_breakpoint","args":{"addr":"$%X","oneShot":true}})", tick);
    EXPECT_NE(tool(add).find("true"), std::string::npos);
    const bool heard = PollUntil([&] { return fs::exists(stopped); }, 120s);
    EXPECT_TRUE(heard) << log();
    // gdb waits without a packet; the stopped frame comes on the screen.
    const bool shown = heard && PollUntil(
                                    [&] {
                                        const std::string png = "gdb_stopped_" + std::to_string(++shot) + ".png";
                                        return Screenshot(png) && badge(png) > 300;
                                    },
                                    60s);
    EXPECT_TRUE(shown) << "the frame the machine stopped in was not drawn while gdb waited";
    std::ofstream(released).put('\n');
    gdb.join();
    char pc[32];
    std::snprintf(pc, sizeof pc, "pc             0x%x", tick);
    EXPECT_NE(said.find(pc), std::string::npos) << said;
}

// The real program paused by gdb, with the frame history recording (the CPU window open): gdb steps
// 100 instructions and back with reverse-stepi, one after another, logging every register and the word
// at the stack pointer, and asks the tool server between the two runs and at the end for the registers
// and the bytes at the stack pointer. The steps back retrace the steps forward; the tools see the
// machine where gdb left it, paused, not where the window last drew it; once gdb has gone the Amiga
// counts on.
TEST_F(GdbProgramTest, StepsAndStepsBackRetraceEachOtherAndTheToolsSeeWhereGdbLeftTheMachine)
{
    std::string opening;
    ASSERT_NO_FATAL_FAILURE(StartRecording(opening));
    if (opening.empty()) return;

    // tools(tag): the tools' registers and the bytes at the stack pointer beside gdb's own.
    std::ofstream(m_dir / "steps.gdb")
        << opening
        << "names = ['pc', 'ps'] + ['d%d' % i for i in range(8)] + ['a%d' % i for i in range(6)] + ['fp', 'sp']\n"
           "def snap(tag):\n"
           "    words = ['%08x' % reg(n) for n in names]\n"
           "    words.append(bytes(inferior.read_memory(reg('sp') & 0xffffff, 4)).hex())\n"
           "    print(tag + ' ' + ' '.join(words))\n"
           "def tools(tag):\n"
           "    sp = reg('sp') & 0xffffff\n"
           "    memory = call('read_memory', {'addr': '0x%x' % sp, 'len': 16})\n"
           "    registers = call('get_registers', {})\n"
           "    print('TOOLS %s %08x %s' % (tag, int(registers['pc'], 16), memory['hex'].lower()))\n"
           "    print('GDB %s %08x %s' % (tag, reg('pc'), bytes(inferior.read_memory(sp, 16)).hex()))\n"
           "    print('PAUSED %s %s' % (tag, call('get_status', {})['paused']))\n"
           "tools('attached')\n"
           "snap('F')\n"
           "for i in range(100):\n    gdb.execute('stepi')\n    snap('F')\n"
           "tools('forward')\n"
           "for i in range(100):\n    gdb.execute('reverse-stepi')\n    snap('R')\n"
           "tools('back')\n"
           "end\n";
    const std::string said = RunGdb("steps.gdb");

    std::vector<std::string> forward, backward;
    static const std::regex kSnap(R"(([FR]) ([0-9a-f ]+))");
    for (std::sregex_iterator it(said.begin(), said.end(), kSnap), end; it != end; ++it)
        ((*it)[1] == "F" ? forward : backward).push_back((*it)[2].str());
    ASSERT_EQ(forward.size(), 101u) << said;
    ASSERT_EQ(backward.size(), 100u) << said;
    for (size_t i = 0; i < 100; ++i) EXPECT_EQ(backward[i], forward[99 - i]) << "reverse step " << i + 1;
    for (const char* tag : {"attached", "forward", "back"}) {
        std::smatch tools, own;
        const std::string pair = " ([0-9a-f]{8}) ([0-9a-f]{32})";
        ASSERT_TRUE(std::regex_search(said, tools, std::regex("TOOLS " + std::string(tag) + pair))) << said;
        ASSERT_TRUE(std::regex_search(said, own, std::regex("GDB " + std::string(tag) + pair))) << said;
        EXPECT_EQ(tools[1], own[1]) << "the tools' PC after the steps " << tag << ":\n" << said;
        EXPECT_EQ(tools[2], own[2]) << "the tools' bytes at the stack pointer after the steps " << tag;
        EXPECT_NE(said.find("PAUSED " + std::string(tag) + " True"), std::string::npos) << said;
    }
    // gdb's end detached it: the Amiga counts on.
    const int before = Rounds();
    EXPECT_TRUE(WaitFor([&] { return Rounds() > before + 3; }, 60s)) << "the program stopped after gdb ended";
    EXPECT_TRUE(Screenshot("gdb_steps_detached_running.png"));
}

// The real program as in the test above: gdb stops the Amiga, steps thirty instructions and twenty back
// with reverse-stepi, the tool server writing memory 272 times between the steps back; the tools and
// gdb agree on the PC and the bytes written, and a save_state, a marker written, three more steps and
// a load_state bring back what gdb read at the save: the 'g' answer and all RAM, byte for byte. From
// the loaded state gdb steps thirty more and the same round trip holds. Once gdb has gone the Amiga
// counts on.
TEST_F(GdbProgramTest, StatesSavedAfterStepsAndStepsBackLoadTheMachineGdbRead)
{
    std::string opening;
    ASSERT_NO_FATAL_FAILURE(StartRecording(opening));
    if (opening.empty()) return;
    std::ofstream(m_dir / "states.gdb")
        << opening
        << "import hashlib\n"
           "regions = [(int(r['base'].lstrip('$').replace('0x', ''), 16), r['size'])\n"
           "           for r in call('list_memory_regions', {})['regions'] if r['writable']]\n"
           "chip = [size for base, size in regions if base == 0][0]\n"
           "scratch, marker = chip - 0x2000, chip - 0x1000\n"
           "def place(tag):\n"
           "    gdb.execute('maintenance flush register-cache', to_string=True)\n"
           "    gdb.execute('maintenance flush dcache', to_string=True)\n"
           "    g = gdb.execute('maintenance packet g', to_string=True)\n"
           "    g = g[g.index('received: \"') + 11:].strip().rstrip('\"')\n"
           "    ram = hashlib.sha1()\n"
           "    for base, size in regions:\n"
           "        ram.update(bytes(inferior.read_memory(base, size)))\n"
           "    print('PLACE %s %s ram %s mark %s' % (tag, g, ram.hexdigest(),\n"
           "                                       bytes(inferior.read_memory(marker, 4)).hex()))\n"
           "def answered(name, args):\n"
           "    said = call(name, args)\n"
           "    print('TOOL %s ok %s' % (name, said.get('ok')))\n"
           "def round_trip(tag):\n"
           "    place(tag + '-saved')\n"
           "    answered('save_state', {'name': tag})\n"
           "    call('write_memory', {'addr': marker, 'hex': 'c0ffee00'})\n"
           "    for i in range(3):\n"
           "        gdb.execute('stepi', to_string=True)\n"
           "    place(tag + '-moved')\n"
           "    answered('load_state', {'name': tag})\n"
           "    place(tag + '-loaded')\n"
           "for i in range(30):\n"
           "    gdb.execute('stepi', to_string=True)\n"
           "writes = 0\n"
           "for i in range(20):\n"
           "    gdb.execute('reverse-stepi', to_string=True)\n"
           "    for k in range(13 + (1 if i < 12 else 0)):\n"
           "        call('write_memory', {'addr': scratch + (writes % 64) * 4, 'hex': '%08x' % (writes * 2654435761 "
           "& 0xffffffff)})\n"
           "        writes += 1\n"
           "print('WRITES %d' % writes)\n"
           "gdb.execute('maintenance flush dcache', to_string=True)\n"
           "shown = call('read_memory', {'addr': scratch, 'len': 256})['hex'].lower()\n"
           "print('AGREE %s %s' % (shown == bytes(inferior.read_memory(scratch, 256)).hex(),\n"
           "                       int(call('get_registers', {})['pc'], 16) == reg('pc')))\n"
           "round_trip('back')\n"
           "for i in range(30):\n"
           "    gdb.execute('stepi', to_string=True)\n"
           "round_trip('steps')\n"
           "end\n";
    const std::string said = RunGdb("states.gdb");
    EXPECT_EQ(said.find("Traceback"), std::string::npos) << said.substr(0, 4000);
    EXPECT_NE(said.find("WRITES 272"), std::string::npos) << said.substr(0, 4000);
    EXPECT_NE(said.find("AGREE True True"), std::string::npos) << "the tools and gdb disagree before the save";
    std::map<std::string, std::string> seen;
    static const std::regex kPlace(R"(PLACE ([\w-]+) (.*))");
    for (std::sregex_iterator it(said.begin(), said.end(), kPlace), end; it != end; ++it)
        seen[(*it)[1].str()] = (*it)[2].str();
    for (const std::string tag : {"back", "steps"}) {
        SCOPED_TRACE(tag);
        ASSERT_FALSE(seen[tag + "-saved"].empty() || seen[tag + "-loaded"].empty()) << said.substr(0, 4000);
        EXPECT_NE(seen[tag + "-moved"], seen[tag + "-saved"]) << "nothing changed after the save";
        EXPECT_EQ(seen[tag + "-loaded"], seen[tag + "-saved"]) << "the state loaded is not the machine gdb read";
    }
    size_t oks = 0;
    for (size_t at = said.find("ok True"); at != std::string::npos; at = said.find("ok True", at + 1)) ++oks;
    EXPECT_EQ(oks, 4u) << "the saves and loads did not all answer ok:\n" << said.substr(0, 4000);
    // gdb's end detached it: the Amiga counts on.
    const int before = Rounds();
    EXPECT_TRUE(WaitFor([&] { return Rounds() > before + 3; }, 60s)) << "the program stopped after gdb ended";
}

}  // namespace
