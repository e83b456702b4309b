// gdb-multiarch stepping and running backwards on the running Amiga: AROS runs disk_programs/gdbtest.c,
// the frame timeline records every frame as the program records it, and a batch GDB session steps
// forward twenty instructions logging $pc and $d0, steps back twenty with reverse-stepi (the pairs must
// come back in reverse order), and runs back with reverse-continue from a breakpoint's second hit to
// its first (the registers must be those GDB showed at the first). On disk_programs/beamctr.c, which
// counts and reads the beam at every count, 500 steps over a frame's end are retraced backwards on a
// busy host, and steps from a recorded frame's start go as that frame went wherever the machine stood
// before; from a breakpoint late in a frame, the stops of continues to it and the steps back after
// each land where the steps forward went. The first steps back after a run, from its stop, bring back
// the whole machine, what gdb reads and the picture shown as the live steps forward left them, also on
// disk_programs/paintctr.c, which changes the picture and a page of RAM at every count. What GDB itself
// prints is the truth; the frame loop is the program's, so a long reverse move goes on over frames and
// never holds one.
// A state the tools save after steps and steps back, part-way through a frame, loads as the machine
// gdb read at the save. A watchpoint on the program's counter stops a continue after every reverse
// move at the write it stopped at before, with the values gdb showed then, and a reverse continue
// with only the watchpoint runs back to before each earlier write; a gdb killed while the machine
// runs leaves none of its breakpoints and watchpoints behind. The step back right after a continue,
// prepared at the stop or given up for a read that came meanwhile, lands where the live run stood; it
// and the step forward after it cost gdb no more round trips than their stop replies leave it to make.

#include "app/GdbTargetWiring.h"
#include "core/debug/BreakpointMachineLink.h"
#include "core/debug/BreakpointRegistry.h"
#include "core/debug/EmulatorStateStore.h"
#include "core/debug/FrameTimeline.h"
#include "core/settings/UserPreferences.h"
#include "emulator/AmigaEmulator.h"
#include "emulator/CpuRegisterCatalog.h"
#include "emulator/DebugRecords.h"
#include "mcp_tools/McpHost.h"
#include "mcp_tools/McpToolHandler.h"
#include "servers/GdbServer.h"
#include "tests/amigacore/BusyCores.h"
#include "tests/amigacore/ProgramBoot.h"
#include "tests/disk/TestImages.h"
#include "tests/gfx/LevelLogCapture.h"
#include "tests/servers/GdbBatchRun.h"
#include "tests/servers/GdbTestClient.h"
#include "ui/emulator/EmulatorView.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <regex>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using vsl::testing::CommandOutput;

using vsl::testing::BusyCores;

// The beam's line in a snap whose last word is VPOSR and VHPOSR.
uint32_t BeamLine(const std::string& snap)
{
    const uint32_t beam = uint32_t(std::stoul(snap.substr(snap.rfind(' ') + 1), nullptr, 16));
    return ((beam >> 16) & 1) << 8 | (beam >> 8 & 0xFF);
}

class GdbReverseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string programs = VSL_DISK_PROGRAMS;
        const std::string program = Program();
        if (const std::string missing = vsl::testing::ArosProgramsMissing(programs, {program}); !missing.empty())
            GTEST_SKIP() << missing;
        if (CommandOutput("command -v gdb-multiarch").empty()) GTEST_SKIP() << "gdb-multiarch is not installed";
        elf = programs + "/" + program + ".elf";
        const std::string failed = vsl::testing::BootProgram(
            view, programs, program,
            [this](const std::string& line) {
                places.Read(line);
                serialSaid += line + "\n";
            },
            [this] { return places.rounds >= 2; }, 4000, Model());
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
        ops.debuggerOpen = [this] { return debuggerShown; };
        timeline.Init(std::move(ops), &prefs);
        view.SetOnBeforeResume([this] { timeline.ReleaseMachine(); });
        view.GetEmulator().SetOnFrameCompleted([this](uint64_t frame) { timeline.RecordFrame(frame); });
        view.TogglePause();
        wiring = std::make_unique<vsl::core::GdbTargetWiring>(&view, &registry);
        wiring->SetFrameTimeline(&timeline);
        server.SetTargetOps(wiring->MakeOps(&server));
        wiring->WireStops(server);
        ASSERT_TRUE(server.Start(0)) << server.LastError();
    }
    void TearDown() override { server.Stop(); }
    // gdb continues from a breakpoint's first hit to its second, runs back to the first (the registers
    // `info` prints, those `names` matches, must be those it showed there), steps forward twenty
    // instructions and back twenty with reverse-stepi (the PC and D0 must come back in reverse order),
    // and runs back to the oldest recorded point.
    void RetraceStepsAndFindTheFirstHit(const std::string& names, const std::string& info);
    // gdb stops at the first instruction of the level 3 interrupt's handler (the vector at the address
    // `vector` gives), steps ten instructions in it and back with reverse-stepi, and one more back.
    void RetraceAHandler(const std::string& vector);
    // gdb halts the program and steps, and steps back with the tools writing memory between its steps;
    // the tools save a state, write a marker, gdb steps on and the tools load the state: what gdb reads
    // then (every register, all RAM) is what it read at the save, and a step back finds no past there.
    void SaveAndLoadGiveBackTheMachineGdbRead();
    // gdb watches the program's counter and continues to its write; after each reverse move (and
    // again with a breakpoint after the write set as well) a continue stops at that write with the
    // same old and new values; reverse-continue with only the watchpoint lands before the latest
    // write it watches, and before the one of the round before when asked again.
    void WatchStopsAfterEveryReverseMove();
    // gdb killed while the machine runs with a watchpoint and a breakpoint set leaves nothing in the
    // registry or the core, and the next session's watchpoint is accepted and stops at the write.
    void AKilledClientLeavesNothingBehind();
    // Where the program's code ends in memory: its text section, placed where the program was loaded
    // (the loop a test looks for lies past the start-up glue, however long that grows).
    uint32_t ProgramEnd() const
    {
        const std::map<std::string, uint32_t> link = vsl::testing::ElfAddresses(elf);
        std::istringstream sections(CommandOutput("m68k-linux-gnu-objdump -h " + elf));
        static const std::regex kText(R"(^\s*\d+\s+\.text\s+([0-9a-f]+)\s)");
        uint32_t size = 0;
        for (std::string line; std::getline(sections, line);) {
            std::smatch match;
            if (std::regex_search(line, match, kText)) size = uint32_t(std::stoul(match[1], nullptr, 16));
        }
        return places.base - (link.at("_start") - link.at("section.text")) + size;
    }
    // The script's in_program(): whether the PC lies in the program's code.
    std::string InProgramScript() const
    {
        return fmt::format("def in_program():\n    pc = int(gdb.parse_and_eval('$pc')) & 0xffffff\n"
                           "    return {} <= pc < {}\n",
                           places.base, ProgramEnd());
    }
    // The script's opening with the ELF's symbols placed where the program was loaded.
    std::string SymbolScript()
    {
        const std::map<std::string, uint32_t> link = vsl::testing::ElfAddresses(elf);
        const uint32_t text = places.base - (link.at("_start") - link.at("section.text"));
        const uint32_t data = places.bytes - (link.at("gdbBytes") - link.at("section.data"));
        const uint32_t bss = places.counter - (link.at("gdbCounter") - link.at("section.bss"));
        return fmt::format("end\nadd-symbol-file {} {:#x} -s .data {:#x} -s .bss {:#x}\npython\n", elf, text, data,
                           bss);
    }
    // gdb sends register blocks with maintenance packets: each malformed one is refused with nothing
    // changed, a whole one writes every register, and gdb's own block (its P packet switched off)
    // writes the register it sets; 'g' and the core's registers read back what was written.
    void WriteRegisterBlocks();
    // Notes each round the program says in `rounds` and runs frames until the timeline holds some;
    // where the program's Tick lies, 0 when its symbols or the recording are missing.
    uint32_t RecordRounds(std::vector<unsigned long>& rounds)
    {
        view.GetEmulator().SetOnSerialLine([this, &rounds](const std::string& line) {
            places.Read(line);
            if (line.rfind("gdbtest: round ", 0) == 0) rounds.push_back(std::stoul(line.substr(15), nullptr, 16));
        });
        const std::map<std::string, uint32_t> link = vsl::testing::ElfSymbols(elf);
        if (!link.count("Tick") || !link.count("_start")) return 0;
        for (int i = 0; i < 100; ++i) Frame();
        if (timeline.Stats().frameCount < 5) return 0;
        return places.base + (link.at("Tick") - link.at("_start"));
    }
    // The program went on to at least `least` rounds, each said once, in order.
    static void ExpectRoundsOnce(const std::vector<unsigned long>& rounds, size_t least)
    {
        ASSERT_GE(rounds.size(), least) << "the program did not go on";
        for (size_t i = 1; i < rounds.size(); ++i)
            ASSERT_EQ(rounds[i], rounds[i - 1] + 1) << "round " << rounds[i] << " said after round " << rounds[i - 1];
    }
    // The program AROS runs: it prints its places and its rounds as the GDB test program does.
    virtual std::string Program() const { return "gdbtest"; }
    // The machine's preset; none for the core's own Amiga 500.
    virtual std::optional<vsl::AmigaModel> Model() const { return std::nullopt; }

    // gdb-multiarch on a script while the program's frames go on; what it printed, empty when it did
    // not finish.
    std::string RunGdb(const fs::path& script, const fs::path& output)
    {
        const vsl::testing::GdbBatchResult run = vsl::testing::RunGdbBatch(script, output, 15min, [&] { Frame(); });
        if (!run.ended) ADD_FAILURE() << "gdb did not finish; it said:\n" << run.said;
        return run.ended ? run.said : std::string();
    }

    // The start of a GDB script that connects and defines snap(tag), which prints the tag, every
    // register and the words read at each (address, size) of `reads` (Python pairs; `sp` names the
    // stack pointer's place), and gives back the last word.
    std::string SnapScript(const std::string& reads)
    {
        return "set pagination off\nset confirm off\nset architecture m68k\nset endian big\n"
               "target remote 127.0.0.1:" +
               std::to_string(server.BoundPort()) +
               "\npython\n"
               "import os, time\n"
               "inferior = gdb.selected_inferior()\n"
               "names = ['pc', 'ps'] + ['d%d' % i for i in range(8)] + ['a%d' % i for i in range(6)] + ['fp', 'sp']\n"
               "def snap(tag):\n"
               "    words = ['%08x' % (int(gdb.parse_and_eval('$' + n)) & 0xffffffff) for n in names]\n"
               "    sp = int(gdb.parse_and_eval('$sp')) & 0xffffff\n"
               "    for at, size in (" +
               reads +
               "):\n"
               "        words.append(bytes(inferior.read_memory(at, size)).hex())\n"
               "    print(tag + ' ' + ' '.join(words))\n"
               "    return words[-1]\n";
    }

    // The start of a GDB script that connects and opens its Python part, which defines ask(text):
    // gdb asks the test by a file and waits for the answer's file, which `answer` gives between two
    // frames (set as eachFrame), one question at a time; and packet(text), which sends a packet as it
    // stands and gives back the reply.
    std::string AskingScript(const std::function<std::string(const std::string&)>& answer)
    {
        const std::string asked = (dir.Path() / "ask").string(), answered = (dir.Path() / "answer").string();
        eachFrame = [answer, asked, answered, last = std::make_shared<std::string>()] {
            std::stringstream text;
            text << std::ifstream(asked).rdbuf();
            const std::string question = text.str();
            const size_t number = question.find('\n');
            if (number == std::string::npos || question.substr(0, number) == *last) return;
            *last = question.substr(0, number);
            std::ofstream(answered + ".new") << *last << "\n" << answer(question.substr(number + 1));
            fs::rename(answered + ".new", answered);
        };
        return fmt::format("set pagination off\nset confirm off\nset architecture m68k\nset endian big\n"
                           "target remote 127.0.0.1:{}\n"
                           "python\n"
                           "import os, time\n"
                           "inferior = gdb.selected_inferior()\n"
                           "asked = [0]\n"
                           "def ask(text):\n"
                           "    asked[0] += 1\n"
                           "    open('{asked}.new', 'w').write('%d\\n%s' % (asked[0], text))\n"
                           "    os.rename('{asked}.new', '{asked}')\n"
                           "    while True:\n"
                           "        try:\n"
                           "            number, said = open('{answered}').read().split('\\n', 1)\n"
                           "            if int(number) == asked[0]:\n"
                           "                return said\n"
                           "        except (OSError, ValueError):\n"
                           "            pass\n"
                           "        time.sleep(0.005)\n"
                           "def packet(text):\n"
                           "    said = gdb.execute('maintenance packet ' + text, to_string=True)\n"
                           "    return said[said.index('received: \"') + 11:].strip().rstrip('\"')\n",
                           server.BoundPort(), fmt::arg("asked", asked), fmt::arg("answered", answered));
    }

    // Runs a script AskingScript began (its Python part still open) to its end and detaches; what gdb
    // printed, empty when it did not finish.
    std::string RunAsking(const std::string& text, const std::string& name)
    {
        const fs::path script = dir.Path() / (name + ".gdb"), output = dir.Path() / (name + ".out");
        std::ofstream(script) << text << "end\ndetach\n";
        const std::string said = RunGdb(script, output);
        eachFrame = nullptr;
        EXPECT_EQ(said.find("Traceback"), std::string::npos) << "gdb's Python failed:\n" << said.substr(0, 6000);
        return said;
    }

    // The snapshots snap() printed, tagged F (steps forward) and R (steps back), in order.
    static void SplitSnaps(const std::string& said, std::vector<std::string>& forward,
                           std::vector<std::string>& backward)
    {
        static const std::regex kSnap(R"(([FR]) ([0-9a-f ]+))");
        for (std::sregex_iterator it(said.begin(), said.end(), kSnap), end; it != end; ++it)
            ((*it)[1] == "F" ? forward : backward).push_back((*it)[2].str());
    }

    // One displayed frame of the program, with the longest time the GDB turn took.
    void Frame()
    {
        FrameWithTheGateClosed();
        wiring->OpenReads();
        if (eachFrame) eachFrame();
        std::this_thread::sleep_for(2ms);
    }
    // The UI thread's GDB turn and the machine's frame, the gate closed and left so.
    void FrameWithTheGateClosed()
    {
        wiring->CloseReads();
        const auto start = std::chrono::steady_clock::now();
        wiring->BeforeMachineFrame(server, std::chrono::microseconds(6000));
        longestTurn = std::max(longestTurn, std::chrono::steady_clock::now() - start);
        timeline.UpdateSettings();
        view.StepEmulator();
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
    // Every serial line the program said since it started, one a line.
    std::string serialSaid;
    std::chrono::steady_clock::duration longestTurn{};
    // Run after each frame, when set.
    std::function<void()> eachFrame;
    // Sends a packet and runs the program's frames until the server answers; the answer, empty when none
    // came.
    std::string Answer(vsl::testing::Client& gdb, const std::string& packet)
    {
        EXPECT_TRUE(gdb.Send(vsl::testing::Client::Packet(packet)));
        std::string payload;
        for (int frame = 0; frame < 3000; ++frame) {
            if (gdb.WaitForPacket(payload, 2ms)) return payload;
            Frame();
        }
        ADD_FAILURE() << "no answer to " << packet << "; seen " << gdb.Seen();
        return {};
    }
    // The PC in a "g" read's answer (0 when the read failed), and that of a read made now.
    static uint32_t PcOf(const std::string& read)
    {
        return read.size() >= 18 * 8 ? uint32_t(std::stoul(read.substr(17 * 8, 8), nullptr, 16)) : 0u;
    }
    uint32_t ReadPc(vsl::testing::Client& gdb) { return PcOf(Answer(gdb, "g")); }
    // gdb's continue from a breakpoint it stands at, packet by packet as gdb sends them: the breakpoint
    // taken out, a step over it, the breakpoint put back and the continue, with `turns` of the UI
    // thread's turns between each of gdb's packets (the time a slow gdb leaves it). The registers the
    // continue's stop left, as "g" reads them; empty when a packet went wrong.
    std::string ContinueOverBreakpoint(vsl::testing::Client& gdb, uint32_t address, int turns)
    {
        const std::string breakpoint = fmt::format("{:x},2", address);
        const auto send = [&](const std::string& packet) {
            for (int turn = 0; turn < turns; ++turn) Frame();
            return Answer(gdb, packet);
        };
        if (send("z0," + breakpoint) != "OK") return {};
        // The step's reply carries the PC (register 0x11), as gdb takes it: no read between.
        const std::string step = send("vCont;s");
        const size_t pcAt = step.find(";11:");
        if (step.substr(0, 3) != "T05" || pcAt == std::string::npos) return {};
        const uint32_t stepped = uint32_t(std::stoul(step.substr(pcAt + 4, 8), nullptr, 16));
        EXPECT_NE(stepped, address) << "the step did not leave the breakpoint";
        if (send("Z0," + breakpoint) != "OK" || send("vCont;c").substr(0, 3) != "T05") return {};
        const std::string registers = Answer(gdb, "g");
        const uint32_t pc = PcOf(registers);
        EXPECT_EQ(pc, address) << "the continue stopped at " << std::hex << pc << ", where the step over the "
                               << "breakpoint left the machine at " << stepped << "?";
        return registers;
    }
    // Whether a CPU or Disassembly window is open, as the timeline asks before it records.
    bool debuggerShown = true;
};

