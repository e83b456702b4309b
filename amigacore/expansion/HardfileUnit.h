#pragma once
// One hard-disk image behind the drive board's exec device: the DOS devices it holds (one per
// partition of its Rigid Disk Block, or one plain volume with the configured or automatic geometry)
// and the trackdisk-style requests on its blocks, read and written straight in the image file.
//
// The automatic geometry of an image without a Rigid Disk Block: 32 sectors per track, 1 surface
// below 1 GiB and 16 from there, 2 reserved blocks, 512-byte blocks; the volume covers the whole
// cylinders of the image. A read-only image opens for reading only and refuses every write with the
// write-protect error, leaving the file as it was.
//
// Threading: the emulation thread only.

#include "amigacore/expansion/DeviceRequest.h"
#include "amigacore/expansion/GuestMemory.h"
#include "amigacore/expansion/UaeConfigText.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vsl::builtin {

// One DOS device the board adds at boot, in MakeDosNode's terms.
struct MountEntry {
    enum Kind : uint32_t { kBlockDevice = 1, kHostFolder = 2, kCdDrive = 3 };
    Kind kind = kBlockDevice;
    std::string dosName;
    uint32_t unit = 0;  // the exec device's unit (the drive's index)
    int bootPriority = -128;
    std::array<uint32_t, 17> environment{};  // DosEnvec from de_TableSize to de_DosType
};

class HardfileUnit {
public:
    // Exec and trackdisk error codes.
    static constexpr int8_t kNoCommand = -3;
    static constexpr int8_t kBadLength = -4;
    static constexpr int8_t kBadAddress = -5;
    static constexpr int8_t kWriteProtected = 28;
    static constexpr int8_t kNotSpecified = 20;

    HardfileUnit() = default;
    ~HardfileUnit();
    HardfileUnit(const HardfileUnit&) = delete;
    HardfileUnit& operator=(const HardfileUnit&) = delete;

    // Opens the image and finds its DOS devices; false with `error` filled when it cannot.
    bool Open(const DriveSpec& drive, uint32_t unit, std::string& error);
    const std::vector<MountEntry>& Entries() const { return entries_; }
    uint64_t Size() const { return size_; }
    bool ReadOnly() const { return readOnly_; }

    using Result = DeviceResult;
    // Performs one request on the image: `offset` and `length` in bytes, `data` a guest address.
    Result Perform(uint16_t command, uint64_t offset, uint32_t length, uint32_t data, const GuestMemory& memory);

    // Bytes moved since the drive was opened, for the activity lights.
    uint64_t BytesRead() const { return bytesRead_; }
    uint64_t BytesWritten() const { return bytesWritten_; }

    // What a save state keeps of the image, so that it never loads over other contents than the ones
    // the guest's view of the disk was made from: the file's size and a hash of all its bytes.
    struct Identity {
        uint64_t size = 0;
        uint64_t hash = 0;
        bool operator==(const Identity&) const = default;
    };
    // The image's identity now; false when the file cannot be read. The hash is made when it is
    // first asked for and kept up to date across the guest's writes; when the file's status shows
    // that something else changed it, the whole file is read again. File times are coarse: another
    // writer right after this unit's last look may leave the status as it was. `certain` reads the
    // file again when the status it last saw was that recent; without it (a save, which only records
    // what the machine's own writes made) the status is trusted.
    bool CurrentIdentity(Identity& identity, bool certain) const;

private:
    // The file's status as last seen by this unit: a change of any of it means another writer.
    struct FileStamp {
        uint64_t size = 0, device = 0, inode = 0;
        int64_t modified = 0, changed = 0;  // nanoseconds since the epoch
        bool operator==(const FileStamp&) const = default;
    };
    bool ReadStamp(FileStamp& stamp) const;
    // Takes the file's status as the one the hash belongs to, with the time it was taken.
    bool Restamp() const;
    // Keeps the hash right across a write of `length` bytes from `data` at `offset` (a whole number
    // of blocks), reading the blocks' old contents first; forgets the hash when that cannot be done.
    void BeforeWrite(uint64_t offset, const uint8_t* data, uint32_t length);
    void AfterWrite(bool written);

    bool ReadAt(uint64_t offset, void* out, size_t length) const;
    void FindEntries(const DriveSpec& drive);
    bool ReadPartitions(const DriveSpec& drive);

    int fd_ = -1;
    uint64_t size_ = 0;
    bool readOnly_ = true;
    uint32_t unit_ = 0;
    std::vector<MountEntry> entries_;
    uint64_t bytesRead_ = 0;
    uint64_t bytesWritten_ = 0;
    // The identity's cache: the hash is valid for the file as `stamp_` saw it.
    mutable bool hashKnown_ = false;
    mutable uint64_t hash_ = 0;
    mutable FileStamp stamp_;
    mutable int64_t stampedAt_ = 0;  // nanoseconds since the epoch
    std::vector<uint8_t> oldBlocks_;
};

}  // namespace vsl::builtin
