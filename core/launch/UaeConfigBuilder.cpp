#include "core/launch/UaeConfigBuilder.h"

#include "core/disk/HostRootAccess.h"
#include "core/launch/HardfileInspector.h"
#include "core/launch/MachineRoms.h"

#include <fmt/format.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vsl::core {

namespace fs = std::filesystem;

namespace {

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::string LowerAscii(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

bool ValidUtf8(const std::string& text)
{
    for (size_t i = 0; i < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const size_t length = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (size_t j = 1; j < length; ++j) {
            if ((static_cast<unsigned char>(text[i + j]) & 0xC0) != 0x80) return false;
        }
        i += length;
    }
    return true;
}

// The path's generic form as UTF-8; empty optional when it has none.
std::optional<std::string> PathUtf8(const fs::path& path)
{
    std::string text = path.generic_string();
    if (!ValidUtf8(text)) return std::nullopt;
    return text;
}

bool PathUnsafe(const std::string& text)
{
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x22 || c == 0x7F) return true;
    }
    return false;
}

bool NameUnsafe(const std::string& text)
{
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x22 || c == 0x2C || c == 0x3A || c == 0x7F) return true;
    }
    return false;
}

// Resolves the parts that exist; empty on an error.
std::optional<fs::path> Canonical(const fs::path& path)
{
    if (path.empty()) return std::nullopt;
    std::error_code ec;
    fs::path out = fs::weakly_canonical(path, ec);
    if (ec) return std::nullopt;
    return out;
}

bool IsRegularFile(const fs::path& path)
{
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

std::string MakeAbsoluteConfigPath(const std::string& value, const fs::path& baseFolder)
{
    std::string text = value;
    const bool quoted = text.size() >= 2 && text.front() == '"' && text.back() == '"';
    if (quoted) text = text.substr(1, text.size() - 2);
    if (text.empty()) return value;
    const fs::path path(text);
    if (path.is_absolute()) return value;
    const std::string joined = (baseFolder / path).lexically_normal().generic_string();
    return quoted ? "\"" + joined + "\"" : joined;
}

bool IsPathKey(const std::string& key)
{
    static const char* const kKeys[] = {"kickstart_rom_file",
                                        "kickstart_ext_rom_file",
                                        "flash_file",
                                        "cart_file",
                                        "rtc_file",
                                        "floppy0",
                                        "floppy1",
                                        "floppy2",
                                        "floppy3",
                                        "statefile",
                                        "win32.rom_path",
                                        "win32.floppy_path",
                                        "win32.hardfile_path"};
    for (const char* candidate : kKeys) {
        if (key == candidate) return true;
    }
    return false;
}

std::string BaseLine(std::string line, const fs::path& baseFolder)
{
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const size_t equals = line.find('=');
    if (line.empty() || equals == std::string::npos) return line;
    const std::string key = LowerAscii(Trim(line.substr(0, equals)));
    const std::string value = Trim(line.substr(equals + 1));
    const std::string head = line.substr(0, equals + 1);
    if (IsPathKey(key)) return head + MakeAbsoluteConfigPath(value, baseFolder);
    if (key == "filesystem2" || key == "hardfile2") {
        const size_t q1 = value.find('"');
        const size_t q2 = value.rfind('"');
        if (q1 == std::string::npos || q1 >= q2) return line;
        return head + value.substr(0, q1) + MakeAbsoluteConfigPath(value.substr(q1, q2 - q1 + 1), baseFolder) +
               value.substr(q2 + 1);
    }
    return line;
}

bool EnabledOn(const std::array<HostDirectoryMount, 2>& mounts, HardDriveController controller)
{
    for (const HostDirectoryMount& mount : mounts) {
        if (mount.enabled && mount.backingType == HostMountBacking::Hardfile && mount.controller == controller) {
            return true;
        }
    }
    return false;
}

bool ProbeFolder(const fs::path& folder, const std::string& folderText, std::string& error)
{
    const auto ticks = std::chrono::steady_clock::now().time_since_epoch().count();
    const fs::path probe = folder / (".vislanto_write_probe_" + std::to_string(ticks));
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        error = "directory is not writable: " + folderText;
        return false;
    }
    ::close(fd);
    std::error_code ec;
    fs::remove(probe, ec);
    if (ec) {
        error = "directory write probe could not be removed: " + ec.message();
        return false;
    }
    return true;
}

}  // namespace

int UaeConfigBuilder::MaxControllerUnit(HardDriveController controller)
{
    switch (controller) {
    case HardDriveController::Ide: return 1;
    case HardDriveController::A2091:
    case HardDriveController::A4091: return 6;
    default: return 0;
    }
}

