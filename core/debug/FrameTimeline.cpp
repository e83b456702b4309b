#include "core/debug/FrameTimeline.h"

#include "app/services/Logger.h"
#include "core/settings/UserPreferences.h"
#include "emulator/AmigaEmulator.h"
#include "emulator/SaveStateExtraction.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <string_view>

namespace vsl::core {

namespace {

constexpr double kSlowFrameMs = 8.0;

double MsSince(std::chrono::steady_clock::time_point from)
{
    return static_cast<double>(
               std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - from).count()) /
           1000000.0;
}

uint64_t Clamp(uint64_t value, uint64_t lo, uint64_t hi)
{
    return std::min(std::max(value, lo), hi);
}

// The machine's frame-start state: the core's own copy where it keeps one, read where it lies, else a
// copy taken into `buffer`; where the core numbers its states and lists what changed since the one
// before, `listed` (pointing into `changes`) lets the delta compare only that. False when no state
// could be had.
bool ReadFrameStart(vsl::AmigaEmulator& emu, std::vector<uint8_t>& buffer, const uint8_t*& state, size_t& stateSize,
                    vsl::AmigaEmulator::FrameStartChanges& changes, FrameHistory::StateChanges& listed,
                    bool& haveChanges)
{
    haveChanges = false;
    if (emu.PeekFrameStartState(state, stateSize)) {
        haveChanges = emu.PeekFrameStartChanges(changes);
        listed = {changes.serial, changes.base, changes.ranges, changes.count};
        return true;
    }
    if (!emu.SaveStateForRestoreInto(buffer)) return false;
    state = buffer.data();
    stateSize = buffer.size();
    return true;
}

}  // namespace

void FrameTimeline::Init(FrameTimelineOps timelineOps, UserPreferences* userPreferences)
{
    ops = std::move(timelineOps);
    preferences = userPreferences;
    const char* check = std::getenv("VSL_CHECK_WRITTEN_PAGES");
    if (check != nullptr && std::string_view(check) == "1") SetCheckWrittenPages(true);
}

void FrameTimeline::SetCheckWrittenPages(bool on)
{
    checkWrittenPages = on;
    history.SetCheckRanges(on);
    if (AmigaEmulator* emu = Machine()) emu->SetStateCaptureCheck(on);
}

AmigaEmulator* FrameTimeline::Machine() const
{
    return ops.machine ? ops.machine() : nullptr;
}

bool FrameTimeline::RunningMachine() const
{
    return ops.isRunning && ops.isRunning() && Machine() != nullptr;
}

void FrameTimeline::SetPaused(bool paused)
{
    if (ops.setPaused) ops.setPaused(paused);
}

bool FrameTimeline::DebuggerOpen() const
{
    return ops.debuggerOpen && ops.debuggerOpen();
}

bool FrameTimeline::McpRunning() const
{
    return ops.mcpRunning && ops.mcpRunning();
}

void FrameTimeline::UpdateSettings()
{
    AmigaEmulator* emu = Machine();
    if (!emu || !preferences) return;
    const UserPreferences::Preferences& prefs = preferences->prefs;
    const bool wanted = prefs.frameHistoryEnabled && DebuggerOpen();
    if (DebuggerOpen() || McpRunning() || emu->WasRestoreRequested()) emu->SetStateCaptureEnabled(true);
    const int interval = std::max(1, prefs.frameHistoryThumbnailInterval);
    const bool changed = wanted != history.IsEnabled();
    if (changed) {
        history.SetEnabled(wanted);
        emu->SetInputCaptureEnabled(wanted);
        position = 0;
    }
    // Switched on with the machine stopped inside a frame (a window opened after a stop on entry or a
    // break): the frame it stands in is recorded at once, so that the steps taken from here can be
    // stepped back without waiting for the frame to end.
    if (changed && wanted && ops.isPaused && ops.isPaused() && emu->IsPartialFrame()) RecordRunningFrame();
    if (!wanted) {
        if (changed) thumbnails.Clear();
        emu->SetThumbnailCapture(false, interval);
        return;
    }
    emu->SetThumbnailCapture(prefs.frameHistoryThumbnails, interval);
    const uint64_t budgetMB = static_cast<uint64_t>(std::max(1, prefs.frameHistoryBudgetMB));
    history.SetBudgetBytes(budgetMB * 1048576);
    history.SetFrameLimit(static_cast<uint64_t>(std::max(0, prefs.frameHistoryMaxFrames)));
    history.SetKeyframeInterval(prefs.frameHistoryKeyframeInterval);
    thumbnails.SetBudgetBytes(std::min<uint64_t>(budgetMB * 131072, 25165824));
}

