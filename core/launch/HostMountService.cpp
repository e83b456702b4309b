#include "core/launch/HostMountService.h"

#include "app/services/Logger.h"
#include "core/disk/HostRootAccess.h"
#include "core/launch/UaeConfigBuilder.h"
#include "core/settings/AtomicFile.h"
#include "platform/UniqueFd.h"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vsl::core {

namespace fs = std::filesystem;

namespace {

HostDirectoryMount DefaultSlot(HostMountDevice device)
{
    HostDirectoryMount mount;
    mount.device = device;
    mount.volumeLabel = HostMountDeviceName(device);
    return mount;
}

const char* SourceText(HostMountSource source)
{
    switch (source) {
    case HostMountSource::Preferences: return "preferences";
    case HostMountSource::RestoredSession: return "restored session";
    case HostMountSource::OrlimarOverride: return "Orlimar transient override";
    case HostMountSource::WhdloadOverride: return "WHDLoad transient override";
    case HostMountSource::HardfileDocumentOverride: return "hardfile document transient override";
    }
    return "unknown";
}

std::string TrimLower(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    std::string out = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// File-system and hardfile lines of a base configuration, each one unit ahead of DH0 and DH1.
size_t BaseConfigVolumes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    size_t count = 0;
    std::string line;
    while (std::getline(in, line)) {
        const std::string key = TrimLower(line);
        if (key.rfind("filesystem2=", 0) == 0 || key.rfind("hardfile2=", 0) == 0) ++count;
    }
    return count;
}

bool ExistsAt(int folder, const std::string& name)
{
    struct stat status {};
    return fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
}

}  // namespace

const char* HostMountRuntimeStateName(HostMountRuntimeState state)
{
    switch (state) {
    case HostMountRuntimeState::Disabled: return "Disabled";
    case HostMountRuntimeState::Configured: return "Configured";
    case HostMountRuntimeState::PendingRestart: return "Pending restart";
    case HostMountRuntimeState::EffectiveAwaitingGuest: return "Effective; awaiting guest";
    case HostMountRuntimeState::MountedByGuest: return "Mounted by guest";
    case HostMountRuntimeState::Failed: return "Failed";
    case HostMountRuntimeState::Unpacking: return "Unpacking";
    }
    return "";
}

std::string MountPathUtf8(const fs::path& path)
{
    return path.generic_string();
}

void LogMount(const char* stage, const HostDirectoryMount& mount)
{
    const char* device = HostMountDeviceName(mount.device);
    if (!mount.enabled) {
        Logger::Log(LogLevel::Info, "Host mounts: {} {} disabled", stage, device);
        return;
    }
    const char* mode = mount.readOnly ? "read-only" : "read-write";
    if (mount.backingType == HostMountBacking::Hardfile) {
        Logger::Log(LogLevel::Info,
                    "Host mounts: {} {} hardfile='{}' controller={} unit={} geometry={} mode={} priority={} source={}",
                    stage, device, MountPathUtf8(mount.hardfilePath), HardDriveControllerId(mount.controller),
                    mount.controllerUnit, HardfileGeometryModeId(mount.geometryMode), mode, mount.bootPriority,
                    SourceText(mount.source));
        return;
    }
    Logger::Log(LogLevel::Info, "Host mounts: {} {} label='{}' path='{}' mode={} priority={} source={}", stage, device,
                mount.volumeLabel, MountPathUtf8(mount.path), mode, mount.bootPriority, SourceText(mount.source));
}

HostMountService::HostMountService()
    : configuredMounts{DefaultSlot(HostMountDevice::DH0), DefaultSlot(HostMountDevice::DH1)},
      effectiveMounts(configuredMounts)
{}

void HostMountService::SetConfiguredMount(HostMountDevice device, const HostDirectoryMount& mount)
{
    HostDirectoryMount& slot = configuredMounts[device == HostMountDevice::DH0 ? 0 : 1];
    const HostDirectoryMount old = slot;
    slot = mount;
    slot.device = device;
    slot.source = HostMountSource::Preferences;
    lastError.clear();
    if (slot == old) return;
    // A launch waiting for this drive's image waits for a drive the user no longer has.
    if (unpackJobs[device == HostMountDevice::DH0 ? 0 : 1]) StopUnpacks();
    if (old.enabled) {
        Logger::Log(LogLevel::Info, "Host mounts: {} {} requested; restart pending", HostMountDeviceName(device),
                    slot.enabled ? "replacement" : "unmount");
    }
    LogMount("requested", slot);
}

