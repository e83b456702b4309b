// gdb-multiarch attached to the running Amiga: AROS boots a disk whose startup-sequence runs
// disk_programs/gdbtest.c (built with debug information), the emulator window runs it as the program
// does, and a batch GDB session connects over the loopback socket. The frame loop below is the
// program's: the read gate closed, the server's turn, the machine's frame, the gate opened again.
//
// What GDB prints is checked against the machine (registers of the paused CPU, the program's bytes),
// against the ELF (the breakpoint's address, the two instructions stepped, the watched variable's new
// value) and against the registry (GDB's breakpoint is there with its origin while set and gone after).
// Waits are counted in frames with generous deadlines.

#include "app/GdbTargetWiring.h"
#include "core/debug/BreakpointMachineLink.h"
#include "core/debug/BreakpointRegistry.h"
#include "emulator/AmigaEmulator.h"
#include "servers/GdbServer.h"
#include "tests/amigacore/ProgramBoot.h"
#include "tests/servers/GdbTestClient.h"
#include "ui/emulator/EmulatorView.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vsl::AmigaEmulator;
using vsl::testing::Client;
using vsl::testing::CommandOutput;

const std::string kPrograms = VSL_DISK_PROGRAMS;

std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

// The link addresses of the instructions of one function, in order.
std::vector<uint32_t> InstructionsOf(const std::string& elf, const std::string& function)
{
    std::vector<uint32_t> out;
    std::istringstream dump(CommandOutput("m68k-linux-gnu-objdump -d --no-show-raw-insn " + elf));
    bool inside = false;
    static const std::regex kInstruction(R"(^\s*([0-9a-f]+):\s)");
    for (std::string line; std::getline(dump, line);) {
        if (line.find("<" + function + ">:") != std::string::npos) {
            inside = true;
            continue;
        }
        if (!inside) continue;
        std::smatch match;
        if (!std::regex_search(line, match, kInstruction)) break;
        out.push_back(uint32_t(std::stoul(match[1], nullptr, 16)));
    }
    return out;
}

class GdbSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const std::string missing = vsl::testing::ArosProgramsMissing(kPrograms, {"gdbtest"}); !missing.empty())
            GTEST_SKIP() << missing;
        if (CommandOutput("command -v gdb-multiarch").empty()) GTEST_SKIP() << "gdb-multiarch is not installed";
        elf = kPrograms + "/gdbtest.elf";
        const std::string failed = vsl::testing::BootProgram(
            view, kPrograms, "gdbtest", [this](const std::string& line) { places.Read(line); },
            [this] { return places.rounds >= 2; });
        ASSERT_EQ(failed, "");
        ASSERT_NE(base, 0u) << "the program never said where it was loaded";
        view.TogglePause();
        ASSERT_FALSE(view.IsPaused());

        wiring = std::make_unique<vsl::core::GdbTargetWiring>(&view, &registry);
        // The registers GDB gets are read between frames, either on the server's thread (recorded at the
        // end of each frame below) or, while the UI thread answers a run of packets, inside its turn: those
        // states are recorded here as they are read.
        vsl::core::GdbTargetOps ops = wiring->MakeOps();
        ops.readRegisters = [this, inner = ops.readRegisters,
                             ui = std::this_thread::get_id()](vsl::core::GdbRegs& out) {
            if (std::this_thread::get_id() == ui) RecordPausedState();
            return inner(out);
        };
        server.SetTargetOps(ops);
        wiring->WireStops(server);
        ASSERT_TRUE(server.Start(0)) << server.LastError();
    }
    void TearDown() override { server.Stop(); }

    // One displayed frame of the program.
    void Frame()
    {
        wiring->CloseReads();
        wiring->BeforeMachineFrame(server, std::chrono::microseconds(6000));
        view.StepEmulator();
        RecordPausedState();
        for (const vsl::core::BreakpointEntry& entry : registry.Entries())
            if (entry.IsPc()) gdbOrigins.insert(registry.GetBreakpointOrigin(std::stoul(entry.address, nullptr, 16)));
        wiring->OpenReads();
        std::this_thread::sleep_for(4ms);
    }
    void RecordPausedState()
    {
        AmigaEmulator::CpuState cpu;
        if (view.IsPaused() && view.GetEmulator().GetCpuState(cpu) &&
            (pausedStates.empty() || !SameCpu(pausedStates.back(), cpu)))
            pausedStates.push_back(cpu);
    }
    static bool SameCpu(const AmigaEmulator::CpuState& a, const AmigaEmulator::CpuState& b)
    {
        return a.d == b.d && a.a == b.a && a.pc == b.pc && a.sr == b.sr;
    }
    // Runs frames until the predicate holds; false after `frames`.
    bool RunUntil(const std::function<bool()>& done, int frames)
    {
        for (int i = 0; i < frames; ++i) {
            if (done()) return true;
            Frame();
        }
        return done();
    }

    vsl::ui::EmulatorView view;
    vsl::core::BreakpointRegistry registry{
        vsl::MakeBreakpointMachine([this]() -> AmigaEmulator* { return &view.GetEmulator(); })};
    std::unique_ptr<vsl::core::GdbTargetWiring> wiring;
    vsl::core::GdbServer server;
    std::string elf;
    vsl::testing::GdbtestPlaces places;
    const uint32_t& base = places.base;
    const uint32_t& counter = places.counter;
    const uint32_t& bytes = places.bytes;
    const int& rounds = places.rounds;
    std::vector<AmigaEmulator::CpuState> pausedStates;
    std::set<std::string> gdbOrigins;
};