void GdbReverseTest::RetraceStepsAndFindTheFirstHit(const std::string& names, const std::string& info)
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
                          << "echo ==hit1\\n\n"
                          << info << "continue\necho ==hit2\\n\n"
                          << info << "reverse-continue\necho ==back\\n\n"
                          << info << "delete\n"
                          << "printf \"F %x %x\\n\", $pc, $d0\n"
                          << "python\nfor i in range(20):\n    gdb.execute('stepi')\n"
                          << "    gdb.execute('printf \"F %x %x\\\\n\", $pc, $d0')\n"
                          << "for i in range(20):\n    gdb.execute('reverse-stepi')\n"
                          << "    gdb.execute('printf \"R %x %x\\\\n\", $pc, $d0')\nend\n"
                          // An address the recorded frames never ran: back through all of them to the
                          // oldest recorded point, which GDB calls the end of the history.
                          << "break *" << neverRun << "\nreverse-continue\necho ==oldest\\n\n"
                          << "detach\n";
    const std::string said = RunGdb(script, output);
    ASSERT_FALSE(said.empty()) << "gdb did not finish";

    const auto section = [&said](const std::string& name) {
        const size_t at = said.find("==" + name + "\n");
        if (at == std::string::npos) return std::string();
        const size_t end = said.find("==", at + 2);
        return said.substr(at + name.size() + 3, end == std::string::npos ? std::string::npos : end - at);
    };
    const auto registers = [&names](const std::string& text) {
        std::string values;
        const std::regex kRegister("(\\n|^)(" + names + ")\\s+(0x[0-9a-f]+)");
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

TEST_F(GdbReverseTest, ReverseStepiRetracesTheStepsAndReverseContinueFindsTheFirstHit)
{
    RetraceStepsAndFindTheFirstHit("d[0-7]|a[0-5]|fp|sp|ps|pc", "info registers\n");
}

// An interrupt handler the forward run entered: GDB continues to a breakpoint on the first
// instruction of AROS's level 3 interrupt handler (the vector the machine's own table holds at $6C,
// read by GDB), steps ten instructions inside it logging every register and the words at the stack
// pointer, then steps back ten with reverse-stepi: each step back shows what the step forward showed,
// inside the handler, and one more step back leaves it for the flow it interrupted (whose interrupt
// mask let the interrupt in).
void GdbReverseTest::RetraceAHandler(const std::string& vector)
{
    for (int i = 0; i < 60; ++i) Frame();
    ASSERT_GE(timeline.Stats().frameCount, 5u) << "the timeline did not record";
    const fs::path script = dir.Path() / "handler.gdb", output = dir.Path() / "handler.out";
    std::ofstream(script) << SnapScript("(sp, 8),") << "handler = int(gdb.parse_and_eval('*(unsigned int *)(" << vector
                          << ")')) & 0xffffff\n"
                             "print('VECTOR3 %08x' % handler)\n"
                             "gdb.execute('break *0x%x' % handler)\n"
                             "gdb.execute('continue')\n"
                             "gdb.execute('delete')\n"
                             "snap('F')\n"
                             "for i in range(10):\n"
                             "    gdb.execute('stepi')\n"
                             "    snap('F')\n"
                             "for i in range(11):\n"
                             "    gdb.execute('reverse-stepi')\n"
                             "    snap('R')\n"
                             "end\n"
                             "detach\n";
    const std::string said = RunGdb(script, output);
    ASSERT_FALSE(said.empty()) << "gdb did not finish";
    std::smatch found;
    ASSERT_TRUE(std::regex_search(said, found, std::regex("VECTOR3 ([0-9a-f]{8})"))) << said;
    const std::string handler = found[1];
    std::vector<std::string> forward, backward;
    SplitSnaps(said, forward, backward);
    ASSERT_EQ(forward.size(), 11u) << said;
    ASSERT_EQ(backward.size(), 11u) << said;
    ASSERT_EQ(forward[0].substr(0, 8), handler) << "the run did not stop at the handler:\n" << said;
    for (size_t i = 0; i < 10; ++i) EXPECT_EQ(backward[i], forward[9 - i]) << "reverse step " << i + 1 << "\n" << said;
    // Out of the handler, into the flow the interrupt came from: its mask let a level 3 interrupt in.
    EXPECT_NE(backward[10].substr(0, 8), handler) << said;
    const unsigned long ps = std::stoul(backward[10].substr(9, 8), nullptr, 16);
    EXPECT_LT((ps >> 8) & 7, 3u) << said;
}

TEST_F(GdbReverseTest, ReverseStepiRetracesAnInterruptHandlerTheRunEntered)
{
    RetraceAHandler("0x6c");
}

// Each stop a watch script printed: what gdb said of it (its lines since the stop before, on one
// line), then "STOP <tag>|<pc>|<counter>".
struct WatchStop {
    std::string pc;
    uint32_t counter = 0;
    std::string said;
    // gdb's report of the watchpoint: "<old> <new>", empty when it reported none.
    std::string Values() const
    {
        std::smatch found;
        static const std::regex kReport(R"(Hardware watchpoint \d+: gdbCounter Old value = (\d+) New value = (\d+))");
        if (!std::regex_search(said, found, kReport)) return {};
        return found[1].str() + " " + found[2].str();
    }
};

std::map<std::string, WatchStop> WatchStops(const std::string& said)
{
    std::map<std::string, WatchStop> stops;
    static const std::regex kStop(R"(STOP ([^|\n]+)\|([0-9a-f]{8})\|(\d+))");
    size_t from = 0;
    for (std::sregex_iterator it(said.begin(), said.end(), kStop), end; it != end; ++it) {
        std::istringstream words(said.substr(from, size_t(it->position()) - from));
        std::string text, word;
        while (words >> word) text += (text.empty() ? "" : " ") + word;
        stops[(*it)[1].str()] = {(*it)[2].str(), uint32_t(std::stoul((*it)[3].str())), text};
        from = size_t(it->position() + it->length());
    }
    return stops;
}

void GdbReverseTest::WatchStopsAfterEveryReverseMove()
{
    for (int i = 0; i < 100; ++i) Frame();
    ASSERT_GE(timeline.Stats().frameCount, 5u) << "the timeline did not record";
    const fs::path script = dir.Path() / "watch.gdb", output = dir.Path() / "watch.out";
    std::ofstream(script) << SnapScript("") << SymbolScript()
                          << "def stop(tag, command):\n"
                             "    gdb.execute(command)\n"
                             "    pc = int(gdb.parse_and_eval('$pc')) & 0xffffffff\n"
                             "    value = int(gdb.parse_and_eval('gdbCounter'))\n"
                             "    print('STOP %s|%08x|%d' % (tag, pc, value))\n"
                             "moves = ['reverse-stepi', 'reverse-stepi 3', 'reverse-step', 'reverse-next', "
                             "'reverse-finish']\n"
                             "gdb.execute('watch gdbCounter')\n"
                             "stop('first', 'continue')\n"
                             "for move in moves:\n"
                             "    stop('back ' + move, move)\n"
                             "    stop('again ' + move, 'continue')\n"
                             // A breakpoint after the write, where Tick returns to.
                             "gdb.execute('break *%d' % gdb.newest_frame().older().pc())\n"
                             "for move in moves:\n"
                             "    stop('back+ ' + move, move)\n"
                             "    stop('again+ ' + move, 'continue')\n"
                             "stop('break', 'continue')\n"
                             "gdb.execute('delete 2')\n"
                             // Only the watchpoint: back before the latest write, then the round's before.
                             "stop('rc1', 'reverse-continue')\n"
                             "stop('rc2', 'reverse-continue')\n"
                             "stop('forward', 'continue')\n"
                             // Back over that write and a step forward over it: the step names the watch,
                             // and the continue after it goes on to the next write.
                             "stop('step back', 'reverse-stepi')\n"
                             "stop('step over', 'stepi')\n"
                             "stop('next write', 'continue')\n"
                             "gdb.execute('delete')\n"
                             // A watched byte no recorded frame wrote: back to the oldest recorded point.
                             "gdb.execute('watch gdbBytes[3]')\n"
                             "stop('none', 'reverse-continue')\n"
                             "end\n"
                             "detach\n";
    const std::string said = RunGdb(script, output);
    ASSERT_FALSE(said.empty()) << "gdb did not finish";
    EXPECT_EQ(said.find("Traceback"), std::string::npos) << said;
    std::map<std::string, WatchStop> stops = WatchStops(said);
    const WatchStop first = stops["first"];
    ASSERT_FALSE(first.Values().empty()) << said;
    const uint32_t oldValue = uint32_t(std::stoul(first.Values())), newValue = first.counter;
    ASSERT_EQ(first.Values(), std::to_string(oldValue) + " " + std::to_string(newValue)) << said;
    for (const std::string move :
         {"reverse-stepi", "reverse-stepi 3", "reverse-step", "reverse-next", "reverse-finish"}) {
        for (const std::string mark : {"", "+"}) {
            SCOPED_TRACE(move + mark);
            // Going back over the write, gdb hears of it as going forward: the value goes back.
            const WatchStop& back = stops["back" + mark + " " + move];
            EXPECT_EQ(back.counter, oldValue) << "the move did not go back before the write";
            EXPECT_EQ(back.Values(), std::to_string(newValue) + " " + std::to_string(oldValue)) << back.said;
            const WatchStop& again = stops["again" + mark + " " + move];
            EXPECT_EQ(again.Values(), first.Values()) << again.said;
            EXPECT_EQ(again.pc, first.pc) << again.said;
            EXPECT_EQ(again.counter, newValue);
        }
    }
    EXPECT_NE(stops["break"].said.find("Breakpoint 2"), std::string::npos) << stops["break"].said;
    EXPECT_EQ(stops["break"].counter, newValue);
    // Back before the write: the machine as the step back from it shows it, gdb naming the watchpoint.
    const WatchStop& rc1 = stops["rc1"];
    EXPECT_EQ(rc1.counter, oldValue) << said;
    EXPECT_EQ(rc1.pc, stops["back reverse-stepi"].pc) << rc1.said;
    EXPECT_EQ(rc1.Values(), std::to_string(newValue) + " " + std::to_string(oldValue)) << rc1.said;
    EXPECT_EQ(rc1.said.find("no breakpoints"), std::string::npos) << rc1.said;
    EXPECT_EQ(stops["rc2"].Values(), std::to_string(oldValue) + " " + std::to_string(oldValue - 2))
        << stops["rc2"].said;
    EXPECT_EQ(stops["rc2"].counter, oldValue - 2) << stops["rc2"].said;
    EXPECT_EQ(stops["rc2"].pc, rc1.pc) << stops["rc2"].said;
    EXPECT_EQ(stops["forward"].Values(), std::to_string(oldValue - 2) + " " + std::to_string(oldValue))
        << stops["forward"].said;
    const std::string earlier = std::to_string(oldValue - 2) + " " + std::to_string(oldValue);
    EXPECT_EQ(stops["step back"].Values(), std::to_string(oldValue) + " " + std::to_string(oldValue - 2))
        << stops["step back"].said;
    EXPECT_EQ(stops["step over"].Values(), earlier) << stops["step over"].said;
    EXPECT_EQ(stops["step over"].pc, stops["forward"].pc);
    EXPECT_EQ(stops["next write"].Values(), first.Values()) << stops["next write"].said;
    EXPECT_EQ(stops["next write"].pc, first.pc);
    EXPECT_NE(stops["none"].said.find("No more reverse-execution history."), std::string::npos) << stops["none"].said;
}

TEST_F(GdbReverseTest, AWatchpointStopsAContinueAfterEveryReverseMoveAndAReverseContinueRunsBackToItsWrites)
{
    WatchStopsAfterEveryReverseMove();
}

void GdbReverseTest::AKilledClientLeavesNothingBehind()
{
    for (int i = 0; i < 20; ++i) Frame();
    const fs::path running = dir.Path() / "running";
    const fs::path script = dir.Path() / "killed.gdb", output = dir.Path() / "killed.out";
    // A watched byte the program never writes and a breakpoint on its first instruction, which never
    // runs again: gdb's continue runs on until gdb dies.
    std::ofstream(script) << SnapScript("") << "end\n"
                          << fmt::format("watch *(unsigned char *){:#x}\nbreak *{:#x}\nshell touch {}\ncontinue\n",
                                         places.bytes + 3, places.base, running.string());
    const vsl::testing::GdbBatchResult run = vsl::testing::RunGdbBatch(
        script, output, 5min, [&] { Frame(); },
        [&] {
            return fs::exists(running) && registry.Entries().size() == 2 && !view.IsPaused() &&
                   server.IsClientConnected();
        });
    ASSERT_TRUE(run.killed) << "gdb did not get to its continue:\n" << run.said;
    for (int i = 0; i < 2000 && (server.IsClientConnected() || !registry.Entries().empty()); ++i) Frame();
    EXPECT_TRUE(registry.Entries().empty()) << "the dead client's breakpoints or watchpoints stayed";
    std::string watches, breakpoints;
    ASSERT_TRUE(view.GetEmulator().ExecuteDebugCommand("w", watches));
    ASSERT_TRUE(view.GetEmulator().ExecuteDebugCommand("fl", breakpoints));
    EXPECT_NE(watches.find("No watches."), std::string::npos) << watches;
    EXPECT_EQ(breakpoints.find(fmt::format("{:08X}", places.base)), std::string::npos) << breakpoints;
    EXPECT_FALSE(view.IsPaused()) << "the machine stopped without a client";

    // The next session's watchpoints, one where the dead client's was, are taken, and the program's
    // write stops its continue.
    const fs::path next = dir.Path() / "next.gdb", nextOutput = dir.Path() / "next.out";
    std::ofstream(next) << SnapScript("") << "end\n"
                        << fmt::format("watch *(unsigned char *){:#x}\nwatch *(unsigned int *){:#x}\ncontinue\n"
                                       "delete\ndetach\n",
                                       places.bytes + 3, places.counter);
    const std::string said = RunGdb(next, nextOutput);
    EXPECT_EQ(said.find("Could not insert"), std::string::npos) << said;
    EXPECT_TRUE(std::regex_search(said, std::regex(R"(Old value = \d+\s+New value = \d+)"))) << said;
    EXPECT_TRUE(registry.Entries().empty());
}

TEST_F(GdbReverseTest, AClientKilledWhileTheMachineRunsLeavesNoBreakpointOrWatchpointBehind)
{
    AKilledClientLeavesNothingBehind();
}

void GdbReverseTest::SaveAndLoadGiveBackTheMachineGdbRead()
{
    for (int i = 0; i < 100; ++i) Frame();
    ASSERT_GE(timeline.Stats().frameCount, 5u) << "the timeline did not record";
    vsl::AmigaEmulator& emulator = view.GetEmulator();
    ASSERT_TRUE(emulator.IsStateCaptureEnabled()) << "the frame starts are not captured";

    // The tools as the program serves them: on the UI thread between frames, over the named states; a
    // load begins the time line anew, as in the program.
    vsl::core::EmulatorStateStore store(dir.Path() / "states");
    store.SetOnStateLoaded([this](const std::string&) { timeline.Clear(); });
    vsl::core::McpHost host;
    host.getEmulator = [this] { return &view.GetEmulator(); };
    host.stateStore = &store;
    vsl::core::McpToolHandler tools{std::move(host)};
    // gdb's Python asks for one tool call at a time.
    int calls = 0;
    const std::string opening = AskingScript([&](const std::string& question) {
        ++calls;
        const nlohmann::json call = nlohmann::json::parse(question, nullptr, false);
        if (call.is_discarded()) return std::string("{}");
        return tools.Handle(call.value("name", ""), call["args"]).dump();
    });

    // All RAM, region by region, as gdb reads it; the scratch words the tools write, at the top of chip RAM.
    std::string regions;
    uint32_t chipEnd = 0;
    for (const vsl::AmigaEmulator::MemoryRegion& region : emulator.GetMemoryRegions()) {
        if (!region.writable || region.host == nullptr) continue;
        regions += fmt::format("({}, {}), ", region.base, region.size);
        if (region.base == 0) chipEnd = region.size;
    }
    ASSERT_GE(chipEnd, 0x80000u) << regions;
    const uint32_t scratch = chipEnd - 0x2000, marker = chipEnd - 0x1000;
    constexpr int kWrites = 272;
    std::ostringstream script;
    script << opening << "import hashlib, json\n"
           << "regions = [" << regions << "]\n"
           << "def tool(name, args):\n"
           << "    said = json.loads(ask(json.dumps({'name': name, 'args': args})))\n"
           // Whatever the tool did, gdb reads the machine afresh.
           << "    gdb.execute('maintenance flush register-cache', to_string=True)\n"
           << "    gdb.execute('maintenance flush dcache', to_string=True)\n"
           << "    print('TOOL %s %s' % (name, json.dumps(said, sort_keys=True)))\n"
           << "    return said\n"
           // The place: the 'g' answer, the digest of every 64 KiB of RAM, and the marker's bytes.
           << "def place(tag):\n"
           << "    gdb.execute('maintenance flush register-cache', to_string=True)\n"
           << "    gdb.execute('maintenance flush dcache', to_string=True)\n"
           << "    g = packet('g')\n"
           << "    blocks = []\n"
           << "    for base, size in regions:\n"
           << "        for at in range(base, base + size, 0x10000):\n"
           << "            data = bytes(inferior.read_memory(at, min(0x10000, base + size - at)))\n"
           << "            blocks.append('%x:%s' % (at, hashlib.sha1(data).hexdigest()[:12]))\n"
           << "    mark = bytes(inferior.read_memory(" << marker << ", 16)).hex()\n"
           << "    print('PLACE %s g=%s mark=%s pc=%x ram=%s' % (tag, g, mark, "
              "int(gdb.parse_and_eval('$pc')) & 0xffffffff, "
              "','.join(blocks)))\n"
           << "def round_trip(tag):\n"
           << "    place(tag + 'saved')\n"
           << "    tool('save_state', {'name': tag})\n"
           << "    tool('write_memory', {'addr': " << marker << ", 'hex': 'c0ffee00' * 4})\n"
           << "    for i in range(3):\n"
           << "        gdb.execute('stepi', to_string=True)\n"
           << "    place(tag + 'moved')\n"
           << "    tool('load_state', {'name': tag})\n"
           << "    place(tag + 'loaded')\n"
           << "for i in range(30):\n"
           << "    gdb.execute('stepi', to_string=True)\n"
           // Steps back, the tools writing the scratch words between them.
           << "writes = 0\n"
           << "for i in range(20):\n"
           << "    gdb.execute('reverse-stepi', to_string=True)\n"
           << "    for k in range(" << kWrites / 20 << " + (1 if i < " << kWrites % 20 << " else 0)):\n"
           << "        value = '%08x' % (writes * 2654435761 & 0xffffffff)\n"
           << "        tool('write_memory', {'addr': " << scratch << " + (writes % 64) * 4, 'hex': value})\n"
           << "        writes += 1\n"
           << "print('WRITES %d' % writes)\n"
           << "shown = tool('read_memory', {'addr': " << scratch << ", 'len': 256})['hex'].lower()\n"
           << "read = bytes(inferior.read_memory(" << scratch << ", 256)).hex()\n"
           << "print('AGREE %s' % (shown == read))\n"
           << "print('TOOLPC %s GDBPC %08x' % (tool('get_registers', {})['pc'].lower(), "
              "int(gdb.parse_and_eval('$pc')) & 0xffffffff))\n"
           << "round_trip('back')\n"
           // From the state loaded, thirty steps forward.
           << "for i in range(30):\n"
           << "    gdb.execute('stepi', to_string=True)\n"
           << "round_trip('steps')\n"
           << "try:\n"
           << "    print('BACKAFTERLOAD ' + gdb.execute('reverse-stepi', to_string=True).replace('\\n', ' '))\n"
           << "except gdb.error as failure:\n"
           << "    print('BACKAFTERLOAD ' + str(failure))\n"
           << "place('after')\n";
    const std::string said = RunAsking(script.str(), "states");
    ASSERT_FALSE(said.empty()) << "gdb did not finish";
    EXPECT_NE(said.find("WRITES " + std::to_string(kWrites)), std::string::npos) << said.substr(0, 6000);
    EXPECT_NE(said.find("AGREE True"), std::string::npos) << "gdb and read_memory disagree before the save";
    std::smatch pcs;
    ASSERT_TRUE(std::regex_search(said, pcs, std::regex("TOOLPC ([0-9a-f]+) GDBPC ([0-9a-f]+)"))) << said;
    EXPECT_EQ(pcs[1].str(), pcs[2].str()) << "get_registers and gdb disagree on the PC before the save";
    std::map<std::string, std::string> placesSeen;
    static const std::regex kPlace(R"(PLACE (\w+) (.*))");
    for (std::sregex_iterator it(said.begin(), said.end(), kPlace), end; it != end; ++it)
        placesSeen[(*it)[1].str()] = (*it)[2].str();
    for (const char* tag : {"back", "steps"}) {
        SCOPED_TRACE(tag);
        const std::string saved = placesSeen[std::string(tag) + "saved"],
                          moved = placesSeen[std::string(tag) + "moved"],
                          loaded = placesSeen[std::string(tag) + "loaded"];
        ASSERT_FALSE(saved.empty() || moved.empty() || loaded.empty()) << said.substr(0, 6000);
        EXPECT_NE(moved, saved) << "the marker and the steps after the save changed nothing";
        EXPECT_NE(moved.find("mark=c0ffee00"), std::string::npos) << moved;
        EXPECT_EQ(loaded, saved) << "the state loaded is not the machine gdb read at the save";
    }
    static const std::regex kSaved(R"(TOOL save_state (\{.*\}))"), kLoaded(R"(TOOL load_state (\{.*\}))");
    for (const std::regex& answered : {kSaved, kLoaded}) {
        int oks = 0;
        for (std::sregex_iterator it(said.begin(), said.end(), answered), end; it != end; ++it)
            oks += nlohmann::json::parse((*it)[1].str()).value("ok", false) ? 1 : 0;
        EXPECT_EQ(oks, 2) << said.substr(0, 6000);
    }
    EXPECT_EQ(calls, kWrites + 2 + 2 * 3);
    // The time line begins anew at a load: a step back from there has no past to go to, and leaves the
    // machine where the load put it.
    const size_t back = said.find("BACKAFTERLOAD ");
    ASSERT_NE(back, std::string::npos) << said.substr(0, 6000);
    EXPECT_NE(said.find("Remote failure reply", back), std::string::npos) << said.substr(back, 300);
    EXPECT_EQ(placesSeen["after"], placesSeen["stepsloaded"]) << "a step back after the load moved the machine";
}

TEST_F(GdbReverseTest, SavedStatesAfterStepsAndStepsBackLoadTheMachineGdbRead)
{
    SaveAndLoadGiveBackTheMachineGdbRead();
}

void GdbReverseTest::WriteRegisterBlocks()
{
    for (int i = 0; i < 20; ++i) Frame();
    vsl::AmigaEmulator& emulator = view.GetEmulator();
    // The core's own registers in the 'g' layout, asked for by gdb between two frames.
    const std::string opening = AskingScript([&](const std::string&) {
        vsl::AmigaEmulator::CpuState cpu;
        vsl::core::CpuExtendedState ext;
        std::string text;
        if (emulator.GetCpuState(cpu)) {
            for (const uint32_t value : cpu.d) text += fmt::format("{:08x}", value);
            for (const uint32_t value : cpu.a) text += fmt::format("{:08x}", value);
            text += fmt::format("{:08x}{:08x}", cpu.sr, cpu.pc);
        }
        if (emulator.GetCpuExtState(ext) && ext.cpuModel == 68020) {
            using namespace vsl::core;
            for (const CpuRegId id : {kRegVbr, kRegCacr, kRegCaar, kRegMsp, kRegIsp, kRegSfc, kRegDfc})
                text += fmt::format("{:08x}", uint32_t(ReadCpuRegister(ext, GetCpuRegister(id)).value));
        }
        return text;
    });
    std::ostringstream script;
    script << opening << "def core():\n"
           << "    return ask('registers')\n"
           << "g = packet('g')\n"
           << "count = 25 if len(g) == 200 else 18\n"
           << "words = [int(g[i * 8:i * 8 + 8], 16) for i in range(count)]\n"
           << "print('BEFORE %s CORE %s' % (g, core()))\n"
           // Every register changed: the flags flipped in SR, the PC two bytes on; on the 68020 the
           // stack register A7 is in SR's mode takes A7's value, CACR's enable bit flips, and the function
           // codes take other codes of their three bits.
           << "new = [(w + 0x01010101 * (i + 1)) & 0xffffffff for i, w in enumerate(words)]\n"
           << "new[16] = words[16] ^ 0x1f\n"
           << "new[17] = words[17] + 2\n"
           << "if count == 25:\n"
           << "    new[18] = words[18] + 0x100\n"
           << "    new[19] = words[19] ^ 1\n"
           << "    new[20] = words[20] ^ 0x28\n"
           << "    new[21] = words[21] + 0x10\n"
           << "    new[22] = words[22] + 0x20\n"
           << "    new[23] = (words[23] + 1) & 7\n"
           << "    new[24] = (words[24] + 2) & 7\n"
           << "    if words[16] & 0x2000:\n"
           << "        new[22 if not words[16] & 0x1000 else 21] = new[15]\n"
           << "block = ''.join('%08x' % w for w in new)\n"
           << "tail = '0' * 216 if count == 18 else ''\n"
           << "for name, payload in (('short', block[:-8] + tail), ('over', block + tail + '00000000'),\n"
           << "                      ('odd', block + tail + '0'), ('nothex', block[:-4] + 'zz00' + tail),\n"
           << "                      ('empty', '')):\n"
           << "    print('REFUSED %s %s AFTER %s CORE %s' % (name, packet('G' + payload), packet('g'), core()))\n"
           << "print('WHOLE %s AFTER %s CORE %s SENT %s' % (packet('G' + block + tail), packet('g'), core(), block))\n"
           // gdb's own block: with its P packet off, gdb writes a register by a G of every one.
           << "gdb.execute('maintenance flush register-cache', to_string=True)\n"
           << "gdb.execute('set remote set-register-packet off')\n"
           << "gdb.execute('set $d3 = 0x13572468')\n"
           << "print('GDBSET %s CORE %s' % (packet('g'), core()))\n"
           << "gdb.execute('set remote set-register-packet on')\n"
           << "print('RESTORE %s' % packet('G' + g[:count * 8] + tail))\n";
    const std::string said = RunAsking(script.str(), "block");
    ASSERT_FALSE(said.empty()) << "gdb did not finish";
    std::smatch found;
    ASSERT_TRUE(std::regex_search(said, found, std::regex(R"(BEFORE ([0-9a-fx]+) CORE ([0-9a-f]+))"))) << said;
    const std::string before = found[1], core = found[2];
    const bool cpu020 = before.size() == 200;
    EXPECT_EQ(before.size(), Model() ? 200u : 360u);
    const size_t registers = cpu020 ? 200 : 144;
    EXPECT_EQ(before.substr(0, registers), core) << "gdb and the core disagree before any block";
    int refusals = 0;
    static const std::regex kRefused(R"(REFUSED (\w+) (\w+) AFTER ([0-9a-fx]+) CORE ([0-9a-f]+))");
    for (std::sregex_iterator it(said.begin(), said.end(), kRefused), end; it != end; ++it, ++refusals) {
        SCOPED_TRACE((*it)[1].str());
        EXPECT_EQ((*it)[2].str(), "E16");
        EXPECT_EQ((*it)[3].str(), before) << "gdb reads a register the refused block wrote";
        EXPECT_EQ((*it)[4].str(), core) << "the core holds a register the refused block wrote";
    }
    EXPECT_EQ(refusals, 5) << said.substr(0, 6000);
    ASSERT_TRUE(std::regex_search(said, found,
                                  std::regex(R"(WHOLE (\w+) AFTER ([0-9a-fx]+) CORE ([0-9a-f]+) SENT ([0-9a-f]+))")))
        << said;
    EXPECT_EQ(found[1].str(), "OK");
    const std::string sent = found[4];
    EXPECT_EQ(found[2].str().substr(0, registers), sent) << "gdb reads back another block";
    EXPECT_EQ(found[3].str(), sent) << "the core holds another block";
    for (size_t i = 0; i < registers / 8; ++i)
        EXPECT_NE(sent.substr(i * 8, 8), before.substr(i * 8, 8)) << "register " << i << " was not changed";
    ASSERT_TRUE(std::regex_search(said, found, std::regex(R"(GDBSET ([0-9a-fx]+) CORE ([0-9a-f]+))"))) << said;
    EXPECT_EQ(found[1].str().substr(24, 8), "13572468") << "gdb's block did not set D3";
    EXPECT_EQ(found[1].str().substr(0, 24) + found[1].str().substr(32, registers - 32),
              sent.substr(0, 24) + sent.substr(32))
        << "gdb's block changed other registers";
    EXPECT_EQ(found[2].str(), found[1].str().substr(0, registers));
    EXPECT_NE(said.find("RESTORE OK"), std::string::npos) << said.substr(0, 6000);
}

TEST_F(GdbReverseTest, RegisterBlocksAreWrittenWholeOrRefusedWithNothingChanged)
{
    WriteRegisterBlocks();
}

// The UI thread busy presenting its picture: between two of its turns it holds the machine the way a
// window reads it (the CPU state read over and over, which must not change while held) and then gives
// it up, as a presentation does, running a frame only when a packet waits for it or a reverse move goes
// on. The gate stays closed (also after a frame) until GDB's next packet waits at it, and then opens
// for that one packet only, closing again behind it: a step waiting there makes the turn a hold, in
// which the UI thread reads the machine before it lets the step pass. gdb steps 200 instructions and
// back with reverse-stepi, logging every register and the word at the stack pointer: the steps back
// must show what the steps forward showed, in reverse order; no step may have waited for a frame;
// every step and step back met the gate closed, in a hold, and the hold's reads saw the machine
// unchanged with the step still waiting.
TEST_F(GdbReverseTest, StepsWhileTheUiThreadPresentsNeedNoFrameAndNeverMeetItsReads)
{
    for (int i = 0; i < 100; ++i) Frame();
    ASSERT_GE(timeline.Stats().frameCount, 5u) << "the timeline did not record";
    constexpr int kSteps = 200;
    const fs::path script = dir.Path() / "presenting.gdb", output = dir.Path() / "presenting.out";
    std::ofstream(script) << SnapScript("(sp, 4),") << "snap('F')\n"
                          << "for i in range(" << kSteps << "):\n    gdb.execute('stepi')\n    snap('F')\n"
                          << "for i in range(" << kSteps << "):\n    gdb.execute('reverse-stepi')\n    snap('R')\n"
                          << "end\ndetach\n";
    int queuedFrames = 0, reverseFrames = 0, holds = 0, changedInHold = 0, stepGone = 0;
    const vsl::core::GdbReadGate& gate = wiring->ReadGate();
    // One of the network thread's waits passes the gate, which closes again behind it.
    const auto passOne = [&] {
        const uint64_t passed = gate.Passes();
        wiring->OpenReadsForOne();
        while (gate.Passes() == passed && gate.ReadsWaiting() + gate.ChangesWaiting() > 0) std::this_thread::yield();
    };
    const auto presenting = [&] {
        if (!view.IsPaused()) {
            // A frame of the running machine, until the attach's stop; from the frame that paused it the
            // gate stays closed behind it, as below, so that no step can find it open.
            FrameWithTheGateClosed();
            if (!view.IsPaused()) wiring->OpenReads();
            return;
        }
        const bool pending = server.WaitForPending(std::chrono::steady_clock::now());
        if (pending || wiring->ReverseOwed()) {
            ++(pending ? queuedFrames : reverseFrames);
            // A frame whose end leaves the gate closed: what waits meanwhile passes as in any turn.
            FrameWithTheGateClosed();
            return;
        }
        wiring->CloseReads();
        // GDB's next packet: the state of the gate decides, never the host's time.
        for (;;) {
            if (gate.ChangesWaiting() > 0) break;
            if (gate.ReadsWaiting() > 0) {
                passOne();
                continue;
            }
            if (!server.IsClientConnected() || server.WaitForPending(std::chrono::steady_clock::now())) return;
            std::this_thread::yield();
        }
        vsl::AmigaEmulator::CpuState first, again;
        view.GetEmulator().GetCpuState(first);
        for (int read = 0; read < 200; ++read) {
            view.GetEmulator().GetCpuState(again);
            if (again.pc != first.pc || again.d != first.d || again.a != first.a || again.sr != first.sr)
                ++changedInHold;
        }
        // Still waiting: nothing answered the step while the UI thread held the machine.
        if (gate.ChangesWaiting() == 0) ++stepGone;
        ++holds;
        // The picture's presentation: the machine is GDB's meanwhile.
        passOne();
    };
    const vsl::testing::GdbBatchResult run = vsl::testing::RunGdbBatch(script, output, 15min, presenting);
    ASSERT_TRUE(run.ended) << "gdb did not finish; it said:\n" << run.said;
    std::vector<std::string> forward, backward;
    SplitSnaps(run.said, forward, backward);
    ASSERT_EQ(forward.size(), size_t(kSteps + 1)) << run.said;
    ASSERT_EQ(backward.size(), size_t(kSteps)) << run.said;
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < size_t(kSteps); ++i) {
        if (backward[i] != forward[kSteps - 1 - i] && differing++ == 0) first = i;
    }
    EXPECT_EQ(differing, 0u) << "first at reverse step " << first + 1 << ":\n"
                             << backward[first] << "\nforward showed\n"
                             << forward[kSteps - 1 - first];
    // The attach's stop request and the detach wait for the UI thread; no step does.
    EXPECT_LE(queuedFrames, 4) << "packets waited for a frame while the machine was paused";
    // The gate opens only for one waiting packet at a time: every step and every step back met it
    // closed, in a hold.
    EXPECT_GE(holds, 2 * kSteps) << "steps did not wait at the closed gate";
    EXPECT_EQ(stepGone, 0) << "a step was answered while the UI thread held the machine";
    EXPECT_EQ(changedInHold, 0) << "the machine changed while the UI thread held it";
    RecordProperty("reverse_frames", reverseFrames);
    RecordProperty("holds", holds);
}

