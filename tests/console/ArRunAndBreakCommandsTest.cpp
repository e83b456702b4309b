// Run control, the stop report and the breakpoint commands against a host record that plays the
// machine: it records what each command asked of it (core debugger commands, steps, frames, turbo,
// breakpoints) so every usage and error line can be checked together with what did, or did not,
// reach the machine.

#include "tests/console/RecordingConsole.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include <map>
#include <string>
#include <vector>

namespace {

using vsl::core::ArColor;
using vsl::core::ArCommandInterpreter;
using vsl::core::ArCpuState;
using vsl::core::ArHost;
using vsl::core::ArLine;
using vsl::core::ArMemoryAccess;
using vsl::core::PcBreakpointInfo;

struct Machine : vsl::test::RecordingConsole {
    bool running = true, paused = true, turbo = false, turboRefused = false;
    uint64_t frame = 100;
    int steps = 0, stepOvers = 0, frames = 0, ends = 0, resets = 0, starts = 0, stops = 0, resumes = 0, pauses = 0;
    bool stepOverRuns = false;
    std::vector<std::string> coreCommands;
    std::vector<std::pair<uint64_t, bool>> runTo;
    std::map<uint32_t, PcBreakpointInfo> breakpoints;
    std::vector<uint32_t> watches;
    ArHost::WatchpointHit watchHit;
    bool hasWatchHit = false;
    vsl::core::KprintfHit kprintf;
    bool hasKprintf = false;
    ArCpuState cpu;
    ArMemoryAccess memory;

