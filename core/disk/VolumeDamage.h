#pragma once
// What is wrong with a volume, in sentences a user can read. For one file: a header block whose
// checksum is wrong, a block table that names fewer data blocks than the size needs, an extension
// block that is no extension block, and on OFS volumes a data block that does not belong to the
// file or breaks the sequence (an empty text means the file reads whole). For the volume: a root
// block or bitmap block whose checksum is wrong.
//
// Threading: any, on a volume nobody changes meanwhile.

#include "core/disk/FileNode.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::core {

namespace amigafs {
class Volume;
}

class VolumeDamage {
public:
    VolumeDamage() = delete;

    // Where a file's first fault lies, and the block it concerns: the header itself, its list of data
    // blocks (the header's table or an extension block), or one of the data blocks.
    enum class FilePart : uint8_t { Header, BlockList, DataBlock };
    struct FileFault {
        FilePart part = FilePart::Header;
        uint32_t block = 0;
        std::string text;  // empty when the file reads whole
    };

    // The first fault of the file whose header is headerBlock, or empty when it reads whole. A block
    // that is no file header gives empty: other checks name those.
    static std::string OfFile(const amigafs::Volume& volume, uint32_t headerBlock);
    // The same for a header block already read: `header` holds its 512 bytes as the volume gives them.
    static std::string OfFile(const amigafs::Volume& volume, uint32_t headerBlock, const uint8_t* header);
    // The same reading with the place of the fault, for a header block already read.
    static FileFault FaultOfFile(const amigafs::Volume& volume, uint32_t headerBlock, const uint8_t* header);
    // The faults of the root block and of the bitmap blocks the root names; empty when none.
    static std::vector<std::string> OfVolume(const amigafs::Volume& volume);
    // The files of the tree (their paths) whose data blocks on this OFS volume hold no OFS data-block
    // header at all, their bytes from the block's first byte on as an FFS volume keeps them: what
    // AROS's file system writes onto OFS-INTL (DOS\2) disks. Other readers see zeros in their place.
    static std::vector<std::string> HeaderlessFiles(const amigafs::Volume& volume, const FileNode& tree);
    // What to tell the user when the emulated Amiga's writes left such files; empty when there are none.
    static std::string MachineWriteNote(const amigafs::Volume& volume, const FileNode& tree);
    // One line for the user: the volume's faults and how many files of the tree are damaged
    // ("This disk has problems: ... 2 damaged files."); empty when there are none.
    static std::string Summary(const amigafs::Volume& volume, const FileNode& tree);
};

}  // namespace vsl::core
