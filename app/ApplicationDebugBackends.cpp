// The debugger's analysis back-ends in the program: the per-frame harvest, the named-state store in
// the profile's "states" folder, the library-call tables, the DOS-call rules checked at every stop and
// the memory searcher's regions, kept in step with the running machine once a frame.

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
    AmigaEmulator& emulator = m_emulatorView->GetEmulator();
    m_debugHarvest.Harvest(&emulator);
    if (!emulator.IsRunning()) {
        if (m_searchRegionsSet) m_memorySearcher.SetRegions({});
        m_searchRegionsSet = false;
        return;
    }
    // The searcher reads the machine's memory in place: its regions follow every change of the layout.
    const uint64_t signature = emulator.GetMemoryRegionsSignature();
    if (m_searchRegionsSet && signature == m_searchRegionsSignature) return;
    std::vector<MemorySearcher::Region> regions;
    for (const AmigaEmulator::MemoryRegion& region : emulator.GetMemoryRegions())
        if (region.host != nullptr && region.size != 0)
            regions.push_back({region.host, region.base, region.size, region.name});
    m_memorySearcher.SetRegions(std::move(regions));
    m_searchRegionsSignature = signature;
    m_searchRegionsSet = true;
}

void Application::DebugBackendsMachineStarted()
{
    m_debugHarvest.OnMachineStarted();
    m_dosBreakpoints.Clear();
    m_searchRegionsSet = false;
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
