// gdb-multiarch stepping and running backwards on the running Amiga: AROS runs disk_programs/gdbtest.c,
// the frame timeline records every frame as the program records it, and a batch GDB session steps
// forward twenty instructions logging $pc and $d0, steps back twenty with reverse-stepi (the pairs must
// come back in reverse order), and runs back with reverse-continue from a breakpoint's second hit to
// its first (the registers must be those GDB showed at the first). What GDB itself prints is the truth;
// the frame loop is the program's, so a long reverse move goes on over frames and never holds one.

#include "app/GdbTargetWiring.h"
#include "core/debug/BreakpointMachineLink.h"
#include "core/debug/BreakpointRegistry.h"
#include "core/debug/FrameTimeline.h"
#include "core/settings/UserPreferences.h"
#include "emulator/AmigaEmulator.h"
#include "servers/GdbServer.h"
#include "tests/amigacore/ProgramBoot.h"
#include "tests/disk/TestImages.h"
#include "tests/servers/GdbTestClient.h"
#include "ui/emulator/EmulatorView.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vsl::testing::CommandOutput;

class GdbReverseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string programs = VSL_DISK_PROGRAMS;
        if (const std::string missing = vsl::testing::ArosProgramsMissing(programs, {"gdbtest"}); !missing.empty())
            GTEST_SKIP() << missing;
        if (CommandOutput("command -v gdb-multiarch").empty()) GTEST_SKIP() << "gdb-multiarch is not installed";
        elf = programs + "/gdbtest.elf";
        const std::string failed = vsl::testing::BootProgram(
            view, programs, "gdbtest", [this](const std::string& line) { places.Read(line); },
            [this] { return places.rounds >= 2; });
        ASSERT_EQ(failed, "");
        prefs.prefs.frameHistoryEnabled = true;
        vsl::core::FrameTimelineOps ops;
        ops.machine = [this] { return &view.GetEmulator(); };
        ops.isRunning = [this] { return view.IsRunning(); };
        ops.isPaused = [this] { return view.IsPaused(); };
        ops.setPaused = [this](bool paused) {
            if (paused != view.IsPaused()) view.TogglePause();
        };
        ops.stepFrame = [this] { view.StepFrame(); };
        ops.debuggerOpen = [] { return true; };
        timeline.Init(std::move(ops), &prefs);
        view.SetOnBeforeResume([this] { timeline.ReleaseMachine(); });
        view.GetEmulator().SetOnFrameCompleted([this](uint64_t frame) { timeline.RecordFrame(frame); });
        view.TogglePause();
        wiring = std::make_unique<vsl::core::GdbTargetWiring>(&view, &registry);
        wiring->SetFrameTimeline(&timeline);
        server.SetTargetOps(wiring->MakeOps());
        wiring->WireStops(server);
        ASSERT_TRUE(server.Start(0)) << server.LastError();
    }
    void TearDown() override { server.Stop(); }

    // One displayed frame of the program, with the longest time the GDB turn took.
    void Frame()
    {
        wiring->CloseReads();
        const auto start = std::chrono::steady_clock::now();
        wiring->BeforeMachineFrame(server, std::chrono::microseconds(6000));
        longestTurn = std::max(longestTurn, std::chrono::steady_clock::now() - start);
        timeline.UpdateSettings();
        view.StepEmulator();
        wiring->OpenReads();
        std::this_thread::sleep_for(2ms);
    }

    vsl::ui::EmulatorView view;
    vsl::core::BreakpointRegistry registry{
        vsl::MakeBreakpointMachine([this]() -> vsl::AmigaEmulator* { return &view.GetEmulator(); })};
    vsl::test::TempDir dir;
    vsl::core::UserPreferences prefs{dir.Path() / "settings.json"};
    vsl::core::FrameTimeline timeline;
    std::unique_ptr<vsl::core::GdbTargetWiring> wiring;
    vsl::core::GdbServer server;
    std::string elf;
    vsl::testing::GdbtestPlaces places;
    std::chrono::steady_clock::duration longestTurn{};
};

