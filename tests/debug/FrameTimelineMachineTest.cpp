// The frame timeline on AROS running framectr, wired to an emulator view as the program wires it (the
// frame-complete callback records, the before-resume hook hands the machine back). Seeks, steps,
// rewinds and a hand-back are checked against the live run's serial lines and pictures; every refusal
// answers its sentence and leaves the machine's frame counter and the recorded range as they were.

#include "app/FramePacer.h"
#include "app/GdbTargetWiring.h"
#include "console/ConsoleFrameHistoryHooks.h"
#include "core/debug/ArMemoryAccess.h"
#include "core/debug/EmulatorMemoryAccess.h"
#include "core/debug/FrameTimeline.h"
#include "core/debug/LockProtectionLink.h"
#include "core/debug/MemoryLocks.h"
#include "core/settings/UserPreferences.h"
#include "mcp_tools/McpToolHandler.h"
#include "servers/GdbServer.h"
#include "tests/amigacore/CommandOutput.h"
#include "tests/console/RecordingConsole.h"
#include "tests/debug/FrameCounterMachine.h"
#include "tests/servers/GdbBatchRun.h"
#include "ui/debugger/MemoryViewModel.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;
using namespace vsl::core;

class FrameTimelineMachineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string failure = machine.Start(VSL_DISK_PROGRAMS, VSL_PROGRAM_DIR);
        if (failure.rfind("skip: ", 0) == 0) GTEST_SKIP() << failure;
        ASSERT_EQ(failure, "");
        prefs.prefs.frameHistoryEnabled = true;
        prefs.prefs.frameHistoryKeyframeInterval = 20;
        vsl::ui::EmulatorView& view = machine.view;
        FrameTimelineOps ops;
        ops.machine = [&view] { return &view.GetEmulator(); };
        ops.isRunning = [&view] { return view.IsRunning(); };
        ops.isPaused = [&view] { return view.IsPaused(); };
        ops.setPaused = [&view](bool paused) {
            if (paused != view.IsPaused()) view.TogglePause();
        };
        ops.stepFrame = [&view] { view.StepFrame(); };
        ops.debuggerOpen = [this] { return debuggerOpen; };
        timeline.Init(std::move(ops), &prefs);
        view.SetOnBeforeResume([this] { timeline.ReleaseMachine(); });
        machine.Emu().SetOnFrameCompleted([this](uint64_t frame) { timeline.RecordFrame(frame); });
        machine.Emu().SetOnMemoryWritten([this] { timeline.RecordMachineChange(); });
        machine.Emu().SetFrameCopyEnabled(true);
        timeline.UpdateSettings();
    }
    void Run(int frames)
    {
        for (int i = 0; i < frames; ++i) machine.view.StepFrame();
    }
    uint64_t Frame() { return machine.Emu().GetTotalFrames(); }

    vsl::testing::FrameCounterMachine machine;
    vsl::test::TempDir dir;
    UserPreferences prefs{dir.Path() / "settings.json"};
    FrameTimeline timeline;
    bool debuggerOpen = true;
};

TEST_F(FrameTimelineMachineTest, SeekThenStepPrintsTheLiveRunsNextLine)
{
    Run(1);
    const uint64_t first = Frame();
    std::vector<uint64_t> pictured = {first + 40, first + 41, first + 150};
    for (int i = 0; i < 300; ++i) {
        Run(1);
        for (uint64_t frame : pictured) {
            if (frame == Frame()) {
                ASSERT_TRUE(machine.SavePicture(dir.Path() / ("live-" + std::to_string(frame) + ".png")));
            }
        }
    }
    const std::map<uint64_t, std::string> live = machine.lines;
    const uint64_t last = Frame();
    const FrameHistoryStats stats = timeline.Stats();
    ASSERT_EQ(stats.oldestFrame, first);
    ASSERT_EQ(stats.newestFrame, last);
    EXPECT_EQ(stats.frameCount, 301u);

    for (uint64_t n : {first + 40, first + 150, first + 1}) {
        SCOPED_TRACE("frame " + std::to_string(n));
        machine.lines.clear();
        ASSERT_EQ(timeline.SeekTo(n), "");
        EXPECT_EQ(Frame(), n);
        EXPECT_EQ(timeline.Position(), n);
        EXPECT_EQ(machine.LineOf(n), live.at(n));
        if (std::find(pictured.begin(), pictured.end(), n) != pictured.end()) {
            const fs::path sought = dir.Path() / ("sought-" + std::to_string(n) + ".png");
            ASSERT_TRUE(machine.SavePicture(sought));
            EXPECT_EQ(vsl::testing::DifferingPixels(dir.Path() / ("live-" + std::to_string(n) + ".png"), sought), "0");
        }
        ASSERT_EQ(timeline.Step(1), "");
        EXPECT_EQ(Frame(), n + 1);
        EXPECT_EQ(machine.LineOf(n + 1), live.at(n + 1));
    }
    EXPECT_NE(vsl::testing::DifferingPixels(dir.Path() / ("live-" + std::to_string(first + 40) + ".png"),
                                            dir.Path() / ("live-" + std::to_string(first + 41) + ".png")),
              "0")
        << "neighbouring frames must look different for the picture check to mean anything";

    // Back one frame and once more; then the machine is resumed and runs on from the frame shown.
    ASSERT_EQ(timeline.Step(-1), "");
    EXPECT_EQ(Frame(), first + 1);
    EXPECT_EQ(timeline.Rewind(5), "already at the oldest recorded frame (" + std::to_string(first + 1) + ")");
    ASSERT_EQ(timeline.SeekTo(first + 100), "");
    ASSERT_EQ(timeline.Rewind(3), "");
    EXPECT_EQ(Frame(), first + 97);
    machine.lines.clear();
    Run(2);  // the before-resume hook hands the recorded frame back first
    EXPECT_EQ(machine.LineOf(first + 98), live.at(first + 98));
    EXPECT_EQ(machine.LineOf(first + 99), live.at(first + 99));
    EXPECT_EQ(timeline.Stats().newestFrame, first + 99) << "the old future is trimmed by the first new frame";
}

