#pragma once
// One entry of a volume's file tree. A node owns its children; copying copies the subtree.

#include "core/disk/DocumentEntryId.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::core {

// What kind of link an entry is; links are listed as themselves, never as the entry they name.
enum class LinkKind : uint8_t {
    None,
    HardFile,       // a hard link to a file: reads as that file
    HardDirectory,  // a hard link to a directory
    Soft,           // a soft link: a path, followed when it names an entry of this volume
};

struct FileNode {
    DocumentEntryId id;
    std::string name;  // raw bytes, at most 30
    uint32_t size = 0;
    bool isDirectory = false;
    bool isDeleted = false;
    int32_t year = 0;
    int32_t month = 0;
    int32_t day = 0;
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    std::string comment;  // raw bytes, at most 79
    uint32_t protection = 0;
    uint32_t headerBlock = 0;  // 0 for the tree's root node
    // A link: the header block of the entry it names (a soft link's chain followed to its end), 0
    // when it names nothing on this volume.
    uint32_t linkTarget = 0;
    LinkKind link = LinkKind::None;
    bool linkToDirectory = false;  // the entry linkTarget names is a directory
    std::string linkPath;          // a soft link: the path it holds; a hard link: its target's path
    std::string damage;            // what keeps the file from reading whole (a sentence), empty when nothing
    int32_t parentBlock = 0;
    std::string dataType;
    std::string dataTypeGroup;
    std::vector<FileNode> children;
};

}  // namespace vsl::core
