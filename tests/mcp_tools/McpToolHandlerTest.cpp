// The tool handler over a host record of stand-ins: the private and argument checks with their
// exact texts, the order of the groups, the activity log and what each group does with its host.

#include "mcp_tools/McpToolHandler.h"
#include "core/debug/DebugFrameHarvest.h"
#include "core/debug/MemoryAnnotations.h"
#include "core/debug/ProfileSnapshot.h"
#include "core/settings/PrivateFeaturesFlag.h"
#include "servers/http/McpServer.h"
#include "zevrok/ZevrokSession.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using vsl::core::McpHost;
using vsl::core::McpToolHandler;
using Json = nlohmann::json;

namespace {

// Private features off for the handler's whole life unless a test says otherwise.
class McpToolHandlerTest : public ::testing::Test {
protected:
    void SetUp() override { vsl::core::PrivateFeaturesFlag() = false; }
    void TearDown() override { vsl::core::PrivateFeaturesFlag() = false; }
};

Json Error(const std::string& text)
{
    return Json{{"error", text}};
}

}  // namespace

TEST_F(McpToolHandlerTest, RefusalsAndTheirExactTexts)
{
    McpToolHandler handler{McpHost{}};
    const struct {
        const char* tool;
        Json args;
        Json answer;
    } cases[] = {
        {"no_such_tool", Json::object(), Error("unknown tool: no_such_tool")},
        {"read_memory", Json{{"addr", 0}, {"length", 4}},
         Error("unknown argument `length` for read_memory; it takes: addr, len")},
        // The first unknown name in byte order is named, whatever order the client wrote.
        {"read_memory", Json::parse(R"({"zeta":1,"addr":0,"beta":2})"),
         Error("unknown argument `beta` for read_memory; it takes: addr, len")},
        {"get_status", Json{{"verbose", true}},
         Error("unknown argument `verbose` for get_status; it takes: no arguments")},
        // Private tools are unknown while private features are off, before the argument check.
        {"get_zevrok_grid", Json{{"bogus", 1}}, Error("unknown tool: get_zevrok_grid")},
        {"get_drosk_profile", Json::object(), Error("unknown tool: get_drosk_profile")},
        {"inject_music", Json::object(),
         Error("inject_music works on a tracker document, which is open only with private features on (Preferences > "
               "General, or --private-features)")},
        {"get_zevrok", Json::object(), Error("unknown tool: get_zevrok")},
        {"exec_console", Json{{"cmd", "r"}}, Error("console unavailable")},
        {"read_memory", Json{{"addr", 0}}, Error("emulator not available")},
        {"list_memory_regions", Json::object(), Error("emulator not available")},
        {"step", Json::object(), Error("step unavailable")},
        {"step_over", Json::object(), Error("step_over unavailable")},
        {"run_until_frame", Json{{"frame", 5}}, Error("run_until_frame unavailable")},
        {"load_document", Json{{"path", "/x.adf"}}, Error("load_document unavailable")},
        {"add_breakpoint", Json{{"addr", 0}}, Error("breakpoints unavailable")},
        {"remove_breakpoint", Json{{"addr", 0}}, Error("breakpoints unavailable")},
        {"get_frame_history", Json::object(), Error("frame history unavailable")},
        {"save_state", Json{{"name", "a"}}, Error("state snapshots unavailable")},
        {"get_annotations", Json::object(), Error("annotations unavailable")},
        {"set_label", Json{{"addr", 0}, {"text", "x"}}, Error("annotations unavailable")},
        {"remove_annotation", Json{{"addr", 0}}, Error("annotations unavailable")},
        {"set_cpu_trace", Json{{"enabled", true}}, Error("emulator not available")},
        {"get_profile", Json::object(), Error("profiler unavailable")},
        {"screenshot", Json::object(), Error("emulator not available")},
        // The appended groups without their services: the console's refusal, the others' hints.
        {"inspect_memory_hex", Json{{"arguments", "0"}}, Error("console unavailable")},
        {"snapshot_memory", Json{{"name", "a"}},
         Json{{"available", false}, {"hint", "Memory snapshots need a running emulator."}}},
        {"list_disk_files", Json::object(), Json{{"available", false}, {"hint", "No disk document is open."}}},
        {"attach_symbols", Json::object(), Error("elf (path to the program's .elf) required")},
        {"line_coverage", Json{{"file", "a.c"}, {"line", 3}},
         Error("line coverage is unavailable (no debug line table loaded)")},
        {"get_imgui_ini", Json::object(), Json{{"available", false}, {"hint", "the layout hook is not wired up"}}},
        {"ui_click", Json{{"x", 1}, {"y", 2}},
         Json{{"available", false}, {"hint", "the UI input hooks are not wired up"}}},
        // Only screenshot_window takes focus.
        {"screenshot_app", Json{{"focus", true}},
         Error("unknown argument `focus` for screenshot_app; it takes: maxWidth")},
    };
    for (const auto& c : cases) EXPECT_EQ(handler.Handle(c.tool, c.args), c.answer) << c.tool << " " << c.args;
    // Arrays and null are not checked by name.
    EXPECT_EQ(handler.UnknownArgumentError("read_memory", Json::array({1})), "");
    EXPECT_EQ(handler.UnknownArgumentError("read_memory", nullptr), "");
    // Every catalogue tool gets an answer from some group: none falls through as unknown.
    for (const Json& entry : handler.Manifest()) {
        const Json answer = handler.Handle(entry["name"], Json::object());
        if (answer.is_object() && answer.contains("error")) {
            EXPECT_NE(answer["error"].get<std::string>().rfind("unknown tool", 0), 0u) << entry["name"];
        }
    }
}

// Every tool the catalogue marks private (the tracker's twenty-four and the demo engine's profile) is
// missing from the catalogue while private features are off and refused by name, whatever is wired.
TEST_F(McpToolHandlerTest, WithPrivateFeaturesOffEveryPrivateToolIsAbsentAndRefused)
{
    vsl::core::PrivateFeaturesFlag() = true;
    const McpToolHandler on{McpHost{}};
    vsl::core::PrivateFeaturesFlag() = false;
    McpHost host;
    host.getZevrokSnapshot = [] { return vsl::core::ZevrokSnapshot(); };
    host.getDroskProfileStats = [] { return vsl::core::DroskProfileStats(); };
    McpToolHandler off{std::move(host)};
    std::set<std::string> shown;
    for (const Json& entry : off.Manifest()) shown.insert(entry["name"].get<std::string>());
    std::vector<std::string> hidden;
    for (const Json& entry : on.Manifest()) {
        const std::string name = entry["name"];
        if (!on.IsPrivateTool(name)) continue;
        hidden.push_back(name);
        EXPECT_EQ(shown.count(name), 0u) << name;
        EXPECT_EQ(off.Handle(name, Json::object()), Error("unknown tool: " + name));
    }
    EXPECT_EQ(hidden.size(), 24u);
    EXPECT_EQ(std::find(hidden.begin(), hidden.end(), "inject_music"), hidden.end());
}

TEST_F(McpToolHandlerTest, WithPrivateFeaturesOnAPrivateToolIsCheckedByItsArguments)
{
    vsl::core::PrivateFeaturesFlag() = true;
    McpToolHandler handler{McpHost{}};
    const Json answer = handler.Handle("get_zevrok_grid", Json{{"bogus", 1}});
    EXPECT_EQ(answer["error"].get<std::string>().rfind("unknown argument `bogus` for get_zevrok_grid; it takes: ", 0),
              0u)
        << answer;
    EXPECT_EQ(handler.Handle("get_zevrok_grid", Json::object()), Error("zevrok unavailable"));
    EXPECT_EQ(handler.Handle("inject_music", Json::object()), Error("zevrok unavailable"));
    EXPECT_EQ(handler.Handle("get_zevrok", Json::object()), Error("zevrok unavailable"));
    EXPECT_EQ(handler.Handle("get_drosk_profile", Json::object()), Error("drosk profile unavailable"));
}

