#pragma once
// What the Hard Drives window does with DH0 and DH1, without drawing anything: it changes the saved
// drives (kept in the user preferences at once), mounts a folder or a hardfile on a drive, applies the
// saved drives with a cold restart, keeps the preferences in step with what a launch normalised, and
// copies host files into a writable mounted folder. The rules of the window's fields (priority,
// controller unit and geometry limits, the access of a compressed image) live here too, so they can
// be checked without a frame.
//
// A change never reaches a running machine by itself: the service reports a pending restart and
// "Apply and Restart" starts the machine with the saved drives.
//
// Threading: UI thread only.

#include "core/launch/HostMountService.h"

#include <array>
#include <functional>
#include <string>
#include <vector>

namespace vsl::core {
class UserPreferences;
}

namespace vsl::ui {

class HardDriveSetup {
public:
    // Starts the machine with the given profile; false with the reason in the text.
    using StartProfile = std::function<bool(const core::EmulatorLaunchProfile& profile, std::string& error)>;
    // The saved drives as the next launch's profile (model and CD image filled in).
    using ConfiguredProfile = std::function<core::EmulatorLaunchProfile()>;

    HardDriveSetup(core::HostMountService& service, core::UserPreferences* preferences);

    void SetStartProfile(StartProfile start) { m_startProfile = std::move(start); }
    void SetConfiguredProfile(ConfiguredProfile profile) { m_configuredProfile = std::move(profile); }
    // Whether a machine runs now (for the copy into the guest).
    void SetIsRunning(std::function<bool()> running) { m_isRunning = std::move(running); }

    core::HostMountService& Service() { return m_service; }
    const core::HostMountService& Service() const { return m_service; }

    // The saved drives and ROMs of the preferences into the service (start-up; nothing is saved).
    void RestoreFromPreferences();

    const std::array<core::HostDirectoryMount, 2>& GetConfiguredHostMounts() const
    {
        return m_service.configuredMounts;
    }
    // Stores the drives; `persist` also writes them into the preferences and saves them.
    void SetConfiguredHostMounts(const std::array<core::HostDirectoryMount, 2>& mounts, bool persist);
    // Drive 0 or 1 becomes an enabled hardfile drive / gets the folder and is enabled; anything else
    // (another drive, an empty text) does nothing.
    void MountHardfile(int drive, const std::string& pathUtf8);
    void MountHostDirectory(int drive, const std::string& pathUtf8);
    // What the path field's recents list offers: for a hardfile drive the recent files that are
    // .hdf or .hdz images (any letter case), for a folder drive the recent folders; in the
    // preferences' order, empty without preferences.
    std::vector<std::string> RecentPaths(bool hardfile) const;
    void SetHardDriveControllerRoms(const core::HardDriveControllerRoms& roms, bool persist);
    bool HasPendingRestart() const { return m_service.HasPendingRestart(); }

    // Cold restart with the saved drives; on success the preferences follow the normalised drives.
    bool ApplyHostMountsAndRestart(std::string& error);

    // Empty when a host file can be copied into the guest, else why not.
    std::string GetCopyToGuestUnavailableReason() const;
    // Copies the file into the guest's writable folder and leaves the outcome in `message`.
    void CopyFileToGuest(const std::filesystem::path& source);

    // --- The window's field rules ----------------------------------------------------------------
    // The drive as "Clear" leaves it: disabled, a folder drive, labelled DH0/DH1, read-only, not
    // bootable, on the UAE controller, automatic geometry.
    static core::HostDirectoryMount ClearedMount(int drive);
    // A ".hdz" hardfile (any letter case): the machine reads the image it unpacks to, and its writes,
    // when the drive takes them, go back into the file packed.
    static bool IsCompressedHardfile(const core::HostDirectoryMount& mount);
    // What the access field shows: the drive's own flag, for a compressed image too.
    static bool ShowsReadOnly(const core::HostDirectoryMount& mount);
    static void SetBootable(core::HostDirectoryMount& mount, bool bootable);
    static void SetPriority(core::HostDirectoryMount& mount, int priority);
    // Sets the controller and lowers the unit to what it takes.
    static void SetController(core::HostDirectoryMount& mount, core::HardDriveController controller);
    static void SetUnit(core::HostDirectoryMount& mount, int unit);
    // The manual geometry fields, each clamped to its range (no power-of-two rule for the block).
    enum class GeometryField { Sectors, Surfaces, Reserved, Block };
    static void SetGeometry(core::HostDirectoryMount& mount, GeometryField field, int value);
    // "Read-write" asks first: the drive waits in `pendingReadWriteDrive` until ConfirmReadWrite.
    void RequestReadWrite(int drive);
    void ConfirmReadWrite();
    void CancelReadWrite() { pendingReadWriteDrive = -1; }

    int selectedHardDrive = 0;
    int pendingReadWriteDrive = -1;
    std::string hardDriveMessage;      // the last result or error of an action, shown below the window
    bool windowOpenRequested = false;  // set whenever a saved change leaves a drive enabled

private:
    void PersistNormalizedHostMounts();
    void WriteMountsToPreferences();

    core::HostMountService& m_service;
    core::UserPreferences* m_preferences;
    StartProfile m_startProfile;
    ConfiguredProfile m_configuredProfile;
    std::function<bool()> m_isRunning;
};

}  // namespace vsl::ui
