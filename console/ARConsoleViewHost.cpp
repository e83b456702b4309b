// The console's host record: the machine-generic members over the emulator window and the breakpoint
// registry, the window's hooks, and members that ask the emulator, the disassembler and the register
// tables directly. Every callable reaches the window's current emulator on each call, so it follows a
// machine that is stopped, restarted or replaced.

#include "console/ARConsoleView.h"
#include "console/ConsoleAudioHooks.h"
#include "console/ConsoleFrameHistoryHooks.h"
#include "console/ConsoleMachineHooks.h"
#include "console/ConsoleMediaHooks.h"
#include "console/ConsolePortHooks.h"
#include "core/debug/ArMemoryAccess.h"
#include "core/debug/CopperDisassembler.h"
#include "core/debug/DebugFrameHarvest.h"
#include "core/debug/EmulatorMemoryAccess.h"
#include "core/debug/EmulatorStateOperations.h"
#include "core/debug/LogSnapshots.h"
#include "core/debug/SegListResolver.h"
#include "core/debug/UaeAssembler.h"
#include "core/launch/UaeConfigBuilder.h"
#include "core/settings/ProfilePath.h"
#include "emulator/DebugRecords.h"
#include "ui/debugger/BitplaneTraceRegions.h"
#include "ui/debugger/WireEmulatorHostHooks.h"
#include "ui/drives/HardDriveSetup.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/menu/HostPathDialog.h"

#include <imgui.h>

#include <fmt/format.h>

#include <cctype>

