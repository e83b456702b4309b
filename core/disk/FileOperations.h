#pragma once
// Reads the directory structure of a mounted AmigaDOS volume block by block: hash-chain walks, one
// directory's listing, header decoding, the whole file tree, a file's blocks and its bytes. Every
// chain is loop-checked and every pointer checked against the volume, so damaged disks give shorter
// results, never hangs. A null volume gives empty results (the tree: its root node alone).
//
// Threading: stateless; called by the thread that works with the owning AdfHandler.

#include "core/disk/FileNode.h"
#include "core/disk/amigafs/VisitedBlocks.h"
#include "core/disk/amigafs/Volume.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vsl::core {

struct DirEntry {
    uint32_t block = 0;
    std::string name;
    int32_t secondaryType = 0;
    bool isDirectory = false;
};

class FileOperations {
public:
    using BlockReadFn = std::function<std::vector<uint8_t>(uint32_t)>;

    static void WalkDirEntries(const amigafs::Volume* vol, uint32_t dirBlock,
                               const std::function<void(uint32_t block, const uint8_t* data)>& visit);
    static std::vector<DirEntry> EnumerateDir(const amigafs::Volume* vol, uint32_t dirBlock);
    // The entry named exactly `name` (byte for byte) as AmigaDOS finds it, in the hash chain of its
    // name; when that chain does not hold it (an entry filed under another slot of a damaged
    // directory), the first such entry EnumerateDir lists.
    static std::optional<DirEntry> FindDirEntry(const amigafs::Volume* vol, uint32_t dirBlock, const std::string& name);
    static FileNode ParseEntryBlock(const uint8_t* data, uint32_t block, int32_t parentBlock);
    static void ScanDirectoryRecursive(const amigafs::Volume* vol, int32_t dirBlock, std::vector<FileNode>& out,
                                       amigafs::VisitedBlocks& visitedDirs);
    static FileNode GetFileTree(const amigafs::Volume* vol);
    // The first node, depth first from (and including) root, whose header block is headerBlock.
    static const FileNode* FindNode(const FileNode& root, uint32_t headerBlock);
    // Header, data blocks in file order, then extension blocks; a directory or link gives its header
    // alone; an unreadable header gives nothing.
    static std::vector<uint32_t> GetFileBlocks(const amigafs::Volume* vol, uint32_t headerBlock);
    // The file's bytes as the reader sees its data blocks; a block the reader cannot give is skipped.
    static std::string ReadFileContent(const amigafs::Volume* vol, uint32_t headerBlock, const BlockReadFn& readBlock);
    // The same, read from the volume itself straight into the returned bytes.
    static std::string ReadFileContent(const amigafs::Volume* vol, uint32_t headerBlock);
};

}  // namespace vsl::core
