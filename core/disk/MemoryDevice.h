#pragma once
// A disk image held in memory, seen as an Amiga block device.
//
// The image is opened from bytes or from a file. A large file (a hard disk) is not read up front: its
// blocks are read in chunks the first time they are read or written, into a buffer that is never
// cleared first, so opening a disk of any size costs what its first listing reads. The device records every block written since opening
// (the modified-block overlay), keeps the bytes as opened of every block it ever wrote, and can put a
// block back as opened. Keeping only the written blocks' originals (rather than a second copy of the
// whole image) keeps opening a large hard-disk image as cheap as moving its bytes in. AdfHandler owns exactly one MemoryDevice and is its only caller; the
// amigafs::Device it returns reads and writes sectors through this object, so every write of the file
// system lands in the working copy and in the modified record.
//
// Threading: one thread at a time (the thread that works with the owning AdfHandler).

#include "core/disk/amigafs/Device.h"
#include "core/settings/AtomicFile.h"
#include "platform/UniqueFd.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace vsl::core {

class GreaseweazelReader;

class MemoryDevice {
public:
    MemoryDevice();
    ~MemoryDevice();
    MemoryDevice(const MemoryDevice&) = delete;
    MemoryDevice& operator=(const MemoryDevice&) = delete;

    // Open from bytes (taken over) or from the whole content of a file; null on failure, which also
    // leaves the device closed.
    amigafs::Device* Open(std::vector<uint8_t> bytes);
    amigafs::Device* Open(const std::string& path);
    // Opens over bytes the caller keeps, which must stay as they are for as long as the device is open.
    // Nothing is copied until the first write, which takes the image in (a copy of it whole) and changes
    // only the copy: the caller's bytes are never written. Null on failure, as Open.
    amigafs::Device* OpenBorrowed(std::span<const uint8_t> bytes);
    // Opens over a floppy that `reader` is still reading (the reader must outlive the device). Blocks
    // not read yet read as zeros and ask the reader for their cylinder; once the reader has them the
    // same read returns the disk's bytes, except for blocks written since opening.
    amigafs::Device* OpenLazy(GreaseweazelReader* reader);
    void Close();
    bool IsOpen() const;
    amigafs::Device* GetDevice() const { return device_.get(); }
    const std::string& GetDeviceName() const { return deviceName_; }

    // Every block of an image opened from bytes or a file can be read at once (a large file's blocks are
    // read from it when first needed); a lazy device holds the blocks its reader has loaded.
    bool IsBlockCached(uint32_t block) const;
    bool IsBlockModified(uint32_t block) const
    {
        return block / 64 < modifiedBits_.size() && ((modifiedBits_[block / 64] >> (block % 64)) & 1u) != 0;
    }
    bool HasModifiedBlocks() const { return modifiedCount_ != 0; }
    std::vector<bool> GetBlockModificationStatus() const;
    uint32_t GetTotalBlocks() const { return totalBlocks_; }
    uint32_t GetSectorsPerTrack() const { return sectorsPerTrack_; }

    bool ReadSector(uint32_t first, uint32_t count, uint8_t* dst) const;
    // The bytes of count sectors from first, one after the other in the image itself (no copy), or null
    // where they must be read (a floppy still being read from a drive, a chunk of the file that cannot
    // be loaded). Good until the next write or the next GetData: reads never move the image.
    const uint8_t* SectorsInPlace(uint32_t first, uint32_t count) const;
    bool WriteSector(uint32_t first, uint32_t count, const uint8_t* src);

    // The block as opened (or as the image file holds it); empty on failure.
    std::vector<uint8_t> ReadBlockFromDisk(uint32_t block) const;
    // Puts the block back as opened and drops it from the modified record.
    bool RevertBlock(uint32_t block);

    // Writes the whole image through WriteFileSafely: a link is saved into the file it names, the
    // file keeps its mode and owner, a file write-protected on the host is refused (ReadOnly). Saving
    // to the file the image was read from (or last saved to) is refused with Changed when another
    // program has replaced or changed that file since, unless overwriteChanged is set. The outcome
    // stays readable as LastSaveStatus and LastSaveError.
    bool WriteImage(const std::string& path, bool overwriteChanged);
    bool SaveAs(const std::string& path);
    bool Save();
    SafeWriteStatus LastSaveStatus() const { return lastSaveStatus_; }
    const std::string& LastSaveError() const { return lastSaveError_; }