TEST_F(GdbSessionTest, ABatchSessionReadsBreaksStepsWatchesAndDetaches)
{
    const std::map<std::string, uint32_t> link = vsl::testing::ElfAddresses(elf);
    for (const char* name : {"_start", "Tick", "gdbCounter", "gdbBytes", "section.text", "section.data", "section.bss"})
        ASSERT_TRUE(link.count(name)) << "the ELF has no " << name;
    // Where the loader put each section: the printed addresses less the symbols' offsets in them.
    const uint32_t text = base - (link.at("_start") - link.at("section.text"));
    const uint32_t data = bytes - (link.at("gdbBytes") - link.at("section.data"));
    const uint32_t bss = counter - (link.at("gdbCounter") - link.at("section.bss"));
    const uint32_t tick = text + (link.at("Tick") - link.at("section.text"));
    std::vector<uint32_t> tickSteps = InstructionsOf(elf, "Tick");
    ASSERT_GE(tickSteps.size(), 3u);
    for (uint32_t& at : tickSteps) at = text + (at - link.at("section.text"));

    const fs::path folder = fs::path(::testing::TempDir()) / ("gdb_session_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path script = folder / "session.gdb", output = folder / "session.out";
    std::ofstream(script) << "set pagination off\n"
                          << "set confirm off\n"
                          << "set architecture m68k\n"
                          // Without an executable loaded first GDB keeps the host's byte order.
                          << "set endian big\n"
                          << "target remote 127.0.0.1:" << server.BoundPort() << "\n"
                          << "echo ==regs\\n\ninfo registers\n"
                          << "echo ==bytes\\n\nx/8xb " << Hex(bytes)
                          << "\n"
                          // A register and a byte written and put back; a write into the ROM refused.
                          << "set $saved = $d2\nset $d2 = 0x12345678\necho ==d2\\n\ninfo registers d2\n"
                          << "set $d2 = $saved\n"
                          << "set {unsigned char}" << Hex(bytes + 7) << " = 0x99\necho ==poke\\n\nx/1xb "
                          << Hex(bytes + 7) << "\nset {unsigned char}" << Hex(bytes + 7) << " = 0x88\n"
                          << "echo ==rom\\n\npython\ntry:\n    gdb.execute('set {unsigned char}0xf80000 = 0')\n"
                          << "except gdb.error as refusal:\n    print(refusal)\nend\n"
                          << "add-symbol-file " << elf << " " << Hex(text) << " -s .data " << Hex(data) << " -s .bss "
                          << Hex(bss) << "\n"
                          << "break *" << Hex(tick) << "\n"
                          << "continue\n"
                          << "echo ==pc0\\n\ninfo registers pc\n"
                          << "stepi\necho ==pc1\\n\ninfo registers pc\n"
                          << "stepi\necho ==pc2\\n\ninfo registers pc\n"
                          // The thread list in one packet, as GDB takes it at every stop.
                          << "echo ==threads\\n\nset debug remote 1\ninfo threads\nset debug remote 0\n"
                          << "delete\n"
                          << "watch gdbCounter\n"
                          << "continue\n"
                          << "echo ==value\\n\nprint/x gdbCounter\n"
                          << "delete\n"
                          << "echo ==monitor\\n\nmonitor sections\nmonitor frobnicate\n"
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
    const bool ended = RunUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 6000);
    if (!ended) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
    }
    std::stringstream read;
    read << std::ifstream(output).rdbuf();
    const std::string said = read.str();
    ASSERT_TRUE(ended) << "gdb did not finish; it said:\n" << said;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said;

    // "info registers" shows the paused CPU: D0-D7, A0-A5, fp (A6), sp (A7), ps (SR) and pc.
    const auto section = [&said](const std::string& name) {
        const size_t at = said.find("==" + name + "\n");
        if (at == std::string::npos) return std::string();
        const size_t end = said.find("==", at + 2);
        return said.substr(at, end == std::string::npos ? std::string::npos : end - at);
    };
    // Every register GDB shows, by its GDB name, equals the paused CPU's (one of the states the machine
    // stood still in while GDB was attached: GDB reads it while paused, between frames).
    std::map<std::string, uint32_t> shown;
    const std::string regs = section("regs");
    std::vector<std::string> names = {"fp", "sp", "ps", "pc"};
    for (int i = 0; i < 8; ++i) names.push_back("d" + std::to_string(i));
    for (int i = 0; i < 6; ++i) names.push_back("a" + std::to_string(i));
    for (const std::string& name : names) {
        std::smatch match;
        ASSERT_TRUE(std::regex_search(regs, match, std::regex("\n" + name + "\\s+0x([0-9a-f]+)")))
            << name << " missing in:\n"
            << regs;
        shown[name] = uint32_t(std::stoul(match[1], nullptr, 16));
    }
    const auto matches = [&shown](const AmigaEmulator::CpuState& cpu) {
        std::map<std::string, uint32_t> expected = {{"fp", cpu.a[6]}, {"sp", cpu.a[7]}, {"ps", cpu.sr}, {"pc", cpu.pc}};
        for (int i = 0; i < 8; ++i) expected["d" + std::to_string(i)] = cpu.d[size_t(i)];
        for (int i = 0; i < 6; ++i) expected["a" + std::to_string(i)] = cpu.a[size_t(i)];
        return expected == shown;
    };
    std::string stops;
    for (const AmigaEmulator::CpuState& state : pausedStates) stops += " " + Hex(state.pc);
    EXPECT_TRUE(std::any_of(pausedStates.begin(), pausedStates.end(), matches))
        << "GDB showed registers of no paused state (pcs" << stops << "):\n"
        << regs;
    EXPECT_TRUE(
        std::regex_search(section("bytes"), std::regex(R"(0x11\s+0x22\s+0x33\s+0x44\s+0x55\s+0x66\s+0x77\s+0x88)")))
        << section("bytes");

    EXPECT_NE(section("d2").find("0x12345678"), std::string::npos) << section("d2");
    EXPECT_NE(section("poke").find("0x99"), std::string::npos) << section("poke");
    EXPECT_NE(section("rom").find("Cannot access memory at address 0xf80000"), std::string::npos) << section("rom");

    // The breakpoint by the ELF's address stops in Tick; two steps go to its next two instructions.
    EXPECT_NE(said.find("Breakpoint 1, Tick"), std::string::npos) << said;
    for (int i = 0; i < 3; ++i) {
        const std::string pc = section("pc" + std::to_string(i));
        std::smatch match;
        ASSERT_TRUE(std::regex_search(pc, match, std::regex(R"(pc\s+0x([0-9a-f]+))"))) << pc;
        EXPECT_EQ(std::stoul(match[1], nullptr, 16), tickSteps[size_t(i)]) << "after " << i << " steps:\n" << said;
    }
    EXPECT_TRUE(gdbOrigins.count("GDB")) << "GDB's breakpoint never reached the registry as GDB's";
    const std::string threads = section("threads");
    EXPECT_TRUE(std::regex_search(threads, std::regex(R"(\*\s+1\s+Thread 1\s.*Tick)"))) << threads;
    EXPECT_NE(threads.find("qXfer:threads:read::"), std::string::npos) << threads;
    EXPECT_EQ(threads.find("qfThreadInfo"), std::string::npos) << "the list took two packets:\n" << threads;

    // The watchpoint stops on the program's next write: the value goes up by two, as each round writes it.
    std::smatch watch;
    ASSERT_TRUE(std::regex_search(said, watch, std::regex(R"(Old value = (\d+)\s+New value = (\d+))"))) << said;
    const uint32_t oldValue = uint32_t(std::stoul(watch[1])), newValue = uint32_t(std::stoul(watch[2]));
    EXPECT_EQ(newValue, oldValue + 2) << said;
    EXPECT_NE(section("value").find("= " + Hex(newValue)), std::string::npos) << said;

    const std::string monitor = section("monitor");
    EXPECT_NE(monitor.find("no section map"), std::string::npos) << monitor;
    EXPECT_NE(monitor.find("unknown monitor command: frobnicate"), std::string::npos) << monitor;
    EXPECT_NE(said.find("(Remote target) detached"), std::string::npos) << said;

    // Detached, the machine runs the program on, and GDB left nothing in the registry.
    const int before = rounds;
    EXPECT_TRUE(RunUntil([&] { return rounds > before + 3; }, 2000)) << "the program stopped counting";
    EXPECT_FALSE(view.IsPaused());
    EXPECT_TRUE(registry.Entries().empty());
    fs::remove_all(folder);
}

