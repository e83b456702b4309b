#pragma once
// The program's input scenarios behind every face (the console's SCEN, the command line): records one
// from the running machine, stops it into a ".vlscn" file, and plays or blesses one. A replay runs in
// slices, a few frames for each displayed frame (Pump), with the machine paused to everything but the
// replay; its verdict goes to onFinished once the last frame is done. Bless replays likewise and writes
// the result into the file as its golden table.
//
// States: Idle, Recording (Start .. Stop), Replaying (play or bless .. last frame, or the machine gone).
// Play and bless are refused while recording, record while replaying.
//
// Owned by the application. UI thread only.

#include "core/debug/ScenarioFile.h"
#include "core/debug/ScenarioPlayer.h"
#include "core/debug/ScenarioRecorder.h"
#include "core/debug/ScenarioRequest.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vsl {
class AmigaEmulator;
}

namespace vsl::core {

class ScenarioService {
public:
    struct Host {
        // The running machine; null when none runs.
        std::function<AmigaEmulator*()> machine;
        // The disk images in the drives now, for the manifest and the machine check.
        std::function<std::vector<ScenarioMedia>()> describeMedia;
        // True while a drive is bridged to real hardware; empty: never.
        std::function<bool()> isDriveBridged;
        // The frame history lets go of the machine before a replay takes it.
        std::function<void()> releaseMachine;
        std::function<bool()> isPaused;
        std::function<void(bool paused)> setPaused;
        // A hash of the loaded core library, kept in a blessed scenario; empty member: none.
        std::function<std::string()> coreHash;
        // A replay's verdict, once its last frame is done (or it ended early).
        std::function<void(const ScenarioResult&)> onFinished;
    };
    // RAM hashes of a blessed golden table and of a replay judged against it are taken every this many frames.
    static constexpr uint64_t kRamHashInterval = 50;

    explicit ScenarioService(Host host) : m_host(std::move(host)) {}

    ScenarioResult Apply(const ScenarioRequest& request);
    // Runs the replay on for about `budget`; does nothing without one.
    void Pump(std::chrono::nanoseconds budget);
    // Before the machine goes away: a recording is dropped unwritten and a replay ended where it is,
    // with the machine's captures and live input given back; nothing is reported.
    void Abandon();
    // The machine was reset or started again (what says how): a running replay ends at its next
    // slice, saying so.
    void OnMachineReset(const std::string& what) { m_player.NoteReset(what); }
    // The application's frame-complete callback: a recording keeps the frame's input.
    void OnFrameComplete(uint64_t frame) { m_recorder.OnFrameComplete(frame); }

    bool IsRecording() const { return m_recorder.IsRecording(); }
    bool IsReplaying() const { return m_player.IsRunning(); }
    uint64_t ReplayFramesDone() const { return m_player.FramesDone(); }
    uint64_t ReplayFramesTotal() const { return m_player.FramesTotal(); }
    // Seconds since the running replay began; 0 without one.
    double ReplaySeconds() const;
    const std::string& ReplayPath() const { return m_replayPath; }
    // The verdict of the last replay that ended; empty before one.
    const ScenarioResult& LastReplay() const { return m_lastReplay; }

private:
    ScenarioResult Record(const ScenarioRequest& request, AmigaEmulator* machine);
    ScenarioResult Stop();
    ScenarioResult StartReplay(const ScenarioRequest& request, AmigaEmulator* machine);
    void EndReplay(ScenarioPlayer::Result result);

    Host m_host;
    ScenarioRecorder m_recorder;
    std::string m_recordingPath;

    ScenarioPlayer m_player;
    ScenarioFile m_replayFile;
    AmigaEmulator* m_replayMachine = nullptr;
    std::string m_replayPath;
    bool m_blessing = false;
    bool m_wasPaused = false;
    std::chrono::steady_clock::time_point m_replayStart;
    ScenarioResult m_lastReplay;
};

}  // namespace vsl::core
