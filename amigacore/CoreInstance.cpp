/*
 * Runs an emulated Amiga for a libretro frontend: option values come in through the callbacks, and
 * pictures, sound and lamp states go back through them after a completed frame. LoadGame turns the
 * options into a machine configuration, picks the ROMs, builds the machine and fills its drives;
 * Run then advances it frame by frame. The instance owns the hard-drive objects and hands the
 * machine plain pointers to them. A new machine, in LoadGame or in Reset, therefore goes through
 * AttachDriveBoard, WireMachine and ConnectDrives in that order before its floppies go in.
 */
#include "amigacore/CoreInstance.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <fstream>

#include "amigacore/input/KeyboardMap.h"
#include "amigacore/rom/RomDatabase.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace vsl::builtin {

namespace {

constexpr const char* kArosRom = "aros-amiga-m68k-rom.bin";
constexpr const char* kArosExtension = "aros-amiga-m68k-ext.bin";

// The folder this library was loaded from: the program's ROM folder lies beside it.
std::string LibraryFolder()
{
    // dladdr looks up the loaded object that contains this function's own address, so the path is
    // that of the library and not of the program that loaded it. A failed lookup gives an empty
    // string, which RomFolders leaves out of its search.
    Dl_info info{};
    if (!::dladdr(reinterpret_cast<void*>(&LibraryFolder), &info) || !info.dli_fname) return {};
    return std::filesystem::path(info.dli_fname).parent_path().string();
}

// Turns an option text in KiB into bytes: "512" gives 524288, and "0" is a valid answer meaning
// none. Text that is empty, has no digits, has anything after the number ("2M") or exceeds 16384
// gives the fallback. The limit also keeps the multiplication well inside 32 bits.
uint32_t KilobytesOption(const std::string& text, uint32_t fallback)
{
    if (text.empty()) return fallback;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != 0 || value > 16 * 1024) return fallback;
    return static_cast<uint32_t>(value) * 1024;
}

// Reads a floppy image file whole. Only a plain file of at most a high-density floppy's size is
// read: a pipe or device is refused by its type before it is opened for reading, and the open does
// not wait, so a pipe put in place meanwhile cannot stop the machine. Empty bytes and a sentence in
// error otherwise.
void ReadFloppyImage(const std::string& path, std::vector<uint8_t>& bytes, std::string& error)
{
    bytes.clear();
    struct stat info {};
    // A path that cannot be examined leaves error as the caller set it, so LoadDrive's general
    // "could not be read" sentence is the one logged. Just the two cases with a more exact reason
    // overwrite it.
    if (::stat(path.c_str(), &info) != 0) return;
    if (!S_ISREG(info.st_mode)) {
        error = "The disk image " + path + " is not a plain file; only plain files are read.";
        return;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return;
    // The type and size are taken again from the open descriptor, because the path may name
    // something else by now than it did at the stat above. An empty file matches neither branch:
    // bytes stays empty and error stays as it was.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0 &&
        static_cast<uint64_t>(info.st_size) <= FloppyDrive::kHdBytes) {
        bytes.resize(static_cast<size_t>(info.st_size));
        size_t done = 0;
        // read may deliver less than was asked for, so the loop goes on from where the last call
        // stopped. A call interrupted by a signal is repeated; end of file or a real error ends
        // the loop.
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        // A file that shrank while it was being read would leave a zero-filled tail, so a short
        // read yields no image at all.
        if (done != bytes.size()) bytes.clear();
    } else if (S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) > FloppyDrive::kHdBytes) {
        error = "The disk image " + path + " is larger than any floppy.";
    }
    ::close(fd);
}

}  // namespace

// customShadow must point to at least kCustomRegisterCount entries and outlive this object. It is
// not freed here; it is cleared now and in UnloadGame, and passed to each machine that is built.
CoreInstance::CoreInstance(const FrontendCallbacks& callbacks, CustomStorageEntry* customShadow)
    : callbacks_(callbacks), customShadow_(customShadow)
{
    retro_log_callback logInterface{};
    if (callbacks_.environment && callbacks_.environment(retro::kEnvGetLogInterface, &logInterface)) {
        log_ = logInterface.log;
    }
    for (int i = 0; i < kCustomRegisterCount; ++i) customShadow_[i] = {};
}

void CoreInstance::Log(retro::LogLevel level, const std::string& text) const
{
    // The text goes through a fixed "%s" format, so a percent sign in a file name is printed and
    // not taken as a conversion.
    if (log_) log_(level, "%s\n", text.c_str());
}

// A missing callback, an unknown option and a null value all come back as the empty string, which
// the callers treat as "use the default". Returning a std::string copies the text, so nobody holds
// on to the frontend's pointer.
std::string CoreInstance::Variable(const char* key) const
{
    retro_variable variable{key, nullptr};
    if (!callbacks_.environment || !callbacks_.environment(retro::kEnvGetVariable, &variable) || !variable.value) {
        return {};
    }
    return variable.value;
}