// The interrupt byte while the machine runs: the machine is paused before its next frame, and a client
// waiting for a continue hears T02. Malformed bytes on the way change nothing for the program.
TEST_F(GdbSessionTest, TheInterruptByteStopsTheRunningMachineBeforeItsNextFrame)
{
    Client client(server.BoundPort());
    ASSERT_TRUE(client.Connected());
    ASSERT_TRUE(client.Send("$g#00$" + std::string(200000, 'z')));
    EXPECT_TRUE(RunUntil([&] { return !server.IsClientConnected(); }, 2000)) << "an oversized packet kept the link";
    const int before = rounds;
    ASSERT_TRUE(RunUntil([&] { return rounds > before + 2; }, 2000)) << "the program stopped counting";

    Client gdb(server.BoundPort());
    ASSERT_TRUE(gdb.Send(Client::Packet("c")));
    ASSERT_TRUE(RunUntil([&] { return gdb.WaitFor("+", 1ms); }, 2000));
    // The continue waits for a frame's turn; the interrupt is read once it has been answered.
    for (int frame = 0; frame < 5; ++frame) Frame();
    ASSERT_TRUE(gdb.Send("\x03"));
    ASSERT_TRUE(gdb.WaitFor(Client::Packet("T02thread:1;"))) << gdb.Seen();
    const uint64_t frames = view.GetEmulator().GetTotalFrames();
    Frame();
    EXPECT_TRUE(view.IsPaused());
    EXPECT_EQ(view.GetEmulator().GetTotalFrames(), frames) << "the machine ran on after the interrupt";
    // Paused, a register read is answered by the network thread between frames.
    ASSERT_TRUE(gdb.Send(Client::Packet("p11")));
    AmigaEmulator::CpuState cpu;
    ASSERT_TRUE(view.GetEmulator().GetCpuState(cpu));
    char pc[16];
    std::snprintf(pc, sizeof pc, "%08x", cpu.pc);
    EXPECT_TRUE(gdb.WaitFor(Client::Packet(pc))) << gdb.Seen();
    ASSERT_TRUE(gdb.Send(Client::Packet("D")));
    EXPECT_TRUE(RunUntil([&] { return gdb.WaitFor(Client::Packet("OK"), 1ms); }, 2000));
    Frame();
    EXPECT_FALSE(view.IsPaused()) << "detach leaves the machine running";
}

