#pragma once
// What the boot block viewer shows and does, without drawing: the two sources (the current disk's
// boot block or a boot block of the library), the library list with its search and its class,
// Kickstart and machine filters, the decoded header fields, and the toolbar's four actions (add the
// disk's boot block to the library, install a library boot block onto the disk, rename, delete).
//
// The application fills the callbacks and the library pointer once and feeds the disk's blocks and
// identification whenever the active document changes. UI thread only.

#include "core/bootblock/BootBlockInfo.h"
#include "core/bootblock/BootBlockLibrary.h"

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vsl::ui {

class BootBlockBrowser {
public:
    enum Source : int32_t { kCurrentDisk = 0, kLibraryEntry = 1 };

    // One row of the structure table.
    struct Field {
        std::string name;  // "DiskType", "Flags", "Checksum", "Rootblock"
        std::string value;
        std::string description;
        int32_t state = 0;  // 1 good (green), -1 bad (red), 0 neutral
    };

    void SetData(const std::vector<uint8_t>& block0, const std::vector<uint8_t>& block1);
    void SetBootBlockInfo(const core::BootBlockInfo& info);
    void SelectCurrentDisk();
    // False (and nothing changes) without a library or when the entry holds fewer than 1024 bytes.
    bool SelectLibraryEntry(const std::string& name);

    void EnsureMetadata();
    const core::BootBlockInfo* MetaFor(const std::string& name) const;
    bool PassesFilters(const std::string& name) const;
    // The library's entries that pass the filters, in library order.
    std::vector<std::string> VisibleEntries();

    static std::string GetFilesystemName(uint8_t flags);
    // The table of the shown block 0; empty with fewer than 12 bytes.
    std::vector<Field> StructureFields() const;
    // The root block number of the shown block 0 and whether it is a link (the disk's own boot block
    // with a navigate callback).
    uint32_t RootBlockNumber() const;
    bool RootBlockIsLink() const;
    void NavigateTo(uint32_t block) const;

    // The toolbar.
    bool CanAddToLibrary() const;
    bool CanInstall() const;
    bool CanRenameOrDelete() const;
    // The name the add dialog starts with: the identified name, cut to 127 bytes on a character boundary.
    std::string SuggestedLibraryName() const;
    // Saves the disk's boot block under name, registers it in the database and shows it; false when
    // the library refused (error says why).
    bool AddToLibrary(const std::string& name, std::string& error);
    bool RenameEntry(const std::string& oldName, const std::string& newName);
    bool DeleteEntry(const std::string& name);
    // Installs the library boot block on screen onto the disk through the application.
    void InstallShown() const;

    // The hex view's bytes: block 0 then block 1 of the source on screen.
    const std::vector<uint8_t>& HexData() const { return hexData; }

    // Filled by the application.
    core::BootBlockLibrary* bootBlockLibrary = nullptr;
    std::function<core::BootBlockInfo(const std::vector<uint8_t>&, const std::vector<uint8_t>&)> identifyBootBlock;
    std::function<void(const std::vector<uint8_t>&, const std::vector<uint8_t>&)> installBootBlock;
    std::function<core::BootBlockInfo(const std::string&)> findBrainEntry;
    std::function<void(const std::string&, const std::vector<uint8_t>&, const std::vector<uint8_t>&)> addToBrainfile;
    std::function<void(uint32_t)> onNavigate;
    bool hasDisk = false;  // the active document has a mounted disk; set every frame
    bool metadataDirty = true;

    // State the view draws and edits.
    int32_t source = kCurrentDisk;
    std::string selectedEntryName;
    std::vector<uint8_t> shownBlock0, shownBlock1;
    core::BootBlockInfo shownInfo;
    std::vector<uint8_t> diskBlock0, diskBlock1;
    core::BootBlockInfo diskInfo;
    std::vector<std::string> classOptions, kickstartOptions, machineOptions;
    int32_t classFilter = 0, kickstartFilter = 0, machineFilter = 0;
    std::string searchText;
    int32_t restartCounter = 0;  // grows whenever something new is shown

private:
    void DisplaySectors(const std::vector<uint8_t>& block0, const std::vector<uint8_t>& block1);
    static std::string ClassOf(const core::BootBlockInfo& info);
    static std::string KickstartOf(const core::BootBlockInfo& info);

    std::unordered_map<std::string, core::BootBlockInfo> metadata;
    std::vector<uint8_t> hexData;
};

}  // namespace vsl::ui
