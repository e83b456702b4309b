#pragma once
// One listing of a host folder: every entry below the root, flat and sorted so that each folder's
// entries sit together (the tree shape is carried by parentId), folders first.

#include "core/disk/DirectoryFingerprint.h"
#include "core/disk/DocumentEntryId.h"

#include <cstdint>
#include <filesystem>
#include <string>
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
};

struct HostDirectoryScan {
    uint64_t generation = 0;
    std::vector<HostDirectoryEntry> entries;
    DirectoryFingerprint fingerprint;
    uint64_t capacityBytes = 0;
    uint64_t availableBytes = 0;
    std::string error;  // empty on success
    // Why parts of the folder are not listed (branches too deep to walk), one sentence each.
    std::vector<std::string> skipped;
};

}  // namespace vsl::core