// Works in layers: the model sets the chipset and its usual memory, then the separate options
// override single values. An A4030 starts with 8 MiB of fast RAM, for example, and a
// puae_fast_memory of "4096" brings that to 4 MiB.
MachineConfig CoreInstance::ReadMachineConfig() const
{
    MachineConfig config;
    const std::string model = Variable("puae_model");
    config.chipset = IsAgaModel(model) || IsA4000Model(model) ? Chipset::Aga
                     : IsEcsModel(model)                      ? Chipset::Ecs
                                                              : Chipset::Ocs;
    // The A1200's and A4000's 2 MiB of chip RAM and no slow RAM, and the A4000's 8 MiB of fast RAM on
    // its motherboard, unless the options say otherwise.
    if (config.chipset == Chipset::Aga) {
        config.chipBytes = 0x200000;
        config.slowBytes = 0;
    }
    if (IsA4000Model(model)) {
        config.a4000 = true;
        config.cpu = model == "A4030" ? M68000Model::MC68030 : M68000Model::MC68040;
        config.fastBytes = 0x800000;
    }
    // The chips alone, whatever the model: "aga" gives a 68000 machine Lisa's display (for tests of it).
    if (Variable("vsl_chipset") == "aga") config.chipset = Chipset::Aga;
    // The value reached so far is passed as the fallback, so a missing or malformed option keeps
    // the model's size. The vsl_chipset override comes after the model's memory defaults on
    // purpose: an A500 switched to "aga" does not get the 2 MiB of chip RAM.
    config.chipBytes = KilobytesOption(Variable("puae_chip_memory"), config.chipBytes);
    config.slowBytes = KilobytesOption(Variable("puae_slow_memory"), config.slowBytes);
    config.fastBytes = KilobytesOption(Variable("puae_fast_memory"), config.fastBytes);
    return config;
}

const std::string& CoreInstance::RunnableModels()
{
    // ModelRefusal splits this list at the bars and compares whole names. A name added here also
    // needs a place in the family tests and in ModelKickstart below, or it runs as an OCS machine
    // with the last Kickstart named there.
    static const std::string kModels = "A500|A500OG|A500PLUS|A600|A1200OG|A1200|A2000OG|A2000|A4030|A4040";
    return kModels;
}

// A model that none of the three family tests accepts, such as A500, A2000OG or the empty string,
// becomes an OCS machine in ReadMachineConfig.
bool CoreInstance::IsEcsModel(const std::string& model)
{
    return model == "A500PLUS" || model == "A600" || model == "A2000";
}

bool CoreInstance::IsAgaModel(const std::string& model)
{
    return model == "A1200OG" || model == "A1200";
}

bool CoreInstance::IsA4000Model(const std::string& model)
{
    return model == "A4030" || model == "A4040";
}

// Gives a bare file name, which SelectRoms looks for in the ROM folders. The last line serves each
// name not matched before it, the empty one included.
const char* CoreInstance::ModelKickstart(const std::string& model)
{
    if (IsAgaModel(model)) return "kick40068.A1200";
    if (IsA4000Model(model)) return "kick40068.A4000";
    if (model == "A500PLUS" || model == "A2000") return "kick37175.A500";
    if (model == "A600") return "kick37350.A600";
    return "kick34005.A500";
}

// An empty result means the model can run. An empty model counts as known, so just a graphics
// board can get it refused. Otherwise the sentence lists the runnable names and, where one is
// recorded, what the machine lacks: "CD32" ends in "it has no CD32 CD drive or Akiko yet", while
// an unlisted name without such an entry gets the list alone.
std::string CoreInstance::ModelRefusal(const std::string& model, int rtgBoardMegabytes)
{
    if (model.empty() && rtgBoardMegabytes <= 0) return {};
    const std::string& runnable = RunnableModels();
    std::string names;
    bool known = model.empty();
    size_t start = 0;
    // One pass both checks the model and builds the readable list. After the last bar find returns
    // npos, so the rest of the text is taken as the final name before the loop ends.
    while (true) {
        const size_t bar = runnable.find('|', start);
        const std::string name = runnable.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
        known = known || name == model;
        names += (names.empty() ? "" : ", ") + name;
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    // What the machines the presets name lack here; a later step builds them.
    std::vector<std::string> lacks;
    if (model == "CDTV") lacks.emplace_back("CDTV CD drive");
    if (model == "CD32" || model == "CD32FR") lacks.emplace_back("CD32 CD drive or Akiko");
    if (rtgBoardMegabytes > 0) lacks.emplace_back("RTG graphics card");
    if (known && lacks.empty()) return {};
    std::string lacking;
    // Joins the parts to continue "it has no": CDTV with a graphics board reads "CDTV CD drive and
    // no RTG graphics card".
    for (size_t i = 0; i < lacks.size(); ++i) lacking += (i == 0 ? "" : " and no ") + lacks[i];
    return "the built-in core is a 68000/OCS, 68000/ECS, 68EC020/AGA, 68030/AGA or 68040/AGA Amiga (" + names + ")" +
           (lacking.empty() ? std::string() : "; it has no " + lacking + " yet");
}

// The order is the search order: a ROM in the frontend's system directory wins over one of the
// same name beside the library.
std::vector<std::string> CoreInstance::RomFolders() const
{
    std::vector<std::string> folders;
    const char* system = nullptr;
    if (callbacks_.environment && callbacks_.environment(retro::kEnvGetSystemDirectory, &system) && system && *system) {
        folders.emplace_back(system);
    }
    const std::string own = LibraryFolder();
    if (!own.empty()) folders.push_back(own);
    return folders;
}

// A missing file returns false without a word, because the folder search in SelectRoms expects
// misses. A file that is there but unreadable or of the wrong size is logged. out changes on
// success alone, so a failed try cannot spoil what the caller holds.
bool CoreInstance::LoadRomFile(const std::string& path, std::vector<uint8_t>& out) const
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::string error;
    std::vector<uint8_t> bytes;
    if (!RomDatabase::ReadImage(path, bytes, error)) {
        Log(retro::kLogWarn, error);
        return false;
    }
    if (bytes.size() != 0x40000 && bytes.size() != 0x80000) {
        Log(retro::kLogWarn, "The ROM file " + path + " is not a 256 or 512 KiB Kickstart image.");
        return false;
    }
    out = std::move(bytes);
    return true;
}