TEST_F(McpToolHandlerTest, TheConsoleRunsCommandLinesThroughItsHost)
{
    McpHost host;
    std::vector<std::string> lines;
    host.executeConsole = [&](const std::string& line) {
        lines.push_back(line);
        return "D0 00000000\n";
    };
    McpToolHandler handler{std::move(host)};
    EXPECT_EQ(handler.Handle("exec_console", Json::object()), Error("cmd required"));
    EXPECT_EQ(handler.Handle("exec_console", Json{{"cmd", ""}}), Error("cmd required"));
    EXPECT_EQ(handler.Handle("exec_console", Json{{"cmd", "r"}}), (Json{{"output", "D0 00000000\n"}}));
    EXPECT_EQ(lines, std::vector<std::string>{"r"});
}

TEST_F(McpToolHandlerTest, ConsoleCommandToolsRunTheirLinesThroughTheConsole)
{
    McpHost host;
    std::vector<std::string> lines;
    std::map<std::string, std::string> outputs = {
        {"F 4E75,0 1000", "$00000010 $00000124\n$00000400\n3 matches. Output capped at 3 matches."},
        {"F 4E75", "Searched Chip RAM $000000-$07FFFF, Kickstart ROM $F80000-$FFFFFF.\n$00F80010\n1 match."},
        {"FS bad", "$0000001 $00000020\n$00000030 x\nNot found."},
        {"MM 1000", "first\n"},
        {"A 2000", ""},
        {"", ""},
    };
    host.executeConsole = [&](const std::string& line) {
        lines.push_back(line);
        const auto known = outputs.find(line);
        return known != outputs.end() ? known->second : "out:" + line;
    };
    McpToolHandler handler{std::move(host)};
    const struct {
        const char* tool;
        Json args;
        Json answer;
        std::vector<std::string> ran;
    } cases[] = {
        {"calculate", Json::object(), Json{{"command", "?"}, {"output", "out:?"}}, {"?"}},
        {"inspect_memory_hex",
         Json{{"variant", "mm"}, {"arguments", "1000"}},
         Json{{"command", "MM 1000"}, {"output", "first\n"}},
         {"MM 1000"}},
        {"inspect_memory_hex",
         Json{{"arguments", ""}, {"input", Json::array()}},
         Json{{"command", "M"}, {"output", "out:M"}},
         {"M"}},
        // A first output ending in a newline is not given a second; an empty one adds nothing.
        {"inspect_memory_hex",
         Json{{"variant", "MM"}, {"arguments", "1000"}, {"input", {"", "x"}}},
         Json{{"command", "MM 1000"},
              {"output", "first\nout:x"},
              {"transcript",
               Json::array({Json{{"line", "MM 1000"}, {"output", "first\n"}}, Json{{"line", ""}, {"output", ""}},
                            Json{{"line", "x"}, {"output", "out:x"}}})}},
         {"MM 1000", "", "x"}},
        {"assemble",
         Json{{"arguments", "2000"}, {"input", {"moveq #1,d0"}}},
         Json{{"command", "A 2000"},
              {"output", "out:moveq #1,d0"},
              {"transcript", Json::array({Json{{"line", "A 2000"}, {"output", ""}},
                                          Json{{"line", "moveq #1,d0"}, {"output", "out:moveq #1,d0"}}})}},
         {"A 2000", "moveq #1,d0"}},
        // A memory search's hits are read off its output; a line with one malformed token adds none.
        {"find_memory",
         Json{{"arguments", "4E75,0 1000"}},
         Json{{"command", "F 4E75,0 1000"},
              {"output", "$00000010 $00000124\n$00000400\n3 matches. Output capped at 3 matches."},
              {"matches", {"00000010", "00000124", "00000400"}},
              {"capped", true}},
         {"F 4E75,0 1000"}},
        // What the search read is handed on beside its hits.
        {"find_memory",
         Json{{"arguments", "4E75"}},
         Json{{"command", "F 4E75"},
              {"output", "Searched Chip RAM $000000-$07FFFF, Kickstart ROM $F80000-$FFFFFF.\n$00F80010\n1 match."},
              {"matches", {"00F80010"}},
              {"searched", "Searched Chip RAM $000000-$07FFFF, Kickstart ROM $F80000-$FFFFFF."}},
         {"F 4E75"}},
        {"find_memory",
         Json{{"variant", "fs"}, {"arguments", "bad"}},
         Json{{"command", "FS bad"},
              {"output", "$0000001 $00000020\n$00000030 x\nNot found."},
              {"matches", Json::array()}},
         {"FS bad"}},
        // Refusals run nothing at all, not even the command line.
        {"inspect_memory_hex", Json{{"variant", "xyz"}}, Error("unsupported variant: XYZ"), {}},
        {"inspect_memory_hex", Json{{"variant", ""}}, Error("unsupported variant: "), {}},
        {"inspect_memory_hex", Json{{"variant", 1}}, Error("variant must be a string"), {}},
        {"calculate", Json{{"arguments", 5}}, Error("arguments must be a string"), {}},
        {"calculate", Json{{"input", "x"}}, Error("input must be an array of strings"), {}},
        {"calculate", Json{{"arguments", "1"}, {"input", {"a", 2}}}, Error("input must contain only strings"), {}},
        {"calculate",
         Json{{"variant", "?"}},
         Error("unknown argument `variant` for calculate; it takes: arguments, input"),
         {}},
    };
    for (const auto& c : cases) {
        lines.clear();
        EXPECT_EQ(handler.Handle(c.tool, c.args), c.answer) << c.tool << " " << c.args;
        EXPECT_EQ(lines, c.ran) << c.tool << " " << c.args;
    }
    // A name differing only in case is nobody's tool.
    EXPECT_EQ(handler.Handle("Calculate", Json::object()), Error("unknown tool: Calculate"));
    // No other tool's answer reads hits off its output.
    outputs["M 0"] = "$00000010";
    EXPECT_FALSE(handler.Handle("inspect_memory_hex", Json{{"arguments", "0"}}).contains("matches"));
}

TEST_F(McpToolHandlerTest, RunControlRefusesWhatTheMachineCannotDoAndAWaitEndsAtItsDeadline)
{
    bool running = false, paused = false;
    int frames = 0, runs = 0;
    McpHost host;
    host.isRunning = [&] { return running; };
    host.isPaused = [&] { return paused; };
    host.stepFrame = [&] { ++frames; };
    host.endFrame = [&] { ++frames; };
    host.frameCount = [&] { return uint64_t(100 + frames); };
    host.runUntilFrame = [&](uint64_t, bool) { return ++runs, true; };
    host.start = [&](std::string&) { return running = true; };
    host.stop = [&] { running = false; };
    McpToolHandler handler{std::move(host)};
    const struct {
        const char* tool;
        Json args;
        Json answer;
    } cases[] = {
        {"step_frame", Json::object(), Error("emulator not running")},
        {"run_until_frame", Json{{"frame", 500}}, Error("emulator not running")},
        {"stop", Json::object(), Error("emulator not running")},
        {"start", Json::object(), Json{{"ok", true}, {"running", true}}},
        {"start", Json::object(), Error("emulator already running")},
        {"end_frame", Json::object(), Error("emulator not paused (pause first)")},
        {"run_until_frame", Json{{"frame", "500"}}, Error("frame (integer) required")},
        {"run_until_frame", Json{{"frame", -1}},
         Error("`frame` of run_until_frame must be a whole number of at least 0, not -1")},
        {"run_until_frame", Json{{"frame", 2.5}}, Error("frame (integer) required")},
        {"run_until_frame", Json{{"frame", 500}, {"timeoutMs", 0}}, Error("timeoutMs must be between 1 and 1795000")},
        {"run_until_frame", Json{{"frame", 500}, {"timeoutMs", 1795001}},
         Error("timeoutMs must be between 1 and 1795000")},
        {"run_until_frame", Json{{"frame", 500}, {"timeoutMs", 1.5}}, Error("timeoutMs must be an integer")},
        {"run_until_frame", Json{{"frame", 100}},
         Json{{"alreadyPast", true},
              {"current", 100},
              {"frameSession", 0},
              {"note", "target frame is at/behind the current frame; nothing to run. If you computed this target "
                       "before a start(), it is stale: start() rebases frameCount to 0 and bumps frameSession."},
              {"ok", true},
              {"target", 100}}},
    };
    for (const auto& c : cases) EXPECT_EQ(handler.Handle(c.tool, c.args), c.answer) << c.tool << " " << c.args;
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(frames, 0);

    paused = true;
    // A count that is no whole number of frames from 1 to 65536 steps nothing.
    const std::pair<Json, std::string> hostileCounts[] = {
        {-5, "-5"},
        {0, "0"},
        {3.9, "3.9"},
        {1e3, "1000.0"},
        {65537, "65537"},
        {4294967296ull, "4294967296"},
        {UINT64_MAX, "18446744073709551615"},
        {Json::parse("1234567890123456789012345678901234567890"), "1.2345678901234568e+39"},
        {"3", "\"3\""},
        {true, "true"},
    };
    for (const auto& [count, shown] : hostileCounts) {
        EXPECT_EQ(handler.Handle("step_frame", Json{{"count", count}}),
                  Error("`count` of step_frame must be a whole number from 1 to 65536, not " + shown))
            << count;
        EXPECT_EQ(frames, 0) << count;
    }
    EXPECT_EQ(handler.Handle("step_frame", Json{{"count", 3}}),
              (Json{{"frameCount", 103}, {"ok", true}, {"stepped", 3}}));
    EXPECT_EQ(frames, 3);
    frames = 0;
    // The waiting call retries, with its time-out plus the margin as the budget, until its deadline.
    paused = false;
    const Json wait{{"frame", 5000}, {"wait", true}, {"timeoutMs", 1}};
    EXPECT_EQ(handler.Handle("run_until_frame", wait), (Json{{"__mcp_retry", true}, {"__mcp_retry_budget_ms", 5001}}));
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const Json timedOut = handler.Handle("run_until_frame", wait);
    EXPECT_EQ(timedOut["timedOut"], true) << timedOut;
    EXPECT_EQ(timedOut["note"], "still running after timeoutMs (1 ms); the run is not cancelled. Poll get_status "
                                "until paused with frameCount >= target, or call again with a longer timeoutMs, or "
                                "turbo:true to get there faster.");
    EXPECT_EQ(runs, 1);
    // A finished wait is gone: the same call starts a new run.
    EXPECT_TRUE(handler.Handle("run_until_frame", wait).contains("__mcp_retry"));
    EXPECT_EQ(runs, 2);
}

