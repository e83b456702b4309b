#pragma once
// Which ROM files each machine preset boots from, the other names users keep them under, and what
// the ROM folder still lacks for a machine.

#include "core/launch/RomIdentity.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vsl::core {

// Identifies a file (with the folder of its key file); empty when no identification is possible.
using RomIdentifier = std::function<std::optional<RomIdentity>(const std::filesystem::path& file,
                                                               const std::filesystem::path& keyFolder)>;

// One extra ROM a CD machine needs beyond its Kickstart.
struct RomRequirement {
    std::string label;               // "Kickstart" or "extended ROM"
    std::vector<std::string> names;  // canonical name first, then its other names
    std::vector<uint64_t> sizes;     // plain sizes; 11 bytes more is the encrypted form
};

// One machine of the setup wizard's list: the preset it applies and the Kickstart files it needs.
struct MachineRomNeed {
    std::string label;              // "Amiga 1200"
    std::string model;              // the preset id, "A1200"
    std::string kickstart;          // "Kickstart 3.1"
    std::vector<std::string> roms;  // every file name that must be in the ROM folder
};

// The seven machines the setup wizard offers, in their order.
const std::vector<MachineRomNeed>& MachineRomNeeds();

// The ROM file names a model preset boots from, in order; none for an unknown id.
std::vector<std::string> PresetRomNames(const std::string& modelId);

// The Amiga Forever name of a canonical ROM name, or empty.
std::string AmigaForeverRomName(const std::string& canonicalName);

// The file for a canonical ROM name in the folder, under its own name or an alias; with an
// identifier, only a file whose content is that ROM.
std::optional<std::filesystem::path> FindPresetRom(const std::filesystem::path& folder, const std::string& romName,
                                                   const RomIdentifier& identify);

// The canonical file name of an identified ROM, or empty.
std::string CanonicalRomName(const RomIdentity& rom);

// The 11-byte header of an encrypted ROM image of the Amiga Forever sets.
inline constexpr char kEncryptedRomHeader[] = "AMIROMTYPE1";
inline constexpr size_t kEncryptedRomHeaderSize = 11;

// Whether the folder (not its subfolders) holds an encrypted ROM image of a Kickstart's size.
bool HasEncryptedRoms(const std::filesystem::path& folder);

// The plain image of an encrypted one, decoded with the user's own key file's bytes; empty when the
// key is empty or the image is not an encrypted one with a payload. No key is part of this program.
std::optional<std::vector<uint8_t>> DecodeCloantoRom(const std::vector<uint8_t>& image,
                                                     const std::vector<uint8_t>& key);

class MachineRoms {
public:
    MachineRoms() = delete;

    static bool IsCdMachine(const std::string& modelId);
    static std::vector<RomRequirement> ExtraRequirements(const std::string& modelId);
    // Empty when the folder holds every extra ROM the preset needs; else a sentence naming them.
    static std::string MissingRoms(const std::string& modelId, const std::filesystem::path& romFolder);
};

}  // namespace vsl::core
