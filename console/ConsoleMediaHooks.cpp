#include "console/ConsoleMediaHooks.h"

#include "ui/drives/HardDriveSetup.h"
#include "ui/emulator/EmulatorView.h"

namespace vsl::ui {

void WireConsoleMediaHooks(core::ArHost& host, EmulatorView* view, HardDriveSetup* drives)
{
    host.getCdStatus = [view] {
        core::ArHost::CdStatus out;
        if (view == nullptr) return out;
        const CdDriveStatus status = view->GetCdStatus();
        out.disc = status.sourcePath.string();
        out.image = status.imagePath.string();
        out.inserted = status.insertedImage;
        out.powered = view->IsRunning();
        out.hasDrive = status.driveAvailable;
        out.pendingPowerOn = status.waitsForPowerOn;
        out.extracting = status.extracting;
        out.message = status.message;
        out.coreHasDrive = status.coreHasDrive;
        return out;
    };
    if (view == nullptr) return;
    host.insertCd = [view](const std::string& path, std::string& error) { return view->InsertCd(path, error); };
    host.ejectCd = [view] { view->EjectCd(); };

    host.launchWhdload = [view](const std::string& path, std::string& error) {
        return view->LaunchWhdload(path, error);
    };
    host.whdloadUnavailableReason = [view] { return view->WhdloadUnavailableReason(); };
    if (drives != nullptr)
        host.endWhdload = [drives](std::string& error) { return drives->ApplyHostMountsAndRestart(error); };
    // The game a WHDLoad launch put on DH0, as the machine's effective drives say.
    host.getWhdloadStatus = [view]() -> std::optional<core::ArHost::WhdloadStatus> {
        const core::HostMountService& mounts = view->GetEmulator().HostMounts();
        if (!view->IsRunning() || !mounts.effectiveProfile) return std::nullopt;
        const core::HostDirectoryMount& dh0 = mounts.effectiveProfile->mounts[0];
        if (dh0.source != core::HostMountSource::WhdloadOverride) return std::nullopt;
        return core::ArHost::WhdloadStatus{dh0.volumeLabel, dh0.backingType == core::HostMountBacking::Archive,
                                           dh0.path.string()};
    };
    host.getWhdloadSavesDirectory = [] { return EmulatorView::WhdloadSavesDirectory().string(); };
    host.getWhdloadSettings = [view] {
        const EmulatorView::WhdloadSettings stored = view->GetWhdloadSettings();
        return core::ArHost::WhdloadSettings{stored.buttonWait, stored.noWriteCache, stored.prefsMode, stored.theme};
    };
    host.setWhdloadSettings = [view](const core::ArHost::WhdloadSettings& settings) {
        EmulatorView::WhdloadSettings stored = view->GetWhdloadSettings();
        stored.buttonWait = settings.buttonWait;
        stored.noWriteCache = settings.noWriteCache;
        stored.prefsMode = settings.prefsMode;
        stored.theme = settings.theme;
        view->SetWhdloadSettings(stored);
    };

    // The slots belong to the emulator; the bridge answers from the loaded core (its own list without one).
    host.listBridgeTypes = [view] { return view->GetEmulator().GetBridgeDriverList(); };
    host.listBridgePorts = [view] { return view->GetEmulator().EnumBridgeComPorts(); };
    host.attachBridgeDrive = [view](const core::ArHost::FloppyBridgeAttach& request) {
        DriveBridge::Config config;
        config.hardwareType = request.type;
        config.port = request.port;
        config.mode = request.mode;
        config.density = request.density;
        config.readAhead = request.cache;
        config.smartSpeed = request.smart;
        config.driveSelect = request.cable;
        config.writesAllowed = request.write;
        return view->GetEmulator().AttachBridgeDrive(unsigned(request.drive), config);
    };
    host.detachBridgeDrive = [view](int drive) { view->GetEmulator().DetachBridgeDrive(unsigned(drive)); };
    host.getBridgeDriveStatus = [view](int drive) {
        core::ArHost::FloppyBridgeStatus status;
        const AmigaEmulator& emulator = view->GetEmulator();
        const unsigned unit = unsigned(drive);
        status.live = emulator.IsBridgeDrive(unit);
        status.pending = emulator.IsBridgePending(unit);
        status.motor = emulator.IsDriveMotorOn(drive);
        status.protect = emulator.GetFloppyWriteProtect(drive);
        status.coreProtect = emulator.GetCoreFloppyWriteProtect(drive);
        status.drift = emulator.GetFloppyWriteProtectDrift(drive);
        // Every drive's head and disk as the machine last reported them; a live drive's own answer
        // below is the physical drive's.
        if (emulator.IsRunning()) {
            status.cylinder = emulator.GetDriveTrack(drive);
            status.media = emulator.IsDiskInserted(drive);
        }
        if (!status.live) return status;
        // A driver that writes follows the disk's tab; the buffered XCopy driver also needs the
        // attach's own permission.
        const DriveBridge::Config& config = emulator.BridgeDriveConfig(unit);
        status.writeGate = config.hardwareType != DriveBridge::kBufferedXCopy || config.writesAllowed;
        DriveBridge::Status core;
        if (!status.pending && emulator.GetBridgeStatus(unit, core) && core.states[1] != 0) {
            status.cylinder = core.cylinder;
            status.media = core.states[2] != 0;
            status.diskProtected = core.states[3] != 0;
        }
        return status;
    };
}

}  // namespace vsl::ui