void FrameTimeline::ApplySettings(bool enabled, int budgetMB, bool persistInSession, bool withThumbnails,
                                  int thumbnailInterval)
{
    if (!preferences) return;
    UserPreferences::Preferences& prefs = preferences->prefs;
    prefs.frameHistoryEnabled = enabled;
    preferences->Save();
    prefs.frameHistoryBudgetMB = budgetMB;
    preferences->Save();
    prefs.frameHistoryPersistInSession = persistInSession;
    preferences->Save();
    prefs.frameHistoryThumbnails = withThumbnails;
    preferences->Save();
    prefs.frameHistoryThumbnailInterval = std::max(1, thumbnailInterval);
    preferences->Save();
    if (!withThumbnails) thumbnails.Clear();
}

void FrameTimeline::SetRecordingEnabled(bool enabled)
{
    if (!preferences) return;
    preferences->prefs.frameHistoryEnabled = enabled;
    preferences->Save();
    UpdateSettings();
}

std::string FrameTimeline::NothingRecorded() const
{
    // Without a machine there is nothing to record: a window to open would not help.
    if (!RunningMachine()) return "emulator not running: frames are recorded while a machine runs";
    if (preferences == nullptr || !preferences->prefs.frameHistoryEnabled)
        return "nothing recorded: frame history is off (the frameHistoryEnabled preference, false by default) - switch "
               "it on with Emulator > Frame History > Record frames or get_frame_history {\"record\": true}, and keep "
               "the CPU or Disassembly window open while the machine runs";
    if (!DebuggerOpen())
        return "nothing recorded: frames are recorded only while the CPU or Disassembly window is open - open one "
               "and let the machine run";
    return "nothing recorded yet - let the machine run a frame";
}

void FrameTimeline::RecordFrame(uint64_t frame)
{
    AmigaEmulator* emu = Machine();
    if (!history.IsEnabled() || !emu || replaying || recordingHeld || emu->IsPartialFrame() || playing) return;
    RecordStart(*emu, frame, true);
}

void FrameTimeline::RecordRunningFrame()
{
    AmigaEmulator* emu = Machine();
    if (!history.IsEnabled() || !emu || !RunningMachine() || replaying || recordingHeld || playing) return;
    const uint64_t frame = emu->RunningFrameNumber();
    if (emu->GetFrameSession() == recordedSession && history.Has(frame)) return;
    // The frame's own start where the core kept it, else this moment: either way the steps back in
    // this frame reach as far as that. The state is kept whole, as the first of a history is.
    RecordStart(*emu, frame, false);
}

