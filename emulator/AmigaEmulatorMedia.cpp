// Launches (empty start, floppy boot, cold restart), the floppy drives, the sound glue and ROM
// identification.

#include "app/services/Logger.h"
#include "core/disk/import/PrivateTempDir.h"
#include "core/launch/RomIdentity.h"
#include "core/settings/AtomicFile.h"
#include "emulator/AmigaEmulator.h"
#include "emulator/AmigaEmulatorCaptureState.h"
#include "emulator/AmigaEmulatorCore.h"
#include "emulator/DriveStatusRecord.h"

#include <fmt/format.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <fstream>

namespace vsl {

using core::Logger;
using core::LogLevel;
using core::SafeWriteOptions;
using core::SafeWriteStatus;
using core::WriteFileSafely;
namespace fs = std::filesystem;

namespace {

// The largest decoded track the drives hold: a high-density track of 22 sectors.
constexpr int kMaxTrackBytes = 22 * 512;

}  // namespace

// --- Launches --------------------------------------------------------------------------------------

bool AmigaEmulator::IsCdMachine() const
{
    // These three models have a CD drive by nature. ContentStart also gives one to another model
    // when the launch it runs names a disc, so this test alone does not tell whether the running
    // machine has a drive.
    return m_selectedModel == AmigaModel::CDTV || m_selectedModel == AmigaModel::CD32 ||
           m_selectedModel == AmigaModel::CD32FR;
}

// All three entry points must be present. With one of them missing, ContentStart leaves
// m_cdMachine false even for a CD model.
bool AmigaEmulator::HasCdSupport() const
{
    return m_coreLoaded && m_fn->vsl_cd_insert && m_fn->vsl_cd_eject && m_fn->vsl_cd_get_image;
}

// Returns true when the core answers the request with anything but 0. m_cdImagePath is not touched
// here, so HardReset can pass that very path back in without disturbing the record of what was
// chosen.
bool AmigaEmulator::InsertCd(const std::string& path)
{
    if (!HasCdDrive() || !m_fn->vsl_cd_insert) return false;
    ScopedInstance scope(this);
    if (m_fn->vsl_cd_insert(path.c_str()) == 0) return false;
    Logger::Log(LogLevel::Info, "Emulator: CD0 insert requested: {}", path);
    return true;
}

void AmigaEmulator::EjectCd()
{
    if (!IsRunning() || !m_fn->vsl_cd_eject) return;
    ScopedInstance scope(this);
    m_fn->vsl_cd_eject();
    Logger::Log(LogLevel::Info, "Emulator: CD0 eject requested");
}

std::string AmigaEmulator::GetCdImage() const
{
    if (!IsRunning() || !m_fn->vsl_cd_get_image) return {};
    std::array<char, 4096> buffer{};
    m_fn->vsl_cd_get_image(buffer.data(), static_cast<int>(buffer.size()));
    // The buffer starts zeroed and its last byte is forced to zero, so the conversion to a string
    // ends inside the buffer whatever the core wrote. A path of more than 4095 characters comes
    // back cut.
    buffer.back() = '\0';
    return buffer.data();
}

bool AmigaEmulator::GetCdLed() const
{
    if (!IsRunning() || m_fn->gui_data == nullptr) return false;
    return DriveStatusRecord(m_fn->gui_data, m_fn->gui_data_size).CdLampLit();
}

// Forgets the frame position and the disk writes of the previous content. The core's own event
// list is emptied too; otherwise the next HarvestDiskEventsAndState would report the old run's
// writes with track data read from the new run's disks.
void AmigaEmulator::ResetPerContentRecords()
{
    m_frameStart = 0;
    m_prevFrameStart = 0;
    m_partialFrame = false;
    m_frameCountedEarly = false;
    m_diskWriteEventCount = 0;
    if (m_fn->vsl_clear_disk_write_events) m_fn->vsl_clear_disk_write_events();
}

// The common road of StartEmpty, LoadADF and HardReset, which set up the ScopedInstance before
// they call it. A null path starts the machine without content. m_gameLoaded stays false from the
// unload until the core has accepted the new content, so an early return leaves no machine marked
// as loaded.
bool AmigaEmulator::ContentStart(const char* path, bool resetFloppyLed)
{
    // LoadADF has already unloaded and cleared the flag by the time it gets here, so the flag
    // keeps the core from being asked to unload twice.
    if (m_gameLoaded && m_fn->retro_unload_game) m_fn->retro_unload_game();
    m_gameLoaded = false;
    ++m_frameSession;
    m_totalFrames = 0;
    ResetDemoPerformance();
    // A line the old run was part-way through is not the start of the new run's first line.
    m_serialLines.Clear();
    m_serialLinesAgain.Clear();
    m_serialSaidThrough = 0;
    // The old program's blits no longer mark the picture.
    ClearBlitterVisMap();
    ClearInjectedMouseButtons();
    if (resetFloppyLed) {
        m_floppyLed = false;
        m_floppyLedLatched = false;
    }
    // The drive switches reach the core as environment variables, VSL_DRIVE0_ENABLED to
    // VSL_DRIVE3_ENABLED, and have to be in place before retro_load_game. The last argument of
    // setenv lets a new value replace the one from the previous start.
    for (int n = 0; n < 4; ++n) {
        const std::string name = "VSL_DRIVE" + std::to_string(n) + "_ENABLED";
        setenv(name.c_str(), m_driveEnabled[static_cast<size_t>(n)] ? "1" : "0", 1);
    }
    if (!m_fn->retro_load_game) return false;
    // A machine the core says it cannot be is not started; the reason is kept for the window and tools.
    const std::string model = ResolveCoreVariable("puae_model");
    // atoi yields 0 for text that does not begin with a number, so an empty setting counts as no
    // megabytes.
    const int rtgMegabytes = std::atoi(ResolveCoreVariable("puae_gfxcard_size").c_str());
    if (const std::string why = LoadedCoreModelRefusal(model, rtgMegabytes); !why.empty()) {
        // The old content is already unloaded here, so a refused start leaves nothing running. The
        // text stays in m_startRefusal until a later start passes this check.
        m_startRefusal = fmt::format("The {} cannot start: {}.", GetAmigaModelInfo(m_selectedModel).name, why);
        Logger::Log(LogLevel::Error, "Emulator: {}", m_startRefusal);
        return false;
    }
    m_startRefusal.clear();
    // A start from anything but the launch configuration leaves that configuration behind.
    if (!path || m_launchConfiguration != path) m_launchConfiguration.clear();
    // The effective profile goes together with the launch configuration, and has to go before
    // launchWithDisc is worked out below. A floppy boot passes its temp image path, which differs
    // from the configuration, so it does not inherit a CD drive from the earlier launch. A hard
    // reset passes the configuration itself and keeps both.
    if (m_launchConfiguration.empty() && m_hostMounts.effectiveProfile) m_hostMounts.ClearEffective();
    m_hardDriveLamps.clear();
    retro_game_info info{};
    info.path = path;
    // A null game pointer, rather than a record with a null path, tells the core that there is no
    // content. Otherwise the record borrows the caller's string, which must live through this
    // call.
    const bool loaded = m_fn->retro_load_game(path ? &info : nullptr);
    if (!loaded) return false;
    m_gameLoaded = true;
    // A CD model has its drive; another machine has one when the launch it runs named a disc (the
    // launch that starts now, or the one a hard reset starts again; StartHostMountProfile decides for
    // a new launch once it has started).
    const bool launchWithDisc = m_hostMounts.effectiveProfile && !m_hostMounts.effectiveProfile->cdImage.empty();
    m_cdMachine = HasCdSupport() && (IsCdMachine() || launchWithDisc);
    // Values of zero or less are ignored and the previous ones stay. This has to come before
    // InitAudio, which hands m_coreSampleRate and m_coreFps to the sound output.
    if (m_fn->retro_get_system_av_info) {
        retro_system_av_info av{};
        m_fn->retro_get_system_av_info(&av);
        if (av.geometry.aspect_ratio > 0.0f) m_displayAspect = av.geometry.aspect_ratio;
        if (av.timing.fps > 0.0) m_coreFps = av.timing.fps;
        if (av.timing.sample_rate > 0.0) m_coreSampleRate = av.timing.sample_rate;
    }
    RestartPacing();
    ResetPerContentRecords();
    InitAudio();
    // The padlocks hold from the machine's first instruction, and the drives are known as it starts,
    // not as the last frame of the previous run left them.
    AssertFloppyWriteProtect();
    PollDiskState();
    return true;
}

// Starts without content, and so ContentStart drops the launch configuration. The floppy light and
// its latch are left as they are.
bool AmigaEmulator::StartEmpty()
{
    if (!m_coreLoaded) return false;
    ScopedInstance scope(this);
    return ContentStart(nullptr, false);
}

// A cold restart: the content is unloaded and loaded again through ContentStart. The launch
// configuration comes first, then the image LoadADF last booted, and with neither the machine
// starts empty.
void AmigaEmulator::HardReset()
{
    if (!m_coreLoaded) return;
    ScopedInstance scope(this);
    const std::string path = m_launchConfiguration.empty() ? m_tempImagePath : m_launchConfiguration;
    const bool loaded = ContentStart(path.empty() ? nullptr : path.c_str(), false);
    // A failed ContentStart returned before its closing steps, so the records and the sound are
    // set up here instead, with the rates last known.
    if (!loaded) {
        ResetPerContentRecords();
        InitAudio();
    }
    // Overwrites the cylinders that ContentStart's poll has just read, so the drives show 0 until
    // the next PollDiskState.
    m_driveTrack.fill(0);
    // The launch's configuration names the disc the machine first started with; the drive keeps the
    // one chosen since (or stays empty after an eject).
    if (loaded && m_cdMachine) {
        // An empty choice ejects just when the core reports a disc. Otherwise the two paths are
        // compared in normal form, so "cds/./a.iso" and "cds/a.iso" count as the same disc and it
        // is not inserted again. The comparison works on the text alone and does not resolve
        // links.
        const std::string chosen = m_cdImagePath.generic_string();
        if (chosen.empty()) {
            if (!GetCdImage().empty()) EjectCd();
        } else if (fs::path(GetCdImage()).lexically_normal() != m_cdImagePath.lexically_normal()) {
            InsertCd(chosen);
        }
    }
}

// --- Floppy images --------------------------------------------------------------------------------

std::string AmigaEmulator::TempImageTag() const
{
    // The process id separates two running programs and the instance id two emulators in one
    // program. Process 4711 with instance 2 gives "4711_2", and InsertDisk names its DF1 image
    // "vsl_emulator_4711_2_df1.adf".
    return std::to_string(static_cast<long long>(getpid())) + "_" + std::to_string(m_instanceId);
}

// An empty path means failure, with the reason in error. Callers must test for it, since joining a
// file name to an empty folder would give a path relative to the working directory.
fs::path AmigaEmulator::TempFolder(std::string& error) const
{
    // Images handed to the core live in the process's private folder, which no other user can
    // reach, rather than under guessable names in the shared temporary folder.
    const std::optional<fs::path> folder = core::PrivateTempDir::Folder(error);
    return folder ? *folder : fs::path();
}

// InsertDisk passes false for reportFailures because it logs the failure itself; LoadADF passes
// true and relies on the line written here.
bool AmigaEmulator::WriteImageFile(const fs::path& path, const std::vector<uint8_t>& image, bool reportFailures)
{
    // A new file under an unpredictable name beside the old one, renamed over it when complete: a
    // link or another entry planted under the image's name is replaced, never written through, and
    // the core never reads a half-written image.
    SafeWriteOptions options;
    options.mode = 0600;
    options.forceMode = true;
    std::string error;
    if (WriteFileSafely(path, core::FillWith(image.data(), image.size()), options, error) != SafeWriteStatus::Written) {
        if (reportFailures) Logger::Log(LogLevel::Error, "Emulator: Failed to write temp disk image: {}", error);
        return false;
    }
    return true;
}

// Takes the path by reference and empties it even when the removal fails, so the caller's slot no
// longer names a file. A file that is already gone is no error to fs::remove.
void AmigaEmulator::RemoveTempDiskImage(std::string& path)
{
    if (path.empty()) return;
    std::error_code ec;
    fs::permissions(path, fs::perms::owner_write, fs::perm_options::add, ec);
    // A failure to change the permissions, for instance because the file is missing, must not be
    // reported as a failure to remove it.
    ec.clear();
    fs::remove(path, ec);
    if (ec) Logger::Log(LogLevel::Warning, "Emulator: Failed to remove temp disk image {}: {}", path, ec.message());
    path.clear();
}

// Boots an image from memory by way of a temp file. The old content is unloaded first, because a
// new image with the same extension takes the same file name. If the folder or the write then
// fails, the machine stays stopped.
bool AmigaEmulator::LoadADF(const std::vector<uint8_t>& image, const std::string& extension)
{
    if (!m_coreLoaded) return false;
    ScopedInstance scope(this);
    if (m_gameLoaded && m_fn->retro_unload_game) m_fn->retro_unload_game();
    m_gameLoaded = false;
    std::string error;
    const fs::path folder = TempFolder(error);
    if (folder.empty()) {
        Logger::Log(LogLevel::Error, "Emulator: Failed to resolve temp directory: {}", error);
        return false;
    }
    const fs::path path = folder / ("vsl_emulator_" + TempImageTag() + "." + extension);
    // Kept in a member because HardReset boots from it again and ReinsertDisk falls back to it for
    // DF0.
    m_tempImagePath = path.string();
    if (!WriteImageFile(path, image, true)) return false;
    return ContentStart(m_tempImagePath.c_str(), true);
}

bool AmigaEmulator::InsertDisk(unsigned drive, const std::vector<uint8_t>& image, const std::string& extension)
{
    // Set before the checks, so an early return leaves a reason behind. A refusal by the core
    // replaces it and success clears it.
    m_lastInsertError = "No machine is running, or there is no such drive.";
    if (!m_coreLoaded || !m_gameLoaded || drive > 3) return false;
    ScopedInstance scope(this);
    auto setEject = m_disk->Pick(&retro_disk_control_callback::set_eject_state);
    auto setIndex = m_disk->Pick(&retro_disk_control_callback::set_image_index);
    auto replace = m_disk->Pick(&retro_disk_control_callback::replace_image_index);
    auto add = m_disk->Pick(&retro_disk_control_callback::add_image_index);
    // Asked afresh on each pass of the loop that grows the list below. With one entry and drive 2,
    // two passes bring the list to three and the loop ends; the limit of eight passes ends it
    // should the number not rise.
    auto count = m_disk->Pick(&retro_disk_control_callback::get_num_images);
    // All five calls are needed, and they are checked before a file is written or the tray is
    // opened, so a core without them leaves the drive as it was.
    if (!setEject || !setIndex || !replace || !add || !count) {
        Logger::Log(LogLevel::Error, "Emulator: InsertDisk: disk control interface not available");
        return false;
    }
    std::string error;
    const fs::path folder = TempFolder(error);
    const fs::path path = folder / ("vsl_emulator_" + TempImageTag() + "_df" + std::to_string(drive) + "." + extension);
    if (folder.empty() || !WriteImageFile(path, image, false)) {
        Logger::Log(LogLevel::Error, "Emulator: InsertDisk: failed to write temp ADF: {}", path.string());
        return false;
    }
    // The core is handed a pointer into this member, and ReinsertDisk later uses the same path to
    // put the disk back.
    m_driveImagePath[drive] = path.string();
    // The image list grows one entry at a time; four entries are all the drives there are.
    for (int guard = 0; guard < 8 && drive >= count(); ++guard) add();
    retro_game_info info{};
    info.path = m_driveImagePath[drive].c_str();
    // The core reads the image as the tray closes; a refusal (a truncated or oversized image) is
    // an error line of its log.
    std::string refused;
    // The errors go into a local string, so the collection must be switched off again before the
    // function returns. For that reason there is no return between here and the call with nullptr.
    CollectCoreErrors(&refused);
    setIndex(drive);
    setEject(true);
    const bool replaced = replace(drive, &info);
    setEject(false);
    CollectCoreErrors(nullptr);
    // Either sign counts as a refusal: the replace call answering false, or an error line that
    // arrived while the tray was opened and closed. The second catches an image whose entry was
    // replaced but which could not be read.
    if (!replaced || !refused.empty()) {
        // The core names the image by the private copy's path, which means nothing to the user.
        for (size_t at = refused.find(" " + m_driveImagePath[drive]); at != std::string::npos;
             at = refused.find(" " + m_driveImagePath[drive]))
            refused.erase(at, m_driveImagePath[drive].size() + 1);
        // A refusal without an error line still gets a text, such as "DF1 did not take the disk."
        // for drive 1.
        m_lastInsertError = refused.empty() ? fmt::format("DF{} did not take the disk.", drive) : refused;
        Logger::Log(LogLevel::Error, "Emulator: InsertDisk: DF{} refused the disk: {}", drive, m_lastInsertError);
        return false;
    }
    m_lastInsertError.clear();
    // Sent before the poll below, which would otherwise find a padlocked drive writable and count
    // it as a lost protection.
    if (m_fn->vsl_set_floppy_write_protect)
        m_fn->vsl_set_floppy_write_protect(static_cast<int>(drive), m_driveWriteProtect[drive]);
    Logger::Log(LogLevel::Info, "Emulator: InsertDisk: SUCCESS \xe2\x80\x94 mounted ADF in DF{} ({}){}", drive,
                m_driveImagePath[drive], m_driveWriteProtect[drive] ? " [write-protected]" : "");
    PollDiskState();
    return true;
}

// Opens the tray, takes the image out of the drive's entry and leaves the tray open. InsertDisk
// and ReinsertDisk are the ones that close it.
void AmigaEmulator::EjectDisk(unsigned drive)
{
    if (!m_coreLoaded || !m_gameLoaded || drive > 3) return;
    ScopedInstance scope(this);
    auto setEject = m_disk->Pick(&retro_disk_control_callback::set_eject_state);
    auto setIndex = m_disk->Pick(&retro_disk_control_callback::set_image_index);
    auto replace = m_disk->Pick(&retro_disk_control_callback::replace_image_index);
    if (!setEject || !setIndex || !replace) {
        Logger::Log(LogLevel::Error, "Emulator: EjectDisk: disk control interface not available");
        return;
    }
    setEject(true);
    setIndex(drive);
    replace(drive, nullptr);
    Logger::Log(LogLevel::Info, "Emulator: EjectDisk: ejected DF{}", drive);
    // Done after the entry is cleared, so the file goes once the core has been told to let go of
    // it. The call also empties m_driveImagePath for this drive.
    RemoveTempDiskImage(m_driveImagePath[drive]);
    // Brings m_diskInserted and the other drive states up to date now rather than at the next
    // harvest.
    PollDiskState();
}

// Puts the same file back through an open and a closed tray, without writing it anew. It returns
// true once the calls are made; the core's answer to the replacement is not looked at.
bool AmigaEmulator::ReinsertDisk(unsigned drive)
{
    if (!m_coreLoaded || !m_gameLoaded || drive > 3) return false;
    std::string path = m_driveImagePath[drive];
    // A disk booted by LoadADF is recorded in m_tempImagePath and not in the drive's own slot, so
    // DF0 has this second place to look.
    if (path.empty() && drive == 0) path = m_tempImagePath;
    if (path.empty()) return false;
    ScopedInstance scope(this);
    auto setEject = m_disk->Pick(&retro_disk_control_callback::set_eject_state);
    auto setIndex = m_disk->Pick(&retro_disk_control_callback::set_image_index);
    auto replace = m_disk->Pick(&retro_disk_control_callback::replace_image_index);
    if (!setEject || !setIndex || !replace) {
        Logger::Log(LogLevel::Error, "Emulator: ReinsertDisk: disk control interface not available");
        return false;
    }
    retro_game_info info{};
    info.path = path.c_str();
    setIndex(drive);
    setEject(true);
    replace(drive, &info);
    setEject(false);
    if (m_fn->vsl_set_floppy_write_protect)
        m_fn->vsl_set_floppy_write_protect(static_cast<int>(drive), m_driveWriteProtect[drive]);
    Logger::Log(LogLevel::Info, "Emulator: DF{} re-inserted so the guest re-reads the disk{}", drive,
                m_driveWriteProtect[drive] ? " [write-protected]" : " [writable]");
    PollDiskState();
    return true;
}

// Returns -1 when the core cannot read tracks and 0 for a bad drive or buffer. Otherwise it is the
// core's answer, limited to capacity, so callers compare it with the size they expect.
int AmigaEmulator::ReadDiskTrack(int drive, int track, uint8_t* buffer, int capacity) const
{
    if (!m_fn->vsl_read_disk_track) return -1;
    if (drive < 0 || drive > 3 || buffer == nullptr || capacity <= 0) return 0;
    ScopedInstance scope(const_cast<AmigaEmulator*>(this));
    const int bytes = m_fn->vsl_read_disk_track(drive, track, buffer, capacity);
    return std::min(bytes, capacity);
}

// Patches a disk by reading all of it back from the core, changing the copy in memory and
// inserting that copy as a new image. Reading from the core rather than the temp file takes in
// what the machine has written since. A track is 5632 bytes here and the disk 901120.
bool AmigaEmulator::WriteDiskBytes(int drive, unsigned offset, const uint8_t* data, unsigned length)
{
    constexpr size_t kTrackBytes = 11 * 512;
    constexpr size_t kTracks = 160;
    constexpr size_t kDiskBytes = kTrackBytes * kTracks;
    if (!m_fn->vsl_read_disk_track || drive < 0 || drive > 3 || (data == nullptr && length > 0)) return false;
    // The sum is made in 64 bits. In 32 bits an offset of 4294967295 with a length of 1 would wrap
    // to 0 and pass.
    if (uint64_t{offset} + length > kDiskBytes) return false;
    // A locked disk takes no write, as it takes none of the machine's own.
    if (m_driveWriteProtect[static_cast<size_t>(drive)]) {
        Logger::Log(LogLevel::Warning, "Emulator: WriteDiskBytes: DF{} is write-protected; nothing written", drive);
        return false;
    }
    std::vector<uint8_t> image(kDiskBytes);
    // Room for a high-density track: a drive that answers more than a double-density track holds
    // another kind of disk, which this plain image cannot stand for.
    std::vector<uint8_t> track(2 * kTrackBytes);
    for (size_t t = 0; t < kTracks; ++t) {
        // The size must match exactly. A short read, the -1 of a core without the call and a
        // high-density track of 11264 bytes all end here, before anything in the drive has
        // changed.
        if (ReadDiskTrack(drive, static_cast<int>(t), track.data(), static_cast<int>(track.size())) !=
            static_cast<int>(kTrackBytes)) {
            Logger::Log(LogLevel::Error, "Emulator: WriteDiskBytes: DF{} track {} did not read back; nothing written",
                        drive, t);
            return false;
        }
        std::copy_n(track.begin(), kTrackBytes, image.begin() + static_cast<std::ptrdiff_t>(t * kTrackBytes));
    }
    // An empty patch inserts the unchanged image again. It has to leave here, because the last
    // byte's position worked out below, offset + length - 1, needs a length of at least 1, and
    // data may be null.
    if (length == 0) return InsertDisk(static_cast<unsigned>(drive), image, "adf");
    std::copy_n(data, length, image.begin() + offset);
    // Listeners are told after the core has taken the disk, so a refused image is not reported as
    // written.
    if (!InsertDisk(static_cast<unsigned>(drive), image, "adf")) return false;
    // The tracks patched are reported as the machine's own writes are, so that whatever keeps the
    // disk's document hears of every change to the bytes in the drive.
    if (m_onDiskTrackWritten) {
        // Runs from the track of the first byte to that of the last. Offset 5600 with length 100
        // covers bytes 5600 to 5699, which touches tracks 0 and 1, and both are reported whole.
        for (size_t t = offset / kTrackBytes; t <= (size_t{offset} + length - 1) / kTrackBytes; ++t)
            m_onDiskTrackWritten(drive, static_cast<int>(t), image.data() + t * kTrackBytes, kTrackBytes);
    }
    return true;
}

void AmigaEmulator::SetFloppyWriteProtect(int drive, bool protect)
{
    if (drive < 0 || drive > 3) return;
    // Stored whether or not the core can enforce it: WriteDiskBytes obeys this flag, and
    // AssertFloppyWriteProtect sends it again at the next start.
    m_driveWriteProtect[static_cast<size_t>(drive)] = protect;
    if (m_fn->vsl_set_floppy_write_protect) {
        ScopedInstance scope(this);
        m_fn->vsl_set_floppy_write_protect(drive, protect ? 1 : 0);
    } else if (protect && m_coreLoaded && !m_writeProtectWarned) {
        // The warning is given once for this object, the first time a drive is locked on a core
        // without the call.
        m_writeProtectWarned = true;
        Logger::Log(LogLevel::Warning,
                    "Emulator: this core has no vsl_set_floppy_write_protect (needs PuAE >= 1.78.0) - the padlock "
                    "protects the host's copy of the image, but the emulated machine still sees a writable disk");
    }
}

bool AmigaEmulator::GetFloppyWriteProtect(int drive) const
{
    // A drive number out of range reads as not protected.
    return drive >= 0 && drive < 4 && m_driveWriteProtect[static_cast<size_t>(drive)];
}

void AmigaEmulator::AssertFloppyWriteProtect()
{
    if (!m_fn->vsl_set_floppy_write_protect) return;
    ScopedInstance scope(this);
    // Unlocked drives are sent as well, so a lock the core still holds from an earlier setting is
    // lifted.
    for (int drive = 0; drive < 4; ++drive) {
        m_fn->vsl_set_floppy_write_protect(drive, m_driveWriteProtect[static_cast<size_t>(drive)] ? 1 : 0);
    }
}

// Takes the core's list of track writes, passes the written tracks to the listener and then
// refreshes the drive states. The listener gets the track as it reads now, so two events for one
// track in the same batch deliver the same bytes twice.
void AmigaEmulator::HarvestDiskEventsAndState()
{
    m_diskWriteEventCount = 0;
    if (m_fn->vsl_get_disk_write_events) {
        const int answer =
            m_fn->vsl_get_disk_write_events(m_diskWriteEvents.data(), static_cast<int>(m_diskWriteEvents.size()));
        // The core's answer may be negative or exceed the array; the clamp keeps the loop below
        // within the events that were really stored.
        m_diskWriteEventCount = std::clamp(answer, 0, static_cast<int>(m_diskWriteEvents.size()));
        // Cleared as soon as the events are copied, with or without a listener, so that the next
        // harvest does not report them again.
        if (m_fn->vsl_clear_disk_write_events) m_fn->vsl_clear_disk_write_events();
    }
    if (m_diskWriteEventCount > 0 && m_onDiskTrackWritten && m_fn->vsl_read_disk_track) {
        m_trackBuffer.resize(kMaxTrackBytes);
        for (int i = 0; i < m_diskWriteEventCount; ++i) {
            const DiskWriteEvent& event = m_diskWriteEvents[static_cast<size_t>(i)];
            // An event out of range is skipped and the rest of the batch still goes through.
            // Tracks 0 to 167 are accepted.
            if (event.drive > 3 || event.track < 0 || event.track >= 168) continue;
            const int bytes = m_fn->vsl_read_disk_track(event.drive, event.track, m_trackBuffer.data(), kMaxTrackBytes);
            if (bytes < 1) continue;
            m_onDiskTrackWritten(event.drive, event.track, m_trackBuffer.data(),
                                 static_cast<size_t>(std::min(bytes, kMaxTrackBytes)));
        }
    }
    PollDiskState();
}

// Copies the core's drive status block into the members the rest of the class reads, and puts back
// a padlock the core has dropped. If the block is missing or too small, the members keep their
// last values.
void AmigaEmulator::PollDiskState()
{
    if (m_fn->gui_data == nullptr) return;
    const DriveStatusRecord status(m_fn->gui_data, m_fn->gui_data_size);
    if (!status.IsValid()) {
        // Polls come often, so the flag limits this warning to one.
        if (!m_driveStatusRefused) {
            Logger::Log(LogLevel::Warning,
                        "Emulator: the core's drive status block is {} bytes, too small for {} drives of {} bytes; "
                        "drive lights and write protection checks are off",
                        m_fn->gui_data_size, DriveStatusRecord::kDrives, DriveStatusRecord::kDriveStride);
            m_driveStatusRefused = true;
        }
        return;
    }
    for (size_t drive = 0; drive < 4; ++drive) {
        // Drive() is dereferenced without a check, which rests on the IsValid test above and on
        // the loop staying within four drives.
        const DriveStatus record = *status.Drive(static_cast<int>(drive));
        m_driveMotor[drive] = record.motor;
        m_driveTrack[drive] = record.cylinder;
        m_driveWriting[drive] = record.writing;
        m_coreWriteProtect[drive] = record.writeProtected;
        m_diskInserted[drive] = record.diskInserted;
        // A live drive's protection is its disk's tab, which the padlock does not override.
        if (m_diskInserted[drive] && m_driveWriteProtect[drive] && !m_coreWriteProtect[drive] &&
            !m_bridge.IsLive(static_cast<unsigned>(drive)) && m_fn->vsl_set_floppy_write_protect) {
            m_fn->vsl_set_floppy_write_protect(static_cast<int>(drive), 1);
            // Matches the request just made, so readers of this member do not see the drive as
            // writable until the next poll.
            m_coreWriteProtect[drive] = true;
            const int count = ++m_writeProtectRelapses[drive];
            // Logs the first relapse of a drive and then every 250th (1, 250, 500), so a core that
            // drops the lock each frame does not flood the log.
            if (count == 1 || count % 250 == 0) {
                Logger::Log(LogLevel::Warning,
                            "Emulator: DF{} lost its forced write protection inside the core and was writable for a "
                            "frame (x{}); re-applied",
                            drive, count);
            }
        }
    }
}

void AmigaEmulator::SetDriveEnabled(int drive, bool enabled)
{
    if (drive < 0 || drive > 3) return;
    // Takes effect at the next start, when ContentStart passes the switches to the core.
    m_driveEnabled[static_cast<size_t>(drive)] = enabled;
}

unsigned AmigaEmulator::GetNumDriveSlots() const
{
    // This is the length of the core's image list, which InsertDisk grows as needed, and not the
    // number of enabled drives. Without disk control the answer is 0.
    auto count = m_disk->Pick(&retro_disk_control_callback::get_num_images);
    if (!count) return 0;
    ScopedInstance scope(const_cast<AmigaEmulator*>(this));
    return count();
}

void AmigaEmulator::LedStateCallback(int led, int state)
{
    // The callback is given no object, so it finds one through s_instance and drops the call when
    // none is set.
    AmigaEmulator* self = s_instance;
    if (self == nullptr) return;
    if (led == 1) {
        self->m_floppyLed = state != 0;
        // The latch remembers that the light was on even if it goes out again before anyone looks.
        // ContentStart clears it when asked to reset the light.
        if (state != 0) self->m_floppyLedLatched = true;
    }
}

const std::string& AmigaEmulator::GetDriveImagePath(int drive) const
{
    // The function returns a reference, so the empty answer for a bad drive number needs a string
    // that outlives the call.
    static const std::string kNone;
    return drive >= 0 && drive < 4 ? m_driveImagePath[static_cast<size_t>(drive)] : kNone;
}

// --- Sound glue -------------------------------------------------------------------------------------

void AmigaEmulator::InitAudio()
{
    m_audio.Init(static_cast<int>(m_coreSampleRate), m_coreFps);
}

void AmigaEmulator::ShutdownAudio()
{
    m_audio.Shutdown();
}

// Switching it on takes effect at once. Switching it off just clears the flag: the output, the
// mute and the channel mask stay as they are until something sets them again.
void AmigaEmulator::SetForceSilent(bool on)
{
    m_forceSilent = on;
    if (!on) return;
    // No sound at all: not even a sound device is opened by the next start.
    m_audio.SetOutput(EmulatorAudio::Output::Null);
    m_audio.hostMuted.exchange(true);
    if (m_fn->vsl_set_audio_channel_mask) {
        ScopedInstance scope(this);
        m_fn->vsl_set_audio_channel_mask(0);
    }
}

void AmigaEmulator::SetAudioChannelMask(int mask)
{
    if (!m_fn->vsl_set_audio_channel_mask) return;
    ScopedInstance scope(this);
    // While silence is forced, a new mask cannot bring a channel back. Otherwise the low four bits
    // count, so 0x1F becomes 0xF.
    m_fn->vsl_set_audio_channel_mask(m_forceSilent.load() ? 0 : (mask & 0xF));
}

void AmigaEmulator::AudioSampleCallback(int16_t left, int16_t right)
{
    AmigaEmulator* self = s_instance;
    if (self == nullptr) return;
    const int16_t frame[2] = {left, right};
    self->WriteAudioSamples(frame, 1);
}

size_t AmigaEmulator::AudioSampleBatchCallback(const int16_t* data, size_t frames)
{
    AmigaEmulator* self = s_instance;
    if (self != nullptr && data != nullptr) self->WriteAudioSamples(data, frames);
    // The full count is reported even when the sound was dropped, which tells the core that
    // nothing is left over to offer again.
    return frames;
}

// Both sound callbacks end here. The digest comes first, so it also covers sound made while the
// output is held; held sound reaches neither the sinks nor the counter nor the speakers.
void AmigaEmulator::WriteAudioSamples(const int16_t* data, size_t frames)
{
    if (m_frameDigestEnabled) m_frameDigest.FoldSound(data, frames);
    if (m_outputHeld) return;
    CaptureState& capture = *m_capture;
    if (capture.videoSink && capture.videoSink->IsActive()) capture.videoSink->WriteAudio(data, frames);
    if (capture.coreTap.IsActive()) {
        core::AudioRecorder::BlockInfo block;
        // A block carries the position of its first frame, so the counter may move on only after
        // the block is pushed. Blocks of 800 and 700 frames get positions 0 and 800, and the
        // counter then stands at 1500.
        block.frame = capture.coreFramesDelivered;
        block.frames = static_cast<uint32_t>(frames);
        capture.coreTap.PushInt16(data, frames);
        capture.coreTap.PushBlock(block);
    }
    // Advances even with no tap active, so a tap that begins later still gets positions counted
    // along the same line.
    capture.coreFramesDelivered += frames;
    m_audio.Write(data, frames);
}

AmigaEmulator::AudioStats AmigaEmulator::GetAudioStats(bool reset)
{
    AudioStats stats;
    stats.audio = m_audio.Snapshot();
    stats.backend = m_audio.BackendName();
    stats.coreSampleRate = m_coreSampleRate;
    stats.targetFps = m_coreFps;
    // The distance from normal speed in parts per million: a factor of 1.0005 gives 500.
    stats.pacePpm = (m_rateFactor - 1.0) * 1000000.0;
    if (stats.audio.blockCount) {
        stats.meanBlockFrames =
            static_cast<double>(stats.audio.coreFramesTotal) / static_cast<double>(stats.audio.blockCount);
    }
    if (m_audio.IsPushMode() && m_coreSampleRate > 0.0) {
        // The device's queue is the whole latency on the push road.
        stats.latencyMs = stats.audio.levelMean * 1000.0 / m_coreSampleRate;
    } else if (stats.audio.levelMean > 0.0 && m_coreSampleRate > 0.0 && stats.audio.deviceSampleRate > 0) {
        // The device's buffer plus the frames waiting before it, each at its own rate. With 480
        // frames at 48000 Hz and a mean level of 882 at 44100 Hz that is 10 + 20 = 30 ms.
        stats.latencyMs = stats.audio.bufferFrames * 1000.0 / stats.audio.deviceSampleRate +
                          stats.audio.levelMean * 1000.0 / m_coreSampleRate;
    }
    stats.discardEvents = m_discardEvents.load();
    stats.discardedFrames = m_discardedFrames.load();
    stats.elapsedClamp = m_discardReasons[0].load();
    stats.accumulatorClamp = m_discardReasons[1].load();
    stats.frameStopCap = m_discardReasons[2].load();
    if (stats.audio.gapCount) {
        stats.gapMeanMs =
            static_cast<double>(stats.audio.gapSumMicros) / static_cast<double>(stats.audio.gapCount) / 1000.0;
    }
    stats.gapMaxMs = stats.audio.gapMaxMicros / 1000.0;
    const uint64_t calls = m_updateCalls.load();
    if (calls)
        stats.updateMeanMs = static_cast<double>(m_updateTotalMicros.load()) / static_cast<double>(calls) / 1000.0;
    stats.updateMaxMs = m_updateMaxMicros.load() / 1000.0;
    stats.updateSlow = m_updateSlow.load();
    stats.runs = m_runCalls.load();
    stats.completedFrames = m_completedFrames.load();
    // The counters are cleared after they are copied, so a caller that resets each time gets the
    // figures for the interval since its last call.
    if (reset) {
        m_audio.ResetCounters();
        m_discardEvents = 0;
        m_discardedFrames = 0;
        for (auto& reason : m_discardReasons) reason = 0;
        m_updateMaxMicros = 0;
        m_updateTotalMicros = 0;
        m_updateCalls = 0;
        m_updateSlow = 0;
        m_runCalls = 0;
        m_completedFrames = 0;
    }
    return stats;
}

// --- ROMs ---------------------------------------------------------------------------------------------

bool AmigaEmulator::CanIdentifyRoms() const
{
    return m_coreLoaded && m_fn->vsl_identify_rom != nullptr;
}

// Returns -1, with identity untouched, when the core has no such call. Otherwise identity is
// filled whatever the core answered, so the caller must judge by the return value.
int AmigaEmulator::IdentifyRom(const fs::path& rom, const fs::path& keyFile, core::RomIdentity& identity) const
{
    if (!m_fn->vsl_identify_rom) return -1;
    char name[256] = {};
    char text[128] = {};
    int32_t values[8] = {};
    const std::string romText = rom.string();
    const std::string keyText = keyFile.string();
    // An empty key path is passed as a null pointer. The eight values are filled by position, and
    // the assignments below depend on that order.
    const int answer = m_fn->vsl_identify_rom(romText.c_str(), keyText.empty() ? nullptr : keyText.c_str(), name,
                                              sizeof name, text, sizeof text, &values[0], &values[1], &values[2],
                                              &values[3], &values[4], &values[5], &values[6], &values[7]);
    name[sizeof name - 1] = '\0';
    text[sizeof text - 1] = '\0';
    identity.name = name;
    identity.model = text;
    identity.releaseMajor = values[0];
    identity.releaseMinor = values[1];
    identity.version = values[2];
    identity.revision = values[3];
    // The core hands the checksum over as a signed number; the cast keeps its bits, so -1 becomes
    // 0xFFFFFFFF.
    identity.crc32 = static_cast<uint32_t>(values[4]);
    identity.size = static_cast<uint32_t>(values[5]);
    identity.kind = values[6];
    identity.encrypted = false;
    std::ifstream in(rom, std::ios::binary);
    char header[11] = {};
    // Found by reading the file's first 11 bytes, apart from the core's answer. A file that is
    // shorter or cannot be opened counts as not encrypted.
    if (in.read(header, sizeof header) && std::memcmp(header, "AMIROMTYPE1", 11) == 0) identity.encrypted = true;
    return answer;
}

}  // namespace vsl
