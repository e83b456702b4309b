#include "ui/disk/BlockEditorWiring.h"

#include "core/disk/AdfHandler.h"

#include <algorithm>

namespace vsl::ui {

uint32_t BlockEditorWiring::OwningFile(core::AdfHandler& handler, uint32_t block)
{
    const std::vector<uint8_t> bytes = handler.ReadBlock(block);
    if (bytes.empty()) return 0;
    const core::BlockDetails details = handler.AnalyzeBlock(block, bytes);
    uint32_t owner = details.ownerHeaderBlock;
    // An extension block names its file in its parent field.
    if (details.primaryType == 16 && details.secondaryType == -3 && bytes.size() >= 504)
        owner = static_cast<uint32_t>(bytes[500]) << 24 | static_cast<uint32_t>(bytes[501]) << 16 |
                static_cast<uint32_t>(bytes[502]) << 8 | bytes[503];
    if (owner == 0) return 0;
    // Only files and their blocks belong to a file; a directory's own header is nobody's block.
    const std::vector<uint8_t> header = owner == block ? bytes : handler.ReadBlock(owner);
    if (header.size() < 512) return 0;
    const core::BlockDetails headerDetails = owner == block ? details : handler.AnalyzeBlock(owner, header);
    return headerDetails.primaryType == 2 && headerDetails.secondaryType == -3 ? owner : 0;
}

uint32_t BlockEditorWiring::RootBlockOf(core::AdfHandler& handler, uint32_t totalBlocks)
{
    const core::RootBlockInfo root = handler.GetRootBlockInfo();
    if (root.rootBlock != 0) return root.rootBlock;
    const std::vector<uint8_t> boot = handler.ReadBlock(0);
    if (boot.size() >= 12) {
        const uint32_t named = static_cast<uint32_t>(boot[8]) << 24 | static_cast<uint32_t>(boot[9]) << 16 |
                               static_cast<uint32_t>(boot[10]) << 8 | boot[11];
        if (named != 0) return named;
    }
    return totalBlocks / 2;
}

void BlockEditorWiring::RefreshLayout(BlockEditorView& view, core::AdfHandler& handler)
{
    const core::DiskInfo info = handler.GetDiskInfo();
    const core::RootBlockInfo root = handler.GetRootBlockInfo();
    view.SetBlockSize(root.blockSize);
    const uint32_t heads = static_cast<uint32_t>(std::max(0, info.heads));
    const uint32_t sectors = static_cast<uint32_t>(std::max(0, info.sectors));
    view.SetGeometry(heads, sectors);
    const uint32_t total = static_cast<uint32_t>(std::max(0, info.cylinders)) * heads * sectors;
    const uint32_t rootBlock = RootBlockOf(handler, total);
    view.SetDiskLayout(total, rootBlock);
    view.SetIsFFS(info.fileSystem == "FFS");
    // The bitmap pages come from this volume's root at once: a page opened straight from a finding
    // shows as a bitmap page (and its checksum can be fixed), and another disk's pages never stay.
    const core::BlockDetails rootDetails = handler.AnalyzeBlock(rootBlock, handler.ReadBlock(rootBlock));
    view.SetBitmapBlocks(rootDetails.secondaryType == 1 ? rootDetails.bitmapBlocks : std::vector<uint32_t>());
}

namespace {

constexpr const char* kLockedSentence =
    "The block was not changed: the disk is write-protected. Unlock it first (the lock beside its files), then try "
    "again.";

}  // namespace

void BlockEditorWiring::ShowDocument(BlockEditorView& view, core::AdfHandler* handler, uint32_t rememberedBlock)
{
    if (handler == nullptr || !handler->IsMounted()) {
        view.SetReadOnly(false);
        view.SetData({});
        view.SetDiskLayout(0, 0);
        view.SetBitmapBlocks({});
        return;
    }
    view.SetReadOnly(handler->IsWriteProtected());
    view.SetReadOnlyReason(handler->IsWriteProtected() ? kLockedSentence : "");
    RefreshLayout(view, *handler);
    view.GoToBlock(rememberedBlock);
}

void BlockEditorWiring::ReloadDocument(BlockEditorView& view, core::AdfHandler& handler, bool keepBlock,
                                       uint32_t rememberedBlock)
{
    RefreshLayout(view, handler);
    if (!keepBlock) {
        view.GoToBlock(rememberedBlock);
        return;
    }
    const uint32_t total = view.GetTotalBlocks();
    view.GoToBlockForce(total == 0 ? view.GetCurrentBlock() : std::min(view.GetCurrentBlock(), total - 1));
}

void BlockEditorWiring::Wire(BlockEditorView& view, const BlockEditorHost& host)
{
    const BlockEditorHost* h = &host;
    BlockEditorView* shown = &view;
    // The drives first: a refusal there leaves the document as it was, and says why in the window.
    const auto reachDrives = [h, shown](uint32_t block, const std::vector<uint8_t>& bytes) {
        std::string refusal;
        if (h->writeToDrives && !h->writeToDrives(block, bytes, refusal)) {
            shown->SetWriteRefusal(refusal);
            return false;
        }
        shown->SetWriteRefusal({});
        return true;
    };
    view.SetOnReadBlock([h](uint32_t block) {
        core::AdfHandler* handler = h->activeHandler();
        return handler ? handler->ReadBlock(block) : std::vector<uint8_t>();
    });
    view.SetOnAnalyzeBlock([h](uint32_t block, std::span<const uint8_t> bytes) {
        core::AdfHandler* handler = h->activeHandler();
        return handler ? handler->AnalyzeBlock(block, bytes) : core::BlockDetails();
    });
    view.SetOnRestoreFile([h](uint32_t block) {
        core::AdfHandler* handler = h->activeHandler();
        if (!handler || !handler->RestoreDeletedFile(block)) return false;
        if (h->refreshDocumentViews) h->refreshDocumentViews();
        return true;
    });
    view.SetIsBlockModified([h](uint32_t block) {
        core::AdfHandler* handler = h->activeHandler();
        return handler && handler->IsBlockModified(block);
    });
    view.SetIsBlockCached([h](uint32_t block) {
        core::AdfHandler* handler = h->activeHandler();
        return handler && handler->IsBlockCached(block);
    });
    view.SetOnReadOriginalBlock([h](uint32_t block) {
        core::AdfHandler* handler = h->activeHandler();
        return handler ? handler->ReadBlockFromDisk(block) : std::vector<uint8_t>();
    });
    // A locked disk takes no change: the window says so rather than the log alone (the hex view is
    // read-only then, so this is what Fix and Undo meet).
    const auto unlocked = [shown](const core::AdfHandler& handler) {
        if (!handler.IsWriteProtected()) return true;
        shown->SetWriteRefusal(kLockedSentence);
        return false;
    };
    view.SetOnWriteBlock([h, reachDrives, unlocked](uint32_t block, uint32_t, const std::vector<uint8_t>& bytes) {
        core::AdfHandler* handler = h->activeHandler();
        if (!handler || !unlocked(*handler) || !reachDrives(block, bytes) || !handler->WriteBlock(block, bytes))
            return false;
        if (h->refreshChangeMap) h->refreshChangeMap();
        return true;
    });
    view.SetOnRevertBlock([h, reachDrives, unlocked](uint32_t block) {
        core::AdfHandler* handler = h->activeHandler();
        if (!handler || !unlocked(*handler)) return false;
        const std::vector<uint8_t> original = handler->ReadBlockFromDisk(block);
        if (original.empty() || !reachDrives(block, original) || !handler->RevertBlock(block)) return false;
        if (h->refreshBlockMaps) h->refreshBlockMaps();
        return true;
    });
    view.SetOnBlockChanged([h](uint32_t block) {
        core::AdfHandler* handler = h->activeHandler();
        if (!handler || !h->blockShown) return;
        const uint32_t owner = OwningFile(*handler, block);
        h->blockShown(block, owner, owner != 0 ? handler->GetFileBlocks(owner) : std::vector<uint32_t>());
    });
}

}  // namespace vsl::ui