void FrameTimeline::RecordStart(AmigaEmulator& machine, uint64_t frame, bool useChanges)
{
    AmigaEmulator* emu = &machine;
    // A new machine or a restart numbers its frames afresh: nothing before it can be sought.
    if (emu->GetFrameSession() != recordedSession) {
        if (history.Size() != 0) Clear();
        recordedSession = emu->GetFrameSession();
    }
    uint64_t first = 0, last = 0;
    if (history.Range(first, last) && last >= frame) {
        const uint64_t keep = frame == 0 ? 0 : frame - 1;
        history.TrimAfter(keep);
        thumbnails.TrimAfter(keep);
        startClocks.erase(startClocks.upper_bound(keep), startClocks.end());
    }
    if (ops.recordingBlocked && ops.recordingBlocked()) return;
    const auto start = std::chrono::steady_clock::now();
    const uint8_t* state = nullptr;
    size_t stateSize = 0;
    AmigaEmulator::FrameStartChanges changes;
    FrameHistory::StateChanges listed;
    bool haveChanges = false;
    if (!ReadFrameStart(*emu, stateBuffer, state, stateSize, changes, listed, haveChanges)) return;
    const double saveMs = MsSince(start);
    const bool recorded = history.Record(frame, state, stateSize, emu->GetLastFrameInput(),
                                         haveChanges && useChanges ? &listed : nullptr);
    uint32_t startClock = 0, cyclesIn = 0;
    if (recorded && emu->GetFramePosition(startClock, cyclesIn))
        startClocks[frame] = startClock;
    else
        startClocks.erase(frame);
    position = frame;
    handBackPending = false;
    const auto afterRecord = std::chrono::steady_clock::now();
    if (emu->GetThumbnailSerial() != lastThumbnailSerial) {
        lastThumbnailSerial = emu->GetThumbnailSerial();
        int width = 0, height = 0;
        if (emu->CopyThumbnail(thumbnailPixels, width, height))
            thumbnails.Record(frame, thumbnailPixels.data(), width, height);
    }
    if (history.Range(first, last)) {
        thumbnails.PruneBefore(first);
        startClocks.erase(startClocks.begin(), startClocks.lower_bound(first));
    }
    const double thumbMs = MsSince(afterRecord);
    const double cost = MsSince(start);
    ++recordedFrames;
    totalFrameMs += cost;
    if (cost > kSlowFrameMs) ++slowFrames;
    if (cost > worstFrameMs) {
        worstFrameMs = cost;
        worstFrame = frame;
        worstSaveStateMs = saveMs;
        worstEncodeMs = history.LastRecordMs();
        worstEvictMs = history.LastEvictMs();
        worstThumbnailMs = thumbMs;
    }
}

FrameHistoryStats FrameTimeline::Stats() const
{
    FrameHistoryStats stats = history.Stats();
    stats.trackedDeltas = history.RangeChecks().deltas;
    stats.trackedChecked = history.RangeChecks().compared;
    stats.trackedMismatches = history.RangeChecks().mismatches;
    AmigaEmulator::StateCaptureCheck check;
    if (const AmigaEmulator* emu = Machine(); emu != nullptr && emu->GetStateCaptureCheck(check)) {
        stats.captureCheck = check.on;
        stats.captureChecked = check.captures;
        stats.captureCheckFailures = check.failures;
        stats.captureCheckFirst = check.first;
    }
    stats.seekable = SeekableRange(stats.seekableFrom, stats.seekableTo);
    stats.recordingWait = RecordingWait();
    if (recordedFrames != 0) {
        stats.frameCostMeanMs = totalFrameMs / static_cast<double>(recordedFrames);
        stats.frameCostMaxMs = worstFrameMs;
        stats.slowFrames = slowFrames;
        stats.slowestFrame = worstFrame;
        stats.slowestSaveStateMs = worstSaveStateMs;
        stats.slowestEncodeMs = worstEncodeMs;
        stats.slowestEvictMs = worstEvictMs;
        stats.slowestThumbnailMs = worstThumbnailMs;
    }
    return stats;
}

std::string FrameTimeline::RecordingWait() const
{
    if (preferences == nullptr || !preferences->prefs.frameHistoryEnabled) return "Off";
    if (!RunningMachine()) return "Idle - records once the machine runs";
    if (!DebuggerOpen()) return "Idle - records while the CPU or Disassembly window is open";
    if (!history.IsEnabled()) return "Idle - records from the next frame";
    return {};
}

std::string FrameTimeline::StepBackUnavailable() const
{
    if (!RunningMachine()) return "The machine is not running.";
    uint64_t seekable = 0;
    if (history.FirstSeekable(seekable)) return {};
    if (preferences == nullptr || !preferences->prefs.frameHistoryEnabled)
        return "Nothing recorded to step back to: Emulator > Frame History > Record frames is off.";
    if (!DebuggerOpen())
        return "Nothing recorded to step back to: frames are recorded while the CPU or Disassembly window is open.";
    return "Nothing recorded to step back to yet: the machine has not run a whole frame since recording began.";
}

bool FrameTimeline::GetThumbnail(uint64_t frame, std::vector<uint8_t>& pixels, int& width, int& height,
                                 uint64_t& actualFrame) const
{
    return thumbnails.GetNearest(frame, pixels, width, height, actualFrame);
}

bool FrameTimeline::SeekableRange(uint64_t& second, uint64_t& last) const
{
    uint64_t first = 0;
    return history.FirstSeekable(second) && history.Range(first, last);
}

