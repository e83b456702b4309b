#pragma once
// The program's input scenarios behind every face (the console's SCEN, the command line): records one
// from the running machine, stops it into a ".vlscn" file, and plays or blesses one. A replay runs in
// slices, a few frames for each displayed frame (Pump), with the machine paused to everything but the
// replay; its verdict goes to onFinished once the last frame is done. Bless replays likewise and writes
// the result into the file as its golden table.
//
// A record, play or bless asked for while a disk in the drives is still being hashed (a large image,
// hashed on the task queue) waits for the hash instead of holding the interface: its answer says so,
// the status line says what it waits for, and Pump starts it once the hashes are known (its answer
// then goes to onStarted). Stop cancels a waiting request.
//
// States and their changes:
//   Idle      -> Recording (record), Replaying (play, bless), Waiting (either, a disk hash not known yet)
//   Waiting   -> Recording or Replaying (Pump, once the hashes are known), Idle (stop, its start refused)
//   Recording -> Idle (stop)
//   Replaying -> Idle (last frame, disturbed, or the machine gone)
// Play and bless are refused while recording or waiting, record while replaying or waiting.
//
// Owned by the application. UI thread only.

#include "core/debug/ScenarioFile.h"
#include "core/debug/ScenarioPlayer.h"
#include "core/debug/ScenarioRecorder.h"
#include "core/debug/ScenarioRequest.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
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
        // The disk images in the drives now, for the manifest and the machine check; never waits for
        // a hash (one not known yet is left empty).
        std::function<std::vector<ScenarioMedia>()> describeMedia;
        // The names of the disks in the drives whose hashes are still being made (asking starts
        // them); empty member: every hash is known at once.
        std::function<std::vector<std::string>()> pendingMediaHashes;
        // True while a drive is bridged to real hardware; empty: never.
        std::function<bool()> isDriveBridged;
        // Starts the machine with the media in the drives when none runs (a replay or a cold recording
        // asked for without one); false with the reason. Empty member: never.
        std::function<bool(std::string& error)> startMachine;
        // Starts the running machine again from power-on with what it was started with (a cold
        // boot), so that a cold scenario's frame 0 is the first frame after power-on, when it is
        // recorded and whenever it is replayed; false with the reason. Empty member: never.
        std::function<bool(std::string& error)> coldBoot;
        // The frame history lets go of the machine before a replay takes it.
        std::function<void()> releaseMachine;
        std::function<bool()> isPaused;
        std::function<void(bool paused)> setPaused;
        // A hash of the loaded core library, kept in a blessed scenario; empty member: none.
        std::function<std::string()> coreHash;
        // A replay's verdict, once its last frame is done (or it ended early).
        std::function<void(const ScenarioResult&)> onFinished;
        // The answer of a record or play that waited for a disk hash, once it started or was refused.
        std::function<void(const ScenarioResult&)> onStarted;
    };
    // RAM hashes of a blessed golden table and of a replay judged against it are taken every this many frames.
    static constexpr uint64_t kRamHashInterval = 50;

    explicit ScenarioService(Host host) : m_host(std::move(host)) {}

    ScenarioResult Apply(const ScenarioRequest& request);
    // Runs the replay on for about `budget`, or starts a waiting request whose hashes are known now;
    // does nothing without either.
    void Pump(std::chrono::nanoseconds budget);
    // The budget of the next Pump of a host loop that runs one for each frame it draws: `least`, or
    // twice what the loop spent since the last slice ended (drawing the window), up to `most`. Where
    // drawing is slow (software rendering, a busy host) the replay so keeps two thirds of the loop
    // instead of a share that shrinks as the drawing grows. The first slice of a replay is `least`.
    std::chrono::nanoseconds NextSlice(std::chrono::nanoseconds least, std::chrono::nanoseconds most) const;
    static std::chrono::nanoseconds SliceFor(std::chrono::nanoseconds outside, std::chrono::nanoseconds least,
                                             std::chrono::nanoseconds most);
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
    bool IsWaitingForHashes() const { return m_waiting.has_value(); }
    // What a waiting request waits for, as its answer and the status line say it; empty: none waits.
    std::string WaitingLine() const;
    uint64_t ReplayFramesDone() const { return m_player.FramesDone(); }
    uint64_t ReplayFramesTotal() const { return m_player.FramesTotal(); }
    // Seconds since the running replay began; 0 without one.
    double ReplaySeconds() const;
    const std::string& ReplayPath() const { return m_replayPath; }
    // The verdict of the last replay that ended (or that waited for a disk hash and was then
    // refused); empty before one.
    const ScenarioResult& LastReplay() const { return m_lastReplay; }

private:
    ScenarioResult Record(const ScenarioRequest& request, AmigaEmulator* machine);
    ScenarioResult Stop();
    ScenarioResult StartReplay(const ScenarioRequest& request, AmigaEmulator* machine);
    void EndReplay(ScenarioPlayer::Result result);
    // The running machine, started first when none runs and the host can start one; null with the
    // answer to give in `refusal` otherwise.
    AmigaEmulator* MachineToUse(AmigaEmulator* machine, ScenarioResult& refusal);
    // Whether the request must wait for disk hashes; if so it is kept and the answer is in `answer`.
    bool WaitsForHashes(const ScenarioRequest& request, ScenarioResult& answer);
    void StartWaiting();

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
    std::optional<std::chrono::steady_clock::time_point> m_sliceEnd;  // when the last slice of the replay ended
    ScenarioResult m_lastReplay;

    std::optional<ScenarioRequest> m_waiting;  // a record or play kept until the disks' hashes are known
    std::vector<std::string> m_waitingFor;     // the disks it waits for
};

}  // namespace vsl::core