TEST_F(McpToolHandlerTest, AStartThatDidNotStartTheMachineAnswersWhyAndNeverOk)
{
    bool running = false;
    McpHost host;
    host.isRunning = [&] { return running; };
    // The start said why it failed; then one that claims to have started but left no machine running.
    host.start = [&](std::string& failure) {
        failure = "DH0: host path is missing or is not a directory";
        return false;
    };
    McpToolHandler refused{std::move(host)};
    EXPECT_EQ(refused.Handle("start", Json::object()), Error("DH0: host path is missing or is not a directory"));

    McpHost silent;
    silent.isRunning = [&] { return running; };
    silent.start = [&](std::string&) { return true; };
    McpToolHandler quiet{std::move(silent)};
    EXPECT_EQ(quiet.Handle("start", Json::object()), Error("the emulator did not start"));
    EXPECT_FALSE(running);
}

namespace {

// A machine as the emulator window runs it for run_until_frame: a run to a frame unpauses it, and a
// frame that reaches the run's frame pauses it there (a later run's frame replaces the earlier).
struct FrameRunMachine {
    uint64_t frame = 100;
    uint64_t runTo = 0;
    bool paused = true;
    int runsStarted = 0;

    McpHost Host()
    {
        McpHost host;
        host.isRunning = [] { return true; };
        host.isPaused = [this] { return paused; };
        host.frameCount = [this] { return frame; };
        host.pause = [this] {
            paused = true;
            runTo = 0;
        };
        host.runUntilFrame = [this](uint64_t target, bool) {
            if (frame >= target) return false;
            runTo = target;
            paused = false;
            ++runsStarted;
            return true;
        };
        host.endFrameRun = [this] { runTo = 0; };
        host.stepFrame = [this] {
            if (paused) ++frame;
        };
        return host;
    }
    void Frame()
    {
        if (paused) return;
        ++frame;
        if (runTo != 0 && frame >= runTo) {
            paused = true;
            runTo = 0;
        }
    }
};

Json WaitFor(uint64_t target)
{
    return Json{{"frame", target}, {"wait", true}};
}

bool IsRetry(const Json& answer)
{
    return answer.is_object() && answer.value("__mcp_retry", false);
}

}  // namespace

// Calls from two clients wait for two frames: the machine stops at each in turn and each call answers
// at its own; a call whose caller is gone changes nothing more; a pause ends every wait and stays.
TEST_F(McpToolHandlerTest, WaitsForSeveralFramesStopAtEachInTurnAndAGoneCallChangesNothingMore)
{
    FrameRunMachine machine;
    McpToolHandler handler{machine.Host()};
    const auto now = std::chrono::steady_clock::now();
    // The later frame is asked for first; the call for the earlier one comes next.
    EXPECT_TRUE(IsRetry(handler.Handle("run_until_frame", WaitFor(150), now, 1)));
    EXPECT_TRUE(IsRetry(handler.Handle("run_until_frame", WaitFor(120), now, 2)));
    EXPECT_EQ(machine.runTo, 120u);
    std::map<uint64_t, Json> answers;
    std::map<uint64_t, uint64_t> stoppedAt;
    for (int frame = 0; frame < 200 && answers.size() < 2; ++frame) {
        machine.Frame();
        // The server's drain runs the waiting calls again, oldest first.
        for (const uint64_t id : {uint64_t(1), uint64_t(2)}) {
            if (answers.count(id) != 0) continue;
            const Json answer = handler.Handle("run_until_frame", WaitFor(id == 1 ? 150 : 120), now, id);
            if (IsRetry(answer)) continue;
            answers[id] = answer;
            stoppedAt[id] = machine.frame;
        }
    }
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[2].value("reached", false), true) << answers[2];
    EXPECT_EQ(answers[2]["current"], 120) << answers[2];
    EXPECT_EQ(answers[1].value("reached", false), true) << answers[1];
    EXPECT_EQ(answers[1]["current"], 150) << answers[1];
    EXPECT_EQ(answers[1]["note"], "target reached; emulator is paused");
    EXPECT_TRUE(machine.paused);
    EXPECT_EQ(machine.frame, 150u);

    // A wait whose caller went away: the server tells the handler, and runs the call no more. The
    // pause that follows holds, and a wait for 30 frames on stops 30 frames on.
    EXPECT_TRUE(IsRetry(handler.Handle("run_until_frame", WaitFor(100150), now, 3)));
    for (int frame = 0; frame < 10; ++frame) machine.Frame();
    handler.ForgetCall(3);
    EXPECT_EQ(handler.Handle("pause", Json::object()), (Json{{"ok", true}, {"paused", true}}));
    const uint64_t pausedAt = machine.frame;
    for (int frame = 0; frame < 10; ++frame) machine.Frame();
    EXPECT_EQ(machine.frame, pausedAt);
    const uint64_t target = pausedAt + 30;
    EXPECT_TRUE(IsRetry(handler.Handle("run_until_frame", WaitFor(target), now, 4)));
    Json last;
    for (int frame = 0; frame < 100; ++frame) {
        machine.Frame();
        last = handler.Handle("run_until_frame", WaitFor(target), now, 4);
        if (!IsRetry(last)) break;
    }
    EXPECT_EQ(last.value("reached", false), true) << last;
    EXPECT_EQ(last["current"], target) << last;
    for (int frame = 0; frame < 10; ++frame) machine.Frame();
    EXPECT_TRUE(machine.paused);
    EXPECT_EQ(machine.frame, target);

    // Two waits, then a pause: both end at their next run, stopped early, and the machine stays paused.
    EXPECT_TRUE(IsRetry(handler.Handle("run_until_frame", WaitFor(target + 50), now, 5)));
    EXPECT_TRUE(IsRetry(handler.Handle("run_until_frame", WaitFor(target + 20), now, 6)));
    for (int frame = 0; frame < 5; ++frame) machine.Frame();
    handler.Handle("pause", Json::object());
    for (const uint64_t id : {uint64_t(5), uint64_t(6)}) {
        const Json ended = handler.Handle("run_until_frame", WaitFor(id == 5 ? target + 50 : target + 20), now, id);
        EXPECT_EQ(ended.value("stoppedEarly", false), true) << ended;
    }
    for (int frame = 0; frame < 10; ++frame) machine.Frame();
    EXPECT_TRUE(machine.paused);
    EXPECT_EQ(machine.frame, target + 5);
}

