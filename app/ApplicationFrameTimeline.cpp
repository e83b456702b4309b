// The frame timeline's wiring: its eight callables over the emulator view, the frame-complete
// callback that records each emulated frame, the before-resume hook that hands a browsed frame back to
// the machine, the console's frame-history commands, and the once-a-frame settings and playback step.

#include "app/Application.h"
#include "app/services/Logger.h"
#include "console/ARConsoleView.h"
#include "core/documents/VislSession.h"
#include "servers/http/McpServer.h"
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
        view->GetEmulator().SetOnFrameCompleted([this, view](uint64_t frame) {
            m_debugHarvest.HarvestDisk(&view->GetEmulator());
            m_frameTimeline.RecordFrame(frame);
            if (m_scenarios) m_scenarios->OnFrameComplete(frame);
            ZevrokFrame(frame);
        });
    }
    if (m_console) m_console->SetFrameTimeline(&m_frameTimeline);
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
