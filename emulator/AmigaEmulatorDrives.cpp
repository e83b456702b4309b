// Launches from a generated UAE configuration, the DH0/DH1 launch profiles and the hard drives' lamps.

#include "amigacore/CoreAbi.h"
#include "app/services/Logger.h"
#include "core/bootblock/BootableDiskBuilder.h"
#include "core/disk/import/PrivateTempDir.h"
#include "core/launch/HostExecutableLauncher.h"
#include "core/launch/MachineRoms.h"
#include "core/launch/PathText.h"
#include "core/settings/AtomicFile.h"
#include "emulator/AmigaEmulator.h"
#include "emulator/AmigaEmulatorCore.h"
#include "emulator/ProgramCpuCheck.h"
#include "platform/SharedLibrary.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace vsl {

using core::Logger;
using core::LogLevel;

namespace {

// The longest program file a host run reads to see which processor it needs.
constexpr uint64_t kMostProgramBytes = 64ull << 20;

// How the built-in core's vsl_get_version begins.
constexpr const char* kBuiltInCoreName = "Vislanto built-in core";
// The core's WHDLoad installer: button wait, no write cache, preferences mode, theme, the two paths
// it fills and their capacity.
constexpr const char* kWhdloadPrepare = "vsl_whdload_prepare";
using Prepare = int (*)(int, int, int, int, char*, char*, int);

// The export that plays the serial port's MIDI-speed bytes on host MIDI devices.
constexpr const char* kMidiSetDevices = "vsl_midi_set_devices";

// Why a core of that version, without the export, has no host MIDI.
std::string MidiMissingReason(const std::string& version)
{
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test. An empty version fails it and gets the PuAE wording.
    return version.rfind(kBuiltInCoreName, 0) == 0 ? "the built-in core has no host MIDI"
                                                   : "this PuAE core has no host MIDI (core 1.90.0 or later)";
}

// Why a core of that version, without the installer, cannot launch WHDLoad archives.
std::string WhdloadMissingReason(const std::string& version)
{
    return version.rfind(kBuiltInCoreName, 0) == 0
               ? "the built-in core cannot run WHDLoad archives: it has no WHDLoad of its own to install"
               : "this PuAE core cannot prepare WHDLoad (needs core 1.84.0 or later)";
}

// The machine's own time since it started, on the host-mount service's clock: the guest's use of
// its drives is awaited in emulated frames, so a paused, slow or turbo machine waits as long.
core::HostMountService::Clock::time_point HostMountEmulatedTime(uint64_t frames, double fps)
{
    // A rate of 1 or less, such as the zero of a core that has reported none, would divide by zero
    // or stretch time, so 50 stands in: 500 frames then make 10 seconds.
    const double rate = fps > 1.0 ? fps : 50.0;
    return core::HostMountService::Clock::time_point(
        std::chrono::duration_cast<core::HostMountService::Clock::duration>(
            std::chrono::duration<double>(static_cast<double>(frames) / rate)));
}

// One folder of the object inside the process's private 0700 folder, named by mkdtemp on first use.
bool EnsureLaunchWorkspace(std::filesystem::path& workspace, std::string& error)
{
    // The folder is made once and then shared by later launches of the object. A failed attempt
    // leaves the path empty, so the next call tries again.
    if (!workspace.empty()) return true;
    std::string why;
    const std::optional<std::filesystem::path> privateFolder = core::PrivateTempDir::Folder(why);
    if (!privateFolder) {
        error = "unable to resolve temporary directory: " + why;
        return false;
    }
    // mkdtemp overwrites the six X characters in place, so the pattern has to be a writable
    // string, and it holds the real name afterwards.
    std::string pattern = (*privateFolder / "vislanto_host_run_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        error = "unable to resolve temporary directory: " + std::string(std::strerror(errno));
        return false;
    }
    workspace = pattern;
    return true;
}

}  // namespace

bool AmigaEmulator::LoadUaeConfig(const std::string& path)
{
    if (!m_coreLoaded) return false;
    std::error_code ec;
    // The link itself is looked at, not its target, so a dangling link passes here and is left for
    // the core to judge. A lookup that fails counts as not found and does not throw.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
        Logger::Log(LogLevel::Warning, "Emulator: UAE config not found: {}", path);
        return false;
    }
    if (!StartFromConfiguration(path)) return false;
    Logger::Log(LogLevel::Info, "Emulator: Loaded UAE config: {}", path);
    return true;
}