// Playback at 1x on a host loop paced as the program paces it, with no input arriving: each wait runs
// its whole length on a clock of the test's own, so the count does not depend on how busy the host is.
// Over five seconds of that clock playback shows within a tenth of the machine's frame rate, forwards
// and backwards, and every frame it shows ran again (the program printed its line once more).
TEST_F(FrameTimelineMachineTest, PlaybackAtOneTimesShowsTheMachinesFrameRateWithNoInput)
{
    Run(300);
    auto now = std::chrono::steady_clock::now();
    timeline.SetClock([&now] { return now; });
    const double rate = machine.Emu().GetCoreFps();
    ASSERT_GT(rate, 40.0);
    for (const FrameTimeline::PlayMode mode : {FrameTimeline::PlayMode::Forward, FrameTimeline::PlayMode::Reverse}) {
        SCOPED_TRACE(mode == FrameTimeline::PlayMode::Forward ? "forwards" : "backwards");
        uint64_t first = 0, last = 0;
        ASSERT_TRUE(timeline.Bounds(first, last));
        // Playback starts at the end it runs away from: it stops at the other end.
        ASSERT_EQ(timeline.SeekTo(mode == FrameTimeline::PlayMode::Forward ? first : last), "");
        timeline.SetPlayMode(mode);
        timeline.SetSpeed(1.0);
        timeline.SetPlaying(true);
        vsl::core::FramePacer pacer;
        const uint64_t printedBefore = machine.printed;
        uint64_t shown = 0;
        double seconds = 0.0;
        for (int pass = 0; seconds < 5.0; ++pass) {
            ASSERT_LT(pass, 100000) << "the loop never waited";
            // The machine is paused under playback: nothing else runs, no input, no background work.
            vsl::core::FramePacer::Activity activity;
            activity.sinceFrame = 0.0;
            vsl::core::FramePacer::AddPlayback(activity, timeline.SecondsToNextPlaybackFrame());
            const double wait = pacer.WaitSeconds(activity);
            now += std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(wait));
            seconds += wait;
            pacer.Waited(wait, wait);
            const uint64_t before = timeline.Position();
            timeline.AdvancePlayback();
            ASSERT_TRUE(timeline.GetPlayback().playing) << timeline.StopReason();
            if (timeline.Position() != before) ++shown;
            pacer.Presented(true);
        }
        timeline.SetPlaying(false);
        EXPECT_NEAR(double(shown), 5.0 * rate, 0.5 * rate) << "frames shown in five seconds";
        EXPECT_EQ(machine.printed - printedBefore, shown) << "frames the program ran again";
    }
}

// Without an A-B loop, playback towards the newest frame stops there and holds it, and backwards it
// stops at the oldest; it never starts over at the other end.
TEST_F(FrameTimelineMachineTest, PlaybackWithoutALoopStopsAtTheEndItRunsTo)
{
    Run(60);
    auto now = std::chrono::steady_clock::now();
    timeline.SetClock([&now] { return now; });
    uint64_t first = 0, last = 0;
    ASSERT_TRUE(timeline.Bounds(first, last));
    const struct {
        FrameTimeline::PlayMode mode;
        uint64_t from, to;
        const char* reason;
    } cases[] = {{FrameTimeline::PlayMode::Forward, last - 5, last, "playback reached the newest recorded frame"},
                 {FrameTimeline::PlayMode::Reverse, first + 5, first, "playback reached the oldest recorded frame"}};
    for (const auto& c : cases) {
        ASSERT_EQ(timeline.SeekTo(c.from), "");
        timeline.SetPlayMode(c.mode);
        timeline.SetPlaying(true);
        uint64_t lowest = c.from, highest = c.from;
        for (int pass = 0; pass < 200 && timeline.GetPlayback().playing; ++pass) {
            now += std::chrono::milliseconds(25);
            timeline.AdvancePlayback();
            lowest = std::min(lowest, timeline.Position());
            highest = std::max(highest, timeline.Position());
        }
        EXPECT_FALSE(timeline.GetPlayback().playing) << c.reason;
        EXPECT_EQ(timeline.StopReason(), c.reason);
        EXPECT_EQ(timeline.Position(), c.to);
        EXPECT_EQ(c.mode == FrameTimeline::PlayMode::Forward ? lowest : highest, c.from)
            << "playback went round to the other end";
    }
    machine.lines.clear();
    ASSERT_EQ(timeline.Step(1), "") << "stepping still wraps at the ends";
}

