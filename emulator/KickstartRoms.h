#pragma once
// Identification of Kickstart and extension ROM files through the loaded core's ROM database.

#include "core/launch/RomIdentity.h"

#include <filesystem>
#include <optional>
#include <vector>

namespace vsl {

class AmigaEmulator;

class KickstartRoms {
public:
    KickstartRoms() = delete;

    // Whether the core loaded into the emulator can identify ROMs.
    static bool Available(const AmigaEmulator& emulator);
    // Empty when no identification is possible; a record with identified false for a file the
    // database does not know.
    static std::optional<core::RomIdentity> Identify(const AmigaEmulator& emulator, const std::filesystem::path& file,
                                                     const std::filesystem::path& keyFolder);
    // The identified ROMs of one folder (not recursive), sorted by display name.
    static std::vector<core::RomIdentity> Scan(const AmigaEmulator& emulator, const std::filesystem::path& folder);
};

}  // namespace vsl