std::string AmigaEmulator::GetUaeConfigName() const
{
    // Gives the file name without folder or extension: "/tmp/a/game.uae" becomes "game". It is
    // empty unless a configuration start is on record, and generated configurations count too.
    return m_launchConfiguration.empty() ? std::string() : std::filesystem::path(m_launchConfiguration).stem().string();
}

// One enabled mount, a CD image or a CD model is enough. This looks at the settings for the next
// launch, not at what the running machine has.
bool AmigaEmulator::NeedsGeneratedConfig() const
{
    return m_hostMounts.configuredMounts[0].enabled || m_hostMounts.configuredMounts[1].enabled ||
           !m_cdImagePath.empty() || IsCdMachine();
}

std::vector<uint8_t> AmigaEmulator::CreateBootableADF(const std::vector<uint8_t>& executable, const std::string& name)
{
    return core::BootableDiskBuilder::Create(executable, name);
}

// For callers that need only the outcome; the error text is dropped, though a processor refusal is
// still logged.
bool AmigaEmulator::RunExecutable(const std::vector<uint8_t>& executable, const std::string& name)
{
    std::string error;
    return RunExecutable(executable, name, error);
}

bool AmigaEmulator::RunExecutable(const std::vector<uint8_t>& executable, const std::string& name, std::string& error)
{
    // The processor check comes before the disk is built, and its empty answer also clears any
    // text the caller left in error.
    error = ProgramCpuRefusal(name, executable);
    if (!error.empty()) {
        Logger::Log(LogLevel::Error, "Emulator: run refused: {}", error);
        return false;
    }
    const std::vector<uint8_t> image = CreateBootableADF(executable, name);
    // An empty image is never handed to LoadADF; it ends in the same error as a disk that would
    // not load.
    if (!image.empty() && LoadADF(image, "adf")) return true;
    error = "failed to create or boot the compatibility ADF";
    return false;
}

// An empty result means the program may run. The machine's processor is worked out from both the
// selected model and the core's processor option, so a changed option can alter the answer for the
// same model.
std::string AmigaEmulator::ProgramCpuRefusal(const std::string& program, const std::vector<uint8_t>& hunks) const
{
    const ProgramCpu machine = ProgramCpuCheck::MachineCpu(m_selectedModel, ResolveCoreVariable("puae_cpu_model"));
    return ProgramCpuCheck::Refusal(core::pathtext::FromUtf8(program), hunks, m_selectedModel, machine);
}

// The two blocks go straight to a disk image, without the processor check RunExecutable makes on
// its hunks.
bool AmigaEmulator::RunBootBlock(const std::vector<uint8_t>& block0, const std::vector<uint8_t>& block1)
{
    return LoadADF(core::BootableDiskBuilder::BootBlockImage(block0, block1), "adf");
}

// Files are prepared before the core is restarted or given a new configuration, so a program
// refused for its processor leaves the running machine as it was.
bool AmigaEmulator::RunHostExecutable(const std::string& path, std::string& error)
{
    const auto started = std::chrono::steady_clock::now();
    const std::optional<core::HostExecutableLaunchFiles> files = PrepareHostExecutable(path, error);
    if (!files) return false;
    if (!StartHostMountProfile(files->profile, error)) return false;
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    Logger::Log(LogLevel::Info, "Emulator: host-launched '{}' from DH1 in {} ms", files->program.string(),
                elapsed.count());
    return true;
}

std::optional<core::HostExecutableLaunchFiles> AmigaEmulator::PrepareHostExecutable(const std::string& path,
                                                                                    std::string& error)
{
    // The test further down takes any text in error as a refusal, so a leftover from an earlier
    // call would stop a good program.
    error.clear();
    if (!m_coreLoaded) {
        error = "PuAE core is not loaded";
        return std::nullopt;
    }
    {
        // A program for a processor the machine lacks would only take the machine down.
        std::vector<uint8_t> hunks;
        // A file that cannot be read, or exceeds the 64 MiB limit (67,108,864 bytes), skips the
        // processor check and is not refused for it. This reason is dropped, and the launcher's
        // own preparation decides about the path.
        std::string unread;
        if (core::ReadRegularFile(core::pathtext::FromUtf8(path), kMostProgramBytes, hunks, nullptr, unread))
            error = ProgramCpuRefusal(path, hunks);
        if (!error.empty()) {
            Logger::Log(LogLevel::Error, "Emulator: run refused: {}", error);
            return std::nullopt;
        }
    }
    if (!EnsureLaunchWorkspace(m_launchWorkspace, error)) return std::nullopt;
    return core::HostExecutableLauncher::Prepare(path, m_launchWorkspace, error);
}