// The program that counts and reads the beam at every count: a replay a colour clock or an instruction
// away from the live run shows another count and another beam in its registers.
class GdbReverseBeamTest : public GdbReverseTest {
protected:
    std::string Program() const override { return "beamctr"; }
    // The body of the test below, which the A1200 runs as well.
    void RetraceOverTheFrameEnd();
};

// On a busy host: the machine stops at beam line 310, GDB steps 500 instructions
// forward over the frame's end logging every register, the words at the stack pointer, the program's
// counter and the beam (VPOSR, VHPOSR), then 500 back with reverse-stepi; each step back must show
// what the step forward showed, word for word. The frames run back over are the live run's own.
// Frame numbers count the frames that ran, the stopped one once.
void GdbReverseBeamTest::RetraceOverTheFrameEnd()
{
    ASSERT_NE(places.counter, 0u);
    for (int i = 0; i < 20; ++i) Frame();
    view.GetEmulator().ArmBeamBreak(310, -1);
    const BusyCores load;
    ASSERT_GT(load.Loops(), 0u) << "no busy loops started";
    constexpr int kSteps = 500, kRounds = 1;
    const fs::path script = dir.Path() / "busy.gdb", output = dir.Path() / "busy.out";
    std::ofstream(script) << SnapScript("(sp, 16), (" + std::to_string(places.counter) + ", 4), (0xdff004, 4)")
                          << InProgramScript() << "for round in range(" << kRounds << "):\n"
                          << "    gdb.execute('continue', to_string=True)\n"
                          // A break inside an interrupt handler: its steps go through the handler,
                          // while the steps back step over it as a step over the interrupt would.
                          << "    while not in_program():\n"
                          << "        gdb.execute('stepi', to_string=True)\n"
                          << "    print('==round')\n"
                          << "    snap('F')\n"
                          << "    for i in range(" << kSteps << "):\n"
                          << "        gdb.execute('stepi', to_string=True)\n"
                          << "        snap('F')\n"
                          << "    for i in range(" << kSteps << "):\n"
                          << "        gdb.execute('reverse-stepi', to_string=True)\n"
                          << "        snap('R')\n"
                          << "end\n"
                          << "detach\n";
    const std::string said = RunGdb(script, output);
    ASSERT_FALSE(said.empty());
    std::vector<std::string> rounds;
    for (size_t at = said.find("==round\n"); at != std::string::npos;) {
        const size_t next = said.find("==round\n", at + 8);
        rounds.push_back(said.substr(at + 8, next == std::string::npos ? std::string::npos : next - at - 8));
        at = next;
    }
    ASSERT_EQ(rounds.size(), size_t(kRounds)) << said;
    for (size_t round = 0; round < rounds.size(); ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        std::vector<std::string> forward, backward;
        SplitSnaps(rounds[round], forward, backward);
        ASSERT_EQ(forward.size(), size_t(kSteps + 1)) << rounds[round];
        ASSERT_EQ(backward.size(), size_t(kSteps)) << rounds[round];
        // The last word is VPOSR and VHPOSR: the steps begin on line 310 and end in the next frame.
        const auto line = BeamLine;
        // From line 310 on (stepping out of an interrupt handler the break stopped in can take lines).
        EXPECT_GE(line(forward.front()), 310u) << forward.front();
        EXPECT_LT(line(forward.back()), 310u) << "the steps did not cross the frame's end: " << forward.back();
        // The beam break stops the chips at its clock while the CPU finishes its instruction; a step
        // back to that instruction finds the chips at its end, a few clocks on, on the same line.
        const auto withoutBeam = [](const std::string& snap) { return snap.substr(0, snap.rfind(' ')); };
        EXPECT_EQ(withoutBeam(backward.back()), withoutBeam(forward.front()));
        EXPECT_EQ(line(backward.back()), line(forward.front()));
        int differing = 0;
        for (int i = 0; i + 1 < kSteps; ++i) {
            if (backward[size_t(i)] == forward[size_t(kSteps - 1 - i)]) continue;
            if (++differing <= 3)
                ADD_FAILURE() << "reverse step " << i + 1 << " shows\n  " << backward[size_t(i)]
                              << "\nwhere the step forward showed\n  " << forward[size_t(kSteps - 1 - i)];
        }
        EXPECT_EQ(differing, 0) << "of " << kSteps - 1 << " reverse steps to the steps' own places";
    }
}