// With the marks A and B set, playback runs between them: with the loop off it stops at B (backwards
// at A), started before A it begins at A; with the loop on it wraps from B to A. The frames it shows
// are those the program printed live, and none lies outside the marks.
TEST_F(FrameTimelineMachineTest, PlaybackBetweenMarksStopsAtBWithTheLoopOffAndWrapsToAWithItOn)
{
    Run(60);
    const std::map<uint64_t, std::string> live = machine.lines;
    auto now = std::chrono::steady_clock::now();
    timeline.SetClock([&now] { return now; });
    uint64_t first = 0, last = 0;
    ASSERT_TRUE(timeline.Bounds(first, last));
    const uint64_t a = first + 10, b = first + 20;
    ASSERT_LT(b, last - 10);
    timeline.SetPlayMarks(b, a);  // either order
    const auto play = [&](int passes, std::vector<uint64_t>& shown) {
        timeline.SetPlaying(true);
        for (int pass = 0; pass < passes && timeline.GetPlayback().playing; ++pass) {
            now += std::chrono::milliseconds(25);
            machine.lines.clear();
            const uint64_t before = timeline.Position();
            timeline.AdvancePlayback();
            if (timeline.Position() == before) continue;
            shown.push_back(timeline.Position());
            EXPECT_EQ(machine.LineOf(timeline.Position()), live.at(timeline.Position())) << timeline.Position();
        }
    };
    const struct {
        FrameTimeline::PlayMode mode;
        uint64_t from, to;
        const char* reason;
    } cases[] = {{FrameTimeline::PlayMode::Forward, a + 3, b, "playback reached mark B"},
                 {FrameTimeline::PlayMode::Forward, first + 2, b, "playback reached mark B"},
                 {FrameTimeline::PlayMode::Reverse, b - 3, a, "playback reached mark A"}};
    for (const auto& c : cases) {
        SCOPED_TRACE("from " + std::to_string(c.from));
        ASSERT_EQ(timeline.SeekTo(c.from), "");
        timeline.SetPlayMode(c.mode);
        std::vector<uint64_t> shown;
        play(200, shown);
        EXPECT_FALSE(timeline.GetPlayback().playing);
        EXPECT_EQ(timeline.StopReason(), c.reason);
        EXPECT_EQ(timeline.Position(), c.to);
        EXPECT_EQ(Frame(), c.to);
        ASSERT_FALSE(shown.empty());
        for (const uint64_t frame : shown) {
            EXPECT_GE(frame, a);
            EXPECT_LE(frame, b);
        }
        if (c.from < a) {
            EXPECT_EQ(shown.front(), a) << "playback begins at A";
        }
    }

    // The loop on: from A to B, then A again, never past B.
    timeline.SetPlayMode(FrameTimeline::PlayMode::Forward);
    ASSERT_EQ(timeline.SetLoop(a, b), "");
    std::vector<uint64_t> shown;
    play(30, shown);
    EXPECT_TRUE(timeline.GetPlayback().playing) << timeline.StopReason();
    ASSERT_GE(shown.size(), 25u);
    const auto wrap = std::find(shown.begin(), shown.end(), b);
    ASSERT_NE(wrap, shown.end());
    ASSERT_NE(wrap + 1, shown.end());
    EXPECT_EQ(*(wrap + 1), a) << "the loop wraps from B to A";
    for (const uint64_t frame : shown) {
        EXPECT_GE(frame, a);
        EXPECT_LE(frame, b);
    }
    timeline.SetPlaying(false);

    // The marks cleared: playback runs to the newest frame again.
    timeline.ClearLoop();
    timeline.SetPlayMarks(0, 0);
    ASSERT_EQ(timeline.SeekTo(b - 2), "");
    std::vector<uint64_t> unbounded;
    play(200, unbounded);
    EXPECT_EQ(timeline.StopReason(), "playback reached the newest recorded frame");
    EXPECT_EQ(timeline.Position(), last);
}

// The console's GOTO and LOOP STEP as a user types them, over the same timeline.
TEST_F(FrameTimelineMachineTest, ConsoleGotoThenAFrameStepPrintsTheLiveRunsNextLine)
{
    Run(120);
    const std::map<uint64_t, std::string> live = machine.lines;
    vsl::test::RecordingConsole console;
    ArHost host;
    vsl::ui::WireConsoleFrameHistoryHooks(host, &timeline);
    console.Start(nullptr, std::move(host));
    const uint64_t n = Frame() - 70;
    machine.lines.clear();
    EXPECT_EQ(console.One("GOTO " + std::to_string(n)), "Frame " + std::to_string(n));
    EXPECT_EQ(machine.LineOf(n), live.at(n));
    EXPECT_EQ(console.One("LOOP STEP 1"), "Stepped 1 frames");
    EXPECT_EQ(machine.LineOf(n + 1), live.at(n + 1));
    EXPECT_EQ(console.One("REWIND 5"), "Frame " + std::to_string(n - 4));
    EXPECT_EQ(machine.LineOf(n - 4), live.at(n - 4));
    const std::vector<std::string> report = console.Run("HISTORY");
    ASSERT_FALSE(report.empty());
    EXPECT_NE(report[0].find("parked on " + std::to_string(n - 4)), std::string::npos) << report[0];
    const std::vector<std::string> diff = console.Run("DIFF " + std::to_string(n) + " " + std::to_string(n + 1));
    ASSERT_FALSE(diff.empty());
    EXPECT_NE(diff[0].find("changed ranges"), std::string::npos) << diff[0];
}

