#include "ui/drives/HardDriveSetup.h"

#include "app/services/Logger.h"
#include "core/launch/PathText.h"
#include "core/launch/UaeConfigBuilder.h"
#include "core/settings/UserPreferences.h"

#include <algorithm>

namespace vsl::ui {

namespace fs = std::filesystem;
using core::HardDriveController;
using core::HostDirectoryMount;
using core::HostMountBacking;
using core::HostMountDevice;
using core::Logger;
using core::LogLevel;

namespace {

bool ValidDrive(int drive)
{
    return drive == 0 || drive == 1;
}

}  // namespace

HardDriveSetup::HardDriveSetup(core::HostMountService& service, core::UserPreferences* preferences)
    : m_service(service), m_preferences(preferences)
{}

void HardDriveSetup::RestoreFromPreferences()
{
    if (!m_preferences) return;
    SetConfiguredHostMounts(m_preferences->prefs.hostDirectoryMounts, false);
    SetHardDriveControllerRoms(m_preferences->prefs.hardDriveControllerRoms, false);
    // A saved drive the settings' check turned off (its folder gone) is said in the window, which
    // opens to say it: the machine starts without the drive.
    const std::vector<std::string>& notes = m_preferences->MountNotes();
    if (notes.empty()) return;
    hardDriveMessage.clear();
    for (const std::string& note : notes) hardDriveMessage += (hardDriveMessage.empty() ? "" : "\n") + note;
    windowOpenRequested = true;
}

void HardDriveSetup::SetConfiguredHostMounts(const std::array<HostDirectoryMount, 2>& mounts, bool persist)
{
    m_service.SetConfiguredMounts(mounts);
    // Drives restored from the settings or named on the command line are the start's own: they do
    // not open the window over the picture of the machine they boot.
    if (!persist) return;
    if (mounts[0].enabled || mounts[1].enabled) windowOpenRequested = true;
    WriteMountsToPreferences();
}

void HardDriveSetup::WriteMountsToPreferences()
{
    if (!m_preferences) return;
    m_preferences->prefs.hostDirectoryMounts = m_service.configuredMounts;
    m_preferences->Save();
}

void HardDriveSetup::MountHardfile(int drive, const std::string& pathUtf8)
{
    if (!ValidDrive(drive) || pathUtf8.empty()) return;
    std::array<HostDirectoryMount, 2> mounts = m_service.configuredMounts;
    HostDirectoryMount& mount = mounts[static_cast<size_t>(drive)];
    mount.backingType = HostMountBacking::Hardfile;
    mount.hardfilePath = fs::path(pathUtf8);
    mount.enabled = true;
    if (m_preferences) m_preferences->AddRecentFile(pathUtf8);
    SetConfiguredHostMounts(mounts, true);
    selectedHardDrive = drive;
    windowOpenRequested = true;
}

std::vector<std::string> HardDriveSetup::RecentPaths(bool hardfile) const
{
    if (!m_preferences) return {};
    if (!hardfile) return m_preferences->prefs.recentDirectories;
    std::vector<std::string> images;
    for (const std::string& recent : m_preferences->prefs.recentFiles) {
        const std::string extension = core::pathtext::LowerExtension(core::pathtext::FromUtf8(recent));
        if (extension == ".hdf" || extension == ".hdz") images.push_back(recent);
    }
    return images;
}

void HardDriveSetup::MountHostDirectory(int drive, const std::string& pathUtf8)
{
    if (!ValidDrive(drive) || pathUtf8.empty()) return;
    std::array<HostDirectoryMount, 2> mounts = m_service.configuredMounts;
    HostDirectoryMount& mount = mounts[static_cast<size_t>(drive)];
    mount.path = fs::path(pathUtf8);
    mount.enabled = true;
    if (mount.volumeLabel.empty()) mount.volumeLabel = core::HostMountDeviceName(static_cast<HostMountDevice>(drive));
    if (m_preferences) m_preferences->AddRecentDirectory(pathUtf8);
    SetConfiguredHostMounts(mounts, true);
    windowOpenRequested = true;
}

void HardDriveSetup::SetHardDriveControllerRoms(const core::HardDriveControllerRoms& roms, bool persist)
{
    m_service.SetControllerRoms(roms);
    if (!persist || !m_preferences || m_preferences->prefs.hardDriveControllerRoms == roms) return;
    m_preferences->prefs.hardDriveControllerRoms = roms;
    m_preferences->Save();
}

bool HardDriveSetup::ApplyHostMountsAndRestart(std::string& error)
{
    error.clear();
    if (!m_startProfile) {
        error = "the emulator is not available";
        return false;
    }
    const core::EmulatorLaunchProfile profile =
        m_configuredProfile ? m_configuredProfile() : m_service.CreateConfiguredProfile(std::nullopt);
    if (!m_startProfile(profile, error)) return false;
    PersistNormalizedHostMounts();
    return true;
}

void HardDriveSetup::PersistNormalizedHostMounts()
{
    if (!m_preferences) return;
    if (m_preferences->prefs.hostDirectoryMounts != m_service.configuredMounts) WriteMountsToPreferences();
}

std::string HardDriveSetup::GetCopyToGuestUnavailableReason() const
{
    if (!m_isRunning || !m_isRunning()) return "Start the emulator first.";
    if (!m_service.DropTargetDevice()) {
        return "No writable directory is mounted. Give DH0 or DH1 a host directory in Hard Drives and turn off "
               "read-only.";
    }
    return {};
}

void HardDriveSetup::CopyFileToGuest(const fs::path& source)
{
    if (!GetCopyToGuestUnavailableReason().empty()) return;
    std::string error;
    if (const std::optional<std::string> target = m_service.CopyFileToGuest(source, error)) {
        hardDriveMessage = "Copied to " + *target + ".";
        return;
    }
    hardDriveMessage = "Copy to guest: " + error;
    Logger::Log(LogLevel::Error, "Copy to guest: {}", error);
}

HostDirectoryMount HardDriveSetup::ClearedMount(int drive)
{
    HostDirectoryMount mount = core::EmptySlot(drive == 1 ? HostMountDevice::DH1 : HostMountDevice::DH0);
    mount.volumeLabel = core::HostMountDeviceName(mount.device);
    return mount;
}

bool HardDriveSetup::IsCompressedHardfile(const HostDirectoryMount& mount)
{
    std::string extension = mount.hardfilePath.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return mount.backingType == HostMountBacking::Hardfile && extension == ".hdz";
}

bool HardDriveSetup::ShowsReadOnly(const HostDirectoryMount& mount)
{
    return mount.readOnly;
}

void HardDriveSetup::SetBootable(HostDirectoryMount& mount, bool bootable)
{
    mount.bootPriority = bootable ? 0 : -128;
}

void HardDriveSetup::SetPriority(HostDirectoryMount& mount, int priority)
{
    mount.bootPriority = std::clamp(priority, -128, 127);
}

void HardDriveSetup::SetController(HostDirectoryMount& mount, HardDriveController controller)
{
    mount.controller = controller;
    mount.controllerUnit = std::min(mount.controllerUnit, core::UaeConfigBuilder::MaxControllerUnit(controller));
}

void HardDriveSetup::SetUnit(HostDirectoryMount& mount, int unit)
{
    mount.controllerUnit = std::clamp(unit, 0, core::UaeConfigBuilder::MaxControllerUnit(mount.controller));
}

void HardDriveSetup::SetGeometry(HostDirectoryMount& mount, GeometryField field, int value)
{
    switch (field) {
    case GeometryField::Sectors: mount.sectors = std::clamp(value, 1, 65535); break;
    case GeometryField::Surfaces: mount.surfaces = std::clamp(value, 1, 255); break;
    case GeometryField::Reserved: mount.reserved = std::clamp(value, 0, 1024); break;
    case GeometryField::Block: mount.blockSize = std::clamp(value, 512, 32768); break;
    }
}

void HardDriveSetup::RequestReadWrite(int drive)
{
    if (ValidDrive(drive)) pendingReadWriteDrive = drive;
}

void HardDriveSetup::ConfirmReadWrite()
{
    if (!ValidDrive(pendingReadWriteDrive)) return;
    std::array<HostDirectoryMount, 2> mounts = m_service.configuredMounts;
    mounts[static_cast<size_t>(pendingReadWriteDrive)].readOnly = false;
    pendingReadWriteDrive = -1;
    SetConfiguredHostMounts(mounts, true);
}

}  // namespace vsl::ui
