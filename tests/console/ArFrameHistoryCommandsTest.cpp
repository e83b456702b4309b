// HISTORY, REWIND, GOTO, DIFF, LOOP and COV over a host record that keeps every call: the frame-number
// grammar (decimal unless "$", "0x" or "%"), the report and confirmation texts, and refusals that
// print their sentence and call nothing.

#include "tests/console/RecordingConsole.h"

#include <gtest/gtest.h>

namespace {

using namespace vsl::core;

// Unless noted below, the callbacks log the call first and then answer, so a refused request is in
// the log too. A row that expects no calls therefore proves that the command was turned down
// before it reached the host.
struct FrameHistoryConsole : vsl::test::RecordingConsole {
    std::vector<std::string> calls;
    ArHost::FrameHistoryInfo info;
    // The text the timeline answers with; empty means the request was accepted.
    std::string refusal;
    std::vector<FrameDiffRun> runs;
    bool truncated = false;
    // The current position, kept apart from info. The rewind and seek callbacks move it, and each
    // info query copies it in, so setting info.parkedFrame in a test has no effect.
    uint64_t parked = 0;

    FrameHistoryConsole()
    {
        ArHost host;
        // Built anew for each query, so a "Frame 84" printed after REWIND $10 shows the position
        // after the move, not before it.
        host.getFrameHistoryInfo = [this] {
            ArHost::FrameHistoryInfo copy = info;
            copy.parkedFrame = parked;
            return copy;
        };
        host.clearFrameHistory = [this] { calls.push_back("clear"); };
        host.rewindFrames = [this](uint64_t count) {
            calls.push_back("rewind " + std::to_string(count));
            // The minimum keeps the unsigned position from wrapping below frame 0. A refused
            // rewind leaves it where it was.
            if (refusal.empty()) parked -= std::min(parked, count);
            return refusal;
        };
        host.seekToFrame = [this](uint64_t frame) {
            calls.push_back("seek " + std::to_string(frame));
            // 123 lands on 120, which is what brings out the "nearest recorded to" text. Rounding
            // down cannot overflow, even for the largest 64-bit frame number.
            if (refusal.empty()) parked = frame - frame % 10;  // only every tenth frame is held
            return refusal;
        };
        // Logs the limit as well, so a test can see how many ranges the command asked for.
        host.diffFrames = [this](uint64_t a, uint64_t b, std::vector<FrameDiffRun>& out, uint64_t most, bool& cut) {
            calls.push_back("diff " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(most));
            out = runs;
            cut = truncated;
            return refusal;
        };
        host.setFrameLoop = [this](uint64_t a, uint64_t b) {
            calls.push_back("loop " + std::to_string(a) + " " + std::to_string(b));
            return refusal;
        };
        host.setFramePlaying = [this](bool on) { calls.push_back(on ? "play" : "pause"); };
        // The call is logged before it is counted, so from an empty log four steps pass and the
        // fifth gets the refusal. Calls of other kinds count too.
        host.stepFramePlayback = [this](int direction) {
            calls.push_back("step " + std::to_string(direction));
            return calls.size() > 4 ? refusal : std::string();
        };
        host.setFramePlaybackDirection = [this](int mode) { calls.push_back("dir " + std::to_string(mode)); };
        // std::to_string writes six decimals, which is why 0.5 is expected as "speed 0.500000".
        host.setFramePlaybackSpeed = [this](double speed) { calls.push_back("speed " + std::to_string(speed)); };
        // No memory is passed: the commands tested here are answered through the host callbacks.
        Start(nullptr, std::move(host));
    }
};

TEST(ArFrameHistoryCommandsTest, FrameNumbersAndTheirRefusals)
{
    struct Case {
        const char* row;
        std::vector<std::string> printed;
        std::vector<std::string> calls;
    };
    // $10 and 0x10 both mean 16, so frame 100 becomes 84, and %101 is 5. 18446744073709551616 is
    // one more than 64 bits hold and is refused instead of wrapping to 0, while the number below
    // it is accepted. LOOP 20 10 reaches the host in the order typed. LOOP alone and LOOP OFF both
    // send 0 0. STEP -3 becomes three calls of -1, and STEP 0 makes none.
    const Case cases[] = {
        {"REWIND", {"Frame 99"}, {"rewind 1"}},
        {"RW 10", {"Frame 90"}, {"rewind 10"}},
        {"REWIND $10", {"Frame 84"}, {"rewind 16"}},
        {"REWIND 0x10", {"Frame 84"}, {"rewind 16"}},
        {"REWIND %101", {"Frame 95"}, {"rewind 5"}},
        {"REWIND !7", {"Frame 93"}, {"rewind 7"}},
        {"REWIND 0", {"Usage: REWIND [frames]   (decimal)"}, {}},
        {"REWIND ten", {"Usage: REWIND [frames]   (decimal)"}, {}},
        {"REWIND 18446744073709551616", {"Usage: REWIND [frames]   (decimal)"}, {}},
        {"GOTO 120", {"Frame 120"}, {"seek 120"}},
        {"GOTO 123", {"Frame 120 (nearest recorded to 123)"}, {"seek 123"}},
        {"GOTO 0", {"Frame 0"}, {"seek 0"}},
        {"GOTO 18446744073709551615",
         {"Frame 18446744073709551610 (nearest recorded to 18446744073709551615)"},
         {"seek 18446744073709551615"}},
        {"GOTO", {"Usage: GOTO <frame>   (decimal)"}, {}},
        {"GOTO here", {"Usage: GOTO <frame>   (decimal)"}, {}},
        {"GOTO !", {"Usage: GOTO <frame>   (decimal)"}, {}},
        {"DIFF 1", {"Usage: DIFF <frameA> <frameB>"}, {}},
        {"DIFF 1 x", {"Usage: DIFF <frameA> <frameB>   (decimal)"}, {}},
        {"LOOP 5",
         {"Usage: LOOP <startFrame> <endFrame>   |   LOOP OFF   |   LOOP (PLAY|PAUSE|STEP <n>|SPEED <x>|DIR "
          "(FWD|REV|PP))"},
         {}},
        {"LOOP 5 x", {"Usage: LOOP <startFrame> <endFrame>   (decimal)   |   LOOP OFF"}, {}},
        {"LOOP 20 10", {"Looping frames 20-10"}, {"loop 20 10"}},
        {"LOOP", {"Loop cleared"}, {"loop 0 0"}},
        {"LOOP off", {"Loop cleared"}, {"loop 0 0"}},
        {"LOOP PLAY", {"Playing"}, {"play"}},
        {"LOOP pause", {"Paused"}, {"pause"}},
        {"LOOP STEP -3", {"Stepped -3 frames"}, {"step -1", "step -1", "step -1"}},
        {"LOOP STEP", {"Stepped 1 frames"}, {"step 1"}},
        {"LOOP STEP 0", {"Stepped 0 frames"}, {}},
        {"LOOP STEP x", {"Usage: LOOP STEP <frames>   (negative steps back)"}, {}},
        {"LOOP SPEED 0.5", {"Speed 0.5x"}, {"speed 0.500000"}},
        {"LOOP SPEED 2", {"Speed 2x"}, {"speed 2.000000"}},
        // The timeline plays at 2x at most: a faster speed would be shown but not played.
        {"LOOP SPEED 5", {"Usage: LOOP SPEED <0.125-2>"}, {}},
        {"LOOP SPEED 0.1", {"Usage: LOOP SPEED <0.125-2>"}, {}},
        {"LOOP SPEED nan", {"Usage: LOOP SPEED <0.125-2>"}, {}},
        {"LOOP SPEED 1x", {"Usage: LOOP SPEED <0.125-2>"}, {}},
        {"LOOP STEP 12abc", {"Usage: LOOP STEP <frames>   (negative steps back)"}, {}},
        {"LOOP STEP 1234567890123456789012345678901234567890",
         {"Usage: LOOP STEP <frames>   (negative steps back)"},
         {}},
        {"LOOP STEP +2", {"Usage: LOOP STEP <frames>   (negative steps back)"}, {}},
        {"LOOP SPEED", {"Usage: LOOP SPEED <0.125-2>"}, {}},
        {"LOOP SPEED fast", {"Usage: LOOP SPEED <0.125-2>"}, {}},
        {"LOOP DIR pingpong", {"Direction PINGPONG"}, {"dir 2"}},
        {"LOOP DIR rev", {"Direction REV"}, {"dir 1"}},
        {"LOOP DIR up", {"Usage: LOOP DIR (FWD|REV|PP)"}, {}},
        {"HISTORY CLEAR", {"Frame history cleared"}, {"clear"}},
    };
    for (const Case& c : cases) {
        // A new console per row keeps the call log and the position from carrying over.
        FrameHistoryConsole console;
        // Every "Frame N" expected from REWIND counts back from here.
        console.parked = 100;
        EXPECT_EQ(console.Run(c.row), c.printed) << c.row;
        EXPECT_EQ(console.calls, c.calls) << c.row;
    }
}

TEST(ArFrameHistoryCommandsTest, TheTimelinesRefusalsArePrintedAsErrors)
{
    FrameHistoryConsole console;
    // The same sentence comes back whatever was asked, so the checks show that the commands pass
    // the host's words on unchanged behind "Error: ".
    console.refusal = "frame 5 is outside the seekable range 10-20";
    EXPECT_EQ(console.Run("GOTO 5"), std::vector<std::string>({"Error: frame 5 is outside the seekable range 10-20"}));
    EXPECT_EQ(console.Run("RW 2"), std::vector<std::string>({"Error: frame 5 is outside the seekable range 10-20"}));
    EXPECT_EQ(console.Run("LOOP 5 8"),
              std::vector<std::string>({"Error: frame 5 is outside the seekable range 10-20"}));
    // The host refuses this call as well, but clearing a loop ignores the answer.
    EXPECT_EQ(console.Run("LOOP OFF"), std::vector<std::string>({"Loop cleared"})) << "OFF clears whatever it hears";
    // The log already holds four calls, and the step callback refuses from the fifth on. Without
    // this the first step would be refused and no accepted ones would come before it.
    console.calls.clear();
    // A STEP series stops at the first refusal; the steps made stay.
    EXPECT_EQ(console.Run("LOOP STEP 9"),
              std::vector<std::string>({"Error: frame 5 is outside the seekable range 10-20"}));
    // Four accepted steps and the refused fifth; the other four of the nine are never asked for.
    EXPECT_EQ(console.calls.size(), 5u);
    EXPECT_EQ(console.Run("DIFF 1 2").back(), "Error: frame 5 is outside the seekable range 10-20");
    // One line in all, so no part of a report is printed along with the error.
    EXPECT_EQ(console.Texts().size(), 1u);
}

TEST(ArFrameHistoryCommandsTest, HistoryAndDiffReports)
{
    FrameHistoryConsole console;
    // Asked before anything is set, so this is the answer for a history that is not recording.
    EXPECT_EQ(console.One("HISTORY"), "Frame history: not recording (open a debugger window to arm it)");
    console.info.recording = true;
    // While nothing has been captured, the recorder's message is the one hint why, so it must
    // appear on its own line and in the error colour.
    console.info.message = "a single save state is larger than the whole frame-history budget - raise the budget "
                           "or the timeline cannot record";
    EXPECT_EQ(console.Run("HIST"), std::vector<std::string>({"Frame history: recording, nothing captured yet",
                                                             "  " + console.info.message}));
    EXPECT_EQ(vsl::test::LineColor(console.out.back()), ArColor::Error);
    // Removed so that the full report below is compared without a message line.
    console.info.message.clear();
    console.info.empty = false;
    console.info.firstFrame = 200;
    console.info.lastFrame = 499;
    // 200 to 499 inclusive is 300 frames, and at 50 PAL frames a second that is 6.0 s.
    console.info.frameCount = 300;
    console.info.keyframeCount = 5;
    // Sizes are in units of 1024: this is 3.5 MB, the budget 256 MB, and the save state of 1100000
    // bytes rounds to 1.0 MB.
    console.info.usedBytes = 3 * 1048576 + 524288;
    console.info.budgetBytes = 268435456;
    console.info.stateBytes = 1100000;
    // Just under 2048, so it has to round up to 2.0 KB rather than be cut to 1.9.
    console.info.averageDeltaBytes = 2047.9;
    console.info.recordMilliseconds = 0.4567;
    // 25000 frames at 50 a second give the 500.0 s in the Reach line.
    console.info.reachFrames = 25000;
    console.info.droppedFrames = 61;
    // A count of one checks the singular "1 place".
    console.info.gapCount = 1;
    console.info.loopStart = 300;
    console.info.loopEnd = 320;
    console.info.playing = true;
    // The same number that LOOP DIR pingpong sends, shown here as "ping-pong".
    console.info.direction = 2;
    console.info.speed = 0.5;
    console.parked = 310;
    // The extra word is ignored and the report is printed; CLEAR is the argument that acts
    // differently in these tests.
    EXPECT_EQ(console.Run("HISTORY whatever"),
              std::vector<std::string>({"Frame history: 200-499 (300 frames (~6.0s PAL)), parked on 310",
                                        "  Memory     3.5 MB of 256.0 MB (5 keyframes, save state 1.0 MB)",
                                        "  Per frame  2.0 KB delta, 0.46 ms to record",
                                        "  Reach      25000 frames (~500.0s PAL) at this rate",
                                        "  Dropped    61 older frames to stay inside the budget",
                                        "  Gaps       1 place where frame numbers skip", "  Looping    300-320",
                                        "  Playback   playing ping-pong at 0.5x"}));

    // No runs and no refusal is how the host says that the two frames match.
    EXPECT_EQ(console.One("DIFF 3 4"), "Frames 3 and 4 have identical RAM");
    // Each run is a start, a length and a region name. The printed end is inclusive: $400 + 2048 -
    // 1 is $BFF. The total of 2064 bytes shows as 2.0 KB, and the runs keep the host's order
    // although the second has the lower address.
    console.runs = {{0x00C01000, 16, "Slow RAM"}, {0x00000400, 2048, "Chip RAM"}};
    console.truncated = true;
    EXPECT_EQ(console.Run("DIFF 3 $10"),
              std::vector<std::string>({"Frames 3 -> 16: 2 changed ranges, 2.0 KB in total",
                                        "  00C01000-00C0100F      16 B  Slow RAM",
                                        "  00000400-00000BFF    2.0 KB  Chip RAM", "  ... stopped at 4096 ranges"}));
    // $10 was read as 16, and the limit passed to the host is the figure in the "stopped at" line.
    EXPECT_EQ(console.calls.back(), "diff 3 16 4096");
}

// COV counts what the CPU trace history holds: a history stopped with records in it is counted as it
// stands and stays stopped (starting it again would empty it); only one that is off and empty is
// switched on, and the line says so.
TEST(ArFrameHistoryCommandsTest, CoverageCountsAStoppedHistoryWithoutStartingItAgain)
{
    // switchedOn is the expected outcome. It is true just for the row that is both off and empty;
    // either recording or held records is enough to leave the history alone.
    struct Case {
        bool recording;
        uint64_t records;
        bool switchedOn;
    };
    for (const Case& c :
         {Case{true, 0, false}, Case{true, 900, false}, Case{false, 900, false}, Case{false, 0, true}}) {
        SCOPED_TRACE(std::to_string(c.recording) + " " + std::to_string(c.records));
        vsl::test::RecordingConsole console;
        bool recording = c.recording;
        uint64_t records = c.records;
        std::vector<std::string> calls;
        ArHost host;
        // The CPU trace is already on, so an unexpected "trace on" in the log would fail the row.
        host.isCpuTraceEnabled = [] { return true; };
        host.setCpuTraceEnabled = [&](bool on) { calls.push_back(on ? "trace on" : "trace off"); };
        host.isTraceHistoryEnabled = [&] { return recording; };
        host.traceHistoryRecords = [&] { return records; };
        // Behaves like the real danger: switching on a stopped history drops its records. A
        // needless restart would then turn 900 records into 0 hits, besides leaving a "history on"
        // in the log.
        host.setTraceHistoryEnabled = [&](bool on) {
            calls.push_back(on ? "history on" : "history off");
            if (on && !recording) records = 0;
            recording = on;
        };
        // Reads records when the query runs, so the hit count shows whether they survived: 900
        // gives 9. This host sets no hasLineTable callback, and the command still has to ask.
        host.queryLineCoverage = [&](const std::string&, uint32_t, uint64_t) {
            return nlohmann::json{{"status", "exact"},
                                  {"requestedLine", 12},
                                  {"totalHits", records / 100},
                                  {"executedSites", 1},
                                  {"siteCount", 1}};
        };
        console.Start(nullptr, std::move(host));
        const std::vector<std::string> lines = console.Run("COV main.c:12");
        ASSERT_FALSE(lines.empty());
        // Uses the count from before the command, not the live variable that a restart would have
        // zeroed.
        EXPECT_EQ(lines[0], "Line 12: " + std::to_string(c.records / 100) + " hit(s) across 1 of 1 stretch(es)");
        EXPECT_EQ(calls, c.switchedOn ? std::vector<std::string>{"history on"} : std::vector<std::string>{});
        EXPECT_EQ(recording, c.recording || c.switchedOn);
        // Compares two booleans, so the note has to be there when the history was switched on and
        // missing otherwise.
        EXPECT_EQ(lines.back() == "  (CPU trace was off and has been enabled; run a frame and try COV again)",
                  c.switchedOn);
    }
}

// With no debug line table loaded, COV says so and switches neither the CPU trace nor its history on,
// whatever they were; with one it asks for the answer as before.
TEST(ArFrameHistoryCommandsTest, CoverageWithoutLineTablesSaysSoAndSwitchesNothingOn)
{
    for (const bool loaded : {false, true}) {
        SCOPED_TRACE(loaded);
        vsl::test::RecordingConsole console;
        std::vector<std::string> calls;
        ArHost host;
        // The trace and history states are fixed at off and empty, the case in which COV would
        // normally switch both on. That leaves the line table as the one thing that differs
        // between the two passes.
        host.isCpuTraceEnabled = [] { return false; };
        host.setCpuTraceEnabled = [&](bool on) { calls.push_back(on ? "trace on" : "trace off"); };
        host.isTraceHistoryEnabled = [] { return false; };
        host.traceHistoryRecords = [] { return uint64_t(0); };
        host.setTraceHistoryEnabled = [&](bool on) { calls.push_back(on ? "history on" : "history off"); };
        host.hasLineTable = [&] { return loaded; };
        host.queryLineCoverage = [&](const std::string&, uint32_t, uint64_t) {
            // Logged so that the order of the query against the two switches can be checked.
            calls.push_back("asked");
            return nlohmann::json{{"status", "none"}, {"requestedLine", 12}};
        };
        console.Start(nullptr, std::move(host));
        const std::vector<std::string> lines = console.Run("COV main.c:12");
        ASSERT_FALSE(lines.empty());
        if (loaded) {
            // Both switches come before the question. The outer parentheses keep the commas inside
            // the braces from splitting the macro's arguments.
            EXPECT_EQ(calls, (std::vector<std::string>{"trace on", "history on", "asked"}));
        } else {
            EXPECT_EQ(lines[0], "Error: line coverage unavailable (no debug info loaded)");
            // The streamed text is evaluated only when the check fails, and then calls has a first
            // entry, so front() is never called on an empty list.
            EXPECT_TRUE(calls.empty()) << calls.front();
        }
    }
}

}  // namespace