// A session's stored frames come back for the machine restored from it and seek as before; a
// damaged or foreign history leaves the timeline empty.
TEST_F(FrameTimelineMachineTest, AStoredHistoryComesBackWithItsSession)
{
    Run(40);
    const std::map<uint64_t, std::string> live = machine.lines;
    const uint64_t last = Frame();
    const std::vector<uint8_t> stored = timeline.History().Serialize();
    const size_t stateBytes = timeline.History().SaveStateBytes();
    std::vector<uint8_t> damaged = stored;
    damaged.resize(damaged.size() - 3);
    EXPECT_FALSE(timeline.RestoreHistory(damaged.data(), damaged.size(), stateBytes));
    EXPECT_TRUE(timeline.Stats().empty);
    EXPECT_FALSE(timeline.RestoreHistory(stored.data(), stored.size(), stateBytes + 8));
    EXPECT_TRUE(timeline.Stats().empty);
    ASSERT_TRUE(timeline.RestoreHistory(stored.data(), stored.size(), stateBytes));
    EXPECT_EQ(timeline.Stats().newestFrame, last);
    EXPECT_EQ(timeline.Position(), last);
    machine.lines.clear();
    ASSERT_EQ(timeline.SeekTo(last - 20), "");
    EXPECT_EQ(machine.LineOf(last - 20), live.at(last - 20));
    ASSERT_EQ(timeline.Step(1), "");
    EXPECT_EQ(machine.LineOf(last - 19), live.at(last - 19));
}

TEST_F(FrameTimelineMachineTest, RefusalsAnswerTheirSentenceAndMoveNothing)
{
    // With the preference off, the refusal names it and how to switch it on; the tool's switch saves it.
    timeline.SetRecordingEnabled(false);
    Run(1);
    EXPECT_EQ(timeline.SeekTo(Frame()).rfind("nothing recorded: frame history is off (the frameHistoryEnabled "
                                             "preference, false by default) - switch it on with ",
                                             0),
              0u)
        << timeline.SeekTo(Frame());
    EXPECT_FALSE(timeline.Stats().recording);
    EXPECT_EQ(timeline.Stats().recordingWait, "Off");
    timeline.SetRecordingEnabled(true);
    {
        std::ifstream saved(dir.Path() / "settings.json");
        const std::string text{std::istreambuf_iterator<char>(saved), std::istreambuf_iterator<char>()};
        EXPECT_NE(text.find("\"frameHistoryEnabled\": true"), std::string::npos) << text;
    }
    const std::string nothing = "nothing recorded: frames are recorded only while the CPU or Disassembly window is "
                                "open - open one and let the machine run";
    debuggerOpen = false;
    timeline.UpdateSettings();
    Run(1);
    const uint64_t at = Frame();
    EXPECT_EQ(timeline.SeekTo(at), nothing);
    EXPECT_EQ(timeline.Step(1), nothing);
    EXPECT_EQ(timeline.Rewind(1), nothing);
    EXPECT_EQ(timeline.SetLoop(1, 2), nothing);
    EXPECT_EQ(timeline.SetLoop(0, 0), "");
    std::vector<FrameDiffRun> runs;
    bool truncated = false;
    EXPECT_EQ(timeline.DiffFrames(1, 2, runs, 10, truncated), nothing);

    debuggerOpen = true;
    timeline.UpdateSettings();
    Run(1);
    const uint64_t only = Frame();
    EXPECT_EQ(timeline.SeekTo(only), "only one frame is recorded - there is nothing to seek to yet");
    EXPECT_EQ(timeline.Rewind(1), "only one frame is recorded - there is nothing to step back to yet");
    EXPECT_EQ(timeline.SetLoop(only, only + 1), "only one frame is recorded - there is nothing to loop over yet");
    Run(9);
    const uint64_t second = only + 1, last = only + 9;
    // The range the report gives is the one the refusals below name.
    EXPECT_TRUE(timeline.Stats().seekable);
    EXPECT_EQ(timeline.Stats().oldestFrame, only);
    EXPECT_EQ(timeline.Stats().seekableFrom, second);
    EXPECT_EQ(timeline.Stats().seekableTo, last);
    struct Case {
        const char* name;
        std::function<std::string()> call;
        std::string expected;
    };
    const Case cases[] = {
        {"the first recorded frame", [&] { return timeline.SeekTo(only); },
         fmt::format("frame {} is outside the seekable range {}-{}", only, second, last)},
        {"a frame after the last", [&] { return timeline.SeekTo(last + 1); },
         fmt::format("frame {} is outside the seekable range {}-{}", last + 1, second, last)},
        {"a loop reaching past the end", [&] { return timeline.SetLoop(second, last + 5); },
         fmt::format("loop range {}-{} is outside the seekable range {}-{}", second, last + 5, second, last)},
        {"a diff with an unrecorded frame", [&] { return timeline.DiffFrames(only, last + 1, runs, 10, truncated); },
         fmt::format("both frames must be recorded (held range is {}-{})", only, last)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.call(), c.expected) << c.name;
        EXPECT_EQ(Frame(), last) << c.name;
        EXPECT_EQ(timeline.Stats().newestFrame, last) << c.name;
        EXPECT_FALSE(timeline.GetPlayback().playing) << c.name;
    }
    EXPECT_EQ(timeline.Step(0), "");
    EXPECT_EQ(Frame(), last);

    // Closing the last debugger window wipes the history.
    debuggerOpen = false;
    timeline.UpdateSettings();
    EXPECT_TRUE(timeline.Stats().empty);
}

