#pragma once
// The file tree a host folder's file list shows, made from the folder's installed listing. Every
// node carries its entry's number (the root 0; a first listing numbers 1, 2, ... depth first, a
// folder before its contents, each folder's contents in listing order) and the numbers are entered
// with the entries' ids into a table, since the file list and everything it calls speak of entries
// by number. An entry keeps its number while it stays in the folder, so a later listing reaches the
// list as changes (ChangesSince) instead of a new tree; a holder still looks its number up in the
// table when it acts.
//
// Links are leaves, whatever they point to. Nothing here touches the host: data types come with
// the listing (or from the caller's hook).
//
// UI thread (it reads the document's installed listing).

#include "core/disk/DocumentEntryId.h"
#include "core/disk/FileNode.h"
#include "core/disk/FileTreeChanges.h"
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
                          const IdentifyHook& identify = {});
    // The same for any listing, with the root named `rootName`; any thread.
    static FileNode Build(const HostDirectoryScan& listing, const std::string& rootName,
                          std::unordered_map<uint32_t, DocumentEntryId>& numbers, const IdentifyHook& identify = {});

    // What a list that shows the listing `shownSerial` (0: none yet) takes to show the installed one: nothing
    // (the same listing), the changes (it was compared with the shown one), or the whole tree (the
    // tree the scanning worker made when there is one, else built here). `numbers` follows.
    struct Update {
        enum class Kind { Nothing, Changes, Whole } kind = Kind::Nothing;
        FileTreeChanges changes;
        FileNode root;
    };
    static Update Follow(HostDirectoryDocument& folder, uint64_t shownSerial,
                         std::unordered_map<uint32_t, DocumentEntryId>& numbers);
    // Whether a worker makes the whole tree for a listing of `total` entries with these changes (many
    // new or changed entries: a first listing, or the data types of a folder listed without them).
    static bool WholeTreeFor(const HostListingChanges& changes, size_t total);

    // The changes from the tree of the listing `shownSerial` to the tree of the installed one, with
    // `numbers` brought up to date; false (nothing touched) when the installed listing was not
    // compared with that one, so the whole tree must be built. Costs what changed, not the folder.
    static bool ChangesSince(const HostDirectoryDocument& folder, uint64_t shownSerial, FileTreeChanges& changes,
                             std::unordered_map<uint32_t, DocumentEntryId>& numbers);

    // The root's name: the volume label when there is one, else the folder's own name.
    static std::string RootName(const HostDirectoryDocument& folder);
};

}  // namespace vsl::core