    Machine()
    {
        cpu.pc = 0x1000;
        ArHost host;
        host.isRunning = [this] { return running; };
        host.isPaused = [this] { return paused; };
        host.pause = [this] {
            ++pauses;
            paused = true;
        };
        host.resume = [this] {
            ++resumes;
            paused = false;
        };
        host.stepInstruction = [this] {
            ++steps;
            cpu.pc += 2;
            return true;
        };
        host.stepOver = [this] {
            ++stepOvers;
            return stepOverRuns;
        };
        host.runUntilFrame = [this](uint64_t target, bool fast) {
            runTo.emplace_back(target, fast);
            return true;
        };
        host.RunCoreDebugCommand = [this](const std::string& command, std::string&) {
            coreCommands.push_back(command);
            return true;
        };
        host.StartEmulator = [this] { ++starts; };
        host.StopEmulator = [this] {
            ++stops;
            running = false;
        };
        host.stepFrame = [this] {
            ++frames;
            ++frame;
        };
        host.endFrame = [this] {
            ++ends;
            ++frame;
        };
        host.getFrameCount = [this] { return frame; };
        host.toggleTurbo = [this] {
            if (!turboRefused) turbo = !turbo;
        };
        host.isTurbo = [this] { return turbo; };
        host.resetMachine = [this] { ++resets; };
        host.GetCpuState = [this](ArCpuState& state) {
            state = cpu;
            return running;
        };
        host.DisassembleOne = [](uint32_t address, vsl::core::Disassembler::Line& line) {
            line.address = address;
            line.bytes = "4E71";
            line.text = "NOP";
            line.next = address + 2;
            return true;
        };
        host.addBreakpoint = [this](uint32_t address) {
            if (breakpoints.count(address) != 0) return false;
            PcBreakpointInfo& info = breakpoints[address];
            info.address = address;
            info.enabled = true;
            return true;
        };
        host.addSmartBreakpoint = [this](uint32_t address, bool condition, const std::string& reg,
                                         const std::string& op, uint32_t value, uint32_t mask, int32_t ignore,
                                         bool oneShot) {
            PcBreakpointInfo& info = breakpoints[address];
            info = PcBreakpointInfo();
            info.address = address;
            info.enabled = true;
            info.hasCondition = condition;
            info.condReg = reg;
            info.condOper = op;
            info.condValue = value;
            info.condMask = mask;
            info.ignoreCount = ignore;
            info.oneShot = oneShot;
            return true;
        };
        host.removeBreakpoint = [this](uint32_t address) { return breakpoints.erase(address) != 0; };
        host.listBreakpoints = [this] {
            std::vector<PcBreakpointInfo> list;
            for (const auto& [address, info] : breakpoints) list.push_back(info);
            return list;
        };
        host.clearBreakpoints = [this] { breakpoints.clear(); };
        host.addWriteWatchpoint = [this](uint32_t address) {
            if (std::find(watches.begin(), watches.end(), address) != watches.end() || watches.size() >= 20)
                return false;
            watches.push_back(address);
            return true;
        };
        host.removeWriteWatchpoint = [this](uint32_t address) {
            const auto found = std::find(watches.begin(), watches.end(), address);
            if (found == watches.end()) return false;
            watches.erase(found);
            return true;
        };
        host.listWatchpointAddresses = [this] { return watches; };
        host.ClearWatchpoints = [this] { watches.clear(); };
        host.getLastWatchpointHit = [this](ArHost::WatchpointHit& hit) {
            hit = watchHit;
            return hasWatchHit;
        };
        host.consumeKprintfHit = [this](vsl::core::KprintfHit& hit) {
            hit = kprintf;
            return std::exchange(hasKprintf, false);
        };
        Start(&memory, std::move(host));
    }
};

TEST(ArRunCommands, RunControlAsksTheMachineOnlyWhatTheLineSays)
{
    Machine m;
    EXPECT_EQ(m.One("G"), "Emulator running.");
    EXPECT_EQ(m.One("G $00FC00D2"), "Emulator running.");
    EXPECT_EQ(m.One("X 400"), "Emulator running.");
    EXPECT_EQ(m.coreCommands, (std::vector<std::string>{"g", "g fc00d2", "g"}));
    EXPECT_EQ(m.One("G nowhere"), "Error: bad address");
    EXPECT_EQ(m.coreCommands.size(), 3u);

    m.paused = false;
    EXPECT_EQ(m.One("SF"), "Error: emulator not paused");
    EXPECT_EQ(m.One("PAUSE"), "Paused.");
    EXPECT_EQ(m.One("PAUSE"), "Resumed.");
    m.paused = true;
    EXPECT_EQ(m.One("SF 0"), "Error: bad frame count");
    EXPECT_EQ(m.One("SF 3"), "Frame: 103");
    EXPECT_EQ(m.frames, 3);
    EXPECT_EQ(m.One("EF"), "Frame: 104 (completed)");

    // Step counts are hexadecimal, 1 to 10000.
    EXPECT_EQ(m.One("S 10001"), "Error: bad step count (1-10000 hex)");
    EXPECT_EQ(m.One("ST 0"), "Error: bad step count (1-10000 hex)");
    EXPECT_EQ(m.steps, 0);
    m.Run("S 10000");
    EXPECT_EQ(m.steps, 0x10000);
    EXPECT_EQ(m.out.back().text.substr(0, 10), "00021000: ");
    m.paused = false;
    m.Run("S");
    EXPECT_TRUE(m.paused) << "a step pauses a running machine first";
    EXPECT_EQ(m.Run("TR 5").size(), 1u);
    EXPECT_EQ(m.stepOvers, 1);
    m.stepOverRuns = true;
    EXPECT_EQ(m.One("TR"), "Stepping over...");

    EXPECT_EQ(m.One("RUNTO"), "Usage: RUNTO <frame> [T]  (T = turbo). See FRAME for the current frame.");
    EXPECT_EQ(m.One("RUNTO $100"), "Error: bad frame number (decimal)");
    EXPECT_EQ(m.One("RUNTO 99999999999999999999"), "Error: bad frame number (decimal)");
    EXPECT_EQ(m.One("RUNTO 500 X"), "Usage: RUNTO <frame> [T]  (T = turbo)");
    EXPECT_EQ(m.One("RUNTO 104"), "Error: already at/past frame 104 (current 104)");
    EXPECT_EQ(m.One("RUNTO 500 t"), "Running to frame 500 (turbo)...");
    EXPECT_EQ(m.runTo, (std::vector<std::pair<uint64_t, bool>>{{500, true}}));

    EXPECT_EQ(m.One("TURBO ON"), "Turbo on.");
    EXPECT_EQ(m.One("WARP 1"), "Turbo already on.");
    EXPECT_EQ(m.One("TURBO maybe"), "Usage: TURBO/WARP <on|off>");
    m.turboRefused = true;
    EXPECT_EQ(m.One("TURBO"), "Error: turbo refused - a drive is backed by real hardware, which has to be serviced "
                              "in real time to stay in step with the disk's rotation");
    EXPECT_TRUE(m.turbo);

    // TA: a range goes to the core's debugger; one address is a temporary breakpoint the next stop
    // removes, whatever stopped the machine; a breakpoint already there is the user's and stays.
    EXPECT_EQ(m.One("TA"), "Usage: TA <addr> (<end>)");
    EXPECT_EQ(m.One("TA 400 3FF"), "Error: bad end address");
    EXPECT_EQ(m.One("TA 400 400"), "Tracing to $00000400-$00000400...");
    EXPECT_EQ(m.coreCommands.back(), "f 400 400");
    EXPECT_EQ(m.One("TA 2000"), "Tracing to $00002000...");
    EXPECT_EQ(m.breakpoints.count(0x2000), 1u);
    m.interpreter->OnDebugBreak();
    EXPECT_EQ(m.breakpoints.count(0x2000), 0u);
    m.Run("BS 3000");
    m.Run("TA 3000");
    m.interpreter->OnDebugBreak();
    EXPECT_EQ(m.breakpoints.count(0x3000), 1u);

    EXPECT_EQ(m.One("FRAME"), "Frame: 104");
    for (const char* row : {"HISTORY", "HIST CLEAR", "REWIND", "RW 10", "GOTO 0", "DIFF 1 2", "LOOP", "LOOP PLAY"})
        EXPECT_EQ(m.One(row), "Error: frame history not available") << row;
    EXPECT_EQ(m.frame, 104u);
    EXPECT_EQ(m.One("SCEN REC a.vlscn"), "Error: scenario recording unavailable");
    EXPECT_EQ(m.One("COV main.c:12"), "Error: line coverage unavailable (no debug info loaded)");

    EXPECT_EQ(m.One("RESET"), "Resetting...");
    EXPECT_EQ(m.One("START"), "Error: emulator already running");
    EXPECT_EQ(m.One("STOP"), "Emulator stopped.");
    EXPECT_EQ(m.One("STOP"), "Error: emulator not running");
    EXPECT_EQ(m.One("PAUSE"), "Error: emulator not running");
    EXPECT_EQ(m.One("RESET"), "Error: emulator not running");
    EXPECT_EQ(m.One("G 1234"), "Starting emulator...");
    EXPECT_EQ(m.One("START"), "Starting emulator...");
    EXPECT_EQ(m.starts, 2);
    EXPECT_EQ(m.resets, 1);

    // Without hooks each command says what is unavailable.
    ArMemoryAccess memory;
    ArHost running;
    running.isRunning = [] { return true; };
    ArCommandInterpreter bare(&memory, std::move(running));
    std::vector<std::string> lines;
    bare.OnOutput = [&](const ArLine& line) { lines.push_back(line.text); };
    for (const char* row : {"STOP", "SF", "EF", "RUNTO 5", "S", "TR", "RESET", "TURBO", "TA 400 500", "TA 400"})
        bare.ExecuteLine(row);
    EXPECT_EQ(lines, (std::vector<std::string>{"Error: stop unavailable", "Error: SF unavailable",
                                               "Error: EF unavailable", "Error: RUNTO unavailable",
                                               "Error: step unavailable", "Error: step unavailable",
                                               "Error: reset unavailable", "Error: turbo unavailable",
                                               "Error: trace unavailable", "Error: breakpoints unavailable"}));
}

TEST(ArRunCommands, TheStopReportPrintsEachRecordedReasonBeforeWhereItBroke)
{
    Machine m;
    m.cpu.pc = 0x00C0FFEE & ~1u;
    m.watchHit = {0x1234, 0xDFF180, 0x1ABCD, 0x2, 2, 0x08};
    m.hasWatchHit = true;
    m.kprintf.text = "round";
    m.kprintf.line = "gdbtest: round 4";
    m.hasKprintf = true;
    m.out.clear();
    m.interpreter->OnDebugBreak();
    std::vector<std::string> lines = m.Texts();
    ASSERT_GE(lines.size(), 11u);
    EXPECT_EQ(lines[0], "");
    EXPECT_EQ(lines[1], "*** KPRINTF MATCH \"round\" ***");
    EXPECT_EQ(lines[2], "    gdbtest: round 4");
    EXPECT_EQ(lines[3], "*** WATCH 00DFF180.W WROTE ABCD by Blitter ***");
    EXPECT_EQ(lines[4], "    (CPU was at 00001234)");
    EXPECT_EQ(lines[5], "*** BREAK AT 00C0FFEE ***");
    EXPECT_EQ(m.out[5].spans.at(0).color, ArColor::Heading);
    EXPECT_EQ(lines[6].substr(0, 12), "D0=00000000 ");
    EXPECT_EQ(lines.back().substr(0, 10), "00C0FFEE: ");

    // The KPrintF hit was consumed; a CPU fetch watch shows the instruction.
    m.watchHit = {0x2000, 0x400, 0, 0, 4, 0x201};
    m.out.clear();
    m.interpreter->OnDebugBreak();
    lines = m.Texts();
    EXPECT_EQ(lines[1], "*** WATCH 00000400.L READ by CPU (fetch) ***");
    EXPECT_EQ(lines[2].substr(0, 10), "00002000: ");
    EXPECT_EQ(lines[3], "*** BREAK AT 00C0FFEE ***");

    // No CPU state: nothing at all.
    m.running = false;
    m.out.clear();
    m.interpreter->OnDebugBreak();
    EXPECT_TRUE(m.out.empty());
}

TEST(ArBreakCommands, BreakpointsAndWatchpointsWithTheirOptionsAndRefusals)
{
    Machine m;
    EXPECT_EQ(m.One("BS 400"), "Breakpoint set at $00000400");
    EXPECT_EQ(m.One("BS 400"), "Breakpoint replaced at $00000400");
    EXPECT_EQ(m.One("BS 400 IF d0 == 5"), "Breakpoint replaced at $00000400 if D0 == $5");
    EXPECT_EQ(m.breakpoints[0x400].condReg, "D0");
    EXPECT_EQ(m.One("BS 400 IF D0 == 5 FF"), "Breakpoint replaced at $00000400 if (D0 & $FF) == $5");
    EXPECT_EQ(m.One("BS 400 IF D0 == 5 N 3"), "Breakpoint replaced at $00000400 if D0 == $5, ignore 3");
    EXPECT_EQ(m.breakpoints[0x400].condMask, 0xFFFFFFFFu);
    EXPECT_EQ(m.One("BS 500 N 7"), "Breakpoint set at $00000500, ignore 7");
    EXPECT_EQ(m.breakpoints[0x500].ignoreCount, 7);
    EXPECT_EQ(m.One("BS 500"), "Breakpoint replaced at $00000500");
    EXPECT_FALSE(m.breakpoints[0x500].hasCondition);
    EXPECT_EQ(m.One("BS 600 ONCE"), "Breakpoint set at $00000600, one-shot");
    EXPECT_EQ(m.One("BS 600 oneshot"), "Breakpoint replaced at $00000600, one-shot");

    const std::string usage = "Usage: BS <addr> [IF <reg> <op> <val> [mask]] [N <count>] [ONESHOT]";
    const std::map<uint32_t, PcBreakpointInfo> before = m.breakpoints;
    const std::vector<std::pair<std::string, std::string>> refusals = {
        {"BS", usage},
        {"BS Clear", usage},
        {"BS 400 IF D0 ==", usage},
        {"BS 400 FAST", usage},
        {"BS 400 IF D0 == XYZ", "Error: bad condition value"},
        {"BS 400 N", "Error: N needs a count"},
        {"BD", "Usage: BD <addr>"},
        {"BD 700", "Error: no breakpoint at $00000700"},
        {"MS", "Usage: MS <addr>"},
        {"MD zz", "Usage: MD <addr>"},
        {"MD 700", "Error: no watchpoint at $00000700"},
    };
    for (const auto& [row, line] : refusals) {
        EXPECT_EQ(m.One(row), line) << row;
        EXPECT_EQ(m.out.at(0).spans.at(0).color, ArColor::Error) << row;
    }
    EXPECT_EQ(m.breakpoints.size(), before.size());

    m.breakpoints[0x400].ignoreCount = 2;
    m.breakpoints[0x400].oneShot = true;
    m.breakpoints[0x400].origin = "gdb";
    m.breakpoints[0x400].hits = 7;
    std::vector<std::string> rows = m.Run("B");
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], "Address    State     Hits  Details");
    EXPECT_EQ(rows[2], "$00000400  Enabled      7  if D0 == $5, ignore 2, one-shot, set by gdb");
    EXPECT_EQ(m.out[2].spans.at(0).color, ArColor::Address);
    EXPECT_EQ(m.One("BD 500"), "Breakpoint removed at $00000500");
    EXPECT_EQ(m.One("BS clear"), "All breakpoints removed.");
    EXPECT_EQ(m.One("B"), "No breakpoints set.");

    EXPECT_EQ(m.One("MW"), "No memory watchpoints set.");
    for (uint32_t i = 0; i < 20; ++i)
        EXPECT_EQ(m.One(fmt::format("MS {:X}", 0x100 + i * 4)),
                  fmt::format("Watchpoint set at ${:08X}", 0x100 + i * 4));
    EXPECT_EQ(m.One("MS 100"), "Error: watchpoint already set at $00000100");
    EXPECT_EQ(m.One("MS 800"), "Error: watchpoint already set at $00000800");
    rows = m.Run("MW");
    ASSERT_EQ(rows.size(), 22u);
    EXPECT_EQ(rows[2], "$00000100  Write");
    EXPECT_EQ(m.One("MD 100"), "Watchpoint removed at $00000100");
    EXPECT_EQ(m.One("MDA"), "All memory watchpoints removed.");
    EXPECT_TRUE(m.watches.empty());
}

