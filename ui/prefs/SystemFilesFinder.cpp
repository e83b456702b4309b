#include "ui/prefs/SystemFilesFinder.h"

#include "app/services/Logger.h"
#include "core/launch/MachineRoms.h"
#include "emulator/AmigaEmulator.h"
#include "emulator/KickstartRoms.h"

#include <algorithm>

namespace vsl::ui {
namespace fs = std::filesystem;
using core::Logger;
using core::LogLevel;

void SystemFilesFinder::FindDefaultFolders()
{
    defaultsFound = true;
    for (const core::SearchFolder& folder : core::DefaultSearchFolders(environment)) {
        folders.push_back({folder.path, folder.whose, true});
    }
}

core::RomIdentifier SystemFilesFinder::Identifier()
{
    if (!emulator) return {};
    if (!emulator->IsCoreLoaded() && loadCore) loadCore();
    if (!KickstartRoms::Available(*emulator)) return {};
    const AmigaEmulator* identifying = emulator;
    return [identifying](const fs::path& rom, const fs::path& keyFolder) {
        return KickstartRoms::Identify(*identifying, rom, keyFolder);
    };
}

void SystemFilesFinder::Scan()
{
    if (search.Searching()) return;
    if (!defaultsFound) FindDefaultFolders();
    std::vector<fs::path> paths;
    for (const Folder& folder : folders) {
        if (folder.use) paths.push_back(folder.path);
    }
    search.Start(std::move(paths), Identifier());
}

void SystemFilesFinder::WorkOutPresence()
{
    const core::SystemFileScan* scan = Result();
    const size_t count = scan ? scan->roms.size() : 0;
    present.assign(count, 0);
    selected.resize(count, 0);
    const fs::path folder = romFolder ? romFolder() : fs::path();
    for (size_t i = 0; i < count; ++i) {
        const std::string name = core::CanonicalRomName(scan->roms[i]);
        present[i] = !name.empty() && !folder.empty() && core::FindPresetRom(folder, name, {}).has_value();
    }
}

bool SystemFilesFinder::Poll()
{
    if (!search.Poll()) return false;
    haveScan = true;
    copied = false;
    copyResults.clear();
    selected.clear();
    WorkOutPresence();
    for (size_t i = 0; i < selected.size(); ++i) {
        selected[i] = !core::CanonicalRomName(Result()->roms[i]).empty() && !present[i];
    }
    return true;
}

void SystemFilesFinder::AddFolder(const fs::path& folder)
{
    const bool known =
        std::any_of(folders.begin(), folders.end(), [&](const Folder& row) { return row.path == folder; });
    if (!known) folders.push_back({folder, {}, true});
    Scan();
}

int SystemFilesFinder::TickedCount() const
{
    return static_cast<int>(std::count(selected.begin(), selected.end(), 1));
}

std::string SystemFilesFinder::CopyButtonLabel() const
{
    const int ticked = TickedCount();
    if (ticked == 0) return "Copy";
    return ticked == 1 ? "Copy 1 ROM" : "Copy " + std::to_string(ticked) + " ROMs";
}

std::string SystemFilesFinder::AlsoFound() const
{
    const core::SystemFileScan* scan = Result();
    if (!scan) return {};
    std::vector<std::string> parts;
    const auto counted = [&parts](size_t n, const char* what) {
        if (n > 0) parts.push_back(std::to_string(n) + " " + what + (n == 1 ? "" : "s"));
    };
    counted(scan->disks.size(), "AmigaOS disk");
    counted(scan->hardfiles.size(), "hardfile");
    if (!scan->keyFiles.empty()) parts.push_back("rom.key");
    std::string line;
    for (const std::string& part : parts) line += (line.empty() ? "" : ", ") + part;
    return line;
}

void SystemFilesFinder::CopyTicked()
{
    const core::SystemFileScan* scan = Result();
    if (!scan) return;
    std::vector<core::RomIdentity> ticked;
    for (size_t i = 0; i < scan->roms.size() && i < selected.size(); ++i) {
        if (selected[i]) ticked.push_back(scan->roms[i]);
    }
    const fs::path folder = romFolder ? romFolder() : fs::path();
    copyResults = core::CopyRomsInto(folder, ticked, scan->keyFiles, Identifier());
    copied = true;
    WorkOutPresence();
    for (size_t i = 0; i < present.size(); ++i) {
        if (present[i]) selected[i] = 0;
    }
    for (const core::RomCopy& result : copyResults) {
        if (result.status == core::RomCopy::NameTaken || result.status == core::RomCopy::Failed) {
            Logger::Log(LogLevel::Warning, "System files: {}: {}", result.source.string(), result.message);
        }
    }
}

}  // namespace vsl::ui