std::string FrameTimeline::ReplayRecordedFrame(uint64_t frame)
{
    AmigaEmulator* emu = Machine();
    if (!emu) return "emulator not available";
    FrameInput input;
    if (!history.GetInput(frame, input)) return fmt::format("frame {} is not recorded", frame);
    if (!(ops.isPaused && ops.isPaused())) SetPaused(true);
    emu->SetTotalFrameCount(frame == 0 ? 0 : frame - 1);
    replaying = true;
    emu->BeginInputReplay();
    emu->SetReplayInput(input);
    if (ops.stepFrame) ops.stepFrame();
    emu->EndInputReplay();
    replaying = false;
    handBackPending = true;
    const uint64_t reached = emu->GetTotalFrames();
    if (reached == frame && !emu->IsPartialFrame()) {
        position = frame;
        return "";
    }
    position = reached;
    return fmt::format("frame {} did not re-run cleanly - the machine stopped at {}{}", frame, reached,
                       emu->IsPartialFrame() ? " part-way through a frame" : "");
}

std::string FrameTimeline::SeekInternal(uint64_t frame)
{
    if (!RunningMachine()) return "emulator not running";
    AmigaEmulator* emu = Machine();
    if (!emu) return "emulator not available";
    if (history.Size() == 0) return NothingRecorded();
    if (history.Size() == 1) return "only one frame is recorded - there is nothing to seek to yet";
    uint64_t second = 0, last = 0;
    SeekableRange(second, last);
    if (frame < second || frame > last)
        return fmt::format("frame {} is outside the seekable range {}-{}", frame, second, last);
    uint64_t target = frame;
    if (!history.Has(target)) {
        if (!history.NearestFrame(frame, target)) return fmt::format("frame {} is not recorded", frame);
        target = Clamp(target, second, last);
    }
    uint64_t previous = 0;
    if (!history.PreviousFrame(target, previous))
        return fmt::format("frame {} has no recorded frame before it to re-run from", target);
    if (!history.ReconstructInto(previous, seekState) || seekState.empty())
        return fmt::format("frame {} could not be reconstructed", previous);
    SetPaused(true);
    if (!emu->LoadStateInHistory(seekState)) return "the core rejected the restored state";
    position = previous;
    return ReplayRecordedFrame(target);
}

std::string FrameTimeline::SeekTo(uint64_t frame)
{
    if (playing) StopPlayback();
    stopReason.clear();
    return SeekInternal(frame);
}

std::string FrameTimeline::Move(int direction, uint64_t lo, uint64_t hi)
{
    uint64_t current = Clamp(position, lo, hi);
    if (!history.Has(current)) {
        if (!history.NearestFrame(current, current)) return "the timeline no longer holds the frame playback was on";
        current = Clamp(current, lo, hi);
    }
    uint64_t target = 0;
    if (direction >= 0) {
        uint64_t next = 0;
        if (current < hi && history.NextFrame(current, next) && next <= hi) {
            target = next;
            AmigaEmulator* emu = Machine();
            if (current == position && handBackPending && RunningMachine() && emu->GetTotalFrames() == current &&
                !emu->IsPartialFrame())
                return ReplayRecordedFrame(target);
        } else {
            target = lo;
            if (playMode == PlayMode::PingPong) {
                pingPongBackward = true;
                uint64_t before = 0;
                target = history.PreviousFrame(current, before) && before > lo ? before : lo;
            }
        }
    } else {
        uint64_t before = 0;
        if (current > lo && history.PreviousFrame(current, before) && before >= lo) {
            target = before;
        } else {
            target = hi;
            if (playMode == PlayMode::PingPong) {
                pingPongBackward = false;
                uint64_t next = 0;
                target = history.NextFrame(current, next) ? std::min(next, hi) : hi;
            }
        }
    }
    return SeekInternal(target);
}

std::string FrameTimeline::Step(int direction)
{
    if (direction == 0) return "";
    if (!RunningMachine()) return "emulator not running";
    uint64_t lo = 0, hi = 0;
    if (!Bounds(lo, hi)) return NothingRecorded();
    StopPlayback();
    stopReason.clear();
    SetPaused(true);
    return Move(direction > 0 ? 1 : -1, lo, hi);
}