    const std::string& GetFilePath() const { return filePath_; }
    void SetFilePath(const std::string& path) { filePath_ = path; }
    // The host file the bytes of an image opened from memory were read from, as it was when read.
    void AttachHostFile(const std::string& path, const HostFileInfo& host);
    bool IsHostFileWriteProtected() const { return hostFile_ && hostFile_->writeProtected; }
    // The whole image; a large file is read to its end first.
    const std::vector<uint8_t>& GetData() const;
    // The written blocks in order; made from the record when asked for after a change.
    const std::set<uint32_t>& GetModifiedBlocks() const;
    void ClearModifiedBlocks();

    static constexpr uint32_t kBlockSize = 512;
    // Block numbers are 32-bit, so no Amiga volume (and no image this device opens) is larger.
    static constexpr uint64_t kMaxImageBytes = uint64_t{UINT32_MAX} * kBlockSize;
    // Files up to this size (every floppy) are read whole when opened; larger ones block by block.
    static constexpr uint64_t kReadWholeBytes = uint64_t{4} << 20;
    // Blocks whose bytes as opened the first write makes room for.
    static constexpr uint32_t kReservedPristine = 128;
    // A large file is read in chunks of this many bytes.
    static constexpr uint64_t kChunkBytes = uint64_t{64} << 10;

private:
    void Reset();
    void PullLazyBlocks(uint32_t first, uint32_t count);
    // The image's bytes, wherever they are held.
    uint8_t* Bytes() const { return fileBuffer_ ? fileBuffer_.get() : imageData_.data(); }
    // The image's bytes to read: the caller's while borrowed.
    const uint8_t* View() const { return borrowed_ != nullptr ? borrowed_ : Bytes(); }
    // A borrowed image copied into imageData_, before it is changed or handed out whole.
    void TakeIn() const;
    // Reads the chunks of a large file that hold these bytes and are not read yet; false when the
    // file cannot give them.
    bool EnsureLoaded(uint64_t offset, uint64_t length) const;
    amigafs::Device* CreateDevice(const std::string& name);
    // The device over an image opened from bytes held in memory.
    amigafs::Device* OpenedFromMemory();
    // The kept copy of a written block as opened; null for a block never written.
    const uint8_t* PristineBlock(uint32_t block) const;
    // Sets or clears the block's mark in the modified record.
    void MarkModified(uint32_t block, bool modified);

    std::string filePath_;
    std::optional<HostFileInfo> hostFile_;
    SafeWriteStatus lastSaveStatus_ = SafeWriteStatus::Written;
    std::string lastSaveError_;
    GreaseweazelReader* lazyReader_ = nullptr;
    // The image: in imageData_, or for a large file in fileBuffer_ (chunk by chunk from fileFd_, each
    // chunk read once; the file's identity is checked before every read).
    mutable std::vector<uint8_t> imageData_;
    // The caller's bytes of an image opened borrowed, until they are taken in (then null).
    mutable const uint8_t* borrowed_ = nullptr;
    mutable std::unique_ptr<uint8_t[]> fileBuffer_;
    mutable std::vector<bool> chunkLoaded_;
    mutable platform::UniqueFd fileFd_;
    FileIdentity openedIdentity_;
    uint64_t size_ = 0;
    // Blocks as opened, for every block written since opening; all other blocks of imageData_ are
    // still as opened. pristineBytes_ holds the copies one after another in first-write order,
    // pristineOrder_ the block of each copy and pristineKept_ one bit per block of the image; the
    // index from block to copy (sorted by block) is brought up to date when a copy is looked up.
    std::vector<uint8_t> pristineBytes_;
    std::vector<uint32_t> pristineOrder_;
    std::vector<uint64_t> pristineKept_;
    mutable std::vector<std::pair<uint32_t, uint32_t>> pristineIndex_;
    bool hasPristine_ = false;  // opened from bytes or a file
    // The modified record: one bit per block (sized by the first write) and how many are set. Every
    // write of the file system marks its blocks here, where a set of block numbers took an allocation
    // for every block written; the ordered list is made from the bits when it is asked for after a change.
    std::vector<uint64_t> modifiedBits_;
    size_t modifiedCount_ = 0;
    mutable std::set<uint32_t> modifiedList_;
    mutable bool modifiedListStale_ = false;
    std::unique_ptr<amigafs::Device> device_;
    std::string deviceName_;
    uint32_t blockSize_ = kBlockSize;
    uint32_t totalBlocks_ = 0;
    uint32_t sectorsPerTrack_ = 11;
};

}  // namespace vsl::core