// A call whose caller is gone (a cancel) leaves the machine as the call found it: a run it set going
// from a pause stops at once, paused; a machine it found running runs on past the call's frame; with
// another call waiting further on, the machine runs on to that one. A long frame step steps a few
// frames a run and no more once its call is gone.
TEST_F(McpToolHandlerTest, AGoneCallLeavesTheMachineAsTheCallFoundIt)
{
    const auto now = std::chrono::steady_clock::now();
    {
        FrameRunMachine machine;
        McpToolHandler handler{machine.Host()};
        EXPECT_TRUE(IsRetry(handler.Handle("run_until_frame", WaitFor(400), now, 1)));
        for (int frame = 0; frame < 20; ++frame) machine.Frame();
        handler.ForgetCall(1);
        EXPECT_TRUE(machine.paused);
        for (int frame = 0; frame < 20; ++frame) machine.Frame();
        EXPECT_EQ(machine.frame, 120u);
    }
    {
        FrameRunMachine machine;
        machine.paused = false;
        McpToolHandler handler{machine.Host()};
        EXPECT_TRUE(IsRetry(handler.Handle("run_until_frame", WaitFor(130), now, 1)));
        for (int frame = 0; frame < 10; ++frame) machine.Frame();
        handler.ForgetCall(1);
        for (int frame = 0; frame < 40; ++frame) machine.Frame();
        EXPECT_FALSE(machine.paused);
        EXPECT_EQ(machine.frame, 150u);
    }
    {
        FrameRunMachine machine;
        McpToolHandler handler{machine.Host()};
        EXPECT_TRUE(IsRetry(handler.Handle("run_until_frame", WaitFor(200), now, 1)));
        EXPECT_TRUE(IsRetry(handler.Handle("run_until_frame", WaitFor(160), now, 2)));
        for (int frame = 0; frame < 10; ++frame) machine.Frame();
        handler.ForgetCall(2);
        Json last;
        for (int frame = 0; frame < 200; ++frame) {
            machine.Frame();
            last = handler.Handle("run_until_frame", WaitFor(200), now, 1);
            if (!IsRetry(last)) break;
        }
        EXPECT_EQ(last.value("reached", false), true) << last;
        EXPECT_EQ(machine.frame, 200u);
        EXPECT_TRUE(machine.paused);
    }
    {
        FrameRunMachine machine;
        McpToolHandler handler{machine.Host()};
        // Sixteen frames at once; forty over three runs; three thousand stop when their call goes.
        EXPECT_EQ(handler.Handle("step_frame", Json{{"count", 16}}, now, 1),
                  (Json{{"frameCount", 116}, {"ok", true}, {"stepped", 16}}));
        EXPECT_TRUE(IsRetry(handler.Handle("step_frame", Json{{"count", 40}}, now, 2)));
        EXPECT_TRUE(IsRetry(handler.Handle("step_frame", Json{{"count", 40}}, now, 2)));
        EXPECT_EQ(handler.Handle("step_frame", Json{{"count", 40}}, now, 2),
                  (Json{{"frameCount", 156}, {"ok", true}, {"stepped", 40}}));
        EXPECT_TRUE(IsRetry(handler.Handle("step_frame", Json{{"count", 3000}}, now, 3)));
        EXPECT_TRUE(IsRetry(handler.Handle("step_frame", Json{{"count", 3000}}, now, 3)));
        handler.ForgetCall(3);
        EXPECT_EQ(machine.frame, 188u);
        EXPECT_TRUE(machine.paused);
        // A cancel that arrives during a run's steps ends them at the next frame.
        McpHost host = machine.Host();
        host.callerGone = [&machine] { return machine.frame >= 191; };
        McpToolHandler stepping{std::move(host)};
        EXPECT_TRUE(IsRetry(stepping.Handle("step_frame", Json{{"count", 3000}}, now, 9)));
        EXPECT_EQ(machine.frame, 191u);
        stepping.ForgetCall(9);
        // A step whose machine was set running in between ends there and says so.
        EXPECT_TRUE(IsRetry(handler.Handle("step_frame", Json{{"count", 100}}, now, 4)));
        machine.paused = false;
        const Json ended = handler.Handle("step_frame", Json{{"count", 100}}, now, 4);
        EXPECT_EQ(ended.value("stepped", 0), 16) << ended;
        EXPECT_EQ(ended.value("stoppedEarly", false), true) << ended;
    }
}

// A click sent into the interface answers once it has been played: an error, with the control's own
// sentence, when a control refused the injected press (a trust banner takes only the user's click),
// else the click's answer. A tracker disk map that is not there is an error, not "ok": false.
TEST_F(McpToolHandlerTest, AClickAControlRefusedAndAMissingDiskMapAnswerErrors)
{
    // The tracker's tools are private.
    vsl::core::PrivateFeaturesFlag() = true;
    int busyFrames = 0;
    uint64_t refused = 0;
    bool refuses = false;
    McpHost host;
    host.injectInput = [&](const vsl::core::UiInputEvent&, std::string&) {
        busyFrames = 3;
        return true;
    };
    host.inputBusy = [&] { return busyFrames > 0; };
    host.refusedPresses = [&] {
        return std::make_pair(refused, std::string("\"Trust\" takes only your own click: input sent by a tool or a "
                                                   "script is refused."));
    };
    vsl::core::ZevrokSession session;
    host.getZevrokSession = [&session] { return &session; };
    McpToolHandler handler{std::move(host)};
    const auto now = std::chrono::steady_clock::now();
    // The interface's frames: the injector plays the click, and the control takes or refuses it.
    const auto frame = [&] {
        if (busyFrames > 0 && --busyFrames == 0 && refuses) ++refused;
    };
    const auto click = [&](uint64_t id) {
        Json answer = handler.Handle("ui_click", Json{{"x", 10}, {"y", 20}}, now, id);
        for (int run = 0; run < 20 && IsRetry(answer); ++run) {
            frame();
            answer = handler.Handle("ui_click", Json{{"x", 10}, {"y", 20}}, now, id);
        }
        return answer;
    };
    const Json taken = click(1);
    EXPECT_EQ(taken.value("ok", false), true) << taken;
    EXPECT_FALSE(taken.contains("error")) << taken;
    refuses = true;
    EXPECT_EQ(click(2), (Json{{"error", "the click was refused: \"Trust\" takes only your own click: input sent by a "
                                        "tool or a script is refused."}}));
    EXPECT_EQ(refused, 1u);
    // Refused arguments are refused at once, before anything is sent.
    EXPECT_EQ(handler.Handle("ui_click", Json{{"x", 10}}, now, 3),
              Error("x and y are required (application coordinates)"));
    EXPECT_EQ(busyFrames, 0);

    EXPECT_EQ(handler.Handle("get_zevrok_disk_map", Json::object()), (Json{{"disk", ""},
                                                                           {"error", "No .zevrok beside the disk."},
                                                                           {"ok", false},
                                                                           {"status", "No .zevrok beside the disk."}}));
}

