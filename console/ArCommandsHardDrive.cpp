// The HD command: the configured and effective DH0/DH1 drives side by side, editing the configured
// pair (the host validates and saves it; the running machine is untouched until HD APPLY restarts it
// cold), hardfile inspection, the SCSI cards' boot ROMs, and opening a mounted drive as a document.

#include "app/services/WholeNumber.h"
#include "console/ArCommandInterpreter.h"
#include "console/ArText.h"
#include "core/launch/HardfileInspector.h"
#include "core/launch/UaeConfigBuilder.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <system_error>

namespace vsl::core {

namespace {

namespace fs = std::filesystem;

// Parses the HD subcommands and hands the results to the host, which owns the drive settings.
// CmdHardDrives picks the subcommand; MOUNT, SET and UNMOUNT copy the configured mount, change the
// copy and submit it whole, so a bad option leaves the stored settings untouched.
// ApplyHardDriveOptions reads the option words shared by MOUNT and SET. APPLY is a separate step
// that makes the machine use the configured pair, and the listing marks drives where the two still
// differ. When tool folders are set, typed host paths are confined before use.
constexpr const char* kMountUsage = "Usage: HD MOUNT DH0|DH1 <directory|hardfile> [RO|RW] [LABEL <name>] [PRI <n>] "
                                    "[CTRL UAE|IDE|A590|A2091|A4091] [UNIT <n>] [GEOM AUTO|RDB|<s>/<h>/<r>/<b>]";
constexpr const char* kOptionError = "Error: expected RO, RW, LABEL <name>, PRI <n>, CTRL <c>, UNIT <n> or GEOM <g>";

// Accepts the name in either case, with or without the trailing colon, so "dh0:" and "DH0" are the
// same drive.
std::optional<HostMountDevice> ParseMountDevice(const std::string& word)
{
    const std::string upper = ar::ToUpper(word);
    if (upper == "DH0" || upper == "DH0:") return HostMountDevice::DH0;
    if (upper == "DH1" || upper == "DH1:") return HostMountDevice::DH1;
    return std::nullopt;
}

// A decimal integer that is the whole word and lies in range: a sign ("PRI +5", "PRI -5") and then only
// digits, no blank.
std::optional<int> ParseBoundedInt(const std::string& word, long low, long high)
{
    // SignedText receives the text without a leading plus. The view points into the caller's word,
    // which outlives it.
    const std::string_view digits = !word.empty() && word[0] == '+' ? std::string_view(word).substr(1) : word;
    // Once the plus is stripped, "+-5" would read as -5, so a second sign is refused here.
    if (!digits.empty() && digits[0] == '-' && word[0] == '+') return std::nullopt;
    // The callers' limits all fit in an int, which is what makes the narrowing on return lossless.
    const std::optional<int64_t> value = WholeNumber::SignedText(digits, low, high);
    if (!value) return std::nullopt;
    return int(*value);
}

std::string PathOrDash(const fs::path& path)
{
    return path.empty() ? std::string("-") : path.string();
}

// The backing a typed MOUNT path gets: a regular file or a ".hdf"/".hdz" name is a hardfile.
bool IsHardfilePath(const std::string& pathUtf8)
{
    std::error_code error;
    const fs::path path(pathUtf8);
    // The error_code overload reports a missing or unreadable path as false instead of throwing,
    // and the extension test then decides.
    if (fs::is_regular_file(path, error)) return true;
    const std::string extension = ar::ToUpper(path.extension().string());
    return extension == ".HDF" || extension == ".HDZ";
}

}  // namespace

// Returns the reason the chosen controller can't be used on the current model, or an empty string
// for no warning. Disabled drives and directory mounts are skipped, so the controller matters only
// for enabled hardfiles.
std::string ArCommandInterpreter::ControllerWarning(const HostDirectoryMount& mount) const
{
    if (!mount.enabled || mount.backingType != HostMountBacking::Hardfile || !m_host.getCurrentModelId) return {};
    return UaeConfigBuilder::ControllerUnavailableReason(mount.controller, m_host.getCurrentModelId());
}

// The order of the tests matters. APPLY, ROM and INFO come first because they do not require a
// device as second word; OPEN and REFRESH come before the setter check, so they work even when the
// configuration can't be edited.
void ArCommandInterpreter::CmdHardDrives(const std::string& args)
{
    if (!m_host.getConfiguredHostMounts || !m_host.getEffectiveHostMounts) {
        Error("Error: hard-drive configuration unavailable");
        return;
    }
    const std::vector<std::string> words = Tokenize(args);
    if (words.empty()) {
        ListHardDrives();
        return;
    }
    const std::string sub = ar::ToUpper(words[0]);
    if (sub == "APPLY") {
        HardDriveApply(words);
        return;
    }
    if (sub == "ROM") {
        HardDriveRom(words);
        return;
    }
    if (sub == "INFO") {
        HardDriveInfo(words);
        return;
    }
    // Protects the read of words[1] just below.
    if (words.size() == 1) {
        Error("Usage: HD MOUNT|UNMOUNT|SET|INFO|OPEN|REFRESH DH0|DH1 ... | HD ROM | HD APPLY");
        return;
    }
    const std::optional<HostMountDevice> device = ParseMountDevice(words[1]);
    if (!device) {
        Error("Error: device must be DH0 or DH1");
        return;
    }
    if (sub == "OPEN" || sub == "REFRESH") {
        const auto& hook = sub == "OPEN" ? m_host.openHostMount : m_host.refreshHostMount;
        // Extra words, a missing hook and a hook that returns false all end in the same failure
        // message.
        if (words.size() == 2 && hook && hook(*device)) {
            StateChanged();
            return;
        }
        Error(fmt::format("Error: HD {} failed", sub));
        return;
    }
    if (!m_host.setConfiguredHostMount) {
        Error("Error: hard-drive configuration is read-only");
        return;
    }
    if (sub != "MOUNT" && sub != "UNMOUNT" && sub != "SET") {
        Error("Usage: HD MOUNT|UNMOUNT|SET|INFO|OPEN|REFRESH|ROM|APPLY");
        return;
    }
    // This is a copy. Options that are not typed keep their configured values, and returning early
    // at any point below discards the edits.
    HostDirectoryMount mount = m_host.getConfiguredHostMounts()[size_t(*device)];
    mount.device = *device;
    const char* name = HostMountDeviceName(*device);
    if (sub == "UNMOUNT") {
        if (words.size() != 2) {
            Error("Usage: HD UNMOUNT DH0|DH1");
            return;
        }
        // Only the enabled flag changes, so the path, label and controller settings stay in the
        // configuration.
        mount.enabled = false;
    } else {
        size_t first = 2;
        if (sub == "MOUNT") {
            if (words.size() < 3) {
                Error(kMountUsage);
                return;
            }
            mount.enabled = true;
            fs::path source(words[2]);
            if (m_toolFolders != nullptr) {
                std::string error;
                // MOUNT uses its own confinement call, which returns the reason for a refusal to
                // be printed here.
                const std::optional<fs::path> confined = m_toolFolders->ForMounting(words[2], error);
                if (!confined) {
                    Error("Error: " + error);
                    return;
                }
                source = *confined;
            }
            // Tests the confined path, so the backing type is decided by what will really be
            // mounted. Only the matching path field is written; the other keeps its earlier value.
            if (IsHardfilePath(source.string())) {
                mount.backingType = HostMountBacking::Hardfile;
                mount.hardfilePath = source;
            } else {
                mount.backingType = HostMountBacking::Directory;
                mount.path = source;
            }
            // The device name is only a default: a label kept from an earlier mount survives, and
            // a LABEL option parsed later replaces either.
            if (mount.volumeLabel.empty()) mount.volumeLabel = name;
            // Options start after the path for MOUNT but directly after the device for SET, where
            // first stays 2.
            first = 3;
        } else if (words.size() < 3) {
            Error("Usage: HD SET DH0|DH1 RO|RW|LABEL <name>|PRI <n>|CTRL <c>|UNIT <n>|GEOM <g>");
            return;
        }
        if (!ApplyHardDriveOptions(words, first, mount)) return;
    }

    std::string error;
    if (!m_host.setConfiguredHostMount(mount, error)) {
        Error("Error: " + (error.empty() ? std::string("invalid mount") : error));
        return;
    }
    Info(fmt::format("{} configuration updated; use HD APPLY to restart.", name));
    // The warning comes after the change has been stored and does not undo it, so a drive can be
    // configured before switching to a model that supports it.
    if (const std::string reason = ControllerWarning(mount); !reason.empty())
        Info(fmt::format("Warning: {} - the drive will not appear on this machine.", reason));
    StateChanged();
}

// Applies options from left to right, so a repeated one takes its last value. It returns false
// after printing an error, with the mount possibly half edited; the caller must then drop it. With
// no options it succeeds and changes nothing.
bool ArCommandInterpreter::ApplyHardDriveOptions(const std::vector<std::string>& words, size_t first,
                                                 HostDirectoryMount& mount)
{
    bool unitGiven = false;
    for (size_t i = first; i < words.size(); ++i) {
        const std::string option = ar::ToUpper(words[i]);
        if (option == "RO" || option == "RW") {
            mount.readOnly = option == "RO";
            continue;
        }
        const bool takesValue = option == "LABEL" || option == "PRI" || option == "CTRL" || option == "CONTROLLER" ||
                                option == "UNIT" || option == "GEOM" || option == "GEOMETRY";
        // Unknown words and a value option at the end of the line share this error. The second
        // test also makes the read of the next word valid.
        if (!takesValue || i + 1 >= words.size()) {
            Error(kOptionError);
            return false;
        }
        // Advancing the index consumes the value, so "LABEL RO" names the volume RO and does not
        // set read-only.
        const std::string& value = words[++i];
        if (option == "LABEL") {
            mount.volumeLabel = value;
        } else if (option == "PRI") {
            const std::optional<int> priority = ParseBoundedInt(value, -128, 127);
            if (!priority) {
                Error("Error: priority must be -128 through 127");
                return false;
            }
            mount.bootPriority = *priority;
        } else if (option == "CTRL" || option == "CONTROLLER") {
            const std::optional<HardDriveController> controller = ParseHardDriveController(value);
            if (!controller) {
                Error("Error: controller must be UAE, IDE, A590, A2091 or A4091");
                return false;
            }
            mount.controller = *controller;
            // A unit carried over from the old controller is lowered to the new one's maximum:
            // with a maximum of 1, a kept 6 becomes 1. A unit typed earlier in the same command is
            // left alone, so it isn't changed silently.
            if (!unitGiven)
                mount.controllerUnit = std::min(mount.controllerUnit, UaeConfigBuilder::MaxControllerUnit(*controller));
        } else if (option == "UNIT") {
            const std::optional<int> unit = ParseBoundedInt(value, 0, 6);
            if (!unit) {
                Error("Error: unit must be 0 through 6");
                return false;
            }
            mount.controllerUnit = *unit;
            unitGiven = true;
        } else {
            // AUTO, RDB and other mode words are tried first, and a value that names no mode is
            // then read as four numbers.
            if (const std::optional<HardfileGeometryMode> mode = ParseHardfileGeometryMode(value)) {
                mount.geometryMode = *mode;
                continue;
            }
            std::vector<std::string> fields;
            size_t start = 0;
            // Collects the text before each slash, and the push after the loop adds the last
            // field. Three slashes therefore give four fields.
            for (size_t slash; (slash = value.find('/', start)) != std::string::npos; start = slash + 1)
                fields.push_back(value.substr(start, slash - start));
            fields.push_back(value.substr(start));
            std::array<int, 4> numbers{};
            bool ok = fields.size() == 4;
            // Stops at the first bad number. Nothing is written to the mount until all four have
            // passed, so "32/1/2/512" sets 32 sectors, 1 surface, 2 reserved and a block size of
            // 512 together.
            for (size_t f = 0; ok && f < 4; ++f) {
                const std::optional<int> number = ParseBoundedInt(fields[f], 0, 65535);
                ok = number.has_value();
                if (ok) numbers[f] = *number;
            }
            if (!ok) {
                Error("Error: GEOM is AUTO, RDB, or <sectors>/<surfaces>/<reserved>/<block>");
                return false;
            }
            mount.geometryMode = HardfileGeometryMode::Manual;
            mount.sectors = numbers[0];
            mount.surfaces = numbers[1];
            mount.reserved = numbers[2];
            mount.blockSize = numbers[3];
        }
    }
    return true;
}

// Prints the configured (C) and effective (E) state of each slot, then any controller warning (!)
// and the host's status text (S). The status appears when either side is enabled, so a drive
// waiting to be removed by a restart still shows it.
void ArCommandInterpreter::ListHardDrives()
{
    const std::array<HostDirectoryMount, 2> configured = m_host.getConfiguredHostMounts();
    const std::array<HostDirectoryMount, 2> effective = m_host.getEffectiveHostMounts();
    EmitTableHead("Hard drives (configured / effective)");
    for (size_t slot = 0; slot < 2; ++slot) {
        Emit(
            fmt::format("  {}  C: {}", HostMountDeviceName(HostMountDevice(slot)), DescribeHardDrive(configured[slot])),
            ArColor::Default);
        Emit(fmt::format("       E: {}{}", DescribeHardDrive(effective[slot]),
                         SameDriveInMachine(configured[slot], effective[slot]) ? "" : "  [restart pending]"),
             ArColor::Default);
        if (const std::string reason = ControllerWarning(configured[slot]); !reason.empty())
            Emit("       ! " + reason, ArColor::Default);
        if (m_host.describeHardDriveState && (configured[slot].enabled || effective[slot].enabled))
            Emit("       S: " + m_host.describeHardDriveState(HostMountDevice(slot)), ArColor::Default);
    }
    if (m_host.getControllerRoms) {
        const HardDriveControllerRoms roms = m_host.getControllerRoms();
        Emit("  ROM A590/A2091: " + PathOrDash(roms.a590A2091), ArColor::Default);
        Emit("  ROM A4091:      " + PathOrDash(roms.a4091), ArColor::Default);
    }
}

// Asks the host to restart with the configured mounts, then words its message by whether the
// restart has happened or is waiting for an image to unpack.
void ArCommandInterpreter::HardDriveApply(const std::vector<std::string>& words)
{
    if (words.size() != 1) {
        Error("Usage: HD APPLY");
        return;
    }
    if (!m_host.applyHostMounts) {
        Error("Error: HD APPLY unavailable");
        return;
    }
    std::string error;
    if (!m_host.applyHostMounts(error)) {
        Error("Error: " + (error.empty() ? std::string("mount restart failed") : error));
        return;
    }
    // A compressed image is unpacked first: the restart follows when it is done.
    std::string unpacking;
    int drives = 0;
    for (const HostMountDevice device : {HostMountDevice::DH0, HostMountDevice::DH1}) {
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. It depends on the host's status text beginning with exactly "Unpacking"; a change
        // of that wording would make the message claim the restart was done.
        if (!m_host.describeHardDriveState || m_host.describeHardDriveState(device).rfind("Unpacking", 0) != 0)
            continue;
        // The counter both places " and " before a second name and later selects "is" or "are".
        unpacking += std::string(drives++ == 0 ? "" : " and ") + HostMountDeviceName(device);
    }
    if (drives == 0)
        Info("Hard-drive profile applied by cold restart.");
    else
        Info(fmt::format("{} {} being unpacked; the machine restarts when it is done (HD shows how far).", unpacking,
                         drives > 1 ? "are" : "is"));
    StateChanged();
}

// Lists both ROM paths when typed alone, otherwise changes one. The pair is read, edited in one
// field and written back whole, so the other card's ROM is kept.
void ArCommandInterpreter::HardDriveRom(const std::vector<std::string>& words)
{
    if (!m_host.getControllerRoms || !m_host.setControllerRoms) {
        Error("Error: controller ROMs unavailable");
        return;
    }
    HardDriveControllerRoms roms = m_host.getControllerRoms();
    if (words.size() == 1) {
        Emit("  A590/A2091: " + PathOrDash(roms.a590A2091), ArColor::Default);
        Emit("  A4091:      " + PathOrDash(roms.a4091), ArColor::Default);
        return;
    }
    // Any word count but three leaves the controller unset, which leads to the usage line.
    // Controllers without a boot ROM entry here, such as IDE, end there too.
    const std::optional<HardDriveController> controller =
        words.size() == 3 ? ParseHardDriveController(words[1]) : std::nullopt;
    if (!controller || (*controller != HardDriveController::A2091 && *controller != HardDriveController::A4091)) {
        Error("Usage: HD ROM (A590|A2091|A4091 <path>|CLEAR)");
        return;
    }
    // CLEAR in any case stores an empty path, which the listing shows as "-". No file is named, so
    // confinement is skipped.
    const bool clear = ar::ToUpper(words[2]) == "CLEAR";
    fs::path rom = clear ? fs::path() : fs::path(words[2]);
    if (!clear && m_toolFolders != nullptr) {
        const std::optional<fs::path> confined = ConfinedHostPath(words[2], false, ToolOutput::HardDrives);
        if (!confined) return;
        rom = *confined;
    }
    (*controller == HardDriveController::A2091 ? roms.a590A2091 : roms.a4091) = rom;
    std::string error;
    if (!m_host.setControllerRoms(roms, error)) {
        Error("Error: " + (error.empty() ? std::string("could not set the ROM") : error));
        return;
    }
    Info(fmt::format("{} boot ROM {}.", HardDriveControllerName(*controller), clear ? "cleared" : "set"));
    StateChanged();
}

// Takes a drive name or a file path. A drive name is resolved to its configured hardfile, enabled
// or not, and only a typed path is confined when tool folders are set.
void ArCommandInterpreter::HardDriveInfo(const std::vector<std::string>& words)
{
    if (words.size() != 2) {
        Error("Usage: HD INFO DH0|DH1|<hardfile>");
        return;
    }
    fs::path path(words[1]);
    if (const std::optional<HostMountDevice> device = ParseMountDevice(words[1])) {
        const HostDirectoryMount mount = m_host.getConfiguredHostMounts()[size_t(*device)];
        if (mount.backingType != HostMountBacking::Hardfile || mount.hardfilePath.empty()) {
            Error(fmt::format("Error: {} is not set to a hardfile", HostMountDeviceName(*device)));
            return;
        }
        path = mount.hardfilePath;
    } else if (m_toolFolders != nullptr) {
        const std::optional<fs::path> confined = ConfinedHostPath(words[1], false, ToolOutput::HardDrives);
        if (!confined) return;
        path = *confined;
    }
    std::string error;
    const std::optional<HardfileInfo> info = HardfileInspector::Inspect(path, error);
    if (!info) {
        Error("Error: " + error);
        return;
    }
    constexpr double kMiB = 1048576.0;
    EmitTableHead("Hardfile " + path.string());
    Emit(fmt::format("  Size      {} bytes ({:.1f} MB){}", info->size, double(info->size) / kMiB,
                     info->compressed ? ", gzip-compressed (.hdz)" : ""),
         ArColor::Default);
    if (info->hasRdb) {
        Emit(fmt::format("  RDB       block {}{}, {} cylinders x {} heads x {} sectors", info->rdbBlock,
                         info->rdbChecksumOk ? "" : " (BAD CHECKSUM)", info->cylinders, info->heads, info->sectors),
             ArColor::Default);
        if (!info->diskVendor.empty() || !info->diskProduct.empty())
            Emit(fmt::format("  Disk      {} {}", info->diskVendor, info->diskProduct), ArColor::Default);
        Emit("  Part  DosType  Cylinders        Size     Boot  Flags", ArColor::Default);
        for (const HardfilePartition& part : info->partitions) {
            const std::string boot = part.bootable ? std::to_string(part.bootPriority) : std::string("no");
            const std::string flags = std::string(part.noMount ? "nomount " : "") + (part.checksumOk ? "" : "badsum");
            // Partition sizes are computed with 512-byte blocks, so 204800 blocks print as
            // 100.0MB.
            Emit(fmt::format("  {:<5} {:<8} {:>6}-{:<6} {:>8.1f}MB {:>5}  {}", part.name,
                             HardfileInspector::DosTypeText(part.dosType), part.lowCylinder, part.highCylinder,
                             double(part.blockCount) * 512.0 / kMiB, boot, flags),
                 ArColor::Default);
        }
        // The version word holds the major number in its upper 16 bits and the minor in the lower,
        // so 0x00280001 prints as 40.1.
        for (const HardfileFileSystem& system : info->fileSystems)
            Emit(fmt::format("  FSHD      {} version {}.{}", HardfileInspector::DosTypeText(system.dosType),
                             system.version >> 16, system.version & 0xFFFF),
                 ArColor::Default);
    } else {
        Emit(fmt::format("  RDB       none; block 0 holds {}", HardfileInspector::DosTypeText(info->dosType)),
             ArColor::Default);
        // Without an RDB the file has no partition table to list, so the inspector's automatic
        // geometry is shown, in the same field order that GEOM accepts.
        Emit(fmt::format("  Geometry  automatic {}/{}/{}/{} (sectors/surfaces/reserved/block)", info->autoSectors,
                         info->autoSurfaces, info->autoReserved, info->autoBlockSize),
             ArColor::Default);
    }
    for (const std::string& note : info->notes) Emit("  ! " + note, ArColor::Default);
}

}  // namespace vsl::core
