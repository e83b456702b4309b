// Real floppies through the Floppy Disk I/O window: its wiring, the menu commands that open it, the
// saved Greaseweazle settings, and the "[Floppy Disk]" document a read becomes. The document is
// there from the moment the read starts: it is mounted over the running reader, so its file list
// shows (and fills in) before the last track has been read, and it takes the whole image when the
// read is done.

#include "app/Application.h"
#include "app/services/Logger.h"
#include "core/disk/GreaseweazelReader.h"
#include "ui/disk/FileListView.h"
#include "ui/disk/FloppyDiskView.h"
#include "ui/disk/FloppyDrivesView.h"
#include "ui/emulator/EmulatorView.h"

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace vsl::core {

namespace fs = std::filesystem;

namespace {

constexpr const char* kFloppyPath = "[Floppy Disk]";

// The blocks written since the image was mounted, with their bytes now.
std::vector<std::pair<uint32_t, std::vector<uint8_t>>> ChangedBlocks(const AdfHandler& adf)
{
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> changed;
    const std::vector<bool> modified = adf.GetBlockModificationStatus();
    for (uint32_t b = 0; b < modified.size(); ++b) {
        if (modified[b]) changed.emplace_back(b, adf.ReadBlock(b));
    }
    return changed;
}

}  // namespace

void Application::WireFloppyDiskView()
{
    UserPreferences::Preferences& prefs = m_userPreferences.prefs;
    m_floppyDiskView = &m_views.Add<ui::FloppyDiskView>(nullptr);
    ui::FloppyDiskView& view = *m_floppyDiskView;
    view.getDocuments = [this] { return GetDiskDocumentInfos(); };
    view.getWriteSource = [this](unsigned id) { return FloppyWriteSource(id); };
    view.getZeroBlocks = [this](unsigned id) {
        DiskDocument* document = FloppyDocument(id);
        return document != nullptr && document->adf.IsMounted() ? document->adf.GetZeroFilledBlocks()
                                                                : std::vector<bool>();
    };
    view.getImageData = [this](unsigned id) {
        DiskDocument* document = FloppyDocument(id);
        return document != nullptr && document->adf.IsMounted() ? document->adf.GetFileContent()
                                                                : std::vector<uint8_t>();
    };
    view.onSaveSettings = [this](int drive, int format, bool verify, bool pre, bool erase, bool readVerify) {
        UserPreferences::Preferences& p = m_userPreferences.prefs;
        p.gwDriveIndex = drive;
        p.gwFormatIndex = format;
        p.gwVerify = verify;
        p.gwPreErase = pre;
        p.gwEraseEmpty = erase;
        p.gwReadVerify = readVerify;
        m_userPreferences.Save();
    };
    view.onReadStarted = [this](GreaseweazelReader& reader) { OnFloppyReadStarted(reader); };
    view.onDiskRead = [this](const std::vector<uint8_t>& bytes) { OnFloppyDiskRead(bytes); };
    view.onReadFailed = [this] { OnFloppyReadFailed(); };
    // The same templates as New Disk, from the one template folder through the one reader.
    view.getTemplates = [this] { return GetDiskTemplates(); };
    view.buildFormatImage = [this](const std::string& name, const std::string& label) {
        return MakeFormatImage(name, label);
    };
    view.ApplySettings(prefs.gwDriveIndex, prefs.gwFormatIndex, prefs.gwVerify, prefs.gwPreErase, prefs.gwEraseEmpty,
                       prefs.gwReadVerify);
}

void Application::WireFloppyDrivesView()
{
    UserPreferences::Preferences& prefs = m_userPreferences.prefs;
    ui::FloppyDrivesView& view = m_views.Add<ui::FloppyDrivesView>(&prefs.showLiveFloppy);
    m_floppyDrivesView = &view;
    view.onListDrivers = [this] {
        return m_emulatorView ? m_emulatorView->GetEmulator().GetBridgeDriverList() : std::vector<std::string>();
    };
    view.onListComPorts = [this] {
        return m_emulatorView ? m_emulatorView->GetEmulator().EnumBridgeComPorts() : std::vector<std::string>();
    };
    view.onAttach = [this](const ui::FloppyDrivesView::Config& config) { return AttachLiveFloppy(config); };
    view.onDetach = [this](int slot) { DetachLiveFloppy(slot); };
    view.onGetStatus = [this](int slot) { return GetLiveFloppyStatus(slot); };
    view.isCoreLoaded = [this] { return m_emulatorView && m_emulatorView->GetEmulator().IsCoreLoaded(); };
    view.isRunning = [this] { return m_emulatorView && m_emulatorView->IsRunning(); };
    view.onListDocuments = [this] { return GetDiskDocumentInfos(); };
    view.onMountDocument = [this](int slot, unsigned id) { MountDocumentToDrive(slot, id); };
    view.onMountFile = [this](int slot) { MountFileToDriveAsDocument(slot); };
    view.onEject = [this](int slot) {
        if (m_emulatorView) m_emulatorView->EjectDrive(slot);
    };
    view.onSetWriteProtect = [this](int slot, bool on) { SetDriveWriteProtected(slot, on); };
    view.onSetEnabled = [this](int slot, bool on) {
        if (m_emulatorView) m_emulatorView->SetDriveEnabled(slot, on);
    };
    view.onSaveSlot = [this](const ui::FloppyDrivesView::Config& config) {
        if (config.drive < 0 || config.drive > 3) return;
        auto& slot = m_userPreferences.prefs.fbSlots[size_t(config.drive)];
        slot.hardwareType = config.hardwareType;
        slot.comPort = config.comPort;
        slot.bridgeMode = config.bridgeMode;
        slot.bridgeDensity = config.bridgeDensity;
        slot.driveCable = config.driveCable;
        slot.autoCache = config.autoCache;
        slot.smartSpeed = config.smartSpeed;
        slot.allowWrites = config.allowWrites;
        m_userPreferences.Save();
    };
    view.onSelectSlot = [this](int slot) {
        m_userPreferences.prefs.fbAssignedDrive = slot;
        m_userPreferences.Save();
    };
    for (int i = 0; i < 4; ++i) {
        const auto& slot = prefs.fbSlots[size_t(i)];
        ui::FloppyDrivesView::Config config;
        config.hardwareType = slot.hardwareType;
        config.comPort = slot.comPort;
        config.bridgeMode = slot.bridgeMode;
        config.bridgeDensity = slot.bridgeDensity;
        config.driveCable = slot.driveCable;
        config.autoCache = slot.autoCache;
        config.smartSpeed = slot.smartSpeed;
        config.allowWrites = slot.allowWrites;
        view.SetSlotConfig(i, config);
    }
    view.SetSelectedSlot(prefs.fbAssignedDrive);
}

bool Application::AttachLiveFloppy(const ui::FloppyDrivesView::Config& config)
{
    if (!m_emulatorView || config.drive < 0 || config.drive > 3) return false;
    AmigaEmulator& emulator = m_emulatorView->GetEmulator();
    DriveBridge::Config bridge;
    bridge.hardwareType = config.hardwareType;
    bridge.port = config.comPort;
    bridge.mode = config.bridgeMode;
    bridge.density = config.bridgeDensity;
    bridge.readAhead = config.autoCache;
    bridge.smartSpeed = config.smartSpeed;
    bridge.driveSelect = config.driveCable;
    bridge.writesAllowed = config.allowWrites;
    const unsigned drive = unsigned(config.drive);
    if (!emulator.AttachBridgeDrive(drive, bridge)) return false;
    // A live drive keeps its slot enabled.
    if (drive != 0) m_emulatorView->SetDriveEnabled(config.drive, true);
    const std::vector<std::string> drivers = emulator.GetBridgeDriverList();
    const std::string hardware = config.hardwareType >= 0 && size_t(config.hardwareType) < drivers.size()
                                     ? drivers[size_t(config.hardwareType)]
                                     : std::to_string(config.hardwareType);
    Logger::Log(
        LogLevel::Info,
        "Live floppy: DF{} -> {} on {}, mode {}, cable {}, read-ahead {}, smart speed {}, writes {} (queued; the "
        "device opens on the next emulated vertical blank)",
        config.drive, hardware, config.comPort, config.bridgeMode, config.driveCable, config.autoCache ? "on" : "off",
        config.smartSpeed ? "on" : "off", config.allowWrites ? "ALLOWED" : "protected");
    return true;
}

void Application::DetachLiveFloppy(int drive)
{
    if (m_emulatorView) m_emulatorView->DetachLiveDrive(drive);
}

ui::FloppyDrivesView::Status Application::GetLiveFloppyStatus(int drive) const
{
    ui::FloppyDrivesView::Status status;
    if (!m_emulatorView || drive < 0 || drive > 3) return status;
    const AmigaEmulator& emulator = m_emulatorView->GetEmulator();
    const ui::EmulatorView::DriveState& state = m_emulatorView->GetDriveState(drive);
    const unsigned d = unsigned(drive);
    const bool live = emulator.IsBridgeDrive(d);
    status.bridgeSupported = !emulator.IsCoreLoaded() || !emulator.GetBridgeDriverList().empty();
    status.enabled = state.enabled || drive == 0 || live;  // DF0 is built into the machine
    status.hasDisk = !live && state.hasDisk;
    status.diskName = status.hasDisk ? state.diskName : std::string();
    status.bridged = live;
    status.pending = emulator.IsBridgePending(d);
    const int headCylinder = emulator.GetDriveTrack(drive);
    status.cylinder = headCylinder;
    if (live) {
        const std::vector<std::string> drivers = emulator.GetBridgeDriverList();
        const int type = emulator.BridgeDriveConfig(d).hardwareType;
        if (type >= 0 && size_t(type) < drivers.size()) status.driverName = drivers[size_t(type)];
        status.port = emulator.BridgeDriveConfig(d).port;
    }
    DriveBridge::Status bridge;
    if (status.pending) {
        // Nothing opened yet.
    } else if (emulator.GetBridgeStatus(d, bridge)) {
        status.bridgeAttached = bridge.states[0] != 0;
        status.deviceOpen = bridge.states[1] != 0;
        status.mediaPresent = bridge.states[2] != 0;
        status.writeProtected = bridge.states[3] != 0;
        status.cylinder = bridge.cylinder;
        const std::string name(bridge.name, strnlen(bridge.name, sizeof bridge.name));
        if (!name.empty()) status.driverName = name;
        status.message.assign(bridge.message, strnlen(bridge.message, sizeof bridge.message));
    } else {
        status.bridgeAttached = status.deviceOpen = emulator.IsBridgeDrive(d);
    }
    if (!live) status.writeProtected = state.writeProtected;
    status.motorOn = emulator.IsDriveMotorOn(drive);
    status.writing = emulator.IsDriveWriting(drive);
    if (!status.bridgeAttached) status.cylinder = headCylinder;
    return status;
}

void Application::ShowWriteDisk()
{
    m_floppyDiskView->Open(ui::FloppyDiskView::Mode::Write);
}
void Application::ShowReadDisk()
{
    m_floppyDiskView->Open(ui::FloppyDiskView::Mode::Read);
}
void Application::ShowFormatFloppy()
{
    m_floppyDiskView->Open(ui::FloppyDiskView::Mode::Format);
}
void Application::ShowCompareFloppy()
{
    m_floppyDiskView->Open(ui::FloppyDiskView::Mode::Compare);
}
void Application::TriggerGwInfo()
{
    m_floppyDiskView->RunInfo();
}
void Application::TriggerGwBandwidth()
{
    m_floppyDiskView->RunBandwidth();
}
void Application::TriggerGwRPM()
{
    m_floppyDiskView->RunRPM();
}

DiskDocument* Application::FloppyDocument(unsigned id) const
{
    DiskDocument* document = id == 0 ? m_activeDocument : FindDocumentById(id);
    return document != nullptr && document->kind == DocumentKind::DiskImage ? document : nullptr;
}

ui::WriteSourceInfo Application::FloppyWriteSource(unsigned id) const
{
    ui::WriteSourceInfo info;
    const DiskDocument* document = FloppyDocument(id);
    if (document == nullptr) return info;
    info.documentId = document->id;
    info.displayName = document->DisplayName();
    info.path = document->path;
    std::error_code ec;
    info.fileExists = fs::path(document->path).is_absolute() && fs::is_regular_file(document->path, ec);
    // Bytes that are not the file's as it lies on disk come from memory: images converted from an
    // archive or another format, and any image with changes not saved yet (the floppy gets what the
    // user sees, not an older file).
    const bool converted = !document->zipPath.empty() || !document->dmsPath.empty() || !document->ipfPath.empty() ||
                           !document->extAdfPath.empty() || !document->scpPath.empty() ||
                           !document->executablePath.empty() || !document->hdzPath.empty() ||
                           !document->adzPath.empty();
    info.inMemory = document->adf.IsMounted() && (converted || !info.fileExists || document->HasUnsavedChanges());
    return info;
}

DiskDocument* Application::AddFloppyDocument(const std::function<bool(AdfHandler&)>& mount)
{
    // The id is taken only once the disk mounts.
    auto document = std::make_unique<DiskDocument>();
    if (!mount(document->adf)) return nullptr;
    document->path = kFloppyPath;
    return AddDocument(std::move(document));
}

void Application::OnFloppyReadStarted(GreaseweazelReader& reader)
{
    m_lazyFloppyReader = &reader;
    DiskDocument* document = AddFloppyDocument([&reader](AdfHandler& adf) { return adf.MountLazy(&reader); });
    m_lazyFloppyDocumentId = document != nullptr ? document->id : 0;
}

DiskDocument* Application::LazyFloppyDocument() const
{
    if (m_lazyFloppyDocumentId == 0) return nullptr;
    return FindDocumentById(m_lazyFloppyDocumentId);
}

void Application::PollFloppy()
{
    if (m_floppyDiskView == nullptr) return;
    m_floppyDiskView->Poll();
    DiskDocument* document = LazyFloppyDocument();
    if (document == nullptr || m_lazyFloppyReader == nullptr || !m_lazyFloppyReader->HasNewData()) return;
    // More of the disk has arrived: mount again so the volume sees its root and directories as they
    // are now. A document the user has changed meanwhile keeps its mount; its reads still fill in.
    if (!document->HasUnsavedChanges()) {
        const bool writeProtected = document->adf.IsWriteProtected();
        document->adf.MountLazy(m_lazyFloppyReader);
        document->adf.SetWriteProtected(writeProtected);
    }
    UpdateDocumentViews(document, true);
}

void Application::DetachLazyFloppy(DiskDocument* document, std::vector<uint8_t> bytes)
{
    // The reader's buffer is reused by the next read: the document takes the bytes now, with any
    // block the user wrote meanwhile written again on top, still unsaved.
    const auto changed = ChangedBlocks(document->adf);
    const bool writeProtected = document->adf.IsWriteProtected();
    document->adf.Mount(std::move(bytes));
    document->adf.SetWriteProtected(false);
    for (const auto& [block, data] : changed) document->adf.WriteBlock(block, data);
    document->adf.SetWriteProtected(writeProtected);
    UpdateDocumentViews(document, true);
}

void Application::OnFloppyDiskRead(const std::vector<uint8_t>& bytes)
{
    DiskDocument* document = LazyFloppyDocument();
    m_lazyFloppyDocumentId = 0;
    m_lazyFloppyReader = nullptr;
    if (document != nullptr) {
        DetachLazyFloppy(document, bytes);
        Logger::Log(LogLevel::Info, "Floppy disk mounted successfully");
        return;
    }
    if (AddFloppyDocument([&bytes](AdfHandler& adf) { return adf.Mount(bytes); }) == nullptr) {
        Logger::Log(LogLevel::Error, "Failed to mount floppy disk filesystem");
        ShowError("Failed to mount the floppy disk filesystem.\nThe disk may not contain a valid AmigaDOS filesystem.");
        return;
    }
    Logger::Log(LogLevel::Info, "Floppy disk mounted successfully");
}

void Application::OnFloppyReadFailed()
{
    DiskDocument* document = LazyFloppyDocument();
    GreaseweazelReader* reader = m_lazyFloppyReader;
    m_lazyFloppyDocumentId = 0;
    m_lazyFloppyReader = nullptr;
    if (document == nullptr) return;
    if (!document->HasUnsavedChanges()) {
        Logger::Log(LogLevel::Warning, "The floppy read did not finish: its document is closed.");
        QueueCloseDocument(document);
        return;
    }
    // Changes the user made would be lost with the document: keep what was read, unfinished.
    Logger::Log(LogLevel::Warning, "The floppy read did not finish: the document keeps the part that was read.");
    DetachLazyFloppy(document, reader != nullptr ? reader->CopyBuffer() : document->adf.GetFileContent());
}

}  // namespace vsl::core
