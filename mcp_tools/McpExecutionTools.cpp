// The execution group: pausing, resuming and stepping the machine through the emulator window, and
// the breakpoint, watchpoint and KPrintF tools.

#include "mcp_tools/McpBreakpointTools.h"
#include "mcp_tools/McpInputTools.h"
#include "mcp_tools/McpToolArgs.h"
#include "mcp_tools/McpToolHandler.h"

#include "emulator/AmigaEmulator.h"
#include "servers/http/McpServer.h"

#include <fmt/format.h>

#include <algorithm>

namespace vsl::core {

namespace {

constexpr int64_t kMaxStepCount = 65536;
constexpr int64_t kDefaultWaitMs = 300000;
constexpr int64_t kMaxWaitMs = 1795000;
constexpr int64_t kRetryMarginMs = 5000;
// Frames one run of step_frame steps; a call for more steps them over several frames.
constexpr int64_t kFramesStepOnce = 16;
// What the caller of a stepping call allows for each frame still to step.
constexpr int64_t kStepFrameBudgetMs = 50;

bool Call(const std::function<bool()>& flag)
{
    return flag && flag();
}

// Refuses a frame step unless a machine runs and is paused.
bool IsHostPaused(const McpHost& host)
{
    return host.isPaused ? host.isPaused() : false;
}

void MarkHostRegionsDirty(const McpHost& host)
{
    if (host.markMemoryRegionsDirty) host.markMemoryRegionsDirty();
}

McpToolHandler::Json WithHostFrameCount(const McpHost& host, McpToolHandler::Json answer)
{
    if (host.frameCount) answer["frameCount"] = host.frameCount();
    return answer;
}

std::optional<McpToolHandler::Json> RefuseUnlessPaused(const McpHost& host)
{
    if (!Call(host.isRunning)) return mcp::Err("emulator not running");
    if (!Call(host.isPaused)) return mcp::Err("emulator not paused (pause first)");
    return std::nullopt;
}

// Where the CPU stands after a step: its PC, when the emulator can say.
void AddPc(McpToolHandler::Json& answer, AmigaEmulator* emulator)
{
    AmigaEmulator::CpuState cpu;
    if (emulator != nullptr && emulator->GetCpuState(cpu)) answer["pc"] = mcp::ToHex(cpu.pc, 8);
}

}  // namespace

uint64_t McpToolHandler::NextFrameStop(uint64_t current) const
{
    uint64_t next = 0;
    const auto consider = [&next, current](uint64_t frame) {
        if (frame > current && (next == 0 || frame < next)) next = frame;
    };
    for (const PendingFrameWait& wait : m_frameWaits) consider(wait.target);
    for (const uint64_t frame : m_frameRunTargets) consider(frame);
    return next;
}

bool McpToolHandler::RunOnFromPlannedStop(uint64_t current, bool turbo)
{
    if (m_plannedStop == 0 || current != m_plannedStop) return false;
    m_frameRunTargets.erase(m_frameRunTargets.begin(), m_frameRunTargets.upper_bound(current));
    const uint64_t next = NextFrameStop(current);
    if (next == 0 || !m_host.runUntilFrame || !m_host.runUntilFrame(next, turbo)) {
        m_plannedStop = 0;
        return false;
    }
    m_plannedStop = next;
    if (m_host.markMemoryRegionsDirty) m_host.markMemoryRegionsDirty();
    return true;
}

void McpToolHandler::EndFrameRuns()
{
    m_frameRunTargets.clear();
    m_plannedStop = 0;
}

void McpToolHandler::ForgetCall(uint64_t callId)
{
    if (callId == 0) return;
    m_clickWaits.erase(callId);
    // A load already under way still ends as it would have; only its answer is dropped.
    m_documentLoads.erase(callId);
    // Frames still to step are not stepped: the machine stays paused where the last one left it.
    m_frameSteps.erase(callId);
    const auto own = std::find_if(m_frameWaits.begin(), m_frameWaits.end(),
                                  [callId](const PendingFrameWait& wait) { return wait.callId == callId; });
    if (own == m_frameWaits.end()) return;
    const PendingFrameWait wait = *own;
    m_frameWaits.erase(own);
    // The machine is left as the call found it: a run it set going from a pause ends where the cancel
    // finds it, paused again; a machine it found running runs on, without stopping at the call's
    // frame. Another call still waiting for a frame further on has the machine run on to that one.
    if (!Call(m_host.isRunning) || Call(m_host.isPaused)) return;
    const uint64_t current = m_host.frameCount ? m_host.frameCount() : 0;
    m_frameRunTargets.erase(m_frameRunTargets.begin(), m_frameRunTargets.upper_bound(current));
    const uint64_t next = NextFrameStop(current);
    if (next != 0) {
        if (next != m_plannedStop && m_host.runUntilFrame && m_host.runUntilFrame(next, wait.turbo))
            m_plannedStop = next;
        return;
    }
    if (wait.foundPaused) {
        if (m_host.pause) m_host.pause();
        if (m_host.markMemoryRegionsDirty) m_host.markMemoryRegionsDirty();
    } else if (m_plannedStop == wait.target && m_host.endFrameRun) {
        m_host.endFrameRun();
    }
    EndFrameRuns();
}

McpToolHandler::Json McpToolHandler::StepFrames(const Json& args)
{
    if (!m_host.stepFrame) return mcp::Err("step_frame unavailable");
    const uint64_t callId = m_currentCallId;
    auto own = callId != 0 ? m_frameSteps.find(callId) : m_frameSteps.end();
    const auto finished = [this](int64_t stepped) {
        if (m_host.markMemoryRegionsDirty) m_host.markMemoryRegionsDirty();
        Json answer{{"ok", true}, {"stepped", stepped}};
        if (m_host.frameCount) answer["frameCount"] = m_host.frameCount();
        return answer;
    };
    if (own == m_frameSteps.end()) {
        if (auto refusal = RefuseUnlessPaused(m_host)) return *refusal;
        std::string refusal;
        const std::optional<int64_t> count = mcp::IntegerArg(args, "step_frame", "count", 1, kMaxStepCount, 1, refusal);
        if (!count) return mcp::Err(refusal);
        // A few frames are stepped at once; more go a few a frame, so that the window stays live and
        // a cancelled call steps no further.
        if (callId == 0 || *count <= kFramesStepOnce) {
            for (int64_t i = 0; i < *count; ++i) m_host.stepFrame();
            return finished(*count);
        }
        own = m_frameSteps.emplace(callId, FrameSteps{*count, 0}).first;
    } else if (!Call(m_host.isRunning) || !Call(m_host.isPaused)) {
        // The machine was stopped or set running by someone else in between: the steps end there.
        const int64_t stepped = own->second.stepped;
        m_frameSteps.erase(own);
        Json answer = finished(stepped);
        answer["stoppedEarly"] = true;
        answer["note"] = fmt::format("{} of the frames were stepped: the machine was {} before the rest", stepped,
                                     Call(m_host.isRunning) ? "resumed" : "stopped");
        return answer;
    }
    FrameSteps& steps = own->second;
    const int64_t now = std::min(steps.remaining, kFramesStepOnce);
    for (int64_t i = 0; i < now; ++i) {
        // A cancel that arrives meanwhile (this call's, or one that must take effect first) ends
        // this run's steps; the call is let go before its next run if it was this one.
        if (i > 0 && Call(m_host.callerGone)) break;
        m_host.stepFrame();
        --steps.remaining;
        ++steps.stepped;
    }
    if (steps.remaining > 0) {
        // The caller waits as long as the frames still to step may take.
        const int64_t budget = std::min<int64_t>(McpServer::kMaxRetryBudgetMs,
                                                 McpServer::kAnswerLimitMs + steps.remaining * kStepFrameBudgetMs);
        return Json{{McpServer::kRetryKey, true}, {McpServer::kRetryBudgetKey, budget}};
    }
    const int64_t stepped = steps.stepped;
    m_frameSteps.erase(own);
    return finished(stepped);
}

McpToolHandler::Json McpToolHandler::RunUntilFrame(const Json& args, AmigaEmulator* emulator)
{
    if (!m_host.runUntilFrame) return mcp::Err("run_until_frame unavailable");
    if (!Call(m_host.isRunning)) {
        m_frameWaits.clear();
        EndFrameRuns();
        return mcp::Err("emulator not running");
    }
    if (!args.is_object() || !args.contains("frame") || !args["frame"].is_number_integer())
        return mcp::Err("frame (integer) required");
    std::string refusal;
    const std::optional<uint64_t> frame = mcp::UnsignedArg(args, "run_until_frame", "frame", 0, refusal);
    if (!frame) return mcp::Err(refusal);
    const uint64_t target = *frame;
    for (const char* flag : {"turbo", "wait"})
        if (args.contains(flag) && !args[flag].is_boolean())
            return mcp::Err(fmt::format("{} must be true or false", flag));
    const bool turbo = args.value("turbo", false);
    const bool wait = args.value("wait", false);
    const uint64_t current = m_host.frameCount ? m_host.frameCount() : 0;
    const bool paused = Call(m_host.isPaused);
    int64_t timeoutMs = kDefaultWaitMs;
    if (args.contains("timeoutMs")) {
        if (!args["timeoutMs"].is_number_integer()) return mcp::Err("timeoutMs must be an integer");
        const bool huge = args["timeoutMs"].is_number_unsigned() && args["timeoutMs"].get<uint64_t>() > kMaxWaitMs;
        timeoutMs = huge ? kMaxWaitMs + 1 : args["timeoutMs"].get<int64_t>();
        if (timeoutMs < 1 || timeoutMs > kMaxWaitMs)
            return mcp::Err(fmt::format("timeoutMs must be between 1 and {}", kMaxWaitMs));
    }
    const Json retry{{McpServer::kRetryKey, true}, {McpServer::kRetryBudgetKey, timeoutMs + kRetryMarginMs}};
    const uint64_t session = emulator != nullptr ? emulator->GetFrameSession() : 0;

    // A re-run of a waiting call: its own wait, by the call's number (or, for a call without one, by
    // its target). Several calls may wait at once, each for its own frame; the machine stops at each
    // of their frames in turn.
    const uint64_t callId = m_currentCallId;
    const auto own = std::find_if(m_frameWaits.begin(), m_frameWaits.end(), [&](const PendingFrameWait& pending) {
        return callId != 0 ? pending.callId == callId : pending.callId == 0 && pending.target == target;
    });
    if (own != m_frameWaits.end()) {
        Json answer{
            {"current", current}, {"ok", true}, {"reached", current >= target}, {"target", target}, {"turbo", turbo}};
        if (current >= target) {
            m_frameWaits.erase(own);
            // Other calls' frames may lie beyond: the machine runs on to them once this call has its answer.
            if (paused && !RunOnFromPlannedStop(current, turbo))
                answer["note"] = "target reached; emulator is paused";
            else if (m_plannedStop > current)
                answer["note"] = fmt::format(
                    "target reached; the machine runs on to frame {}, which another call asked for", m_plannedStop);
            else
                answer["note"] = "target reached; emulator is running";
            return answer;
        }
        if (paused) {
            // Paused on the way at another call's frame: the run goes on towards the next one.
            if (RunOnFromPlannedStop(current, turbo)) return retry;
            // A stop nobody asked for (a breakpoint, a pause) ends every run.
            m_frameWaits.erase(own);
            EndFrameRuns();
            answer["stoppedEarly"] = true;
            answer["note"] = "stopped before the target frame \u2014 a breakpoint fired. Check get_status and "
                             "get_registers.";
            return answer;
        }
        if (std::chrono::steady_clock::now() < own->deadline) return retry;
        const int64_t waited = own->timeoutMs;
        m_frameWaits.erase(own);
        answer["timedOut"] = true;
        answer["note"] = fmt::format("still running after timeoutMs ({} ms); the run is not cancelled. Poll "
                                     "get_status until paused with frameCount >= target, or call again with a "
                                     "longer timeoutMs{}.",
                                     waited, turbo ? "" : ", or turbo:true to get there faster");
        return answer;
    }
    if (current >= target)
        return Json{{"alreadyPast", true},
                    {"current", current},
                    {"frameSession", session},
                    {"note", "target frame is at/behind the current frame; nothing to run. If you computed this "
                             "target before a start(), it is stale: start() rebases frameCount to 0 and bumps "
                             "frameSession."},
                    {"ok", true},
                    {"target", target}};
    // The machine stops first at the earliest frame anyone asks for, this call's or a waiting one's.
    m_frameRunTargets.erase(m_frameRunTargets.begin(), m_frameRunTargets.upper_bound(current));
    // Paused where no run was to stop (a breakpoint, the user): the runs before it are over.
    if (paused && current != m_plannedStop) EndFrameRuns();
    const uint64_t earlier = NextFrameStop(current);
    const uint64_t stop = earlier != 0 && earlier < target ? earlier : target;
    if (!m_host.runUntilFrame(stop, turbo)) return mcp::Err("run_until_frame failed");
    m_plannedStop = stop;
    if (m_host.markMemoryRegionsDirty) m_host.markMemoryRegionsDirty();
    if (!wait) {
        m_frameRunTargets.insert(target);
        return Json{{"current", current},
                    {"frameSession", session},
                    {"note", "runs asynchronously; poll get_status until paused with frameCount >= target, or pass "
                             "wait:true to have this call return only once it is there"},
                    {"ok", true},
                    {"target", target},
                    {"turbo", turbo}};
    }
    m_frameWaits.push_back({callId, target, timeoutMs,
                            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs), paused, turbo});
    return retry;
}

