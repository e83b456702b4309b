#pragma once
// One entry of a volume's file tree. A node owns its children; copying copies the subtree.

#include "core/disk/DocumentEntryId.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::core {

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
    uint32_t linkTarget = 0;   // a hard link to a file: the header block of the file it names
    std::string damage;        // what keeps the file from reading whole (a sentence), empty when nothing
    int32_t parentBlock = 0;
    std::string dataType;
    std::string dataTypeGroup;
    std::vector<FileNode> children;
};

}  // namespace vsl::core