std::string UaeConfigBuilder::ControllerUnavailableReason(HardDriveController controller, const std::string& modelId)
{
    if (controller == HardDriveController::Ide) {
        for (const char* model : {"A600", "A1200", "A1200OG", "A4030", "A4040"}) {
            if (modelId == model) return {};
        }
        return "only the A600, A1200 and A4000 have a built-in IDE controller";
    }
    if (controller == HardDriveController::A4091) {
        if (modelId == "A4030" || modelId == "A4040") return {};
        return "the A4091 is a Zorro III card and needs an A4000";
    }
    return {};
}

std::string UaeConfigBuilder::ControllerToken(HardDriveController controller, int unit)
{
    switch (controller) {
    case HardDriveController::Uae: return fmt::format("uae{}", unit);
    case HardDriveController::Ide: return fmt::format("ide{}_mainboard", unit);
    case HardDriveController::A2091: return fmt::format("scsi{}_a2091", unit);
    case HardDriveController::A4091: return fmt::format("scsi{}_a4091", unit);
    default: return "uae0";
    }
}

std::optional<std::string> UaeConfigBuilder::HardfileGeometryFields(const HostDirectoryMount& mount, std::string& error)
{
    const std::string dh = HostMountDeviceName(mount.device);
    if (mount.geometryMode == HardfileGeometryMode::Manual) {
        const bool power =
            mount.blockSize >= 512 && mount.blockSize <= 32768 && (mount.blockSize & (mount.blockSize - 1)) == 0;
        if (mount.sectors < 1 || mount.sectors > 65535 || mount.surfaces < 1 || mount.surfaces > 255 ||
            mount.reserved < 0 || mount.reserved > 1024 || !power) {
            error = dh + ": manual geometry needs sectors 1-65535, surfaces 1-255, reserved 0-1024 and a "
                         "power-of-two block size from 512";
            return std::nullopt;
        }
        return fmt::format("{},{},{},{}", mount.sectors, mount.surfaces, mount.reserved, mount.blockSize);
    }
    if (mount.geometryMode == HardfileGeometryMode::Auto) {
        std::string why;
        const std::optional<HardfileInfo> info = HardfileInspector::Inspect(mount.hardfilePath, why);
        if (!info) {
            error = dh + ": cannot read the hardfile: " + why;
            return std::nullopt;
        }
        if (!info->hasRdb) {
            return fmt::format("{},{},{},{}", info->autoSectors, info->autoSurfaces, info->autoReserved,
                               info->autoBlockSize);
        }
    }
    return std::string("0,0,0,512");
}

