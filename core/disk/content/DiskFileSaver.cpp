#include "core/disk/content/DiskFileSaver.h"

#include <fmt/format.h>

#include <functional>

namespace vsl::core {

namespace {

const FileNode* FindNode(const FileNode& node, uint32_t headerBlock)
{
    if (node.headerBlock == headerBlock && headerBlock != 0) return &node;
    for (const FileNode& child : node.children) {
        if (const FileNode* found = FindNode(child, headerBlock)) return found;
    }
    return nullptr;
}

}  // namespace

uint32_t DiskFileSaver::Replace(AdfHandler& handler, uint32_t parent, const std::string& name,
                                const std::vector<uint8_t>& data, std::string& error)
{
    if (!handler.HasFileSystem()) {
        error = "The disk has no file system the file could be saved into.";
        return 0;
    }
    if (handler.IsWriteProtected()) {
        error = "The disk is write-protected, so the file was not saved.";
        return 0;
    }
    const uint32_t oldBlock = handler.FindFile(parent, name);
    if (oldBlock == 0) {
        error = fmt::format("The file '{}' is no longer on the disk, so it was not saved.", name);
        return 0;
    }
    const FileNode tree = handler.GetFileTree();
    const FileNode* old = FindNode(tree, oldBlock);
    // The old file stays until the new one is complete, so both must fit at once.
    const uint32_t needed = handler.CalculateRequiredBlocks(data.size());
    const uint32_t free = handler.GetFreeBlocks();
    if (free < needed) {
        error = AdfHandler::InsufficientSpaceMessage("Save", needed, free);
        return 0;
    }
    // Every write below is undone unless the whole replacement succeeds, so a failure at any step,
    // the last rename included, leaves the old file as it was.
    amigafs::Volume::Change change(*handler.GetVolume());
    std::string temporary;
    for (int n = 1; n < 1000 && temporary.empty(); ++n) {
        const std::string candidate = fmt::format(".vsl-save-{}", n);
        if (handler.FindFile(parent, candidate) == 0) temporary = candidate;
    }
    if (temporary.empty() || !handler.ImportFile(parent, temporary, data)) {
        error = "Failed to save new file content.\n(The old file is unchanged.)";
        return 0;
    }
    const uint32_t newBlock = handler.FindFile(parent, temporary);
    if (old != nullptr) handler.SetPermissions(newBlock, int32_t(old->protection));
    if (!handler.DeleteFile(parent, name)) {
        error = "Failed to remove the old file before renaming the new one.\n(The old file is unchanged.)";
        handler.InvalidateBlockTypesCache();
        return 0;
    }
    const uint32_t result = handler.RenameFile(parent, newBlock, temporary, name) ? handler.FindFile(parent, name) : 0;
    if (result == 0) {
        error = fmt::format("The new content could not be given the name '{}'.\n(The old file is unchanged.)", name);
        handler.InvalidateBlockTypesCache();
        return 0;
    }
    change.Commit();
    return result;
}

}  // namespace vsl::core