// What the Frame History menu says recording waits for, and why Step Frame Back is greyed, follow
// what the timeline really needs: the setting, the CPU or Disassembly window, and two recorded frames.
TEST_F(FrameTimelineMachineTest, TheMenuSaysWhatRecordingWaitsForAndWhyAStepBackCannotBeTaken)
{
    const std::string noWindow = "Nothing recorded to step back to: frames are recorded while the CPU or "
                                 "Disassembly window is open.";
    debuggerOpen = false;
    timeline.UpdateSettings();
    Run(2);
    EXPECT_EQ(timeline.RecordingWait(), "Idle - records while the CPU or Disassembly window is open");
    EXPECT_EQ(timeline.StepBackUnavailable(), noWindow);
    prefs.prefs.frameHistoryEnabled = false;
    EXPECT_EQ(timeline.RecordingWait(), "Off");
    EXPECT_EQ(timeline.StepBackUnavailable(),
              "Nothing recorded to step back to: Emulator > Frame History > Record frames is off.");

    prefs.prefs.frameHistoryEnabled = true;
    debuggerOpen = true;
    EXPECT_EQ(timeline.RecordingWait(), "Idle - records from the next frame");
    timeline.UpdateSettings();
    Run(1);
    EXPECT_EQ(timeline.RecordingWait(), "");
    EXPECT_EQ(timeline.StepBackUnavailable(),
              "Nothing recorded to step back to yet: the machine has not run a whole frame since recording began.");
    Run(2);
    EXPECT_EQ(timeline.StepBackUnavailable(), "");
    const uint64_t at = Frame();
    EXPECT_EQ(timeline.Step(-1), "");
    EXPECT_EQ(Frame(), at - 1);
}

TEST_F(FrameTimelineMachineTest, LoopsWrapAndDiffsListTheStirredRam)
{
    Run(30);
    uint64_t first = 0, last = 0;
    ASSERT_TRUE(timeline.History().Range(first, last));
    ASSERT_EQ(timeline.SetLoop(first + 12, first + 8), "");
    uint64_t a = 0, b = 0;
    ASSERT_TRUE(timeline.GetLoop(a, b));
    EXPECT_EQ(a, first + 8);
    EXPECT_EQ(b, first + 12);
    EXPECT_TRUE(timeline.GetPlayback().playing);
    EXPECT_EQ(Frame(), first + 8);
    ASSERT_EQ(timeline.SeekTo(first + 12), "");
    ASSERT_EQ(timeline.Step(1), "") << "the end of the loop wraps to its start";
    EXPECT_EQ(Frame(), first + 8);
    timeline.SetPlayMode(FrameTimeline::PlayMode::PingPong);
    ASSERT_EQ(timeline.Step(-1), "");
    EXPECT_EQ(Frame(), first + 9) << "ping-pong turns round at the start";
    timeline.ClearLoop();
    EXPECT_FALSE(timeline.GetLoop(a, b));

    std::vector<FrameDiffRun> runs;
    bool truncated = true;
    ASSERT_EQ(timeline.DiffFrames(first + 5, first + 5, runs, 100, truncated), "");
    EXPECT_TRUE(runs.empty());
    EXPECT_FALSE(truncated);
    ASSERT_EQ(timeline.DiffFrames(first + 5, first + 6, runs, 1000, truncated), "");
    ASSERT_FALSE(runs.empty());
    uint64_t bytes = 0;
    for (const FrameDiffRun& run : runs) bytes += run.length;
    // framectr stirs all 256 bytes of its block every frame (a byte stays equal once in 256 times).
    EXPECT_GE(bytes, 240u);
    ASSERT_EQ(timeline.DiffFrames(first + 5, first + 6, runs, 2, truncated), "");
    EXPECT_EQ(runs.size(), 2u);
    EXPECT_TRUE(truncated);
}

// The timeline's deltas come from the pages the core saw written, the tools' writes included: with the
// check on, every delta equals the whole comparison's and every frame-start state the whole state's.
// A byte changed behind the core's back (through a region's host pointer, told to nobody) is found by
// the core's check, which names the place.
TEST_F(FrameTimelineMachineTest, ToolWritesReachTheWrittenPagesAndTheCheckFindsAWriteNobodyWasToldOf)
{
    timeline.SetCheckWrittenPages(true);
    Run(5);
    // The last user vectors of the exception table: AROS never takes them.
    constexpr uint32_t kSpare = 0x3F0;
    for (int i = 0; i < 60; ++i) {
        ArMemoryAccess access;
        vsl::BuildEmulatorMemoryAccess(access, &machine.Emu());
        const uint8_t bytes[4] = {uint8_t(i), uint8_t(i * 3), uint8_t(i * 5), uint8_t(i * 7)};
        std::string error;
        ASSERT_TRUE(access.Write(kSpare + uint32_t(i % 3) * 4, bytes, sizeof bytes, error)) << error;
        Run(1);
    }
    FrameHistoryStats stats = timeline.Stats();
    EXPECT_GT(stats.trackedDeltas, 50u);
    EXPECT_EQ(stats.trackedChecked, stats.trackedDeltas);
    EXPECT_EQ(stats.trackedMismatches, 0u);
    EXPECT_TRUE(stats.captureCheck);
    EXPECT_GT(stats.captureChecked, 50u);
    EXPECT_EQ(stats.captureCheckFailures, 0u) << stats.captureCheckFirst;

    // The fault this check is there to find, made on purpose: a write past the machine's writer.
    uint8_t* chip = nullptr;
    for (const vsl::AmigaEmulator::MemoryRegion& region : machine.Emu().GetMemoryRegions())
        if (region.base == 0 && region.host != nullptr) chip = const_cast<uint8_t*>(region.host);
    ASSERT_NE(chip, nullptr);
    chip[kSpare + 13] = static_cast<uint8_t>(chip[kSpare + 13] ^ 0xFF);
    Run(1);
    stats = timeline.Stats();
    EXPECT_EQ(stats.captureCheckFailures, 1u);
    EXPECT_NE(stats.captureCheckFirst.find("chip RAM at $0003FD"), std::string::npos) << stats.captureCheckFirst;
    EXPECT_EQ(stats.trackedMismatches, 0u) << "the repaired state was taken whole";
}

