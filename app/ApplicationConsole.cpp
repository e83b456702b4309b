// The Debugger Console in the program: a window of the view registry over the emulator view and the
// breakpoint registry the other debugger faces share; what it changes marks the debugger windows for
// refresh, the machine's stops reach it through the debugger's stop hook, and the tool server's console
// lines run in it (SetupMcpServer).

#include "app/Application.h"
#include "console/ARConsoleView.h"
#include "core/settings/PrivateFeaturesFlag.h"
#include "ui/debugger/DebuggerView.h"
#include "ui/drives/HardDriveSetup.h"
#include "ui/emulator/EmulatorView.h"

namespace vsl::core {

void Application::WireConsole()
{
    m_console = &m_views.Add<ui::ARConsoleView>(&m_userPreferences.prefs.showDebugConsole, m_emulatorView.get(),
                                                &m_breakpointRegistry);
    m_console->onStateChanged = [this] { m_breakpointRegistry.MarkNeedsRefresh(); };
    m_console->onStartEmulator = [this] { m_emulatorView->PowerOn(); };
    if (m_debugger) {
        m_console->onShowCustomRegister = [this](uint32_t offset) { m_debugger->ShowCustomRegister(offset); };
        m_console->addressContext = &m_debugger->AddressContext();
        m_debugger->AddOtherWindows({m_console});
    }
    m_console->SetHardDriveSetup(m_hardDriveSetup.get());
    m_console->SetMemoryAnnotations(m_memoryAnnotations.get());
    m_console->onActiveDocumentPath = [this] {
        return m_activeDocument != nullptr ? m_activeDocument->path : std::string();
    };
    m_console->SetStateStore(m_stateStore.get());
    m_console->onFileFolder = [this] { return std::filesystem::path(m_userPreferences.prefs.consoleFileFolder); };
    m_console->onOpenHostMount = [this](HostMountDevice device) {
        if (!m_hardDriveSetup) return false;
        const HostDirectoryMount& mount = m_hardDriveSetup->GetConfiguredHostMounts()[size_t(device)];
        if (!mount.enabled) return false;
        if (mount.backingType == HostMountBacking::Hardfile) {
            OpenImage(mount.hardfilePath.string());
            return true;
        }
        return OpenHostDirectoryDocument(mount.path.string(), mount.readOnly, mount.device, mount.volumeLabel);
    };
    // A folder's document is read anew from the host when it is open (and opened when it is not); a
    // hardfile's image is reloaded from its file.
    m_console->onRefreshHostMount = [this](HostMountDevice device) {
        if (!m_hardDriveSetup) return false;
        const HostDirectoryMount& mount = m_hardDriveSetup->GetConfiguredHostMounts()[size_t(device)];
        if (!mount.enabled) return false;
        if (mount.backingType == HostMountBacking::Hardfile)
            return LoadDocumentExternal(mount.hardfilePath.string(), false, true);
        return OpenHostDirectoryDocument(mount.path.string(), mount.readOnly, mount.device, mount.volumeLabel);
    };
    // PROFILE and CALLSTACK read the debugger's profile, as the get_profile tool does.
    m_console->onGetProfileSnapshot = [this](const ProfileQuery& query) {
        return m_debugger != nullptr ? m_debugger->GetProfileSnapshot(query) : ProfileSnapshot{};
    };
    m_console->SetMemoryLocks(m_memoryLocks.get());
    m_console->onGetZevrokSession = [this]() -> ZevrokSession* {
        return PrivateFeaturesFlag() ? &m_zevrokSession : nullptr;
    };
    m_console->onSerialTargetSet = [this](const SerialPortTarget& target) {
        m_userPreferences.prefs.serialPort = target.ToCoreName();
        m_userPreferences.Save();
    };
    m_console->onParallelOutputSet = [this](const std::string& path) {
        m_userPreferences.prefs.parallelOutputPath = path;
        m_userPreferences.Save();
    };
    m_console->SetFrameHarvest(&GetDebugFrameHarvest());
    m_console->onLoadDocument = [this](const std::string& path, bool force,
                                       std::shared_ptr<const platform::UniqueFd> opened, std::string& failure) {
        return LoadDocumentExternal(path, force, false, std::move(opened), &failure);
    };
    m_console->onGetRecentFiles = [this] { return GetRecentFiles(); };
    m_console->onMidiDevicesSet = [this](int out, int in) {
        m_userPreferences.prefs.midiOutDevice = out;
        m_userPreferences.prefs.midiInDevice = in;
        m_userPreferences.Save();
    };
    m_console->onMachineSettingsChanged = [this] {
        m_userPreferences.prefs.emulatorSettings.clear();
        for (const auto& [key, value] : m_emulatorView->GetEmulator().GetUserVariables())
            m_userPreferences.prefs.emulatorSettings[key] = value;
        m_userPreferences.Save();
    };
    m_console->onGetOpenDocuments = [this] { return OpenDocumentPaths(); };
    m_console->onGetOpenDocumentInfo = [this] {
        std::vector<ArHost::DocumentInfo> records;
        for (const auto& document : m_documentService.Documents()) {
            ArHost::DocumentInfo record;
            if (document->kind == DocumentKind::HostDirectory) {
                record.kind = "HostDirectory";
                const std::optional<HostMountDevice> device =
                    document->hostDirectory ? document->hostDirectory->Device() : std::nullopt;
                record.mounted = device.has_value();
                record.hardDrive = device.value_or(HostMountDevice::DH0);
            } else {
                record.kind = document->adf.IsPartitionedDevice() ? "Hardfile" : "ADF";
                record.mounted = document->inEmulator;
                record.hardDrive = document->hardDrive == 1 ? HostMountDevice::DH1 : HostMountDevice::DH0;
            }
            records.push_back(record);
        }
        return records;
    };
    m_console->onRunDocument = [this](size_t index, std::string& refusal) { return RunDocumentAt(index, refusal); };
    m_console->onLineCoverage = [this](const std::string& file, uint32_t line, uint64_t frame) {
        return LineCoverageAnswer(file, line, frame);
    };
    m_console->onHasLineTable = [this] {
        const ActiveDebugInfo info = GetActiveDebugInfo();
        return info.lines != nullptr && !info.lines->rows().empty();
    };
    m_console->onCloseDocument = [this](size_t index) {
        const auto& documents = m_documentService.Documents();
        if (index < documents.size()) RequestCloseDocument(documents[index]->id);
    };
}

}  // namespace vsl::core