TEST_F(McpToolHandlerTest, TheActivityLogKeepsTheLatestCallsWithShortenedTexts)
{
    McpHost host;
    host.executeConsole = [](const std::string& line) { return line; };
    McpToolHandler handler{std::move(host)};
    auto& log = handler.Activity();

    handler.Handle("pause", nullptr);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log.back().arguments, "");
    EXPECT_TRUE(log.back().ok);
    EXPECT_EQ(log.back().result, R"({"ok":true,"paused":false})");
    EXPECT_EQ(log.back().time.size(), 8u);
    EXPECT_EQ(log.back().time[2], ':');

    handler.Handle("pause", Json::object());
    EXPECT_EQ(log.back().arguments, "{}");

    // Arguments of exactly 200 bytes stay whole; 201 become 197 and "...". The same for answers.
    const std::string fits(200 - std::string(R"({"cmd":""})").size(), 'x');
    handler.Handle("exec_console", Json{{"cmd", fits}});
    EXPECT_EQ(log.back().arguments.size(), 200u);
    EXPECT_EQ(log.back().arguments.substr(190), std::string(8, 'x') + "\"}");
    handler.Handle("exec_console", Json{{"cmd", fits + "y"}});
    EXPECT_EQ(log.back().arguments.size(), 200u);
    EXPECT_EQ(log.back().arguments.substr(194), "xxx...");
    EXPECT_EQ(log.back().result.size(), 200u);

    // An error's text stays whole, however long.
    const std::string longName(1000, 'q');
    handler.Handle(longName, Json::object());
    EXPECT_FALSE(log.back().ok);
    EXPECT_EQ(log.back().result, "unknown tool: " + longName);

    // Members in key order, no blanks.
    handler.Handle("read_memory", Json{{"len", 16}, {"addr", 1024}});
    EXPECT_EQ(log.back().arguments, R"({"addr":1024,"len":16})");
    EXPECT_EQ(log.back().result, "emulator not available");

    // The 501st call drops the first.
    while (log.size() < 500) handler.Handle("pause", Json::object());
    handler.Handle("resume", Json{{"n", 1}});
    EXPECT_EQ(log.size(), 500u);
    EXPECT_EQ(log.front().arguments, "{}");
    EXPECT_EQ(log.back().tool, "resume");
}

TEST_F(McpToolHandlerTest, CallsAnsweredOnWorkersJoinTheActivityLogInTheirOrderAndOnlyTheLatestStay)
{
    McpToolHandler handler{McpHost{}};
    const size_t limit = McpToolHandler::kActivityLimit;
    const auto record = [&handler](int worker, int n) {
        handler.RecordAnsweredElsewhere("read_memory", Json{{"worker", worker}, {"n", n}}, Json{{"hex", "00"}}, 0.1);
    };
    const auto numbers = [](const std::deque<vsl::core::McpActivityEntry>& log, int worker) {
        std::vector<int> seen;
        for (const auto& entry : log) {
            const Json args = Json::parse(entry.arguments);
            if (args.value("worker", -1) == worker) seen.push_back(args.value("n", -1));
        }
        return seen;
    };
    // One worker, three times as many calls as the log keeps while nobody looks: the latest stay, in
    // order, and a call the UI thread answers comes after them.
    for (int n = 0; n < int(3 * limit); ++n) record(0, n);
    handler.Handle("pause", Json::object());
    const auto& log = handler.Activity();
    ASSERT_EQ(log.size(), limit);
    std::vector<int> expected;
    for (int n = int(2 * limit) + 1; n < int(3 * limit); ++n) expected.push_back(n);
    EXPECT_EQ(numbers(log, 0), expected);
    EXPECT_EQ(log.back().tool, "pause");
    // Four workers at once: what stays of each one's calls is its latest, whole and in its order. How
    // many of each stay is the host's scheduling: a worker that ran first may have none left.
    handler.Activity().clear();
    std::vector<std::thread> workers;
    for (int worker = 1; worker <= 4; ++worker)
        workers.emplace_back([&record, worker, limit] {
            for (int n = 0; n < int(limit); ++n) record(worker, n);
        });
    for (std::thread& worker : workers) worker.join();
    ASSERT_EQ(handler.Activity().size(), limit);
    size_t kept = 0;
    for (int worker = 1; worker <= 4; ++worker) {
        const std::vector<int> seen = numbers(handler.Activity(), worker);
        kept += seen.size();
        if (seen.empty()) continue;
        std::vector<int> latest(seen.size());
        std::iota(latest.begin(), latest.end(), int(limit) - int(seen.size()));
        EXPECT_EQ(seen, latest) << worker;
    }
    EXPECT_EQ(kept, limit);
}

