/*
 * Keeps two boot block sources, the current disk and a library entry, and copies whichever is
 * selected into one set of shown sectors, hex data and identification that the rest of the code
 * reads. Disk data is stored even while a library entry is on display, so switching back needs no
 * reload. Library entries are listed through filters built from metadata that is cached until an
 * add, rename or delete marks it dirty. Saving, installing, identifying and navigating go through
 * the library object and optional callbacks, which are tested before use.
 */
#include "ui/bootblock/BootBlockBrowser.h"

#include "core/bootblock/BrainFile.h"
#include "core/bootblock/Utf8Text.h"
#include "core/disk/BlockAnalyzer.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <set>

namespace vsl::ui {
namespace {

// Returns 0 when fewer than four bytes remain at the offset, so callers can't tell a short block
// from a stored zero. Bytes 00 00 03 70 give 3 * 256 + 112 = 880.
uint32_t BigEndian(const std::vector<uint8_t>& data, size_t offset)
{
    if (data.size() < offset + 4) return 0;
    // Each byte is widened to uint32_t before shifting; a plain uint8_t would promote to signed
    // int, and a top byte of 0x80 or more would not fit after the shift by 24.
    return (uint32_t{data[offset]} << 24) | (uint32_t{data[offset + 1]} << 16) | (uint32_t{data[offset + 2]} << 8) |
           uint32_t{data[offset + 3]};
}

std::string Lower(const std::string& text)
{
    std::string out = text;
    // The lambda takes unsigned char because std::tolower is undefined for negative values, which
    // bytes above 0x7F can be as plain char.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

}  // namespace

void BootBlockBrowser::DisplaySectors(const std::vector<uint8_t>& block0, const std::vector<uint8_t>& block1)
{
    shownBlock0 = block0;
    shownBlock1 = block1;
    hexData = block0;
    hexData.insert(hexData.end(), block1.begin(), block1.end());
}

// The disk copy is updated even while a library entry is shown; SelectCurrentDisk later displays
// it.
void BootBlockBrowser::SetData(const std::vector<uint8_t>& block0, const std::vector<uint8_t>& block1)
{
    diskBlock0 = block0;
    diskBlock1 = block1;
    if (source == kCurrentDisk) DisplaySectors(block0, block1);
}

void BootBlockBrowser::SetBootBlockInfo(const core::BootBlockInfo& info)
{
    diskInfo = info;
    if (source == kCurrentDisk) shownInfo = info;
}

void BootBlockBrowser::SelectCurrentDisk()
{
    const bool wasLibrary = source == kLibraryEntry;
    source = kCurrentDisk;
    selectedEntryName.clear();
    DisplaySectors(diskBlock0, diskBlock1);
    shownInfo = diskInfo;
    // Counts only a real switch away from a library entry, so selecting the disk twice leaves the
    // counter alone.
    if (wasLibrary) ++restartCounter;
}

bool BootBlockBrowser::SelectLibraryEntry(const std::string& name)
{
    if (!bootBlockLibrary) return false;
    const std::vector<uint8_t> bytes = bootBlockLibrary->Read(name);
    // Nothing has been modified yet, so a missing library or an entry shorter than two 512-byte
    // sectors leaves the previous selection intact. Bytes past 1024 are ignored.
    if (bytes.size() < 1024) return false;
    // Must be computed before source and selectedEntryName are overwritten. Reselecting the same
    // entry reloads its bytes but does not advance restartCounter.
    const bool changed = !(source == kLibraryEntry && selectedEntryName == name);
    source = kLibraryEntry;
    selectedEntryName = name;
    DisplaySectors(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 512),
                   std::vector<uint8_t>(bytes.begin() + 512, bytes.begin() + 1024));
    // Runs after DisplaySectors because identification reads the newly shown blocks.
    shownInfo = identifyBootBlock ? identifyBootBlock(shownBlock0, shownBlock1) : core::BootBlockInfo{};
    if (changed) ++restartCounter;
    return true;
}

std::string BootBlockBrowser::ClassOf(const core::BootBlockInfo& info)
{
    return info.identified && !info.className.empty() ? info.className : "Unknown";
}

std::string BootBlockBrowser::KickstartOf(const core::BootBlockInfo& info)
{
    return info.kickstart.empty() ? "(none)" : info.kickstart;
}

// Rebuilds the per-entry metadata and the three filter option lists in one pass, and returns at
// once if nothing was marked dirty. With no library, each list holds just "All".
void BootBlockBrowser::EnsureMetadata()
{
    if (!metadataDirty) return;
    metadataDirty = false;
    metadata.clear();
    // Sets drop duplicates and keep the options sorted.
    std::set<std::string> classes, kickstarts, machines;
    if (bootBlockLibrary) {
        for (const core::BootBlockEntry& entry : bootBlockLibrary->entries) {
            const core::BootBlockInfo info = findBrainEntry ? findBrainEntry(entry.name) : core::BootBlockInfo{};
            classes.insert(ClassOf(info));
            kickstarts.insert(KickstartOf(info));
            machines.insert(core::BrainFile::GetMachineType(info.kickstart));
            metadata[entry.name] = info;
        }
    }
    auto build = [](const std::set<std::string>& values, std::vector<std::string>& options, int32_t& filter) {
        options.assign(1, "All");
        options.insert(options.end(), values.begin(), values.end());
        // Filters are positions in the option list, with 0 meaning "All". If a rebuild shrinks a
        // list from five options to three, a filter of 4 is out of range and falls back to 0.
        if (filter < 0 || static_cast<size_t>(filter) >= options.size()) filter = 0;
    };
    build(classes, classOptions, classFilter);
    build(kickstarts, kickstartOptions, kickstartFilter);
    build(machines, machineOptions, machineFilter);
}

const core::BootBlockInfo* BootBlockBrowser::MetaFor(const std::string& name) const
{
    const auto it = metadata.find(name);
    return it == metadata.end() ? nullptr : &it->second;
}

// An entry must match the search text, ignoring case, and all active filters. This reads the
// cached metadata without refreshing it, so EnsureMetadata has to run first, as VisibleEntries
// does.
bool BootBlockBrowser::PassesFilters(const std::string& name) const
{
    if (!searchText.empty() && Lower(name).find(Lower(searchText)) == std::string::npos) return false;
    static const core::BootBlockInfo kEmpty;
    const core::BootBlockInfo* found = MetaFor(name);
    // An entry without metadata is treated as an empty info, so it is compared under the same
    // fallback labels that built the options.
    const core::BootBlockInfo& info = found ? *found : kEmpty;
    // Yields null for "All" or an out-of-range position, which makes the matching test below pass.
    auto selected = [](const std::vector<std::string>& options, int32_t filter) -> const std::string* {
        if (filter <= 0 || static_cast<size_t>(filter) >= options.size()) return nullptr;
        return &options[static_cast<size_t>(filter)];
    };
    if (const std::string* c = selected(classOptions, classFilter); c && *c != ClassOf(info)) return false;
    if (const std::string* k = selected(kickstartOptions, kickstartFilter); k && *k != KickstartOf(info)) return false;
    if (const std::string* m = selected(machineOptions, machineFilter);
        m && *m != core::BrainFile::GetMachineType(info.kickstart))
        return false;
    return true;
}

std::vector<std::string> BootBlockBrowser::VisibleEntries()
{
    EnsureMetadata();
    std::vector<std::string> names;
    if (!bootBlockLibrary) return names;
    for (const core::BootBlockEntry& entry : bootBlockLibrary->entries)
        if (PassesFilters(entry.name)) names.push_back(entry.name);
    return names;
}

std::string BootBlockBrowser::GetFilesystemName(uint8_t flags)
{
    switch (flags) {
    case 0: return "OFS (Old FileSystem)";
    case 1: return "FFS (Fast FileSystem)";
    case 2: return "OFS Intl";
    case 3: return "FFS Intl";
    case 4: return "OFS DC (DirCache)";
    case 5: return "FFS DC (DirCache)";
    case 6: return "FFS LN (Long Names)";
    default: return "Unknown";
    }
}

// Decodes the header of the shown block: type in bytes 0-2, flags in byte 3, checksum at 4 and
// root block at 8. The last member of a field is 1 for good, -1 for bad and 0 for neutral.
std::vector<BootBlockBrowser::Field> BootBlockBrowser::StructureFields() const
{
    std::vector<Field> fields;
    // The header needs 12 bytes; a shorter block gives an empty list, and this check also guards
    // the unchecked accesses below.
    if (shownBlock0.size() < 12) return fields;
    const std::string type(reinterpret_cast<const char*>(shownBlock0.data()), 3);
    const bool dos = type == "DOS";
    fields.push_back({"DiskType", type, dos ? "Valid DOS disk" : "Non-DOS disk", dos ? 1 : -1});
    const uint8_t flags = shownBlock0[3];
    fields.push_back({"Flags", std::to_string(flags), GetFilesystemName(flags), 0});
    // The checksum is validated over both sectors joined, not the first alone.
    std::vector<uint8_t> both = shownBlock0;
    both.insert(both.end(), shownBlock1.begin(), shownBlock1.end());
    const bool ok = core::BlockAnalyzer::ValidateBootBlockChecksum(both);
    // A block with no boot code and no checksum is simply not bootable: its checksum is not wrong,
    // as the disk validator also says.
    const bool noCode = std::all_of(shownBlock0.begin() + 12, shownBlock0.end(), [](uint8_t b) { return b == 0; });
    const std::string checksum = fmt::format("0x{:08X}", BigEndian(shownBlock0, 4));
    if (!ok && noCode && BigEndian(shownBlock0, 4) == 0)
        fields.push_back({"Checksum", checksum, "None (no boot code, not bootable)", 0});
    else
        fields.push_back({"Checksum", checksum, ok ? "[OK]" : "[ERROR]", ok ? 1 : -1});
    const uint32_t root = RootBlockNumber();
    fields.push_back({"Rootblock", std::to_string(root),
                      root == 880 ? "Standard DD/HD value"
                      : root != 0 ? "Custom value"
                                  : "Not set (non-bootable)",
                      0});
    return fields;
}

uint32_t BootBlockBrowser::RootBlockNumber() const
{
    return BigEndian(shownBlock0, 8);
}

// Block links work only for the current disk, since a library entry's root block number does not
// refer to a loaded disk's view here.
bool BootBlockBrowser::RootBlockIsLink() const
{
    return source == kCurrentDisk && static_cast<bool>(onNavigate);
}

void BootBlockBrowser::NavigateTo(uint32_t block) const
{
    if (RootBlockIsLink()) onNavigate(block);
}

bool BootBlockBrowser::CanAddToLibrary() const
{
    return source == kCurrentDisk && hasDisk && !diskBlock0.empty();
}

bool BootBlockBrowser::CanInstall() const
{
    return source == kLibraryEntry && hasDisk && static_cast<bool>(installBootBlock) && !shownBlock0.empty();
}

bool BootBlockBrowser::CanRenameOrDelete() const
{
    return source == kLibraryEntry && !selectedEntryName.empty();
}

std::string BootBlockBrowser::SuggestedLibraryName() const
{
    return shownInfo.identified && !shownInfo.name.empty() ? core::CutUtf8(shownInfo.name, 127) : std::string();
}

// Saves the disk's own blocks rather than the shown ones, then selects the new entry. On failure,
// error is filled here or left to Save, and the selection stays as it was.
bool BootBlockBrowser::AddToLibrary(const std::string& name, std::string& error)
{
    if (!bootBlockLibrary || name.empty()) {
        error = "The boot block needs a name and a library to be saved to.";
        return false;
    }
    if (!bootBlockLibrary->Save(name, diskBlock0, diskBlock1, error)) return false;
    // The sanitized name, not the typed one, keys the brainfile record and the selection that
    // follow.
    const std::string sanitized = core::BootBlockLibrary::SanitizeName(name);
    if (addToBrainfile) addToBrainfile(sanitized, diskBlock0, diskBlock1);
    metadataDirty = true;
    SelectLibraryEntry(sanitized);
    return true;
}

bool BootBlockBrowser::RenameEntry(const std::string& oldName, const std::string& newName)
{
    if (!bootBlockLibrary || newName.empty() || !bootBlockLibrary->Rename(oldName, newName)) return false;
    metadataDirty = true;
    // Selecting under the sanitized new name also replaces the old name held in selectedEntryName.
    SelectLibraryEntry(core::BootBlockLibrary::SanitizeName(newName));
    return true;
}

bool BootBlockBrowser::DeleteEntry(const std::string& name)
{
    const bool removed = bootBlockLibrary && bootBlockLibrary->Delete(name);
    metadataDirty = true;
    // While the disk is shown selectedEntryName is empty, so only deleting the selected entry
    // changes the display.
    if (selectedEntryName == name) SelectCurrentDisk();
    return removed;
}

// Hands over the blocks on display and checks just the callback; the source and disk conditions
// are in CanInstall, which callers consult separately.
void BootBlockBrowser::InstallShown() const
{
    if (installBootBlock) installBootBlock(shownBlock0, shownBlock1);
}

}  // namespace vsl::ui
