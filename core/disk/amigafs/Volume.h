#pragma once
// One AmigaDOS volume (OFS or FFS, with or without international mode and directory cache) on a
// Device: a floppy, a hardfile or one RDB partition.
//
// Block numbers are relative to the volume: block 0 is its first boot block. The volume reads its boot
// block, root block and bitmap when mounted; everything else is read on demand, so the device stays
// the one copy of the data. Every pointer read from disk is checked against the volume's block count,
// and every chain (hash chains, extension chains, the bitmap extension chain) is loop-checked.
//
// Writing goes through WriteBlock (refused on a read-only volume) and the in-memory Bitmap, whose dirty
// pages are written by FlushBitmap.
//
// A change that spans several blocks runs inside a Change: the volume keeps the bytes every block had
// before its first write and a copy of the bitmap, and a Change that ends without Commit puts them
// back, so a refused or failed change leaves the volume as it was. Changes nest: an inner one that is
// undone puts back what it wrote; one that commits hands its writes to the one around it.
//
// Threading: one thread at a time; the volume keeps a reference to its device, which must outlive it.

#include "core/disk/amigafs/Bitmap.h"
#include "core/disk/amigafs/BlockLayout.h"
#include "core/disk/amigafs/Device.h"
#include "core/disk/amigafs/Entry.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vsl::core::amigafs {

// The blocks of one file.
struct FileBlocks {
    uint32_t header = 0;
    std::vector<uint32_t> data;        // in file order
    std::vector<uint32_t> extensions;  // in chain order
};

class Volume {
public:
    // Mounts volume `index` of a mounted device. Null (with the reason logged) when the index is out of
    // range, the boot block is not a DOS boot block, or the root block is not a root block.
    static std::unique_ptr<Volume> Mount(Device& device, size_t index, bool readOnly);

    Device& GetDevice() const { return device_; }
    uint32_t FirstBlock() const { return span_.firstBlock; }
    uint32_t LastBlock() const { return span_.lastBlock; }
    uint32_t BlockCount() const { return blockCount_; }
    uint32_t BlockSize() const;
    uint32_t RootBlock() const { return rootBlock_; }
    uint32_t ReservedBlocks() const { return span_.reservedBlocks; }
    const std::array<char, 3>& FsId() const { return fsId_; }
    uint8_t DosType() const { return dosType_; }
    bool IsDos() const { return fsId_[0] == 'D' && fsId_[1] == 'O' && fsId_[2] == 'S'; }
    bool IsFfs() const { return IsDos() && (dosType_ & kDosFlagFfs) != 0; }
    bool IsInternational() const { return (dosType_ & (kDosFlagIntl | kDosFlagDirCache)) != 0; }
    bool HasDirCache() const { return (dosType_ & kDosFlagDirCache) != 0; }
    bool IsReadOnly() const { return readOnly_; }
    const std::string& Name() const { return name_; }
    // Bytes of file data one data block holds: 512 on FFS, 488 on OFS.
    uint32_t DataBytesPerBlock() const;

    bool IsSectNumValid(uint32_t block) const { return block < blockCount_; }
    bool ReadBlock(uint32_t block, uint8_t* dst) const;
    bool WriteBlock(uint32_t block, const uint8_t* src);
    // See Device::BlockBytes: the block in place where the device holds it, else read into scratch.
    const uint8_t* BlockBytes(uint32_t block, uint8_t* scratch) const
    {
        return block < blockCount_ ? device_.BlockBytes(span_.firstBlock + block, scratch) : nullptr;
    }
    // See Device::RunBytes: count blocks of this volume from first, in place, or null.
    const uint8_t* RunBytes(uint32_t first, uint32_t count) const
    {
        if (count == 0 || first >= blockCount_ || count > blockCount_ - first) return nullptr;
        return device_.RunBytes(span_.firstBlock + first, count);
    }

    bool IsBlockFree(uint32_t block) const { return bitmap_.IsFree(block); }
    uint32_t CountFreeBlocks() const { return bitmap_.CountFree(); }
    Bitmap& GetBitmap() { return bitmap_; }
    const Bitmap& GetBitmap() const { return bitmap_; }
    bool FlushBitmap();
    // Re-reads the root block (name) and the bitmap, after blocks were changed underneath the volume.
    bool Reload();

    // Undoes everything written since it began unless committed (see above).
    class Change {
    public:
        explicit Change(Volume& volume);
        ~Change();
        Change(const Change&) = delete;
        Change& operator=(const Change&) = delete;
        void Commit();

    private:
        Volume& volume_;
        bool done_ = false;
    };
    bool InChange() const { return openChanges_ != 0; }

    // Reads and decodes a header block; false when it cannot be read or is not a header block.
    bool ReadEntry(uint32_t block, Entry& out) const;

    // Calls visit once for every header block reachable from the directory's hash table, in slot order
    // then chain order. A chain ends at 0, at a pointer outside the volume, at a block already visited
    // in this walk, at an unreadable block or at a block that is not a header block. data is the
    // header's 512 bytes, where the device holds them when it can (see Device::BlockBytes): good for
    // the call, which may read the volume but must not change it.
    void WalkDirectory(uint32_t dirBlock, const std::function<void(uint32_t block, const uint8_t* data)>& visit) const;

    // The header of `name` in a directory, found through its hash chain.
    std::optional<uint32_t> FindEntry(uint32_t dirBlock, std::string_view name) const;
    // Calls visit for the header blocks of the hash chain `name` belongs to, in chain order, until it
    // returns true; the chain ends as in WalkDirectory. The block visit stopped at, if any.
    std::optional<uint32_t> WalkHashChain(uint32_t dirBlock, std::string_view name,
                                          const std::function<bool(uint32_t block, const uint8_t* data)>& visit) const;

    // The header, data blocks and extension blocks of a file. The data list holds at most the blocks
    // that the file's size needs and that its tables actually name; it ends early (with a warning) at
    // an empty or out-of-range pointer or a broken extension chain. False when the header is not a file.
    bool GetFileBlocks(uint32_t headerBlock, FileBlocks& out) const;

private:
    Volume(Device& device, const VolumeSpan& span, bool readOnly);
    void BeginChange();
    void EndChange(bool keep);

    Device& device_;
    VolumeSpan span_;
    uint32_t blockCount_ = 0;
    uint32_t rootBlock_ = 0;
    std::array<char, 3> fsId_{0, 0, 0};
    uint8_t dosType_ = 0;
    bool readOnly_ = true;
    std::string name_;
    Bitmap bitmap_;
    // One frame per open Change, innermost last: the bytes of the blocks first written inside it, and
    // the bitmap and name as it began. A closed frame is kept with its buffers for the next Change, so
    // a change allocates nothing once the frames of its depth have grown.
    struct ChangeFrame {
        std::vector<uint32_t> blocks;    // in first-write order
        std::vector<uint8_t> originals;  // kBlockSize bytes per entry of blocks
        std::vector<uint64_t> held;      // one bit per volume block: its bytes are in originals
        Bitmap bitmap;
        std::string name;

        static constexpr size_t kReservedOriginals = 128;
        bool Holds(uint32_t block) const { return (held[block / 64] >> (block % 64)) & 1u; }
        void Add(uint32_t block, const uint8_t* bytes);
        void Clear();
    };
    std::vector<ChangeFrame> changes_;  // the first openChanges_ are open
    size_t openChanges_ = 0;
};

}  // namespace vsl::core::amigafs
