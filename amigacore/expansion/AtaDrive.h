#pragma once
// One ATA (IDE) hard drive on a 16-bit IDE bus, backed by a hard-disk image (a raw image, plain or
// with a Rigid Disk Block, read and written through HardfileUnit).
//
// The host's side is the task file as a driver sees it: the data register (16 bits), error/feature,
// sector count, sector number (LBA bits 0-7), cylinder low and high (LBA 8-23), device/head (DEV,
// the LBA bit, LBA 24-27 or the head) and status/command, and the control block's alternate status
// and device control (nIEN, SRST). Both drives on a bus take every write to the task file; only the
// one whose position the DEV bit names answers reads and runs commands.
//
// Commands: READ SECTORS, WRITE SECTORS (with and without retries), READ MULTIPLE, WRITE MULTIPLE,
// SET MULTIPLE MODE (up to 16 sectors a block), IDENTIFY DEVICE, INITIALIZE DEVICE PARAMETERS, SET
// FEATURES (the PIO transfer modes, write cache and read look-ahead), READ VERIFY, SEEK,
// RECALIBRATE, EXECUTE DEVICE DIAGNOSTIC, CHECK POWER MODE, the idle and standby commands and FLUSH
// CACHE. Addresses are LBA28 or CHS of the current geometry. Every other command (LBA48, DMA, the
// packet commands) ends at once with ERR and ABRT in the error register, as a drive without them
// answers. A drive on a read-only image refuses a write command before its data phase: ERR, with
// ABRT and the write-protect bit (WP) in the error register.
//
// Timing: a command, and every data block after the first of a transfer, keeps the drive busy (BSY,
// with the task file closed to writes) until the bus's owner calls Complete (IdePort does it a
// while of emulated time later), as a drive is busy while its heads move; a SRST holds it busy
// while set. The interrupt (INTRQ) is raised where a real drive raises it, at that completion: at
// every data block of a read and of IDENTIFY, after every written block and at the end of a command
// without data; reading the status register or writing a command takes it back. nIEN keeps the
// line down while the request stays pending.
//
// Data order: the data register gives the image's bytes in the 68000's order (the first byte of a
// sector in bits 15-8), so a hard-disk image reads as it does on the drive board; IDENTIFY's words
// come out as the drive sends them on its bus, whose bytes the Amiga's IDE ports cross over.
//
// Threading: the emulation thread only.

#include "amigacore/expansion/HardfileUnit.h"
#include "amigacore/expansion/UaeConfigText.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vsl::builtin {

class AtaDrive {
public:
    // The task file's registers by their number on the bus (address lines DA0-DA2).
    enum Register : int {
        kData = 0,
        kError = 1,  // read; written: the features
        kSectorCount = 2,
        kSectorNumber = 3,
        kCylinderLow = 4,
        kCylinderHigh = 5,
        kDeviceHead = 6,
        kStatus = 7,  // read; written: the command
    };
    enum Status : uint8_t {
        kErr = 0x01,
        kDrq = 0x08,
        kDsc = 0x10,
        kDf = 0x20,
        kDrdy = 0x40,
        kBsy = 0x80,
    };
    enum ErrorBit : uint8_t {
        kAbrt = 0x04,
        kIdnf = 0x10,
        kUnc = 0x40,
        kWp = 0x40,  // for a write command: the medium is write-protected
    };
    enum Control : uint8_t { kNien = 0x02, kSrst = 0x04 };
    enum DeviceBits : uint8_t { kDev = 0x10, kLba = 0x40 };
    static constexpr unsigned kMaxMultiple = 16;
    static constexpr uint32_t kSectorBytes = 512;
    // The 40 characters of IDENTIFY's model field.
    static constexpr const char* kModel = "VISLANTO ATA HARD-DISK IMAGE";

    // The drive at `position` (0: device 0, the master; 1: device 1) on the image of `spec`; false with
    // `error` filled when the image cannot be used.
    bool Open(const DriveSpec& spec, unsigned position, std::string& error);
    unsigned Position() const { return position_; }
    const DriveSpec& Spec() const { return spec_; }
    const HardfileUnit& Image() const { return image_; }
    uint32_t Sectors() const { return sectors_; }
    // The default geometry IDENTIFY gives (cylinders, heads, sectors per track).
    uint16_t Cylinders() const { return cylinders_; }
    uint16_t Heads() const { return heads_; }
    uint16_t SectorsPerTrack() const { return sectorsPerTrack_; }

    // The bus reset (power-on, the reset line): every register as after power-on.
    void Reset();

    // The task file as the bus reaches it. A read of a register other than the data register from a
    // drive that is not selected is the caller's to answer (this drive's is not on the bus then).
    bool Selected() const { return ((deviceHead_ & kDev) ? 1u : 0u) == position_; }
    uint8_t Read(int reg);
    void Write(int reg, uint8_t value);
    uint16_t ReadData();
    void WriteData(uint16_t value);
    uint8_t AlternateStatus() const { return status_; }
    void WriteControl(uint8_t value);
    // Whether the drive is busy with a step that Complete ends, and ends it: its status and interrupt.
    bool Working() const { return working_; }
    void Complete();
    // The INTRQ line: a pending request of the selected drive while nIEN is clear.
    bool Interrupt() const { return interruptPending_ && Selected() && !(control_ & kNien); }

