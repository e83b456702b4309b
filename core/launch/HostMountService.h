#pragma once
// The two hard-drive slots of the emulated Amiga: the configured mounts (what the user saved and the
// next ordinary launch uses) and the effective mounts (what the running machine was started with).
// Between the two it answers whether a restart is pending and each drive's state, turns a launch
// profile into the generated "launch.uae", lets a launch replace the saved drives for one run
// (a transient override), follows the guest's use of the drives (lamps, byte counts, the guest's
// confirmation that a drive is in use) and copies host files into a writable mounted folder.
//
// Callers read the public fields directly; only the operations change them.
//
// Threading: UI thread only, no lock; a compressed image is unpacked on a worker of its own (a
// HardfileUnpackJob), whose end the UI thread asks for.

#include "core/launch/EmulatorLaunchProfile.h"
#include "core/launch/HardfileUnpackJob.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vsl::core {

enum class HostMountRuntimeState : int32_t {
    Disabled = 0,
    Configured = 1,
    PendingRestart = 2,
    EffectiveAwaitingGuest = 3,
    MountedByGuest = 4,
    Failed = 5,
    Unpacking = 6,  // the drive's compressed image is being unpacked; the launch waits for it
};

// Ordered: a write outranks a read.
enum class HostMountActivity : int32_t { None = 0, Read = 1, Write = 2 };

struct HostMountActivityRecord {
    uint64_t bytesRead = 0;
    uint64_t bytesWritten = 0;
    HostMountActivity pendingActivity = HostMountActivity::None;  // highest kind since ConsumeActivity
    HostMountActivity lastActivity = HostMountActivity::None;
    std::chrono::steady_clock::time_point lightOffAt{};
    bool readOnlyWriteWarned = false;
    uint32_t refusedChanges = 0;  // the core's count of changes the read-only drive refused
    bool refusalWarned = false;
};

// The texts the windows show for a state ("Disabled", "Pending restart", ...).
const char* HostMountRuntimeStateName(HostMountRuntimeState state);

// The generic form of a host path ("/" between elements).
std::string MountPathUtf8(const std::filesystem::path& path);

// Writes the INFO line describing a mount at a stage ("requested", "effective").
void LogMount(const char* stage, const HostDirectoryMount& mount);

class HostMountService {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kLightTime{180};
    // How long the guest may take to use its drives, counted in the machine's own time (the caller
    // passes a clock of emulated frames): AROS, the free Kickstart, reads them some 14 s after a
    // reset, as it does on fs-uae, and a paused, slow or turbo machine must not change the answer.
    static constexpr std::chrono::seconds kConfirmationTime{30};

    HostMountService();

    void SetConfiguredMount(HostMountDevice device, const HostDirectoryMount& mount);
    void SetConfiguredMounts(const std::array<HostDirectoryMount, 2>& mounts);
    void SetControllerRoms(const HardDriveControllerRoms& roms);

    // A profile of the saved drives and ROMs; the caller adds the model and the CD image.
    EmulatorLaunchProfile CreateConfiguredProfile(const std::optional<std::filesystem::path>& baseConfig) const;

    // Starts unpacking the compressed images of the profile's enabled hardfile drives into `folder`,
    // each on a worker of its own, unless the same image is being unpacked (or was, for this launch)
    // already; what the running machine wrote to its compressed images goes back into them first.
    // True while a worker runs: the launch waits until UnpacksRunning turns false, then PrepareLaunch
    // takes the images. False (nothing to wait for) for a profile that does not validate.
    bool BeginUnpacks(const EmulatorLaunchProfile& profile, const std::filesystem::path& folder);
    bool UnpacksRunning() const;
    // Whether a worker was begun for a launch and not yet taken by PrepareLaunch or stopped.
    bool HasUnpacks() const;
    // Stops every worker and removes what they wrote; their launch is off.
    void StopUnpacks();
    // What the drive's worker is doing ("unpacking work.hdz: 12 of 40 MiB"); empty without one.
    std::string UnpackProgress(HostMountDevice device) const;

    // Validates the profile and writes "launch.uae" into `folder`; `normalised` receives the checked
    // profile. A compressed image is unpacked first (waiting for a worker BeginUnpacks started). On
    // failure the sentence is in `error` and the configured drives turn Failed.
    bool PrepareLaunch(const EmulatorLaunchProfile& profile, const std::filesystem::path& folder,
                       std::filesystem::path& configPath, std::string& error, EmulatorLaunchProfile* normalised);
    // The machine now runs this (normalised) profile; `now` starts the confirmation's clock.
    void MarkEffective(const EmulatorLaunchProfile& profile, Clock::time_point now = Clock::now());
    // The started machine's core left out the drive named `device` ("DH1") for `reason`: the drive is
    // Failed with that reason until the next launch.
    void RecordCoreRefusal(const std::string& device, const std::string& reason);
    // Why the drive is Failed: the core's refusal of it, else the launch's error.
    const std::string& DriveError(HostMountDevice device) const;
    // A launch failed after its preparation; `report` logs the text once.
    void MarkFailed(const std::string& error, bool report);
    // The machine stopped.
    void ClearEffective();
    // The compressed images the machine was given to write (their drives asked for writes): each is
    // packed back into its own file when it changed since it was unpacked or last packed back, safely
    // (a temporary beside it, then renamed). Done when the drives leave the machine (before the next
    // launch, when the machine ends) and before a launch unpacks them afresh; a launch that then
    // fails leaves the running machine's images in the list. False with the reasons of the ones that
    // could not be written.
    bool WritePackedImagesBack(std::string& error);

