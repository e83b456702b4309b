// The emulator view's launches beyond a floppy boot: direct runs of programs, UAE configuration
// files, named machine configurations, the CD drive and WHDLoad. The file work is done by the
// services below (core/launch); this file applies their answers to the machine and the view.

#include "app/services/Logger.h"
#include "core/disk/AdfHandler.h"
#include "core/launch/CdImageResolver.h"
#include "core/launch/CustomConfigurationStore.h"
#include "core/launch/PathText.h"
#include "core/launch/WhdloadLaunch.h"
#include "core/settings/AtomicFile.h"
#include "core/settings/UserPreferences.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/gfx/EmulatorFilter.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <thread>

namespace vsl::ui {

using core::Logger;
using core::LogLevel;
using core::pathtext::FromUtf8;
using core::pathtext::GenericUtf8;
namespace fs = std::filesystem;

namespace {

// Supplies the list of known model names that store.Read takes when a saved configuration is
// loaded, or read again after a rename.
std::vector<std::string> ModelNames()
{
    std::vector<std::string> names;
    for (const AmigaModelInfo& info : GetAllAmigaModels()) names.emplace_back(info.name);
    return names;
}

}  // namespace

// One unpacking of a disc archive, shared by the view's thread and a worker. The worker alone
// touches image and error until it sets done; the view reads them only after it has seen done and
// joined the thread.
struct EmulatorView::CdExtractionJob {
    std::thread thread;
    std::atomic<bool> done{false};
    // Does not interrupt the unpacking. PollCdExtraction reads it at the end to decide whether the
    // result still goes into the drive.
    std::atomic<bool> cancelled{false};
    core::CdImageSource source;
    std::optional<fs::path> image;  // written by the worker before done
    std::string error;
};

// Here, where the unpacking job is a complete type.
EmulatorView::EmulatorView() : m_emulator(std::make_unique<AmigaEmulator>())
{
    m_drives[0].enabled = true;
    m_drives[1].enabled = true;
    m_corePath = AmigaEmulator::GetDefaultCorePath();
    // A program without its emulation folder is told so when a machine is to start, not here.
    std::error_code ec;
    // The path is relative to the working directory. canonical fails when the folder does not
    // exist, and the error_code form turns that into a skipped setting instead of an exception out
    // of the constructor.
    const fs::path folder = fs::canonical("./emulation", ec);
    if (!ec) m_emulator->SetSystemDirectory(folder.string());
    // The callback holds a bare this, so the view must stay at its address for as long as the
    // emulator can call it.
    m_emulator->SetOnDiskTrackWritten([this](int drive, int track, const uint8_t* bytes, size_t length) {
        OnTrackWritten(drive, track, bytes, length);
    });
}

// Destroying a joinable std::thread ends the program, so the destructor waits for the worker.
// Nothing cuts the unpacking short, so closing the view can take as long as the rest of the
// archive needs.
EmulatorView::~EmulatorView()
{
    if (m_cdExtraction && m_cdExtraction->thread.joinable()) m_cdExtraction->thread.join();
}

// Adds an error text to the overload without arguments, for the launches that report their failure
// to a caller.
bool EmulatorView::EnsureCore(std::string& error)
{
    if (EnsureCore()) return true;
    error = "failed to load the bundled PuAE core";
    return false;
}

// --- Direct runs ------------------------------------------------------------------------------------

bool EmulatorView::RunExecutable(const std::vector<uint8_t>& executable, const std::string& name, std::string& error)
{
    error.clear();
    if (!EnsureCore(error)) return false;
    // Set before the run is tried, so the window is open even when the run then fails.
    m_windowOpen = true;
    for (int drive = 0; drive < 4; ++drive) m_emulator->SetDriveEnabled(drive, m_drives[drive].enabled);
    if (!m_emulator->RunExecutable(executable, name, error)) return false;
    // DF0 holds the generated disk now, named after the program: the drives' list, a scenario's media
    // and the window say so.
    DriveState& df0 = m_drives[0];
    df0.hasDisk = true;
    // Replaces the id of whatever disk was in DF0 before; the overload below stores its caller's
    // id here instead.
    df0.documentId = 0;
    // Only the last part of the name is kept, because RunCompiledProgram passes a whole path:
    // "out/demo" is listed as "demo".
    df0.diskName = core::pathtext::Utf8(FromUtf8(name).filename());
    df0.imagePath.clear();
    m_paused = false;
    MachineStarted();
    return true;
}

// The variant for a program that belongs to a document: DF0 remembers the document's id and the
// name exactly as given, the window is brought to the front, and a failure is reported by the
// return value alone.
bool EmulatorView::RunExecutable(const std::vector<uint8_t>& executable, const std::string& name, uint32_t documentId)
{
    if (!EnsureCore()) return false;
    for (int drive = 0; drive < 4; ++drive) m_emulator->SetDriveEnabled(drive, m_drives[drive].enabled);
    m_windowOpen = true;
    m_refocusWindow = true;
    if (!m_emulator->RunExecutable(executable, name)) return false;
    DriveState& df0 = m_drives[0];
    // DF0's state changes only after the run has succeeded, so a failed run leaves the previous
    // disk listed.
    df0.hasDisk = true;
    df0.documentId = documentId;
    df0.diskName = name;
    df0.imagePath.clear();
    m_paused = false;
    FlushPendingDisks();
    MachineStarted();
    return true;
}

// Runs the program from a host folder mounted as a drive instead of from a generated floppy.
// PrepareHostExecutable lays out the files and yields the launch profile, and
// StartHostMountProfile starts the machine from it.
bool EmulatorView::RunHostExecutable(const std::string& path, std::string& error)
{
    error.clear();
    if (!EnsureCore(error)) return false;
    const std::optional<core::HostExecutableLaunchFiles> files = m_emulator->PrepareHostExecutable(path, error);
    if (!files) return false;
    // The road of every launch with drives: a compressed image among them is unpacked on a worker.
    if (!StartHostMountProfile(files->profile, error)) return false;
    Logger::Log(LogLevel::Info, "Emulator: host-launched '{}' from DH1", core::MountPathUtf8(files->program));
    return true;
}

// launchMode picks the road: "bootable_adf" goes straight to the generated disk, "host_directory"
// tries the host folder and nothing else, and any other text tries the host folder first and falls
// back to the disk.
bool EmulatorView::RunCompiledProgram(const std::string& path, const std::string& launchMode, std::string& error)
{
    error.clear();
    Logger::Log(LogLevel::Info, "Vislanto: launching compiled executable \u2014 {}", path);
    // Failures are gathered here and not in error, so a fallback that succeeds returns with error
    // still empty.
    std::string why;
    if (launchMode != "bootable_adf") {
        if (RunHostExecutable(path, why)) return true;
        if (launchMode == "host_directory") {
            Logger::Log(LogLevel::Error, "Vislanto: host-directory launch failed \u2014 {}", why);
            error = "Fast compile-and-run failed:\n" + why;
            return false;
        }
        Logger::Log(LogLevel::Warning, "Vislanto: host-directory launch failed; using bootable ADF \u2014 {}", why);
    }
    Logger::Log(LogLevel::Info, "Vislanto: launching compiled executable through bootable-ADF compatibility mode");
    std::vector<uint8_t> program;
    bool started = core::ReadRegularFile(FromUtf8(path), core::AdfHandler::kMaxImportBytes, program, nullptr, why);
    // A file that is no Amiga program would boot a disk that only fails inside the machine.
    const uint8_t kHunkHeader[] = {0x00, 0x00, 0x03, 0xF3};
    // The size is tested first because std::equal reads four bytes from the program: a file of 3
    // bytes is refused without reading past its end.
    if (started && (program.size() < 4 || !std::equal(kHunkHeader, kHunkHeader + 4, program.begin()))) {
        why = "the program does not begin with the HUNK_HEADER magic";
        started = false;
    }
    // The string as third argument selects the overload that reports an error; the full path
    // serves as the name and is shortened there.
    if (started) started = RunExecutable(program, path, why);
    if (started) return true;
    Logger::Log(LogLevel::Error, "Vislanto: compatibility launch failed \u2014 {}", why);
    error = "Compile-and-run failed:\n" + why;
    return false;
}

// --- UAE configuration files ------------------------------------------------------------------------

bool EmulatorView::LoadUaeConfig(const std::string& path, std::string& error)
{
    error.clear();
    if (!EnsureCore(error)) return false;
    for (int drive = 0; drive < 4; ++drive) m_emulator->SetDriveEnabled(drive, m_drives[drive].enabled);
    m_windowOpen = true;
    m_refocusWindow = true;
    // Two roads from here: with mounts or a CD the file is only the base of a generated
    // configuration, otherwise the emulator loads the file itself.
    if (m_emulator->NeedsGeneratedConfig()) {
        // Saved hard drives or a CD: the file becomes the base of the generated configuration, on the
        // road of every launch with drives (a compressed image among them is unpacked on a worker).
        if (!StartHostMountProfile(m_emulator->CreateLaunchProfile(FromUtf8(path)), error)) {
            Logger::Log(LogLevel::Error, "Emulator: {}", error);
            return false;
        }
        // Recorded only after the start succeeded, so a failed launch keeps the previous
        // selection. The direct road below does the same.
        m_selectedUaeConfig = FromUtf8(path);
        // A UAE file chosen by itself is no named configuration. LoadCustomConfiguration also
        // comes through here and therefore sets its name after the start.
        m_currentCustomConfiguration.clear();
        return true;
    }
    // A running core is initialised anew before it is given another configuration.
    if (IsRunning()) m_emulator->ReinitCore();
    if (!m_emulator->LoadUaeConfig(path)) {
        error = "the machine did not start from the UAE configuration " + path;
        Logger::Log(LogLevel::Error, "Emulator: {}", error);
        return false;
    }
    m_selectedUaeConfig = FromUtf8(path);
    m_currentCustomConfiguration.clear();
    m_paused = false;
    FlushPendingDisks();
    MachineStarted();
    return true;
}

// Forgets the chosen UAE file in the emulator and in the view, then starts a machine without it;
// the result is that of StartEmpty.
bool EmulatorView::ClearUaeConfig()
{
    m_emulator->ClearUaeConfig();
    m_selectedUaeConfig.reset();
    m_currentCustomConfiguration.clear();
    return StartEmpty();
}

// --- Custom machine configurations ------------------------------------------------------------------

void EmulatorView::SetCustomConfigurationFolder(const fs::path& folder)
{
    m_customConfigurationFolder = folder;
}

// Takes a snapshot of the machine as it is set up now: model, core variables, base file, mounts,
// ROMs and drives. Saving and updating both store this snapshot, and LoadCustomConfiguration
// applies the same fields in reverse, so a new field has to be added in both places.
core::MachineSetup EmulatorView::CurrentSetup() const
{
    core::MachineSetup setup;
    setup.modelId = GetCurrentModelId();
    for (const auto& [key, value] : m_emulator->GetUserVariables()) setup.userVariables[key] = value;
    setup.baseConfig = m_selectedUaeConfig;
    setup.mounts = m_emulator->HostMounts().configuredMounts;
    setup.controllerRoms = m_emulator->HostMounts().configuredRoms;
    // The drives are paired by index, so setup.drives needs at least as many entries as m_drives.
    for (size_t n = 0; n < m_drives.size(); ++n) {
        const DriveState& state = m_drives[n];
        core::MachineSetupDrive& drive = setup.drives[n];
        drive.enabled = state.enabled;
        drive.hasDisk = state.hasDisk;
        drive.diskName = state.diskName;
        drive.sourcePath = state.sourcePath;
        drive.extension = state.extension;
        drive.image = ImageOf(state);
    }
    return setup;
}

bool EmulatorView::SaveCustomConfiguration(const std::string& name, std::string& error)
{
    const core::CustomConfigurationStore store(m_customConfigurationFolder);
    // The name becomes the current one only once the store has accepted the setup.
    if (!store.Save(name, CurrentSetup(), false, error)) return false;
    m_currentCustomConfiguration = name;
    return true;
}

bool EmulatorView::UpdateCustomConfiguration(const std::string& pathUtf8, std::string& error)
{
    const core::CustomConfigurationStore store(m_customConfigurationFolder);
    if (!store.Update(pathUtf8, CurrentSetup(), error)) return false;
    // The current name is the file name without folder and extension: "configs/Work.cfg" gives
    // "Work". RenameCustomConfiguration compares against names formed the same way.
    m_currentCustomConfiguration = core::pathtext::Utf8(FromUtf8(pathUtf8).stem());
    return true;
}

std::vector<fs::path> EmulatorView::GetCustomConfigurations() const
{
    return core::CustomConfigurationStore(m_customConfigurationFolder).List();
}

bool EmulatorView::LoadCustomConfiguration(const std::string& pathUtf8, std::string& error)
{
    // Everything is read and checked first: a configuration that cannot be used changes nothing.
    const core::CustomConfigurationStore store(m_customConfigurationFolder);
    const std::optional<core::StoredConfiguration> stored = store.Read(pathUtf8, ModelNames(), error);
    if (!stored) return false;
    const core::MachineSetup& setup = stored->setup;

    // The old machine stops before its model, mounts and drives are changed underneath it.
    if (IsRunning()) Stop();
    m_emulator->ClearUaeConfig();
    m_selectedUaeConfig.reset();
    m_currentCustomConfiguration.clear();
    // The preset gives the model a defined value even if FindAmigaModel leaves it untouched.
    AmigaModel model = AmigaModel::A500;
    FindAmigaModel(setup.modelId, model);
    m_emulator->SetModel(model);
    m_emulator->SetUserVariables(
        std::unordered_map<std::string, std::string>(setup.userVariables.begin(), setup.userVariables.end()));
    core::HostMountService& mounts = m_emulator->HostMounts();
    mounts.SetConfiguredMounts(setup.mounts);
    // A configuration without controller ROMs leaves the present ones in place; the saved settings
    // below follow the same condition.
    if (setup.hasControllerRoms) mounts.SetControllerRoms(setup.controllerRoms);
    for (size_t n = 0; n < m_drives.size(); ++n) {
        // The old disk leaves before the new fields are written, so whatever the eject clears
        // belongs to the old disk and not to the new one.
        EjectDrive(static_cast<int>(n));
        const core::MachineSetupDrive& drive = setup.drives[n];
        DriveState& state = m_drives[n];
        state.enabled = drive.enabled;
        state.diskName = drive.diskName;
        state.sourcePath = drive.sourcePath;
        state.extension = drive.extension;
        state.imagePath.clear();
        // For a drive without a disk, hasDisk and imageSize stay as EjectDrive left them.
        if (drive.hasDisk) {
            state.hasDisk = true;
            state.imagePath = drive.mediaPath.string();
            state.imageSize = drive.image.size();
        }
    }
    // From here on the setup is already applied to the emulator. If the start fails it stays
    // applied, but no configuration counts as current and the preferences are untouched.
    bool started = false;
    if (setup.baseConfig) {
        started = LoadUaeConfig(GenericUtf8(*setup.baseConfig), error);
    } else {
        started = PowerOn();
    }
    if (!started) {
        error = "The emulator could not start with the custom configuration.";
        return false;
    }
    // Only a machine that came up changes the user's saved settings.
    if (m_prefs) {
        m_prefs->prefs.emulatorSettings = setup.userVariables;
        m_prefs->prefs.hostDirectoryMounts = setup.mounts;
        if (setup.hasControllerRoms) m_prefs->prefs.hardDriveControllerRoms = setup.controllerRoms;
        m_prefs->Save();
    }
    // Has to come after the start, because LoadUaeConfig clears the current name.
    m_currentCustomConfiguration = stored->name;
    return true;
}

bool EmulatorView::DeleteCustomConfiguration(const std::string& pathUtf8, std::string& error)
{
    // The name of the configuration in use goes along to the store; its verdict and error text are
    // passed on unchanged.
    return core::CustomConfigurationStore(m_customConfigurationFolder)
        .Delete(pathUtf8, m_currentCustomConfiguration, error);
}

// Renames the stored file and then brings the view in line, which matters only for the
// configuration in use. With "Work" current, renaming "Work" to "Play" reloads a running machine
// or updates the name of a stopped one, while renaming "Other" touches just the file.
bool EmulatorView::RenameCustomConfiguration(const std::string& pathUtf8, const std::string& newName,
                                             std::string& error)
{
    const core::CustomConfigurationStore store(m_customConfigurationFolder);
    const std::string oldName = core::pathtext::Utf8(FromUtf8(pathUtf8).stem());
    fs::path renamed;
    if (!store.Rename(pathUtf8, newName, renamed, error)) return false;
    if (oldName == newName || oldName != m_currentCustomConfiguration) return true;
    // Reloading stops the machine and starts it again from the renamed file. If that fails, the
    // method returns false although the file keeps its new name, which the error text says.
    if (IsRunning()) {
        std::string why;
        if (!LoadCustomConfiguration(GenericUtf8(renamed), why)) {
            error = "The configuration was renamed, but could not be reloaded: " + why;
            return false;
        }
        return true;
    }
    m_currentCustomConfiguration = newName;
    // With the machine stopped, only the base file is taken from the renamed configuration. If it
    // cannot be read, no base is selected and the rename still counts as done.
    m_emulator->ClearUaeConfig();
    m_selectedUaeConfig.reset();
    std::string why;
    if (const auto stored = store.Read(GenericUtf8(renamed), ModelNames(), why); stored && stored->setup.baseConfig) {
        m_selectedUaeConfig = stored->setup.baseConfig;
    }
    return true;
}

// --- CD drive ---------------------------------------------------------------------------------------

fs::path EmulatorView::CdCacheDirectory()
{
    // The cache lies under the working directory. Should that directory be unavailable, the
    // relative "." stands in and no exception is thrown.
    std::error_code ec;
    fs::path folder = fs::current_path(ec);
    if (ec) folder = ".";
    return folder / "cdcache";
}

// Puts a disc image or an archive into the drive. True means accepted, not necessarily inserted:
// an archive is unpacked on a worker, and its image or its error arrives later through
// PollCdExtraction.
bool EmulatorView::InsertCd(const fs::path& choice, std::string& error)
{
    error.clear();
    // One job at a time. An ejected disc whose worker is still running also counts, since
    // cancelling does not stop the worker.
    if (m_cdExtraction && !m_cdExtraction->done.load()) {
        error = "a disc archive is still being extracted";
        return false;
    }
    const fs::path cache = m_cdCacheOverride.empty() ? CdCacheDirectory() : m_cdCacheOverride;
    const std::optional<core::CdImageSource> source = core::CdImageResolver::Resolve(choice, cache, error);
    if (!source) return false;
    // Loaded now, so that the drive's faces can tell whether this core fits a CD drive at all.
    EnsureCore();
    m_cdMessage.clear();
    if (!source->needsExtraction) {
        ApplyCdImage(source->sourcePath, source->imagePath);
        return true;
    }
    // A job that is done but not yet collected is joined here, because replacing it below would
    // destroy a joinable thread. Its result is dropped in favour of the new disc.
    if (m_cdExtraction && m_cdExtraction->thread.joinable()) m_cdExtraction->thread.join();
    auto job = std::make_unique<CdExtractionJob>();
    job->source = *source;
    // Set already now, so that GetCdStatus can name the archive while it is being unpacked.
    m_cdSourcePath = source->sourcePath;
    Logger::Log(LogLevel::Info, "CD: extracting '{}' into '{}'", GenericUtf8(source->sourcePath),
                GenericUtf8(source->extractDirectory));
    // The worker gets a plain pointer to the job on the heap. Moving the unique_ptr into
    // m_cdExtraction does not change that address, and the job is joined before it is freed.
    CdExtractionJob* worker = job.get();
    job->thread = std::thread([worker] {
        worker->image = core::CdImageResolver::Extract(worker->source, worker->error);
        // Must stay the last statement: it publishes image and error to the thread that reads
        // done.
        worker->done.store(true);
    });
    m_cdExtraction = std::move(job);
    return true;
}

// Collects a finished unpacking; it returns at once while there is no job or the worker is still
// busy, so it can be called again and again.
void EmulatorView::PollCdExtraction()
{
    if (!m_cdExtraction || !m_cdExtraction->done.load() || !m_cdExtraction->thread.joinable()) return;
    m_cdExtraction->thread.join();
    // The job moves into a local, so m_cdExtraction is empty before the image is applied and the
    // job is freed on each way out.
    const std::unique_ptr<CdExtractionJob> job = std::move(m_cdExtraction);
    const std::string archive = GenericUtf8(job->source.sourcePath);
    if (job->image) {
        Logger::Log(LogLevel::Info, "CD: extracted '{}'", archive);
        if (job->cancelled.load()) {
            Logger::Log(LogLevel::Info, "CD: '{}' was ejected while it extracted; left out of the drive", archive);
        } else {
            ApplyCdImage(job->source.sourcePath, *job->image);
        }
        return;
    }
    // After an eject or a restored disc the failure concerns nobody, and writing it would
    // overwrite the source path and message set since.
    if (job->cancelled.load()) return;
    m_cdMessage = job->error;
    Logger::Log(LogLevel::Error, "CD: '{}': {}", archive, job->error);
    m_cdSourcePath.clear();
}

// The blocking form of the poll: it waits for the worker to set done, because PollCdExtraction
// would otherwise return without a result.
void EmulatorView::FinishCdExtraction()
{
    if (m_cdExtraction && m_cdExtraction->thread.joinable()) {
        while (!m_cdExtraction->done.load()) std::this_thread::yield();
    }
    PollCdExtraction();
}

// source is the file the user chose and image the one the drive reads; they differ for an unpacked
// archive. The preferences and the recent files get the source, the emulator gets the image.
void EmulatorView::ApplyCdImage(const fs::path& source, const fs::path& image)
{
    m_cdSourcePath = source;
    m_emulator->SetCdImagePath(image);
    if (m_prefs) {
        // The preferences are written only when the path changes; choosing the same disc again
        // still refreshes the recent files.
        if (m_prefs->prefs.cdImagePath != GenericUtf8(source)) {
            m_prefs->prefs.cdImagePath = GenericUtf8(source);
            m_prefs->Save();
        }
        m_prefs->AddRecentFile(GenericUtf8(source));
    }
    if (!IsRunning()) return;  // the disc goes in at the next power-on
    if (m_emulator->HasCdDrive() && m_emulator->InsertCd(GenericUtf8(image))) {
        Logger::Log(LogLevel::Info, "CD: inserted '{}'", GenericUtf8(image));
        return;
    }
    // Tells a core that has no CD drive at all from a machine that merely started without one;
    // only in the second case does a power-on help.
    if (m_emulator->IsCoreLoaded() && !m_emulator->HasCdSupport()) {
        Logger::Log(LogLevel::Info, "CD: this machine started without a CD drive; '{}' is chosen, but {}",
                    GenericUtf8(image), kNoCdDrive);
        return;
    }
    Logger::Log(LogLevel::Info, "CD: this machine started without a CD drive; '{}' goes in at the next power-on",
                GenericUtf8(image));
}

void EmulatorView::ChooseCd(const std::string& pathUtf8)
{
    std::string error;
    // An empty path means that nothing was chosen and leaves the drive and its message alone. A
    // failure goes to m_cdMessage, since this method returns nothing.
    if (pathUtf8.empty() || InsertCd(FromUtf8(pathUtf8), error)) return;
    m_cdMessage = error;
    Logger::Log(LogLevel::Error, "CD: {}", error);
}

bool EmulatorView::RestartWithDisc(std::string& error)
{
    error.clear();
    // True only for a running machine that has a disc chosen but no CD drive, so a stopped machine
    // is turned away here too.
    if (!GetCdStatus().waitsForPowerOn) {
        error = "no chosen disc is waiting for a CD drive";
        return false;
    }
    // A restart cannot fit a drive the core does not have: the running machine is left alone.
    if (!m_emulator->HasCdSupport()) {
        error = kNoCdDrive;
        return false;
    }
    // When the hard drive menu has supplied its own restart, that one is used; otherwise the
    // machine starts from a profile built on the selected UAE file.
    if (m_hardDriveMenu.applyAndRestart) return m_hardDriveMenu.applyAndRestart(error);
    return StartHostMountProfile(m_emulator->CreateLaunchProfile(m_selectedUaeConfig), error);
}

void EmulatorView::EjectCd()
{
    // The worker runs on to its end, and the flag makes PollCdExtraction leave the result out of
    // the drive.
    if (m_cdExtraction) m_cdExtraction->cancelled.store(true);
    m_cdSourcePath.clear();
    m_cdMessage.clear();
    m_emulator->SetCdImagePath({});
    if (m_prefs && !m_prefs->prefs.cdImagePath.empty()) {
        m_prefs->prefs.cdImagePath.clear();
        m_prefs->Save();
    }
    if (m_emulator->HasCdDrive()) m_emulator->EjectCd();
}

// Puts the last session's disc back as the chosen image. It does not start an unpacking, write the
// preferences or insert into a running machine, and a disc that cannot be used is only logged.
void EmulatorView::RestoreCdImage(const std::string& pathUtf8)
{
    if (pathUtf8.empty()) return;
    // An unpacking still under way would otherwise replace the restored disc when it finishes.
    if (m_cdExtraction) m_cdExtraction->cancelled.store(true);
    const fs::path cache = m_cdCacheOverride.empty() ? CdCacheDirectory() : m_cdCacheOverride;
    std::string error;
    const std::optional<core::CdImageSource> source = core::CdImageResolver::Resolve(FromUtf8(pathUtf8), cache, error);
    if (!source) {
        Logger::Log(LogLevel::Info, "CD: last disc '{}' cannot go into the drive: {}", pathUtf8, error);
        return;
    }
    if (source->needsExtraction) {
        Logger::Log(LogLevel::Info, "CD: last disc '{}' is not available without extracting it", pathUtf8);
        return;
    }
    m_cdSourcePath = source->sourcePath;
    m_emulator->SetCdImagePath(source->imagePath);
}

EmulatorView::CdDriveStatus EmulatorView::GetCdStatus() const
{
    CdDriveStatus status;
    status.sourcePath = m_cdSourcePath;
    status.imagePath = m_emulator->GetCdImagePath();
    // Stays true for a cancelled job until its worker is done, matching the refusal in InsertCd.
    status.extracting = m_cdExtraction && !m_cdExtraction->done.load();
    status.message = m_cdMessage;
    // Unknown until a core is loaded; the built-in one is loaded as soon as a disc is chosen.
    status.coreHasDrive = !m_emulator->IsCoreLoaded() || m_emulator->HasCdSupport();
    // These fields describe a running machine and keep their defaults while it is stopped. With an
    // image chosen and no drive fitted, waitsForPowerOn is true and RestartWithDisc may act.
    if (IsRunning()) {
        status.driveAvailable = m_emulator->HasCdDrive();
        status.insertedImage = m_emulator->GetCdImage();
        status.waitsForPowerOn = !status.driveAvailable && !status.imagePath.empty();
        status.led = m_emulator->GetCdLed() ? 1 : 0;
    }
    return status;
}

// --- WHDLoad ----------------------------------------------------------------------------------------

const std::string& EmulatorView::CoreLackReason(CoreLack& lack, std::string (AmigaEmulator::*loaded)() const,
                                                std::string (*probe)(const std::string& corePath))
{
    // A loaded core is asked on each call. The cleared path marks the text as that core's answer
    // and not as the result of a probe.
    if (m_emulator->IsCoreLoaded()) {
        lack.reason = ((*m_emulator).*loaded)();
        lack.probedPath.clear();
    } else if (lack.probedPath != m_corePath) {
        // Without a loaded core the probe runs once per core path: a second call with the same
        // path returns the kept text, and a changed path probes again.
        lack.probedPath = m_corePath;
        lack.reason = probe(m_corePath.empty() ? AmigaEmulator::GetDefaultCorePath() : m_corePath);
    }
    return lack.reason;
}

// WHDLoad and MIDI each have their own CoreLack, so a probe for one does not pass as the answer
// for the other.
const std::string& EmulatorView::WhdloadUnavailableReason()
{
    return CoreLackReason(m_whdloadLack, &AmigaEmulator::WhdloadUnavailableReason,
                          &AmigaEmulator::ProbeWhdloadUnavailableReason);
}

const std::string& EmulatorView::MidiUnavailableReason()
{
    return CoreLackReason(m_midiLack, &AmigaEmulator::MidiUnavailableReason,
                          &AmigaEmulator::ProbeMidiUnavailableReason);
}

bool EmulatorView::LaunchWhdload(const fs::path& choice, std::string& error)
{
    error.clear();
    if (!EnsureCore(error)) return false;
    // The choice is checked before any setting or file is changed for the launch.
    const std::optional<core::WhdloadSource> source = core::WhdloadLaunch::Resolve(choice, error);
    if (!source) return false;
    const WhdloadSettings settings = GetWhdloadSettings();
    m_emulator->SetUserVariable("puae_use_whdload_nowritecache", settings.noWriteCache ? "enabled" : "disabled");
    AmigaEmulator::WhdloadPayload payload;
    if (!m_emulator->PrepareWhdloadPayload(settings.buttonWait, settings.noWriteCache, settings.prefsMode,
                                           settings.theme, payload, error)) {
        return false;
    }
    std::vector<std::string> missing;
    // Missing Kickstart images do not stop the launch; their names are only joined for the log, so
    // "a" and "b" become " (not found: a, b)".
    const int installed =
        core::WhdloadLaunch::InstallKickstarts(payload.folder, FromUtf8(m_emulator->GetSystemDirectory()), &missing);
    std::string notFound;
    for (const std::string& name : missing) notFound += (notFound.empty() ? "" : ", ") + name;
    Logger::Log(LogLevel::Info, "WHDLoad: {} Kickstart image(s) in Devs:Kickstarts{}", installed,
                notFound.empty() ? std::string() : " (not found: " + notFound + ")");
    const fs::path saves = WhdloadSavesDirectory();
    std::error_code ec;
    // A directory that already exists is no error here, so ec is set only when the saves really
    // have no place.
    fs::create_directories(saves, ec);
    if (ec) {
        error = "cannot create the WHDSaves directory '" + GenericUtf8(saves) + "': " + ec.message();
        return false;
    }
    // The profile is built on the current machine's own launch profile, so the selected UAE file
    // remains its base.
    const core::EmulatorLaunchProfile profile = core::WhdloadLaunch::BuildProfile(
        *source, payload.folder, saves, m_emulator->CreateLaunchProfile(m_selectedUaeConfig));
    if (!StartHostMountProfile(profile, error)) return false;
    // Only a launch that started enters the recent files.
    if (m_prefs) m_prefs->AddRecentFile(GenericUtf8(source->inputPath));
    Logger::Log(LogLevel::Info, "WHDLoad: launched '{}' ({}) on DH0", GenericUtf8(source->inputPath),
                source->isArchive ? "archive" : "directory");
    return true;
}

EmulatorView::WhdloadSettings EmulatorView::GetWhdloadSettings() const
{
    return m_prefs ? m_prefs->prefs.whdload : WhdloadSettings{};
}

void EmulatorView::SetWhdloadSettings(const WhdloadSettings& settings)
{
    if (!m_prefs) return;
    WhdloadSettings& stored = m_prefs->prefs.whdload;
    // The fields are compared one by one to spare a write when nothing changed. A field added to
    // WhdloadSettings must be added here too, or a change to it alone is not saved.
    if (stored.buttonWait == settings.buttonWait && stored.noWriteCache == settings.noWriteCache &&
        stored.prefsMode == settings.prefsMode && stored.theme == settings.theme) {
        return;
    }
    stored = settings;
    m_prefs->Save();
}

}  // namespace vsl::ui
