// The run control of the main menu, the toolbar and the keys. The emulator window steps only a
// paused machine; these pause a running one first, so a step pressed while the machine runs is
// never a silent no-op.

#include "app/Application.h"
#include "app/services/Logger.h"
#include "ui/emulator/EmulatorView.h"

namespace vsl::core {

namespace {

// The emulator window when a machine runs, paused now; null when none runs.
ui::EmulatorView* PausedForStep(ui::EmulatorView* view)
{
    if (view == nullptr || !view->IsRunning()) return nullptr;
    if (!view->IsPaused()) view->TogglePause();
    return view;
}

}  // namespace

void Application::StepFrameEmulator()
{
    if (ui::EmulatorView* view = PausedForStep(m_emulatorView.get())) view->StepFrame();
}

void Application::StepFrameBackEmulator()
{
    if (PausedForStep(m_emulatorView.get()) == nullptr) return;
    const std::string refused = m_frameTimeline.Step(-1);
    if (!refused.empty()) Logger::Log(LogLevel::Info, "Step Frame Back: {}", refused);
}

void Application::StepInstructionEmulator()
{
    if (ui::EmulatorView* view = PausedForStep(m_emulatorView.get())) view->StepInstruction();
}

void Application::StepOverEmulator()
{
    if (ui::EmulatorView* view = PausedForStep(m_emulatorView.get())) view->StepOver();
}

}  // namespace vsl::core