TEST_F(GdbReverseBeamTest, ReverseStepsOnABusyHostRetraceTheLiveRunOverTheFrameEnd)
{
    RetraceOverTheFrameEnd();
}

// A beam break stops the chips a few clocks before the CPU's instruction ends. GDB stops at the break on
// line 310 and steps forward from it; the break is moved to line 20, the machine continues to the next
// frame's line 20, the break is put back on line 310 and GDB steps back to where its steps forward ended
// and on over them: the frame run again does not stop at its break on the way (a run of many
// instructions would end early there, where no single step ends), and each step back shows what the step
// forward showed (the beam word aside where the break had stopped the chips early).
TEST_F(GdbReverseBeamTest, StepsBackOverAnEarlierFramesBeamBreakLandOnEveryInstruction)
{
    ASSERT_NE(places.counter, 0u);
    for (int i = 0; i < 20; ++i) Frame();
    vsl::AmigaEmulator& emulator = view.GetEmulator();
    emulator.ArmBeamBreak(310, -1);
    // GDB asks for a line by a file; the break is armed between frames, then the file answered.
    const fs::path ask = dir.Path() / "arm", armed = dir.Path() / "armed";
    std::string armedLine;
    eachFrame = [&] {
        std::string wanted;
        std::ifstream(ask) >> wanted;
        if (wanted.empty() || wanted == armedLine) return;
        emulator.ArmBeamBreak(std::stoi(wanted), -1);
        armedLine = wanted;
        std::ofstream(armed) << wanted << "\n";
    };
    const fs::path script = dir.Path() / "frames.gdb", output = dir.Path() / "frames.out";
    std::ofstream(script) << SnapScript("(" + std::to_string(places.counter) + ", 4), (0xdff004, 4)")
                          << "def line(beam):\n"
                          << "    value = int(beam, 16)\n"
                          << "    return ((value >> 16) & 1) << 8 | (value >> 8 & 0xff)\n"
                          << "def arm(wanted):\n"
                          << "    open('" << ask.string() << ".new', 'w').write(wanted + '\\n')\n"
                          << "    os.rename('" << ask.string() << ".new', '" << ask.string() << "')\n"
                          << "    while not os.path.exists('" << armed.string() << "') or open('" << armed.string()
                          << "').read().strip() != wanted:\n"
                          << "        time.sleep(0.02)\n"
                          << InProgramScript()
                          << "gdb.execute('continue', to_string=True)\n"
                          // Out of an interrupt handler the break may have stopped in (the steps back
                          // step over a handler as a step over its interrupt does).
                          << "while not in_program():\n"
                          << "    gdb.execute('stepi', to_string=True)\n"
                          << "steps = 0\n"
                          << "snap('F')\n"
                          << "for i in range(200):\n"
                          << "    gdb.execute('stepi', to_string=True)\n"
                          << "    snap('F')\n"
                          << "    steps += 1\n"
                          << "def place():\n"
                          << "    words = ['%08x' % (int(gdb.parse_and_eval('$' + n)) & 0xffffffff) for n in names]\n"
                          << "    words.append(bytes(inferior.read_memory(" << places.counter << ", 4)).hex())\n"
                          << "    return ' '.join(words)\n"
                          << "forward_end = place()\n"
                          << "arm('20')\n"
                          << "gdb.execute('continue', to_string=True)\n"
                          << "arm('310')\n"
                          << "back = 0\n"
                          << "def reverse():\n"
                          << "    try:\n"
                          << "        gdb.execute('reverse-stepi', to_string=True)\n"
                          << "    except gdb.error as failure:\n"
                          << "        print('E ' + str(failure))\n"
                          << "while back < 20000:\n"
                          << "    reverse()\n"
                          << "    back += 1\n"
                          << "    if place() == forward_end:\n"
                          << "        break\n"
                          << "print('back %d' % back)\n"
                          << "snap('R')\n"
                          << "for i in range(steps):\n"
                          << "    reverse()\n"
                          << "    snap('R')\n"
                          << "end\n"
                          << "detach\n";
    const std::string said = RunGdb(script, output);
    ASSERT_FALSE(said.empty());
    std::vector<std::string> forward, backward;
    SplitSnaps(said, forward, backward);
    const size_t error = said.find("\nE ");
    EXPECT_EQ(error, std::string::npos) << said.substr(error == std::string::npos ? 0 : error, 2000);
    ASSERT_EQ(forward.size(), 201u) << said.substr(0, 4000);
    ASSERT_EQ(backward.size(), forward.size()) << "the steps back never came to where the steps forward ended\n"
                                               << said.substr(said.find("back "), 200);
    const auto line = BeamLine;
    EXPECT_GE(line(forward.front()), 310u) << forward.front();
    const auto withoutBeam = [](const std::string& snap) { return snap.substr(0, snap.rfind(' ')); };
    int differing = 0, beamsDiffering = 0;
    for (size_t i = 0; i < backward.size(); ++i) {
        const std::string& back = backward[i];
        const std::string& there = forward[forward.size() - 1 - i];
        if (back != there) ++beamsDiffering;
        if (withoutBeam(back) == withoutBeam(there)) continue;
        if (++differing <= 3)
            ADD_FAILURE() << "reverse step " << i + 1 << " of " << backward.size() << " shows\n  " << back
                          << "\nwhere the step forward showed\n  " << there;
    }
    EXPECT_EQ(differing, 0) << "of " << backward.size() << " reverse steps to the steps' own places";
    // Where the break stopped the chips early, a step back finds them at the instruction's end.
    EXPECT_LE(beamsDiffering, 1);
}

// A recorded frame's start is stepped from as the frame itself went, wherever the machine stood before
// the load: the first step after it steps over the interrupt the frame begins with, also when the
// machine had just stopped at the very instruction the recorded frame starts at (reverse execution
// restores a frame start after a step to its place in the frame, which is often that instruction). The
// steps after a load are those of the first replay, and a run of 40 instructions in one step ends
// where 40 single steps end.
TEST_F(GdbReverseBeamTest, StepsFromARecordedFrameDoNotDependOnWhereTheMachineStoodBefore)
{
    for (int i = 0; i < 20; ++i) Frame();
    if (!view.IsPaused()) view.TogglePause();
    vsl::AmigaEmulator& emulator = view.GetEmulator();
    struct Place {
        uint32_t cycles = 0, pc = 0, d0 = 0;
        bool operator==(const Place&) const = default;
    };
    const auto here = [&] {
        Place place;
        uint32_t start = 0;
        vsl::AmigaEmulator::CpuState cpu;
        EXPECT_TRUE(emulator.GetFramePosition(start, place.cycles) && emulator.GetCpuState(cpu));
        place.pc = cpu.pc;
        place.d0 = cpu.d[0];
        return place;
    };
    const auto step = [&](int count) {
        std::string output;
        ASSERT_TRUE(emulator.ExecuteDebugCommand("t " + std::to_string(count), output)) << output;
        timeline.SetRecordingHeld(true);
        emulator.ArmDebugTrace();
        emulator.RunForStep();
        timeline.SetRecordingHeld(false);
    };
    constexpr int kSteps = 40;
    const auto steps = [&] {
        std::vector<Place> places{here()};
        for (int i = 0; i < kSteps; ++i) {
            step(1);
            places.push_back(here());
        }
        return places;
    };
    // A recorded frame that begins in the program's loop (not in another task).
    uint64_t first = 0, last = 0, frame = 0;
    ASSERT_TRUE(timeline.History().Range(first, last));
    Place start;
    const uint32_t end = ProgramEnd();
    for (uint64_t f = last; f > first && frame == 0; --f) {
        if (!timeline.History().Has(f) || !timeline.LoadRecordedFrame(f).empty()) continue;
        start = here();
        if (start.pc >= places.base && start.pc < end) frame = f;
    }
    ASSERT_NE(frame, 0u) << "no recorded frame begins in the program";
    ASSERT_EQ(start.cycles, 0u);
    // The machine stops at the recorded start's instruction, as a step just took it there.
    const auto standAtTheStart = [&] {
        for (int i = 0; i < 100; ++i) {
            step(1);
            if (here().pc == start.pc) return true;
        }
        return false;
    };
    ASSERT_EQ(timeline.LoadRecordedFrame(frame), "");
    const std::vector<Place> firstReplay = steps();
    // The frame begins with the vertical blank's interrupt; the first step steps over its handler.
    ASSERT_GT(firstReplay[1].cycles, 200u) << "the frame's first step did not step over its interrupt";
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        ASSERT_TRUE(standAtTheStart()) << "the loop never came back to " << std::hex << start.pc;
        ASSERT_EQ(timeline.LoadRecordedFrame(frame), "");
        const std::vector<Place> again = steps();
        for (size_t i = 0; i < again.size(); ++i)
            EXPECT_TRUE(again[i] == firstReplay[i])
                << "step " << i << " after the load: cycles " << again[i].cycles << " pc " << std::hex << again[i].pc
                << " d0 " << again[i].d0 << " where the first replay had cycles " << std::dec << firstReplay[i].cycles
                << " pc " << std::hex << firstReplay[i].pc << " d0 " << firstReplay[i].d0;
        ASSERT_TRUE(standAtTheStart()) << "the loop never came back to " << std::hex << start.pc;
        ASSERT_EQ(timeline.LoadRecordedFrame(frame), "");
        step(kSteps);
        const Place atOnce = here();
        EXPECT_TRUE(atOnce == firstReplay.back())
            << kSteps << " instructions in one step end at cycles " << atOnce.cycles << " pc " << std::hex << atOnce.pc
            << " where single steps end at cycles " << std::dec << firstReplay.back().cycles << " pc " << std::hex
            << firstReplay.back().pc;
    }
}

