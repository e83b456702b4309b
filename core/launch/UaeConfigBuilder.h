#pragma once
// Checks and normalises the DH0/DH1 mounts before a launch, answers the disk controllers' rules, and
// turns a launch profile into the generated UAE configuration ("launch.uae") the core boots from.
//
// Stateless: every function works on its arguments and the host's file system only, and reports a
// failure with an empty result and one sentence in the caller's error string. UI thread.

#include "core/launch/EmulatorLaunchProfile.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>

namespace vsl::core {

class UaeConfigBuilder {
public:
    UaeConfigBuilder() = delete;

    // Tests and rewrites both slots in place (canonical paths, read-only archives);
    // `probeWritable` checks that writable folders and hardfiles can be written. Clears `error` first;
    // on failure it holds the first problem found and earlier slots may already be rewritten.
    static bool ValidateMounts(std::array<HostDirectoryMount, 2>& mounts, std::string& error, bool probeWritable);
    // The geometry text of a hardfile mount ("sectors,surfaces,reserved,blocksize").
    static std::optional<std::string> HardfileGeometryFields(const HostDirectoryMount& mount, std::string& error);
    static int MaxControllerUnit(HardDriveController controller);
    // Empty when the model may use the controller, else the reason.
    static std::string ControllerUnavailableReason(HardDriveController controller, const std::string& modelId);
    static bool ValidateControllerRoms(const std::array<HostDirectoryMount, 2>& mounts,
                                       const HardDriveControllerRoms& roms, std::string& error);

    static std::string ControllerToken(HardDriveController controller, int unit);
    // The mount's configuration line with its line feed; an empty text for a disabled mount.
    static std::optional<std::string> SerializeMount(const HostDirectoryMount& mount, std::string& error);
    // The whole generated configuration for the profile (validated on a copy, with the write probe).
    static std::optional<std::string> Build(const EmulatorLaunchProfile& profile, std::string& error);
    // Writes the text beside the target under an unpredictable name, then renames it over the target,
    // so a reader sees the old or the new text; the target's mode is kept.
    static bool WriteAtomic(const std::filesystem::path& target, const std::string& text, std::string& error);
};

}  // namespace vsl::core
