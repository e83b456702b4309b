#include "emulator/KickstartRoms.h"

#include "emulator/AmigaEmulator.h"

#include <algorithm>
#include <system_error>

namespace vsl {
namespace fs = std::filesystem;

bool KickstartRoms::Available(const AmigaEmulator& emulator)
{
    return emulator.CanIdentifyRoms();
}

std::optional<core::RomIdentity> KickstartRoms::Identify(const AmigaEmulator& emulator, const fs::path& file,
                                                         const fs::path& keyFolder)
{
    if (!Available(emulator)) return std::nullopt;
    core::RomIdentity record;
    record.path = file;
    const int answer = emulator.IdentifyRom(file, keyFolder.empty() ? fs::path() : keyFolder / "rom.key", record);
    if (answer < 0) return std::nullopt;
    record.identified = answer != 0;
    return record;
}

std::vector<core::RomIdentity> KickstartRoms::Scan(const AmigaEmulator& emulator, const fs::path& folder)
{
    std::vector<core::RomIdentity> roms;
    if (!Available(emulator)) return roms;
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) return roms;
    fs::directory_iterator it(folder, ec);
    const fs::directory_iterator end;
    // A ROM folder holds a few dozen files; the bound keeps a huge folder from stalling the caller.
    for (int seen = 0; !ec && it != end && seen < 10000; it.increment(ec), ++seen) {
        std::error_code entryError;
        if (!fs::is_regular_file(it->path(), entryError) || entryError) continue;
        const uint64_t size = fs::file_size(it->path(), entryError);
        if (entryError || size < 131072 || size > 2097152) continue;
        std::optional<core::RomIdentity> rom = Identify(emulator, it->path(), folder);
        if (rom && rom->identified) roms.push_back(std::move(*rom));
    }
    std::sort(roms.begin(), roms.end(),
              [](const core::RomIdentity& a, const core::RomIdentity& b) { return a.DisplayName() < b.DisplayName(); });
    return roms;
}

}  // namespace vsl
