#pragma once
// The DH0/DH1 hard-drive slot records shared by the launch code, the settings file, session archives
// and the Hard Drives editor, with the small enumerations and the texts that name them in files.
//
// Plain values: copy them freely; nothing here keeps state or touches the disk.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vsl::core {

enum class HostMountDevice : int32_t { DH0 = 0, DH1 = 1 };

enum class HostMountBacking : int32_t { Directory = 0, Hardfile = 1, Archive = 2 };

// Who put a mount into a launch profile; values 2 to 4 mark a one-run override.
enum class HostMountSource : int32_t {
    Preferences = 0,
    RestoredSession = 1,
    OrlimarOverride = 2,
    WhdloadOverride = 3,
    HardfileDocumentOverride = 4,
};

enum class HardDriveController : int32_t { Uae = 0, Ide = 1, A2091 = 2, A4091 = 3 };

enum class HardfileGeometryMode : int32_t { Auto = 0, Rdb = 1, Manual = 2 };

struct HostDirectoryMount {
    HostMountBacking backingType = HostMountBacking::Directory;
    HostMountDevice device = HostMountDevice::DH0;
    bool enabled = false;
    std::filesystem::path path;  // host folder or archive file; unused for a hardfile
    std::string volumeLabel;     // UTF-8
    bool readOnly = true;
    int32_t bootPriority = -128;  // -128 means not bootable
    HostMountSource source = HostMountSource::Preferences;
    std::filesystem::path hardfilePath;
    HardDriveController controller = HardDriveController::Uae;
    int32_t controllerUnit = 0;
    HardfileGeometryMode geometryMode = HardfileGeometryMode::Auto;
    // Manual geometry; limits are enforced when a configuration is built, not when a mount is stored.
    int32_t sectors = 32;
    int32_t surfaces = 1;
    int32_t reserved = 2;
    int32_t blockSize = 512;

    // Every field counts, including the ones the backing type ignores.
    bool operator==(const HostDirectoryMount&) const = default;
};

// Boot ROM images of the SCSI cards; empty when not chosen.
struct HardDriveControllerRoms {
    std::filesystem::path a590A2091;
    std::filesystem::path a4091;

    bool operator==(const HardDriveControllerRoms&) const = default;
};

// "DH0" for DH0, "DH1" for any other value.
const char* HostMountDeviceName(HostMountDevice device);
// Display name ("UAE hardfile", ...), "unknown" outside 0..3.
const char* HardDriveControllerName(HardDriveController controller);
// Id in files and tools ("uae", "ide", "a2091", "a4091"); "uae" for unknown values.
const char* HardDriveControllerId(HardDriveController controller);
// Accepts the ids (and "a590", "a590/a2091") after trimming blanks and tabs, in any ASCII case.
std::optional<HardDriveController> ParseHardDriveController(std::string_view text);
// "auto", "rdb" or "manual"; "auto" for unknown values.
const char* HardfileGeometryModeId(HardfileGeometryMode mode);
std::optional<HardfileGeometryMode> ParseHardfileGeometryMode(std::string_view text);
// Whether a machine started with either mount has the same drive: two drives that are off match
// whatever else they keep (a drive turned off keeps its folder for when it is turned on again).
bool SameDriveInMachine(const HostDirectoryMount& a, const HostDirectoryMount& b);
// One line for a drive: "off", "HDF RW uae unit 0 GEOM auto PRI 0 /x.hdf" or "DIR RO 'Work' PRI -128 /x".
std::string DescribeHardDrive(const HostDirectoryMount& mount);

}  // namespace vsl::core
