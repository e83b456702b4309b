#pragma once
// Changes the files and directories of a mounted, writable volume: creating files (OFS or FFS data
// blocks, extension blocks) and directories, removing, renaming and moving entries, protection bits,
// comments and the volume name. Every change allocates from and updates the in-memory bitmap, links
// entries into their hash chains (kept in ascending block order), stamps the changed directories and
// the root, and writes the bitmap before it returns.
//
// On directory-cache volumes every changed directory's cache chain is rebuilt from its hash table.
// Failures return false with a sentence in `error`. A change is all or nothing: what can be checked
// first (names, damaged hash chains, free space including a directory-cache block) is refused before
// anything is written, and anything that fails later is undone through a Volume::Change, blocks and
// bitmap alike.
//
// Threading: one thread at a time, the volume's.

#include "core/disk/amigafs/Volume.h"

#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vsl::core::amigafs {

class VolumeEditor {
public:
    explicit VolumeEditor(Volume& volume, std::time_t now = std::time(nullptr));

    // The header block of the new file or directory.
    std::optional<uint32_t> CreateFile(uint32_t dirBlock, std::string_view name, const std::vector<uint8_t>& content,
                                       std::string& error);
    std::optional<uint32_t> CreateDirectory(uint32_t dirBlock, std::string_view name, std::string& error);

    // Removes a file, an empty directory or a link.
    bool Remove(uint32_t dirBlock, std::string_view name, std::string& error);

    // What RemoveTree did.
    enum class TreeRemoval {
        Removed,   // the directory and everything below it are gone
        NotPlain,  // nothing was changed: the tree is left to be removed entry by entry
        Failed,    // the device refused a block; everything written was put back (see error)
    };
    // Removes a directory with everything below it in one pass: each directory of the tree is read
    // once, its hash table cleared in one write and its cache rebuilt once, and the bitmap written
    // once, leaving the same blocks as removing the entries one by one in listing order would. Only a
    // plain tree is taken: sound hash chains, each entry in the slot its name hashes to, no hard links
    // in or to it, only files and directories, no block reached twice, directory caches long enough
    // for their entries. Anything else is NotPlain, so that removing entry by entry meets the damage
    // (or the links, whose order matters) where it lies. So is a tree with directories more than
    // depthLimit levels below its top.
    TreeRemoval RemoveTree(uint32_t dirBlock, std::string_view name, int depthLimit, std::string& error);
    // Renames and/or moves an entry to another directory of the same volume.
    bool Rename(uint32_t dirBlock, std::string_view name, uint32_t newDirBlock, std::string_view newName,
                std::string& error);

    // Links an existing header (a restored file) into a directory and writes the bitmap.
    bool LinkEntry(uint32_t dirBlock, uint32_t headerBlock, std::string& error);

    bool SetProtection(uint32_t headerBlock, uint32_t protection, std::string& error);
    bool SetComment(uint32_t headerBlock, std::string_view comment, std::string& error);
    // Protection bits, comment and date of an entry in one write (a copy keeping its source's).
    bool SetAttributes(uint32_t headerBlock, uint32_t protection, std::string_view comment, const DateStamp& date,
                       std::string& error);
    bool SetVolumeName(std::string_view name, std::string& error);

    // AmigaDOS refuses empty names, names over 30 bytes and names holding ':' or '/'.
    static bool IsValidName(std::string_view name);

    // The directory-cache record of one header block, padded to an even size.
    static std::vector<uint8_t> DirCacheRecord(uint32_t block, const uint8_t* header);

    // Blocks for new data, nearest after the root first; nullopt when the volume is full.
    std::optional<std::vector<uint32_t>> AllocateBlocks(uint32_t count);
    void FreeBlocks(const std::vector<uint32_t>& blocks);

private:
    bool CheckWritable(std::string& error) const;
    bool CheckDirectory(uint32_t dirBlock, std::string& error) const;
    // The hash chain the name falls in: false when it leaves the volume, loops or meets a non-header.
    bool CheckHashChain(uint32_t dirBlock, std::string_view name, std::string& error) const;
    // Blocks a change may need for a directory's cache to grow: one on directory-cache volumes.
    uint32_t CacheReserve() const;
    // Writable volume, a directory, a valid name not yet taken in it.
    bool CheckNewEntry(uint32_t dirBlock, std::string_view name, std::string& error) const;
    bool ReadBlock(uint32_t block, uint8_t* data, std::string& error) const;
    bool WriteWithChecksum(uint32_t block, uint8_t* data);
    void StampBlock(uint8_t* data) const;
    // Offset in a directory block of the hash slot of a header's name.
    uint32_t HashSlotOffset(const uint8_t* header) const;
    // Links a header (already written) into a directory's hash chain; the header's own chain pointer
    // and parent are rewritten.
    bool LinkIntoDirectory(uint32_t dirBlock, uint32_t headerBlock, std::string& error);
    bool UnlinkFromDirectory(uint32_t dirBlock, uint32_t headerBlock, std::string& error);
    bool TouchDirectory(uint32_t dirBlock);
    // A header block protection bits, a comment or a date may be set on: writable volume, a file,
    // directory or link (not the root).
    bool ReadChangeableHeader(uint32_t headerBlock, uint8_t* data, std::string& error) const;
    // The comment field of a header; refused over 79 characters.
    static bool PutComment(uint8_t* data, std::string_view comment, std::string& error);
    // Writes a header whose protection or comment changed, with its directory's cache, all or nothing.
    bool WriteChangedHeader(uint32_t headerBlock, uint8_t* data, std::string& error);
    bool Finish(std::string& error);
    bool IsInside(uint32_t block, uint32_t dirBlock) const;
    bool RemoveHardLinkFromChain(const Entry& link, std::string& error);
    // The cache blocks a directory names (loop-checked, ends at a block that is not a cache block).
    std::vector<uint32_t> DirCacheChain(uint32_t dirBlock) const;
    // Rewrites a directory's cache records from its entries; nothing to do without a directory cache.
    bool RebuildDirCache(uint32_t dirBlock, std::string& error);
    // The blocks of a directory tree RemoveTree can take, or nullopt when the tree is not plain.
    struct PlainTree;
    std::optional<PlainTree> ListPlainTree(uint32_t topBlock, int depthLimit) const;

    Volume& volume_;
    DateStamp stamp_;
};

}  // namespace vsl::core::amigafs