void HostMountService::SetConfiguredMounts(const std::array<HostDirectoryMount, 2>& mounts)
{
    SetConfiguredMount(HostMountDevice::DH0, mounts[0]);
    SetConfiguredMount(HostMountDevice::DH1, mounts[1]);
}

void HostMountService::SetControllerRoms(const HardDriveControllerRoms& roms)
{
    if (roms == configuredRoms) return;
    configuredRoms = roms;
    Logger::Log(LogLevel::Info, "Host mounts: controller ROMs set (A590/A2091 '{}', A4091 '{}')",
                MountPathUtf8(roms.a590A2091), MountPathUtf8(roms.a4091));
}

EmulatorLaunchProfile HostMountService::CreateConfiguredProfile(const std::optional<fs::path>& baseConfig) const
{
    EmulatorLaunchProfile profile;
    profile.baseConfig = baseConfig;
    profile.mounts = configuredMounts;
    profile.controllerRoms = configuredRoms;
    return profile;
}

void HostMountService::LaunchFailed(const char* stage, const std::string& error)
{
    Logger::Log(LogLevel::Error, "Host mounts: generated-config {} failed: {}", stage, error);
    lastError = error;
    awaitingConfirmation = false;
}

namespace {

// Whether the drive is a compressed hard-disk image, unpacked for the machine.
bool IsCompressed(const HostDirectoryMount& mount)
{
    if (!mount.enabled || mount.backingType != HostMountBacking::Hardfile) return false;
    std::string extension = mount.hardfilePath.extension().string();
    for (char& c : extension) c = char(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".hdz";
}

// Packs `unpacked` into a gzip stream written to fd; false with the reason.
bool PackImage(const fs::path& unpacked, int fd, std::string& error)
{
    const int in = ::open(unpacked.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) {
        error = "the unpacked image cannot be read: " + std::string(std::strerror(errno));
        return false;
    }
    z_stream stream{};
    // 15 window bits and 16 for a gzip header and trailer.
    if (deflateInit2(&stream, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        ::close(in);
        error = "zlib could not start";
        return false;
    }
    std::vector<uint8_t> input(1 << 20), output(1 << 20);
    bool ok = true;
    for (int flush = Z_NO_FLUSH; ok && flush != Z_FINISH;) {
        const ssize_t got = ::read(in, input.data(), input.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = "the unpacked image cannot be read: " + std::string(std::strerror(errno));
            ok = false;
            break;
        }
        flush = got == 0 ? Z_FINISH : Z_NO_FLUSH;
        stream.next_in = input.data();
        stream.avail_in = uInt(got);
        do {
            stream.next_out = output.data();
            stream.avail_out = uInt(output.size());
            if (deflate(&stream, flush) == Z_STREAM_ERROR) {
                error = "zlib failed";
                ok = false;
                break;
            }
            const size_t length = output.size() - stream.avail_out;
            for (size_t done = 0; ok && done < length;) {
                const ssize_t n = ::write(fd, output.data() + done, length - done);
                if (n < 0 && errno == EINTR) continue;
                ok = n > 0;
                if (ok) done += size_t(n);
            }
            if (!ok) error = "the packed image cannot be written: " + std::string(std::strerror(errno));
        } while (ok && stream.avail_out == 0);
    }
    deflateEnd(&stream);
    ::close(in);
    return ok;
}

}  // namespace

bool HostMountService::WritePackedImagesBack(std::string& error)
{
    error.clear();
    for (UnpackedImage& image : writableImages) {
        std::error_code ec;
        const fs::file_time_type now = fs::last_write_time(image.unpacked, ec);
        if (ec || now == image.unpackedAt) continue;
        std::string why;
        const FileFiller fill = [&](int fd, std::string& fillError) {
            return PackImage(image.unpacked, fd, fillError);
        };
        SafeWriteOptions options;
        options.refuseWriteProtected = true;
        if (WriteFileSafely(image.packed, fill, options, why) != SafeWriteStatus::Written) {
            const std::string sentence = fmt::format("{} could not be written back: {}", image.packed.string(), why);
            Logger::Log(LogLevel::Error, "Host mounts: {}", sentence);
            error += (error.empty() ? "" : "; ") + sentence;
            continue;
        }
        Logger::Log(LogLevel::Info, "Host mounts: the machine's writes were packed back into {}",
                    image.packed.string());
        image.unpackedAt = now;
    }
    return error.empty();
}

bool HostMountService::PrepareLaunch(const EmulatorLaunchProfile& profile, const fs::path& folder, fs::path& configPath,
                                     std::string& error, EmulatorLaunchProfile* normalised)
{
    LogMount("requested", profile.mounts[0]);
    LogMount("requested", profile.mounts[1]);
    EmulatorLaunchProfile copy = profile;
    if (!UaeConfigBuilder::ValidateMounts(copy.mounts, error, true)) {
        LaunchFailed("validation", error);
        return false;
    }
    // The core reads a compressed image as the image it unpacks to, kept beside the configuration:
    // the drive's own file is written only when the machine's writes are packed back into it.
    // The images the machine before wrote go back first: the new launch unpacks them afresh.
    std::string packError;
    WritePackedImagesBack(packError);
    StartUnpackJobs(copy.mounts, folder);
    EmulatorLaunchProfile launched = copy;
    std::vector<fs::path> unpackedNow;
    std::vector<UnpackedImage> writable;
    const auto dropUnpacked = [&] {
        for (const fs::path& file : unpackedNow) {
            std::error_code ec;
            fs::remove(file, ec);
        }
    };
    for (size_t slot = 0; slot < 2; ++slot) {
        HostDirectoryMount& mount = launched.mounts[slot];
        if (!IsCompressed(mount)) continue;
        std::unique_ptr<HardfileUnpackJob> job = std::move(unpackJobs[slot]);
        if (job) job->Wait();
        if (!job || !job->Succeeded()) {
            error = job ? job->Error() : HostMountDeviceName(mount.device) + std::string(": nothing unpacked it");
            job.reset();
            StopUnpacks();
            dropUnpacked();
            LaunchFailed("unpack", error);
            return false;
        }
        const fs::path unpacked = job->Target();
        job->Keep();
        unpackedNow.push_back(unpacked);
        // Written only when the drive asked for writes; they go back packed when it leaves.
        if (!mount.readOnly) {
            std::error_code ec;
            writable.push_back({unpacked, mount.hardfilePath, fs::last_write_time(unpacked, ec)});
        }
        mount.hardfilePath = unpacked;
    }
    const std::optional<std::string> text = UaeConfigBuilder::Build(launched, error);
    if (!text) {
        dropUnpacked();
        LaunchFailed("build", error);
        return false;
    }
    configPath = folder / "launch.uae";
    if (!UaeConfigBuilder::WriteAtomic(configPath, *text, error)) {
        dropUnpacked();
        LaunchFailed("write", error);
        return false;
    }
    // The machine before may still hold its images open until it is replaced; they go all the same.
    for (const fs::path& file : launchImages) {
        std::error_code ec;
        if (std::find(unpackedNow.begin(), unpackedNow.end(), file) == unpackedNow.end()) fs::remove(file, ec);
    }
    launchImages = unpackedNow;
    // The images the machine before wrote went back above; this launch's take their place.
    writableImages = std::move(writable);
    if (normalised) *normalised = copy;
    return true;
}

bool HostMountService::BeginUnpacks(const EmulatorLaunchProfile& profile, const fs::path& folder)
{
    EmulatorLaunchProfile copy = profile;
    std::string error;
    if (!UaeConfigBuilder::ValidateMounts(copy.mounts, error, true)) return false;
    StartUnpackJobs(copy.mounts, folder);
    return UnpacksRunning();
}

void HostMountService::StartUnpackJobs(const std::array<HostDirectoryMount, 2>& mounts, const fs::path& folder)
{
    bool wroteBack = false;
    for (size_t slot = 0; slot < 2; ++slot) {
        const HostDirectoryMount& mount = mounts[slot];
        std::unique_ptr<HardfileUnpackJob>& job = unpackJobs[slot];
        if (!IsCompressed(mount)) {
            job.reset();
            continue;
        }
        if (job && job->Mount() == mount && job->Target().parent_path() == folder) continue;
        job.reset();
        if (!wroteBack) {
            std::string packError;
            WritePackedImagesBack(packError);
            wroteBack = true;
        }
        // A name of its own: the machine before may still have its image of the drive open.
        const fs::path target =
            folder / fmt::format("unpacked-{}-{}.hdf", HostMountDeviceName(mount.device), ++unpackCount);
        Logger::Log(LogLevel::Info, "Host mounts: unpacking {} for {} into {} on a worker",
                    MountPathUtf8(mount.hardfilePath), HostMountDeviceName(mount.device), MountPathUtf8(target));
        job = std::make_unique<HardfileUnpackJob>(mount, target);
    }
    if (HasUnpacks()) lastError.clear();
}

bool HostMountService::UnpacksRunning() const
{
    return std::any_of(unpackJobs.begin(), unpackJobs.end(), [](const auto& job) { return job && !job->Done(); });
}

bool HostMountService::HasUnpacks() const
{
    return unpackJobs[0] != nullptr || unpackJobs[1] != nullptr;
}

void HostMountService::StopUnpacks()
{
    for (std::unique_ptr<HardfileUnpackJob>& job : unpackJobs) {
        if (!job) continue;
        if (!job->Done())
            Logger::Log(LogLevel::Info, "Host mounts: the unpacking of {} for {} stopped",
                        MountPathUtf8(job->Mount().hardfilePath), HostMountDeviceName(job->Mount().device));
        job.reset();
    }
}

std::string HostMountService::UnpackProgress(HostMountDevice device) const
{
    const std::unique_ptr<HardfileUnpackJob>& job = unpackJobs[static_cast<size_t>(device)];
    return job && !job->Done() ? job->Progress() : std::string();
}

bool HostMountService::AwaitsGuest(size_t slot) const
{
    return effectiveMounts[slot].enabled && IsGuestConfirmable(effectiveMounts[slot]) && !guestConfirmed[slot] &&
           coreRefusals[slot].empty();
}

void HostMountService::RecordCoreRefusal(const std::string& device, const std::string& reason)
{
    for (size_t slot = 0; slot < 2; ++slot) {
        if (device != HostMountDeviceName(static_cast<HostMountDevice>(slot)) || !effectiveMounts[slot].enabled)
            continue;
        coreRefusals[slot] = reason;
        Logger::Log(LogLevel::Error, "Host mounts: the machine refused {}: {}", device, reason);
    }
    awaitingConfirmation = AwaitsGuest(0) || AwaitsGuest(1);
}

const std::string& HostMountService::DriveError(HostMountDevice device) const
{
    const std::string& refusal = coreRefusals[static_cast<size_t>(device)];
    return refusal.empty() ? lastError : refusal;
}

void HostMountService::MarkEffective(const EmulatorLaunchProfile& profile, Clock::time_point now)
{
    const bool wasTransient = transientActive;
    effectiveProfile = profile;
    effectiveMounts = profile.mounts;
    ++effectiveGeneration;
    if (!profile.transientOverride && profile.mounts[0].source == HostMountSource::Preferences &&
        profile.mounts[1].source == HostMountSource::Preferences) {
        configuredMounts = profile.mounts;
    }
    transientActive = profile.transientOverride;
    lastError.clear();
    coreRefusals = {};
    activity = {};
    guestConfirmed = {false, false};
    effectiveRoms = profile.controllerRoms;
    if (!profile.transientOverride) configuredRoms = profile.controllerRoms;

    unitDevices.clear();
    if (profile.baseConfig) unitDevices.resize(BaseConfigVolumes(*profile.baseConfig));
    unitDevices.resize(unitDevices.size() + profile.extraVolumesBefore.size());
    if (effectiveMounts[0].enabled) unitDevices.emplace_back(HostMountDevice::DH0);
    if (effectiveMounts[1].enabled) unitDevices.emplace_back(HostMountDevice::DH1);
    unitDevices.resize(unitDevices.size() + profile.extraVolumesAfter.size());

    LogMount("effective", effectiveMounts[0]);
    LogMount("effective", effectiveMounts[1]);
    for (const auto* list : {&profile.extraVolumesBefore, &profile.extraVolumesAfter}) {
        for (const ExtraVolume& volume : *list) {
            Logger::Log(LogLevel::Info, "Host mounts: effective {} '{}' path='{}' priority={}", volume.device,
                        volume.volumeLabel, MountPathUtf8(volume.path), volume.bootPriority);
        }
    }
    if (wasTransient && !transientActive) {
        Logger::Log(LogLevel::Info, "Host mounts: transient override restored saved configuration");
    } else if (!wasTransient && transientActive) {
        Logger::Log(LogLevel::Info, "Host mounts: transient override activated");
    }
    awaitingConfirmation = AwaitsGuest(0) || AwaitsGuest(1);
    confirmationTimeoutReported = false;
    confirmationDeadline = now + kConfirmationTime;
}

void HostMountService::MarkFailed(const std::string& error, bool report)
{
    if (report && error != lastError) Logger::Log(LogLevel::Error, "Host mounts: launch failed: {}", error);
    lastError = error;
    awaitingConfirmation = false;
}

void HostMountService::ClearEffective()
{
    // The drives leave the machine: what it wrote to a compressed image goes back into it.
    std::string packError;
    WritePackedImagesBack(packError);
    writableImages.clear();
    const bool hadDrives = effectiveMounts[0].enabled || effectiveMounts[1].enabled;
    const bool wasTransient = transientActive;
    effectiveProfile.reset();
    effectiveMounts = {DefaultSlot(HostMountDevice::DH0), DefaultSlot(HostMountDevice::DH1)};
    ++effectiveGeneration;
    transientActive = false;
    activity = {};
    coreRefusals = {};
    guestConfirmed = {false, false};
    unitDevices.clear();
    effectiveRoms = {};
    awaitingConfirmation = false;
    confirmationTimeoutReported = false;
    if (hadDrives) Logger::Log(LogLevel::Info, "Host mounts: effective hard drives unmounted");
    if (wasTransient)
        Logger::Log(LogLevel::Info, "Host mounts: transient override ended; saved configuration restored");
}

bool HostMountService::HasPendingRestart() const
{
    if (transientActive) return configuredMounts[0].enabled || configuredMounts[1].enabled;
    if (!SameDriveInMachine(configuredMounts[0], effectiveMounts[0]) ||
        !SameDriveInMachine(configuredMounts[1], effectiveMounts[1]))
        return true;
    for (const HostDirectoryMount& mount : effectiveMounts) {
        if (mount.enabled && mount.backingType == HostMountBacking::Hardfile &&
            mount.controller == HardDriveController::A2091 && configuredRoms.a590A2091 != effectiveRoms.a590A2091) {
            return true;
        }
    }
    for (const HostDirectoryMount& mount : effectiveMounts) {
        if (mount.enabled && mount.backingType == HostMountBacking::Hardfile &&
            mount.controller == HardDriveController::A4091) {
            return configuredRoms.a4091 != effectiveRoms.a4091;
        }
    }
    return false;
}

HostMountRuntimeState HostMountService::GetRuntimeState(HostMountDevice device) const
{
    const size_t d = device == HostMountDevice::DH0 ? 0 : 1;
    if (unpackJobs[d] && !unpackJobs[d]->Done()) return HostMountRuntimeState::Unpacking;
    if (!lastError.empty() && configuredMounts[d].enabled) return HostMountRuntimeState::Failed;
    if (!coreRefusals[d].empty() && effectiveMounts[d].enabled) return HostMountRuntimeState::Failed;
    if (guestConfirmed[d]) return HostMountRuntimeState::MountedByGuest;
    if (!effectiveMounts[d].enabled) {
        if (!configuredMounts[d].enabled) return HostMountRuntimeState::Disabled;
        return effectiveProfile ? HostMountRuntimeState::PendingRestart : HostMountRuntimeState::Configured;
    }
    if (configuredMounts[d] == effectiveMounts[d]) return HostMountRuntimeState::EffectiveAwaitingGuest;
    return HostMountRuntimeState::PendingRestart;
}

std::string HostMountService::DescribeState(HostMountDevice device) const
{
    const HostMountRuntimeState state = GetRuntimeState(device);
    std::string text = HostMountRuntimeStateName(state);
    if (state == HostMountRuntimeState::Failed && !DriveError(device).empty()) text += ": " + DriveError(device);
    if (state == HostMountRuntimeState::Unpacking) text += ": " + UnpackProgress(device);
    return text;
}

bool HostMountService::IsGuestConfirmable(const HostDirectoryMount& mount)
{
    return mount.backingType != HostMountBacking::Hardfile || mount.controller == HardDriveController::Uae;
}

std::optional<HostMountDevice> HostMountService::DropTargetDevice() const
{
    for (size_t d = 0; d < 2; ++d) {
        const HostDirectoryMount& mount = effectiveMounts[d];
        std::error_code ec;
        if (mount.enabled && !mount.readOnly && mount.backingType == HostMountBacking::Directory &&
            fs::is_directory(mount.path, ec)) {
            return static_cast<HostMountDevice>(d);
        }
    }
    return std::nullopt;
}

std::optional<HostMountDevice> HostMountService::EffectiveDeviceForFolder(const fs::path& folder) const
{
    if (folder.empty()) return std::nullopt;
    for (size_t d = 0; d < 2; ++d) {
        const HostDirectoryMount& mount = effectiveMounts[d];
        std::error_code ec;
        if (mount.enabled && mount.backingType == HostMountBacking::Directory && !mount.path.empty() &&
            fs::equivalent(mount.path, folder, ec)) {
            return static_cast<HostMountDevice>(d);
        }
    }
    return std::nullopt;
}

std::optional<HostMountDevice> HostMountService::DeviceForUnit(int unit) const
{
    if (unit < 0 || static_cast<size_t>(unit) >= unitDevices.size()) return std::nullopt;
    return unitDevices[static_cast<size_t>(unit)];
}

void HostMountService::RecordActivity(int unit, int kind, uint32_t bytes, Clock::time_point now)
{
    if (kind != 1 && kind != 2) return;
    const std::optional<HostMountDevice> device = DeviceForUnit(unit);
    if (!device) return;
    const size_t d = *device == HostMountDevice::DH0 ? 0 : 1;
    HostMountActivityRecord& record = activity[d];
    if (kind == 2) {
        if (effectiveMounts[d].readOnly && !record.readOnlyWriteWarned) {
            Logger::Log(LogLevel::Warning, "Host mounts: guest write reported for read-only {} ('{}')",
                        HostMountDeviceName(*device), effectiveMounts[d].volumeLabel);
            record.readOnlyWriteWarned = true;
        }
        record.bytesWritten += bytes;
    } else {
        record.bytesRead += bytes;
    }
    const auto reported = static_cast<HostMountActivity>(kind);
    if (reported > record.pendingActivity) record.pendingActivity = reported;
    record.lastActivity = reported;
    record.lightOffAt = now + kLightTime;
}

void HostMountService::RecordRefusedChanges(int unit, uint32_t refusedSoFar)
{
    const std::optional<HostMountDevice> device = DeviceForUnit(unit);
    if (!device) return;
    HostMountActivityRecord& record = activity[*device == HostMountDevice::DH0 ? 0 : 1];
    if (refusedSoFar <= record.refusedChanges) return;
    record.refusedChanges = refusedSoFar;
    if (record.refusalWarned) return;
    record.refusalWarned = true;
    const std::string name = HostMountDeviceName(*device);
    std::string option = "--" + name + "-ro";
    for (char& c : option) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const bool restored =
        effectiveMounts[*device == HostMountDevice::DH0 ? 0 : 1].source == HostMountSource::RestoredSession;
    const std::string why =
        restored ? "restored from a session without write access" : option + " or Read-only in Hard Drives";
    pendingNotice = name + " is read-only (" + why + "): the Amiga's write was refused.";
    Logger::Log(LogLevel::Warning, "Host mounts: {}", pendingNotice);
}

std::string HostMountService::TakeNotice()
{
    std::string notice;
    notice.swap(pendingNotice);
    return notice;
}

HostMountActivity HostMountService::ConsumeActivity(HostMountDevice device)
{
    HostMountActivityRecord& record = activity[device == HostMountDevice::DH0 ? 0 : 1];
    const HostMountActivity pending = record.pendingActivity;
    record.pendingActivity = HostMountActivity::None;
    return pending;
}

HostMountActivity HostMountService::GetRecentActivityStatus(HostMountDevice device, Clock::time_point now) const
{
    const HostMountActivityRecord& record = activity[device == HostMountDevice::DH0 ? 0 : 1];
    return now < record.lightOffAt ? record.lastActivity : HostMountActivity::None;
}

void HostMountService::ConfirmActiveUnits(const std::vector<int>& units)
{
    for (int unit : units) {
        const std::optional<HostMountDevice> device = DeviceForUnit(unit);
        if (!device) continue;
        const size_t d = *device == HostMountDevice::DH0 ? 0 : 1;
        if (guestConfirmed[d]) continue;
        guestConfirmed[d] = true;
        Logger::Log(LogLevel::Info, "Host mounts: guest confirmed {} mounted as '{}'", HostMountDeviceName(*device),
                    effectiveMounts[d].volumeLabel);
    }
    awaitingConfirmation = AwaitsGuest(0) || AwaitsGuest(1);
}

bool HostMountService::CheckConfirmationTimeout(Clock::time_point now)
{
    if (!awaitingConfirmation || confirmationTimeoutReported || now < confirmationDeadline) return false;
    confirmationTimeoutReported = true;
    for (size_t d = 0; d < 2; ++d) {
        if (!AwaitsGuest(d)) continue;
        Logger::Log(LogLevel::Warning, "Host mounts: timed out waiting for guest confirmation of {} ('{}')",
                    HostMountDeviceName(static_cast<HostMountDevice>(d)), effectiveMounts[d].volumeLabel);
    }
    return true;
}

std::optional<std::string> HostMountService::CopyFileToGuest(const fs::path& source, std::string& error) const
{
    error.clear();
    std::error_code ec;
    if (source.empty() || !fs::is_regular_file(source, ec)) {
        error = "that is not a file on this machine";
        return std::nullopt;
    }
    const std::optional<HostMountDevice> device = DropTargetDevice();
    if (!device) {
        error = "no writable directory is mounted - give DH0 or DH1 a host directory and turn off read-only in Hard "
                "Drives";
        return std::nullopt;
    }
    const char* dh = HostMountDeviceName(*device);
    std::string name = source.filename().string();
    if (name.empty() || name.find_first_of("/:\\") != std::string::npos) {
        error = "'" + name + "' is not a name AmigaDOS can hold";
        return std::nullopt;
    }
    // The folder is opened once; every name below is looked up and created inside it, so a link
    // swapped in for the folder's path meanwhile cannot redirect the copy.
    const fs::path& folderPath = effectiveMounts[*device == HostMountDevice::DH0 ? 0 : 1].path;
    platform::UniqueFd folder(open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!folder) {
        error = std::string("could not copy onto ") + dh + ": " + HostRootAccess::ErrorText(errno);
        return std::nullopt;
    }
    if (ExistsAt(folder.Get(), name)) {
        const std::string stem = source.stem().string();
        const std::string extension = source.extension().string();
        bool found = false;
        for (int n = 1; n <= 999 && !found; ++n) {
            name = stem + "." + std::to_string(n) + extension;
            found = !ExistsAt(folder.Get(), name);
        }
        if (!found) {
            error = std::string("there are already too many files by that name on ") + dh;
            return std::nullopt;
        }
    }
    std::string why;
    if (!HostRootAccess::CopyInto(source, folder.Get(), name, why)) {
        error = std::string("could not copy onto ") + dh + ": " + why;
        return std::nullopt;
    }
    const std::string amigaPath = std::string(dh) + ":" + name;
    Logger::Log(LogLevel::Info, "Host mounts: copied '{}' to {}", MountPathUtf8(source), amigaPath);
    return amigaPath;
}

}  // namespace vsl::core