namespace vsl::ui {

void ARConsoleView::BuildInterpreter()
{
    core::ArHost host;
    WireEmulatorHostHooks(host, m_emulatorView, m_breakpoints);
    EmulatorView* view = m_emulatorView;
    const auto emulator = [view]() -> AmigaEmulator* {
        return view != nullptr && view->IsRunning() ? &view->GetEmulator() : nullptr;
    };

    host.NotifyDebuggerChanged = [this] {
        if (onStateChanged) onStateChanged();
    };
    // The document's window comes forward as it opens; the keyboard comes back to the console, where
    // the user typed, on the next frame (not for a line a caller captures, which nobody typed here).
    host.LoadDocument = [this](const std::string& path, bool force, std::shared_ptr<const platform::UniqueFd> opened,
                               std::string& failure) {
        const bool loaded = onLoadDocument ? onLoadDocument(path, force, std::move(opened), failure) : false;
        if (m_capture == nullptr) Focus();
        return loaded;
    };
    host.getFileFolder = [this] { return FileFolder(); };
    host.PickOpenFile = [this] { return PickHostFile(core::HostPathRequest::Kind::OpenFile); };
    host.PickSaveFile = [this] { return PickHostFile(core::HostPathRequest::Kind::SaveFile); };
    host.GetRecentFiles = [this] { return onGetRecentFiles ? onGetRecentFiles() : std::vector<std::string>(); };
    host.runScenario = [this](const core::ScenarioRequest& request) {
        return onScenario ? onScenario(request) : core::ScenarioResult{false, "Error: scenario recording unavailable"};
    };
    host.StartEmulator = [this] {
        if (onStartEmulator) onStartEmulator();
    };
    host.StopEmulator = [view] {
        if (view != nullptr && view->IsRunning()) view->Stop();
    };

    host.GetCpuState = [emulator](core::ArCpuState& cpu) {
        AmigaEmulator* machine = emulator();
        AmigaEmulator::CpuState state;
        if (machine == nullptr || !machine->GetCpuState(state)) return false;
        cpu.d = state.d;
        cpu.a = state.a;
        cpu.pc = state.pc;
        cpu.sr = state.sr;
        return true;
    };
    host.GetCpuExtendedState = [emulator](core::CpuExtendedState& state) {
        AmigaEmulator* machine = emulator();
        return machine != nullptr && machine->GetCpuExtState(state);
    };
    host.SetRegister = [emulator](const std::string& name, uint32_t value) {
        AmigaEmulator* machine = emulator();
        if (machine == nullptr) return false;
        std::string upper = name;
        for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
        std::string output;
        return machine->ExecuteDebugCommand(fmt::format("r {} {:x}", upper, value), output);
    };
    host.DisassembleOne = [this](uint32_t address, core::Disassembler::Line& line) {
        return m_disassembler.DisassembleOne(address, line);
    };
    host.RunCoreDebugCommand = [emulator](const std::string& command, std::string& output) {
        AmigaEmulator* machine = emulator();
        return machine != nullptr && machine->ExecuteDebugCommand(command, output);
    };
    host.ClearWatchpoints = [this] {
        if (m_breakpoints == nullptr) return;
        for (const char* type : {"Read", "Write", "R+W"}) m_breakpoints->ClearAllByType(type);
    };
    host.GetCopperListAddress = [emulator](int list, uint32_t& address) {
        AmigaEmulator* machine = emulator();
        core::Custom custom;
        if (machine == nullptr || !machine->GetCustomRegisters(custom)) return false;
        const size_t high = list == 1 ? 0x080 / 2 : 0x084 / 2;
        address = uint32_t(custom.regs[high] & 0xFF) << 16 | custom.regs[high + 1];
        return true;
    };
    host.DisassembleCopperInstruction = [this](uint16_t first, uint16_t second) {
        const core::CopperInstruction instruction =
            core::CopperDisassembler::Disassemble(first, second, m_tables.Json());
        return instruction.description.empty() ? instruction.mnemonic
                                               : instruction.mnemonic + " " + instruction.description;
    };
    host.CustomRegisterName = [this](uint32_t address) { return m_tables.Name(address); };
    host.CustomRegisterDescription = [this](uint32_t address) { return m_tables.Description(address); };
    host.GetRegisterBitFields = [this](uint32_t address) { return m_tables.BitFields(address); };
    // The masks belong to the emulator, not to one run: set while stopped, they apply at the next start.
    host.getDisplayMasks = [view] {
        return view != nullptr ? view->GetEmulator().GetDisplayMasks() : core::DisplayMasks{};
    };
    host.setDisplayMasks = [view](const core::DisplayMasks& masks) {
        if (view != nullptr) view->GetEmulator().SetDisplayMasks(masks);
    };
    host.getCustomRegisters = [emulator](core::Custom& custom) {
        AmigaEmulator* machine = emulator();
        return machine != nullptr && machine->GetCustomRegisters(custom);
    };
    host.getShownDisplayRegisters = [emulator](core::Custom& custom, std::string& from) {
        AmigaEmulator* machine = emulator();
        if (machine == nullptr || !machine->GetCustomRegisters(custom)) return false;
        custom = ui::BitplaneTraceRegions::ShownRegisters(*machine, custom, from);
        return true;
    };
    host.GetAppVersion = [] { return std::string("0.9.3"); };
    host.GetCoreVersion = [emulator] {
        AmigaEmulator* machine = emulator();
        return machine == nullptr ? std::string() : machine->GetCoreVersion();
    };
    host.Assembler = std::make_shared<core::UaeAssembler>(
        [emulator](const std::string& line, unsigned int address, unsigned short* words, int capacity) {
            AmigaEmulator* machine = emulator();
            return machine == nullptr ? -2 : machine->Assemble(line, address, words, capacity);
        });
    host.memoryAnnotations = m_annotations;
    WireRunHooks(host);
    WireHardDriveHooks(host);
    WireStateHooks(host);
    WireConsoleFrameHistoryHooks(host, m_frameTimeline);
    WireTrapAndDiskHooks(host);
    WireConsoleAudioHooks(host, m_emulatorView);
    host.memoryLocks = m_memoryLocks;
    // The running program's segments, read from the machine as the segment tool reads them.
    host.getActiveSegments = [emulator]() -> std::vector<core::AmigaSegment> {
        AmigaEmulator* machine = emulator();
        if (machine == nullptr || !machine->IsRunning()) return {};
        core::ArMemoryAccess memory;
        BuildEmulatorMemoryAccess(memory, machine);
        return core::SegListResolver::ResolveActiveProcess(
            [&memory](uint32_t address, bool& ok) { return memory.ReadLong(address, &ok); },
            [&memory](uint32_t address, bool& ok) { return memory.ReadByte(address, &ok); });
    };
    host.hasProtectionHooks = [emulator] {
        AmigaEmulator* machine = emulator();
        return machine != nullptr && machine->HasCoreExport("vsl_protect_set");
    };
    WireConsolePortHooks(
        host, m_emulatorView,
        [this](const core::SerialPortTarget& target) {
            if (onSerialTargetSet) onSerialTargetSet(target);
        },
        [this](const std::string& path) {
            if (onParallelOutputSet) onParallelOutputSet(path);
        });
    WireConsoleMidiHooks(host, m_emulatorView, [this](int out, int in) {
        if (onMidiDevicesSet) onMidiDevicesSet(out, in);
    });
    WireConsoleMachineHooks(host, m_emulatorView, [this] {
        if (onMachineSettingsChanged) onMachineSettingsChanged();
    });
    WireConsoleMediaHooks(host, m_emulatorView, m_hardDrives);
    host.getOpenDocuments = [this] { return onGetOpenDocuments ? onGetOpenDocuments() : std::vector<std::string>(); };
    host.getOpenDocumentInfo = [this] {
        return onGetOpenDocumentInfo ? onGetOpenDocumentInfo() : std::vector<core::ArHost::DocumentInfo>();
    };
    host.runDocument = [this](size_t index, std::string& refusal) {
        return onRunDocument && onRunDocument(index, refusal);
    };
    host.closeDocument = [this](size_t index) {
        if (onCloseDocument) onCloseDocument(index);
    };
    host.queryLineCoverage = [this](const std::string& file, uint32_t line, uint64_t frame) {
        if (!onLineCoverage) return nlohmann::json{{"error", "line coverage unavailable (no debug info loaded)"}};
        return onLineCoverage(file, line, frame);
    };
    host.hasLineTable = [this] { return !onHasLineTable || onHasLineTable(); };
    if (m_frameHarvest != nullptr && view != nullptr) {
        core::DebugFrameHarvest* harvest = m_frameHarvest;
        host.isTraceHistoryEnabled = [harvest] { return harvest->TraceHistory().IsEnabled(); };
        host.traceHistoryRecords = [harvest] { return uint64_t(harvest->TraceHistory().Size()); };
        host.setTraceHistoryEnabled = [harvest, view](bool on) {
            harvest->SetCpuTraceRecording(&view->GetEmulator(), on);
        };
    }
    if (m_frameHarvest != nullptr) {
        const core::DebugFrameHarvest* harvest = m_frameHarvest;
        host.getDiskLog = [harvest](const core::DiskLogQuery& query) {
            return core::LogSnapshots::MakeDiskLogSnapshot(harvest, query);
        };
        host.getBlitLog = [harvest](size_t limit) { return core::LogSnapshots::MakeBlitLogSnapshot(harvest, limit); };
        host.getRegLog = [this, harvest](size_t limit) {
            return core::LogSnapshots::MakeRegLogSnapshot(
                harvest, limit, [this](uint16_t offset) { return m_tables.Name(0xDFF000u + offset); });
        };
    }
    m_interpreter = std::make_unique<core::ArCommandInterpreter>(&m_memory, std::move(host));
    ConnectInterpreter();
}

// Memory saved and loaded from the console stays in the folder the settings name, by default the
// profile's exports folder.
std::filesystem::path ARConsoleView::FileFolder() const
{
    const std::filesystem::path chosen = onFileFolder ? onFileFolder() : std::filesystem::path();
    return chosen.empty() ? core::GetProfileFolder() / "exports" : chosen;
}

std::optional<std::string> ARConsoleView::PickHostFile(core::HostPathRequest::Kind kind) const
{
    // A line run for a caller that reads its answer must never wait on a dialog on the user's screen.
    if (m_capture != nullptr) return std::nullopt;
    core::HostPathRequest request;
    request.kind = kind;
    // The file commands keep to the console's folder, so the save dialog starts there.
    if (kind == core::HostPathRequest::Kind::SaveFile) {
        const std::filesystem::path folder = FileFolder();
        std::error_code ignored;  // a folder that cannot be made leaves the dialog where it starts
        std::filesystem::create_directories(folder, ignored);
        request.suggestedName = (folder / "memory.bin").string();
    }
    const HostPathDialogResult result = HostPathDialog::Run(request);
    // Keys pressed or released while the dialog had the keyboard must not reach the interface.
    if (ImGui::GetCurrentContext() != nullptr) ImGui::GetIO().ClearInputKeys();
    if (result.answer.status != core::HostPathAnswer::Status::Chosen || result.answer.paths.empty())
        return std::nullopt;
    return result.answer.paths.back();
}

void ARConsoleView::WireRunHooks(core::ArHost& host)
{
    EmulatorView* view = m_emulatorView;
    if (view == nullptr) return;
    const auto emulator = [view]() -> AmigaEmulator* { return view->IsRunning() ? &view->GetEmulator() : nullptr; };
    host.getFrameCount = [view] { return view->GetEmulator().GetTotalFrames(); };
    host.toggleTurbo = [view] { view->ToggleTurbo(); };
    host.isTurbo = [view] { return view->IsTurbo(); };
    host.resetMachine = [view] {
        if (view->IsRunning()) view->Reset();
    };
    host.consumeBootblockHit = [emulator] { return emulator() != nullptr && emulator()->ConsumeBootblockHit(); };
    host.getBootblockEntry = [emulator] { return emulator() != nullptr ? emulator()->BootblockEntry() : 0u; };
    host.consumeExceptionHit = [emulator](int& vector) {
        return emulator() != nullptr && emulator()->ConsumeExceptionHit(vector);
    };
    host.consumeBeamHit = [emulator] { return emulator() != nullptr && emulator()->ConsumeBeamHit(); };
    host.consumeDiskBreakHit = [emulator](core::ArHost::DiskBreakHit& hit) {
        AmigaEmulator::DiskDmaEvent event;
        if (emulator() == nullptr || !emulator()->ConsumeDiskBreakHit(event)) return false;
        hit.isWrite = event.direction == 3;
        hit.drive = event.drive;
        hit.cylinder = event.cylinder;
        hit.side = event.side;
        hit.armingPc = event.pc;
        hit.address = event.startPointer;
        hit.byteCount = uint32_t(event.words) * 2;
        return true;
    };
    host.getLastWatchpointHit = [emulator](core::ArHost::WatchpointHit& hit) {
        AmigaEmulator::MemwatchHit last;
        if (emulator() == nullptr || !emulator()->GetLastMemwatchHit(last)) return false;
        hit = {last.pc, last.address, last.value, last.access, last.size, last.sourceMask};
        return true;
    };
    host.consumeKprintfHit = [emulator](core::KprintfHit& hit) {
        return emulator() != nullptr && emulator()->ConsumeKprintfHit(hit);
    };
    host.kprintfLines = [emulator](size_t count, std::vector<std::string>& lines, uint64_t& total) {
        if (emulator() == nullptr) return false;
        lines = emulator()->GetKprintfStream().Newest(count);
        total = emulator()->GetKprintfStream().Total();
        return true;
    };
    // The trace switch belongs to the emulator, not to one run, like the display masks.
    host.isCpuTraceEnabled = [view] { return view->GetEmulator().IsCpuTraceEnabled(); };
    host.setCpuTraceEnabled = [view](bool enabled) { view->GetEmulator().SetCpuTraceEnabled(enabled); };
    host.getProfileSnapshot = [this](const core::ProfileQuery& query) {
        return onGetProfileSnapshot ? onGetProfileSnapshot(query) : core::ProfileSnapshot{};
    };
    host.getZevrokSession = [this]() -> core::ZevrokSession* {
        return onGetZevrokSession ? onGetZevrokSession() : nullptr;
    };
}

void ARConsoleView::WireHardDriveHooks(core::ArHost& host)
{
    HardDriveSetup* drives = m_hardDrives;
    if (drives == nullptr) return;
    host.getConfiguredHostMounts = [drives] { return drives->GetConfiguredHostMounts(); };
    host.getEffectiveHostMounts = [drives] { return drives->Service().effectiveMounts; };
    // The pair is checked as a launch would check it, and the checked form is what is stored, so the
    // listing shows what the next start uses.
    host.setConfiguredHostMount = [drives](const core::HostDirectoryMount& mount, std::string& error) {
        std::array<core::HostDirectoryMount, 2> mounts = drives->GetConfiguredHostMounts();
        mounts[size_t(mount.device)] = mount;
        if (!core::UaeConfigBuilder::ValidateMounts(mounts, error, false)) return false;
        drives->SetConfiguredHostMounts(mounts, true);
        return true;
    };
    host.applyHostMounts = [drives](std::string& error) { return drives->ApplyHostMountsAndRestart(error); };
    host.describeHardDriveState = [drives](core::HostMountDevice device) {
        return drives->Service().DescribeState(device);
    };
    host.openHostMount = [this](core::HostMountDevice device) {
        return onOpenHostMount ? onOpenHostMount(device) : false;
    };
    host.refreshHostMount = [this](core::HostMountDevice device) {
        return onRefreshHostMount ? onRefreshHostMount(device) : false;
    };
    host.getControllerRoms = [drives] { return drives->Service().configuredRoms; };
    host.setControllerRoms = [drives](const core::HardDriveControllerRoms& roms, std::string& error) {
        for (const std::filesystem::path* rom : {&roms.a590A2091, &roms.a4091}) {
            std::error_code failed;
            if (!rom->empty() && !std::filesystem::is_regular_file(*rom, failed)) {
                error = "no ROM file at " + rom->string();
                return false;
            }
        }
        drives->SetHardDriveControllerRoms(roms, true);
        return true;
    };
}

void ARConsoleView::WireStateHooks(core::ArHost& host)
{
    core::EmulatorStateStore* store = m_stateStore;
    EmulatorView* view = m_emulatorView;
    if (store == nullptr || view == nullptr) return;
    // The state operations refuse a stopped machine themselves, with the store's sentence.
    const auto document = [this] { return onActiveDocumentPath ? onActiveDocumentPath() : std::string(); };
    host.listStates = [store] {
        std::vector<core::ArHost::StateEntry> entries;
        for (const core::EmulatorStateStore::StateInfo& info : store->List())
            entries.push_back({info.name, info.bytes, info.frame, info.persisted, info.created});
        return entries;
    };
    host.saveState = [store, view, document](const std::string& name, bool persist, std::string& warning) {
        const core::StateOpResult result =
            core::SaveEmulatorState(view->GetEmulator(), *store, name, document(), persist);
        warning = result.warning;
        return result.ok ? std::string() : result.error;
    };
    host.loadState = [store, view, document](const std::string& name) {
        const core::StateOpResult result = core::LoadEmulatorState(view->GetEmulator(), *store, name, document());
        return result.ok ? std::string() : result.error;
    };
    host.deleteState = [store](const std::string& name) { return store->Remove(name); };
    // A restored machine has other breakpoints and memory: the debugger windows read it again.
    host.notifyStateChanged = [this] {
        if (onStateChanged) onStateChanged();
    };
}

}  // namespace vsl::ui
