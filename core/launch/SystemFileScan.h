#pragma once
// The search for the user's own Amiga system files on this computer: Kickstart ROMs (identified by
// their contents), the "rom.key" files of encrypted ROM sets, AmigaOS system floppies and hardfiles,
// in the folders where the usual emulators keep them.
//
// Threading: no state; the search runs on a background task and calls the identify callback there.

#include "core/launch/MachineRoms.h"
#include "core/launch/RomIdentity.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vsl::core {

struct ScanLimits {
    int32_t maxDepth = 6;         // an entry of the root has depth 0; folders below this depth are entered
    uint64_t maxEntries = 60000;  // the walk stops when more entries than this have been reached
};

struct FoundDisk {
    std::filesystem::path path;
    std::string volume;  // the volume name of its root block, raw bytes
};

struct FoundHardfile {
    std::filesystem::path path;
    uint64_t size = 0;
};

struct SystemFileScan {
    std::vector<RomIdentity> roms;  // one per CRC-32, oldest release first
    std::vector<std::filesystem::path> keyFiles;
    std::vector<FoundDisk> disks;
    std::vector<FoundHardfile> hardfiles;
    uint64_t entries = 0;  // directory entries reached, including one that passed the limit
    bool stopped = false;  // the walk ended before the whole tree was seen
};

// One folder worth searching and whose it is ("Amiga Forever", "FS-UAE", "WinUAE").
struct SearchFolder {
    std::filesystem::path path;
    std::string whose;
};

using EnvironmentReader = std::function<std::string(const std::string& name)>;

// Walks the tree below root; what cannot be read is left out.
SystemFileScan ScanForSystemFiles(const std::filesystem::path& root, const RomIdentifier& identify,
                                  const ScanLimits& limits);
// Adds a ROM to a list unless the list has it already (by CRC-32); a plain image beats an encrypted
// one, and a smaller file of the same kind replaces the listed one.
void AddRom(std::vector<RomIdentity>& list, const RomIdentity& rom);
// Folds one scan into another.
void MergeScan(SystemFileScan& into, const SystemFileScan& from);
// The existing folders of the usual emulators, from the environment (the process's without a reader).
std::vector<SearchFolder> DefaultSearchFolders(const EnvironmentReader& environment = {});
// The volume name of an ADF's root block; empty when the file is not a readable floppy image.
std::optional<std::string> AdfVolumeName(const std::filesystem::path& adf);
// Whether a volume name is that of an AmigaOS system floppy ("Workbench", "Extras", ... any case).
bool IsSystemDiskVolume(const std::string& name);
bool IsWorkbenchVolume(const std::string& name);

}  // namespace vsl::core
