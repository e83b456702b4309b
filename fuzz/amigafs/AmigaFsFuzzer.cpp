// Mounts arbitrary bytes as a disk image and walks everything a document would show: partitions, the
// file tree, every file's bytes, block types and summaries. Must never crash, hang or allocate without
// bound.

#include "core/disk/AdfHandler.h"
#include "core/disk/amigafs/VolumeEditor.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void Walk(vsl::core::AdfHandler& handler, const vsl::core::FileNode& node, size_t& budget)
{
    for (const auto& child : node.children) {
        if (budget == 0)
            return;
        --budget;
        if (!child.isDirectory)
            handler.ReadFileContent(child.headerBlock);
        handler.GetFileBlocks(child.headerBlock);
        Walk(handler, child, budget);
    }
}

void Exercise(vsl::core::AdfHandler& handler)
{
    size_t budget = 4096;
    Walk(handler, handler.GetFileTree(), budget);
    handler.GetDiskInfo();
    handler.GetAllBlockTypes();
    const uint32_t total = handler.GetTotalBlocks();
    for (uint32_t b = 0; b < total && b < 4; ++b)
        handler.AnalyzeBlock(b, handler.ReadBlock(b));
    handler.AnalyzeBlock(total / 2, handler.ReadBlock(total / 2));
}

// Changes on a damaged volume must stay bounded too: create, rename and remove in the root.
void Edit(vsl::core::AdfHandler& handler)
{
    vsl::core::amigafs::Volume* vol = handler.GetVolume();
    if (!vol)
        return;
    vsl::core::amigafs::VolumeEditor editor(*vol, 0);
    std::string error;
    const uint32_t root = vol->RootBlock();
    editor.CreateDirectory(root, "fuzz dir", error);
    editor.CreateFile(root, "fuzz file", std::vector<uint8_t>(3000, 0x5A), error);
    editor.Rename(root, "fuzz file", root, "renamed", error);
    const auto tree = handler.GetFileTree();
    if (!tree.children.empty()) {
        editor.SetComment(tree.children.front().headerBlock, "c", error);
        editor.Remove(root, tree.children.front().name, error);
    }
    editor.Remove(root, "renamed", error);
    handler.InvalidateBlockTypesCache();
    const auto deleted = handler.GetDeletedFiles();
    for (size_t i = 0; i < deleted.size() && i < 4; ++i) {
        if (!handler.RestoreDeletedFile(deleted[i].headerBlock))
            handler.ScrubFile(deleted[i].headerBlock);
    }
    if (!tree.children.empty())
        handler.ScrubFile(tree.children.back().headerBlock);
    size_t budget = 4096;
    Walk(handler, handler.GetFileTree(), budget);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 4 * 1024 * 1024)
        return 0;
    vsl::core::AdfHandler handler;
    if (!handler.Mount(std::vector<uint8_t>(data, data + size)))
        return 0;
    Exercise(handler);
    handler.SetWriteProtected(false);
    Edit(handler);
    const auto partitions = handler.GetPartitions();
    for (const auto& p : partitions) {
        if (handler.SelectPartition(p.index))
            Exercise(handler);
    }
    return 0;
}