// Tries the chosen Kickstart, then AROS, and otherwise leaves config without a Kickstart image.
// The description is more than log text: LoadGame sets aros_ when it begins with "AROS", so the
// wording and that test must change together.
void CoreInstance::SelectRoms(MachineConfig& config, std::string& description) const
{
    std::string selection = Variable("puae_kickstart");
    if (selection.empty()) selection = "auto";
    if (selection == "bootrom") {
        description = "boot ROM";
        return;
    }
    const std::vector<std::string> folders = RomFolders();
    // A name containing a slash is taken as a path and not looked up in the folders. found holds
    // the path tried last, and is meaningful to the caller when the result is true.
    auto findIn = [&](const std::string& name, std::vector<uint8_t>& out, std::string& found) {
        if (name.find('/') != std::string::npos) {
            found = name;
            return LoadRomFile(name, out);
        }
        for (const std::string& folder : folders) {
            found = (std::filesystem::path(folder) / name).string();
            if (LoadRomFile(found, out)) return true;
        }
        return false;
    };
    std::string found;
    if (selection != "aros") {
        // "auto" takes the model's own Kickstart; any other text names a file.
        const std::string wanted = selection == "auto" ? ModelKickstart(Variable("puae_model")) : selection;
        if (findIn(wanted, config.kickstart, found)) {
            description = found;
            return;
        }
        if (selection != "auto") Log(retro::kLogWarn, "Kickstart " + selection + " not found; booting AROS instead.");
    }
    if (findIn(kArosRom, config.kickstart, found)) {
        description = "AROS (" + found + ")";
        // Standing in for the model's Kickstart, AROS gets the extra MiB it needs to run what 1.3
        // runs in 1 MiB (fs-uae gives its own AROS the same); chosen by name, the machine is as set.
        if (selection != "aros") {
            config.rangerBytes = Machine::kRangerSize;
            description += " with 1 MiB of extra RAM at $A80000";
        }
        std::string extension;
        std::vector<uint8_t> bytes;
        // The extension is optional: when it is missing or not exactly kExtendedSize,
        // config.extended stays empty and the machine is still built.
        if (findIn(kArosExtension, bytes, extension) && bytes.size() == Machine::kExtendedSize) {
            config.extended = std::move(bytes);
        } else {
            Log(retro::kLogWarn, "The AROS extension ROM was not found beside " + found + ".");
        }
        return;
    }
    config.kickstart.clear();
    description = "boot ROM (no ROM file found)";
}

// A refused model returns before anything is changed. After that the order counts: the
// configuration must be read before AttachDriveBoard uses drives_, and ConnectDrives must run
// before LoadDrive, which puts no disk in a drive that is not present.
bool CoreInstance::LoadGame(const retro_game_info* info)
{
    const std::string model = Variable("puae_model");
    if (const std::string refusal = ModelRefusal(model); !refusal.empty()) {
        Log(retro::kLogError, "The built-in core cannot be the model " + model + ": " + refusal + ".");
        return false;
    }
    model_ = model;
    unsigned format = retro::kPixelFormatXrgb8888;
    // Run hands over the picture with a pitch of four bytes per pixel, which is this format, so
    // loading stops if the frontend declines it. From here on the environment callback is known to
    // be set, and the LED query below calls it without a test.
    if (!callbacks_.environment || !callbacks_.environment(retro::kEnvSetPixelFormat, &format)) {
        Log(retro::kLogError, "The frontend does not take XRGB8888 pictures.");
        return false;
    }
    // The frontend may have named the image to start with (set_initial_image) before loading.
    const unsigned initialIndex = disks_.index;
    disks_ = {};
    drives_.clear();
    cdDrive_ = false;
    cdImage_.clear();
    if (info && info->path && *info->path) {
        if (!ReadConfiguration(info->path)) return false;
        disks_.ejected = disks_.paths.empty();
        // The earlier selection is kept if the new list has an image at that position. With no
        // images at all the tray counts as open.
        if (initialIndex < disks_.paths.size()) disks_.index = initialIndex;
    }
    MachineConfig config = ReadMachineConfig();
    std::string roms;
    SelectRoms(config, roms);
    // Must be set before AttachDriveBoard, because the disc check made there reads it.
    aros_ = roms.rfind("AROS", 0) == 0;
    // The old machine goes first. Assigning the new one directly would construct it while the old
    // one still existed, with both using customShadow_.
    machine_.reset();
    machine_ = std::make_unique<Machine>(config, customShadow_);
    AttachDriveBoard();
    diskWrites_.clear();
    writing_ = {};
    WireMachine();
    ConnectDrives();
    for (unsigned drive = 0; drive < Machine::kDrives; ++drive) LoadDrive(drive);
    retro_led_interface leds{};
    setLed_ = callbacks_.environment(retro::kEnvGetLedInterface, &leds) ? leds.set_led_state : nullptr;
    // -1 equals neither lamp state, so the first ReportLeds sends both lamps whatever they show.
    ledShown_ = {-1, -1};
    const MachineConfig& used = machine_->Config();
    Log(retro::kLogInfo, "Machine: " + std::to_string(used.chipBytes / 1024) + " KiB chip, " +
                             std::to_string(used.slowBytes / 1024) + " KiB slow, " +
                             std::to_string(used.fastBytes / 1024) + " KiB fast RAM; " + roms);
    return true;
}

