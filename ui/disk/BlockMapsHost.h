#pragma once
// What the block maps ask of the program. Filled once by the application; each member says what an
// empty one means.

#include <cstdint>
#include <functional>
#include <set>

namespace vsl::core {
class AdfHandler;
}

namespace vsl::ui {

struct BlockMapsHost {
    // The active disk document's image; null without one. Empty: no document.
    std::function<core::AdfHandler*()> activeHandler;
    // The block window goes to a block. Empty: nothing follows the maps.
    std::function<void(uint32_t block)> showBlock;
    // The block the block window shows now. Empty: none.
    std::function<uint32_t()> shownBlock;
    // Asks for a host file name to save blocks to (suggesting "blocks.bin"); empty string: cancelled.
    std::function<std::string()> askSavePath;
    // Asks for a host file to write over blocks; empty string: cancelled.
    std::function<std::string()> askOpenPath;
    // A failure to show the user. Empty: logged only.
    std::function<void(const std::string& message)> showError;
    // After blocks changed: the document's other views (file list, its title). Empty: none.
    std::function<void()> documentChanged;
    // The active document's own block operations, which ask for host files and refresh the views
    // themselves. Empty: the maps do the work here, with askSavePath / askOpenPath.
    std::function<void(uint32_t block)> clearBlock;
    std::function<void(const std::set<uint32_t>& blocks)> saveBlocks;
    std::function<void(uint32_t startBlock)> insertBinary;
};

}  // namespace vsl::ui
