#pragma once
// The JSON fragments that every document storing hard drives shares (the settings file, session
// archives, custom machine configurations): the hardfile fields of one DH0/DH1 mount object, and the
// SCSI controller boot-ROM object kept under "hardDriveControllerRoms".

#include "core/launch/HostDirectoryMount.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <string_view>

namespace vsl::core {

// Sets "backingType", "hardfile", "controller", "controllerUnit" and "geometry" in an existing
// object, whatever the backing type, replacing earlier values of those keys only.
void WriteHardfileFields(nlohmann::json& object, const HostDirectoryMount& mount);

// Updates the mount from those keys where present and well typed; everything else is kept. No range
// or consistency check: the launch code validates mounts before it uses them.
void ReadHardfileFields(const nlohmann::json& object, HostDirectoryMount& mount);

// {"a4091": ..., "a590A2091": ...} with paths in generic UTF-8 form.
nlohmann::json ControllerRomsJson(const HardDriveControllerRoms& roms);
// A fresh value: a missing or non-string key gives an empty path.
HardDriveControllerRoms ControllerRomsFromJson(const nlohmann::json& object);

// A path as the settings files store it: generic form ("/" separators), UTF-8.
std::string PathToJsonText(const std::filesystem::path& path);
// The path that UTF-8 text from a settings file names (empty text gives an empty path).
std::filesystem::path PathFromJsonText(std::string_view text);

}  // namespace vsl::core