// A breakpoint late in a frame: GDB stops at the beam's line 200 (some 45,000 colour clocks into the
// frame), steps 40 instructions forward logging every register, the words at the stack pointer, the
// program's counter and the beam, puts a breakpoint where the steps ended and steps back once. Then, round
// after round, it continues to the breakpoint (a few instructions on, in the same frame) and steps back
// 1, 1, 2, 7 and 30 times: each stop and each step back shows what the steps forward showed there, word
// for word, the beam's own count included, whether the step back runs on from where the continue began
// or, further back, from the frame's start.
TEST_F(GdbReverseBeamTest, StepsBackFromABreakpointLateInAFrameLandWhereTheStepsForwardWent)
{
    ASSERT_NE(places.counter, 0u);
    for (int i = 0; i < 20; ++i) Frame();
    view.GetEmulator().ArmBeamBreak(200, -1);
    constexpr int kSteps = 40;
    const std::vector<int> rounds = {1, 1, 2, 7, 30};
    std::string backs;
    for (int k : rounds) backs += std::to_string(k) + ", ";
    const fs::path script = dir.Path() / "late.gdb", output = dir.Path() / "late.out";
    std::ofstream(script) << SnapScript("(sp, 16), (" + std::to_string(places.counter) + ", 4), (0xdff004, 4)")
                          << InProgramScript() << "gdb.execute('continue', to_string=True)\n"
                          << "while not in_program():\n"
                          << "    gdb.execute('stepi', to_string=True)\n"
                          // Past the instruction the break stopped the chips in, which a step back
                          // finds at its end.
                          << "for i in range(3):\n"
                          << "    gdb.execute('stepi', to_string=True)\n"
                          << "snap('F')\n"
                          << "for i in range(" << kSteps << "):\n"
                          << "    gdb.execute('stepi', to_string=True)\n"
                          << "    snap('F')\n"
                          << "gdb.execute('break *%d' % (int(gdb.parse_and_eval('$pc')) & 0xffffff), to_string=True)\n"
                          << "gdb.execute('reverse-stepi', to_string=True)\n"
                          << "snap('R')\n"
                          << "for back in (" << backs << "):\n"
                          << "    gdb.execute('continue', to_string=True)\n"
                          << "    snap('C')\n"
                          << "    for i in range(back):\n"
                          << "        gdb.execute('reverse-stepi', to_string=True)\n"
                          << "        snap('R')\n"
                          << "end\n"
                          << "detach\n";
    const std::string said = RunGdb(script, output);
    ASSERT_FALSE(said.empty());
    std::vector<std::string> forward;
    std::vector<std::pair<char, std::string>> moves;
    static const std::regex kSnap(R"(([FRC]) ([0-9a-f ]+))");
    for (std::sregex_iterator it(said.begin(), said.end(), kSnap), end; it != end; ++it) {
        if ((*it)[1] == "F")
            forward.push_back((*it)[2].str());
        else
            moves.emplace_back((*it)[1].str()[0], (*it)[2].str());
    }
    ASSERT_EQ(forward.size(), size_t(kSteps + 1)) << said.substr(0, 4000);
    size_t expectedMoves = 1;
    for (int k : rounds) expectedMoves += 1 + size_t(k);
    ASSERT_EQ(moves.size(), expectedMoves) << said.substr(0, 4000);
    const auto line = BeamLine;
    // Late in one frame: the steps begin on line 200 or after and do not reach the frame's end.
    EXPECT_GE(line(forward.front()), 200u) << forward.front();
    EXPECT_GE(line(forward.back()), line(forward.front())) << forward.back();
    const auto pcOf = [](const std::string& snap) { return snap.substr(0, snap.find(' ')); };
    const std::string breakpoint = pcOf(forward.back());
    // Where each move must land, in the steps forward: a step back one before, a continue the next
    // place after with the breakpoint's PC (GDB steps over a breakpoint it stands on).
    size_t at = kSteps, differing = 0;
    for (size_t i = 0; i < moves.size(); ++i) {
        const auto& [kind, snap] = moves[i];
        if (kind == 'R') {
            ASSERT_GT(at, 0u);
            --at;
        } else {
            do {
                ++at;
            } while (at < forward.size() && pcOf(forward[at]) != breakpoint);
            ASSERT_LT(at, forward.size());
        }
        if (snap == forward[at]) continue;
        if (++differing <= 3)
            ADD_FAILURE() << "move " << i + 1 << " (" << kind << ") shows\n  " << snap
                          << "\nwhere the step forward showed\n  " << forward[at];
    }
    EXPECT_EQ(differing, 0u) << "of " << moves.size() << " moves";
}

// The program that counts the rounds the joystick's fire button is down and keeps the mouse's and the
// joystick's counters: a replay fed other input than the frames had shows another count or other counters.
class GdbReverseInputTest : public GdbReverseTest {
protected:
    std::string Program() const override { return "inputctr"; }
};

// The frames are recorded with the joystick's fire button held and pushed right; GDB steps forward over a
// frame's end, the joystick is let go and the mouse moved before GDB steps back: each step back must show
// what the step forward showed, so the frames run again take the input they had, not the input of the
// moment.
TEST_F(GdbReverseInputTest, StepsBackRunTheFramesWithTheirRecordedInputNotTheLiveOne)
{
    ASSERT_NE(places.counter, 0u);
    vsl::AmigaEmulator& emulator = view.GetEmulator();
    // The joystick on the frontend's first pad is the machine's second port: fire (B) and right held.
    const auto joystick = [&](bool held) {
        emulator.SetInjectedJoypadButton(0, 0, held);
        emulator.SetInjectedJoypadButton(0, 7, held);
    };
    joystick(true);
    // The mouse moving while the joystick is held, then still: the frames GDB steps through were run
    // with the joystick held and no movement, each with one poll of the input.
    eachFrame = [&] { emulator.SetMouseState(3, 2, false, false, false); };
    for (int i = 0; i < 20; ++i) Frame();
    eachFrame = nullptr;
    for (int i = 0; i < 3; ++i) Frame();
    const fs::path forwardDone = dir.Path() / "forward.done", released = dir.Path() / "released";
    // Once the steps forward are taken: the joystick let go, the mouse moving from then on.
    eachFrame = [&] {
        if (!fs::exists(forwardDone)) return;
        joystick(false);
        emulator.SetMouseState(-5, 7, false, false, false);
        if (!fs::exists(released)) std::ofstream(released) << "let go\n";
    };
    view.GetEmulator().ArmBeamBreak(310, -1);
    constexpr int kSteps = 300;
    const fs::path script = dir.Path() / "input.gdb", output = dir.Path() / "input.out";
    std::ofstream(script) << SnapScript("(" + std::to_string(places.counter) + ", 4), (" +
                                        std::to_string(places.bytes) + ", 4)")
                          << "gdb.execute('continue', to_string=True)\n"
                          << "snap('F')\n"
                          << "for i in range(" << kSteps << "):\n"
                          << "    gdb.execute('stepi', to_string=True)\n"
                          << "    snap('F')\n"
                          << "open('" << forwardDone.string() << "', 'w').close()\n"
                          << "while not os.path.exists('" << released.string() << "'):\n"
                          << "    time.sleep(0.05)\n"
                          << "for i in range(" << kSteps << "):\n"
                          << "    gdb.execute('reverse-stepi', to_string=True)\n"
                          << "    snap('R')\n"
                          << "end\n"
                          << "detach\n";
    const std::string said = RunGdb(script, output);
    ASSERT_FALSE(said.empty());
    std::vector<std::string> forward, backward;
    SplitSnaps(said, forward, backward);
    ASSERT_EQ(forward.size(), size_t(kSteps + 1)) << said;
    ASSERT_EQ(backward.size(), size_t(kSteps)) << said;
    // The button was down in the frames stepped through: the count went on in them.
    const auto pressed = [](const std::string& snap) {
        const size_t last = snap.rfind(' ');
        return uint32_t(std::stoul(snap.substr(snap.rfind(' ', last - 1) + 1, 8), nullptr, 16));
    };
    EXPECT_GT(pressed(forward.back()), pressed(forward.front())) << forward.front() << "\n" << forward.back();
    int differing = 0;
    for (int i = 0; i < kSteps; ++i) {
        if (backward[size_t(i)] == forward[size_t(kSteps - 1 - i)]) continue;
        if (++differing <= 3)
            ADD_FAILURE() << "reverse step " << i + 1 << " shows\n  " << backward[size_t(i)]
                          << "\nwhere the step forward showed\n  " << forward[size_t(kSteps - 1 - i)];
    }
    EXPECT_EQ(differing, 0) << "of " << kSteps - 1 << " reverse steps to the steps' own places";
}

// A reverse continue to an address the recorded frames never ran scans frame after frame; GDB's
// interrupt byte ends it and the machine stands exactly where the move began.
// The frames a reverse move runs again printed their serial lines when the machine first ran them:
// gdb continues to the program's Tick a few times and steps back after each, then runs back over the
// rounds, and leaves the machine there; every round the program printed was said once, in order.
TEST_F(GdbReverseTest, ReverseMovesDoNotSayTheSerialLinesOfTheFramesTheyRunAgain)
{
    std::vector<unsigned long> rounds;
    const uint32_t tick = RecordRounds(rounds);
    ASSERT_NE(tick, 0u);
    const fs::path script = dir.Path() / "serial.gdb", output = dir.Path() / "serial.out";
    std::ofstream(script) << "set pagination off\nset confirm off\nset architecture m68k\nset endian big\n"
                          << "target remote 127.0.0.1:" << server.BoundPort() << "\n"
                          << "break *0x" << std::hex << tick << std::dec
                          << "\npython\nfor i in range(6):\n    gdb.execute('continue')\n"
                          << "    gdb.execute('reverse-stepi')\n    gdb.execute('stepi')\n"
                          << "for i in range(3):\n    gdb.execute('reverse-continue')\nend\n"
                          << "delete\ndisconnect\n";
    const size_t before = rounds.size();
    ASSERT_FALSE(RunGdb(script, output).empty()) << "gdb did not finish";
    ExpectRoundsOnce(rounds, before + 6);
}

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
    // The stop reply comes once the machine stands where the move began, so GDB's first read after it,
    // with no frame of the program between, already sees that place.
    // The reply carries the registers there too.
    vsl::core::GdbRegs regs;
    for (size_t n = 0; n < 8; ++n) {
        regs.values[n] = before.d[n];
        regs.values[8 + n] = before.a[n];
    }
    regs.values[16] = before.sr;
    regs.values[17] = before.pc;
    const std::string reply =
        vsl::core::GdbPacketHandler::FormatStopReply(vsl::core::GdbPacketHandler::Interrupted, 0, &regs);
    bool stopped = false;
    for (int i = 0; i < 200 && !stopped; ++i) {
        stopped = gdb.WaitFor(vsl::testing::Client::Packet(reply), 20ms);
        if (!stopped) Frame();
    }
    ASSERT_TRUE(stopped) << gdb.Seen();
    ASSERT_TRUE(gdb.Send(vsl::testing::Client::Packet("g")));
    std::string read;
    for (int i = 0; i < 100 && read.find('#', read.find('$') + 1) == std::string::npos; ++i) read += gdb.Drain(20ms);
    const size_t hex = read.find('$') + 1;
    ASSERT_GE(read.size(), hex + 18 * 8) << read;
    const auto word = [&](int n) { return uint32_t(std::stoul(read.substr(hex + size_t(n) * 8, 8), nullptr, 16)); };
    for (int n = 0; n < 8; ++n) {
        EXPECT_EQ(word(n), before.d[size_t(n)]) << "d" << n << " as GDB read it";
        EXPECT_EQ(word(8 + n), before.a[size_t(n)]) << "a" << n << " as GDB read it";
    }
    EXPECT_EQ(word(17), before.pc) << "pc as GDB read it";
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

// The frame history is switched off while a reverse continue runs back through it: the move cannot
// arrive, and GDB must say so (its warning carries the reason) rather than hear a stop it would take for
// the move's end or for the oldest recorded point.
TEST_F(GdbReverseTest, AReverseMoveWhoseHistoryIsSwitchedOffIsToldToGdbAsAFailure)
{
    for (int i = 0; i < 100; ++i) Frame();
    char neverRun[32];
    std::snprintf(neverRun, sizeof neverRun, "0x%x", places.base);
    bool switchedOff = false;
    eachFrame = [&] {
        if (switchedOff || !wiring->ReverseOwed()) return;
        prefs.prefs.frameHistoryEnabled = false;
        switchedOff = true;
    };
    const fs::path script = dir.Path() / "off.gdb", output = dir.Path() / "off.out";
    std::ofstream(script) << "set pagination off\nset confirm off\nset architecture m68k\nset endian big\n"
                          << "target remote 127.0.0.1:" << server.BoundPort() << "\n"
                          << "break *" << neverRun << "\nreverse-continue\necho ==after\\n\n"
                          << "printf \"P %x\\n\", $pc\ndetach\n";
    const std::string said = RunGdb(script, output);
    ASSERT_FALSE(said.empty());
    EXPECT_TRUE(switchedOff) << "the move ended before the history could be switched off";
    EXPECT_NE(said.find("Remote failure reply: E.reverse execution stopped: "), std::string::npos) << said;
    EXPECT_EQ(said.find("No more reverse-execution history."), std::string::npos) << said;
    EXPECT_NE(said.find("==after"), std::string::npos) << said;
    EXPECT_NE(said.find("\nP "), std::string::npos) << "gdb could not read the registers after it:\n" << said;
}

// With no frame recorded, a reverse step leaves the machine where it stands, gdb hears a failure, and
// the program's log says which condition of recording is missing, as the frame history's own tools say.
TEST_F(GdbReverseTest, AReverseStepWithNothingRecordedSaysWhatRecordingWaitsFor)
{
    struct Case {
        bool preference, window;
        std::string reason;
    };
    const Case cases[] = {
        {true, false, "nothing recorded: frames are recorded only while the CPU or Disassembly window is open"},
        {false, true, "nothing recorded: frame history is off"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        prefs.prefs.frameHistoryEnabled = c.preference;
        debuggerShown = c.window;
        for (int i = 0; i < 10; ++i) Frame();
        uint64_t first = 0, last = 0;
        ASSERT_FALSE(timeline.History().Range(first, last)) << "frames were recorded";
        const vsl::test::LevelLogCapture log;
        const fs::path script = dir.Path() / "nothing.gdb", output = dir.Path() / "nothing.out";
        std::ofstream(script) << "set pagination off\nset confirm off\nset architecture m68k\nset endian big\n"
                              << "target remote 127.0.0.1:" << server.BoundPort() << "\n"
                              << "printf \"B %x\\n\", $pc\nreverse-stepi\necho ==after\\n\n"
                              << "printf \"A %x\\n\", $pc\ndetach\n";
        const std::string said = RunGdb(script, output);
        ASSERT_FALSE(said.empty());
        EXPECT_NE(said.find("Remote failure reply: E." + c.reason), std::string::npos) << said;
        // gdb's console says it too (an "O" packet), not only its warning.
        EXPECT_NE(said.find("No reverse move: " + c.reason), std::string::npos) << said;
        // The braces of the tool's arguments reach GDB as they were written.
        if (!c.preference) {
            EXPECT_NE(said.find("get_frame_history {\"record\": true}, and keep the CPU or Disassembly window open"),
                      std::string::npos)
                << said;
        }
        std::smatch before, after;
        ASSERT_TRUE(std::regex_search(said, before, std::regex(R"(\nB ([0-9a-f]+))"))) << said;
        ASSERT_TRUE(std::regex_search(said, after, std::regex(R"(\nA ([0-9a-f]+))"))) << said;
        EXPECT_EQ(before[1], after[1]) << "the machine moved:\n" << said;
        EXPECT_TRUE(log.Has(vsl::core::LogLevel::Info, "GdbServer: no reverse move: " + c.reason)) << log.Text();
    }
}

}  // namespace

namespace {

// The program whose Mark is hit twice a frame, on lines 100 and 250, through Depth's recursion.
class GdbReverseMarkTest : public GdbReverseTest {
protected:
    std::string Program() const override { return "revtest"; }

    // The start of an ELF section (its link address).
    uint32_t SectionStart(const std::string& name) const
    {
        std::istringstream sections(CommandOutput("m68k-linux-gnu-objdump -h " + elf));
        static const std::regex kSection(R"(^\s*\d+\s+(\.\w+)\s+[0-9a-f]+\s+([0-9a-f]+)\s)");
        for (std::string line; std::getline(sections, line);) {
            std::smatch match;
            if (std::regex_search(line, match, kSection) && match[1] == name)
                return uint32_t(std::stoul(match[2], nullptr, 16));
        }
        return 0;
    }
    // The link address of the call from Depth to itself.
    uint32_t RecursiveCall() const
    {
        std::istringstream dump(CommandOutput("m68k-linux-gnu-objdump -d --no-show-raw-insn " + elf));
        static const std::regex kFunction(R"(^[0-9a-f]+ <(\w+)>:)"), kCall(R"(^\s*([0-9a-f]+):\s+jsr .*<Depth>)");
        std::string function;
        for (std::string line; std::getline(dump, line);) {
            std::smatch match;
            if (std::regex_search(line, match, kFunction)) function = match[1];
            if (function == "Depth" && std::regex_search(line, match, kCall))
                return uint32_t(std::stoul(match[1], nullptr, 16));
        }
        return 0;
    }
    // Where Depth begins in the loaded program (0 when the program's places or sections are not known).
    uint32_t DepthAddress() const
    {
        const std::map<std::string, uint32_t> link = vsl::testing::ElfSymbols(elf);
        const uint32_t textLink = SectionStart(".text");
        if (!link.count("_start") || !link.count("Depth") || textLink == 0) return 0;
        return places.base - (link.at("_start") - textLink) + (link.at("Depth") - textLink);
    }
    // The source line the program marks as Mark's breakpoint line.
    static int MarkLine()
    {
        std::ifstream source(std::string(VSL_DISK_PROGRAM_SOURCES) + "/revtest.c");
        int number = 0;
        for (std::string line; std::getline(source, line);) {
            ++number;
            if (line.find("// MARK LINE") != std::string::npos) return number;
        }
        return 0;
    }
};

}  // namespace

