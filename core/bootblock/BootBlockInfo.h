#pragma once
// What the boot-block database knows of one boot block (blocks 0 and 1 of a disk), or of one entry of
// the boot-block library. A plain record: every text empty and every flag false by default.

#include <string>

namespace vsl::core {

struct BootBlockInfo {
    std::string name;
    std::string classCode;
    std::string className;
    std::string notes;
    std::string kickstart;
    bool bootable = false;
    // After identification: the CRC-32 of the two blocks as eight upper-case hexadecimal digits, also
    // when nothing matched. For a library entry looked up by name: the entry's CRC text as stored.
    std::string crc32;
    std::string file;  // the entry's file in the boot-block library, "bootblocks/<name>.bin"
    bool identified = false;
    bool isVirus = false;
};

}  // namespace vsl::core