std::string FrameTimeline::Rewind(uint64_t count)
{
    if (history.Size() == 0) return NothingRecorded();
    if (history.Size() == 1) return "only one frame is recorded - there is nothing to step back to yet";
    uint64_t second = 0, last = 0;
    SeekableRange(second, last);
    uint64_t at = (position != 0 && position < last) ? position : last;
    if (!history.Has(at)) {
        history.NearestFrame(at, at);
        at = Clamp(at, second, last);
    }
    const uint64_t start = at;
    for (uint64_t i = 0; i < count && at > second; ++i) {
        uint64_t before = 0;
        if (!history.PreviousFrame(at, before) || before < second) break;
        at = before;
    }
    if (at == start) return fmt::format("already at the oldest recorded frame ({})", second);
    StopPlayback();
    stopReason.clear();
    return SeekInternal(at);
}

std::string FrameTimeline::SetLoop(uint64_t a, uint64_t b)
{
    if (a == 0 && b == 0) {
        ClearLoop();
        return "";
    }
    const uint64_t start = a != 0 ? std::min(a, b) : 0;
    const uint64_t end = a != 0 ? std::max(a, b) : b;
    if (history.Size() == 0) return NothingRecorded();
    if (history.Size() == 1) return "only one frame is recorded - there is nothing to loop over yet";
    uint64_t second = 0, last = 0;
    SeekableRange(second, last);
    if (start < second || end > last)
        return fmt::format("loop range {}-{} is outside the seekable range {}-{}", start, end, second, last);
    uint64_t from = start, to = end;
    if ((!history.Has(from) && !history.NearestFrame(start, from)) ||
        (!history.Has(to) && !history.NearestFrame(end, to)))
        return fmt::format("loop range {}-{} does not line up with any recorded frame", start, end);
    from = Clamp(from, second, last);
    to = Clamp(to, second, last);
    if (to < from) std::swap(from, to);
    const uint64_t oldStart = loopStart, oldEnd = loopEnd;
    const bool oldPlaying = playing;
    loopStart = from;
    loopEnd = to;
    pingPongBackward = false;
    ResetPacing();
    stopReason.clear();
    playing = true;
    SetPaused(true);
    const std::string failure = SeekInternal(loopStart);
    if (!failure.empty()) {
        loopStart = oldStart;
        loopEnd = oldEnd;
        playing = oldPlaying;
        return failure;
    }
    return "";
}

void FrameTimeline::ClearLoop()
{
    loopStart = loopEnd = 0;
    ResetPacing();
    pingPongBackward = false;
    stopReason.clear();
    playing = false;
}

bool FrameTimeline::GetLoop(uint64_t& start, uint64_t& end) const
{
    if (loopEnd == 0) return false;
    start = loopStart;
    end = loopEnd;
    return true;
}

void FrameTimeline::SetPlayMarks(uint64_t a, uint64_t b)
{
    if (a == 0 || b == 0) {
        markLow = markHigh = 0;
        return;
    }
    markLow = std::min(a, b);
    markHigh = std::max(a, b);
}

bool FrameTimeline::PlayBounds(uint64_t& lo, uint64_t& hi) const
{
    if (!Bounds(lo, hi)) return false;
    if (loopEnd != 0 || markHigh == 0) return true;
    // Marks on frames the history has dropped bound nothing there.
    const uint64_t from = std::max(lo, markLow), to = std::min(hi, markHigh);
    if (from < to) {
        lo = from;
        hi = to;
    }
    return true;
}

bool FrameTimeline::Bounds(uint64_t& first, uint64_t& last) const
{
    uint64_t second = 0, newest = 0;
    if (!SeekableRange(second, newest)) return false;
    uint64_t lo = second, hi = newest;
    if (loopEnd != 0) {
        lo = std::max(lo, loopStart);
        hi = std::min(hi, loopEnd);
    }
    if (lo > hi) return false;
    first = lo;
    last = hi;
    return true;
}

void FrameTimeline::ResetPacing()
{
    lastTick.reset();
    carrySeconds = 0.0;
}

void FrameTimeline::StopPlayback()
{
    playing = false;
    ResetPacing();
}