// With the CPU trace on, GDB breaks on Mark's line and continues over three hits, the third in the next
// frame, runs back to the second and the first, continues to the second again and steps back one
// instruction from there; then back to the first, breaks on Depth, continues twice into the recursion
// and finishes the call backwards. Every place a reverse move reaches was first reached going forward
// (the steps forward stop there by temporary breakpoints), and each must show what GDB showed there
// then: every register, the program's two words and the beam. Once on a quiet host and once on a busy
// one.
TEST_F(GdbReverseMarkTest, ReverseMovesFromAStopReachedByContinuingInsideTheHistoryLandWhereTheRunWent)
{
    const std::map<std::string, uint32_t> link = vsl::testing::ElfSymbols(elf);
    ASSERT_TRUE(link.count("_start") && link.count("Mark") && link.count("revCount") && link.count("revPlace"));
    const uint32_t textLink = SectionStart(".text"), bssLink = SectionStart(".bss"), callLink = RecursiveCall();
    const int markLine = MarkLine();
    ASSERT_TRUE(textLink != 0 && bssLink != 0 && callLink != 0 && markLine != 0);
    const uint32_t text = places.base - (link.at("_start") - textLink);
    const uint32_t bss = places.counter - (link.at("revCount") - bssLink);
    const uint32_t place = bss + (link.at("revPlace") - bssLink);
    const uint32_t call = text + (callLink - textLink);
    view.GetEmulator().SetCpuTraceEnabled(true);
    for (int i = 0; i < 30; ++i) Frame();

    struct Case {
        const char* name;
        bool busy;
    };
    for (const Case c : {Case{"quiet", false}, Case{"busy", true}}) {
        SCOPED_TRACE(c.name);
        std::optional<BusyCores> load;
        if (c.busy) {
            load.emplace();
            ASSERT_GT(load->Loops(), 0u) << "no busy loops started";
        }
        const fs::path script = dir.Path() / (std::string(c.name) + ".gdb"),
                       output = dir.Path() / (std::string(c.name) + ".out");
        std::ofstream(script)
            << SnapScript("(" + std::to_string(places.counter) + ", 4), (" + std::to_string(place) +
                          ", 4), (0xdff004, 4)")
            << "end\n"
            << "add-symbol-file " << elf << " " << text << " -s .bss " << bss << "\n"
            << "break revtest.c:" << markLine << "\n"
            << "python\n"
            << "def go(command):\n"
            << "    try:\n"
            << "        gdb.execute(command, to_string=True)\n"
            << "    except gdb.error as failure:\n"
            << "        print('E %s: %s' % (command, failure))\n"
            << "def place():\n"
            << "    return int.from_bytes(bytes(inferior.read_memory(" << place << ", 4)), 'big')\n"
            << "go('continue')\n"
            << "for i in range(4):\n"
            << "    if place() == 0:\n"
            << "        break\n"
            << "    go('continue')\n"
            << "snap('H1')\n"
            << "for tag, where in (('D1', 'Depth'), ('CS', '*" << call << "'), ('D2', 'Depth'), "
            << "('P2', '*" << text + (link.at("Mark") - textLink) << "')):\n"
            << "    go('tbreak ' + where)\n"
            << "    go('continue')\n"
            << "    snap(tag)\n"
            << "for tag, command in (('H2', 'continue'), ('H3', 'continue'), "
            << "('B2', 'reverse-continue'), ('B1', 'reverse-continue'), ('C2', 'continue'), "
            << "('S2', 'reverse-stepi'), ('A1', 'reverse-continue')):\n"
            << "    go(command)\n"
            << "    snap(tag)\n"
            << "go('break Depth')\n"
            << "for tag, command in (('E1', 'continue'), ('E2', 'continue'), ('F', 'reverse-finish')):\n"
            << "    go(command)\n"
            << "    snap(tag)\n"
            << "go('delete')\n"
            << "end\n"
            << "detach\n";
        const std::string said = RunGdb(script, output);
        ASSERT_FALSE(said.empty());
        const size_t failed = said.find("\nE ");
        EXPECT_EQ(failed, std::string::npos) << said.substr(failed == std::string::npos ? 0 : failed, 2000);
        std::map<std::string, std::string> snaps;
        static const std::regex kSnap(R"((\n|^)([A-Z][A-Z0-9]?) ([0-9a-f]{8}(?: [0-9a-f]+)+))");
        for (std::sregex_iterator it(said.begin(), said.end(), kSnap), end; it != end; ++it)
            snaps[(*it)[2].str()] = (*it)[3].str();
        for (const char* tag :
             {"H1", "D1", "CS", "D2", "P2", "H2", "H3", "B2", "B1", "C2", "S2", "A1", "E1", "E2", "F"})
            ASSERT_TRUE(snaps.count(tag)) << "no " << tag << " in\n" << said;
        // The words: the registers, the count, the mark's place and the beam.
        const auto word = [&](const std::string& tag, size_t index) {
            std::istringstream words(snaps.at(tag));
            std::string value;
            for (size_t i = 0; i <= index; ++i) words >> value;
            return uint32_t(std::stoul(value, nullptr, 16));
        };
        const size_t count = 18, mark = 19, beam = 20;
        const auto line = [&](const std::string& tag) { return (word(tag, beam) >> 8) & 0x1FF; };
        EXPECT_EQ(word("H1", mark), 0u);
        EXPECT_EQ(word("H2", mark), 1u);
        EXPECT_EQ(word("H3", mark), 0u);
        EXPECT_LT(line("H1"), line("H2")) << "the first two hits are one frame's";
        EXPECT_LT(line("H3"), line("H2")) << "the third hit is not in the next frame";
        EXPECT_EQ(word("H3", count), word("H1", count) + 2);
        EXPECT_EQ(word("CS", 0), call);
        const std::pair<const char*, const char*> same[] = {
            {"B2", "H2"}, {"B1", "H1"}, {"C2", "H2"}, {"S2", "P2"},
            {"A1", "H1"}, {"E1", "D1"}, {"E2", "D2"}, {"F", "CS"},
        };
        bool alike = true;
        for (const auto& [back, forward] : same) {
            EXPECT_EQ(snaps.at(back), snaps.at(forward)) << back << " is not where the run stood at " << forward;
            alike = alike && snaps.at(back) == snaps.at(forward);
        }
        // What gdb said on the way tells how it came to stop elsewhere (a signal, a failed stop).
        if (!alike) ADD_FAILURE() << "gdb said:\n" << said.substr(0, 20000);
    }
}

// The continues above, packet by packet as gdb sends them, with the UI thread's turns between gdb's
// packets from none to many (a slow gdb on a busy host leaves it time to prepare a step back between
// them): from a hit of Depth, on to its next hits a few instructions apart in the same frame; then a
// reverse continue back one hit, into the recorded past, and on again from there, twice. Each continue
// stops at Depth's next hit, and those run again from the past are where the run stood at them.
TEST_F(GdbReverseMarkTest, ContinuesFromABreakpointInThePastStopAtItsNextHitsHoweverLongGdbTakes)
{
    const uint32_t depth = DepthAddress();
    ASSERT_NE(depth, 0u);
    view.GetEmulator().SetCpuTraceEnabled(true);
    for (int i = 0; i < 30; ++i) Frame();
    vsl::testing::Client gdb(server.BoundPort());
    ASSERT_TRUE(gdb.Connected());
    ASSERT_EQ(Answer(gdb, "QStartNoAckMode"), "OK");
    ASSERT_EQ(Answer(gdb, fmt::format("Z0,{:x},2", depth)), "OK");
    ASSERT_EQ(Answer(gdb, "vCont;c").substr(0, 3), "T05");
    ASSERT_EQ(ReadPc(gdb), depth);
    for (const int turns : {0, 1, 2, 5, 20}) {
        SCOPED_TRACE(std::to_string(turns) + " turns between gdb's packets");
        const std::string first = ContinueOverBreakpoint(gdb, depth, turns);
        const std::string second = ContinueOverBreakpoint(gdb, depth, turns);
        ASSERT_FALSE(first.empty() || second.empty());
        ASSERT_NE(first, second);
        ASSERT_EQ(Answer(gdb, "bc").substr(0, 3), "T05");
        EXPECT_EQ(Answer(gdb, "g"), first) << "the reverse continue did not come back to the hit before";
        EXPECT_EQ(ContinueOverBreakpoint(gdb, depth, turns), second) << "on from the past";
        EXPECT_FALSE(ContinueOverBreakpoint(gdb, depth, turns).empty()) << "on again after a continue from the past";
    }
    ASSERT_EQ(Answer(gdb, fmt::format("z0,{:x},2", depth)), "OK");
    ASSERT_TRUE(gdb.Send(vsl::testing::Client::Packet("D")));
}

// gdb's packets come while the server prepares the step back between them: the preparation's short
// replays from the frame's start meet the breakpoint gdb has just put back (Depth, hit earlier in the
// frame) and end there, before the place they were to reach, and the continue gdb sends meanwhile
// interrupts the preparation, which puts the machine back where the step over the breakpoint left it.
// The continue then runs on to Depth's next hit: nothing a replay was to stop at stays set for it.
TEST_F(GdbReverseMarkTest, AContinueThatInterruptsAReplayEndedAtABreakpointRunsOnToTheNextHit)
{
    const uint32_t depth = DepthAddress();
    ASSERT_NE(depth, 0u);
    vsl::testing::Client gdb(server.BoundPort());
    ASSERT_TRUE(gdb.Connected());
    // Armed: the first replay a breakpoint ends has the continue arrive before the preparation goes on.
    bool armed = false;
    int interrupted = 0;
    wiring->SetTravelOpsFilter([&](vsl::core::TimeTravelOps& ops) {
        ops.runKeepingSteps = [&, run = ops.runKeepingSteps](uint32_t limit,
                                                             std::vector<vsl::core::TimePosition>& steps, bool& ended) {
            const bool ran = run(limit, steps, ended);
            vsl::AmigaEmulator::CpuState cpu;
            if (ran && armed && !ended && view.GetEmulator().GetCpuState(cpu) && (cpu.pc & 0xffffff) == depth) {
                armed = false;
                EXPECT_TRUE(gdb.Send(vsl::testing::Client::Packet("vCont;c")));
                if (server.WaitForPending(std::chrono::steady_clock::now() + 60s)) ++interrupted;
            }
            return ran;
        };
    });
    wiring->SetFrameTimeline(&timeline);
    for (int i = 0; i < 30; ++i) Frame();
    ASSERT_EQ(Answer(gdb, "QStartNoAckMode"), "OK");
    const std::string breakpoint = fmt::format("{:x},2", depth);
    ASSERT_EQ(Answer(gdb, "Z0," + breakpoint), "OK");
    ASSERT_EQ(Answer(gdb, "vCont;c").substr(0, 3), "T05");
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round + 1));
        ASSERT_EQ(ReadPc(gdb), depth);
        // gdb's continue from the breakpoint: out, a step over it, back in; then, armed, the frames
        // until the preparation sends the continue.
        ASSERT_EQ(Answer(gdb, "z0," + breakpoint), "OK");
        const std::string step = Answer(gdb, "vCont;s");
        ASSERT_EQ(step.substr(0, 3), "T05");
        ASSERT_EQ(Answer(gdb, "Z0," + breakpoint), "OK");
        armed = true;
        std::string reply;
        for (int frame = 0; frame < 3000 && !gdb.WaitForPacket(reply, 2ms); ++frame) {
            Frame();
            if (armed && frame > 100) {
                // No replay met the breakpoint: the continue goes as gdb would send it.
                armed = false;
                ASSERT_TRUE(gdb.Send(vsl::testing::Client::Packet("vCont;c")));
            }
        }
        ASSERT_EQ(reply.substr(0, 3), "T05") << reply;
        const uint32_t stopped = ReadPc(gdb);
        EXPECT_EQ(stopped, depth) << "the continue stopped at " << std::hex << stopped << " (the step left "
                                  << step.substr(step.find(";11:") + 4, 8) << ")";
    }
    EXPECT_GT(interrupted, 0) << "no replay of the preparation met the breakpoint";
    ASSERT_EQ(Answer(gdb, "z0," + breakpoint), "OK");
    ASSERT_TRUE(gdb.Send(vsl::testing::Client::Packet("D")));
}

namespace {

// gdbtest on an A1200: a 68EC020 with its control registers and the AGA chips. Before the frames are
// recorded the registers AROS leaves at 0 are given values of their own (the master stack pointer, the
// cache control and address registers) and Lisa her fetch mode, sprite and playfield colour banks and a
// 24-bit colour, so that a move that lost them could not look the same.
class GdbReverseA1200Test : public GdbReverseTest {
protected:
    std::optional<vsl::AmigaModel> Model() const override { return vsl::AmigaModel::A1200; }
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(GdbReverseTest::SetUp());
        if (IsSkipped()) return;
        vsl::AmigaEmulator& emulator = view.GetEmulator();
        std::string said;
        for (const char* set : {"r MSP 00123450", "r CACR 1", "r CAAR 44"})
            ASSERT_TRUE(emulator.ExecuteDebugCommand(set, said)) << set << ": " << said;
        // FMODE, BPLCON4 (the banks), then colour 1's low nibbles through BPLCON3's LOCT bit.
        const std::pair<uint32_t, uint16_t> writes[] = {
            {0xDFF1FC, 0x0003}, {0xDFF10C, 0x2011}, {0xDFF106, 0x0200}, {0xDFF182, 0x0ABC}, {0xDFF106, 0x0000}};
        for (const auto& [address, value] : writes) ASSERT_TRUE(emulator.WriteCustomRegister(address, value));
    }

    // The machine as a return to a place must bring it back: its whole saved state, and what the
    // debugger shows apart from it (for the failure's message).
    struct Snapshot {
        std::vector<uint8_t> state;
        std::string shown;
    };
    Snapshot Snap()
    {
        vsl::AmigaEmulator& emulator = view.GetEmulator();
        Snapshot snap;
        snap.state = emulator.SaveState();
        vsl::AmigaEmulator::CpuState cpu;
        vsl::core::CpuExtendedState ext;
        vsl::core::Custom custom;
        std::array<uint32_t, 256> palette{};
        EXPECT_TRUE(emulator.GetCpuState(cpu) && emulator.GetCpuExtState(ext) && emulator.GetCustomRegisters(custom));
        EXPECT_EQ(emulator.GetPalette24(palette), 256);
        snap.shown = fmt::format("pc {:08X} sr {:04X} d0 {:08X} a7 {:08X}", cpu.pc, cpu.sr, cpu.d[0], cpu.a[7]);
        using vsl::core::CpuRegId;
        for (const CpuRegId id : {vsl::core::kRegVbr, vsl::core::kRegCacr, vsl::core::kRegCaar, vsl::core::kRegMsp,
                                  vsl::core::kRegIsp, vsl::core::kRegUsp}) {
            const vsl::core::CpuRegDef& def = vsl::core::GetCpuRegister(id);
            const vsl::core::CpuRegReading reading = vsl::core::ReadCpuRegister(ext, def);
            EXPECT_TRUE(reading.valid) << def.name;
            snap.shown += fmt::format(" {} {:08X}", def.name, static_cast<uint32_t>(reading.value));
        }
        uint32_t colours = 0;
        for (const uint32_t colour : palette) colours = colours * 31 + colour;
        uint32_t frameStart = 0, clocks = 0;
        EXPECT_TRUE(emulator.GetFramePosition(frameStart, clocks));
        snap.shown += fmt::format(" BPLCON3 {:04X} BPLCON4 {:04X} FMODE {:04X} colours {:08X} frame {:08X}+{:X}",
                                  custom.regs[0x106 / 2], custom.regs[0x10C / 2], custom.regs[0x1FC / 2], colours,
                                  frameStart, clocks);
        return snap;
    }
    static void ExpectSame(const Snapshot& back, const Snapshot& there, const std::string& what)
    {
        EXPECT_EQ(back.shown, there.shown) << what;
        EXPECT_TRUE(back.state == there.state)
            << what << ": the saved states differ (" << back.state.size() << " and " << there.state.size() << " bytes)";
    }

    // The registers a stop reply carries ("nn:value;" after the signal) are those a "g" read gives
    // right after it: one by one, and all eighteen of the 68000's set.
    void ExpectRepliedAsRead(vsl::testing::Client& gdb, const std::string& reply, const std::string& what)
    {
        const std::string read = Answer(gdb, "g");
        ASSERT_GE(read.size(), 18u * 8) << what;
        int carried = 0;
        for (size_t at = 3; at + 11 < reply.size() && reply[at + 2] == ':';) {
            const size_t number = std::stoul(reply.substr(at, 2), nullptr, 16);
            const size_t end = reply.find(';', at);
            ASSERT_NE(end, std::string::npos) << reply;
            ASSERT_LT(number, 18u) << reply;
            EXPECT_EQ(reply.substr(at + 3, end - at - 3), read.substr(number * 8, 8))
                << what << ": register " << number << " in " << reply;
            ++carried;
            at = end + 1;
        }
        EXPECT_EQ(carried, 18) << what << ": " << reply;
    }

