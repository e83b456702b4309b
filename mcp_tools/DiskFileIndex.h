#pragma once
// Every file and directory of a volume as one flat list with volume-relative paths: the live tree
// depth-first (a directory followed at once by its contents), then the deleted files at depth 0
// under their bare names. Built afresh for each question and dropped after it.
//
// An Amiga name (and comment) is Latin-1; every text of an entry is held in UTF-8, as the tools answer
// it and take it back: a path listed here is a path FindByPath finds.
//
// Threading: none of its own; built and read on one thread.

#include "core/disk/FileNode.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::core {

struct DiskFileEntry {
    std::string name;
    std::string path;  // "/" between components, no leading slash
    uint32_t headerBlock = 0;
    uint32_t parentBlock = 0;
    uint32_t size = 0;
    bool isDir = false;
    bool deleted = false;
    // "file", "dir", "hardlink" or "softlink"; a link is listed as itself, not as what it names.
    std::string kind = "file";
    std::string linkTarget;        // a link: the path it names (a soft link's text as it stands)
    bool linkToDirectory = false;  // a link: what it names is a directory
    int depth = 0;                 // 0 in the root directory
    uint32_t protection = 0;
    std::string comment;
    std::string modified;  // "YYYY-MM-DD hh:mm:ss", empty without a date
    std::string dataType;
    std::string dataTypeGroup;
};

class DiskFileIndex {
public:
    // tree: the volume's root node (its children are the root directory); deleted: recoverable files.
    static DiskFileIndex Build(const FileNode& tree, const std::vector<FileNode>& deleted);
    // An Amiga text (Latin-1 bytes) in UTF-8.
    static std::string Utf8Of(const std::string& latin1);
    // Backslashes become "/", a volume prefix up to the first ":" goes, and so do slashes at the ends.
    static std::string NormalisePath(const std::string& path);

    const std::vector<DiskFileEntry>& Entries() const { return m_entries; }
    // The path in UTF-8; letter case ignored as AmigaDOS's international mode ignores it (ASCII letters
    // and the Latin-1 letters À to Þ but ×); a live entry before a deleted one. Null when none.
    const DiskFileEntry* FindByPath(const std::string& path) const;
    // Null for block 0 and for a block no entry has as its header.
    const DiskFileEntry* FindByHeader(uint32_t headerBlock) const;

private:
    void AddChildren(const FileNode& directory, const std::string& prefix, int depth);

    std::vector<DiskFileEntry> m_entries;
};

}  // namespace vsl::core