// Every road that writes guest memory, one frame each while the history records with the core's check
// of its frame-start captures on: the Memory window's typed digits, the console's string write, fill
// and file load, the write_memory tool, GDB's own memory write, and a memory lock's frozen value. GDB
// (gdb-multiarch over the program's GDB server) reads the written places after each of those frames;
// stepping back over them, it must read each frame's bytes again as it read them live, and the check
// must have found no capture that differs from a whole state.
TEST_F(FrameTimelineMachineTest, EveryWriteRoadReachesTheHistoryAndAStepBackGivesGdbTheLivePast)
{
    if (vsl::testing::CommandOutput("command -v gdb-multiarch").empty())
        GTEST_SKIP() << "gdb-multiarch is not installed";
    timeline.SetCheckWrittenPages(true);
    GdbTargetWiring wiring(&machine.view, nullptr);
    GdbServer server;
    server.SetTargetOps(wiring.MakeOps());
    ASSERT_TRUE(server.Start(0)) << server.LastError();
    Run(5);
    vsl::AmigaEmulator& emu = machine.Emu();

    // The user vectors 48-63 of the exception table: AROS never takes them. One long word per road.
    constexpr uint32_t kPlaces = 0x3C0;
    constexpr int kRoads = 8;
    const auto valueOf = [](int road) {
        return std::array<uint8_t, 4>{uint8_t(0xA0 + road), uint8_t(0x11 * road), 0x5A, uint8_t(0xC3 ^ road)};
    };
    const auto hex = [](const std::array<uint8_t, 4>& bytes) {
        return fmt::format("{:02X}{:02X}{:02X}{:02X}", bytes[0], bytes[1], bytes[2], bytes[3]);
    };

    // GDB's reads of the eight places, as "x/32xb" prints them, on a paused machine whose packets are
    // answered here; the machine does not run meanwhile.
    // `before`: commands GDB runs first (a write of its own).
    const auto gdbReads = [&](const std::string& tag, const std::string& before = {}) {
        const fs::path script = dir.Path() / (tag + ".gdb"), output = dir.Path() / (tag + ".out");
        std::ofstream(script) << "set pagination off\nset confirm off\nset architecture m68k\nset endian big\n"
                              << "target remote 127.0.0.1:" << server.BoundPort() << "\n"
                              << before << "x/32xb " << kPlaces << "\ndisconnect\n";
        const std::string said = vsl::testing::RunGdbBatch(script, output, std::chrono::minutes(5), [&] {
                                     wiring.CloseReads();
                                     wiring.BeforeMachineFrame(server, std::chrono::microseconds(6000));
                                     wiring.OpenReads();
                                     std::this_thread::sleep_for(std::chrono::milliseconds(2));
                                 }).said;
        std::string bytes;
        static const std::regex kByte(R"(0x([0-9a-f]{2})\b)");
        const size_t table = said.find("0x3c0");
        if (table == std::string::npos) return "gdb printed no table: " + said;
        const std::string rows = said.substr(table);
        for (std::sregex_iterator it(rows.begin(), rows.end(), kByte), end; it != end; ++it) {
            if ((*it).position() > 0 && rows[size_t((*it).position()) - 1] != '\t' &&
                rows[size_t((*it).position()) - 1] != ' ')
                continue;
            bytes += (*it)[1].str();
        }
        for (char& c : bytes) c = char(std::toupper(static_cast<unsigned char>(c)));
        return bytes;
    };

    // The roads, each as the program wires it.
    ArMemoryAccess consoleMemory;
    vsl::test::RecordingConsole console;
    ArHost host;
    host.isRunning = [] { return true; };
    host.getFileFolder = [this] { return dir.Path(); };
    console.Start(&consoleMemory, std::move(host));
    const auto consoleLine = [&](const std::string& line) {
        vsl::BuildEmulatorMemoryAccess(consoleMemory, &emu);
        return console.Run(line);
    };
    McpHost toolHost;
    toolHost.getEmulator = [&emu] { return &emu; };
    McpToolHandler tools(std::move(toolHost));
    vsl::ui::MemoryViewModel memoryWindow;
    memoryWindow.SetWriter([&emu](uint32_t address, const uint8_t* data, uint64_t length) {
        return emu.WriteMemory(address, data, length);
    });
    MemoryLocks locks((dir.Path() / "memory_locks.json").string());
    LockProtectionLink lockLink;
    const std::function<std::string(int, uint32_t, const std::array<uint8_t, 4>&)> roads[kRoads] = {
        [&](int, uint32_t at, const std::array<uint8_t, 4>& v) {
            std::vector<vsl::ui::MemoryViewModel::Region> regions;
            for (const vsl::AmigaEmulator::MemoryRegion& r : emu.GetMemoryRegions())
                regions.push_back({r.host, r.base, r.size, r.name, r.writable});
            memoryWindow.SetRegions(std::move(regions));
            if (!memoryWindow.GoTo(at)) return std::string("the Memory window found no region");
            std::string error;
            for (char digit : hex(v))
                if (!memoryWindow.TypeHexDigit(digit, error)) return "typing refused: " + error;
            return std::string();
        },
        [&](int, uint32_t at, const std::array<uint8_t, 4>& v) {
            std::string line = fmt::format("WS {:02X} {:02X} {:02X} {:02X}, {:X}", v[0], v[1], v[2], v[3], at);
            const std::vector<std::string> said = consoleLine(line);
            return said == std::vector<std::string>{fmt::format("4 bytes written to ${:08X}", at)} ? std::string()
                   : said.empty()                                                                  ? "nothing"
                                                                                                   : said[0];
        },
        [&](int, uint32_t at, const std::array<uint8_t, 4>& v) {
            // A fill of one long word's pattern over exactly that word.
            const std::vector<std::string> said = consoleLine(
                fmt::format("O {:02X} {:02X} {:02X} {:02X}, {:X} {:X}", v[0], v[1], v[2], v[3], at, at + 3));
            return said == std::vector<std::string>{"4 bytes filled."} ? std::string()
                   : said.empty()                                      ? "nothing"
                                                                       : said[0];
        },
        [&](int road, uint32_t at, const std::array<uint8_t, 4>& v) {
            const fs::path file = dir.Path() / fmt::format("road{}.bin", road);
            std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(v.data()), 4);
            const std::vector<std::string> said = consoleLine(fmt::format("LM {},{:X}", file.filename().string(), at));
            return said == std::vector<std::string>{fmt::format("4 bytes loaded to ${:08X}", at)} ? std::string()
                   : said.empty()                                                                 ? "nothing"
                                                                                                  : said[0];
        },
        [&](int, uint32_t at, const std::array<uint8_t, 4>& v) {
            const McpToolHandler::Json answer =
                tools.Handle("write_memory", {{"addr", fmt::format("0x{:X}", at)}, {"hex", hex(v)}});
            return answer.value("ok", false) ? std::string() : answer.dump();
        },
        [&](int road, uint32_t at, const std::array<uint8_t, 4>& v) {
            // gdb-multiarch's own write, a big-endian long word.
            const std::string said =
                gdbReads("write" + std::to_string(road), fmt::format("set {{unsigned int}}{} = 0x{}\n", at, hex(v)));
            return said.size() == 64 ? std::string() : "GDB's write: " + said;
        },
        [&](int, uint32_t at, const std::array<uint8_t, 4>& v) {
            // A frozen long word: the lock's value is written once, then the core keeps it.
            LockEntry entry;
            entry.mode = LockMode::Set;
            entry.anchor.addr = at;
            entry.size = 4;
            entry.value = uint32_t(v[0]) << 24 | uint32_t(v[1]) << 16 | uint32_t(v[2]) << 8 | v[3];
            const std::string id = locks.Add(entry);
            ArMemoryAccess memory;
            vsl::BuildEmulatorMemoryAccess(memory, &emu);
            std::string error;
            if (!locks.SetEnabled(id, true, LockContext{&memory, {}}, error)) return "the lock was refused: " + error;
            lockLink.FrameStep(&emu, locks);
            return lockLink.LastError();
        },
        [&](int, uint32_t at, const std::array<uint8_t, 4>& v) {
            // The one writer itself, as the tracker's injections and the other faces call it.
            return emu.WriteMemory(at, v.data(), 4) ? std::string() : std::string("the machine refused the write");
        },
    };

    std::vector<uint64_t> frames;
    std::vector<std::string> live;
    for (int road = 0; road < kRoads; ++road) {
        SCOPED_TRACE("road " + std::to_string(road));
        const uint32_t at = kPlaces + uint32_t(road) * 4;
        ASSERT_EQ(roads[road](road, at, valueOf(road)), "");
        Run(1);
        frames.push_back(Frame());
        live.push_back(gdbReads("live" + std::to_string(road)));
        ASSERT_EQ(live.back().size(), 64u) << live.back();
        // GDB sees the road's bytes, and every road before it still holds its own.
        for (int earlier = 0; earlier <= road; ++earlier)
            EXPECT_EQ(live.back().substr(size_t(earlier) * 8, 8), hex(valueOf(earlier))) << "road " << earlier;
    }
    Run(1);
    FrameHistoryStats stats = timeline.Stats();
    EXPECT_TRUE(stats.captureCheck);
    EXPECT_GE(stats.captureChecked, uint64_t(kRoads));
    EXPECT_EQ(stats.captureCheckFailures, 0u) << stats.captureCheckFirst;
    EXPECT_EQ(stats.trackedMismatches, 0u);

    // Back one frame at a time over the writes: GDB reads what it read when the frame was live.
    ASSERT_EQ(timeline.SeekTo(frames.back()), "");
    for (int road = kRoads - 1; road >= 0; --road) {
        SCOPED_TRACE("back to road " + std::to_string(road));
        if (road != kRoads - 1) {
            ASSERT_EQ(timeline.Step(-1), "");
        }
        ASSERT_EQ(Frame(), frames[size_t(road)]);
        EXPECT_EQ(gdbReads("back" + std::to_string(road)), live[size_t(road)]);
        if (road + 1 < kRoads) {
            EXPECT_NE(live[size_t(road)], live[size_t(road) + 1])
                << "neighbouring frames must differ for the check to mean anything";
        }
    }
    stats = timeline.Stats();
    EXPECT_EQ(stats.captureCheckFailures, 0u) << stats.captureCheckFirst;
    server.Stop();
}

}  // namespace

