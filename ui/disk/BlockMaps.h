#pragma once
// The four block maps of the program ("Block Type Map", "NDOS Map", "Disk Bitmap", "Change Map")
// wired as one: a selection made in any of them shows in all four, the block window's block is
// every map's current block with its file outlined, and their block operations (clear, save
// blocks, insert a host file) act on the active document.
//
// Owned by the application. UI thread only.

#include "ui/disk/BlockMapView.h"
#include "ui/disk/BlockMapsHost.h"
#include "ui/disk/FlagMapView.h"

#include <array>

namespace vsl::ui {

class BlockMaps {
public:
    // host must outlive the maps.
    void Wire(const BlockMapsHost& host);

    // Every map from the active document (an empty summary and data without one): bitmap, block
    // types, NDOS, changes.
    void RefreshAll();
    void RefreshChanges();
    // After a revert: changes, bitmap, block types, NDOS.
    void RefreshAfterRevert();
    // The block window moved: that block is current everywhere, its file's blocks outlined.
    void ShowBlock(uint32_t block, const std::vector<uint32_t>& fileBlocks);

    // The operations behind the context menus, for the maps and tests.
    void ClearBlock(uint32_t block);
    void SaveBlocks(const std::set<uint32_t>& blocks);
    void InsertBinary(uint32_t startBlock);

    BlockMapView& Types() { return types; }
    FlagMapView& Ndos() { return ndos; }
    FlagMapView& Bitmap() { return bitmap; }
    FlagMapView& Changes() { return changes; }
    std::array<BlockGridViewBase*, 4> All() { return {&types, &ndos, &bitmap, &changes}; }

private:
    void ShareSelection(const BlockGridViewBase& from, const std::set<uint32_t>& blocks);
    void Fail(const std::string& message);

    const BlockMapsHost* host = nullptr;
    BlockMapView types;
    FlagMapView ndos{FlagMapView::NdosMap()};
    FlagMapView bitmap{FlagMapView::DiskBitmap()};
    FlagMapView changes{FlagMapView::ChangeMap()};
};

}  // namespace vsl::ui
