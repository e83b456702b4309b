#pragma once
// What turns one file tree into the next without building it anew: the entries gone (with
// everything below them), the entries new (each under a folder that exists or comes earlier in the
// list), and the entries whose own fields changed (their place in the tree and their contents stay).
// Entries are named by their keys (FileNode::headerBlock).

#include "core/disk/FileNode.h"

#include <cstdint>
#include <vector>

namespace vsl::core {

struct FileTreeChanges {
    struct Added {
        uint32_t parent = 0;
        FileNode node;  // without children: those come as entries of their own
    };
    std::vector<uint32_t> removed;
    std::vector<Added> added;
    std::vector<FileNode> changed;  // without children

    bool Empty() const { return removed.empty() && added.empty() && changed.empty(); }
};

}  // namespace vsl::core
