// The frame-history tools through the tool handler over a stand-in timeline: the answers' keys and
// values, the argument shapes of loop_frames, frames that are no whole number of at least 0 refused
// by name, the step bound of one lap of the recorded range, and
// the refusals with their exact texts that call nothing.

#include "mcp_tools/McpToolHandler.h"

#include <gtest/gtest.h>

namespace {

using vsl::core::FrameDiffRun;
using vsl::core::FrameHistoryStats;
using vsl::core::McpHost;
using vsl::core::McpToolHandler;
using Json = nlohmann::json;

// Plays the emulator's side of the frame history: the callbacks append a line to `calls` for each
// request that acts, so a test can compare what the handler asked for, in what order and with
// which numbers. Callbacks that only read leave no line.
struct TimelineStandIn {
    std::vector<std::string> calls;
    // Returned by the seek, rewind, loop and diff callbacks. Empty means success; other text comes
    // back to the caller as the tool's error.
    std::string refusal;
    uint64_t shown = 0;
    McpHost::FrameHistoryPlayback playback;

    McpHost Host()
    {
        McpHost host;
        // Fixed statistics of ten frames, 100 to 109. The seekable range starts one frame later
        // than the oldest frame, so a report that mixed up the two starts would fail.
        host.getFrameHistoryStats = [] {
            FrameHistoryStats stats;
            stats.recording = true;
            stats.empty = false;
            stats.oldestFrame = 100;
            stats.newestFrame = 109;
            stats.frameCount = 10;
            stats.seekable = true;
            stats.seekableFrom = 101;
            stats.seekableTo = 109;
            stats.slowestFrame = 104;
            stats.warning = "a hint";
            return stats;
        };
        host.setFrameHistoryRecording = [this](bool on) { calls.push_back(on ? "record on" : "record off"); };
        host.getFrameHistoryValue = [this] { return shown; };
        host.seekFrameHistory = [this](uint64_t frame) {
            calls.push_back("seek " + std::to_string(frame));
            // Landing on odd frames only imitates a gap in the recording: 105 stays 105, while 104
            // becomes 105 and so brings out the note about the nearest recorded frame.
            shown = frame | 1;
            return refusal;
        };
        // Leaves `shown` alone, so the rewind rows answer with frame 0 whatever the count; the
        // count itself is checked through `calls`.
        host.rewindFrameHistory = [this](uint64_t count) {
            calls.push_back("rewind " + std::to_string(count));
            return refusal;
        };
        host.setFrameHistoryLoop = [this](uint64_t a, uint64_t b) {
            calls.push_back("loop " + std::to_string(a) + " " + std::to_string(b));
            // Only the pair 0 0 ends the loop. A start without an end arrives as "loop 103 0" and
            // still counts as looping.
            playback.looping = b != 0 || a != 0;
            return refusal;
        };
        host.clearFrameHistory = [this] { calls.push_back("clear"); };
        host.setFrameHistoryPlaying = [this](bool on) { calls.push_back(on ? "play" : "hold"); };
        // Records one line per single step and does not use `refusal`. A step of -2 therefore
        // shows up as two "step -1" lines.
        host.stepFrameHistory = [this](int32_t direction) {
            calls.push_back("step " + std::to_string(direction));
            return std::string();
        };
        host.setFrameHistoryPlayMode = [this](int32_t mode) { calls.push_back("mode " + std::to_string(mode)); };
        // The speed is only recorded, not stored in `playback`, so the row that sends 0.5 still
        // answers with a playSpeed of 1.0: the answer reports the host's state and not the
        // argument. std::to_string writes six decimals, hence "speed 0.500000".
        host.setFrameHistorySpeed = [this](double speed) { calls.push_back("speed " + std::to_string(speed)); };
        host.getFrameHistoryPlayback = [this] { return playback; };
        host.diffFrameHistory = [this](uint64_t a, uint64_t b, std::vector<FrameDiffRun>& runs, uint64_t limit,
                                       bool& truncated) {
            // The limit is recorded as it arrives here, which shows the handler's cap: a request
            // for 99999 reaches the host as 4096.
            calls.push_back("diff " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(limit));
            // Two runs in different memory regions, 16 and 4 bytes long, from which the handler
            // has to add up the bytesChanged of 20.
            runs = {{0x00000400, 16, "Chip RAM"}, {0x00C00010, 4, "Slow RAM"}};
            truncated = true;
            return refusal;
        };
        return host;
    }
};

TEST(McpFrameHistoryToolsTest, AnswersAndCalls)
{
    // `answer` is compared as a whole, so an extra or missing key fails the row too. An empty
    // `calls` means that the host was asked to do nothing.
    struct Case {
        const char* tool;
        Json args;
        Json answer;
        std::vector<std::string> calls;
    };
    // The refused rows with a good start and end but a bad step or speed matter most: their empty
    // call list proves that the arguments are checked before the first one is acted on, so no loop
    // is left set by a call that failed. A rewind without a count, or with a count of 0, goes back
    // one frame.
    const Case cases[] = {
        {"rewind", Json::object(), Json{{"ok", true}, {"frame", 0}}, {"rewind 1"}},
        {"rewind", Json{{"frames", 0}}, Json{{"ok", true}, {"frame", 0}}, {"rewind 1"}},
        {"rewind", Json{{"frames", 7}}, Json{{"ok", true}, {"frame", 0}}, {"rewind 7"}},
        {"goto_frame", Json{{"frame", 105}}, Json{{"ok", true}, {"frame", 105}}, {"seek 105"}},
        {"goto_frame",
         Json{{"frame", 104}},
         Json{{"ok", true},
              {"frame", 105},
              {"note", "landed on the nearest recorded frame; frame 104 was never recorded (see gapCount in "
                       "get_frame_history)"}},
         {"seek 104"}},
        {"goto_frame", Json::object(), Json{{"error", "goto_frame requires `frame`"}}, {}},
        // A frame that is no whole number of at least 0 is refused by name, never taken as frame 0.
        {"goto_frame",
         Json{{"frame", -1}},
         Json{{"error", "`frame` of goto_frame must be a whole number of at least 0, not -1"}},
         {}},
        {"goto_frame",
         Json{{"frame", "abc"}},
         Json{{"error", "`frame` of goto_frame must be a whole number of at least 0, not \"abc\""}},
         {}},
        {"goto_frame",
         Json{{"frame", 1e30}},
         Json{{"error", "`frame` of goto_frame must be a whole number of at least 0, not 1e+30"}},
         {}},
        {"goto_frame",
         Json{{"frame", 5.0}},
         Json{{"error", "`frame` of goto_frame must be a whole number of at least 0, not 5.0"}},
         {}},
        {"goto_frame",
         Json{{"frame", true}},
         Json{{"error", "`frame` of goto_frame must be a whole number of at least 0, not true"}},
         {}},
        {"goto_frame", Json{{"frame", nullptr}}, Json{{"error", "goto_frame requires `frame`"}}, {}},
        {"goto_frame",
         Json{{"frame", Json::array({5})}},
         Json{{"error", "`frame` of goto_frame must be a whole number of at least 0, not [5]"}},
         {}},
        {"rewind",
         Json{{"frames", -3}},
         Json{{"error", "`frames` of rewind must be a whole number of at least 0, not -3"}},
         {}},
        {"loop_frames",
         Json{{"start", 101}, {"end", -1}},
         Json{{"error", "`end` of loop_frames must be a whole number of at least 0, not -1"}},
         {}},
        {"diff_frames",
         Json{{"frameA", -101}, {"frameB", 102}},
         Json{{"error", "`frameA` of diff_frames must be a whole number of at least 0, not -101"}},
         {}},
        {"clear_frame_history", Json::object(), Json{{"ok", true}}, {"clear"}},
        {"loop_frames",
         Json::object(),
         Json{{"ok", true}, {"looping", false}, {"playing", false}, {"playSpeed", 1.0}},
         {"loop 0 0"}},
        {"loop_frames",
         Json{{"start", 101}, {"end", 105}},
         Json{{"ok", true}, {"looping", true}, {"playing", false}, {"playSpeed", 1.0}},
         {"loop 101 105"}},
        {"loop_frames",
         Json{{"start", 103}},
         Json{{"ok", true}, {"looping", true}, {"playing", false}, {"playSpeed", 1.0}},
         {"loop 103 0"}},
        {"loop_frames",
         Json{{"speed", 0.5}, {"playing", false}},
         Json{{"ok", true}, {"looping", false}, {"playing", false}, {"playSpeed", 1.0}},
         {"speed 0.500000", "hold"}},
        {"loop_frames",
         Json{{"direction", "pingpong"}, {"step", -2}},
         Json{{"ok", true}, {"looping", false}, {"playing", false}, {"playSpeed", 1.0}},
         {"mode 2", "step -1", "step -1"}},
        {"loop_frames",
         Json{{"direction", "sideways"}},
         Json{{"error", "direction must be forward, reverse or pingpong"}},
         {}},
        // A step or speed that is no number of its kind changes nothing, the loop included.
        {"loop_frames",
         Json{{"start", 101}, {"end", 105}, {"step", 2.5}},
         Json{{"error", "`step` of loop_frames must be a whole number from -9223372036854775807 to "
                        "9223372036854775807, not 2.5"}},
         {}},
        {"loop_frames",
         Json{{"start", 101}, {"end", 105}, {"step", UINT64_MAX}},
         Json{{"error", "`step` of loop_frames must be a whole number from -9223372036854775807 to "
                        "9223372036854775807, not 18446744073709551615"}},
         {}},
        {"loop_frames",
         Json{{"step", Json::parse("1234567890123456789012345678901234567890")}},
         Json{{"error", "`step` of loop_frames must be a whole number from -9223372036854775807 to "
                        "9223372036854775807, not 1.2345678901234568e+39"}},
         {}},
        {"loop_frames",
         Json{{"start", 101}, {"end", 105}, {"step", "2"}},
         Json{{"error", "`step` of loop_frames must be a whole number from -9223372036854775807 to "
                        "9223372036854775807, not \"2\""}},
         {}},
        {"loop_frames",
         Json{{"start", 101}, {"end", 105}, {"speed", "fast"}},
         Json{{"error", "`speed` of loop_frames must be a number, not \"fast\""}},
         {}},
        {"diff_frames",
         Json{{"frameA", 101}, {"frameB", 102}, {"limit", 1.5}},
         Json{{"error", "`limit` of diff_frames must be a whole number from -9223372036854775808 to "
                        "9223372036854775807, not 1.5"}},
         {}},
        {"diff_frames",
         Json{{"frameA", 101}, {"frameB", 102}, {"limit", "12"}},
         Json{{"error", "`limit` of diff_frames must be a whole number from -9223372036854775808 to "
                        "9223372036854775807, not \"12\""}},
         {}},
        {"diff_frames", Json{{"frameA", 101}}, Json{{"error", "diff_frames requires `frameA` and `frameB`"}}, {}},
        {"diff_frames",
         Json{{"frameA", 101}, {"frameB", 102}, {"limit", 99999}},
         Json{{"bytesChanged", 20},
              {"runCount", 2},
              {"runs",
               Json::array(
                   {Json{{"address", 1024}, {"addressHex", "00000400"}, {"length", 16}, {"region", "Chip RAM"}},
                    Json{{"address", 0xC00010}, {"addressHex", "00C00010"}, {"length", 4}, {"region", "Slow RAM"}}})},
              {"truncated", true}},
         {"diff 101 102 4096"}},
    };
    for (const Case& c : cases) {
        TimelineStandIn standIn;
        McpToolHandler handler{standIn.Host()};
        EXPECT_EQ(handler.Dispatch(c.tool, c.args), c.answer) << c.tool << " " << c.args.dump();
        EXPECT_EQ(standIn.calls, c.calls) << c.tool << " " << c.args.dump();
    }
}

TEST(McpFrameHistoryToolsTest, StepsAreBoundedByTheRecordedRange)
{
    TimelineStandIn standIn;
    McpToolHandler handler{standIn.Host()};
    // A step is carried out as single calls to the host, so without the bound this request would
    // make two billion of them. With ten frames recorded it is cut to ten.
    EXPECT_EQ(handler.Dispatch("loop_frames", Json{{"step", 2000000000}})["ok"], true);
    // The count covers all recorded calls, so it also shows that a step alone sends no loop, speed
    // or mode request.
    EXPECT_EQ(standIn.calls.size(), 10u) << "one lap of the ten recorded frames";
}

TEST(McpFrameHistoryToolsTest, TheReportAndTheRefusals)
{
    TimelineStandIn standIn;
    standIn.shown = 107;
    // Play mode 2 has to come out as "pingpong" in the report, the reverse of loop_frames, which
    // turns that word into mode 2.
    standIn.playback = {true, 2, 0.5, true, 101, 105};
    McpToolHandler handler{standIn.Host()};
    const Json report = handler.Dispatch("get_frame_history", Json::object());
    EXPECT_EQ(report["frameCount"], 10);
    EXPECT_EQ(report["oldestFrame"], 100);
    // The position comes from getFrameHistoryValue, not from the statistics, so it follows
    // `shown`.
    EXPECT_EQ(report["position"], 107);
    EXPECT_EQ(report["playDirection"], "pingpong");
    EXPECT_EQ(report["loopStart"], 101);
    EXPECT_EQ(report["loopEnd"], 105);
    EXPECT_EQ(report["frameCostMs"]["slowest"]["frame"], 104);
    // The hint is the statistics' `warning` text, passed on unchanged.
    EXPECT_EQ(report["hint"], "a hint");
    // The range goto_frame and loop_frames reach is the one the report gives.
    EXPECT_EQ(report["seekableFrom"], 101);
    EXPECT_EQ(report["seekableTo"], 109);
    EXPECT_FALSE(report.contains("recordingWait"));
    // `record` switches the preference before the report; anything but a boolean is refused untouched.
    standIn.calls.clear();
    EXPECT_EQ(handler.Dispatch("get_frame_history", Json{{"record", true}})["frameCount"], 10);
    EXPECT_EQ(handler.Dispatch("get_frame_history", Json{{"record", false}})["frameCount"], 10);
    EXPECT_EQ(handler.Dispatch("get_frame_history", Json{{"record", "yes"}}),
              (Json{{"error", "record must be true or false"}}));
    // Three calls were made but only two are recorded: the refused "yes" did not reach the
    // preference.
    EXPECT_EQ(standIn.calls, (std::vector<std::string>{"record on", "record off"}));
    // With the preference off the report says how to switch it on.
    McpHost off;
    // This host has the statistics callback alone, so the report must come about without a
    // position or playback callback. Apart from `recordingWait` the statistics keep their
    // defaults.
    off.getFrameHistoryStats = [] {
        FrameHistoryStats stats;
        stats.recordingWait = "Off";
        return stats;
    };
    const Json offReport = McpToolHandler{std::move(off)}.Dispatch("get_frame_history", Json::object());
    EXPECT_EQ(offReport["recordingWait"], "Off");
    // The hint has to name both ways to switch recording on: the preference and the tool's own
    // argument. The empty default turns a missing hint into a failed check that prints the report.
    EXPECT_NE(offReport.value("hint", "").find("frameHistoryEnabled"), std::string::npos) << offReport;
    EXPECT_NE(offReport.value("hint", "").find("{\"record\": true}"), std::string::npos) << offReport;
    EXPECT_FALSE(offReport.contains("seekableFrom"));

    // The handler built above sees this text at once. The arguments below are well formed, so they
    // pass the handler's own checks and the error has to be the host's sentence, word for word.
    standIn.refusal = "frame 99 is outside the seekable range 101-109";
    for (const auto& [tool, args] : std::vector<std::pair<std::string, Json>>{{"goto_frame", Json{{"frame", 99}}},
                                                                              {"rewind", Json{{"frames", 3}}},
                                                                              {"loop_frames", Json{{"end", 99}}}}) {
        EXPECT_EQ(handler.Dispatch(tool, args), (Json{{"error", standIn.refusal}})) << tool;
    }
    // No callback is set at all. goto_frame and diff_frames are called without their required
    // arguments and still answer "unavailable", so that check comes before the one for arguments.
    McpToolHandler empty{McpHost{}};
    for (const char* tool :
         {"get_frame_history", "rewind", "goto_frame", "clear_frame_history", "loop_frames", "diff_frames"})
        EXPECT_EQ(empty.Dispatch(tool, Json::object()), (Json{{"error", "frame history unavailable"}})) << tool;
}

}  // namespace