TEST(ArBreakCommands, ANumberThatIsNotWholeOrInRangeSetsNoBreakpoint)
{
    Machine m;
    const std::string usage = "Usage: BS <addr> [IF <reg> <op> <val> [mask]] [N <count>] [ONESHOT]";
    const std::string forty = "1234567890123456789012345678901234567890";
    const std::string badCount = "Error: bad ignore count (0-2147483647 decimal)";
    // Each number field of BS: the address, the condition's value and mask, and the ignore count.
    const std::vector<std::pair<std::string, std::string>> refusals = {
        {"BS " + forty, usage},
        {"BS !" + forty, usage},
        {"BS 100000000", usage},
        {"BS !4294967296", usage},
        {"BS !18446744073709551616", usage},
        {"BS -1", usage},
        {"BS !-1", usage},
        {"BS $-400", usage},
        {"BS +400", usage},
        {"BS 400g", usage},
        {"BS !12abc", usage},
        {"BS \"$ 400\"", usage},
        {"BS \"\"", usage},
        {"BS !1e3", usage},
        {"BS 0x", usage},
        {"BS $", usage},
        {"BS $0x400", usage},
        {"BS %2", usage},
        {"BS 400 IF D0 == " + forty, "Error: bad condition value"},
        {"BS 400 IF D0 == -1", "Error: bad condition value"},
        {"BS 400 IF D0 == 100000000", "Error: bad condition value"},
        {"BS 400 IF D0 == 12abcg", "Error: bad condition value"},
        {"BS 400 IF D0 == 5 100000000", usage},
        {"BS 400 IF D0 == 5 -1", usage},
        {"BS 400 N ABC", badCount},
        {"BS 400 N " + forty, badCount},
        {"BS 400 N 2147483648", badCount},
        {"BS 400 N 4294967296", badCount},
        {"BS 400 N -1", badCount},
        {"BS 400 N +3", badCount},
        {"BS 400 N 12abc", badCount},
        {"BS 400 N 1e3", badCount},
        {"BS 400 N \"\"", badCount},
        {"BS 400 N \" 3\"", badCount},
        {"BS 400 N $10", badCount},
        {"MS " + forty, "Usage: MS <addr>"},
        {"MS -4", "Usage: MS <addr>"},
    };
    for (const auto& [row, line] : refusals) {
        EXPECT_EQ(m.One(row), line) << row;
        EXPECT_EQ(m.out.at(0).spans.at(0).color, ArColor::Error) << row;
        EXPECT_EQ(m.One("B"), "No breakpoints set.") << row;
        EXPECT_EQ(m.One("MW"), "No memory watchpoints set.") << row;
    }
    // The forms typed today still set what they say.
    const std::vector<std::pair<std::string, uint32_t>> accepted = {
        {"BS 400", 0x400},
        {"BS $401", 0x401},
        {"BS 0x402", 0x402},
        {"BS !1027", 0x403},
        {"BS %10000000100", 0x404},
        {"BS FFFFFFFF", 0xFFFFFFFF},
        {"BS 00000000000000000405", 0x405},
        {"BS \" 406 \"", 0x406},
    };
    for (const auto& [row, address] : accepted) {
        EXPECT_EQ(m.One(row), fmt::format("Breakpoint set at ${:08X}", address)) << row;
        EXPECT_EQ(m.breakpoints.count(address), 1u) << row;
    }
    EXPECT_EQ(m.One("BS 500 IF D0 == !4294967295 N 2147483647"),
              "Breakpoint set at $00000500 if D0 == $FFFFFFFF, ignore 2147483647");
    EXPECT_EQ(m.breakpoints[0x500].ignoreCount, INT32_MAX);
    EXPECT_EQ(m.breakpoints.size(), accepted.size() + 1);
}

}  // namespace

