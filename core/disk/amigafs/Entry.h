#pragma once
// One decoded header block: a file, directory, link or the root.

#include "core/disk/amigafs/AmigaDate.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace vsl::core::amigafs {

struct Entry {
    uint32_t block = 0;
    int32_t primaryType = 0;
    int32_t secondaryType = 0;
    uint32_t headerKey = 0;
    uint32_t highSeq = 0;
    uint32_t firstData = 0;
    std::string name;     // raw bytes, at most 30
    std::string comment;  // raw bytes, at most 79
    uint32_t protection = 0;
    uint32_t byteSize = 0;
    DateStamp date;
    uint32_t realEntry = 0;  // hard links: the linked header
    uint32_t nextLink = 0;   // chain of hard links to an entry
    uint32_t hashChain = 0;
    uint32_t parent = 0;
    uint32_t extension = 0;  // files: first extension block; directories: first cache block

    bool IsFile() const { return secondaryType == -3; }
    bool IsDirectory() const { return secondaryType == 2; }

    // Decodes the 512 bytes of a block. The result is false (and out is still filled) when the block is
    // not a header block.
    static bool Decode(const uint8_t* data, uint32_t block, Entry& out);

    // Name and comment fields as stored: the length byte cut to the field's limit.
    static std::string NameField(const uint8_t* data);
    // The name field in place, for comparing and hashing without a copy.
    static std::string_view NameView(const uint8_t* data);
    static std::string CommentField(const uint8_t* data);
};

}  // namespace vsl::core::amigafs
