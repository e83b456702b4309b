#pragma once
// One machine start with hard drives: the machine preset, an optional base UAE configuration, the
// DH0/DH1 slots, the SCSI boot ROMs, additional file-system volumes and a CD image.
//
// Plain values: copy them freely; nothing here keeps state or touches the disk.

#include "core/launch/HostDirectoryMount.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vsl::core {

// One additional file-system volume of a launch.
struct ExtraVolume {
    std::string device;  // AmigaDOS device name, e.g. "WHDLoad"
    std::string volumeLabel;
    std::filesystem::path path;
    bool readOnly = false;
    int32_t bootPriority = 0;  // -128: must not boot
    bool operator==(const ExtraVolume&) const = default;
};

// A disabled slot of the given device, every other field at its default.
inline HostDirectoryMount EmptySlot(HostMountDevice device)
{
    HostDirectoryMount mount;
    mount.device = device;
    return mount;
}

struct EmulatorLaunchProfile {
    std::string modelId;  // empty: the model selected when the launch happens
    std::optional<std::filesystem::path> baseConfig;
    std::array<HostDirectoryMount, 2> mounts{HostDirectoryMount{}, EmptySlot(HostMountDevice::DH1)};
    HardDriveControllerRoms controllerRoms;
    std::vector<ExtraVolume> extraVolumesBefore;  // written ahead of DH0 and DH1
    std::vector<ExtraVolume> extraVolumesAfter;   // written after them
    bool transientOverride = false;               // replaces the saved DH0/DH1 for this run only
    bool minimalBootRom = false;
    std::filesystem::path cdImage;
    bool operator==(const EmulatorLaunchProfile&) const = default;
};

}  // namespace vsl::core
