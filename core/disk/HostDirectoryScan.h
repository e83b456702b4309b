#pragma once
// One listing of a host folder: every entry below the root, flat and sorted so that each folder's
// entries sit together (the tree shape is carried by parentId), folders first, each entry with the
// number the file list shows it by.

#include "core/disk/DirectoryFingerprint.h"
#include "core/disk/DocumentEntryId.h"
#include "core/disk/FileNode.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace vsl::core {

struct HostDirectoryEntry {
    DocumentEntryId id;
    DocumentEntryId parentId;  // empty for entries directly in the root
    // The last element for display: valid UTF-8 as it stands, other bytes shown as U+FFFD. The id keeps
    // the host's bytes, so the entry can always be found again.
    std::string name;
    std::filesystem::path relativePath;
    bool isDirectory = false;  // a link to a folder is not
    bool isSymlink = false;
    bool symlinkInsideRoot = true;  // true for everything that is no link
    // Another entry of the same folder has a name equal to this one when ASCII case is ignored.
    bool caseCollision = false;
    uint64_t size = 0;
    int64_t lastWriteTime = 0;  // raw ticks of the standard file clock
    // The number the file list knows the entry by, kept from listing to listing while the entry
    // stays (see HostListingDiff), and the number of the folder it lies in (0: the root).
    uint32_t number = 0;
    uint32_t parentNumber = 0;
    // What the first bytes of a file (or a link to one inside the folder) were recognised as; read on
    // the scanning worker, carried over while size and time stay the same.
    bool dataTypeRead = false;
    std::string dataType;
    std::string dataTypeGroup;
};

// How one listing differs from the listing it was compared with, in entry numbers and indices into
// its own entries. An entry whose shown fields changed keeps its number; an entry gone takes its
// contents with it.
struct HostListingChanges {
    std::vector<uint32_t> removed;  // numbers of the entries gone
    std::vector<size_t> added;      // indices of the new entries, parents before their contents
    std::vector<size_t> changed;    // indices of entries whose shown fields differ
    bool Empty() const { return removed.empty() && added.empty() && changed.empty(); }
};

struct HostDirectoryScan {
    uint64_t generation = 0;
    std::vector<HostDirectoryEntry> entries;
    DirectoryFingerprint fingerprint;
    uint64_t capacityBytes = 0;
    uint64_t availableBytes = 0;
    std::string error;  // empty on success
    // Why parts of the folder are not listed (branches too deep to walk, too many entries), one
    // sentence each.
    std::vector<std::string> skipped;

    // Given when a listing is installed, never 0 then; 0 for a listing that is not installed.
    uint64_t serial = 0;
    // The installed listing this one was compared with (0: none, every entry is new), what differs
    // from it, and the number the next new entry gets.
    uint64_t baseSerial = 0;
    HostListingChanges changes;
    uint32_t nextNumber = 1;
    // When most of the listing is new (a first listing), the worker also makes the whole file tree
    // and the ids of its numbers (HostFolderTree), so the list takes them instead of building them.
    std::unique_ptr<FileNode> tree;
    std::unique_ptr<std::unordered_map<uint32_t, DocumentEntryId>> treeNumbers;
};

}  // namespace vsl::core