void FrameTimeline::SetPlaying(bool on)
{
    if (on == playing) return;
    playing = on;
    ResetPacing();
    if (on) {
        stopReason.clear();
        SetPaused(true);
    }
}

void FrameTimeline::SetPlayMode(PlayMode mode)
{
    playMode = mode;
    pingPongBackward = false;
}

void FrameTimeline::SetSpeed(double factor)
{
    ResetPacing();
    speed = std::clamp(factor, 0.125, 2.0);
}

FrameTimeline::PlaybackState FrameTimeline::GetPlayback() const
{
    PlaybackState state;
    state.playing = playing;
    state.playDirection = playMode;
    state.playSpeed = speed;
    state.looping = loopEnd != 0;
    state.loopStart = loopStart;
    state.loopEnd = loopEnd;
    return state;
}

std::chrono::steady_clock::time_point FrameTimeline::Now() const
{
    return clock ? clock() : std::chrono::steady_clock::now();
}

double FrameTimeline::PlaybackPeriod() const
{
    const AmigaEmulator* emu = Machine();
    const double rate = emu != nullptr && emu->GetCoreFps() > 1.0 ? emu->GetCoreFps() : 50.0;
    return 1.0 / (rate * (speed > 0.0 ? speed : 1.0));
}

double FrameTimeline::SecondsToNextPlaybackFrame() const
{
    if (!playing) return -1.0;
    // The first call after a start or a change of speed moves at once.
    if (!lastTick) return 0.0;
    const double elapsed = carrySeconds + std::chrono::duration<double>(Now() - *lastTick).count();
    return std::max(0.0, PlaybackPeriod() - elapsed);
}

void FrameTimeline::AdvancePlayback()
{
    AmigaEmulator* emu = Machine();
    if (!playing || !RunningMachine() || !emu) return;
    uint64_t lo = 0, hi = 0;
    if (!PlayBounds(lo, hi)) {
        playing = false;
        stopReason = "the recorded timeline no longer holds anything to play";
        Logger::Log(LogLevel::Info, "Timeline playback stopped: {}", stopReason);
        return;
    }
    const double period = PlaybackPeriod();
    const auto now = Now();
    double elapsed = carrySeconds;
    if (lastTick) elapsed += std::chrono::duration<double>(now - *lastTick).count();
    elapsed = std::min(elapsed, 2.0 * period);
    lastTick = now;
    if (elapsed < period) {
        carrySeconds = elapsed;
        return;
    }
    carrySeconds = elapsed - period;
    const bool backward = playMode == PlayMode::Reverse || (playMode == PlayMode::PingPong && pingPongBackward);
    // Without an A-B loop, playback ends at the end of the range it runs towards (the mark B, or A
    // backwards, else the newest or oldest recorded frame): it holds that frame rather than starting
    // over at the other end. Started outside the marks, it begins at the one it runs from.
    const bool marked = loopEnd == 0 && markHigh != 0;
    if (marked && (position < lo || position > hi) && playMode != PlayMode::PingPong) {
        const std::string failure = SeekInternal(backward ? hi : lo);
        if (!failure.empty()) {
            playing = false;
            stopReason = failure;
            Logger::Log(LogLevel::Info, "Timeline playback stopped: {}", stopReason);
        }
        return;
    }
    if (loopEnd == 0 && playMode != PlayMode::PingPong) {
        const uint64_t current = Clamp(position, lo, hi);
        uint64_t beyond = 0;
        const bool atEnd = backward ? !(current > lo && history.PreviousFrame(current, beyond) && beyond >= lo)
                                    : !(current < hi && history.NextFrame(current, beyond) && beyond <= hi);
        if (atEnd && history.Has(current)) {
            playing = false;
            ResetPacing();
            const bool atMark = markHigh != 0 && (backward ? lo == markLow : hi == markHigh);
            stopReason = atMark     ? (backward ? "playback reached mark A" : "playback reached mark B")
                         : backward ? "playback reached the oldest recorded frame"
                                    : "playback reached the newest recorded frame";
            Logger::Log(LogLevel::Info, "Timeline playback stopped: {}", stopReason);
            return;
        }
    }
    const std::string failure = Move(backward ? -1 : 1, lo, hi);
    if (!failure.empty()) {
        playing = false;
        stopReason = failure;
        Logger::Log(LogLevel::Info, "Timeline playback stopped: {}", stopReason);
    }
}