// The machine is destroyed before the board and the IDE drives, since it was given plain pointers
// to them.
void CoreInstance::UnloadGame()
{
    machine_.reset();
    driveBoard_.reset();
    ideDrives_ = {};
    drives_.clear();
    cdDrive_ = false;
    cdImage_.clear();
    for (int i = 0; i < kCustomRegisterCount; ++i) customShadow_[i] = {};
}

// If chipset, memory and A4000 settings still match the options, this is a plain hard reset. If
// one differs, say chip RAM going from 512 to 1024 KiB, a new machine is built and the disks are
// carried over. The processor is compared for the A4000 alone, because ReadMachineConfig sets it
// just for those models.
void CoreInstance::Reset()
{
    if (!machine_) return;
    // Memory sizes and the model changed through the options take effect with a reset.
    const MachineConfig& current = machine_->Config();
    const MachineConfig wanted = ReadMachineConfig();
    if (wanted.chipset != current.chipset || wanted.chipBytes != current.chipBytes ||
        wanted.slowBytes != current.slowBytes || wanted.fastBytes != current.fastBytes ||
        wanted.a4000 != current.a4000 || (wanted.a4000 && wanted.cpu != current.cpu)) {
        if (const std::string model = Variable("puae_model"); ModelRefusal(model).empty()) model_ = model;
        MachineConfig config = wanted;
        // The ROM images and the extra RAM come from the running machine, so a reset does not
        // search for ROM files again.
        config.kickstart = current.kickstart;
        config.extended = current.extended;
        config.rangerBytes = current.rangerBytes;
        std::array<std::vector<uint8_t>, Machine::kDrives> disks;
        // The images must be saved before machine_.reset() destroys the drives holding them. An
        // empty vector stands for a drive without a disk and is skipped when they are put back.
        for (int i = 0; i < Machine::kDrives; ++i) disks[static_cast<size_t>(i)] = machine_->Drive(i).Image();
        machine_.reset();
        machine_ = std::make_unique<Machine>(config, customShadow_);
        AttachDriveBoard();
        WireMachine();
        ConnectDrives();
        // The disks stay in their drives, with what the machine wrote to them.
        for (int i = 0; i < Machine::kDrives; ++i) {
            std::string error;
            std::vector<uint8_t>& disk = disks[static_cast<size_t>(i)];
            if (!disk.empty()) machine_->Drive(i).Insert(std::move(disk), writeProtect_[static_cast<size_t>(i)], error);
        }
        return;
    }
    machine_->HardReset();
}

// A path with any extension but .uae, in either letter case, is a disk image and becomes the first
// entry of the list. A configuration file fills the floppy list, the hard drives and the CD drive;
// if it cannot be loaded, LoadGame fails with it.
bool CoreInstance::ReadConfiguration(const std::string& path)
{
    const std::string extension = std::filesystem::path(path).extension().string();
    // The size includes the dot and is tested first, so the three indexes are valid. Setting bit
    // 0x20 folds capitals to small letters: 'U' is 0x55 and becomes 0x75, 'u'.
    const bool configuration = extension.size() == 4 && (extension[1] | 0x20) == 'u' && (extension[2] | 0x20) == 'a' &&
                               (extension[3] | 0x20) == 'e';
    if (!configuration) {
        disks_.paths.push_back(path);
        return true;
    }
    UaeConfigText config;
    std::string error;
    if (!UaeConfigText::Load(path, config, error)) {
        Log(retro::kLogError, error);
        return false;
    }
    for (const std::string& problem : config.problems) Log(retro::kLogWarn, problem);
    // The list holds DF0 up to the last drive given a disk.
    size_t last = 0;
    // Gaps are kept because a position in the list is a drive number. With disks in DF0 and DF2,
    // last becomes 3 and the middle entry stays an empty string, which LoadDrive treats as no
    // disk.
    for (size_t i = 0; i < config.floppies.size(); ++i) {
        if (!config.floppies[i].empty()) last = i + 1;
    }
    disks_.paths.assign(config.floppies.begin(), config.floppies.begin() + static_cast<std::ptrdiff_t>(last));
    drives_ = config.drives;
    cdDrive_ = config.cdDrive;
    cdImage_ = config.cdImage;
    return true;
}