namespace {

TEST(ArKprintfCommands, RulesAreAddedListedAndRemovedInTheEmulatorsStore)
{
    vsl::core::KprintfBreakpoints store;
    ArMemoryAccess memory;
    ArHost host;
    host.addKprintfBreakpoint = [&](const std::string& text, vsl::core::KprintfMatch match, bool caseSensitive,
                                    bool oneShot) { return store.Add(text, match, caseSensitive, oneShot); };
    host.removeKprintfBreakpoint = [&](int32_t id) { return store.Remove(id); };
    host.clearKprintfBreakpoints = [&] { store.Clear(); };
    host.listKprintfBreakpoints = [&] { return store.Rules(); };
    vsl::test::RecordingConsole console;
    console.Start(&memory, std::move(host));
    const auto run = [&](const std::string& row) { return console.Run(row); };
    const std::vector<ArLine>& out = console.out;
    using Lines = std::vector<std::string>;
    const std::string usage = "Usage: BKS [/EXACT|/PREFIX|/REGEX] [/CASE] [/ONCE] <text>";

    EXPECT_EQ(run("BKS /exact /case Hello"), Lines{"KPrintF breakpoint 1 set: exact \"Hello\", case-sensitive"});
    EXPECT_EQ(run("BKS /EXACT/CASE Hello"), (Lines{"Error: unknown flag /EXACT/CASE", usage}));
    EXPECT_EQ(run("BKS /tmp"), (Lines{"Error: unknown flag /TMP", usage}));
    EXPECT_EQ(run("BKS \"/tmp\""), Lines{"KPrintF breakpoint 2 set: contains \"/tmp\""});
    EXPECT_EQ(run("BKS \""), Lines{"KPrintF breakpoint 3 set: contains \"\"\""});
    EXPECT_EQ(run("BKS /once"), Lines{usage});
    EXPECT_EQ(run("BKS /exact /case Hello"), Lines{"Error: that KPrintF breakpoint already exists"});
    EXPECT_EQ(run("BKS /re ([a"), Lines{"Error: duplicate rule or invalid regular expression"});
    EXPECT_EQ(run("BK round /once"), Lines{"KPrintF breakpoint 4 set: contains \"round /once\""});
    EXPECT_EQ(store.Rules().size(), 4u);

    store.MatchLine("Hello");
    Lines rows = run("BK");
    ASSERT_EQ(rows.size(), 7u);
    EXPECT_EQ(rows[0], "  # State    Match     Case One Hits  Text");
    EXPECT_EQ(rows[2], "  1 Enabled  exact     yes  no  1     Hello");
    EXPECT_EQ(rows[3], "    last: Hello");
    EXPECT_EQ(out[2].spans.at(0).color, ArColor::Address);

    EXPECT_EQ(run("BKD 0"), Lines{"Error: no KPrintF breakpoint #0"});
    EXPECT_EQ(run("BKD 5"), Lines{"Error: no KPrintF breakpoint #5"});
    EXPECT_EQ(run("BKD 12abc"), Lines{"Error: no KPrintF breakpoint matching \"12abc\""});
    EXPECT_EQ(run("BKD"), Lines{"Usage: BKD <n|text>   (n = the number shown by BK)"});
    EXPECT_EQ(store.Rules().size(), 4u);
    EXPECT_EQ(run("BKD /tmp"), Lines{"KPrintF breakpoint removed."});
    EXPECT_EQ(run("BKD 1"), Lines{"KPrintF breakpoint removed."});
    EXPECT_EQ(store.Rules().front().text, "\"");
    EXPECT_EQ(run("BKDA"), Lines{"All KPrintF breakpoints removed."});
    EXPECT_EQ(run("BK"), Lines{"No KPrintF breakpoints set."});

    ArCommandInterpreter bare(&memory, ArHost{});
    Lines lines;
    bare.OnOutput = [&](const ArLine& line) { lines.push_back(line.text); };
    for (const char* row : {"BKS x", "BK", "BKD 1", "BKDA"}) bare.ExecuteLine(row);
    EXPECT_EQ(lines, Lines(4, "Error: KPrintF breakpoints unavailable"));
}

// KPRINTF's count is hexadecimal as every console number is: its HELP row and its usage say so and
// how to give a decimal count, and "200" asks for 512 lines where "!200" asks for 200.
TEST(KprintfCommandTest, CountsAreHexadecimalAndTheHelpAndUsageSaySo)
{
    vsl::test::RecordingConsole console;
    ArMemoryAccess memory;
    ArHost host;
    std::vector<size_t> asked;
    host.kprintfLines = [&](size_t count, std::vector<std::string>& lines, uint64_t& total) {
        asked.push_back(count);
        total = 4096;
        lines.assign(count, "flood");
        return true;
    };
    console.Start(&memory, std::move(host));
    const std::vector<std::string> help = console.Run("HELP KPRINTF");
    EXPECT_TRUE(std::any_of(help.begin(), help.end(), [](const std::string& row) {
        return row.find("KPRINTF [count]") != std::string::npos &&
               row.find("count hexadecimal; !200 for decimal") != std::string::npos;
    })) << ::testing::PrintToString(help);
    // The lines under the table's heading and its rule.
    EXPECT_EQ(console.Run("KPRINTF 200").size(), 512u + 2u);
    EXPECT_EQ(console.Run("KPRINTF !200").size(), 200u + 2u);
    EXPECT_EQ(asked, (std::vector<size_t>{0x200, 200}));
    for (const char* wrong : {"KPRINTF 0", "KPRINTF !0", "KPRINTF x1"})
        EXPECT_EQ(
            console.Run(wrong).at(0).rfind("Usage: KPRINTF [count]   (count hexadecimal; !200 for decimal; 1 to !", 0),
            0u)
            << wrong;
    EXPECT_EQ(asked.size(), 2u);
}

}  // namespace