std::string FrameTimeline::DiffFrames(uint64_t frameA, uint64_t frameB, std::vector<FrameDiffRun>& runs,
                                      uint64_t maxRuns, bool& truncated) const
{
    runs.clear();
    truncated = false;
    if (!history.Has(frameA) || !history.Has(frameB)) {
        uint64_t first = 0, last = 0;
        if (!history.Range(first, last)) return NothingRecorded();
        return fmt::format("both frames must be recorded (held range is {}-{})", first, last);
    }
    const std::vector<uint8_t> a = history.Reconstruct(frameA);
    const std::vector<uint8_t> b = history.Reconstruct(frameB);
    if (a.empty() || b.empty()) return "one of the frames could not be reconstructed";
    if (a.size() != b.size()) return "the two frames were recorded from different machine configurations";
    // Each state says where its own RAM images lie: the chunks before them need not have the same
    // length in two states of one size, so an image of one is compared with the same image of the other
    // wherever it lies there.
    const std::vector<SaveStateRamRegion> images = ExtractRamRegions(a.data(), a.size());
    const std::vector<SaveStateRamRegion> imagesB = ExtractRamRegions(b.data(), b.size());
    if (images.empty() || imagesB.empty()) return "the save state carries no readable RAM images";
    AmigaEmulator* emu = Machine();
    if (!emu) return "emulator not available";
    const std::vector<AmigaEmulator::MemoryRegion> regions = emu->GetMemoryRegions();
    static const std::pair<const char*, const char*> kNames[] = {
        {"CRAM", "Chip RAM"}, {"BRAM", "Slow RAM"}, {"FRAM", "Fast RAM"}, {"ZRAM", "Z3 Fast RAM"}};
    for (const SaveStateRamRegion& image : images) {
        const char* name = nullptr;
        for (const auto& [tag, regionName] : kNames) {
            if (image.tag == tag) name = regionName;
        }
        if (!name || image.size == 0) continue;
        const auto other = std::find_if(imagesB.begin(), imagesB.end(), [&image](const SaveStateRamRegion& candidate) {
            return candidate.tag == image.tag && candidate.ordinal == image.ordinal;
        });
        if (other == imagesB.end() || other->size != image.size)
            return fmt::format("the two frames hold {} in different sizes", name);
        const AmigaEmulator::MemoryRegion* region = nullptr;
        int32_t ordinal = 0;
        for (const AmigaEmulator::MemoryRegion& candidate : regions) {
            if (candidate.name != name || candidate.size != image.size) continue;
            if (ordinal++ == image.ordinal) {
                region = &candidate;
                break;
            }
        }
        if (!region) continue;
        if (image.offset + image.size > a.size() || other->offset + other->size > b.size()) continue;
        const uint8_t* from = a.data() + image.offset;
        const uint8_t* to = b.data() + other->offset;
        for (uint64_t i = 0; i < image.size;) {
            if (from[i] == to[i]) {
                ++i;
                continue;
            }
            uint64_t j = i;
            while (j < image.size && from[j] != to[j]) ++j;
            if (runs.size() >= maxRuns) {
                truncated = true;
                return "";
            }
            runs.push_back({static_cast<uint32_t>(region->base + i), static_cast<uint32_t>(j - i), name});
            i = j;
        }
    }
    return "";
}

void FrameTimeline::HandBackRecordedFrame()
{
    if (!handBackPending) return;
    handBackPending = false;
    AmigaEmulator* emu = Machine();
    if (!RunningMachine() || !emu || !history.Has(position)) return;
    if (!history.ReconstructInto(position, seekState)) {
        Logger::Log(LogLevel::Warning,
                    "Timeline handback: frame {} could not be reconstructed - resuming from the re-run instead",
                    position);
        return;
    }
    if (emu->LoadStateInHistory(seekState)) {
        emu->SetTotalFrameCount(position);
        Logger::Log(LogLevel::Info, "Timeline handback: machine resumed from recorded frame {}", position);
    } else {
        Logger::Log(LogLevel::Warning,
                    "Timeline handback: the core rejected the recorded state for frame {} - resuming from the "
                    "re-run instead",
                    position);
    }
}

