#pragma once
// Named machine configurations: one JSON document "<name>.json" per configuration in one folder
// ("./uae/configs/custom" beside the program), with a media folder "<name>.assets" that holds copies
// of the floppy images ("df0.adf" ...) and of the base UAE configuration ("base.uae").
//
// Saving assembles the media in "<name>.assets.staging" and swaps it in (the old folder parked as
// "<name>.assets.retired" until the document is written), so a failed save leaves the stored
// configuration as it was. Reading checks the whole document, its model and every stored image
// before it hands anything back, so a caller can refuse a bad configuration before changing the
// machine. Listing, deleting and renaming keep document and media folder together.
//
// UI thread (it blocks on file work); no state beyond the folder path.

#include "core/launch/HostDirectoryMount.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vsl::core {

struct MachineSetupDrive {
    bool enabled = false;
    bool hasDisk = false;
    std::string diskName;
    std::string sourcePath;
    std::string extension = "adf";
    std::vector<uint8_t> image;       // the disk's bytes; empty when there is none to store
    std::filesystem::path mediaPath;  // on reading: the stored copy the bytes came from
};

// What a configuration holds of the machine.
struct MachineSetup {
    std::string modelId = "A500";
    std::map<std::string, std::string> userVariables;
    std::optional<std::filesystem::path> baseConfig;  // a base UAE configuration
    std::array<HostDirectoryMount, 2> mounts;
    bool hasControllerRoms = true;  // on reading: whether the document names them
    HardDriveControllerRoms controllerRoms;
    std::array<MachineSetupDrive, 4> drives;
};

struct StoredConfiguration {
    std::filesystem::path document;
    std::string name;
    MachineSetup setup;  // baseConfig, when set, is the copy inside the media folder
};

class CustomConfigurationStore {
public:
    explicit CustomConfigurationStore(std::filesystem::path folder = "uae/configs/custom");

    const std::filesystem::path& Folder() const { return m_folder; }
    static bool IsValidName(const std::string& name);
    static const char* InvalidNameMessage();
    // The document of a configuration name (it need not exist).
    std::filesystem::path DocumentOf(const std::string& name) const;

    // Stores the setup under a new name (overwrite false) or over an existing one.
    bool Save(const std::string& name, const MachineSetup& setup, bool overwrite, std::string& error) const;
    // Overwrites the configuration whose document is pathUtf8 (a listed path).
    bool Update(const std::string& pathUtf8, const MachineSetup& setup, std::string& error) const;
    // Reads and checks a configuration; knownModels are the model short names a machine can take.
    std::optional<StoredConfiguration> Read(const std::string& pathUtf8, const std::vector<std::string>& knownModels,
                                            std::string& error) const;
    // The documents of the folder, sorted by name.
    std::vector<std::filesystem::path> List() const;
    // Removes a configuration with its media; the one named currentName (the machine's) is refused.
    bool Delete(const std::string& pathUtf8, const std::string& currentName, std::string& error) const;
    // Moves a configuration to a new name, its media folder and stored paths with it; the new
    // document's path in renamed.
    bool Rename(const std::string& pathUtf8, const std::string& newName, std::filesystem::path& renamed,
                std::string& error) const;

private:
    // The path of a listed document: inside the folder, directly (strict) or anywhere below, ".json".
    // Otherwise empty, with the sentence in error.
    std::optional<std::filesystem::path> DocumentPath(const std::string& pathUtf8, bool strict,
                                                      std::string& error) const;

    std::filesystem::path m_folder;
};

}  // namespace vsl::core
