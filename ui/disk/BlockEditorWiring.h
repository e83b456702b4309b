#pragma once
// What the block window asks of the program, answered from whichever disk document is active when
// it asks: reads, writes, analysis and queries go to that document's AdfHandler; without one the
// window reads nothing and every query answers false. Stored writes, reverts and restores tell the
// program which of its other views to refresh.
//
// The host record is filled by the application once; each member says what an empty one means.
// UI thread only.

#include "ui/disk/BlockEditorView.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vsl::core {
class AdfHandler;
}

namespace vsl::ui {

struct BlockEditorHost {
    // The active disk document's image; null without one (or for a host folder). Must be set.
    std::function<core::AdfHandler*()> activeHandler;
    // Before a block of the active document changes (a write, a revert): the new bytes go to every
    // running drive that holds the document, as a console write to the disk does, so the guest
    // reads them and a later write of its track keeps them. False with the sentence to show when a
    // drive did not take them; the block is then left as it was. Empty: no drives to reach.
    std::function<bool(uint32_t block, const std::vector<uint8_t>& bytes, std::string& refusal)> writeToDrives;
    // After a write was stored: the change map shows it. Empty: nothing to refresh.
    std::function<void()> refreshChangeMap;
    // After a revert: every block map. Empty: nothing to refresh.
    std::function<void()> refreshBlockMaps;
    // After a restored file: the document's file list and maps. Empty: nothing to refresh.
    std::function<void()> refreshDocumentViews;
    // The block the window now shows, with the header of the file it belongs to (0: none) and
    // that file's blocks, for the maps' current block and the file list's and maps' highlights.
    // Called only with an active document. Empty: nothing follows the window.
    std::function<void(uint32_t block, uint32_t fileHeader, const std::vector<uint32_t>& fileBlocks)> blockShown;
};

class BlockEditorWiring {
public:
    // Installs the nine callbacks on the window; host must outlive it.
    static void Wire(BlockEditorView& view, const BlockEditorHost& host);
    // Feeds the window the newly active document (null: none) and shows the block that document
    // showed last: write protection, block size, geometry, layout and file system. The root block
    // is the volume's, else the one block 0 names, else the middle of the disk.
    static void ShowDocument(BlockEditorView& view, core::AdfHandler* handler, uint32_t rememberedBlock);
    // Block size, geometry, layout and file system of a mounted image, without moving.
    static void RefreshLayout(BlockEditorView& view, core::AdfHandler& handler);
    // The active document's content changed: its layout again, then, keeping the block, the
    // current block (at most the last one) re-read into a new history entry; else the block the
    // document showed last.
    static void ReloadDocument(BlockEditorView& view, core::AdfHandler& handler, bool keepBlock,
                               uint32_t rememberedBlock);
    static uint32_t RootBlockOf(core::AdfHandler& handler, uint32_t totalBlocks);
    // The header block of the file a block belongs to, from the handler's analysis; 0 for none.
    static uint32_t OwningFile(core::AdfHandler& handler, uint32_t block);
};

}  // namespace vsl::ui
