// The compile-and-run target in the program: a run request from the HTTP API launches the hunk file,
// loads the ELF beside it and, when asked, stops at the program's first instruction; once a frame
// the stop-on-entry service runs and the run state goes to the API; the MCP host's source-level
// members and GDB's source monitor commands answer from it.

#include "app/Application.h"
#include "app/GdbTargetWiring.h"
#include "app/services/Logger.h"
#include "core/debug/CoreOptionSetter.h"
#include "core/debug/FunctionSymbolTable.h"
#include "core/debug/SegListResolver.h"
#include "core/debug/SourceLevelAnswers.h"
#include "core/disk/AdfHandler.h"
#include "core/disk/DiskDocument.h"
#include "core/launch/HostExecutableLauncher.h"
#include "core/launch/PathText.h"
#include "core/settings/AtomicFile.h"
#include "mcp_tools/McpHost.h"
#include "servers/http/VislantoHttpServer.h"
#include "ui/debugger/DebuggerDisassemblyView.h"
#include "ui/debugger/DebuggerView.h"
#include "ui/emulator/EmulatorView.h"

#include <fmt/format.h>

#include <algorithm>

namespace vsl::core {

void Application::WireCompiledProgram()
{
    ProgramMachine machine;
    machine.emulator = [this]() -> AmigaEmulator* { return m_emulatorView ? &m_emulatorView->GetEmulator() : nullptr; };
    machine.isPaused = [this] { return m_emulatorView && m_emulatorView->IsPaused(); };
    machine.isRunning = [this] { return m_emulatorView && m_emulatorView->IsRunning(); };
    machine.pause = [this] {
        if (m_emulatorView && m_emulatorView->IsRunning() && !m_emulatorView->IsPaused()) m_emulatorView->TogglePause();
    };
    machine.runExecutable = [this](const std::vector<uint8_t>& bytes, const std::string& name, std::string& error) {
        return m_emulatorView && m_emulatorView->RunExecutable(bytes, name, error);
    };
    m_compiledProgram.Init(std::move(machine), [this](const ProgramRunState& state) {
        if (!m_httpServer) return;
        VislantoRunState published;
        published.sectionMap = state.sectionMap;
        published.programLoaded = state.programLoaded;
        published.segments = state.segments;
        published.paused = state.paused;
        published.running = state.running;
        published.requestId = state.runId;
        published.droppedBreakpoints = state.droppedBreakpoints;
        m_httpServer->PublishRunState(published);
    });
    m_debugSession.Init(&m_compiledProgram, &m_breakpointRegistry, [this] {
        if (m_debugger)
            m_debugger->NotifyDebugBreak();
        else
            m_breakpointRegistry.OnDebugBreak();
        m_gdbServer.NotifyStopped(GdbPacketHandler::Stopped, 0);
    });
}

void Application::HandleRunRequest(const std::string& program, uint64_t requestId, bool stopOnEntry, bool focus)
{
    Logger::Log(LogLevel::Info, "Vislanto run: launch request {} for {}{}", requestId, program,
                stopOnEntry ? " (stop on entry)" : "");
    std::string error;
    if (!m_emulatorView || !CompiledProgram::CheckRunTarget(program, RunMachineNow(), error)) {
        if (error.empty()) error = "no emulator";
        Logger::Log(LogLevel::Error, "HTTP API: run of {} refused: {}", program, error);
        if (m_httpServer) m_httpServer->ReportRunFailure(requestId, error);
        ShowError("The program sent to run was refused:\n" + error);
        return;
    }
    // The earlier launch's stop-on-entry would catch this program's loading: it goes first.
    m_debugSession.AbandonStopOnEntry("a new program was launched");
    // PC breakpoints in the old build's code where the new build has other instructions would stop
    // inside them: they go, and the status names them.
    std::vector<uint32_t> addresses;
    for (const PcBreakpointInfo& breakpoint : m_breakpointRegistry.ListPcBreakpoints())
        addresses.push_back(breakpoint.address);
    std::vector<uint32_t> dropped = m_compiledProgram.ChangedInstructions(addresses, program);
    Logger::Log(LogLevel::Info, "Vislanto run: {} of {} PC breakpoints lie in code the new build changed",
                dropped.size(), addresses.size());
    for (uint32_t address : dropped) {
        m_breakpointRegistry.RemoveEntryAt(address, "PC");
        Logger::Log(LogLevel::Info,
                    "Vislanto run: dropped the breakpoint at ${:08X}: the new build has other code there", address);
    }
    m_compiledProgram.SetDroppedBreakpoints(std::move(dropped));
    if (!m_emulatorView->RunCompiledProgram(program, m_userPreferences.prefs.vislantoLaunchMode, error)) {
        Logger::Log(LogLevel::Error, "HTTP API: run of {} failed: {}", program, error);
        if (m_httpServer) m_httpServer->ReportRunFailure(requestId, error);
        ShowError(error);
        return;
    }
    m_compiledProgram.LoadDebugInfo(program);
    m_compiledProgram.BeginWaitForLoad(requestId);
    const AmigaEmulator& started = m_emulatorView->GetEmulator();
    m_runCrashWatch.Start(requestId, {started.GetBusResets(), started.GetCpuFaults()});
    m_runCrashFromFloppy = m_userPreferences.prefs.vislantoLaunchMode == "bootable_adf";
    if (stopOnEntry) m_debugSession.ArmStopOnEntry(program);
    // The build script asked to see the program: the workbench comes in front of the editor.
    if (focus) FocusWindow();
}

void Application::WatchRunCrash()
{
    if (!m_runCrashWatch.Active() || !m_emulatorView || !m_emulatorView->IsRunning()) return;
    AmigaEmulator& emulator = m_emulatorView->GetEmulator();
    const std::optional<std::string> crash = m_runCrashWatch.Update({emulator.GetBusResets(), emulator.GetCpuFaults()});
    if (!crash) return;
    // The reboot under way would start the program again from its boot volume: it does not.
    std::string why;
    if (!HostExecutableLauncher::RetireStartupSequence(emulator.GetLaunchWorkspace(), why))
        Logger::Log(LogLevel::Warning, "Vislanto run: the boot folder still starts the program: {}", why);
    if (m_runCrashFromFloppy) m_emulatorView->EjectDrive(0);
    const uint64_t requestId = m_runCrashWatch.RequestId();
    Logger::Log(LogLevel::Error, "Vislanto run: request {} failed: {}", requestId, *crash);
    if (m_httpServer) m_httpServer->ReportRunFailure(requestId, *crash);
    ShowError("The program sent to run failed:\n" + *crash);
}

CompiledProgram::RunMachine Application::RunMachineNow() const
{
    CompiledProgram::RunMachine machine;
    if (!m_emulatorView) return machine;
    const AmigaEmulator& emulator = m_emulatorView->GetEmulator();
    machine.model = emulator.GetModel();
    machine.cpu = ProgramCpuCheck::MachineCpu(machine.model, emulator.ResolveCoreVariable("puae_cpu_model"));
    return machine;
}

namespace {

constexpr size_t kMostOpenedPrograms = 256;

bool BeginsWithHunkHeader(const std::string& bytes)
{
    return bytes.size() >= 4 && uint8_t(bytes[0]) == 0x00 && uint8_t(bytes[1]) == 0x00 && uint8_t(bytes[2]) == 0x03 &&
           uint8_t(bytes[3]) == 0xF3;
}

// The hunk files on a volume, by their paths on it, depth first.
void CollectVolumePrograms(const AdfHandler& volume, const FileNode& folder, const std::string& prefix,
                           std::vector<CompiledProgram::NamedExecutable>& programs)
{
    for (const FileNode& node : folder.children) {
        if (programs.size() >= kMostOpenedPrograms) return;
        if (node.isDeleted || node.link != LinkKind::None) continue;
        const std::string path = prefix.empty() ? node.name : prefix + "/" + node.name;
        if (node.isDirectory) {
            CollectVolumePrograms(volume, node, path, programs);
            continue;
        }
        if (node.size < 4 || node.size > CompiledProgram::kMaxExecutableBytes) continue;
        const std::string bytes = volume.ReadFileContent(node.headerBlock);
        if (!BeginsWithHunkHeader(bytes)) continue;
        programs.push_back({path, std::vector<uint8_t>(bytes.begin(), bytes.end())});
    }
}

}  // namespace

void Application::LoadOpenedDebugInfo(const std::string& path, const DiskDocument& document)
{
    const bool haveElf = DebugSymbols::FindSiblingElf(path).has_value();
    std::vector<CompiledProgram::NamedExecutable> programs;
    // A hunk file opened as it is, else the programs on the disk it holds.
    std::vector<uint8_t> file;
    std::string error;
    if (ReadRegularFile(pathtext::FromUtf8(path), CompiledProgram::kMaxExecutableBytes, file, nullptr, error) &&
        BeginsWithHunkHeader(std::string(file.begin(), file.begin() + std::min<size_t>(file.size(), 4)))) {
        programs.push_back({path, std::move(file)});
    } else if (haveElf && document.kind == DocumentKind::DiskImage && document.adf.HasFileSystem()) {
        CollectVolumePrograms(document.adf, document.adf.GetFileTree(), std::string(), programs);
    }
    if (haveElf && m_compiledProgram.LoadSiblingDebugInfo(path, programs)) return;
    // Without debug information a hunk file's own symbols name its functions.
    if (programs.size() == 1 && programs.front().name == path) m_compiledProgram.LoadHunkSymbols(programs.front());
}

void Application::CompiledProgramFrame()
{
    m_debugSession.ServiceStopOnEntry();
    m_compiledProgram.PublishRunState();
    WatchRunCrash();
    // Once the program is placed, the profile names its functions and the call stack its frames.
    const ElfHunkMap& map = m_compiledProgram.HunkMap();
    const DebugSymbols* symbols = m_compiledProgram.Symbols();
    // The translation of this frame: the relocated map, else the first segment of the running
    // program (walked only while there are lines to translate and no map places them).
    const ActiveDebugInfo info = m_compiledProgram.Resolve({});
    m_sourceContext.symbols = info.symbols;
    m_sourceContext.lines = info.lines;
    m_sourceContext.inlines = info.inlines;
    m_sourceContext.frames = info.frames;
    m_sourceContext.hunkMap = map.relocated ? &map : nullptr;
    m_sourceContext.segments = info.lines != nullptr && !map.relocated ? m_compiledProgram.RunningProgramSegments()
                                                                       : std::vector<AmigaSegment>{};
    const uint64_t generation = m_compiledProgram.Generation();
    if (!m_debugger || generation == m_symbolsShownFor) return;
    m_symbolsShownFor = generation;
    // The Disassembly window's source: the line table, read where the program runs once it is placed.
    const SourceDebugContext* context = &m_sourceContext;
    m_debugger->Disassembly().SetSourceDebugInfo(
        m_compiledProgram.Lines(), [context](uint32_t runtime) { return context->ToLink(runtime); },
        [context](uint32_t link) { return context->ToRuntime(link); }, m_compiledProgram.ElfPath());
    m_debugger->SetCallFrameTables({info.frames, info.symbols, info.lines, info.inlines,
                                    [context](uint32_t runtime) { return context->ToLink(runtime); }});
    m_debugger->SetSymbolsPath(symbols != nullptr ? m_compiledProgram.ElfPath() : std::string());
    if (symbols == nullptr && !m_compiledProgram.HunkSymbolSegments().empty()) {
        FunctionSymbolTable table;
        table.SetSymbols(m_compiledProgram.HunkSymbols());
        m_debugger->SetFunctionSymbols(std::move(table), m_compiledProgram.HunkSymbolSegments());
        return;
    }
    if (symbols == nullptr || !map.relocated) return;
    std::vector<AmigaSegment> segments;
    for (const MappedSection& section : map.sections)
        if (section.placed) segments.push_back({section.runtimeAddress, section.size});
    if (segments.empty()) return;
    std::vector<SegmentSymbol> list;
    for (const FunctionSymbol& function : symbols->symbols()) {
        const std::optional<uint32_t> runtime = map.ToRuntime(function.address);
        if (!runtime || *runtime < segments.front().start) continue;
        list.push_back({function.name, *runtime - segments.front().start, function.size, function.address});
    }
    FunctionSymbolTable table;
    table.SetSymbols(std::move(list));
    m_debugger->SetFunctionSymbols(std::move(table), std::move(segments));
}

nlohmann::json Application::LineCoverageAnswer(const std::string& path, uint32_t line, uint64_t frame)
{
    return SourceLevelAnswers::LineCoverage(m_compiledProgram, GetActiveDebugInfo(), &m_debugHarvest.TraceHistory(),
                                            path, line, frame);
}

void Application::FillSourceLevelHooks(McpHost& host)
{
    host.debugSymbolsInfo = [this] {
        DebugSymbolsInfo info;
        const ActiveDebugInfo active = GetActiveDebugInfo();
        if (active.symbols == nullptr) return info;
        info.loaded = true;
        info.path = m_compiledProgram.ElfPath();
        info.functionCount = uint32_t(active.symbols->symbols().size());
        return info;
    };
    host.attachSymbols = [this](const std::string& elf, const std::map<std::string, uint32_t>& addresses) {
        return SourceLevelAnswers::AttachSymbols(m_compiledProgram, elf, addresses);
    };
    host.resolveSourceLine = [this](const std::string& path, uint32_t line, bool stmtOnly) {
        return SourceLevelAnswers::ResolveSourceLine(m_compiledProgram, GetActiveDebugInfo(), path, line, stmtOnly);
    };
    host.lineCoverage = [this](const std::string& path, uint32_t line, uint64_t frame) {
        return LineCoverageAnswer(path, line, frame);
    };
    host.setCoreOption = [this](const std::string& key, const std::string& value, bool persist) {
        return CoreOptionSetter::Set(m_emulatorView ? &m_emulatorView->GetEmulator() : nullptr, &m_userPreferences, key,
                                     value, persist);
    };
}

}  // namespace vsl::core