bool UaeConfigBuilder::ValidateMounts(std::array<HostDirectoryMount, 2>& mounts, std::string& error, bool probeWritable)
{
    error.clear();
    std::array<std::string, 2> pathKeys, labelKeys;
    for (int slot = 0; slot < 2; ++slot) {
        HostDirectoryMount& mount = mounts[static_cast<size_t>(slot)];
        if (!mount.enabled) {
            mount.device = static_cast<HostMountDevice>(slot);
            continue;
        }
        if (static_cast<int>(mount.device) != slot) {
            error = "duplicate or mismatched host-mount device assignment";
            return false;
        }
        const std::string dh = HostMountDeviceName(mount.device);
        if (mount.bootPriority < -128 || mount.bootPriority > 127) {
            error = dh + ": boot priority must be between -128 and 127";
            return false;
        }
        if (mount.backingType == HostMountBacking::Archive) {
            const std::optional<fs::path> canonical = Canonical(mount.path);
            if (!canonical || !IsRegularFile(*canonical)) {
                error = dh + ": archive is missing or is not a regular file";
                return false;
            }
            mount.path = *canonical;
            const std::optional<std::string> text = PathUtf8(mount.path);
            if (!text || PathUnsafe(*text) || mount.volumeLabel.empty() || NameUnsafe(mount.volumeLabel)) {
                error = dh + ": archive path or volume label contains an unsafe character";
                return false;
            }
            mount.readOnly = true;
            pathKeys[static_cast<size_t>(slot)] = *text;
            labelKeys[static_cast<size_t>(slot)] = LowerAscii(mount.volumeLabel);
        } else if (mount.backingType == HostMountBacking::Hardfile) {
            const std::optional<fs::path> canonical = Canonical(mount.hardfilePath);
            if (!canonical || !IsRegularFile(*canonical)) {
                error = dh + ": hardfile is missing or is not a regular file";
                return false;
            }
            mount.hardfilePath = *canonical;
            const std::optional<std::string> text = PathUtf8(mount.hardfilePath);
            if (!text) {
                error = dh + ": hardfile path cannot be encoded as UTF-8";
                return false;
            }
            if (text->empty() || PathUnsafe(*text)) {
                error = dh + ": hardfile path contains quotes, newlines, or control characters";
                return false;
            }
            const int maxUnit = MaxControllerUnit(mount.controller);
            if (mount.controllerUnit < 0 || mount.controllerUnit > maxUnit) {
                error = fmt::format("{}: {} unit must be 0-{}", dh, HardDriveControllerName(mount.controller), maxUnit);
                return false;
            }
            if (mount.geometryMode == HardfileGeometryMode::Manual && !HardfileGeometryFields(mount, error)) {
                return false;
            }
            if (probeWritable && !mount.readOnly) {
                const int fd = ::open(mount.hardfilePath.c_str(), O_RDWR | O_CLOEXEC);
                if (fd < 0) {
                    error = "hardfile is not writable (read-only attribute or no permission): " + *text;
                    return false;
                }
                ::close(fd);
            }
            pathKeys[static_cast<size_t>(slot)] = *text;
        } else {
            std::optional<fs::path> canonical = Canonical(mount.path);
            std::error_code ec;
            if (!canonical || !fs::is_directory(*canonical, ec)) {
                error = dh + ": host path is missing or is not a directory";
                return false;
            }
            mount.path = *canonical;
            const std::optional<std::string> text = PathUtf8(mount.path);
            if (!text) {
                error = dh + ": host path cannot be encoded as UTF-8";
                return false;
            }
            if (text->empty() || PathUnsafe(*text)) {
                error = dh + ": host path contains quotes, newlines, or control characters";
                return false;
            }
            if (mount.volumeLabel.empty() || NameUnsafe(mount.volumeLabel)) {
                error = dh + ": volume label is empty or contains an unsafe character";
                return false;
            }
            if (probeWritable && !mount.readOnly && !ProbeFolder(mount.path, *text, error)) return false;
            pathKeys[static_cast<size_t>(slot)] = *text;
            labelKeys[static_cast<size_t>(slot)] = LowerAscii(mount.volumeLabel);
        }
    }
    if (!mounts[0].enabled || !mounts[1].enabled) return true;
    // The host's own file names decide whether two paths are one: on Linux "Work" and "work" are two
    // folders, so the canonical paths are compared as they are (Amiga volume labels still fold case).
    const bool dh0Hardfile = mounts[0].backingType == HostMountBacking::Hardfile;
    const bool dh1Hardfile = mounts[1].backingType == HostMountBacking::Hardfile;
    if (pathKeys[0] == pathKeys[1]) {
        error = dh0Hardfile ? "DH0 and DH1 cannot use the same hardfile"
                            : "DH0 and DH1 cannot use the same canonical host directory";
        return false;
    }
    if (dh0Hardfile) {
        if (dh1Hardfile && mounts[0].controller == mounts[1].controller &&
            mounts[0].controller != HardDriveController::Uae && mounts[0].controllerUnit == mounts[1].controllerUnit) {
            error = fmt::format("DH0 and DH1 are both on {} unit {}", HardDriveControllerName(mounts[0].controller),
                                mounts[0].controllerUnit);
            return false;
        }
    } else if (!dh1Hardfile && !labelKeys[0].empty() && labelKeys[0] == labelKeys[1]) {
        error = "DH0 and DH1 cannot use the same Amiga volume label";
        return false;
    }
    return true;
}

bool UaeConfigBuilder::ValidateControllerRoms(const std::array<HostDirectoryMount, 2>& mounts,
                                              const HardDriveControllerRoms& roms, std::string& error)
{
    for (const HostDirectoryMount& mount : mounts) {
        if (!mount.enabled || mount.backingType != HostMountBacking::Hardfile) continue;
        const fs::path* rom = mount.controller == HardDriveController::A2091   ? &roms.a590A2091
                              : mount.controller == HardDriveController::A4091 ? &roms.a4091
                                                                               : nullptr;
        if (!rom) continue;
        const std::string dh = HostMountDeviceName(mount.device);
        const char* name = HardDriveControllerName(mount.controller);
        if (rom->empty() || !IsRegularFile(*rom)) {
            error = fmt::format("{}: the {} card needs its boot ROM file", dh, name);
            return false;
        }
        const std::optional<std::string> text = PathUtf8(*rom);
        if (!text || PathUnsafe(*text)) {
            error = fmt::format("{}: the {} ROM path contains an unsafe character", dh, name);
            return false;
        }
    }
    return true;
}

