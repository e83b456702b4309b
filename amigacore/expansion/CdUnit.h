#pragma once
// The CD-ROM drive CD0 behind the drive board's exec device: a disc image read sector by sector
// (never whole into memory) through core/launch's disc readers, answering the guest's requests as a
// SCSI CD-ROM drive does: the direct SCSI commands of HD_SCSICMD (INQUIRY, TEST UNIT READY, REQUEST
// SENSE, READ CAPACITY, READ(6), READ(10), READ TOC, MODE SENSE, MODE SELECT, START STOP UNIT,
// PREVENT ALLOW MEDIUM REMOVAL), and the trackdisk commands a file system sends (reads of 2048-byte
// blocks, the change count and state, the geometry).
//
// The drive is read-only: every write, by either road, gets the write-protect error. A disc that
// goes in or comes out changes the change count (see Insert for the one exception to counting on)
// and makes the next SCSI command answer UNIT ATTENTION (medium may have changed), as a real drive
// does, so the guest's file system drops the old volume and mounts the new one. The guest's file
// system learns of changes by asking (the ROM's CD file system polls the change count); a disk-
// change interrupt request is kept as a drive keeps it, until its removal, and is never raised.
// Every other request is answered at once.
//
// Threading: the emulation thread only.

#include "amigacore/expansion/DeviceRequest.h"
#include "amigacore/expansion/GuestMemory.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace vsl::core {
class DiscImage;
}

namespace vsl::builtin {

class CdUnit {
public:
    static constexpr uint32_t kSectorBytes = 2048;
    static constexpr int8_t kNoCommand = -3;
    static constexpr int8_t kBadLength = -4;
    static constexpr int8_t kBadAddress = -5;
    static constexpr int8_t kNotSpecified = 20;
    static constexpr int8_t kNoDisk = 29;          // TDERR_DiskChanged: no disc in the drive
    static constexpr int8_t kWriteProtected = 28;  // TDERR_WriteProt
    static constexpr int8_t kBadStatus = 45;       // HFERR_BadStatus: the SCSI command ended in CHECK CONDITION

    CdUnit();
    ~CdUnit();
    CdUnit(const CdUnit&) = delete;
    CdUnit& operator=(const CdUnit&) = delete;

    // Puts the image into the drive in place of the disc there; false with `error` filled (the drive
    // keeps what it held) when the image cannot be read as a disc.
    bool Insert(const std::string& path, std::string& error);
    // Takes an opened disc (tests hand one in); `path` is what the drive reports.
    void Insert(std::unique_ptr<core::DiscImage> disc, const std::string& path);
    void Eject();
    bool HasDisc() const { return disc_ != nullptr; }
    // Whether the disc in the drive is an ISO 9660 volume whose root carries System Use entries
    // (the "SP" mark of the System Use Sharing Protocol that Rock Ridge entries follow).
    bool HasSystemUseEntries();
    const std::string& ImagePath() const { return path_; }
    uint32_t ChangeCount() const { return changes_; }

    using Result = DeviceResult;
    // Performs one request: `offset` and `length` in bytes, `data` a guest address.
    Result Perform(uint16_t command, uint64_t offset, uint32_t length, uint32_t data, const GuestMemory& memory);

    // Bytes read from the disc since the drive was made, for the lamp.
    uint64_t BytesRead() const { return bytesRead_; }

    // The drive's speed in percent of a real double-speed drive (300 KiB/s, the CD32's and the usual
    // SCSI drive's of its time); 0 reads at once. Every read then takes the time the drive needs for
    // its bytes, counted in colour clocks (PAL, 3,546,895 a second) that the request holds the bus
    // for, as a transfer without DMA holds the processor.
    static constexpr uint32_t kRealBytesPerSecond = 2 * 75 * kSectorBytes;
    static constexpr uint32_t kColourClocksPerSecond = 3546895;
    void SetSpeedPercent(uint32_t percent) { speedPercent_ = percent; }
    uint32_t SpeedPercent() const { return speedPercent_; }
    // The colour clocks the reads since the last call took; 0 at speed 0.
    uint64_t TakeBusyClocks();

private:
    Result ReadBytes(uint64_t offset, uint32_t length, uint32_t data, const GuestMemory& memory);
    Result Scsi(uint32_t command, const GuestMemory& memory);
    // One SCSI command on `cdb`; fills up to `room` bytes of `out` and says how many.
    uint8_t ScsiCommand(const uint8_t* cdb, size_t cdbLength, uint8_t* out, uint32_t room, uint32_t& moved);
    uint32_t Toc(bool msf, uint8_t format, uint8_t track, uint8_t* out, uint32_t room) const;
    void Sense(uint8_t key, uint8_t asc, uint8_t ascq = 0);
    bool ReadSector(uint32_t lba, uint8_t* out);

    std::unique_ptr<core::DiscImage> disc_;
    std::string path_;
    uint32_t changes_ = 1;
    uint32_t readUnder_ = 0;  // the change count of the last read of a disc (0: none yet)
    bool emptySeen_ = false;  // the guest has asked the empty drive since the disc went
    bool attention_ = false;  // a change the next SCSI command reports
    std::array<uint8_t, 18> sense_{};
    uint64_t bytesRead_ = 0;
    uint64_t bytesTimed_ = 0;  // BytesRead() at the last TakeBusyClocks
    uint32_t speedPercent_ = 100;
};

}  // namespace vsl::builtin
