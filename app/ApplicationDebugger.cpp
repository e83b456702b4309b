// The debugger's windows in the program: the container built over the emulator view, the emulator
// view's stops handed to it (a log-only watch lets the machine run on; any other break stops it and
// reaches the breakpoint registry and the Disassembly window), and its upkeep once a frame.

#include "app/Application.h"
#include "app/GdbTargetWiring.h"
#include "app/LaunchOptions.h"
#include "ui/debugger/DebuggerView.h"
#include "ui/emulator/EmulatorView.h"

#include <filesystem>

namespace vsl::core {

void Application::WireDebugger()
{
    UserPreferences::Preferences& prefs = m_userPreferences.prefs;
    // The labels and comments live beside the profile's other files, else in the program's folder.
    const std::filesystem::path profile = GetLaunchOptions().profileDir;
    const std::string annotations =
        (profile.empty() ? std::filesystem::path("memory_annotations.json") : profile / "memory_annotations.json")
            .string();
    m_debugger = std::make_unique<ui::DebuggerView>(m_emulatorView.get(), m_views, m_breakpointRegistry,
                                                    &prefs.showDebugCpu, &prefs.showDebugDisassembly, annotations);
    ui::EmulatorView& view = *m_emulatorView;
    // One registry serves the windows and the GDB server, and one pair of hooks tells both of a stop.
    view.SetOnBreakCheck([this] { return m_breakpointRegistry.ConsumeLogModeBreak(); });
    view.SetOnDebugStop([this] {
        if (m_debugger)
            m_debugger->NotifyDebugBreak();
        else
            m_breakpointRegistry.OnDebugBreak();
        if (m_gdbTarget) m_gdbTarget->NotifyStopped(m_gdbServer);
    });
    view.SetOnMachineStarted([this] {
        if (m_debugger) m_debugger->NotifyEmulatorReset();
    });
}

void Application::DrawDebugger()
{
    if (!m_debugger) return;
    m_debugger->Draw();
    if (!m_documentDump.Enabled()) return;
    m_documentDump.UpdateNamed("disassembly.txt", m_debugger->DescribeDisassembly());
    m_documentDump.UpdateNamed("cpu.txt", m_debugger->DescribeCpu());
    m_documentDump.UpdateNamed("debugger_menu.txt", ui::DebuggerView::DescribeMenu());
}

}  // namespace vsl::core
