#pragma once
// Copying the user's ROM images into the program's ROM folder under the names the machines load,
// decoding encrypted images with the user's key file on the way. Nothing in the folder is ever
// overwritten, and each copy appears whole or not at all.

#include "core/launch/MachineRoms.h"
#include "core/launch/RomIdentity.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vsl::core {

struct RomCopy {
    enum Status : int32_t { Copied = 0, AlreadyThere = 1, NameTaken = 2, Failed = 3 };

    std::filesystem::path source;
    std::filesystem::path target;
    int32_t status = Failed;
    std::string message;  // why it was not copied; empty for Copied and AlreadyThere
};

// One record per identified ROM of a distinct CRC-32, in the order given. With an identifier, each
// copy must identify as the same ROM or it is removed again.
std::vector<RomCopy> CopyRomsInto(const std::filesystem::path& folder, const std::vector<RomIdentity>& roms,
                                  const std::vector<std::filesystem::path>& keyFiles, const RomIdentifier& identify);

// "Copied 2, 1 already there." for the records of one copy.
std::string RomCopySummary(const std::vector<RomCopy>& copies);

}  // namespace vsl::core
