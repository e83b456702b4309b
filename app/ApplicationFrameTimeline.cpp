// The frame timeline's wiring: its eight callables over the emulator view, the frame-complete
// callback that records each emulated frame, the before-resume hook that hands a browsed frame back to
// the machine, the console's frame-history commands, the Frame Scrubber's transport, and the
// once-a-frame settings and playback step.

#include "app/Application.h"
#include "app/services/Logger.h"
#include "console/ARConsoleView.h"
#include "core/documents/VislSession.h"
#include "servers/http/McpServer.h"
#include "ui/debugger/DebuggerFrameScrubberView.h"
#include "ui/debugger/DebuggerView.h"
#include "ui/emulator/EmulatorView.h"

#include <algorithm>

namespace vsl::core {

// Sets up the timeline's access to the machine first, then hooks the view's events into the
// timeline, so Init has run before any of those hooks can fire. The callables keep the view
// pointer as read here, so the view has to outlive them, and another view would need this wiring
// again. Without a view the queries answer null or false and the two actions do nothing.
void Application::WireFrameTimeline()
{
    ui::EmulatorView* view = m_emulatorView.get();
    FrameTimelineOps ops;
    ops.machine = [view]() -> AmigaEmulator* { return view ? &view->GetEmulator() : nullptr; };
    ops.isRunning = [view] { return view && view->IsRunning(); };
    ops.isPaused = [view] { return view && view->IsPaused(); };
    ops.setPaused = [view](bool paused) {
        // The view offers only a toggle, so the wanted state is compared first: asking for a pause
        // on a machine that is already paused would otherwise resume it.
        if (view && paused != view->IsPaused()) view->TogglePause();
    };
    ops.stepFrame = [view] {
        if (view) view->StepFrame();
    };
    // The debugger and the server are looked up through the members at each call, so either may be
    // created or dropped after this wiring.
    ops.debuggerOpen = [this] { return m_debugger && m_debugger->IsAnyWindowOpen(); };
    ops.mcpRunning = [this] { return m_mcpServer && m_mcpServer->IsRunning(); };
    m_frameTimeline.Init(std::move(ops), &m_userPreferences);
    if (view) {
        view->SetOnBeforeResume([this] { m_frameTimeline.ReleaseMachine(); });
        // The timeline gets the frame before the debug session and the scenarios hear of it, so
        // whatever those two do in answer comes after the recording call.
        view->GetEmulator().SetOnFrameCompleted([this, view](uint64_t frame) {
            m_debugHarvest.HarvestDisk(&view->GetEmulator());
            m_frameTimeline.RecordFrame(frame);
            m_debugSession.OnEmulatedFrame();
            if (m_scenarios) m_scenarios->OnFrameComplete(frame);
            ZevrokFrame(frame);
        });
        view->GetEmulator().SetOnMemoryWritten([this] { m_frameTimeline.RecordMachineChange(); });
    }
    if (m_console) m_console->SetFrameTimeline(&m_frameTimeline);
    WireScrubberTransport();
}

// Looks the scrubber up once, so the debugger must exist by now; without it no callback is set.
// The callbacks carry the user's actions to the timeline, while UpdateScrubberTransport carries
// its state back.
void Application::WireScrubberTransport()
{
    ui::DebuggerFrameScrubberView* scrubber = m_debugger ? m_debugger->FrameScrubber() : nullptr;
    if (scrubber == nullptr) return;
    // Seek, loop and step answer with an error text that is empty on success. The lambda is copied
    // into each callback that uses it, since those run long after this function has returned.
    const auto report = [](const char* what, const std::string& error) {
        if (!error.empty()) Logger::Log(LogLevel::Info, "{}: {}", what, error);
    };
    scrubber->onSeekFrame = [this, report](uint64_t frame) { report("Frame seek", m_frameTimeline.SeekTo(frame)); };
    scrubber->onSetFrameLoop = [this, report](uint64_t first, uint64_t last) {
        // The pair 0, 0 means "no loop", the same pair UpdateScrubberTransport shows when there is
        // none. A pair such as 0, 5 still goes to SetLoop.
        if (first == 0 && last == 0) {
            m_frameTimeline.ClearLoop();
        } else {
            report("Frame loop", m_frameTimeline.SetLoop(first, last));
        }
    };
    scrubber->onClearTimeline = [this] { m_frameTimeline.Clear(); };
    scrubber->onSetRecording = [this](bool on) {
        const UserPreferences::Preferences& prefs = m_userPreferences.prefs;
        m_frameTimeline.ApplySettings(on, prefs.frameHistoryBudgetMB, prefs.frameHistoryPersistInSession,
                                      prefs.frameHistoryThumbnails, prefs.frameHistoryThumbnailInterval);
        // RunFrameTimeline calls this only while the machine runs, so without the call here the
        // switch would have to wait for a started machine.
        m_frameTimeline.UpdateSettings();
    };
    scrubber->onPlay = [this](bool play) { m_frameTimeline.SetPlaying(play); };
    scrubber->onSetPlayMarks = [this](uint64_t a, uint64_t b) { m_frameTimeline.SetPlayMarks(a, b); };
    scrubber->onStep = [this, report](int direction) { report("Timeline step", m_frameTimeline.Step(direction)); };
    scrubber->onSetDirection = [this](int mode) {
        // Clamping comes before the cast, so 5 becomes 2 and -1 becomes 0, and the enum never gets
        // a value outside that range.
        m_frameTimeline.SetPlayMode(static_cast<FrameTimeline::PlayMode>(std::clamp(mode, 0, 2)));
    };
    scrubber->onSetSpeed = [this](double speed) { m_frameTimeline.SetSpeed(speed); };
    scrubber->onFrameThumbnail = [this](uint64_t frame, std::vector<uint8_t>& pixels, int& width, int& height,
                                        uint64_t& nearest) {
        return m_frameTimeline.GetThumbnail(frame, pixels, width, height, nearest);
    };
}

// Copies the timeline's state into the scrubber's transport. While the window is closed nothing is
// copied, so the fields keep their last values until it opens again.
void Application::UpdateScrubberTransport()
{
    ui::DebuggerFrameScrubberView* scrubber = m_debugger ? m_debugger->FrameScrubber() : nullptr;
    if (scrubber == nullptr || !scrubber->IsOpen()) return;
    ui::DebuggerFrameScrubberView::Transport& t = scrubber->transport;
    t.recording = m_userPreferences.prefs.frameHistoryEnabled;
    // Recording can be switched on and still not be active: a stopped machine or a non-empty
    // waiting text keeps this false.
    t.active = t.recording && m_emulatorView && m_emulatorView->IsRunning() && m_frameTimeline.RecordingWait().empty();
    // Zeroes replace the old range when the timeline has no bounds, so a cleared history does not
    // go on showing its former frames.
    if (!m_frameTimeline.Bounds(t.first, t.last)) t.first = t.last = 0;
    t.position = m_frameTimeline.Position();
    const FrameTimeline::PlaybackState playback = m_frameTimeline.GetPlayback();
    t.playing = playback.playing;
    t.direction = static_cast<int>(playback.playDirection);
    t.speed = playback.playSpeed;
    if (!m_frameTimeline.GetLoop(t.loopStart, t.loopEnd)) t.loopStart = t.loopEnd = 0;
    t.stopReason = m_frameTimeline.StopReason();
}

// Clearing comes before the early return, so a session without a history, or with one that is
// refused, does not keep the frames of the previous machine. A refusal is only logged; the caller
// is not told.
void Application::RestoreFrameHistory(const VislSession& session)
{
    m_frameTimeline.Clear();
    if (!session.hasFrameHistory || session.frameHistory.empty()) return;
    // A history of another machine configuration (another state size) is refused whole.
    if (!m_frameTimeline.RestoreHistory(session.frameHistory.data(), session.frameHistory.size(),
                                        session.snapshot.size()))
        Logger::Log(LogLevel::Warning, "Session restore: the stored frame history could not be read; it is dropped");
}

// Settings are brought up to date before the playback step, so that step already works under them.
// A paused machine still counts as running here, so playback can move while it is paused.
void Application::RunFrameTimeline()
{
    if (!m_emulatorView || !m_emulatorView->IsRunning()) return;
    m_frameTimeline.UpdateSettings();
    m_frameTimeline.AdvancePlayback();
}

}  // namespace vsl::core