// Empty means there is nothing to report, which is also the answer with no core loaded, so it does
// not by itself prove that WHDLoad can be used.
std::string AmigaEmulator::WhdloadUnavailableReason() const
{
    // What the loaded core can do is what it exports, whatever its version number says.
    if (!m_coreLoaded || m_library->Function<Prepare>(kWhdloadPrepare) != nullptr) return {};
    return WhdloadMissingReason(m_coreVersion);
}

// Follows the same convention as the WHDLoad reason: empty both when the export is there and when
// no core is loaded.
std::string AmigaEmulator::MidiUnavailableReason() const
{
    if (!m_coreLoaded || m_library->HasSymbol(kMidiSetDevices)) return {};
    return MidiMissingReason(m_coreVersion);
}

// Asks a core file that need not be the loaded one. A file that cannot be opened yields an empty
// reason, so the loader's failure has to be noticed elsewhere.
std::string AmigaEmulator::ProbeMidiUnavailableReason(const std::string& corePath)
{
    platform::SharedLibrary library;
    std::string loaderError;
    if (!library.Open(corePath, loaderError) || library.HasSymbol(kMidiSetDevices)) return {};
    return MidiMissingReason(ProbeVersion(corePath));
}

std::string AmigaEmulator::ProbeWhdloadUnavailableReason(const std::string& corePath)
{
    platform::SharedLibrary library;
    std::string loaderError;
    if (!library.Open(corePath, loaderError) || library.HasSymbol(kWhdloadPrepare)) return {};
    return WhdloadMissingReason(ProbeVersion(corePath));
}

bool AmigaEmulator::PrepareWhdloadPayload(bool buttonWait, bool noWriteCache, int prefsMode, int theme,
                                          WhdloadPayload& payload, std::string& error)
{
    error.clear();
    if (!m_coreLoaded) {
        error = "PuAE core is not loaded";
        return false;
    }
    // Taken before the core is entered and held until the method returns, as in the other methods
    // here that call into the core.
    ScopedInstance scope(this);
    const Prepare prepare = m_library->Function<Prepare>(kWhdloadPrepare);
    if (!prepare) {
        error = WhdloadUnavailableReason();
        return false;
    }
    constexpr int kCapacity = 4096;
    std::vector<char> folder(kCapacity, '\0'), second(kCapacity, '\0');
    const int answer =
        prepare(buttonWait ? 1 : 0, noWriteCache ? 1 : 0, prefsMode, theme, folder.data(), second.data(), kCapacity);
    // A path that filled the whole buffer could arrive without its terminator, and building the
    // strings below would then read past the end. Forcing the last byte limits each path to 4095
    // bytes.
    folder.back() = '\0';
    second.back() = '\0';
    const std::string folderText(folder.data()), secondText(second.data());
    // The bytes are taken as UTF-8 whatever the locale. Both paths are stored before the answer is
    // examined, so a caller may find them filled even when the call fails.
    payload.folder = std::filesystem::path(std::u8string(folderText.begin(), folderText.end()));
    payload.secondPath = std::filesystem::path(std::u8string(secondText.begin(), secondText.end()));
    if (answer == 0) {
        error = "the core could not install WHDLoad into '" + folderText + "'";
        return false;
    }
    return true;
}

bool AmigaEmulator::StartFromConfiguration(const std::filesystem::path& configuration)
{
    if (!m_coreLoaded) return false;
    ScopedInstance scope(this);
    const std::string path = configuration.string();
    // Recorded before the start and cleared if it fails, so GetUaeConfigName does not go on naming
    // a configuration the core turned down. The name of the previous launch is lost either way.
    m_launchConfiguration = path;
    const bool started = ContentStart(path.c_str(), true);
    if (!started) {
        m_launchConfiguration.clear();
        Logger::Log(LogLevel::Error, "Emulator: the core did not start from the configuration {}", path);
        return false;
    }
    m_driveTrack.fill(0);
    Logger::Log(LogLevel::Info, "Emulator: started from the configuration {}", path);
    return true;
}

