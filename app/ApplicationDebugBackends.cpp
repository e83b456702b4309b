// The debugger's analysis back-ends in the program: the per-frame harvest, the named-state store in
// the profile's "states" folder, the library-call tables, the DOS-call rules checked at every stop and
// the memory searcher's regions, kept in step with the running machine once a frame.

#include "app/Application.h"
#include "app/services/Logger.h"
#include "console/ARConsoleView.h"
#include "core/debug/EmulatorMemoryAccess.h"
#include "core/debug/ExecReaders.h"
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
    if (m_dosBreakpoints.Rules().empty() || !m_emulatorView) return false;
    AmigaEmulator& emulator = m_emulatorView->GetEmulator();
    AmigaEmulator::CpuState cpu;
    if (!emulator.GetCpuState(cpu)) return false;
    // A one-shot rule leaves the list when its call counts: the banner names it from this copy.
    const std::vector<DosBreakRule> rules = m_dosBreakpoints.Rules();
    ArMemoryAccess memory;
    BuildEmulatorMemoryAccess(memory, &emulator);
    const DosBreakResult result = m_dosBreakpoints.OnBreak(
        cpu.pc,
        [&cpu](const std::string& name, uint32_t& value) {
            CpuTraceRecord record;
            record.pc = cpu.pc;
            record.sr = cpu.sr;
            record.d = cpu.d;
            record.a = cpu.a;
            return CpuTraceHistory::ReadRegister(record, name, value);
        },
        exec::ReadersOver(memory));
    if (!result.matched) return false;
    if (result.filteredOut) return true;
    const auto rule =
        std::find_if(rules.begin(), rules.end(), [&](const DosBreakRule& r) { return r.id == result.ruleId; });
    const std::string library = rule == rules.end() ? "?" : rule->library;
    const std::string function = rule == rules.end() ? "?" : rule->function;
    const std::string banner = result.value.empty()
                                   ? fmt::format("*** {}/{}() ***", library, function)
                                   : fmt::format("*** {}/{}(\"{}\") ***", library, function, result.value);
    Logger::Log(LogLevel::Info, "{}", banner);
    if (m_console) m_console->AddOutputLine(banner);
    return false;
}

}  // namespace vsl::core
