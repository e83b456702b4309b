#pragma once
// The file tree a host folder's file list shows, made from the folder's installed listing. Every
// node gets a number of its own (the root 0, then 1, 2, ... depth first, a folder before its
// contents, each folder's contents in listing order) and the numbers are entered with the entries'
// ids into a table, since the file list and everything it calls speak of entries by number. The
// numbers are given anew at every build: a holder looks its number up in the table when it acts.
//
// Links are leaves, whatever they point to. Nothing here touches the host: the data type of a file
// comes from the caller's hook.
//
// UI thread (it reads the document's installed listing).

#include "core/disk/DocumentEntryId.h"
#include "core/disk/FileNode.h"
#include "core/disk/HostDirectoryDocument.h"

#include <cstdint>
#include <functional>
#include <unordered_map>

namespace vsl::core {

class HostFolderTree {
public:
    static constexpr const char* kCaseCollisionComment = "Amiga case-insensitive name collision";
    static constexpr const char* kOutsideLinkComment = "Symlink target outside document root";

    // Called for every entry that is not a folder (files and links of both kinds); may set the
    // node's data type and group.
    using IdentifyHook = std::function<void(const HostDirectoryEntry& entry, FileNode& node)>;

    // The tree of the current listing; numbers is emptied and filled (0 -> the empty id).
    static FileNode Build(const HostDirectoryDocument& folder, std::unordered_map<uint32_t, DocumentEntryId>& numbers,
                          const IdentifyHook& identify);

    // The root's name: the volume label when there is one, else the folder's own name.
    static std::string RootName(const HostDirectoryDocument& folder);
};

}  // namespace vsl::core