    // A place as gdb and the user meet it: the whole machine, what gdb reads there (the registers, the
    // program's counter, the stack), and the picture shown, drawn again from the machine (the frame
    // copy must be on).
    struct Place {
        Snapshot machine;
        std::string read;
        std::vector<uint8_t> picture;
        uint32_t pc = 0;
        // The bus slots the frame in progress used so far (with the slot record on), channel by slot.
        std::vector<uint16_t> slots;
    };
    Place TakePlace(vsl::testing::Client& gdb)
    {
        Place at;
        at.machine = Snap();
        const std::string registers = Answer(gdb, "g");
        EXPECT_GE(registers.size(), 18u * 8u) << registers;
        if (registers.size() < 18u * 8u) return at;
        // The PC follows the sixteen data and address registers and the status register.
        at.pc = uint32_t(std::stoul(registers.substr(17 * 8, 8), nullptr, 16));
        const uint32_t sp = uint32_t(std::stoul(registers.substr(15 * 8, 8), nullptr, 16));
        at.read = registers + " counter " + Answer(gdb, fmt::format("m{:x},4", places.counter)) + " stack " +
                  Answer(gdb, fmt::format("m{:x},40", (sp - 0x20) & 0xFFFFFF));
        view.GetEmulator().RequestRedraw();
        int width = 0, height = 0;
        EXPECT_TRUE(view.GetEmulator().CaptureFrameRGBA(at.picture, width, height));
        EXPECT_GT(width * height, 0);
        std::vector<vsl::AmigaEmulator::DmaSlotRecord> slots;
        int perLine = 0, lines = 0;
        if (view.GetEmulator().GetDmaSlots(slots, perLine, lines, true))
            for (const vsl::AmigaEmulator::DmaSlotRecord& slot : slots) at.slots.push_back(slot.channel);
        return at;
    }
    static void ExpectSamePlace(const Place& back, const Place& there, const std::string& what)
    {
        ExpectSame(back.machine, there.machine, what);
        EXPECT_EQ(back.read, there.read) << what << ": gdb reads otherwise";
        EXPECT_TRUE(back.picture == there.picture) << what << ": the picture shown differs";
        EXPECT_TRUE(back.slots == there.slots) << what << ": the frame's bus slots so far differ";
    }
};

// paintctr on the A1200: every count is written to the background colour and to a byte of a buffer
// that moves through eight pages, so each instruction's place has a picture and RAM of its own.
class GdbReversePaintTest : public GdbReverseA1200Test {
protected:
    std::string Program() const override { return "paintctr"; }
};

}  // namespace

// The gdb-multiarch session of the Amiga 500's test on the A1200: the registers at the first hit,
// the 68020's control registers among them, are those the reverse continue comes back to.
TEST_F(GdbReverseA1200Test, ReverseStepiRetracesTheStepsAndReverseContinueFindsTheFirstHit)
{
    RetraceStepsAndFindTheFirstHit("d[0-7]|a[0-5]|fp|sp|ps|pc|vbr|cacr|caar|msp|isp",
                                   "info registers\ninfo registers vbr cacr caar msp isp\n");
}

TEST_F(GdbReverseA1200Test, AWatchpointStopsAContinueAfterEveryReverseMoveAndAReverseContinueRunsBackToItsWrites)
{
    WatchStopsAfterEveryReverseMove();
}

TEST_F(GdbReverseA1200Test, AClientKilledWhileTheMachineRunsLeavesNoBreakpointOrWatchpointBehind)
{
    AKilledClientLeavesNothingBehind();
}

// The handler the 68020 enters through the table at its VBR: the steps back retrace it, and the one
// before its first instruction is in the flow the frame the CPU wrote returns to.
TEST_F(GdbReverseA1200Test, ReverseStepiRetracesAnInterruptHandlerTheRunEntered)
{
    RetraceAHandler("$vbr + 0x6c");
}

// The same steps over a frame's end on the A1200, whose vertical blank interrupt the steps forward
// pass over on the 68020: its frame has a format word, and the step ends where the handler returns.
class GdbReverseBeamA1200Test : public GdbReverseBeamTest {
protected:
    std::optional<vsl::AmigaModel> Model() const override { return vsl::AmigaModel::A1200; }
};

TEST_F(GdbReverseBeamA1200Test, ReverseStepsOnABusyHostRetraceTheLiveRunOverTheFrameEnd)
{
    RetraceOverTheFrameEnd();
}

// The debugger's reverse moves packet by packet: from a breakpoint's second hit a reverse continue
// ("bc") brings the machine back to the first, and twenty steps back ("bs") retrace twenty steps
// forward ("s"), each to the state the machine had there going forward, byte for byte: memory, the
// CPU with its control registers, the chips with Lisa's registers and her 256 colours.
TEST_F(GdbReverseA1200Test, ReverseMovesBringTheWholeMachineBackByteForByte)
{
    const std::map<std::string, uint32_t> link = vsl::testing::ElfSymbols(elf);
    ASSERT_TRUE(link.count("Tick") && link.count("_start"));
    const uint32_t tick = places.base + (link.at("Tick") - link.at("_start"));
    for (int i = 0; i < 100; ++i) Frame();
    ASSERT_GE(timeline.Stats().frameCount, 5u) << "the timeline did not record";

    vsl::testing::Client gdb(server.BoundPort());
    ASSERT_TRUE(gdb.Connected());
    EXPECT_EQ(Answer(gdb, "QStartNoAckMode"), "OK");
    EXPECT_EQ(Answer(gdb, fmt::format("Z0,{:x},2", tick)), "OK");
    const std::string hit = Answer(gdb, "c");
    ASSERT_EQ(hit.rfind("T05", 0), 0u);
    ExpectRepliedAsRead(gdb, hit, "the breakpoint's hit");
    const Snapshot first = Snap();
    EXPECT_NE(first.shown.find(fmt::format("pc {:08X}", tick)), std::string::npos) << first.shown;
    EXPECT_NE(first.shown.find("MSP 00123450"), std::string::npos) << first.shown;
    EXPECT_NE(first.shown.find("FMODE 0003"), std::string::npos) << first.shown;
    ASSERT_EQ(Answer(gdb, "c").rfind("T05", 0), 0u);
    const Snapshot second = Snap();
    EXPECT_NE(second.shown, first.shown) << "the two hits must differ for the check to mean anything";
    EXPECT_FALSE(second.state == first.state);
    const std::string back = Answer(gdb, "bc");
    ASSERT_EQ(back.rfind("T05", 0), 0u);
    ExpectRepliedAsRead(gdb, back, "the reverse continue");
    ExpectSame(Snap(), first, "the reverse continue to the first hit");

    EXPECT_EQ(Answer(gdb, fmt::format("z0,{:x},2", tick)), "OK");
    constexpr int kSteps = 20;
    std::vector<Snapshot> forward{Snap()};
    for (int i = 0; i < kSteps; ++i) {
        ASSERT_EQ(Answer(gdb, "s").rfind("T05", 0), 0u) << "step " << i + 1;
        forward.push_back(Snap());
    }
    for (int i = kSteps - 1; i >= 0; --i) {
        const std::string stepped = Answer(gdb, "bs");
        ASSERT_EQ(stepped.rfind("T05", 0), 0u) << "step back to " << i;
        ExpectRepliedAsRead(gdb, stepped, "the step back to step " + std::to_string(i));
        ExpectSame(Snap(), forward[size_t(i)], "the step back to step " + std::to_string(i));
    }
    EXPECT_EQ(Answer(gdb, "D"), "OK");
    EXPECT_LT(longestTurn, 2s) << "a GDB turn held the interface";
}

// The first steps back after the machine ran forward, from a run's stop part-way through a frame: gdb
// stops at Tick and steps up to thirty instructions forward (the truth: what the live machine showed
// at each); runs on to Tick's next hit, steps back eight and forward eight to that stop again; runs
// back to the first hit, then forward ("c") to a breakpoint on the last step's instruction, and steps
// back to the first hit one instruction at a time. At each place the machine is as the live machine
// was there: gdb's register and memory reads (the counter, the stack), the whole saved state (all RAM,
// the chips, the picture being built) and the picture shown.
TEST_F(GdbReverseA1200Test, StepsBackFromARunsStopBringTheMachineAndThePictureBackAsTheStepsForwardLeftThem)
{
    const std::map<std::string, uint32_t> link = vsl::testing::ElfSymbols(elf);
    ASSERT_TRUE(link.count("Tick") && link.count("_start"));
    const uint32_t tick = places.base + (link.at("Tick") - link.at("_start"));
    view.GetEmulator().SetFrameCopyEnabled(true);
    for (int i = 0; i < 100; ++i) Frame();
    ASSERT_GE(timeline.Stats().frameCount, 5u) << "the timeline did not record";

    vsl::testing::Client gdb(server.BoundPort());
    ASSERT_TRUE(gdb.Connected());
    EXPECT_EQ(Answer(gdb, "QStartNoAckMode"), "OK");
    const auto place = [&] { return TakePlace(gdb); };
    const auto same = ExpectSamePlace;
    EXPECT_EQ(Answer(gdb, fmt::format("Z0,{:x},2", tick)), "OK");
    ASSERT_EQ(Answer(gdb, "c").rfind("T05", 0), 0u);
    EXPECT_EQ(Answer(gdb, fmt::format("z0,{:x},2", tick)), "OK");
    std::vector<Place> forward{place()};
    for (int i = 0; i < 30; ++i) {
        ASSERT_EQ(Answer(gdb, "s").rfind("T05", 0), 0u) << "step " << i + 1;
        forward.push_back(place());
    }
    // The run stops at the last step whose instruction no step before it ran: a breakpoint there
    // stops it the first time it comes to it.
    while (forward.size() > 1 &&
           std::any_of(forward.begin(), forward.end() - 1, [&](const Place& p) { return p.pc == forward.back().pc; }))
        forward.pop_back();
    const int kSteps = int(forward.size()) - 1;
    ASSERT_GE(kSteps, 10) << "the steps go round a loop too soon";
    const uint32_t last = forward.back().pc;

    // The live run on to Tick's next hit: steps back from its stop, and forward again, come to the stop
    // as the run left it.
    EXPECT_EQ(Answer(gdb, fmt::format("Z0,{:x},2", tick)), "OK");
    ASSERT_EQ(Answer(gdb, "c").rfind("T05", 0), 0u);
    const Place stop = place();
    EXPECT_NE(stop.machine.state, forward.front().machine.state) << "the run did not go on";
    for (int i = 0; i < 8; ++i) ASSERT_EQ(Answer(gdb, "bs").rfind("T05", 0), 0u) << "step back " << i + 1;
    EXPECT_NE(place().machine.state, stop.machine.state) << "the steps back did not move";
    for (int i = 0; i < 8; ++i) ASSERT_EQ(Answer(gdb, "s").rfind("T05", 0), 0u) << "step " << i + 1;
    same(place(), stop, "the steps forward again to the run's stop");

    // Back to the first hit, and a run from there to the last step's instruction.
    ASSERT_EQ(Answer(gdb, "bc").rfind("T05", 0), 0u);
    EXPECT_EQ(Answer(gdb, fmt::format("z0,{:x},2", tick)), "OK");
    EXPECT_EQ(Answer(gdb, fmt::format("Z0,{:x},2", last)), "OK");
    ASSERT_EQ(Answer(gdb, "c").rfind("T05", 0), 0u);
    EXPECT_EQ(Answer(gdb, fmt::format("z0,{:x},2", last)), "OK");
    same(place(), forward.back(), "the run's stop");
    for (int i = kSteps - 1; i >= 0; --i) {
        ASSERT_EQ(Answer(gdb, "bs").rfind("T05", 0), 0u) << "step back to " << i;
        same(place(), forward[size_t(i)], "the step back to step " + std::to_string(i));
    }
    EXPECT_EQ(Answer(gdb, "D"), "OK");
}

// paintctr, paused part-way through a frame: gdb steps forty instructions forward (the truth), steps
// back to just after the last time the fortieth step's instruction ran before it, runs forward ("c")
// to a breakpoint on it, and steps back from that stop to the first place one instruction at a time.
// Each place is as the steps forward left it: registers, memory, the whole saved state with the
// picture being built (its colours changed at every count), the picture shown, and the bus slots the
// frame used up to there (the DMA record on).
TEST_F(GdbReversePaintTest, StepsBackFromARunsStopBringBackThePictureAndThePagesThatChangeAtEveryCount)
{
    view.GetEmulator().SetFrameCopyEnabled(true);
    view.GetEmulator().SetDebugDma(1);
    for (int i = 0; i < 100; ++i) Frame();
    ASSERT_GE(timeline.Stats().frameCount, 5u) << "the timeline did not record";
    if (!view.IsPaused()) view.TogglePause();
    vsl::testing::Client gdb(server.BoundPort());
    ASSERT_TRUE(gdb.Connected());
    EXPECT_EQ(Answer(gdb, "QStartNoAckMode"), "OK");
    std::vector<Place> forward{TakePlace(gdb)};
    for (int i = 0; i < 40; ++i) {
        ASSERT_EQ(Answer(gdb, "s").rfind("T05", 0), 0u) << "step " << i + 1;
        forward.push_back(TakePlace(gdb));
    }
    const int steps = int(forward.size()) - 1;
    const uint32_t last = forward.back().pc;
    int before = -1;  // the last step before the fortieth at its instruction
    for (int i = 0; i < steps; ++i)
        if (forward[size_t(i)].pc == last) before = i;
    ASSERT_LT(before + 1, steps - 8) << "the fortieth step's instruction ran just before it";
    for (int i = steps - 1; i > before; --i) {
        ASSERT_EQ(Answer(gdb, "bs").rfind("T05", 0), 0u) << "step back to " << i;
        ExpectSamePlace(TakePlace(gdb), forward[size_t(i)], "the step back to step " + std::to_string(i));
    }
    EXPECT_EQ(Answer(gdb, fmt::format("Z0,{:x},2", last)), "OK");
    ASSERT_EQ(Answer(gdb, "c").rfind("T05", 0), 0u);
    EXPECT_EQ(Answer(gdb, fmt::format("z0,{:x},2", last)), "OK");
    ExpectSamePlace(TakePlace(gdb), forward.back(), "the run's stop");
    for (int i = steps - 1; i >= 0; --i) {
        ASSERT_EQ(Answer(gdb, "bs").rfind("T05", 0), 0u) << "step back to " << i;
        ExpectSamePlace(TakePlace(gdb), forward[size_t(i)], "the step back to step " + std::to_string(i));
    }
    EXPECT_EQ(Answer(gdb, "D"), "OK");
}

// The same on the A1200: its 68020 registers and 2 MiB of chip RAM come back as gdb read them.
TEST_F(GdbReverseA1200Test, SavedStatesAfterStepsAndStepsBackLoadTheMachineGdbRead)
{
    SaveAndLoadGiveBackTheMachineGdbRead();
}

// The A1200's block holds the 68020's control registers after the core's eighteen.
TEST_F(GdbReverseA1200Test, RegisterBlocksAreWrittenWholeOrRefusedWithNothingChanged)
{
    WriteRegisterBlocks();
}

class GdbReverseOnceTest : public GdbReverseTest {
protected:
    std::string Program() const override { return "oncetest"; }
    // gdb watches the program's counter, steps back and forth by instruction, by line and out of Tick,
    // runs back over four rounds to Tick and continues to the program's end: every line the program
    // printed is said once, in order, as one plain run of the program says it.
    void SayEveryLineOnce();
};

void GdbReverseOnceTest::SayEveryLineOnce()
{
    for (int i = 0; i < 60; ++i) Frame();
    ASSERT_GE(timeline.Stats().frameCount, 5u) << "the timeline did not record";
    const fs::path script = dir.Path() / "once.gdb", output = dir.Path() / "once.out";
    std::ofstream(script) << "set pagination off\nset confirm off\nset architecture m68k\nset endian big\n"
                          << "target remote 127.0.0.1:" << server.BoundPort() << "\npython\npass\n"
                          << SymbolScript()
                          << "walk = ['break Tick', 'continue', 'continue', 'watch gdbCounter', 'continue',\n"
                             "        'reverse-stepi', 'stepi', 'reverse-step', 'reverse-next', 'reverse-finish',\n"
                             "        'delete', 'break Tick', 'continue', 'reverse-continue', 'reverse-continue',\n"
                             "        'reverse-continue', 'reverse-continue', 'delete', 'break Done', 'continue']\n"
                             "for move in walk:\n"
                             "    try:\n"
                             "        gdb.execute(move)\n"
                             "        print('==moved ' + move)\n"
                             "    except gdb.error as e:\n"
                             "        print('==refused %s: %s' % (move, e))\n"
                             "end\ndetach\n";
    const std::string said = RunGdb(script, output);
    ASSERT_FALSE(said.empty()) << "gdb did not finish";
    EXPECT_EQ(said.find("==refused"), std::string::npos) << said;
    ASSERT_NE(said.find("==moved continue\n", said.find("==moved break Done")), std::string::npos) << said;
    EXPECT_TRUE(std::regex_search(said, std::regex("Breakpoint [0-9]+, Done"))) << said;
    // The program prints its last line once it leaves Done.
    for (int i = 0; i < 200 && serialSaid.find("gdbtest: done") == std::string::npos; ++i) Frame();
    std::string plain =
        fmt::format("gdbtest: base {:08X} counter {:08X} bytes {:08X}\n", places.base, places.counter, places.bytes);
    for (int round = 0; round < 300; ++round) plain += fmt::format("gdbtest: round {:08X}\n", round);
    plain += "gdbtest: done\n";
    // The program's own lines, without the system's debug output before them.
    std::string program;
    std::istringstream lines(serialSaid);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("gdbtest: ", 0) == 0) program += line + "\n";
    EXPECT_EQ(program, plain) << said;
}

