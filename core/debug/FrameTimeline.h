#pragma once
// The time line over the running machine: records the machine's state, the frame's input and every
// few frames a thumbnail at the end of each emulated frame; moves the machine to any recorded frame by
// loading the state of the frame before it and re-running that frame with its recorded input; steps,
// rewinds and plays back (forward, reverse, back and forth, inside an optional A-B loop); lists the
// RAM that differs between two recorded frames; and, when the machine is resumed, hands it back from
// the recorded state of the frame shown.
//
// Owned by the application; UI thread only, between emulated frames. Failures answer a lower-case
// sentence (empty on success).

#include "core/debug/FrameDiffRun.h"
#include "core/debug/FrameHistory.h"
#include "core/debug/FrameThumbnails.h"
#include "core/debug/FrameTimelineOps.h"

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vsl::core {

class UserPreferences;

class FrameTimeline {
public:
    enum class PlayMode : int { Forward = 0, Reverse = 1, PingPong = 2 };
    struct PlaybackState {
        bool playing = false;
        PlayMode playDirection = PlayMode::Forward;
        double playSpeed = 1.0;
        bool looping = false;
        uint64_t loopStart = 0, loopEnd = 0;
    };

    void Init(FrameTimelineOps ops, UserPreferences* preferences);
    AmigaEmulator* Machine() const;
    bool RunningMachine() const;
    void SetPaused(bool paused);
    bool DebuggerOpen() const;
    bool McpRunning() const;

    void UpdateSettings();
    void ApplySettings(bool enabled, int budgetMB, bool persistInSession, bool thumbnails, int thumbnailInterval);
    // Switches the frameHistoryEnabled preference (saved) and arms or disarms recording at once.
    void SetRecordingEnabled(bool enabled);
    // The check of the deltas taken from the pages the core saw written: each is also taken by the
    // whole comparison, and the core compares each frame-start state it builds with a whole state
    // (Stats reports both). Off by default; VSL_CHECK_WRITTEN_PAGES=1 switches it on from the start.
    void SetCheckWrittenPages(bool on);
    void RecordFrame(uint64_t frame);
    // Records the frame the machine stands in, stopped inside it, when the history lacks its start:
    // the start the core kept, else the machine as it stands, which then is the oldest position of
    // that frame.
    void RecordRunningFrame();

    FrameHistoryStats Stats() const;
    // What recording waits for, as the Frame History menu says it ("Off", "Idle - ..."); empty
    // while frames are recorded.
    std::string RecordingWait() const;
    // Why a step back to the frame before cannot be taken now; empty when it can.
    std::string StepBackUnavailable() const;
    // The refusal of a seek, loop or diff while no frame is held: what recording waits for and how to
    // switch it on.
    std::string NothingRecorded() const;
    FrameThumbnailsStats ThumbnailStats() const { return thumbnails.Stats(); }
    bool GetThumbnail(uint64_t frame, std::vector<uint8_t>& pixels, int& width, int& height,
                      uint64_t& actualFrame) const;

    std::string SeekTo(uint64_t frame);
    std::string Step(int direction);
    std::string Rewind(uint64_t count);
    std::string SetLoop(uint64_t a, uint64_t b);
    void ClearLoop();
    // The A and B marks the user set (either order; 0 for one not set). With both set and no loop
    // running, playback runs between them and stops at the one it runs towards, as it stops at the
    // end of the recording without them; a loop wraps inside its own range instead.
    void SetPlayMarks(uint64_t a, uint64_t b);
    bool GetLoop(uint64_t& start, uint64_t& end) const;
    bool Bounds(uint64_t& first, uint64_t& last) const;

    void SetPlaying(bool on);
    void SetPlayMode(PlayMode mode);
    void SetSpeed(double factor);
    PlaybackState GetPlayback() const;
    void AdvancePlayback();
    // While playing, seconds until AdvancePlayback moves to the next frame (0 when one is due): the
    // host loop sleeps no longer, so playback keeps the machine's frame rate with no input arriving.
    // Negative while not playing.
    double SecondsToNextPlaybackFrame() const;
    // Test and benchmark seam: the steady clock playback is paced by.
    void SetClock(std::function<std::chrono::steady_clock::time_point()> clock) { this->clock = std::move(clock); }
    const std::string& StopReason() const { return stopReason; }

    std::string DiffFrames(uint64_t frameA, uint64_t frameB, std::vector<FrameDiffRun>& runs, uint64_t maxRuns,
                           bool& truncated) const;

    void ReleaseMachine();
    void Clear();
    // Guest memory was written between two frames, the machine standing at the end of a recorded
    // frame: that frame is recorded again as the machine now holds it, and what was recorded after it
    // is dropped. A seek or a reverse step then runs the next frame from what the live one started
    // from, the write included.
    void RecordMachineChange();

    // Reverse execution's restore: the recorded state of a frame loaded as it is (the start of the
    // frame that runs under that counter), without re-running anything; empty text on success.
    std::string LoadRecordedFrame(uint64_t frame);
    // While held, finished frames are not recorded (reverse execution runs recorded frames again).
    void SetRecordingHeld(bool held) { recordingHeld = held; }
    // Frames recorded since the start: moves when the machine has run on.
    uint64_t RecordedFrames() const { return recordedFrames; }
    // The recorded frame whose state is the start of the frame that began at this machine clock (the
    // machine runs under that frame's counter), whether the machine got there live, by a replay or by
    // running on from an earlier recorded frame; false when no held frame began there.
    bool RecordedFrameStartingAt(uint32_t startClock, uint64_t& frame) const;
    // The clock (low 32 bits) at which a held frame's recorded start stands; false when not known.
    bool RecordedFrameStart(uint64_t frame, uint32_t& startClock) const;

    uint64_t Position() const { return position; }
    // After a session restore: the machine stands at the last restored frame.
    void SetPosition(uint64_t frame) { position = frame; }
    // A session's stored frames for the machine just restored from it (states of stateBytes): the
    // timeline is cleared first, the machine's counter goes on after the last stored frame. False
    // (the timeline left empty) for a damaged history or one of another machine configuration.
    bool RestoreHistory(const uint8_t* data, size_t size, size_t stateBytes);
    bool HandBackPending() const { return handBackPending; }
    bool Replaying() const { return replaying; }
    FrameHistory& History() { return history; }
    const FrameHistory& History() const { return history; }
    FrameThumbnails& Thumbnails() { return thumbnails; }

private:
    // Records the start of `frame` as the machine's frame-start state (or, without one, as it stands);
    // `useChanges`: the core's list of what changed since its last capture may shorten the compare.
    void RecordStart(AmigaEmulator& machine, uint64_t frame, bool useChanges);
    std::string ReplayRecordedFrame(uint64_t frame);
    std::string SeekInternal(uint64_t frame);
    // One recorded frame on inside lo..hi, wrapping (or turning, ping-pong) at its ends.
    std::string Move(int direction, uint64_t lo, uint64_t hi);
    // The range playback runs in: the loop's, else the marks' where they lie in the recording, else
    // the whole seekable range; false when nothing is recorded.
    bool PlayBounds(uint64_t& lo, uint64_t& hi) const;
    void HandBackRecordedFrame();
    void StopPlayback();
    void ResetPacing();
    std::chrono::steady_clock::time_point Now() const;
    // Seconds between two played frames at the playing speed.
    double PlaybackPeriod() const;
    // The seekable range: the second recorded frame to the last.
    bool SeekableRange(uint64_t& second, uint64_t& last) const;

    FrameTimelineOps ops;
    UserPreferences* preferences = nullptr;
    FrameHistory history;
    std::vector<uint8_t> stateBuffer;
    bool checkWrittenPages = false;  // VSL_CHECK_WRITTEN_PAGES=1: deltas from the core's ranges are checked
    uint64_t recordedFrames = 0;
    double totalFrameMs = 0.0;
    double worstFrameMs = 0.0;
    uint64_t slowFrames = 0;
    uint64_t worstFrame = 0;
    double worstSaveStateMs = 0.0, worstEncodeMs = 0.0, worstEvictMs = 0.0, worstThumbnailMs = 0.0;
    FrameThumbnails thumbnails;
    uint64_t lastThumbnailSerial = 0;
    std::vector<uint8_t> thumbnailPixels;
    uint64_t position = 0;
    mutable std::vector<uint8_t> seekState;
    bool handBackPending = false;
    uint64_t loopStart = 0, loopEnd = 0;
    uint64_t markLow = 0, markHigh = 0;  // both 0: no marks
    std::optional<std::chrono::steady_clock::time_point> lastTick;
    std::function<std::chrono::steady_clock::time_point()> clock;
    double carrySeconds = 0.0;
    bool playing = false;
    PlayMode playMode = PlayMode::Forward;
    double speed = 1.0;
    bool pingPongBackward = false;
    bool replaying = false;
    std::string stopReason;
    uint64_t recordedSession = 0;
    bool recordingHeld = false;
    // The machine clock at the start of the frame each recorded frame's state begins, by frame.
    std::map<uint64_t, uint32_t> startClocks;
};

}  // namespace vsl::core