// Call this on a newly built machine only: it frees the board and IDE drives that an earlier
// machine was given pointers to. The drives are opened anew from drives_, and those that fail are
// collected in driveRefusals_ while the others go on.
void CoreInstance::AttachDriveBoard()
{
    driveBoard_.reset();
    ideDrives_ = {};
    driveRefusals_.clear();
    cdBytesSeen_ = 0;
    cdLamp_ = 0;
    // Images whose controller is the IDE port go on the machine's (the A4000's or Gayle's) where it
    // has one; every other drive on the board.
    std::vector<DriveSpec> boardDrives;
    for (const DriveSpec& spec : drives_) {
        const bool ide = spec.kind == DriveSpec::Kind::Image && spec.controller == DriveSpec::Controller::Ide;
        if (!ide || !machine_->HasIdePort()) {
            boardDrives.push_back(spec);
            continue;
        }
        std::string error;
        // The mask keeps the index at 0 or 1. The first image on a unit keeps its place and a
        // second one is refused. When Open fails the place stays empty, so a later entry for the
        // same unit can still take it.
        auto& place = ideDrives_[spec.controllerUnit & 1];
        if (place) {
            error = spec.device + ": IDE unit " + std::to_string(spec.controllerUnit) + " already holds " +
                    place->Spec().device + ".";
        } else {
            auto drive = std::make_unique<AtaDrive>();
            if (drive->Open(spec, spec.controllerUnit, error)) place = std::move(drive);
        }
        // A text in error is the sign of refusal. Below this point place is used without a test,
        // so Open has to fill error whenever it fails.
        if (!error.empty()) {
            Log(retro::kLogError, error);
            driveRefusals_.push_back({spec.device, error});
            continue;
        }
        machine_->Ide().Attach(spec.controllerUnit, place.get());
        Log(retro::kLogInfo, "IDE port: " + spec.device + " (unit " + std::to_string(spec.controllerUnit) + ", " +
                                 std::to_string(place->Sectors()) + " sectors, " + std::to_string(place->Cylinders()) +
                                 "/" + std::to_string(place->Heads()) + "/" + std::to_string(place->SectorsPerTrack()) +
                                 (spec.readOnly ? ", read-only)" : ")"));
    }
    if (boardDrives.empty() && !cdDrive_) return;
    // The accessor keeps a plain pointer to this machine, so the board belongs to it alone and is
    // rebuilt together with it. An address outside the permitted range yields null.
    Machine* machine = machine_.get();
    // The host side reaches RAM only, never the ROMs (on the A4000 its fast RAM above 16 MiB too).
    GuestMemory memory([machine](uint32_t address) -> uint8_t* {
        const bool ram = address < Machine::kExtendedBase || (machine->A4000() && address > 0xFFFFFF);
        return ram ? machine->HostByte(address) : nullptr;
    });
    std::vector<std::string> problems;
    driveBoard_ = std::make_unique<DriveBoard>(boardDrives, std::move(memory), problems);
    if (cdDrive_) {
        driveBoard_->FitCdDrive(cdImage_, problems);
        // Takes over the path the drive itself reports, so that a rebuild in Reset offers the same
        // disc again.
        cdImage_ = driveBoard_->Cd()->ImagePath();
        ApplyCdSpeed();
        CheckCdForAros();
    }
    for (const std::string& problem : problems) Log(retro::kLogError, problem);
    // Added to the refusals from the IDE port, and copied now because a board left empty is
    // released just below.
    driveRefusals_.insert(driveRefusals_.end(), driveBoard_->Refusals().begin(), driveBoard_->Refusals().end());
    if (driveBoard_->Empty()) {
        driveBoard_.reset();
        return;
    }
    machine_->AttachDriveBoard(driveBoard_.get());
    for (const MountEntry& entry : driveBoard_->Entries()) {
        Log(retro::kLogInfo, "Drive board: " + entry.dosName + " (unit " + std::to_string(entry.unit) +
                                 (entry.kind == MountEntry::kHostFolder ? ", host folder"
                                  : entry.kind == MountEntry::kCdDrive  ? ", CD drive"
                                                                        : ", hard-disk image") +
                                 ", boot priority " + std::to_string(entry.bootPriority) + ")");
    }
}

// Discs can be changed only if the machine was built with a CD drive, as none is added to a
// running one. If the insert fails, cdImage_ keeps its earlier value.
bool CoreInstance::InsertCd(const std::string& path)
{
    CdUnit* cd = driveBoard_ ? driveBoard_->Cd() : nullptr;
    if (!cd) {
        Log(retro::kLogError, "CD0: this machine started without a CD drive.");
        return false;
    }
    std::string error;
    if (!cd->Insert(path, error)) {
        Log(retro::kLogError, "CD0: " + error);
        return false;
    }
    cdImage_ = path;
    Log(retro::kLogInfo, "CD0: inserted " + path);
    CheckCdForAros();
    return true;
}