namespace {

// The runs of bytes that differ between two copies of the machine's RAM regions, as (address, length).
using Runs = std::vector<std::pair<uint32_t, uint32_t>>;

std::vector<std::vector<uint8_t>> CopyRam(const vsl::AmigaEmulator& emulator,
                                          const std::vector<vsl::AmigaEmulator::MemoryRegion>& regions)
{
    std::vector<std::vector<uint8_t>> copy;
    for (const vsl::AmigaEmulator::MemoryRegion& region : regions)
        copy.emplace_back(region.host, region.host + region.size);
    (void)emulator;
    return copy;
}

Runs Differences(const std::vector<vsl::AmigaEmulator::MemoryRegion>& regions,
                 const std::vector<std::vector<uint8_t>>& a, const std::vector<std::vector<uint8_t>>& b)
{
    Runs runs;
    for (size_t r = 0; r < regions.size(); ++r) {
        for (size_t i = 0; i < a[r].size();) {
            if (a[r][i] == b[r][i]) {
                ++i;
                continue;
            }
            size_t j = i;
            while (j < a[r].size() && a[r][j] != b[r][j]) ++j;
            runs.emplace_back(regions[r].base + uint32_t(i), uint32_t(j - i));
            i = j;
        }
    }
    return runs;
}

}  // namespace

