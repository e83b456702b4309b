#pragma once
// The core's own Zorro II expansion board that brings the configured hard drives into the machine.
//
// Unconfigured it answers autoconfig reads at $E80000 (64 KiB, our manufacturer and product numbers,
// a DiagArea at $1000); expansion.library gives it a base address (normally $E90000), copies its ROM
// (drives.s, assembled at build time) into RAM and runs it. From then on the ROM's code talks to the
// host through four registers, each written with the guest address of a request the host completes
// before the write returns:
//   $80  an IORequest of vslhd.device (a trackdisk-style command on a hard-disk image)
//   $84  an IORequest being opened (the unit is checked)
//   $88  a mount buffer: the host describes DOS device n (MakeDosNode's parameters, boot priority)
//   $8C  a host-folder handler's request: one DOS packet to answer
// The guest never waits on the host: every request is answered at once, an unusable one with an
// error code. A reset takes the board back to its unconfigured state.
//
// Threading: the emulation thread only.

#include "amigacore/expansion/CdUnit.h"
#include "amigacore/expansion/GuestMemory.h"
#include "amigacore/expansion/HardfileUnit.h"
#include "amigacore/expansion/HostFolderUnit.h"
#include "amigacore/expansion/UaeConfigText.h"
#include "amigacore/state/StateChunks.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vsl::builtin {

class DriveBoard {
public:
    static constexpr uint32_t kConfigBase = 0xE80000;
    static constexpr uint32_t kSize = 0x10000;
    static constexpr uint32_t kRomOffset = 0x1000;
    static constexpr uint16_t kManufacturer = 0x13B2;
    static constexpr uint8_t kProduct = 0x56;

    // Opens every drive; the ones that cannot be used are left out with a sentence in `problems`.
    DriveBoard(const std::vector<DriveSpec>& drives, GuestMemory memory, std::vector<std::string>& problems);
    ~DriveBoard();

    // A drive the board left out: its device ("DH1") and the sentence that says why.
    struct Refusal {
        std::string device, reason;
    };
    const std::vector<Refusal>& Refusals() const { return refusals_; }

    // Fits the CD drive CD0 (exec unit kCdUnit) with the image in it (empty: the drive is empty); an
    // image that cannot be read leaves the drive empty, with a sentence in `problems`.
    static constexpr uint32_t kCdUnit = 64;
    // The peer's boot priority for its CD drive: a disc boots a machine without a floppy or a
    // bootable hard drive.
    static constexpr int kCdBootPriority = -127;
    void FitCdDrive(const std::string& image, std::vector<std::string>& problems);
    CdUnit* Cd() { return cd_.get(); }
    const CdUnit* Cd() const { return cd_.get(); }
    // The colour clocks the last register write's request held the bus for (a CD drive's read at its
    // speed); the machine charges them to the processor.
    uint64_t TakeBusyClocks() { return cd_ ? cd_->TakeBusyClocks() : 0; }

    bool Empty() const { return entries_.empty(); }
    const std::vector<MountEntry>& Entries() const { return entries_; }
    // The configuration of the n-th drive the board holds (n below DriveCount()).
    size_t DriveCount() const { return drives_.size(); }
    const DriveSpec& Spec(size_t n) const { return drives_[n].spec; }

    // Whether the board answers at this (24-bit) address now.
    bool Claims(uint32_t address) const;
    uint8_t Read8(uint32_t address);
    uint16_t Read16(uint32_t address);
    void Write8(uint32_t address, uint8_t value);
    void Write16(uint32_t address, uint16_t value);
    void Reset();
    uint32_t Base() const { return configured_ ? base_ : kConfigBase; }
    bool Configured() const { return configured_; }

    // Per configured drive (in configuration order): bytes read and written so far.
    struct Activity {
        std::string device;
        bool folder = false;
        bool mounted = false;  // a folder whose handler the guest has started
        uint64_t bytesRead = 0;
        uint64_t bytesWritten = 0;
        uint32_t refusedChanges = 0;  // a read-only folder's refusals of the guest's changes
    };
    std::vector<Activity> DriveActivity() const;

    // Save states. The board's part names the drives it was made with (as the configuration gave
    // them) and holds the board's registers, each host folder's handler state and each hard-disk
    // image's identity (its size and a hash of its bytes); the image's blocks are the user's file and
    // stay out of it. SaveState with a null board writes a board of no drives. A load goes in two
    // steps so that the machine can still refuse after the first: Prepare checks that this board has
    // the same drives (a null board has none), that each image still holds what it held at the save
    // (a state made before states kept the identities, `withImageIdentities` false, loads only without
    // images) and opens the guest's files again, answering false with a sentence otherwise; Apply
    // takes the prepared state over. With `foldersMayHaveMoved` a host folder counts as the same drive
    // at another place on the host (a run's temporary boot folder is named afresh in each run); what
    // the guest had open must still be found in it.
    struct Restore;
    static void SaveState(const DriveBoard* board, ChunkWriter& out);
    static bool Prepare(const DriveBoard* board, ChunkReader in, bool withImageIdentities, Restore& restore,
                        std::string& error, bool foldersMayHaveMoved = false);
    void Apply(Restore&& restore);
    // "DH0 (host folder /path, read-write)": a drive as a sentence names it.
    static std::string Describe(const DriveSpec& spec);

private:
    uint8_t AutoconfigNibble(uint32_t offset) const;
    void Command(uint32_t reg, uint32_t address);
    void PerformIo(uint32_t request);
    void OpenUnit(uint32_t request);
    void FillMount(uint32_t buffer);
    void AnswerPacket(uint32_t block);

    struct Drive {
        DriveSpec spec;
        std::unique_ptr<HardfileUnit> image;
        std::unique_ptr<HostFolderUnit> folder;
    };
    std::vector<Drive> drives_;
    std::vector<Refusal> refusals_;
    std::unique_ptr<CdUnit> cd_;
    std::vector<MountEntry> entries_;
    GuestMemory memory_;
    bool configured_ = false;
    bool shutUp_ = false;
    uint32_t base_ = 0;
    uint8_t baseLow_ = 0;
    uint16_t latch_ = 0;      // high word of a long register write
    uint16_t replyFlag_ = 0;  // what reading $80 answers

public:
    struct Restore {
        bool configured = false, shutUp = false;
        uint32_t base = 0;
        uint8_t baseLow = 0;
        uint16_t latch = 0, replyFlag = 0;
        std::vector<HostFolderUnit::Restore> folders;  // one per drive, empty for an image
    };
};

}  // namespace vsl::builtin