TEST_F(GdbReverseOnceTest, AWalkBackwardsAndForwardsSaysTheSerialOutputOfOnePlainRun)
{
    SayEveryLineOnce();
}

class GdbReverseOnceA1200Test : public GdbReverseOnceTest {
protected:
    std::optional<vsl::AmigaModel> Model() const override { return vsl::AmigaModel::A1200; }
};

TEST_F(GdbReverseOnceA1200Test, AWalkBackwardsAndForwardsSaysTheSerialOutputOfOnePlainRun)
{
    SayEveryLineOnce();
}

namespace {

// The machine stops at the call of the program's Tick after continues of a frame or more, which gdb
// sees live, and at Tick an instruction later. The step back a continue's stop may be followed by is
// prepared before gdb hears of the stop, every other one with a read of the network thread coming to
// the closed gate meanwhile, for which the preparation gives way. The step back right after each continue lands
// where the live run stood (the call, as gdb read it there), and from the call on the instruction a
// step back found again from the frame's start by a second one; a step forward brings back the stop;
// and the program's rounds are said once each, in order.
TEST_F(GdbReverseTest, AStepBackRightAfterAContinueLandsWhereTheLiveRunStoodPreparedOrInterrupted)
{
    std::vector<unsigned long> rounds;
    const uint32_t tick = RecordRounds(rounds);
    ASSERT_NE(tick, 0u);
    // Every other stop: a read waits at the closed gate when the stop is told, as one of gdb's would.
    vsl::core::GdbTargetOps ops = wiring->MakeOps(&server);
    int stops = 0, readers = 0;
    view.SetOnDebugStop([&] {
        registry.OnDebugBreak();
        if (++stops % 2 == 1) {
            wiring->NotifyStopped(server);
            return;
        }
        // Started with the preparation, the read comes to the gate while it runs (or before, or after:
        // every road must land the same).
        std::thread reader([&] { ops.readBetweenFrames([] {}); });
        ++readers;
        wiring->NotifyStopped(server);
        // The read goes once the frame's machine work is done and the gate opens.
        wiring->OpenReads();
        reader.join();
        wiring->CloseReads();
    });
    constexpr int kRounds = 6;
    const fs::path script = dir.Path() / "after.gdb", output = dir.Path() / "after.out";
    std::ofstream(script) << SnapScript("(sp, 16), (" + std::to_string(places.counter) + ", 4)")
                          << "gdb.execute('break *" << tick << "', to_string=True)\n"
                          << "gdb.execute('continue', to_string=True)\n"
                          << "gdb.execute('reverse-stepi', to_string=True)\n"
                          << "gdb.execute('break *%d' % (int(gdb.parse_and_eval('$pc')) & 0xffffff), to_string=True)\n"
                          << "gdb.execute('stepi', to_string=True)\n"
                          << "for i in range(" << kRounds << "):\n"
                          << "    gdb.execute('continue', to_string=True)\n"
                          << "    snap('L')\n"
                          << "    gdb.execute('reverse-stepi', to_string=True)\n"
                          << "    snap('B')\n"
                          << "    gdb.execute('stepi', to_string=True)\n"
                          << "    snap('M')\n"
                          << "    gdb.execute('reverse-stepi', to_string=True)\n"
                          << "    snap('A')\n"
                          << "    gdb.execute('stepi', to_string=True)\n"
                          << "    gdb.execute('continue', to_string=True)\n"
                          << "    snap('C')\n"
                          << "    gdb.execute('reverse-stepi', to_string=True)\n"
                          << "    snap('R')\n"
                          << "    gdb.execute('stepi', to_string=True)\n"
                          << "    snap('S')\n"
                          << "end\n"
                          << "delete\ndetach\n";
    const size_t before = rounds.size();
    const std::string said = RunGdb(script, output);
    ASSERT_FALSE(said.empty());
    std::map<char, std::vector<std::string>> snaps;
    static const std::regex kSnap(R"(([LBMACRS]) ([0-9a-f ]+))");
    for (std::sregex_iterator it(said.begin(), said.end(), kSnap), end; it != end; ++it)
        snaps[(*it)[1].str()[0]].push_back((*it)[2].str());
    for (const char tag : std::string("LBMACRS"))
        ASSERT_EQ(snaps[tag].size(), size_t(kRounds)) << "tag " << tag << ":\n" << said.substr(0, 4000);
    for (int i = 0; i < kRounds; ++i) {
        SCOPED_TRACE("round " + std::to_string(i + 1));
        EXPECT_EQ(snaps['R'][i], snaps['L'][i]) << "the step back from Tick against the call gdb saw live";
        EXPECT_EQ(snaps['S'][i], snaps['C'][i]) << "the step forward from there against the stop";
        EXPECT_EQ(snaps['M'][i], snaps['L'][i]) << "the step forward from the call's step back";
        EXPECT_EQ(snaps['A'][i], snaps['B'][i]) << "the step back from the call found again from the frame's start";
        EXPECT_NE(snaps['B'][i], snaps['L'][i]);
    }
    EXPECT_GE(readers, kRounds / 2);
    ExpectRoundsOnce(rounds, before + kRounds);
}

// gdb continues from a breakpoint as its remote protocol has it: it takes the breakpoint out, steps
// over it, puts it back and continues. Between its packets the server prepares the step back it may
// ask for next when no packet waits (so a slow or busy gdb leaves it more turns), and its replays may
// meet the breakpoint put back on their way: the continue after it must run on to the breakpoint's
// next hit, a round later, however many turns passed between the packets.
TEST_F(GdbReverseTest, AContinueAfterSteppingOverABreakpointRunsOnHoweverLongGdbTakesBetweenItsPackets)
{
    std::vector<unsigned long> rounds;
    const uint32_t tick = RecordRounds(rounds);
    ASSERT_NE(tick, 0u);
    vsl::testing::Client gdb(server.BoundPort());
    ASSERT_TRUE(gdb.Connected());
    ASSERT_EQ(Answer(gdb, "QStartNoAckMode"), "OK");
    const std::string breakpoint = fmt::format("{:x},2", tick);
    ASSERT_EQ(Answer(gdb, "Z0," + breakpoint), "OK");
    ASSERT_EQ(Answer(gdb, "vCont;c").substr(0, 3), "T05");
    ASSERT_EQ(ReadPc(gdb), tick);
    for (const bool trace : {false, true}) {
        for (const bool past : {false, true}) {
            for (const int turns : {0, 1, 3, 10, 40}) {
                SCOPED_TRACE(std::to_string(turns) + " turns between the packets" + (trace ? ", tracing" : "") +
                             (past ? ", from a hit in the recorded past" : ""));
                view.GetEmulator().SetCpuTraceEnabled(trace);
                if (past) {
                    ASSERT_FALSE(ContinueOverBreakpoint(gdb, tick, 0).empty());
                    ASSERT_EQ(Answer(gdb, "bc").substr(0, 3), "T05");
                    ASSERT_EQ(ReadPc(gdb), tick);
                }
                ASSERT_FALSE(ContinueOverBreakpoint(gdb, tick, turns).empty());
            }
        }
    }
    ASSERT_EQ(Answer(gdb, "z0," + breakpoint), "OK");
    ASSERT_TRUE(gdb.Send(vsl::testing::Client::Packet("D")));
}

// A continue's stop whose step back's preparation cannot put the machine back (its replay runs the
// machine on and fails, and neither the state kept nor the frame's start can be restored then) is
// not told to gdb as the stop at Tick: gdb hears of a failure instead of the breakpoint, and reads
// the registers where the machine was left. The next continue, with the replays sound again, stops
// at Tick and is told so, and a step back from there lands before it.
TEST_F(GdbReverseTest, AStopThePreparationCannotPutBackIsToldAsAFailureNotAsTheStop)
{
    std::vector<unsigned long> rounds;
    const uint32_t tick = RecordRounds(rounds);
    ASSERT_NE(tick, 0u);
    // Broken for the preparation at the first stop: its frame start restores once, its runs fail
    // after running, and no restore brings the machine back.
    bool broken = false;
    int stops = 0;
    int failedRuns = 0, refusedRestores = 0;
    uint32_t leftAt = 0;
    view.SetOnDebugStop([&] {
        registry.OnDebugBreak();
        broken = ++stops == 1;
        wiring->NotifyStopped(server);
        vsl::AmigaEmulator::CpuState cpu;
        if (broken && view.GetEmulator().GetCpuState(cpu)) leftAt = cpu.pc & 0xffffff;
        broken = false;
    });
    wiring->SetTravelOpsFilter([&](vsl::core::TimeTravelOps& ops) {
        ops.runKeepingSteps = [&, run = ops.runKeepingSteps](uint32_t limit,
                                                             std::vector<vsl::core::TimePosition>& steps, bool& ended) {
            if (!run(limit, steps, ended) || !broken) return !broken;
            ++failedRuns;
            return false;
        };
        ops.stepInstructions = [&, step = ops.stepInstructions](uint32_t count) {
            if (!step(count) || !broken) return !broken;
            ++failedRuns;
            return false;
        };
        ops.restorePoint = [&, restore = ops.restorePoint](const vsl::core::TimePosition& at) {
            if (!broken) return restore(at);
            ++refusedRestores;
            return false;
        };
        ops.restoreFrameStart = [&, restore = ops.restoreFrameStart, starts = 0](uint64_t frame) mutable {
            if (!broken || ++starts == 1) return restore(frame);
            ++refusedRestores;
            return false;
        };
    });
    wiring->SetFrameTimeline(&timeline);
    const fs::path script = dir.Path() / "elsewhere.gdb", output = dir.Path() / "elsewhere.out";
    std::ofstream(script) << SnapScript("") << "gdb.execute('break *" << tick << "', to_string=True)\n"
                          << "for move in ['continue', 'continue', 'reverse-stepi']:\n"
                          << "    try:\n"
                          << "        gdb.execute(move, to_string=True)\n"
                          << "        print('==moved %s pc %d' % (move, int(gdb.parse_and_eval('$pc')) & 0xffffff))\n"
                          << "    except gdb.error as e:\n"
                          << "        print('==refused %s: %s' % (move, e))\n"
                          << "end\ndelete\ndetach\n";
    const std::string said = RunGdb(script, output);
    ASSERT_FALSE(said.empty());
    EXPECT_GE(failedRuns, 1);
    EXPECT_GE(refusedRestores, 2);
    EXPECT_EQ(stops, 2);
    ASSERT_NE(leftAt, 0u);
    EXPECT_NE(leftAt, tick) << "the replay that failed did not carry the machine on";
    // gdb hears of no breakpoint there (nor of a trap it would take for one), and reads the registers
    // where the machine stands.
    const size_t failed = said.find("==moved continue pc " + std::to_string(leftAt) + "\n");
    ASSERT_NE(failed, std::string::npos) << said;
    EXPECT_NE(said.rfind("Program stopped.", failed), std::string::npos) << said;
    EXPECT_EQ(said.find("SIGTRAP"), std::string::npos) << said;
    const size_t tickStop = said.find("Breakpoint 1, ");
    ASSERT_NE(tickStop, std::string::npos) << said;
    EXPECT_EQ(said.find("Breakpoint 1, ", tickStop + 1), std::string::npos) << said;
    EXPECT_NE(said.find("==moved continue pc " + std::to_string(tick) + "\n", tickStop), std::string::npos) << said;
    const std::smatch back = [&] {
        std::smatch m;
        std::regex_search(said, m, std::regex("==moved reverse-stepi pc ([0-9]+)"));
        return m;
    }();
    ASSERT_FALSE(back.empty()) << said;
    EXPECT_NE(uint32_t(std::stoul(back[1].str())), tick);
    EXPECT_EQ(said.find("==refused reverse-stepi"), std::string::npos) << said;
}

// What gdb asks after a stop is what the stop reply and the target description leave it to ask: for a
// step back from a continue's stop and a step forward, the breakpoint in and out, the move, the
// thread list and for the step back the stack it unwinds the caller from; no register read, and no
// read of the code around a frame's PC for Linux's signal trampoline. What gdb shows after each move
// (the registers, the instructions at the PC, the backtrace) is what it shows when it reads the
// registers afresh, and what it shows with Linux's OS ABI set by hand, as it did with its own default.
TEST_F(GdbReverseTest, AStepAndAStepBackAfterAContinueTakeOnlyTheRoundTripsTheirStopsLeave)
{
    std::vector<unsigned long> rounds;
    const uint32_t tick = RecordRounds(rounds);
    ASSERT_NE(tick, 0u);
    const std::string shown = "info registers\nx/2i $pc\nbt\n";
    const auto section = [](const std::string& name) { return "echo ==" + name + "\\n\n"; };
    const fs::path script = dir.Path() / "trips.gdb", output = dir.Path() / "trips.out";
    std::ofstream(script) << "set pagination off\nset confirm off\nset architecture m68k\nset endian big\n"
                          << "target remote 127.0.0.1:" << server.BoundPort()
                          << "\n"
                          // gdb names the thread a step back is for once in a session, before its first.
                          << "stepi\nreverse-stepi\nbreak *" << tick << "\ncontinue\n"
                          << section("stop") << shown << "set debug remote 1\n"
                          << section("back") << "reverse-stepi\nset debug remote 0\n"
                          << section("backShown") << shown << "maint flush register-cache\n"
                          << section("backRead") << shown << "set debug remote 1\n"
                          << section("forward") << "stepi\nset debug remote 0\n"
                          << section("forwardShown") << shown << "maint flush register-cache\n"
                          << section("forwardRead") << shown << "set osabi GNU/Linux\n"
                          << section("forwardLinux") << shown << section("backMove") << "reverse-stepi\n"
                          << section("backLinux") << shown << "set osabi auto\n"
                          << section("end") << "delete\ndetach\n";
    const std::string said = RunGdb(script, output);
    ASSERT_FALSE(said.empty());
    const auto part = [&said](const std::string& name) {
        const size_t at = said.find("==" + name + "\n");
        if (at == std::string::npos) return std::string();
        const size_t end = said.find("\n==", at + 2);
        return said.substr(at + name.size() + 3,
                           end == std::string::npos ? std::string::npos : end - at - name.size() - 2);
    };
    for (const char* name :
         {"stop", "backShown", "backRead", "forwardShown", "forwardRead", "forwardLinux", "backLinux"})
        ASSERT_NE(part(name).find("pc "), std::string::npos) << name << ":\n" << said;
    // The packets gdb sent for each move, by their first characters.
    const auto packets = [&part](const std::string& name) {
        std::vector<std::string> sent;
        static const std::regex kSent(R"(Sending packet: \$([^#]*)#)");
        const std::string text = part(name);
        for (std::sregex_iterator it(text.begin(), text.end(), kSent), end; it != end; ++it) sent.push_back((*it)[1]);
        return sent;
    };
    // Each packet by its kind: a read by its letter, the thread list by its name, others by two letters.
    const auto kinds = [](const std::vector<std::string>& sent) {
        std::string out;
        for (const std::string& packet : sent) {
            const size_t letters = packet.rfind("qXfer:threads", 0) == 0 ? 13 : packet[0] == 'm' ? 1 : 2;
            out += (out.empty() ? "" : " ") + packet.substr(0, letters);
        }
        return out;
    };
    const std::vector<std::string> back = packets("back"), forward = packets("forward");
    EXPECT_EQ(kinds(back), "Z0 bs m qXfer:threads z0") << part("back");
    EXPECT_EQ(kinds(forward), "Z0 vC qXfer:threads z0") << part("forward");
    // The one read of the step back is of the stack, where the caller's return address lies.
    const std::regex kSp(R"(\nsp\s+0x([0-9a-f]+))");
    std::smatch sp;
    const std::string backShown = part("backShown");
    ASSERT_TRUE(std::regex_search(backShown, sp, kSp)) << backShown;
    if (back.size() == 5) {
        const uint32_t stack = uint32_t(std::stoul(sp[1], nullptr, 16));
        const uint32_t from = uint32_t(std::stoul(back[2].substr(1), nullptr, 16));
        const uint32_t length = uint32_t(std::stoul(back[2].substr(back[2].find(',') + 1), nullptr, 16));
        EXPECT_TRUE(stack >= from && stack + 4 <= from + length) << back[2] << " with sp " << sp[1];
    }
    EXPECT_EQ(part("backShown"), part("backRead"));
    EXPECT_EQ(part("backShown"), part("backLinux"));
    EXPECT_EQ(part("forwardShown"), part("forwardRead"));
    EXPECT_EQ(part("forwardShown"), part("forwardLinux"));
    EXPECT_EQ(part("forwardShown"), part("stop"));
    EXPECT_NE(part("backShown"), part("stop"));
}

}  // namespace