// Every adjacent pair of 300 recorded frames compares as the live run's memory changed from one frame
// to the next, and as the two frames' memory reads back after a seek to each; a pair compared again
// after a hundred more frames are recorded compares the same.
TEST_F(FrameTimelineMachineTest, EveryAdjacentPairDiffsAsTheLiveRunsMemoryChanged)
{
    prefs.prefs.frameHistoryKeyframeInterval = 60;
    timeline.UpdateSettings();
    Run(1);
    std::vector<vsl::AmigaEmulator::MemoryRegion> regions;
    for (const vsl::AmigaEmulator::MemoryRegion& region : machine.Emu().GetMemoryRegions())
        if (region.host != nullptr && region.writable) regions.push_back(region);
    ASSERT_FALSE(regions.empty());
    const uint64_t first = Frame();
    std::map<uint64_t, Runs> live;
    std::vector<std::vector<uint8_t>> before = CopyRam(machine.Emu(), regions);
    for (int i = 0; i < 300; ++i) {
        Run(1);
        std::vector<std::vector<uint8_t>> after = CopyRam(machine.Emu(), regions);
        live[Frame() - 1] = Differences(regions, before, after);
        before = std::move(after);
    }
    const auto diff = [&](uint64_t a, uint64_t b) {
        std::vector<FrameDiffRun> runs;
        bool truncated = false;
        EXPECT_EQ(timeline.DiffFrames(a, b, runs, 1u << 20, truncated), "") << a;
        EXPECT_FALSE(truncated);
        Runs out;
        for (const FrameDiffRun& run : runs) out.emplace_back(run.address, run.length);
        return out;
    };
    int wrong = 0;
    std::string firstWrong;
    for (uint64_t f = first; f + 1 < first + 301; ++f) {
        const Runs said = diff(f, f + 1);
        if (said != live.at(f)) {
            if (wrong++ == 0)
                firstWrong = fmt::format("{}->{}: {} runs said, {} live", f, f + 1, said.size(), live.at(f).size());
        }
    }
    EXPECT_EQ(wrong, 0) << firstWrong;
}

// Recording switched on while the machine stands inside a frame (the CPU window opened after a
// stop): the frame it stands in is recorded at once. Without the core's frame-start state the
// machine as it stands is kept, so a load of that frame puts it back at the stop; with that state
// kept all along, the load goes back to the frame's own start.
TEST_F(FrameTimelineMachineTest, RecordingSwitchedOnInsideAFrameKeepsTheFrameItStandsIn)
{
    vsl::AmigaEmulator& emulator = machine.Emu();
    for (const bool frameStartKept : {false, true}) {
        SCOPED_TRACE(frameStartKept ? "the core kept the frame's start" : "no frame-start state");
        debuggerOpen = false;
        timeline.UpdateSettings();
        emulator.SetStateCaptureEnabled(frameStartKept);
        Run(3);
        if (!machine.view.IsPaused()) machine.view.TogglePause();
        for (int i = 0; i < 3; ++i) machine.view.StepInstruction();
        ASSERT_TRUE(emulator.IsPartialFrame());
        vsl::AmigaEmulator::CpuState stop;
        ASSERT_TRUE(emulator.GetCpuState(stop));
        uint32_t start = 0, stopCycles = 0;
        ASSERT_TRUE(emulator.GetFramePosition(start, stopCycles));
        ASSERT_GT(stopCycles, 0u);
        EXPECT_EQ(timeline.History().Size(), 0u);

        debuggerOpen = true;
        timeline.UpdateSettings();
        const uint64_t frame = emulator.RunningFrameNumber();
        ASSERT_EQ(timeline.History().Size(), 1u);
        EXPECT_TRUE(timeline.History().Has(frame));
        uint64_t found = 0;
        ASSERT_TRUE(timeline.RecordedFrameStartingAt(start, found));
        EXPECT_EQ(found, frame);
        for (int i = 0; i < 3; ++i) machine.view.StepInstruction();

        ASSERT_EQ(timeline.LoadRecordedFrame(frame), "");
        vsl::AmigaEmulator::CpuState loaded;
        ASSERT_TRUE(emulator.GetCpuState(loaded));
        uint32_t loadedStart = 0, loadedCycles = 0;
        ASSERT_TRUE(emulator.GetFramePosition(loadedStart, loadedCycles));
        EXPECT_EQ(loadedStart, start);
        if (frameStartKept) {
            EXPECT_LE(loadedCycles, stopCycles);
        } else {
            EXPECT_EQ(loadedCycles, stopCycles);
            EXPECT_EQ(loaded.pc, stop.pc);
        }
        // The frame runs on and the frames after it are recorded as every frame is.
        Run(2);
        EXPECT_GE(timeline.History().Size(), 2u);
        timeline.Clear();
        prefs.prefs.frameHistoryEnabled = false;
        timeline.UpdateSettings();
        prefs.prefs.frameHistoryEnabled = true;
    }
}