    bool HasPendingRestart() const;
    HostMountRuntimeState GetRuntimeState(HostMountDevice device) const;
    // The state's text with why the drive failed or how far its unpacking is ("Failed: DH1: ...",
    // "Unpacking: unpacking work.hdz: 3 of 40 MiB").
    std::string DescribeState(HostMountDevice device) const;
    // Whether the guest is asked to confirm the drive: every drive but a hardfile on IDE or SCSI.
    static bool IsGuestConfirmable(const HostDirectoryMount& mount);
    // Where host files can be copied: the first effective, writable host folder that exists.
    std::optional<HostMountDevice> DropTargetDevice() const;
    std::optional<HostMountDevice> DeviceForUnit(int unit) const;
    // The drive the running machine was started with that serves this host folder (DH0 first, then
    // DH1); none when neither is that folder. Paths compare as the same file, not as text.
    std::optional<HostMountDevice> EffectiveDeviceForFolder(const std::filesystem::path& folder) const;

    // One activity report of the core: a file-system unit, kind 1 read or 2 write, a byte count.
    void RecordActivity(int unit, int kind, uint32_t bytes, Clock::time_point now = Clock::now());
    // The core's count of the guest's changes a read-only unit refused so far. The first refusal of a
    // mount is said once: a warning in the log and a notice for the emulator window (TakeNotice).
    void RecordRefusedChanges(int unit, uint32_t refusedSoFar);
    // What the user should be told of the drives since the last call ("" when nothing), then "".
    std::string TakeNotice();
    // The highest kind reported since the last call, then None.
    HostMountActivity ConsumeActivity(HostMountDevice device);
    // The latest kind while its lamp time lasts, else None.
    HostMountActivity GetRecentActivityStatus(HostMountDevice device, Clock::time_point now) const;
    // The units the guest has in use.
    void ConfirmActiveUnits(const std::vector<int>& units);
    // True once per launch when drives were still unconfirmed at the deadline (one warning each);
    // `now` on the clock MarkEffective was given.
    bool CheckConfirmationTimeout(Clock::time_point now);

    // Copies a host file into the drop target under a name nothing uses yet; the Amiga path
    // ("DH0:notes.1.txt") or no value with the reason in `error`. Changes nothing in the service.
    std::optional<std::string> CopyFileToGuest(const std::filesystem::path& source, std::string& error) const;

    std::array<HostDirectoryMount, 2> configuredMounts;
    std::array<HostDirectoryMount, 2> effectiveMounts;
    std::array<HostMountActivityRecord, 2> activity;
    std::string pendingNotice;
    std::array<bool, 2> guestConfirmed{false, false};
    std::optional<EmulatorLaunchProfile> effectiveProfile;
    uint64_t effectiveGeneration = 0;
    HardDriveControllerRoms configuredRoms;
    HardDriveControllerRoms effectiveRoms;
    std::string lastError;
    std::array<std::string, 2> coreRefusals;  // the reasons the running machine's core left a drive out
    // A compressed image unpacked for writing, and the unpacked file's modification time then.
    struct UnpackedImage {
        std::filesystem::path unpacked, packed;
        std::filesystem::file_time_type unpackedAt;
    };
    std::vector<UnpackedImage> writableImages;
    // The images unpacked for the running launch, removed when the next launch takes its own.
    std::vector<std::filesystem::path> launchImages;
    std::array<std::unique_ptr<HardfileUnpackJob>, 2> unpackJobs;
    uint64_t unpackCount = 0;
    bool transientActive = false;
    std::vector<std::optional<HostMountDevice>> unitDevices;
    Clock::time_point confirmationDeadline{};
    bool awaitingConfirmation = false;
    bool confirmationTimeoutReported = false;

private:
    void LaunchFailed(const char* stage, const std::string& error);
    // BeginUnpacks for drives validated already.
    void StartUnpackJobs(const std::array<HostDirectoryMount, 2>& mounts, const std::filesystem::path& folder);
    bool AwaitsGuest(size_t slot) const;
};

}  // namespace vsl::core