TEST_F(GdbReverseTest, ReverseStepiRetracesTheStepsAndReverseContinueFindsTheFirstHit)
{
    const std::map<std::string, uint32_t> link = vsl::testing::ElfSymbols(elf);
    ASSERT_TRUE(link.count("Tick") && link.count("_start"));
    const uint32_t tick = places.base + (link.at("Tick") - link.at("_start"));
    char breakAt[32], neverRun[32];
    std::snprintf(breakAt, sizeof breakAt, "0x%x", tick);
    // The program's first instruction ran once, long before anything was recorded.
    std::snprintf(neverRun, sizeof neverRun, "0x%x", places.base);
    // Let the history fill for a while first.
    for (int i = 0; i < 100; ++i) Frame();
    const vsl::core::FrameHistoryStats stats = timeline.Stats();
    ASSERT_GE(stats.frameCount, 5u) << "the timeline did not record; newest " << stats.newestFrame << " machine at "
                                    << view.GetEmulator().GetTotalFrames() << " recording " << stats.recording;

    const fs::path script = dir.Path() / "reverse.gdb", output = dir.Path() / "reverse.out";
    std::ofstream(script) << "set pagination off\nset confirm off\nset architecture m68k\nset endian big\n"
                          << "target remote 127.0.0.1:" << server.BoundPort() << "\n"
                          << "break *" << breakAt << "\ncontinue\n"
                          << "echo ==hit1\\n\ninfo registers\n"
                          << "continue\necho ==hit2\\n\ninfo registers\n"
                          << "reverse-continue\necho ==back\\n\ninfo registers\n"
                          << "delete\n"
                          << "printf \"F %x %x\\n\", $pc, $d0\n"
                          << "python\nfor i in range(20):\n    gdb.execute('stepi')\n"
                          << "    gdb.execute('printf \"F %x %x\\\\n\", $pc, $d0')\n"
                          << "for i in range(20):\n    gdb.execute('reverse-stepi')\n"
                          << "    gdb.execute('printf \"R %x %x\\\\n\", $pc, $d0')\nend\n"
                          // An address the recorded frames never ran: back through all of them to the
                          // oldest recorded point, which GDB calls the end of the history.
                          << "break *" << neverRun << "\nreverse-continue\necho ==oldest\\n\n"
                          << "detach\n";
    const pid_t child = ::fork();
    if (child == 0) {
        const int out = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::execlp("gdb-multiarch", "gdb-multiarch", "-batch", "-nx", "-x", script.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    bool ended = false;
    // Each displayed frame gives GDB a turn of a few milliseconds: on a busy host a turn does less, so
    // the wait is for gdb's own end, however many frames that takes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(12);
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        ended = ::waitpid(child, &status, WNOHANG) == child;
        if (!ended) Frame();
    }
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    std::stringstream read;
    read << std::ifstream(output).rdbuf();
    const std::string said = read.str();
    ASSERT_TRUE(ended) << "gdb did not finish; it said:\n" << said;

    const auto section = [&said](const std::string& name) {
        const size_t at = said.find("==" + name + "\n");
        if (at == std::string::npos) return std::string();
        const size_t end = said.find("==", at + 2);
        return said.substr(at + name.size() + 3, end == std::string::npos ? std::string::npos : end - at);
    };
    const auto registers = [](const std::string& text) {
        std::string values;
        static const std::regex kRegister(R"((\n|^)(d[0-7]|a[0-5]|fp|sp|ps|pc)\s+(0x[0-9a-f]+))");
        for (std::sregex_iterator it(text.begin(), text.end(), kRegister), end; it != end; ++it)
            values += (*it)[2].str() + "=" + (*it)[3].str() + " ";
        return values;
    };
    const std::string hit1 = registers(section("hit1")), hit2 = registers(section("hit2"));
    ASSERT_NE(hit1.find("pc=" + std::string(breakAt)), std::string::npos) << said;
    EXPECT_NE(hit1, hit2) << "the two hits must differ for the check to mean anything";
    EXPECT_EQ(registers(section("back")), hit1) << said;

    std::vector<std::string> forward, backward;
    static const std::regex kPair(R"(([FR]) ([0-9a-f]+) ([0-9a-f]+))");
    for (std::sregex_iterator it(said.begin(), said.end(), kPair), end; it != end; ++it)
        ((*it)[1] == "F" ? forward : backward).push_back((*it)[2].str() + " " + (*it)[3].str());
    ASSERT_EQ(forward.size(), 21u) << said;
    ASSERT_EQ(backward.size(), 20u) << said;
    for (size_t i = 0; i < 20; ++i) EXPECT_EQ(backward[i], forward[19 - i]) << "reverse step " << i + 1;
    EXPECT_NE(said.find("No more reverse-execution history."), std::string::npos) << said;
    // The packet pump has 6 ms a frame; a turn of seconds would be a move run in one go.
    EXPECT_LT(longestTurn, 2s) << "a GDB turn held the interface";
}

// A reverse continue to an address the recorded frames never ran scans frame after frame; GDB's
// interrupt byte ends it and the machine stands exactly where the move began.
TEST_F(GdbReverseTest, AnInterruptedReverseContinueKeepsThePosition)
{
    for (int i = 0; i < 200; ++i) Frame();
    vsl::testing::Client gdb(server.BoundPort());
    ASSERT_TRUE(gdb.Connected());
    ASSERT_TRUE(gdb.Send("\x03"));
    ASSERT_TRUE([&] {
        for (int i = 0; i < 200; ++i) {
            Frame();
            if (view.IsPaused()) return true;
        }
        return false;
    }()) << "the interrupt did not pause the machine";
    vsl::AmigaEmulator::CpuState before;
    uint32_t startBefore = 0, cyclesBefore = 0;
    ASSERT_TRUE(view.GetEmulator().GetCpuState(before));
    ASSERT_TRUE(view.GetEmulator().GetFramePosition(startBefore, cyclesBefore));
    char packet[32];
    std::snprintf(packet, sizeof packet, "Z0,%x,2", places.base);
    ASSERT_TRUE(gdb.Send(vsl::testing::Client::Packet(packet)));
    for (int i = 0; i < 20 && !gdb.WaitFor("$OK#", 1ms); ++i) Frame();
    ASSERT_TRUE(gdb.Send(vsl::testing::Client::Packet("bc")));
    for (int i = 0; i < 5; ++i) Frame();
    EXPECT_EQ(gdb.Drain(5ms).find("$T"), std::string::npos) << "the move ended within five frames";
    ASSERT_TRUE(gdb.Send("\x03"));
    ASSERT_TRUE(gdb.WaitFor(vsl::testing::Client::Packet("T02thread:1;"))) << gdb.Seen();
    Frame();
    vsl::AmigaEmulator::CpuState after;
    uint32_t startAfter = 0, cyclesAfter = 0;
    ASSERT_TRUE(view.GetEmulator().GetCpuState(after));
    ASSERT_TRUE(view.GetEmulator().GetFramePosition(startAfter, cyclesAfter));
    EXPECT_EQ(after.pc, before.pc);
    EXPECT_EQ(after.d, before.d);
    EXPECT_EQ(after.a, before.a);
    EXPECT_EQ(startAfter, startBefore);
    EXPECT_EQ(cyclesAfter, cyclesBefore);
    EXPECT_LT(longestTurn, 2s) << "a GDB turn held the interface";
}

}  // namespace