    // Bytes moved since the drive was opened, for the activity lights.
    uint64_t BytesRead() const { return image_.BytesRead(); }
    uint64_t BytesWritten() const { return image_.BytesWritten(); }

    // Everything a save state keeps of the drive, visited as (name, field) pairs: the registers, the
    // command in progress and its data block.
    template <typename Visitor>
    void VisitFields(Visitor&& visit)
    {
        visit("ERROR", error_);
        visit("FEATURES", features_);
        visit("SECTORCOUNT", sectorCount_);
        visit("SECTORNUMBER", sectorNumber_);
        visit("CYLINDERLOW", cylinderLow_);
        visit("CYLINDERHIGH", cylinderHigh_);
        visit("DEVICEHEAD", deviceHead_);
        visit("STATUS", status_);
        visit("CONTROL", control_);
        visit("COMMAND", command_);
        visit("INTRQ", interruptPending_);
        visit("MULTIPLE", multiple_);
        visit("HEADS", currentHeads_);
        visit("SECTORSPERTRACK", currentSectors_);
        visit("NEXTSECTOR", next_);
        visit("LEFT", left_);
        visit("BLOCKBYTES", blockBytes_);
        visit("DATAAT", dataAt_);
        visit("PERBLOCK", perBlock_);
        visit("WRITING", writing_);
        visit("WORKING", working_);
        visit("AFTERSTATUS", after_);
        visit("AFTERINTRQ", afterInterrupt_);
    }
    // The data block in transfer (kMaxMultiple sectors).
    std::vector<uint8_t>& Block() { return block_; }
    // Whether the data phase lies inside the block: its length at most the block's and the next byte a
    // word's first (past the end once the phase is over). Always so for the registers the drive sets
    // itself; registers loaded from a damaged save state may not be.
    bool DataPhaseFits() const { return blockBytes_ <= block_.size() && dataAt_ % 2 == 0; }

private:
    void Execute(uint8_t command);
    // Goes busy until Complete, which then shows `status` (and raises INTRQ when `interrupt`).
    void Later(uint8_t status, bool interrupt);
    void Finish(uint8_t error);  // a command's end: DRDY|DSC, ERR with `error` when not 0
    void Abort() { Finish(kAbrt); }
    // The sector the task file addresses (LBA28 or CHS of the current geometry); false when CHS
    // names a place outside it.
    bool Address(uint32_t& lba) const;
    void SetAddress(uint32_t lba);
    // Starts READ/WRITE SECTORS or MULTIPLE: `perBlock` sectors a data block.
    void StartTransfer(bool write, uint32_t perBlock);
    // Reads the next block of a read into the buffer and offers it (DRQ, INTRQ); ends the command
    // in error when the image cannot be read.
    void LoadBlock();
    // Writes the block the host filled to the image and asks for the next one or ends the command.
    void StoreBlock();
    void FillIdentify();
    // The task file as a reset or EXECUTE DEVICE DIAGNOSTIC leaves it: the ATA signature.
    void Signature();
    // Moves `count` sectors at `lba` between the image and the buffer.
    bool Move(bool write, uint32_t lba, uint32_t count);

    DriveSpec spec_;
    HardfileUnit image_;
    unsigned position_ = 0;
    uint32_t sectors_ = 0;
    uint16_t cylinders_ = 0, heads_ = 0, sectorsPerTrack_ = 0;

    uint8_t error_ = 0, features_ = 0, sectorCount_ = 0, sectorNumber_ = 0, cylinderLow_ = 0, cylinderHigh_ = 0;
    uint8_t deviceHead_ = 0, status_ = 0, control_ = 0, command_ = 0;
    bool interruptPending_ = false;
    uint8_t multiple_ = 0;  // sectors a block of READ/WRITE MULTIPLE (0: the mode is off)
    uint8_t currentHeads_ = 0, currentSectors_ = 0;
    uint32_t next_ = 0;        // the next sector of the command in progress
    uint32_t left_ = 0;        // sectors still to move after the block in the buffer
    uint32_t blockBytes_ = 0;  // bytes of the block in the buffer (0: no data phase)
    uint32_t dataAt_ = 0;      // the next byte of it the data register moves
    uint32_t perBlock_ = 1;    // sectors a data block of the command in progress
    bool writing_ = false;     // its data goes to the drive
    bool working_ = false;     // busy until Complete
    uint8_t after_ = 0;        // the status Complete shows
    bool afterInterrupt_ = false;
    std::vector<uint8_t> block_ = std::vector<uint8_t>(kMaxMultiple * kSectorBytes);
};

}  // namespace vsl::builtin