TEST_F(McpToolHandlerTest, RunControlAndDocumentToolsGoThroughTheHost)
{
    McpHost host;
    bool paused = false;
    int steps = 0, dirty = 0;
    std::vector<std::string> documents{"/disks/a.adf", "/disks/b.adf"};
    std::vector<std::pair<int, bool>> closed;
    std::vector<std::tuple<std::string, bool, bool>> loaded;
    bool running = false;
    bool overCall = false;
    int overs = 0;
    host.isRunning = [&] { return running; };
    host.isPaused = [&] { return paused; };
    host.pause = [&] { paused = true; };
    host.resume = [&] { paused = false; };
    host.stepInstruction = [&] { ++steps; };
    host.stepOver = [&] {
        ++overs;
        if (overCall) paused = false;
        return overCall;
    };
    host.markMemoryRegionsDirty = [&] { ++dirty; };
    host.listDocuments = [&] { return documents; };
    host.loadDocument = [&](const std::string& path, bool force, bool reload, bool,
                            std::function<void(const vsl::core::McpDocumentLoad&)> done) {
        loaded.emplace_back(path, force, reload);
        done(vsl::core::McpDocumentLoad{path != "/refused.adf", {}, {}});
    };
    host.closeDocument = [&](int32_t index, bool force) {
        closed.emplace_back(index, force);
        return force;
    };
    std::vector<int32_t> ran;
    host.runDocument = [&](int32_t index, std::string&) {
        ran.push_back(index);
        return true;
    };
    McpToolHandler handler{std::move(host)};

    // With no machine nothing pauses, steps or runs, and no answer says it did.
    for (const char* tool : {"pause", "resume", "step", "step_over"})
        EXPECT_EQ(handler.Handle(tool, Json::object()), Error("emulator not running")) << tool;
    running = true;
    // A running machine steps only once paused.
    EXPECT_EQ(handler.Handle("step", Json::object()), Error("emulator not paused (pause first)"));
    EXPECT_EQ(handler.Handle("step_over", Json::object()), Error("emulator not paused (pause first)"));
    EXPECT_EQ(steps + overs, 0);
    EXPECT_EQ(handler.Handle("pause", Json::object()), (Json{{"ok", true}, {"paused", true}}));
    EXPECT_EQ(handler.Handle("step", Json{{"count", 3}}), (Json{{"ok", true}, {"stepped", 3}}));
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(handler.Handle("step", Json{{"count", 0}}), Error("count must be between 1 and 65536"));
    EXPECT_EQ(handler.Handle("step", Json{{"count", 65537}}), Error("count must be between 1 and 65536"));
    EXPECT_EQ(handler.Handle("step", Json{{"count", 1.5}}), Error("count must be an integer"));
    EXPECT_EQ(steps, 3);
    // A plain instruction is stepped at once; a call runs on to its return.
    EXPECT_EQ(handler.Handle("step_over", Json::object()), (Json{{"ok", true}, {"overCall", false}}));
    overCall = true;
    const Json overTheCall = handler.Handle("step_over", Json::object());
    EXPECT_EQ(overTheCall.value("overCall", false), true) << overTheCall;
    EXPECT_EQ(overTheCall.value("running", false), true) << overTheCall;
    EXPECT_EQ(overs, 2);
    EXPECT_EQ(handler.Handle("pause", Json::object()), (Json{{"ok", true}, {"paused", true}}));
    EXPECT_EQ(handler.Handle("resume", Json::object()), (Json{{"ok", true}, {"paused", false}}));

    EXPECT_EQ(handler.Handle("list_documents", Json::object()),
              Json::parse(R"({"documents":[{"index":0,"name":"/disks/a.adf"},{"index":1,"name":"/disks/b.adf"}]})"));
    EXPECT_EQ(handler.Handle("load_document", Json::object()), Error("path required"));
    EXPECT_EQ(handler.Handle("load_document", Json{{"path", "/c.adf"}}),
              (Json{{"ok", true}, {"path", "/c.adf"}, {"reloadedFromDisk", true}}));
    EXPECT_TRUE(handler.Handle("load_document", Json{{"path", "/c.adf"}, {"reload", false}}).contains("note"));
    EXPECT_EQ(handler.Handle("load_document", Json{{"path", "/refused.adf"}})["error"],
              "load failed (the open document may have unsaved changes; pass force:true to replace it)");
    EXPECT_EQ(loaded.size(), 3u);
    EXPECT_EQ(loaded[1], std::make_tuple(std::string("/c.adf"), false, false));

    // Bytes sent as Base64 land under their plain name in a private folder and load from there; a
    // second call of the name replaces the file. Refused names and data write and load nothing.
    const std::string nameRule = "name required: a plain file name with an extension (letters, digits, . - _), which "
                                 "says what the image is - game.adf, demo.exe";
    for (const std::string& bad : {std::string(".adf"), std::string("game"), std::string("my game.adf"),
                                   std::string("../x.adf"), std::string(61, 'a') + ".adf"})
        EXPECT_EQ(handler.Handle("load_document_bytes", Json{{"name", bad}, {"data", "QQ=="}}), Error(nameRule)) << bad;
    for (const char* bad : {"Q", "QQ=Q", "QQ-A", ""})
        EXPECT_EQ(handler.Handle("load_document_bytes", Json{{"name", "game.adf"}, {"data", bad}}),
                  Error("data required: the image, base64"))
            << bad;
    EXPECT_EQ(loaded.size(), 3u);
    const Json sent = handler.Handle("load_document_bytes", Json{{"name", "game.adf"}, {"data", "QUJD\nRA"}});
    ASSERT_EQ(sent.value("ok", false), true) << sent;
    EXPECT_EQ(sent["bytes"], 4);
    const std::filesystem::path written = sent["path"].get<std::string>();
    EXPECT_EQ(written.filename(), "game.adf");
    EXPECT_EQ(std::filesystem::status(written.parent_path().parent_path()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    const auto contents = [&] {
        std::ifstream in(written, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    EXPECT_EQ(contents(), "ABCD");
    EXPECT_EQ(loaded.back(), std::make_tuple(written.string(), false, true));
    EXPECT_EQ(
        handler.Handle("load_document_bytes", Json{{"name", "game.adf"}, {"data", "Q Q="}, {"force", true}})["bytes"],
        1);
    EXPECT_EQ(contents(), "A");
    EXPECT_EQ(loaded.back(), std::make_tuple(written.string(), true, true));
    std::filesystem::remove(written);

    EXPECT_EQ(handler.Handle("close_document", Json{{"index", 1.5}}), Error("index required"));
    EXPECT_EQ(handler.Handle("close_document", Json{{"index", 3}}), Error("index out of range (0-1)"));
    EXPECT_EQ(handler.Handle("close_document", Json{{"index", 1}}),
              Error("close refused (document has unsaved changes; pass force:true)"));
    EXPECT_EQ(handler.Handle("close_document", Json{{"index", 1}, {"force", true}}),
              (Json{{"closed", 1}, {"ok", true}}));
    // A run names an open document, or it is refused with the reason and boots nothing.
    EXPECT_EQ(handler.Handle("run_document", Json{{"index", 1}}), (Json{{"ok", true}}));
    for (const int index : {2, -1})
        EXPECT_EQ(handler.Handle("run_document", Json{{"index", index}}),
                  Error("nothing to run: index out of range (0-1); list_documents shows what is open"))
            << index;
    documents.clear();
    EXPECT_EQ(handler.Handle("close_document", Json{{"index", 0}}), Error("no open documents"));
    EXPECT_EQ(handler.Handle("run_document", Json{{"index", 0}}),
              Error("nothing to run: no open documents; list_documents shows what is open"));
    EXPECT_EQ(ran, std::vector<int32_t>{1});
    EXPECT_EQ(closed.size(), 2u);
    EXPECT_EQ(dirty, 2);  // one step call and one close
}

TEST_F(McpToolHandlerTest, WithoutAMachineTheStatusSaysSoInSixMembers)
{
    McpHost host;
    host.appVersion = "0.9.3";
    McpToolHandler handler{std::move(host)};
    EXPECT_EQ(handler.Handle("get_status", Json::object()),
              Json::parse(R"({"appVersion":"0.9.3","consoleVersion":"0.3","coreLoaded":false,"gameLoaded":false,)"
                          R"("paused":false,"running":false})"));
}

TEST_F(McpToolHandlerTest, AnnotationsAreWrittenToTheDebuggersStoreAndItsFile)
{
    std::string folder = (std::filesystem::temp_directory_path() / "vsl_mcp_notes_XXXXXX").string();
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    const std::filesystem::path file = std::filesystem::path(folder) / "memory_annotations.json";
    vsl::core::MemoryAnnotations store(file.string());
    int dirty = 0;
    McpHost host;
    host.annotations = &store;
    host.markMemoryRegionsDirty = [&] { ++dirty; };
    McpToolHandler handler{std::move(host)};
    const auto fileText = [&] {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };

    EXPECT_EQ(handler.Handle("set_label", Json{{"addr", "$fc0000"}, {"text", "rom_start"}}),
              (Json{{"addr", "00FC0000"}, {"ok", true}}));
    EXPECT_EQ(handler.Handle("set_comment", Json{{"addr", 0xFC0000}, {"text", "reset vector"}}),
              (Json{{"addr", "00FC0000"}, {"ok", true}}));
    EXPECT_EQ(handler.Handle("set_block", Json{{"addr", "0x100"}, {"text", "line one\nline two"}}),
              (Json{{"addr", "00000100"}, {"ok", true}}));
    // The file holds what the tools set, read back by the store's own reader from the bytes on disk.
    std::map<uint32_t, vsl::core::Annotation> onDisk;
    std::string error;
    ASSERT_TRUE(vsl::core::MemoryAnnotations::ParseDocument(fileText(), onDisk, error)) << error;
    EXPECT_EQ(onDisk, store.Entries());
    EXPECT_EQ(onDisk[0xFC0000].label, "rom_start");
    EXPECT_EQ(onDisk[0x100].block, "line one\nline two");

    EXPECT_EQ(handler.Handle("get_annotations", Json::object()),
              Json::parse(R"({"annotations":[{"addr":"00000100","block":"line one\nline two"},)"
                          R"({"addr":"00FC0000","comment":"reset vector","label":"rom_start"}]})"));
    EXPECT_EQ(handler.Handle("get_annotations", Json{{"start", "$200"}, {"end", "$FFFFFFFF"}})["annotations"].size(),
              1u);
    EXPECT_EQ(handler.Handle("get_annotations", Json{{"start", "$100"}, {"end", "$FF"}}),
              Json::parse(R"({"annotations":[]})"));

    // A comment set to nothing goes alone; the label stays.
    handler.Handle("set_comment", Json{{"addr", 0xFC0000}});
    EXPECT_EQ(store.GetLabel(0xFC0000), "rom_start");
    EXPECT_FALSE(store.GetComment(0xFC0000));
    // Only the exact field names count; the rest of the list is skipped.
    EXPECT_EQ(handler.Handle("remove_annotation", Json{{"addr", 0xFC0000}, {"fields", {"LABEL", 7}}}),
              (Json{{"ok", true}, {"removed", false}}));
    EXPECT_EQ(handler.Handle("remove_annotation", Json{{"addr", 0xFC0000}, {"fields", {"label", "label"}}}),
              (Json{{"ok", true}, {"removed", true}}));
    // "fields" that is not a list removes the whole entry.
    EXPECT_EQ(handler.Handle("remove_annotation", Json{{"addr", 0x100}, {"fields", "label"}}),
              (Json{{"ok", true}, {"removed", true}}));
    EXPECT_EQ(handler.Handle("remove_annotation", Json{{"addr", 0x100}}), (Json{{"ok", true}, {"removed", false}}));
    EXPECT_TRUE(store.Entries().empty());

    // Refusals change nothing on disk.
    handler.Handle("set_label", Json{{"addr", 0x40}, {"text", "kept"}});
    const std::string before = fileText();
    EXPECT_EQ(handler.Handle("set_label", Json{{"text", "x"}}), Error("addr required"));
    EXPECT_EQ(handler.Handle("get_annotations", Json{{"start", "zz"}})["error"].get<std::string>().rfind(
                  "could not parse", 0),
              0u);
    // A text that is no string is refused by name, and nothing changes.
    EXPECT_EQ(handler.Handle("set_label", Json{{"addr", 0x40}, {"text", 5}}), Error("text must be a string"));
    EXPECT_EQ(fileText(), before);
    EXPECT_EQ(store.GetLabel(0x40), "kept");
    EXPECT_EQ(dirty, 9);
    std::filesystem::remove_all(folder);
}

// get_profile over a made-up profile answer: the query each set of arguments asks for, the refusals in
// their order, and the members each view answers with.
TEST_F(McpToolHandlerTest, TheProfileToolAsksTheDebuggersSnapshotAndAnswersItsView)
{
    using vsl::core::ProfileQuery;
    using vsl::core::ProfileSnapshot;
    using vsl::core::ProfileView;
    std::vector<ProfileQuery> queries;
    ProfileSnapshot answer;
    McpHost host;
    host.getProfileSnapshot = [&](const ProfileQuery& query) {
        queries.push_back(query);
        return answer;
    };
    McpToolHandler handler{std::move(host)};

    const struct {
        Json args;
        ProfileView view;
        int limit;
        uint32_t pcLo, pcHi;
    } asked[] = {
        {Json::object(), ProfileView::Functions, 32, 0, 0},
        {Json{{"limit", -5}}, ProfileView::Functions, 0, 0, 0},
        {Json{{"limit", 5000}}, ProfileView::Functions, 1000, 0, 0},
        {Json{{"view", "INSTR"}, {"pcLo", 4096}}, ProfileView::Instructions, 32, 0x1000, 0},
        {Json{{"view", 3}}, ProfileView::Functions, 32, 0, 0},
        {Json{{"view", "cs"}, {"pcLo", "$fc0000"}, {"pcHi", "0xFC1000"}}, ProfileView::CallStack, 32, 0xFC0000,
         0xFC1000},
        {Json{{"view", "Flame"}, {"limit", 7}}, ProfileView::Flame, 7, 0, 0},
    };
    for (const auto& c : asked) {
        queries.clear();
        handler.Handle("get_profile", c.args);
        ASSERT_EQ(queries.size(), 1u) << c.args;
        EXPECT_EQ(queries[0].view, c.view) << c.args;
        EXPECT_EQ(queries[0].limit, c.limit) << c.args;
        EXPECT_EQ(queries[0].pcLo, c.pcLo) << c.args;
        EXPECT_EQ(queries[0].pcHi, c.pcHi) << c.args;
    }

    queries.clear();
    const struct {
        Json args;
        std::string error;
    } refused[] = {
        {Json{{"view", "heat"}}, "unknown view (functions|instructions|flat|flame|callstack)"},
        {Json{{"pcLo", nullptr}}, "pcLo required"},
        {Json{{"pcHi", nullptr}}, "pcHi required"},
        {Json{{"pcLo", "$1000"}, {"pcHi", "0x1000"}}, "pcHi must be above pcLo"},
    };
    for (const auto& c : refused) EXPECT_EQ(handler.Handle("get_profile", c.args), Error(c.error)) << c.args;
    const Json badAddress = handler.Handle("get_profile", Json{{"pcLo", "zz"}});
    EXPECT_NE(badAddress["error"].get<std::string>().find("pcLo"), std::string::npos) << badAddress;
    EXPECT_TRUE(queries.empty());

    // Nothing traced: the six members and the hint, nothing more.
    EXPECT_EQ(handler.Handle("get_profile", Json::object()),
              Json::parse(R"({"available":false,"haveSymbols":false,"resolvedCycles":0,"totalCycles":0,
                  "unresolvedCycles":0,"view":"functions",
                  "hint":"No CPU trace this frame. Enable tracing (Disassembly Trace/Profile) and run a frame."})"));
    EXPECT_EQ(handler.Handle("get_profile", Json{{"view", "callstack"}})["hint"],
              "No CPU trace, and no live unwind either: pause the machine and load a program with a sibling .elf "
              "carrying DWARF call-frame info.");

    answer.available = true;
    answer.totalCycles = 900;
    answer.unresolvedCycles = 900;
    // One function from a hunk file's symbols (no ELF address: the row gives where it runs), one from
    // an ELF symbol (its address is the symbol's, beside where it runs).
    answer.functions = {{"loop", 0x10, 300, 0, 0.25f, 0xC50010, std::nullopt},
                        {"main", 0x40, 100, 2, 0.125f, 0xC50040, 0x80000040}};
    answer.totalRows = 12;
    answer.droppedRows = 11;
    answer.droppedCycles = 77;
    const Json functions = handler.Handle("get_profile", Json::object());
    EXPECT_EQ(functions["hint"],
              "No debug symbols (needs a sibling .elf). Use view=instructions for per-PC hot spots.");
    EXPECT_EQ(functions["functions"],
              Json::parse(R"([{"address":"00C50010","avgCycles":0.0,"count":0,"name":"loop","pctFrame":25.0,
                  "runtimeAddress":"00C50010","totalCycles":300},
                  {"address":"80000040","avgCycles":50.0,"count":2,"name":"main","pctFrame":12.5,
                  "runtimeAddress":"00C50040","totalCycles":100}])"));
    EXPECT_EQ(functions["truncated"], true);
    EXPECT_EQ(functions["droppedRows"], 11);
    EXPECT_EQ(functions["droppedCycles"], 77);

    answer.droppedRows = 0;
    answer.instructions = {{0x80C01000u, 3, 30, 8, 12, "nop", std::nullopt}, {0xC50044, 1, 4, 4, 4, "rts", 0x80000044}};
    const Json instructions = handler.Handle("get_profile", Json{{"view", "instructions"}});
    EXPECT_EQ(instructions["instructions"],
              Json::parse(R"([{"avgCycles":10.0,"count":3,"maxCycles":12,"minCycles":8,"mnemonic":"nop",
                  "pc":"80C01000","totalCycles":30},
                  {"avgCycles":4.0,"count":1,"elfPc":"80000044","maxCycles":4,"minCycles":4,"mnemonic":"rts",
                  "pc":"00C50044","totalCycles":4}])"));
    EXPECT_EQ(instructions["truncated"], false);
    EXPECT_FALSE(instructions.contains("droppedRows"));
    EXPECT_FALSE(instructions.contains("hint"));

    answer.frames = {{5, 40, 1, 0, "inner"}};
    const Json flame = handler.Handle("get_profile", Json{{"view", "flame"}});
    EXPECT_EQ(flame["frames"],
              Json::parse(R"([{"address":"00000000","depth":1,"endLRef":40,"name":"inner","startLRef":5}])"));
    EXPECT_FALSE(flame.contains("totalRows"));

    // Running with a trace: the traced stack and the hint that a live one needs a pause.
    answer.callStack = {{0, 99, 0, 0xC00010, "main"}};
    answer.playheadLRef = 42;
    const Json traced = handler.Handle("get_profile", Json{{"view", "callstack"}});
    EXPECT_EQ(traced["liveAvailable"], false);
    EXPECT_FALSE(traced.contains("liveStack"));
    EXPECT_EQ(traced["playheadLRef"], 42);
    EXPECT_EQ(traced["callStack"], Json::parse(R"([{"address":"00C00010","depth":0,"name":"main"}])"));
    EXPECT_EQ(traced["hint"], "Live unwind needs the machine paused and a sibling .elf with DWARF call-frame info. "
                              "Falling back to the traced stack.");

    // Paused without a trace: the live stack alone, no hint; an inlined frame has no sp or cfa.
    answer.available = false;
    answer.liveAvailable = true;
    answer.liveStop = "end of stack";
    answer.liveStack = {{0xC01000, 0x7FFF0, 0x7FFF8, "inner", "inner.c", 12, false},
                        {0xC01010, 1, 2, "f", "", 0, true}};
    const Json live = handler.Handle("get_profile", Json{{"view", "cs"}});
    EXPECT_FALSE(live.contains("hint"));
    EXPECT_EQ(live["liveStop"], "end of stack");
    EXPECT_EQ(live["liveStack"],
              Json::parse(R"([{"cfa":"0007FFF8","depth":0,"file":"inner.c","inlined":false,"line":12,"name":"inner",
                  "pc":"00C01000","sp":"0007FFF0"},{"depth":1,"inlined":true,"name":"f","pc":"00C01010"}])"));
    EXPECT_TRUE(live.contains("callStack"));
}

// A call's duration in the activity log runs from its arrival at the server to its answer: a call
// that waits over frames for the machine (run_until_frame with wait) shows the whole wait, bounded
// below by the time the test held it and above by what the client measured.
TEST_F(McpToolHandlerTest, ACallsDurationRunsFromItsArrivalAcrossTheFramesItWaits)
{
    std::atomic<bool> paused{false};
    McpHost host;
    host.isRunning = [] { return true; };
    host.isPaused = [&] { return paused.load(); };
    host.frameCount = [] { return uint64_t{100}; };
    host.runUntilFrame = [](uint64_t, bool) { return true; };
    McpToolHandler handler{std::move(host)};
    vsl::core::McpServer server;
    server.Start(0, "duration-token");
    ASSERT_TRUE(server.IsRunning());
    std::atomic<bool> answered{false};
    std::chrono::steady_clock::duration roundTrip{};
    std::string body;
    std::thread client([&] {
        httplib::Client connection("127.0.0.1", server.BoundPort());
        connection.set_read_timeout(60, 0);
        const auto start = std::chrono::steady_clock::now();
        const httplib::Result result =
            connection.Post("/tool", httplib::Headers{{"X-Vislanto-Token", "duration-token"}},
                            R"({"name":"run_until_frame","args":{"frame":200,"wait":true}})", "application/json");
        roundTrip = std::chrono::steady_clock::now() - start;
        if (result) body = result->body;
        answered = true;
    });
    std::optional<std::chrono::steady_clock::time_point> firstSeen;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!answered && std::chrono::steady_clock::now() < limit) {
        server.DrainPending(
            [&](const std::string& name, const Json& args, std::chrono::steady_clock::time_point received) {
                if (!firstSeen) firstSeen = std::chrono::steady_clock::now();
                // The machine stops (a breakpoint) once the call has waited a fifth of a second.
                if (std::chrono::steady_clock::now() - *firstSeen >= std::chrono::milliseconds(200)) paused = true;
                return handler.Handle(name, args, received);
            });
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    client.join();
    server.Stop();
    EXPECT_NE(body.find(R"("stoppedEarly":true)"), std::string::npos) << body;
    ASSERT_EQ(handler.Activity().size(), 1u);
    const vsl::core::McpActivityEntry& entry = handler.Activity().back();
    EXPECT_EQ(entry.tool, "run_until_frame");
    EXPECT_GE(entry.durationMs, 200.0);
    const double clientMs = std::chrono::duration<double, std::milli>(roundTrip).count();
    EXPECT_LE(entry.durationMs, clientMs);
}

// Numbers a tool takes are whole numbers in their range: a KPrintF breakpoint id of 2^32 + 1 (which
// once wrapped to 1), a document index of 2^32 or a 40-digit profile limit is refused with its range,
// and nothing is removed, run, closed or asked for; the whole numbers still reach the host.
TEST_F(McpToolHandlerTest, HostileNumbersReachNoHost)
{
    std::vector<int32_t> removed;
    std::vector<vsl::core::ProfileQuery> queries;
    McpHost host;
    host.removeKprintfBreakpoint = [&](int32_t id) {
        removed.push_back(id);
        return true;
    };
    host.listKprintfBreakpoints = [] { return std::vector<vsl::core::KprintfBreakpoint>{}; };
    host.getProfileSnapshot = [&](const vsl::core::ProfileQuery& query) {
        queries.push_back(query);
        return vsl::core::ProfileSnapshot{};
    };
    std::vector<int32_t> ran, closed;
    host.runDocument = [&](int32_t index, std::string&) {
        ran.push_back(index);
        return true;
    };
    host.closeDocument = [&](int32_t index, bool) {
        closed.push_back(index);
        return true;
    };
    McpToolHandler handler{std::move(host)};
    const std::vector<std::pair<Json, std::string>> hostile = {
        {Json(4294967297), "4294967297"},
        {Json::parse("1234567890123456789012345678901234567890"), "1.2345678901234568e+39"},
        {Json(1.5), "1.5"},
        {Json("1"), "\"1\""},
        {Json(false), "false"},
    };
    for (const auto& [value, shown] : hostile) {
        SCOPED_TRACE(value.dump());
        EXPECT_EQ(handler.Handle("remove_kprintf_breakpoint", Json{{"id", value}}),
                  Json({{"error", "`id` of remove_kprintf_breakpoint must be a whole number from 0 to 2147483647, "
                                  "not " +
                                      shown}}));
        if (shown != "4294967297") {  // a whole number of 64 bits, which the limit takes
            EXPECT_EQ(handler.Handle("get_profile", Json{{"limit", value}}),
                      Json({{"error", "`limit` of get_profile must be a whole number from -9223372036854775808 to "
                                      "9223372036854775807, not " +
                                          shown}}));
        }
    }
    EXPECT_TRUE(removed.empty());
    EXPECT_TRUE(queries.empty());
    // A document index of 2^32 wrapped to 0, the first document.
    for (const char* tool : {"run_document", "close_document"}) {
        EXPECT_EQ(handler.Handle(tool, Json{{"index", 4294967296}}),
                  Json({{"error", "`index` of " + std::string(tool) +
                                      " must be a whole number from -2147483648 to 2147483647, not 4294967296"}}));
        EXPECT_EQ(handler.Handle(tool, Json{{"index", "0"}}), Json({{"error", "index required"}}));
    }
    EXPECT_TRUE(ran.empty());
    EXPECT_TRUE(closed.empty());
    EXPECT_EQ(handler.Handle("remove_kprintf_breakpoint", Json{{"id", 1}}), Json({{"ok", true}}));
    EXPECT_EQ(removed, std::vector<int32_t>{1});
    handler.Handle("get_profile", Json{{"limit", 4294967297}});
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_EQ(queries[0].limit, 1000);
}

// The CPU trace tools read their counts, sequence numbers and frames whole and in range: a frame of -1
// (which wrapped to 2^64 - 1), a limit beyond 32 bits (which wrapped to a small one) or a capacity that
// is a fraction are refused with the range, and the history keeps its capacity.
TEST_F(McpToolHandlerTest, TheTraceToolsTakeOnlyWholeNumbersInRange)
{
    vsl::core::DebugFrameHarvest harvest;
    McpHost host;
    host.frameHarvest = &harvest;
    McpToolHandler handler{std::move(host)};
    const uint64_t capacity = harvest.TraceHistory().Capacity();
    struct Case {
        std::string tool;
        Json args;
        std::string error;
    };
    const std::string int32Range = "-2147483648 to 2147483647";
    const std::string seqRange = "0 to 9223372036854775807";
    const std::vector<Case> cases = {
        {"get_cpu_trace", Json{{"frame", -1}},
         "`frame` of get_cpu_trace must be a whole number from " + seqRange + ", not -1"},
        {"get_cpu_trace", Json{{"limit", 4294967360}},
         "`limit` of get_cpu_trace must be a whole number from " + int32Range + ", not 4294967360"},
        {"get_cpu_trace", Json{{"startSeq", -5}},
         "`startSeq` of get_cpu_trace must be a whole number from " + seqRange + ", not -5"},
        {"find_in_trace", Json{{"beforeSeq", -1}},
         "`beforeSeq` of find_in_trace must be a whole number from " + seqRange + ", not -1"},
        {"find_in_trace", Json{{"frame", -2}},
         "`frame` of find_in_trace must be a whole number from " + seqRange + ", not -2"},
        {"find_in_trace", Json{{"limit", -4294967296}},
         "`limit` of find_in_trace must be a whole number from " + int32Range + ", not -4294967296"},
        {"configure_cpu_trace_history", Json{{"maxRecords", 2000.5}},
         "`maxRecords` of configure_cpu_trace_history must be a whole number from -9223372036854775808 to "
         "9223372036854775807, not 2000.5"},
        {"configure_cpu_trace_history", Json{{"maxRecords", Json::parse("1234567890123456789012345678901234567890")}},
         "`maxRecords` of configure_cpu_trace_history must be a whole number from -9223372036854775808 to "
         "9223372036854775807, not 1.2345678901234568e+39"},
        {"get_cpu_trace", Json{{"limit", 1.5}}, "limit must be an integer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool + " " + c.args.dump());
        EXPECT_EQ(handler.Handle(c.tool, c.args), Json({{"error", c.error}}));
    }
    EXPECT_EQ(harvest.TraceHistory().Capacity(), capacity);
    EXPECT_FALSE(handler.Handle("get_cpu_trace", Json{{"limit", 1}, {"frame", 0}}).contains("error"));
    EXPECT_FALSE(handler.Handle("configure_cpu_trace_history", Json{{"maxRecords", 2000}}).contains("error"));
    EXPECT_EQ(harvest.TraceHistory().Capacity(), 2000u);
}
