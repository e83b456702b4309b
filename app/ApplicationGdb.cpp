// The application's side of the GDB server: the breakpoint registry's link to the machine, the
// target record, the emulator window's stop hooks and the server's turn in each frame.

#include "app/Application.h"
#include "app/GdbTargetWiring.h"
#include "app/LaunchOptions.h"
#include "app/services/Logger.h"
#include "core/debug/BreakpointMachineLink.h"
#include "ui/emulator/EmulatorView.h"

#include <GLFW/glfw3.h>

namespace vsl::core {

namespace {

constexpr std::chrono::microseconds kGdbPumpBudget{6000};

}  // namespace

BreakpointMachine Application::MakeBreakpointLink()
{
    BreakpointMachine machine = MakeBreakpointMachine(
        [this]() -> AmigaEmulator* { return m_emulatorView ? &m_emulatorView->GetEmulator() : nullptr; });
    machine.stopWasBreak = [this] { return m_emulatorView && m_emulatorView->LastStopWasBreak(); };
    return machine;
}

void Application::SetupGdbServer()
{
    m_gdbTarget = std::make_unique<GdbTargetWiring>(m_emulatorView.get(), &m_breakpointRegistry);
    m_gdbTarget->SetFrameTimeline(&m_frameTimeline);
    m_gdbTarget->SetCompiledProgram(&m_compiledProgram);
    m_gdbTarget->SetLineCoverage([this](const std::string& file, uint32_t line, uint64_t frame) {
        return LineCoverageAnswer(file, line, frame);
    });
    // A step the network thread answers itself, holding the paused machine: the tools' copy goes
    // first, and once GDB is quiet a frame shows the new state.
    m_gdbTarget->SetBeforeChange([this] { WithdrawMachineReads(); });
    m_gdbServer.SetOnChangedHere([] { glfwPostEmptyEvent(); });
    m_gdbServer.SetTargetOps(m_gdbTarget->MakeOps(&m_gdbServer));
    // A paused machine draws frames only on events; a packet for the UI thread is one.
    m_gdbServer.SetOnPacketQueued([] { glfwPostEmptyEvent(); });
    // A packet the UI thread answers may change the machine: the tools' copy of it goes first.
    m_gdbServer.SetBeforeQueuedPacket([this] { WithdrawMachineReads(); });
    // The emulator view's stop hooks are set once, by WireDebugger, and tell GDB from there.
    const UserPreferences::Preferences& prefs = m_userPreferences.prefs;
    const std::optional<int32_t> commandLinePort = GetLaunchOptions().gdbPort;
    if (!prefs.gdbEnabled && !commandLinePort) return;
    const int port = commandLinePort ? *commandLinePort : prefs.gdbPort;
    if (!m_gdbServer.Start(port))
        Logger::Log(LogLevel::Warning, "GdbServer: could not start - {}", m_gdbServer.LastError());
}

void Application::RunFrameGdb()
{
    if (m_gdbTarget) m_gdbTarget->BeforeMachineFrame(m_gdbServer, kGdbPumpBudget);
    // A reverse move goes on in the next frame, which a paused machine draws only on an event.
    if (m_gdbTarget && m_gdbTarget->ReverseOwed()) glfwPostEmptyEvent();
}

bool Application::ServeGdbBetweenFrames()
{
    if (!m_gdbTarget || !m_gdbServer.IsRunning()) return false;
    const auto now = std::chrono::steady_clock::now();
    if (!m_gdbTarget->ReverseOwed() && !m_gdbServer.WaitForPending(now)) return false;
    // One turn: the packets queued now and one slice of a reverse move.
    WithdrawMachineReads();
    m_gdbTarget->ServeUntil(m_gdbServer, now);
    // The copy is taken holding the machine, which the network thread may step once the gate is open.
    CloseGdbReads();
    PublishMachineReads();
    OpenGdbReads();
    return true;
}

bool Application::GdbWorkWaiting()
{
    if (!m_gdbTarget || !m_gdbServer.IsRunning()) return false;
    return m_gdbTarget->ReverseOwed() || m_gdbServer.WaitForPending(std::chrono::steady_clock::now());
}

bool Application::GdbStepsPausedMachine() const
{
    if (!m_gdbTarget || !m_emulatorView || !m_emulatorView->IsRunning() || !m_emulatorView->IsPaused()) return false;
    return m_gdbServer.AnsweredHereWithin(GdbServer::kQuietBeforeShown) ||
           m_gdbServer.StoppedWithin(GdbServer::kQuietBeforeShown);
}

bool Application::GdbJustStoppedMachine() const
{
    if (!m_gdbTarget || !m_emulatorView || !m_emulatorView->IsRunning() || !m_emulatorView->IsPaused()) return false;
    return m_gdbServer.IsClientConnected() && m_gdbServer.StoppedWithin(GdbServer::kQuietBeforeShown);
}

bool Application::GdbReverseOwed() const
{
    return m_gdbTarget && m_gdbTarget->ReverseOwed();
}

void Application::CloseGdbReads()
{
    if (m_gdbTarget) m_gdbTarget->CloseReads();
}

void Application::OpenGdbReads()
{
    if (m_gdbTarget) m_gdbTarget->OpenReads();
}

}  // namespace vsl::core
