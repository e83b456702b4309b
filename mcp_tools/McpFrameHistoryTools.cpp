#include "mcp_tools/McpFrameHistoryTools.h"

#include "app/services/WholeNumber.h"
#include "core/debug/FrameTimeline.h"
#include "mcp_tools/McpHost.h"
#include "mcp_tools/McpToolArgs.h"

#include <algorithm>

namespace vsl::core {

namespace {

using Json = nlohmann::json;

const char* const kUnavailable = "frame history unavailable";

const char* DirectionName(int32_t direction)
{
    static const char* const kNames[] = {"forward", "reverse", "pingpong"};
    return direction >= 0 && direction <= 2 ? kNames[direction] : "forward";
}

Json GetFrameHistory(const Json& args, const McpHost& host)
{
    if (!host.getFrameHistoryStats) return mcp::Err(kUnavailable);
    if (mcp::HasValue(args, "record")) {
        if (!args["record"].is_boolean()) return mcp::Err("record must be true or false");
        if (!host.setFrameHistoryRecording) return mcp::Err("frame history recording cannot be switched here");
        host.setFrameHistoryRecording(args["record"].get<bool>());
    }
    const FrameHistoryStats stats = host.getFrameHistoryStats();
    Json answer{{"recording", stats.recording},
                {"empty", stats.empty},
                {"oldestFrame", stats.oldestFrame},
                {"newestFrame", stats.newestFrame},
                {"frameCount", stats.frameCount},
                {"keyframeCount", stats.keyframeCount},
                {"bytesUsed", stats.bytesUsed},
                {"bytesBudget", stats.bytesBudget},
                {"saveStateBytes", stats.saveStateBytes},
                {"evictedFrames", stats.evictedFrames},
                {"gapCount", stats.gapCount},
                {"avgDeltaBytes", stats.avgDeltaBytes},
                {"avgRecordMs", stats.avgRecordMs}};
    answer["frameCostMs"] = Json{{"max", stats.frameCostMaxMs},
                                 {"mean", stats.frameCostMeanMs},
                                 {"slowFrames", stats.slowFrames},
                                 {"slowest", Json{{"encodeMs", stats.slowestEncodeMs},
                                                  {"evictMs", stats.slowestEvictMs},
                                                  {"frame", stats.slowestFrame},
                                                  {"saveStateMs", stats.slowestSaveStateMs},
                                                  {"thumbnailMs", stats.slowestThumbnailMs}}}};
    answer["estimatedCapacityFrames"] = stats.estimatedCapacityFrames;
    // Deltas taken from the pages the core saw written, and the checks of them when switched on.
    Json tracked{{"deltas", stats.trackedDeltas}};
    if (stats.trackedChecked != 0) {
        tracked["checked"] = stats.trackedChecked;
        tracked["mismatches"] = stats.trackedMismatches;
    }
    if (stats.captureCheck) {
        tracked["captureChecked"] = stats.captureChecked;
        tracked["captureFailures"] = stats.captureCheckFailures;
        if (!stats.captureCheckFirst.empty()) tracked["captureFirstFailure"] = stats.captureCheckFirst;
    }
    answer["writtenPages"] = std::move(tracked);
    // goto_frame, rewind and loop_frames reach these frames: the oldest held one only seeds the re-run of
    // the frame after it.
    if (stats.seekable) {
        answer["seekableFrom"] = stats.seekableFrom;
        answer["seekableTo"] = stats.seekableTo;
    }
    if (!stats.recordingWait.empty()) answer["recordingWait"] = stats.recordingWait;
    if (host.getFrameHistoryValue) answer["position"] = host.getFrameHistoryValue();
    if (host.getFrameHistoryPlayback) {
        const McpHost::FrameHistoryPlayback playback = host.getFrameHistoryPlayback();
        answer["playing"] = playback.playing;
        answer["playDirection"] = DirectionName(playback.direction);
        answer["playSpeed"] = playback.speed;
        answer["looping"] = playback.looping;
        if (playback.looping) {
            answer["loopStart"] = playback.loopStart;
            answer["loopEnd"] = playback.loopEnd;
        }
    }
    if (!stats.warning.empty())
        answer["hint"] = stats.warning;
    else if (stats.recordingWait == "Off")
        answer["hint"] = "recording is off: the frameHistoryEnabled preference is false (its default). Call "
                         "get_frame_history with {\"record\": true} to switch it on (saved), and keep the CPU or "
                         "Disassembly window open while the machine runs.";
    else if (!stats.recordingWait.empty())
        answer["hint"] = "not recording: " + stats.recordingWait + ".";
    return answer;
}

Json Rewind(const Json& args, const McpHost& host)
{
    if (!host.rewindFrameHistory) return mcp::Err(kUnavailable);
    std::string refusal;
    const std::optional<uint64_t> asked = mcp::UnsignedArg(args, "rewind", "frames", 1, refusal);
    if (!asked) return mcp::Err(refusal);
    const uint64_t frames = *asked == 0 ? 1 : *asked;
    const std::string error = host.rewindFrameHistory(frames);
    if (!error.empty()) return mcp::Err(error);
    Json answer{{"ok", true}};
    if (host.getFrameHistoryValue) answer["frame"] = host.getFrameHistoryValue();
    return answer;
}

Json GotoFrame(const Json& args, const McpHost& host)
{
    if (!host.seekFrameHistory) return mcp::Err(kUnavailable);
    if (!mcp::HasValue(args, "frame")) return mcp::Err("goto_frame requires `frame`");
    std::string refusal;
    const std::optional<uint64_t> asked = mcp::UnsignedArg(args, "goto_frame", "frame", 0, refusal);
    if (!asked) return mcp::Err(refusal);
    const uint64_t frame = *asked;
    const std::string error = host.seekFrameHistory(frame);
    if (!error.empty()) return mcp::Err(error);
    Json answer{{"ok", true}};
    if (host.getFrameHistoryValue) {
        const uint64_t shown = host.getFrameHistoryValue();
        answer["frame"] = shown;
        if (shown != frame)
            answer["note"] = "landed on the nearest recorded frame; frame " + std::to_string(frame) +
                             " was never recorded (see gapCount in get_frame_history)";
    }
    return answer;
}

Json LoopFrames(const Json& args, const McpHost& host)
{
    if (!host.setFrameHistoryLoop) return mcp::Err(kUnavailable);
    const bool object = args.is_object();
    std::string refusal;
    const std::optional<uint64_t> startArg = mcp::UnsignedArg(args, "loop_frames", "start", 0, refusal);
    if (!startArg) return mcp::Err(refusal);
    const std::optional<uint64_t> endArg = mcp::UnsignedArg(args, "loop_frames", "end", 0, refusal);
    if (!endArg) return mcp::Err(refusal);
    // Every number is read before anything changes, so a refused step leaves the loop as it was.
    const std::optional<int64_t> stepArg =
        mcp::IntegerArg(args, "loop_frames", "step", -INT64_MAX, INT64_MAX, 0, refusal);
    if (!stepArg) return mcp::Err(refusal);
    if (mcp::HasValue(args, "speed") && !args["speed"].is_number())
        return mcp::Err("`speed` of loop_frames must be a number, not " + WholeNumber::Shown(args["speed"]));
    const uint64_t start = *startArg, end = *endArg;
    const bool hasEnd = object && args.contains("end");
    // Without a machine nothing was recorded and nothing plays: saying it does would be false.
    if (host.isRunning && !host.isRunning())
        return mcp::Err("emulator not running: frames are recorded while a machine runs");
    std::string error;
    if ((object && args.empty()) || !object || (hasEnd && end == 0))
        error = host.setFrameHistoryLoop(0, 0);
    else if (hasEnd)
        error = host.setFrameHistoryLoop(start, end);
    else if (start != 0)
        error = host.setFrameHistoryLoop(start, 0);
    if (!error.empty()) return mcp::Err(error);
    if (object && args.contains("direction") && host.setFrameHistoryPlayMode) {
        const std::string direction = args["direction"].is_string() ? args["direction"].get<std::string>() : "";
        int32_t mode = -1;
        if (direction == "forward") mode = 0;
        if (direction == "reverse") mode = 1;
        if (direction == "pingpong") mode = 2;
        if (mode < 0) return mcp::Err("direction must be forward, reverse or pingpong");
        host.setFrameHistoryPlayMode(mode);
    }
    if (object && args.contains("speed") && host.setFrameHistorySpeed)
        host.setFrameHistorySpeed(args["speed"].is_number() ? args["speed"].get<double>() : 1.0);
    if (object && args.contains("step") && host.stepFrameHistory) {
        const int64_t step = *stepArg;
        // Each step re-runs a whole frame: a count beyond the recorded range only laps it again, and a
        // huge one would hold the interface for minutes, so one lap of the range is the most walked.
        uint64_t steps = step < 0 ? 0 - static_cast<uint64_t>(step) : static_cast<uint64_t>(step);
        if (host.getFrameHistoryStats) steps = std::min<uint64_t>(steps, host.getFrameHistoryStats().frameCount);
        for (uint64_t i = 0; i < steps; ++i) {
            const std::string failure = host.stepFrameHistory(step > 0 ? 1 : -1);
            if (!failure.empty()) return mcp::Err(failure);
        }
    }
    if (object && args.contains("playing") && host.setFrameHistoryPlaying)
        host.setFrameHistoryPlaying(args["playing"].is_boolean() ? args["playing"].get<bool>() : true);
    Json answer{{"ok", true}};
    if (host.getFrameHistoryPlayback) {
        const McpHost::FrameHistoryPlayback playback = host.getFrameHistoryPlayback();
        answer["looping"] = playback.looping;
        answer["playing"] = playback.playing;
        answer["playSpeed"] = playback.speed;
    } else {
        answer["looping"] = end != 0;
    }
    return answer;
}

Json DiffFrames(const Json& args, const McpHost& host)
{
    if (!host.diffFrameHistory) return mcp::Err(kUnavailable);
    if (!mcp::HasValue(args, "frameA") || !mcp::HasValue(args, "frameB"))
        return mcp::Err("diff_frames requires `frameA` and `frameB`");
    std::string refusal;
    // A limit of 0 or less, or above the most, asks for the most; a limit that is no whole number is
    // refused rather than read as the default.
    int64_t limit = 256;
    if (mcp::HasValue(args, "limit")) {
        const std::optional<int64_t> given =
            mcp::IntegerArg(args, "diff_frames", "limit", INT64_MIN, INT64_MAX, 256, refusal);
        if (!given) return mcp::Err(refusal);
        limit = *given;
    }
    if (limit <= 0 || limit > 4096) limit = 4096;
    const std::optional<uint64_t> frameA = mcp::UnsignedArg(args, "diff_frames", "frameA", 0, refusal);
    if (!frameA) return mcp::Err(refusal);
    const std::optional<uint64_t> frameB = mcp::UnsignedArg(args, "diff_frames", "frameB", 0, refusal);
    if (!frameB) return mcp::Err(refusal);
    std::vector<FrameDiffRun> runs;
    bool truncated = false;
    const std::string error = host.diffFrameHistory(*frameA, *frameB, runs, static_cast<uint64_t>(limit), truncated);
    if (!error.empty()) return mcp::Err(error);
    uint64_t bytes = 0;
    Json list = Json::array();
    for (const FrameDiffRun& run : runs) {
        bytes += run.length;
        list.push_back(Json{{"address", run.address},
                            {"addressHex", mcp::ToHex(run.address, 8)},
                            {"length", run.length},
                            {"region", run.region}});
    }
    return Json{{"bytesChanged", bytes}, {"runCount", runs.size()}, {"runs", list}, {"truncated", truncated}};
}

}  // namespace

void AppendMcpFrameHistoryTools(mcp::McpToolTable& tools, const McpHost& host)
{
    tools
        .Add(
            830, "get_frame_history",
            R"~(State of the rolling per-frame save-state timeline (the "state buffer") that backs rewind. Reports the recorded frame range, the range goto_frame, rewind and loop_frames can reach (`seekableFrom`-`seekableTo`: every held frame but the oldest, whose state only seeds the re-run of the next), where the timeline is parked, memory used against its budget, the measured per-frame delta size and record cost, and how far back the budget reaches at that rate. Recording needs the frameHistoryEnabled preference (off by default; `record: true` switches it on and saves it) and a CPU or Disassembly window open; `recordingWait` says which is missing.)~",
            Json::object(
                {{"record", Json{{"type", "boolean"},
                                 {"description", "switch recording on or off first (the saved frameHistoryEnabled "
                                                 "preference)"}}}}),
            Json::array())
        .Run([&host](const Json& args, AmigaEmulator*) -> std::optional<Json> { return GetFrameHistory(args, host); });
    tools
        .Add(
            840, "rewind",
            R"~(Step back through recorded frames and re-run the frame you land on. The re-run is the point: because the frame is executed again, the blitter log, copper trace, DMA record and CPU trace all repopulate for a frame that has already gone past — so you can turn the CPU trace on *after* seeing a glitch, rewind, and get a trace of it. Pauses the emulator. Restore is frame-granular, not cycle-exact.)~",
            Json::object(
                {{"frames", Json{{"type", "integer"}, {"description", "how many frames to step back (default 1)"}}}}),
            Json::array())
        .Run([&host](const Json& args, AmigaEmulator*) -> std::optional<Json> { return Rewind(args, host); });
    tools
        .Add(
            850, "goto_frame",
            R"~(Seek the frame-history timeline to an absolute recorded frame and re-run it, regenerating that frame's debugger telemetry. Same mechanism as `rewind`, addressed absolutely rather than relatively. Use get_frame_history for the seekable range.)~",
            Json::object({{"frame", Json{{"type", "integer"}, {"description", "recorded frame to seek to"}}}}),
            Json::array())
        .Run([&host](const Json& args, AmigaEmulator*) -> std::optional<Json> { return GotoFrame(args, host); });
    tools
        .Add(
            860, "clear_frame_history",
            R"~(Throw the recorded timeline away - states, scrub previews, the armed loop and any playback with it. Recording stays armed and starts filling again from the next frame, so this is how you drop everything before the run you care about instead of hunting for it in a timeline full of boot.)~",
            Json::object(), Json::array())
        .Run([&host](const Json&, AmigaEmulator*) -> std::optional<Json> {
            if (!host.clearFrameHistory) return mcp::Err(kUnavailable);
            host.clearFrameHistory();
            return Json{{"ok", true}};
        });
    tools
        .Add(
            870, "loop_frames",
            R"~(Replay a recorded frame range on repeat, so an effect can be watched over and over with full per-frame telemetry. Pauses live running for the duration. Call with no arguments (or end 0) to clear the loop. The transport arguments work on their own too, on whatever is already playing: slow a running loop down, reverse it, hold it on a frame, or walk it one frame at a time. get_frame_history reports all four back.)~",
            Json::object(
                {{"start", Json{{"type", "integer"}, {"description", "first frame of the loop"}}},
                 {"end", Json{{"type", "integer"}, {"description", "last frame of the loop; 0 clears"}}},
                 {"playing", Json{{"type", "boolean"},
                                  {"description", "run the replay (true) or hold it on the current frame (false)"}}},
                 {"speed",
                  Json{{"type", "number"},
                       {"description",
                        "playback rate as a share of the machine's own frame rate, 0.125-2.0 (1.0 = real time)"}}},
                 {"direction", Json{{"type", "string"},
                                    {"enum", Json::array({"forward", "reverse", "pingpong"})},
                                    {"description", "pingpong plays the range forwards then backwards. Reverse costs a "
                                                    "state restore per frame, so it is the expensive direction."}}},
                 {"step", Json{{"type", "integer"},
                               {"description", "move this many frames and stop playback; negative steps backwards"}}}}),
            Json::array())
        .Run([&host](const Json& args, AmigaEmulator*) -> std::optional<Json> { return LoopFrames(args, host); });
    tools
        .Add(
            880, "diff_frames",
            R"~(Which emulated RAM addresses changed between two recorded frames. Answers "what did those frames actually touch?" without having to guess an address first — the counterpart to a watchpoint when you do not yet know what to watch. Returns contiguous changed ranges as Amiga addresses with their bank name, not save-state offsets.)~",
            Json::object({{"frameA", Json{{"type", "integer"}, {"description", "first recorded frame"}}},
                          {"frameB", Json{{"type", "integer"}, {"description", "second recorded frame"}}},
                          {"limit", Json{{"type", "integer"},
                                         {"description", "max changed ranges returned (default 256, max 4096)"}}}}),
            Json::array())
        .Run([&host](const Json& args, AmigaEmulator*) -> std::optional<Json> { return DiffFrames(args, host); });
}

void WireMcpFrameHistoryHooks(McpHost& host, FrameTimeline* timeline)
{
    if (timeline == nullptr) return;
    host.getFrameHistoryStats = [timeline] { return timeline->Stats(); };
    host.setFrameHistoryRecording = [timeline](bool enabled) { timeline->SetRecordingEnabled(enabled); };
    host.getFrameHistoryValue = [timeline] { return timeline->Position(); };
    host.seekFrameHistory = [timeline](uint64_t frame) { return timeline->SeekTo(frame); };
    host.rewindFrameHistory = [timeline](uint64_t count) { return timeline->Rewind(count); };
    host.setFrameHistoryLoop = [timeline](uint64_t start, uint64_t end) { return timeline->SetLoop(start, end); };
    host.clearFrameHistory = [timeline] { timeline->Clear(); };
    host.setFrameHistoryPlaying = [timeline](bool playing) { timeline->SetPlaying(playing); };
    host.stepFrameHistory = [timeline](int32_t direction) { return timeline->Step(direction); };
    host.setFrameHistoryPlayMode = [timeline](int32_t mode) {
        timeline->SetPlayMode(static_cast<FrameTimeline::PlayMode>(mode));
    };
    host.setFrameHistorySpeed = [timeline](double speed) { timeline->SetSpeed(speed); };
    host.getFrameHistoryPlayback = [timeline] {
        const FrameTimeline::PlaybackState state = timeline->GetPlayback();
        return McpHost::FrameHistoryPlayback{state.playing,   static_cast<int32_t>(state.playDirection),
                                             state.playSpeed, state.looping,
                                             state.loopStart, state.loopEnd};
    };
    host.diffFrameHistory = [timeline](uint64_t a, uint64_t b, std::vector<FrameDiffRun>& runs, uint64_t limit,
                                       bool& truncated) { return timeline->DiffFrames(a, b, runs, limit, truncated); };
}

}  // namespace vsl::core
