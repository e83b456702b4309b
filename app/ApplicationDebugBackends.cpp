// The debugger's analysis back-ends in the program: the per-frame harvest, the named-state store in
// the profile's "states" folder, the library-call tables, the DOS-call rules checked at every stop, kept
// in step with the running machine once a frame (the memory searcher's regions follow it in
// ApplicationMemoryFind.cpp).

#include "app/Application.h"
#include "app/services/Logger.h"
#include "console/ARConsoleView.h"
#include "core/debug/DosBreakStop.h"
#include "core/settings/ProfilePath.h"
#include "ui/emulator/EmulatorView.h"

namespace vsl::core {

void Application::WireDebugBackends()
{
    m_stateStore = std::make_unique<EmulatorStateStore>(ProfilePath("states"));
    // Frames are never numbered across a state load: the recorded ones belong to the machine before it.
    // The emulator window's line says what the machine now is, not a save that came before, whether
    // the menu, the console or a tool loaded the state.
    m_stateStore->SetOnStateLoaded([this](const std::string& name) {
        m_frameTimeline.Clear();
        if (m_emulatorView) m_emulatorView->ShowNotice("State '" + name + "' loaded");
    });
    if (!m_libraryCalls.LoadNameTables("assets/amiga_lvos.json"))
        Logger::Log(LogLevel::Warning, "MCP: assets/amiga_lvos.json not loaded — trace_library_calls will only see "
                                       "functions listed in amiga_lvo_args.json");
    if (!m_libraryCalls.LoadArgTables("assets/amiga_lvo_args.json"))
        Logger::Log(LogLevel::Warning,
                    "MCP: assets/amiga_lvo_args.json not loaded — library calls will trace without decoded arguments");
}

void Application::DebugBackendsFrame()
{
    if (!m_emulatorView) return;
    m_debugHarvest.Harvest(&m_emulatorView->GetEmulator());
}

void Application::DebugBackendsMachineStarted()
{
    m_debugHarvest.OnMachineStarted();
    // The rules go with the machine they were resolved in, and so do the breakpoints on their entries:
    // left behind, one would stop the new machine at a library entry with no rule to explain it.
    for (const DosBreakRule& rule : m_dosBreakpoints.Rules())
        if (rule.entryPc != 0) m_breakpointRegistry.RemoveEntryAt(rule.entryPc, "PC");
    m_dosBreakpoints.Clear();
}

bool Application::ConsumeDosBreak()
{
    if (!m_emulatorView) return false;
    const DosBreakStop stop = DecideDosBreak(m_dosBreakpoints, m_emulatorView->GetEmulator());
    if (stop.swallow) return true;
    if (!stop.banner.empty()) {
        Logger::Log(LogLevel::Info, "{}", stop.banner);
        if (m_console) m_console->AddOutputLine(stop.banner);
    }
    return false;
}

}  // namespace vsl::core