void FrameTimeline::RecordMachineChange()
{
    AmigaEmulator* emu = Machine();
    if (!history.IsEnabled() || !emu || replaying || recordingHeld || playing || emu->IsPartialFrame()) return;
    const uint64_t frame = emu->GetTotalFrames();
    if (frame == 0 || emu->GetFrameSession() != recordedSession || !history.Has(frame)) return;
    const uint8_t* state = nullptr;
    size_t stateSize = 0;
    AmigaEmulator::FrameStartChanges changes;
    FrameHistory::StateChanges listed;
    bool haveChanges = false;
    if (!ReadFrameStart(*emu, stateBuffer, state, stateSize, changes, listed, haveChanges)) return;
    // The frame's picture is unchanged: its thumbnail stays.
    history.TrimAfter(frame - 1);
    thumbnails.TrimAfter(frame);
    history.Record(frame, state, stateSize, emu->GetLastFrameInput(), haveChanges ? &listed : nullptr);
    position = frame;
}

void FrameTimeline::ReleaseMachine()
{
    // The frame step of a re-run passes through the view's before-resume hook: that is not a resume.
    if (replaying) return;
    HandBackRecordedFrame();
    if (playing || loopEnd != 0) ClearLoop();
}

bool FrameTimeline::RestoreHistory(const uint8_t* data, size_t size, size_t stateBytes)
{
    Clear();
    AmigaEmulator* emu = Machine();
    if (!emu || !history.Deserialize(data, size, stateBytes)) return false;
    uint64_t first = 0, last = 0;
    if (!history.Range(first, last)) return true;
    // The restored machine numbers its frames on from the stored ones, in the session it now runs.
    emu->SetTotalFrameCount(last);
    recordedSession = emu->GetFrameSession();
    position = last;
    return true;
}

bool FrameTimeline::RecordedFrameStartingAt(uint32_t startClock, uint64_t& frame) const
{
    // The newest first: the clock wraps, and only a history longer than its round could hold it twice.
    for (auto it = startClocks.rbegin(); it != startClocks.rend(); ++it) {
        if (it->second != startClock || !history.Has(it->first)) continue;
        frame = it->first;
        return true;
    }
    return false;
}

bool FrameTimeline::RecordedFrameStart(uint64_t frame, uint32_t& startClock) const
{
    const auto it = startClocks.find(frame);
    if (it == startClocks.end() || !history.Has(frame)) return false;
    startClock = it->second;
    return true;
}

std::string FrameTimeline::LoadRecordedFrame(uint64_t frame)
{
    AmigaEmulator* emu = Machine();
    if (!RunningMachine() || !emu) return "emulator not running";
    if (!history.Has(frame)) return fmt::format("frame {} is not recorded", frame);
    // The start of the running frame is the state the core kept of it: it goes back copying only what
    // the frame wrote since.
    const auto started = startClocks.find(frame);
    const bool kept = started != startClocks.end() && emu->HasKeptFrameStart(started->second);
    // A reverse step restores frames one after another: the state is lent by the history, not copied.
    const std::vector<uint8_t>* state = kept ? nullptr : history.ReconstructInPlace(frame);
    if (!kept && state == nullptr) return fmt::format("frame {} could not be reconstructed", frame);
    SetPaused(true);
    if (!kept || !emu->RestoreKeptFrameStart(started->second)) {
        if (state == nullptr) state = history.ReconstructInPlace(frame);
        if (state == nullptr) return fmt::format("frame {} could not be reconstructed", frame);
        if (!emu->LoadStateInHistory(*state)) return "the core rejected the restored state";
    }
    emu->SetTotalFrameCount(frame);
    position = frame;
    // The machine holds the recorded state itself, not a re-run: nothing to hand back.
    handBackPending = false;
    return "";
}

void FrameTimeline::Clear()
{
    loopStart = loopEnd = 0;
    markLow = markHigh = 0;
    ResetPacing();
    pingPongBackward = false;
    stopReason.clear();
    playing = false;
    handBackPending = false;
    replaying = false;
    history.Clear();
    thumbnails.Clear();
    startClocks.clear();
    position = 0;
}

}  // namespace vsl::core