// The core reports running byte totals, and a lamp is lit when its total grew since the last poll.
// Each successful poll replaces the stored totals, so a second caller between two polls would use
// up the growth the first one expects. The early return leaves them untouched.
std::vector<AmigaEmulator::HardDriveLamp> AmigaEmulator::PollHardDriveLamps()
{
    if (!m_coreLoaded || !m_gameLoaded || !m_fn->vsl_get_hard_drive_activity) return {};
    ScopedInstance scope(this);
    std::array<builtin::HardDriveActivity, 8> records{};
    const int count = m_fn->vsl_get_hard_drive_activity(records.data(), static_cast<int>(records.size()));
    std::vector<HardDriveLamp> lamps;
    // The count comes from the core, so it is held to the eight records there is room for; a
    // negative count runs the loop zero times.
    for (int i = 0; i < count && i < static_cast<int>(records.size()); ++i) {
        const builtin::HardDriveActivity& record = records[static_cast<size_t>(i)];
        HardDriveLamp lamp;
        // The name may fill its field with no terminator, so the length is bounded by the field.
        lamp.device.assign(record.device, strnlen(record.device, sizeof record.device));
        lamp.folder = (record.flags & builtin::kHardDriveFolder) != 0;
        lamp.mountedByGuest = (record.flags & builtin::kHardDriveMounted) != 0;
        lamp.bytesRead = record.bytesRead;
        lamp.bytesWritten = record.bytesWritten;
        lamp.refusedChanges = record.refusedChanges;
        const size_t index = static_cast<size_t>(i);
        // Drives are matched by position, not by name. A position not seen before is compared with
        // zero, so bytes already moved light it at once.
        const HardDriveLamp* previous = index < m_hardDriveLamps.size() ? &m_hardDriveLamps[index] : nullptr;
        // With totals of 1000, 1512 and 1512 on successive polls, the second lights the lamp and
        // the third darkens it. A total that fell also leaves it dark.
        lamp.reading = lamp.bytesRead > (previous ? previous->bytesRead : 0);
        lamp.writing = lamp.bytesWritten > (previous ? previous->bytesWritten : 0);
        lamps.push_back(lamp);
    }
    m_hardDriveLamps = lamps;
    return lamps;
}

// The model and the CD image are set after the configured mounts are gathered, so they replace
// whatever that profile held for them. Nothing is started.
core::EmulatorLaunchProfile
AmigaEmulator::CreateLaunchProfile(const std::optional<std::filesystem::path>& baseConfig) const
{
    core::EmulatorLaunchProfile profile = m_hostMounts.CreateConfiguredProfile(baseConfig);
    profile.modelId = GetAmigaModelInfo(m_selectedModel).name;
    profile.cdImage = m_cdImagePath;
    return profile;
}

// Works in the same folder that StartHostMountProfile later launches from. If the folder cannot be
// made, the reason is dropped and only false comes back.
bool AmigaEmulator::BeginHardfileUnpacks(const core::EmulatorLaunchProfile& profile)
{
    std::string error;
    if (!EnsureLaunchWorkspace(m_launchWorkspace, error)) return false;
    return m_hostMounts.BeginUnpacks(profile, m_launchWorkspace);
}

