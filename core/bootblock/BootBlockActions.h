#pragma once
// What the application does with boot blocks on a document and in the database: installing a boot
// block onto a disk (both blocks or neither) and registering a boot block in the database (from the
// block window's dialog or from the library), saving the database after an add.
//
// Threading: UI thread only.

#include "core/bootblock/BootBlockInfo.h"
#include "core/bootblock/BrainFile.h"
#include "core/disk/AdfHandler.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vsl::core {

class BootBlockActions {
public:
    enum class AddOutcome { Added, AlreadyKnown, SaveFailed };

    // Writes sector 0 to block 0 and sector 1 to block 1. Refused, with error set and the disk as it
    // was, without a mounted disk ("No disk is currently loaded."), unless both sectors are 512 bytes
    // ("Invalid boot block data."), or when a write fails ("Failed to write boot block."): a failed
    // second write puts block 0 back as it was.
    static bool Install(AdfHandler* handler, const std::vector<uint8_t>& sector0, const std::vector<uint8_t>& sector1,
                        std::string& error);
    // The same with the block writes going through writeBlock (normally the handler's WriteBlock).
    using BlockWriter = std::function<bool(uint32_t block, const std::vector<uint8_t>& data)>;
    static bool Install(AdfHandler* handler, const std::vector<uint8_t>& sector0, const std::vector<uint8_t>& sector1,
                        std::string& error, const BlockWriter& writeBlock);

    // Writes the standard boot block onto a mounted floppy image, keeping the DOS type its block 0
    // holds and naming the middle block as the root; refused as Install is, and with "The disk is not
    // formatted for AmigaDOS, so it cannot be made bootable." when block 0 has no "DOS" mark.
    static bool InstallStandard(AdfHandler* handler, std::string& error);

    // The block window's "Add to Brainfile": the record as the dialog left it.
    static AddOutcome AddFromDialog(BrainFile& brain, const BootBlockInfo& draft, std::string& error);

    // A boot block just saved to the library under name: identified first, so a known one keeps its
    // class, notes and flags; an unknown one boots when block 0 begins with "DOS". Its file is
    // "bootblocks/" + the sanitised name + ".bin".
    static AddOutcome AddFromLibrary(BrainFile& brain, const std::string& name, const std::vector<uint8_t>& block0,
                                     const std::vector<uint8_t>& block1, std::string& error);
};

}  // namespace vsl::core
