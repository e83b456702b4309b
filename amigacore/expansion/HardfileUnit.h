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

#include "amigacore/expansion/GuestMemory.h"
#include "amigacore/expansion/UaeConfigText.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vsl::builtin {

// One DOS device the board adds at boot, in MakeDosNode's terms.
struct MountEntry {
    enum Kind : uint32_t { kBlockDevice = 1, kHostFolder = 2 };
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

    struct Result {
        int8_t error = 0;
        uint32_t actual = 0;
        bool reply = true;  // false: the request is kept (a disk-change interrupt)
    };
    // Performs one request on the image: `offset` and `length` in bytes, `data` a guest address.
    Result Perform(uint16_t command, uint64_t offset, uint32_t length, uint32_t data, const GuestMemory& memory);

    // Bytes moved since the drive was opened, for the activity lights.
    uint64_t BytesRead() const { return bytesRead_; }
    uint64_t BytesWritten() const { return bytesWritten_; }

private:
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
};

}  // namespace vsl::builtin