// The new configuration is generated while the old machine is still intact, then the core is
// reinitialised if it holds content, and only then started. A failure in preparation therefore
// leaves before the core is touched.
bool AmigaEmulator::StartHostMountProfile(const core::EmulatorLaunchProfile& profile, std::string& error)
{
    error.clear();
    if (!m_coreLoaded) {
        error = "PuAE core is not loaded";
        return false;
    }
    if (!EnsureLaunchWorkspace(m_launchWorkspace, error)) return false;
    core::EmulatorLaunchProfile copy = profile;
    // A model named by the caller wins; the selected one only fills a gap.
    if (copy.modelId.empty()) copy.modelId = GetAmigaModelInfo(m_selectedModel).name;
    std::filesystem::path configPath;
    core::EmulatorLaunchProfile effective;
    if (!m_hostMounts.PrepareLaunch(copy, m_launchWorkspace, configPath, error, &effective)) return false;
    if (m_gameLoaded && !ReinitCore()) {
        error = "unable to reinitialise PuAE for the host mount profile";
        m_hostMounts.MarkFailed(error, true);
        return false;
    }
    if (!StartFromConfiguration(configPath)) {
        error = "PuAE rejected the generated host-directory configuration";
        Logger::Log(LogLevel::Error, "Host mounts: PuAE rejected generated config '{}'", configPath.string());
        // No machine runs any more: the drives of the one that ran are gone with it.
        if (m_hostMounts.effectiveProfile) m_hostMounts.ClearEffective();
        m_hostMounts.MarkFailed(error, false);
        return false;
    }
    Logger::Log(LogLevel::Info, "Host mounts: PuAE accepted generated config '{}'", configPath.string());
    // Recorded only once the core has started, with the same emulated clock PollHostMountActivity
    // uses later, so the wait for the guest is measured on one scale.
    m_hostMounts.MarkEffective(effective, HostMountEmulatedTime(m_totalFrames, m_coreFps));
    // A drive the core left out (an image with no partition, a folder it cannot open) is no drive of
    // the machine: its state says so, with the core's reason.
    if (m_fn->vsl_get_hard_drive_refusal) {
        // Refusals are fetched by rising index until the core answers zero. They are recorded
        // after MarkEffective, so they apply to the profile that has just come into force.
        ScopedInstance scope(this);
        char device[16] = {};
        char reason[1024] = {};
        for (int index = 0; m_fn->vsl_get_hard_drive_refusal(index, device, sizeof device, reason, sizeof reason);
             ++index)
            m_hostMounts.RecordCoreRefusal(device, reason);
    }
    // A disc in the launch fits a CD drive, when the core can have one at all.
    m_cdMachine = HasCdSupport() && (!effective.cdImage.empty() || core::MachineRoms::IsCdMachine(copy.modelId));
    return true;
}

bool AmigaEmulator::PollHostMountActivity()
{
    // This copy must come first, because the poll on the next line overwrites the stored lamps and
    // the growth could no longer be worked out.
    const std::vector<HardDriveLamp> before = m_hardDriveLamps;
    const std::vector<HardDriveLamp> lamps = PollHardDriveLamps();
    std::vector<int> units;
    for (size_t unit = 0; unit < lamps.size(); ++unit) {
        const HardDriveLamp& lamp = lamps[unit];
        // A unit with no earlier record counts from zero, so its whole total is reported the first
        // time.
        const HardDriveLamp previous = unit < before.size() ? before[unit] : HardDriveLamp{};
        const auto report = [&](int kind, uint64_t now, uint64_t earlier) {
            // Leaving on an equal or lower total also keeps the unsigned subtraction below from
            // wrapping to a huge number.
            if (now <= earlier) return;
            // The recorder takes 32 bits, so growth of 5,000,000,000 bytes is reported as
            // 4,294,967,295 and not as a wrapped remainder.
            const uint64_t bytes = std::min<uint64_t>(now - earlier, std::numeric_limits<uint32_t>::max());
            m_hostMounts.RecordActivity(static_cast<int>(unit), kind, static_cast<uint32_t>(bytes));
        };
        // Kind 1 stands for bytes read and kind 2 for bytes written.
        report(1, lamp.bytesRead, previous.bytesRead);
        report(2, lamp.bytesWritten, previous.bytesWritten);
        // Unlike the byte counts, this passes the running total and not the growth, so the same
        // number is sent again on each poll.
        if (lamp.refusedChanges > 0) m_hostMounts.RecordRefusedChanges(static_cast<int>(unit), lamp.refusedChanges);
        // The guest has the drive in use once its file system moved bytes through it, or, for a host
        // folder, once its handler started and mounted the volume (listing a folder moves no bytes).
        if (lamp.bytesRead + lamp.bytesWritten > 0 || lamp.mountedByGuest) units.push_back(static_cast<int>(unit));
    }
    // Units in use are confirmed before the deadline is judged, so a drive first used during this
    // very poll is counted in time. With no machine running the list is empty, and the result is
    // still that of the timeout check.
    m_hostMounts.ConfirmActiveUnits(units);
    return m_hostMounts.CheckConfirmationTimeout(HostMountEmulatedTime(m_totalFrames, m_coreFps));
}

}  // namespace vsl