void McpToolHandler::DeclareExecutionTools(mcp::McpToolTable& tools)
{
    // Nothing to pause or resume without a machine: saying ok would tell the caller it happened.
    const auto pauseOrResume = [this](std::function<void()> McpHost::*hook) -> std::optional<Json> {
        if (m_host.isRunning && !m_host.isRunning()) return mcp::Err("emulator not running");
        if (hook == &McpHost::resume && m_host.resumeRefusal) {
            const std::string reason = m_host.resumeRefusal();
            if (!reason.empty()) return mcp::Err(reason);
        }
        if (m_host.*hook) (m_host.*hook)();
        // A pause ends every run to a frame: no waiting call takes the machine on from here.
        if (hook == &McpHost::pause) EndFrameRuns();
        return Json{{"ok", true}, {"paused", IsHostPaused(m_host)}};
    };
    tools.Add(180, "pause", R"~(Pause the running emulator.)~", Json::object(), Json::array())
        .Run([pauseOrResume](const Json&, AmigaEmulator*) { return pauseOrResume(&McpHost::pause); });
    tools.Add(190, "resume", R"~(Resume (arm trace + un-pause) the emulator.)~", Json::object(), Json::array())
        .Run([pauseOrResume](const Json&, AmigaEmulator*) { return pauseOrResume(&McpHost::resume); });
    tools
        .Add(200, "step", R"~(Step one or more instructions (step into).)~",
             Json::object({{"count", Json{{"type", "integer"},
                                          {"minimum", 1},
                                          {"maximum", 65536},
                                          {"description", "instruction count (default 1)"}}}}),
             Json::array())
        .Run([this](const Json& args, AmigaEmulator* emulator) -> std::optional<Json> {
            if (!m_host.stepInstruction) return mcp::Err("step unavailable");
            int64_t count = 1;
            if (args.is_object() && args.contains("count")) {
                if (!args["count"].is_number_integer()) return mcp::Err("count must be an integer");
                count = args["count"].is_number_unsigned() && args["count"].get<uint64_t>() > kMaxStepCount
                            ? kMaxStepCount + 1
                            : args["count"].get<int64_t>();
            }
            if (count < 1 || count > kMaxStepCount) return mcp::Err("count must be between 1 and 65536");
            // A step only runs on a paused machine; an answer of "stepped" while nothing ran would be false.
            if (auto refusal = RefuseUnlessPaused(m_host)) return refusal;
            for (int64_t i = 0; i < count; ++i) m_host.stepInstruction();
            if (m_host.markMemoryRegionsDirty) m_host.markMemoryRegionsDirty();
            Json answer{{"ok", true}, {"stepped", count}};
            AddPc(answer, emulator);
            return answer;
        });
    tools.Add(210, "step_over", R"~(Step over the instruction at PC (over BSR/JSR).)~", Json::object(), Json::array())
        .Run([this](const Json&, AmigaEmulator* emulator) -> std::optional<Json> {
            if (!m_host.stepOver) return mcp::Err("step_over unavailable");
            if (auto refusal = RefuseUnlessPaused(m_host)) return refusal;
            // True when the instruction was a call, which now runs until it returns; false for a plain
            // instruction, stepped at once.
            const bool overCall = m_host.stepOver();
            Json answer{{"ok", true}, {"overCall", overCall}};
            if (overCall && !IsHostPaused(m_host)) {
                answer["running"] = true;
                answer["note"] =
                    "the call runs until it returns, where the machine pauses; poll get_status until paused, "
                    "then get_registers for the PC";
            } else {
                AddPc(answer, emulator);
            }
            return answer;
        });
    tools
        .Add(
            220, "step_frame",
            R"~(Step whole emulated frames (emulator must be paused). Steps `count` frames (default 1) and returns the new frameCount.)~",
            Json::object({{"count", Json{{"type", "integer"}, {"description", "frames to step (default 1)"}}}}),
            Json::array())
        .Run([this](const Json& args, AmigaEmulator*) -> std::optional<Json> { return StepFrames(args); });
    tools
        .Add(
            230, "run_until_frame",
            R"~(Run the emulator until the emulated frame counter reaches at least `frame`, then auto-pause (like a breakpoint stop). Set turbo=true to run in warp mode. Prefer wait=true: the call then returns only once the run has ended, which is one round trip instead of polling get_status. Without it the call returns immediately and you must poll. A target at/behind the current frame is not an error — it returns alreadyPast:true, since "run until at least frame N" is already satisfied. With wait=true the reply says how it ended: reached:true at the target, stoppedEarly:true if a breakpoint got there first, or timedOut:true if timeoutMs (default 300 s) ran out — a timeout does not cancel the run, so poll get_status or use turbo. `frame` is an absolute frame number on the CURRENT session's clock. start() rebases that clock to 0 (reset_emulator does not), so a target computed before a start() no longer means what it did: compare the `frameSession` in the reply against the one you saw when you computed the target.)~",
            Json::object(
                {{"frame", Json{{"type", "integer"}, {"description", "target emulated frame number"}}},
                 {"turbo", Json{{"type", "boolean"}, {"description", "run in warp mode (default false)"}}},
                 {"wait",
                  Json{
                      {"type", "boolean"},
                      {"default", false},
                      {"description",
                       "block until the run ends and report the final frame count, instead of returning immediately"}}},
                 {"timeoutMs",
                  Json{{"type", "integer"},
                       {"minimum", 1},
                       {"maximum", 1795000},
                       {"default", 300000},
                       {"description", "with wait=true, how long to wait for the run to end before answering "
                                       "timedOut (the run carries on)"}}}}),
            Json::array({"frame"}))
        .Run([this](const Json& args, AmigaEmulator* emulator) -> std::optional<Json> {
            return RunUntilFrame(args, emulator);
        });
    tools
        .Add(
            240, "start",
            R"~(Start the emulator with the active document (same as the Run/F5 button). Fails if the emulator is already running. This reloads the game, so it also REBASES the frame counter: frameCount restarts at 0 and `frameSession` (reported here and by get_status) advances. Any frame number captured before this call is stale - recompute run_until_frame targets afterwards. reset_emulator does the opposite: it keeps counting. The active document is mounted into DF0 from its in-memory contents, so load the file first if it has changed on disk (load_document re-reads it by default).)~",
            Json::object(), Json::array())
        .Run([this](const Json&, AmigaEmulator* emulator) -> std::optional<Json> {
            if (!m_host.start) return mcp::Err("start unavailable");
            if (Call(m_host.isRunning)) return mcp::Err("emulator already running");
            std::string failure;
            const bool started = m_host.start(failure);
            MarkHostRegionsDirty(m_host);
            // A machine that did not start (a core it cannot be, a drive that cannot be mounted) is the
            // answer, not a success.
            if (!started || !Call(m_host.isRunning)) {
                if (emulator != nullptr && !emulator->GetStartRefusal().empty())
                    return mcp::Err(emulator->GetStartRefusal());
                return mcp::Err(failure.empty() ? std::string("the emulator did not start") : failure);
            }
            Json answer{{"ok", true}, {"running", Call(m_host.isRunning)}};
            // What the machine boots from: the disk that went into DF0, or that the drive is empty.
            if (m_host.diskInDf0) {
                const std::string disk = m_host.diskInDf0();
                answer["df0"] = disk.empty() ? Json() : Json(disk);
                if (disk.empty())
                    answer["df0Note"] = "DF0 is empty: the machine boots without a disk (open a disk image with "
                                        "load_document and make it the active document first)";
            }
            if (emulator != nullptr) {
                answer["frameCount"] = emulator->GetTotalFrames();
                answer["frameSession"] = emulator->GetFrameSession();
                answer["note"] = "start() reloads the game, so frameCount restarts at 0 and frameSession advances. Any "
                                 "frame number computed before this call is stale. (reset_emulator does NOT rebase the "
                                 "counter.)";
            }
            return answer;
        });
    tools.Add(250, "stop", R"~(Stop the running emulator session.)~", Json::object(), Json::array())
        .Run([this](const Json&, AmigaEmulator*) -> std::optional<Json> {
            if (!m_host.stop) return mcp::Err("stop unavailable");
            if (!Call(m_host.isRunning)) return mcp::Err("emulator not running");
            m_host.stop();
            MarkHostRegionsDirty(m_host);
            return Json{{"ok", true}, {"running", Call(m_host.isRunning)}};
        });
    tools
        .Add(
            260, "end_frame",
            R"~(Complete the current partially-executed frame, stepping past any breakpoints, and stop at the frame boundary. The emulator must be running and paused. Returns the new frameCount.)~",
            Json::object(), Json::array())
        .Run([this](const Json&, AmigaEmulator*) -> std::optional<Json> {
            if (!m_host.endFrame) return mcp::Err("end_frame unavailable");
            if (auto refusal = RefuseUnlessPaused(m_host)) return refusal;
            m_host.endFrame();
            MarkHostRegionsDirty(m_host);
            return WithHostFrameCount(m_host, Json{{"ok", true}});
        });
}

}  // namespace vsl::core