// While the machine runs, GDB's register reads are answered by the server's thread as soon as the
// machine stands between two frames: the frames here never give the server's queue a turn, so only such
// a read can answer, and each answer must be whole registers of a frame's edge (a read inside a frame
// would show a state no frame ended with).
TEST_F(GdbSessionTest, ReadsOfTheRunningMachineAreAnsweredBetweenFramesWithAFramesEdge)
{
    Client gdb(server.BoundPort());
    ASSERT_TRUE(gdb.Connected());
    ASSERT_TRUE(gdb.Send(Client::Packet("QStartNoAckMode")));
    ASSERT_TRUE(RunUntil([&] { return gdb.WaitFor(Client::Packet("OK"), 1ms); }, 2000));
    // Reads one after another while at least this many frames run.
    constexpr int kReads = 20;
    constexpr uint64_t kFrames = 30;
    std::atomic<int> answered{0};
    std::atomic<bool> readerDone{false}, enough{false};
    std::vector<std::string> replies;
    std::vector<AmigaEmulator::CpuState> edges;
    AmigaEmulator::CpuState cpu;
    ASSERT_TRUE(view.GetEmulator().GetCpuState(cpu));
    edges.push_back(cpu);
    std::thread reader([&] {
        while (!enough) {
            std::string reply;
            if (!gdb.Send(Client::Packet("g")) || !gdb.WaitForPacket(reply, 60s)) break;
            replies.push_back(reply);
            ++answered;
        }
        readerDone = true;
    });
    const uint64_t firstFrame = view.GetEmulator().GetTotalFrames();
    while (!readerDone && view.GetEmulator().GetTotalFrames() < firstFrame + 20000) {
        wiring->CloseReads();
        view.StepEmulator();
        if (view.GetEmulator().GetCpuState(cpu)) edges.push_back(cpu);
        wiring->OpenReads();
        if (answered >= kReads && view.GetEmulator().GetTotalFrames() >= firstFrame + kFrames) enough = true;
        std::this_thread::sleep_for(1ms);
    }
    enough = true;
    reader.join();
    ASSERT_GE(answered.load(), kReads) << "reads of the running machine waited for the queue's turn";
    EXPECT_FALSE(view.IsPaused());
    EXPECT_GE(view.GetEmulator().GetTotalFrames(), firstFrame + kFrames) << "the machine did not run";
    // Each answer: D0-D7, A0-A7, SR, PC as eight hex digits each, most significant first.
    for (const std::string& reply : replies) {
        ASSERT_GE(reply.size(), 18u * 8u) << reply;
        std::array<uint32_t, 18> values{};
        for (size_t i = 0; i < 18; ++i) values[i] = uint32_t(std::stoul(reply.substr(i * 8, 8), nullptr, 16));
        const bool anEdge = std::any_of(edges.begin(), edges.end(), [&](const AmigaEmulator::CpuState& edge) {
            for (size_t i = 0; i < 8; ++i)
                if (edge.d[i] != values[i] || edge.a[i] != values[8 + i]) return false;
            return edge.sr == values[16] && edge.pc == values[17];
        });
        EXPECT_TRUE(anEdge) << "registers no frame ended with: " << reply.substr(0, 18 * 8);
    }
}

}  // namespace
