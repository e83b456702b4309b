#pragma once
// Save states of the whole machine: the CPU, every chip through its field list, the picture built so
// far, all RAM, the drives with their disks and head positions, the keyboard and the ports, and the
// hard-drive board with the drives it was made with and its host folders' handler state. The bytes
// use the chunk container of StateChunks.h; besides the core's own chunks it carries the custom
// registers as "CHIP", "SPR0"-"SPR7" and "AUD0"-"AUD3" and the RAM images as "CRAM", "BRAM" and
// "FRAM", where outside readers look for them.
//
// A state names the core version that made it and its own length; Load refuses a state of another
// version, one cut short, one for different memory sizes or other hard drives, one made while a
// hard-disk image held other contents than it holds now, one whose open host files cannot be opened
// again, or one whose chunks do not fit, with a sentence, and leaves the machine untouched when it
// refuses.
//
// Threading: the thread that runs the machine.

#include "amigacore/state/StateChunks.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vsl::builtin {

class Machine;

class MachineState {
public:
    // Replaces `out` with the state of the machine.
    static void Save(Machine& machine, const std::string& coreVersion, std::vector<uint8_t>& out);
    // The large blocks of a state, by the number its holes carry.
    enum Block : int {
        kBlockChip = 0,
        kBlockSlow,
        kBlockFast,
        kBlockRanger,
        kBlockDrive0,  // DF0's disk image; DF1-DF3 follow
        kBlockCount = kBlockDrive0 + 4,
        kBlockPicture = -1,       // the bitplane bits of the picture being built
        kBlockShownPicture = -2,  // those of the picture shown (the frame that last ended)
    };
    static bool IsPicture(int block) { return block == kBlockPicture || block == kBlockShownPicture; }
    // The same state as Save, with the RAM and disk images and the pictures' bits left out of `head`
    // and listed in `holes`
    // (ChunkWriter::Hole), so that a copy kept of the last state can take only what changed in them.
    static void SaveHead(Machine& machine, const std::string& coreVersion, std::vector<uint8_t>& head,
                         std::vector<ChunkWriter::Hole>& holes);
    // What a load may leave as it is, because the machine holds there what the state holds: the RAM
    // outside the blocks marked in `blocks` (4 KiB blocks of the 24-bit address space, as
    // Machine::WrittenBlocks, a mirror of chip RAM counting for it), and the image of each drive whose
    // count of changes is still the one in `imageChanges` (Machine::kDrives of them), and with
    // `shownPicture` the picture shown (its bits, layers and colour writes). The blocks copied count as
    // written; with no such knowledge all RAM is copied and counts as written. With `buildingKept` the
    // state is a copy of this machine's frame in progress made when its clock read `buildingClock`
    // (BuildingClock): only the lines changed since are copied back.
    struct Unchanged {
        const uint8_t* blocks = nullptr;
        const uint64_t* imageChanges = nullptr;
        bool shownPicture = false;
        bool buildingKept = false;
        uint64_t buildingClock = 0;
    };
    // foldersMayHaveMoved: see DriveBoard::Prepare.
    static bool Load(Machine& machine, const std::string& coreVersion, const uint8_t* data, size_t size,
                     std::string& error, const Unchanged* unchanged = nullptr, bool foldersMayHaveMoved = false);

    // FNV-1a 64 over the RAM of the machine (chip, slow, fast and the RAM at $A80000), each region
    // preceded by its base and size as 8 little-endian bytes each.
    static uint64_t RamDigest(Machine& machine);
    // Whether the machine stands at the very start of a frame (not stopped part-way through one).
    static bool AtFrameStart(const Machine& machine);
    // How many times the machine replaced its shown picture itself (Compositor::ShownChanges).
    static uint64_t ShownPictureChanges(const Machine& machine);
    // The clock of the machine's frame in progress (Compositor::BuildingClock).
    static uint64_t BuildingClock(const Machine& machine);

private:
    static void SaveTo(Machine& machine, const std::string& coreVersion, std::vector<uint8_t>& out,
                       std::vector<ChunkWriter::Hole>* holes);
    static void LoadChipFields(Machine& machine, const uint8_t* data, size_t size);
    struct Parts;  // the field lists of the machine's parts that live outside a chip's own list
};

}  // namespace vsl::builtin