std::optional<std::string> UaeConfigBuilder::SerializeMount(const HostDirectoryMount& mount, std::string& error)
{
    if (!mount.enabled) return std::string();
    const std::string dh = HostMountDeviceName(mount.device);
    const char* access = mount.readOnly ? "ro" : "rw";
    if (mount.backingType == HostMountBacking::Hardfile) {
        const std::optional<std::string> text = PathUtf8(mount.hardfilePath);
        if (!text || PathUnsafe(*text)) {
            error = dh + ": hardfile path is unsafe for UAE configuration";
            return std::nullopt;
        }
        const std::optional<std::string> geometry = HardfileGeometryFields(mount, error);
        if (!geometry) return std::nullopt;
        return fmt::format("hardfile2={},{}:\"{}\",{},{},,{}\n", access, dh, *text, *geometry, mount.bootPriority,
                           ControllerToken(mount.controller, mount.controllerUnit));
    }
    const std::optional<std::string> text = PathUtf8(mount.path);
    if (!text || PathUnsafe(*text) || NameUnsafe(mount.volumeLabel)) {
        error = dh + ": mount contains a value unsafe for UAE configuration";
        return std::nullopt;
    }
    return fmt::format("filesystem2={},{}:{}:\"{}\",{}\n", access, dh, mount.volumeLabel, *text, mount.bootPriority);
}

std::optional<std::string> UaeConfigBuilder::Build(const EmulatorLaunchProfile& original, std::string& error)
{
    EmulatorLaunchProfile profile = original;
    if (!ValidateMounts(profile.mounts, error, true)) return std::nullopt;
    std::string text;
    if (profile.baseConfig) {
        const std::optional<fs::path> base = Canonical(*profile.baseConfig);
        if (!base || !IsRegularFile(*base)) {
            error = "base UAE configuration is missing or is not a regular file";
            return std::nullopt;
        }
        std::ifstream in(*base, std::ios::binary);
        if (!in) {
            error = "unable to open base UAE configuration";
            return std::nullopt;
        }
        std::string line;
        while (std::getline(in, line)) text += BaseLine(line, base->parent_path()) + "\n";
        text += "\n; VISLanto directory-backed launch profile\n";
    } else {
        text = "config_description=VISLanto directory-backed launch\nuse_gui=no\n";
    }
    if (profile.minimalBootRom) text += "boot_rom_uae=min\n";
    if (!ValidateControllerRoms(profile.mounts, profile.controllerRoms, error)) return std::nullopt;
    if (EnabledOn(profile.mounts, HardDriveController::A2091)) {
        text += "a2091_rom_file=" + profile.controllerRoms.a590A2091.generic_string() + "\n";
    }
    if (EnabledOn(profile.mounts, HardDriveController::A4091)) {
        text += "a4091_rom_file=" + profile.controllerRoms.a4091.generic_string() + "\n";
    }
    const auto addVolumes = [&text, &error](const std::vector<ExtraVolume>& volumes) {
        for (const ExtraVolume& volume : volumes) {
            const std::optional<std::string> path = PathUtf8(volume.path);
            if (volume.device.empty() || NameUnsafe(volume.device) || NameUnsafe(volume.volumeLabel) || !path ||
                path->empty() || PathUnsafe(*path)) {
                error = "volume " + volume.device + " is unsafe for UAE configuration";
                return false;
            }
            text += fmt::format("filesystem2={},{}:{}:\"{}\",{}\n", volume.readOnly ? "ro" : "rw", volume.device,
                                volume.volumeLabel, *path, volume.bootPriority);
        }
        return true;
    };
    if (!addVolumes(profile.extraVolumesBefore)) return std::nullopt;
    for (const HostDirectoryMount& mount : profile.mounts) {
        const std::optional<std::string> line = SerializeMount(mount, error);
        if (!line) return std::nullopt;
        text += *line;
    }
    if (!addVolumes(profile.extraVolumesAfter)) return std::nullopt;
    if (!profile.cdImage.empty()) {
        const std::optional<std::string> path = PathUtf8(profile.cdImage);
        if (!path || PathUnsafe(*path)) {
            error = "the CD image path contains an unsafe character";
            return std::nullopt;
        }
        if (!MachineRoms::IsCdMachine(profile.modelId)) text += "scsi=true\n";
        text += "cdimage0=\"" + *path + "\",\n";
    }
    return text;
}

bool UaeConfigBuilder::WriteAtomic(const fs::path& target, const std::string& text, std::string& error)
{
    std::error_code ec;
    const fs::path folder = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    fs::create_directories(folder, ec);
    if (ec) {
        error = "unable to create generated-config directory: " + ec.message();
        return false;
    }
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        error = "unable to write temporary UAE configuration";
        return false;
    }
    struct stat status {};
    const unsigned mode = ::fstatat(fd, target.filename().c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0
                              ? static_cast<unsigned>(status.st_mode & 07777)
                              : 0644u;
    std::string why;
    const bool ok =
        HostRootAccess::WriteReplacing(fd, target.filename().string(), text.data(), text.size(), mode, true, why);
    ::close(fd);
    if (!ok) error = "unable to replace generated UAE configuration: " + why;
    return ok;
}

}  // namespace vsl::core
