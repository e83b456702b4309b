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

namespace vsl::core {

void Application::WireFrameTimeline()
{
    ui::EmulatorView* view = m_emulatorView.get();
    FrameTimelineOps ops;
    ops.machine = [view]() -> AmigaEmulator* { return view ? &view->GetEmulator() : nullptr; };
    ops.isRunning = [view] { return view && view->IsRunning(); };
    ops.isPaused = [view] { return view && view->IsPaused(); };
    ops.setPaused = [view](bool paused) {
        if (view && paused != view->IsPaused()) view->TogglePause();
    };
    ops.stepFrame = [view] {
        if (view) view->StepFrame();
    };
    ops.debuggerOpen = [this] { return m_debugger && m_debugger->IsAnyWindowOpen(); };
    ops.mcpRunning = [this] { return m_mcpServer && m_mcpServer->IsRunning(); };
    m_frameTimeline.Init(std::move(ops), &m_userPreferences);
    if (view) {
        view->SetOnBeforeResume([this] { m_frameTimeline.ReleaseMachine(); });
        view->GetEmulator().SetOnFrameCompleted([this](uint64_t frame) {
            m_frameTimeline.RecordFrame(frame);
            if (m_scenarios) m_scenarios->OnFrameComplete(frame);
            ZevrokFrame(frame);
        });
    }
    if (m_console) m_console->SetFrameTimeline(&m_frameTimeline);
    WireScrubberTransport();
}

void Application::WireScrubberTransport()
{
    ui::DebuggerFrameScrubberView* scrubber = m_debugger ? m_debugger->FrameScrubber() : nullptr;
    if (scrubber == nullptr) return;
    const auto report = [](const std::string& error) {
        if (!error.empty()) Logger::Log(LogLevel::Warning, "Frame history: {}", error);
    };
    scrubber->onSeekFrame = [this, report](uint64_t frame) { report(m_frameTimeline.SeekTo(frame)); };
    scrubber->onStep = [this, report](int direction) { report(m_frameTimeline.Step(direction)); };
    scrubber->onPlay = [this](bool play) { m_frameTimeline.SetPlaying(play); };
    scrubber->onSetRecording = [this](bool on) { m_userPreferences.prefs.frameHistoryEnabled = on; };
}

void Application::UpdateScrubberTransport()
{
    ui::DebuggerFrameScrubberView* scrubber = m_debugger ? m_debugger->FrameScrubber() : nullptr;
    if (scrubber == nullptr || !scrubber->IsOpen()) return;
    ui::DebuggerFrameScrubberView::Transport& t = scrubber->transport;
    t.available = m_emulatorView && m_emulatorView->IsRunning();
    t.recording = m_userPreferences.prefs.frameHistoryEnabled;
    if (!m_frameTimeline.Bounds(t.first, t.last)) t.first = t.last = 0;
    t.position = m_frameTimeline.Position();
    t.playing = m_frameTimeline.GetPlayback().playing;
    t.wait = t.available ? m_frameTimeline.RecordingWait() : std::string();
}

void Application::RestoreFrameHistory(const VislSession& session)
{
    m_frameTimeline.Clear();
    if (!session.hasFrameHistory || session.frameHistory.empty()) return;
    // A history of another machine configuration (another state size) is refused whole.
    if (!m_frameTimeline.RestoreHistory(session.frameHistory.data(), session.frameHistory.size(),
                                        session.snapshot.size()))
        Logger::Log(LogLevel::Warning, "Session restore: the stored frame history could not be read; it is dropped");
}

void Application::RunFrameTimeline()
{
    if (!m_emulatorView || !m_emulatorView->IsRunning()) return;
    m_frameTimeline.UpdateSettings();
    m_frameTimeline.AdvancePlayback();
}

}  // namespace vsl::core
