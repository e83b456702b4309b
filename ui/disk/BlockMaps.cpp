#include "ui/disk/BlockMaps.h"

#include "core/disk/AdfHandler.h"
#include "core/disk/BlockFileOperations.h"

namespace vsl::ui {

void BlockMaps::Wire(const BlockMapsHost& mapsHost)
{
    host = &mapsHost;
    for (BlockGridViewBase* map : All()) {
        map->SetOnBlockSelected([this](uint32_t block) {
            if (host->showBlock) host->showBlock(block);
        });
        map->SetOnBlocksSelected([this, map](const std::set<uint32_t>& blocks) { ShareSelection(*map, blocks); });
        map->SetOnClearBlock([this](uint32_t block) { ClearBlock(block); });
        map->SetOnSaveBlocks([this](const std::set<uint32_t>& blocks) { SaveBlocks(blocks); });
        map->SetOnInsertBinary([this](uint32_t block) { InsertBinary(block); });
    }
}

void BlockMaps::ShareSelection(const BlockGridViewBase& from, const std::set<uint32_t>& blocks)
{
    for (BlockGridViewBase* map : All()) {
        if (map != &from) map->SetSelectedBlocks(blocks);
    }
}

void BlockMaps::Fail(const std::string& message)
{
    if (host != nullptr && host->showError) host->showError(message);
}

void BlockMaps::RefreshAll()
{
    core::AdfHandler* handler = host != nullptr && host->activeHandler ? host->activeHandler() : nullptr;
    if (handler == nullptr || !handler->IsMounted()) {
        bitmap.SetData({}, {});
        types.SetData({}, {});
        ndos.SetData({}, {});
        changes.SetData({}, {});
        return;
    }
    const core::DiskInfo info = handler->GetDiskInfo();
    bitmap.SetData(info, handler->GetBlockUsage());
    types.SetData(info, handler->GetAllBlockTypes());
    ndos.SetData(info, handler->GetZeroFilledBlocks());
    changes.SetData(info, handler->GetBlockModificationStatus());
}

void BlockMaps::RefreshChanges()
{
    core::AdfHandler* handler = host != nullptr && host->activeHandler ? host->activeHandler() : nullptr;
    if (handler == nullptr || !handler->IsMounted()) {
        changes.SetData({}, {});
        return;
    }
    changes.SetData(handler->GetDiskInfo(), handler->GetBlockModificationStatus());
}

void BlockMaps::RefreshAfterRevert()
{
    core::AdfHandler* handler = host != nullptr && host->activeHandler ? host->activeHandler() : nullptr;
    if (handler == nullptr || !handler->IsMounted()) {
        RefreshAll();
        return;
    }
    const core::DiskInfo info = handler->GetDiskInfo();
    changes.SetData(info, handler->GetBlockModificationStatus());
    bitmap.SetData(info, handler->GetBlockUsage());
    types.SetData(info, handler->GetAllBlockTypes());
    ndos.SetData(info, handler->GetZeroFilledBlocks());
}

void BlockMaps::ShowBlock(uint32_t block, const std::vector<uint32_t>& fileBlocks)
{
    for (BlockGridViewBase* map : All()) {
        map->SetCurrentBlock(block);
        map->SetHighlightedBlocks(fileBlocks);
    }
}

void BlockMaps::ClearBlock(uint32_t block)
{
    core::AdfHandler* handler = host != nullptr && host->activeHandler ? host->activeHandler() : nullptr;
    if (handler == nullptr) return;
    if (host->clearBlock) {
        host->clearBlock(block);
        return;
    }
    std::string error;
    if (!core::BlockFileOperations::ClearBlock(*handler, block, error)) {
        Fail(error);
        return;
    }
    // Keep the selection the user made across the refresh: more clears of it may follow.
    const std::set<uint32_t> selection = changes.GetSelectedBlocks();
    handler->InvalidateBlockTypesCache();
    RefreshAfterRevert();
    for (BlockGridViewBase* map : All()) map->SetSelectedBlocks(selection);
    if (host->documentChanged) host->documentChanged();
    if (host->shownBlock && host->showBlock && host->shownBlock() == block) host->showBlock(block);
}

void BlockMaps::SaveBlocks(const std::set<uint32_t>& blocks)
{
    core::AdfHandler* handler = host != nullptr && host->activeHandler ? host->activeHandler() : nullptr;
    if (handler == nullptr || blocks.empty()) return;
    if (host->saveBlocks) {
        host->saveBlocks(blocks);
        return;
    }
    if (!host->askSavePath) return;
    const std::string path = host->askSavePath();
    if (path.empty()) return;
    std::string error;
    if (!core::BlockFileOperations::SaveBlocks(*handler, blocks, path, error)) Fail(error);
}

void BlockMaps::InsertBinary(uint32_t startBlock)
{
    core::AdfHandler* handler = host != nullptr && host->activeHandler ? host->activeHandler() : nullptr;
    if (handler == nullptr || startBlock == BlockGridViewBase::kNoBlock) return;
    if (host->insertBinary) {
        host->insertBinary(startBlock);
        return;
    }
    if (!host->askOpenPath) return;
    const std::string path = host->askOpenPath();
    if (path.empty()) return;
    std::string error;
    uint32_t written = 0;
    if (!core::BlockFileOperations::InsertBinary(*handler, startBlock, path, written, error)) {
        Fail(error);
        return;
    }
    handler->InvalidateBlockTypesCache();
    RefreshAll();
    if (host->documentChanged) host->documentChanged();
    if (host->showBlock) host->showBlock(startBlock);
}

}  // namespace vsl::ui