void CoreInstance::EjectCd()
{
    CdUnit* cd = driveBoard_ ? driveBoard_->Cd() : nullptr;
    if (!cd) return;
    cd->Eject();
    // Without this, a rebuild in Reset would put the ejected disc back.
    cdImage_.clear();
}

std::string CoreInstance::CdImage() const
{
    const CdUnit* cd = driveBoard_ ? driveBoard_->Cd() : nullptr;
    return cd ? cd->ImagePath() : std::string();
}

// Keeps one bit for each of Paula's four channels, so 0x1F becomes 0x0F. The value is stored as
// well, so it may be set before a machine exists; WireMachine applies it to each new one.
void CoreInstance::SetAudioChannelMask(unsigned mask)
{
    audioChannelMask_ = mask & 15;
    if (machine_) machine_->SetAudioChannelMask(audioChannelMask_);
}

void CoreInstance::SetAudioTraceEnabled(bool on)
{
    audioTrace_ = on;
    if (machine_) machine_->SetAudioTraceEnabled(on);
}

// This just warns; the disc stays in the drive. It runs when the drive is fitted and after each
// successful insert.
void CoreInstance::CheckCdForAros()
{
    CdUnit* cd = driveBoard_ ? driveBoard_->Cd() : nullptr;
    if (!aros_ || !cd || !cd->HasSystemUseEntries()) return;
    // The AROS ROM pair's cdfs.handler stops with an illegal address access as it reads the root of
    // such a disc (a Rock Ridge disc made by genisoimage -R does it); a plain ISO 9660 or Joliet disc
    // it reads.
    Log(retro::kLogWarn, "CD0: " + cd->ImagePath() +
                             " has Rock Ridge (System Use) entries in its file system, which the CD file system of "
                             "the AROS ROM cannot read: the guest's CD0 stops when it mounts the disc. A plain ISO "
                             "9660 or Joliet disc reads.");
}

void CoreInstance::ApplyCdSpeed()
{
    CdUnit* cd = driveBoard_ ? driveBoard_->Cd() : nullptr;
    if (!cd) return;
    // "100" (the default) is a real drive's speed, "0" no delay; another number is that percentage.
    const std::string value = Variable("puae_cd_speed");
    unsigned percent = 100;
    if (!value.empty()) {
        // The whole text must be a number: "50" gives 50, while "50%" stops at the sign and falls
        // back to 100. So do a minus sign, an overflow and anything above 10000.
        const auto result = std::from_chars(value.data(), value.data() + value.size(), percent);
        if (result.ec != std::errc() || result.ptr != value.data() + value.size() || percent > 10000) percent = 100;
    }
    cd->SetSpeedPercent(percent);
}

// Runs when a machine is wired and again when the options change. Any text but "off" and "on", the
// empty one included, lets the filter follow the LED.
void CoreInstance::ApplySoundFilter()
{
    if (!machine_) return;
    const std::string mode = Variable("puae_sound_filter");
    machine_->SetAudioFilterMode(mode == "off"  ? Paula::FilterMode::Off
                                 : mode == "on" ? Paula::FilterMode::On
                                                : Paula::FilterMode::FollowsLed);
}

// Applies the settings that MachineConfig does not carry. A new machine knows none of them, so
// this must follow each construction.
void CoreInstance::WireMachine()
{
    // "puae_cpu_model" of 68020 makes the CPU a 68EC020 (the only 68020 the core has), 68030 and 68040
    // an accelerator's processor with its floating-point unit (the bus stays the model's); "auto" and
    // the other choices leave it what the model has.
    const std::string cpuModel = Variable("puae_cpu_model");
    if (cpuModel == "68020") machine_->Cpu().SetModel(M68000Model::MC68EC020);
    if (cpuModel == "68030") machine_->Cpu().SetModel(M68000Model::MC68030);
    if (cpuModel == "68040") machine_->Cpu().SetModel(M68000Model::MC68040);
    ApplySoundFilter();
    machine_->SetAudioChannelMask(audioChannelMask_);
    machine_->SetAudioTraceEnabled(audioTrace_);
    // The callback captures this object, so the machine must not outlive it.
    machine_->diskWritten = [this](int drive, int track, const std::vector<int>&) {
        // One event per track and drive until the frontend takes them; the list is bounded.
        for (const DiskWriteEvent& event : diskWrites_) {
            if (event.drive == drive && event.track == track) return;
        }
        if (diskWrites_.size() >= 168 * 4) return;
        diskWrites_.push_back({static_cast<uint8_t>(drive), {}, track});
    };
}

// DF0 is left as the machine made it. A further drive is present just when its variable, such as
// VSL_DRIVE1_ENABLED, is exactly "1"; unset or any other value disconnects it.
void CoreInstance::ConnectDrives()
{
    for (int i = 1; i < Machine::kDrives; ++i) {
        const std::string name = "VSL_DRIVE" + std::to_string(i) + "_ENABLED";
        const char* value = std::getenv(name.c_str());
        machine_->Drive(i).SetPresent(value && std::strcmp(value, "1") == 0);
    }
}

// Brings one drive in line with disks_, where image number i belongs in drive DFi. With two
// images, DF2 and up are emptied. An open tray affects just the drive that disks_.index selects.
// Without a machine nothing happens, since LoadGame loads the drives once it has built one.
void CoreInstance::LoadDrive(unsigned index)
{
    if (!machine_ || index >= Machine::kDrives) return;
    FloppyDrive& drive = machine_->Drive(static_cast<int>(index));
    const bool trayOpen = disks_.ejected && disks_.index == index;
    if (trayOpen || index >= disks_.paths.size() || disks_.paths[index].empty()) {
        drive.Eject();
        return;
    }
    const std::string& path = disks_.paths[index];
    if (!drive.Present()) {
        Log(retro::kLogWarn, "DF" + std::to_string(index) + " is not connected; " + path + " stays out of it.");
        return;
    }
    std::vector<uint8_t> bytes;
    std::string error = "The disk image " + path + " could not be read.";
    ReadFloppyImage(path, bytes, error);
    // Any failure empties the drive, so that an earlier disk does not stay in while the list names
    // another image.
    if (bytes.empty() || !drive.Insert(std::move(bytes), writeProtect_[index], error)) {
        drive.Eject();
        Log(retro::kLogError, error);
        return;
    }
    Log(retro::kLogInfo, "DF" + std::to_string(index) + ": " + path);
}

// Opening the tray empties the selected drive; closing it reads the image file again.
bool CoreInstance::SetEjected(bool ejected)
{
    disks_.ejected = ejected;
    LoadDrive(disks_.index);
    return true;
}

// With two images, 0, 1 and 2 are accepted, and 2 selects no disk. While the tray is closed just
// the number changes, because each image already sits in its own drive.
bool CoreInstance::SelectImage(unsigned index)
{
    // One past the last image means "no disk" in the libretro convention.
    if (index > disks_.paths.size()) return false;
    const unsigned previous = disks_.index;
    disks_.index = index;
    if (disks_.ejected && previous != index) {
        // The open tray moves to the newly selected drive: the one before gets its disk back.
        LoadDrive(previous);
        LoadDrive(index);
    }
    return true;
}

// A null path leaves an empty entry, which empties the drive. The list keeps its length, so the
// other images stay with their drives.
bool CoreInstance::ReplaceImage(unsigned index, const char* path)
{
    if (index >= disks_.paths.size()) return false;
    disks_.paths[index] = path ? path : "";
    LoadDrive(index);
    return true;
}

// out must have room for kDriveStatusBytes. It is cleared first, so without a machine, or for a
// drive that is not connected, the reader sees zeros. Record i starts at kDriveRecordBase + i *
// kDriveRecordSize, and the bytes not set below stay zero.
void CoreInstance::FillDriveStatus(uint8_t* out) const
{
    std::memset(out, 0, kDriveStatusBytes);
    if (!machine_) return;
    out[4] = cdLamp_ > 0 ? 1 : 0;  // the CD drive's lamp
    for (int i = 0; i < Machine::kDrives; ++i) {
        uint8_t* record = out + kDriveRecordBase + static_cast<size_t>(i) * kDriveRecordSize;
        FloppyDrive& drive = machine_->Drive(i);
        if (!drive.Present()) continue;
        record[0] = drive.Motor() ? 1 : 0;
        record[1] = static_cast<uint8_t>(drive.Cylinder());
        record[2] = writing_[static_cast<size_t>(i)] ? 1 : 0;
        record[264] = drive.WriteProtected() ? 1 : 0;
        record[265] = drive.HasDisk() ? 1 : 0;
    }
}

void CoreInstance::SetWriteProtect(int drive, bool on)
{
    if (drive < 0 || drive > 3) return;
    // Stored even without a machine, because LoadDrive and Reset pass it along when they insert a
    // disk.
    writeProtect_[static_cast<size_t>(drive)] = on;
    if (machine_) machine_->Drive(drive).SetWriteProtected(on);
}

bool CoreInstance::WriteProtect(int drive) const
{
    if (drive < 0 || drive > 3) return false;
    // While a machine exists its drive gives the answer; the stored setting is used before that.
    return machine_ ? machine_->Drive(drive).WriteProtected() : writeProtect_[static_cast<size_t>(drive)];
}

void CoreInstance::SetControllerPortDevice(unsigned port, unsigned device)
{
    if (port < portDevices_.size()) portDevices_[port] = device;
}

void CoreInstance::KeyboardEvent(bool down, unsigned retroKey)
{
    if (!machine_) return;
    const int key = AmigaKeyFromRetro(retroKey);
    // Zero is a usable key code, so just a negative result means that the key has no Amiga
    // counterpart.
    if (key >= 0) machine_->KeyEvent(key, down);
}

// Uses machine_ without a test, so Run calls it after its own check.
void CoreInstance::PollInput()
{
    if (!callbacks_.inputState) return;
    constexpr unsigned kMouseX = 0, kMouseY = 1, kMouseLeft = 2, kMouseRight = 3;
    constexpr unsigned kPadB = 0, kPadUp = 4, kPadDown = 5, kPadLeft = 6, kPadRight = 7, kPadA = 8;
    auto state = [&](unsigned port, unsigned device, unsigned id) {
        return static_cast<int>(callbacks_.inputState(port, device, 0, id));
    };
    // Amiga port 0 has the mouse; port 1 the joystick of the frontend's first pad.
    const int dx = state(0, retro::kDeviceMouse, kMouseX), dy = state(0, retro::kDeviceMouse, kMouseY);
    if (dx || dy) machine_->MouseMoved(0, dx, dy);
    bool fire1 = false, second1 = false;
    // In libretro the low byte is the base device type and higher bits mark a variant, so 0x101
    // still counts as a joypad. For another device the stick is not updated, but the SetButtons
    // call at the end still releases both fire buttons.
    if ((portDevices_[0] & 0xFF) == retro::kDeviceJoypad) {
        machine_->SetJoystick(1, state(0, retro::kDeviceJoypad, kPadUp), state(0, retro::kDeviceJoypad, kPadDown),
                              state(0, retro::kDeviceJoypad, kPadLeft), state(0, retro::kDeviceJoypad, kPadRight));
        fire1 = state(0, retro::kDeviceJoypad, kPadB) != 0;
        second1 = state(0, retro::kDeviceJoypad, kPadA) != 0;
    }
    machine_->SetButtons(0, state(0, retro::kDeviceMouse, kMouseLeft) != 0,
                         state(0, retro::kDeviceMouse, kMouseRight) != 0);
    machine_->SetButtons(1, fire1, second1);
}

// Input is read before the frame so that the machine sees it in the same frame. Lamps, picture and
// sound follow only when the frame was completed.
void CoreInstance::Run()
{
    bool updated = false;
    if (callbacks_.environment) callbacks_.environment(retro::kEnvGetVariableUpdate, &updated);
    if (callbacks_.inputPoll) callbacks_.inputPoll();
    if (!machine_) return;
    // These two options take effect while the machine runs; changes to model or memory wait for
    // Reset.
    if (updated) {
        ApplySoundFilter();
        ApplyCdSpeed();
    }
    PollInput();
    if (!machine_->RunFrame()) return;  // stopped inside the frame; the picture is not complete
    // Kept for FillDriveStatus, which is called separately and reports the last completed frame.
    for (int i = 0; i < Machine::kDrives; ++i) writing_[static_cast<size_t>(i)] = machine_->TakeWriteActivity(i);
    if (const CdUnit* cd = driveBoard_ ? driveBoard_->Cd() : nullptr) {
        // A change in the byte count lights the lamp for kCdLampFrames frames, and each frame
        // without one takes one off until zero. This keeps a short read visible.
        cdLamp_ = cd->BytesRead() != cdBytesSeen_ ? kCdLampFrames : std::max(cdLamp_ - 1, 0);
        cdBytesSeen_ = cd->BytesRead();
    }
    ReportLeds();
    if (callbacks_.video) {
        // A frame without its picture: the frontend keeps what it shows (the video callback's "no
        // new picture" form).
        callbacks_.video(pictureWanted_ ? machine_->Picture() : nullptr, Machine::kPictureWidth,
                         Machine::kPictureHeight, Machine::kPictureWidth * sizeof(uint32_t));
    }
    SendSound();
}

void CoreInstance::ReportLeds()
{
    if (!setLed_) return;
    // LED 0 is the power LED, LED 1 the floppy drives' (lit while a connected drive's motor runs).
    bool floppy = false;
    for (int i = 0; i < Machine::kDrives; ++i)
        floppy = floppy || (machine_->Drive(i).Present() && machine_->Drive(i).Motor());
    const std::array<int, 2> states = {machine_->PowerLed() ? 1 : 0, floppy ? 1 : 0};
    for (size_t led = 0; led < states.size(); ++led) {
        // The frontend is told of changes only, not of the state in each frame.
        if (states[led] == ledShown_[led]) continue;
        ledShown_[led] = states[led];
        setLed_(static_cast<int>(led), states[led]);
    }
}

void CoreInstance::SendSound()
{
    std::vector<int16_t>& sound = machine_->AudioOut();
    const size_t frames = sound.size() / 2;
    if (frames == 0) return;
    // Swapping hands the samples over without a copy and gives the machine the old buffer for
    // reuse. That buffer still holds the previous batch, so it must be cleared before the machine
    // adds to it.
    sound_.swap(sound);
    sound.clear();
    if (callbacks_.audioBatch) {
        size_t sent = 0;
        // A frontend may take fewer frames than offered; give it a bounded number of chances.
        for (int attempt = 0; attempt < 8 && sent < frames; ++attempt) {
            // A frame is two samples, left and right, hence the doubled offset. If 882 frames are
            // offered and 500 taken, the next try offers 382 from sample 1000. What is left after
            // eight tries is dropped.
            sent += callbacks_.audioBatch(sound_.data() + sent * 2, frames - sent);
        }
    } else if (callbacks_.audioSample) {
        for (size_t i = 0; i < frames; ++i) callbacks_.audioSample(sound_[i * 2], sound_[i * 2 + 1]);
    }
}

}  // namespace vsl::builtin
