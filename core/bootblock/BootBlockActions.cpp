/*
 * Puts boot blocks onto disks and records them in the database. Both disk routes end in the
 * Install that takes a block writer, which does the checks and the undo; both database routes end
 * in AddAndSave, which saves only after an entry was really added.
 */
#include "core/bootblock/BootBlockActions.h"

#include "app/services/Logger.h"
#include "core/bootblock/BootBlockLibrary.h"
#include "core/bootblock/StandardBootBlock.h"

namespace vsl::core {
namespace {

constexpr size_t kSectorBytes = 512;

BootBlockActions::AddOutcome AddAndSave(BrainFile& brain, const BootBlockInfo& info, std::string& error)
{
    // A refused entry returns before the save, with error untouched. When the save fails, the
    // entry just added is not taken out of brain again here.
    if (!brain.AddEntry(info)) return BootBlockActions::AddOutcome::AlreadyKnown;
    if (!brain.SaveDatabase("", error)) return BootBlockActions::AddOutcome::SaveFailed;
    return BootBlockActions::AddOutcome::Added;
}

}  // namespace

bool BootBlockActions::Install(AdfHandler* handler, const std::vector<uint8_t>& sector0,
                               const std::vector<uint8_t>& sector1, std::string& error)
{
    // The handler may still be null here: the lambda only uses it when called, which happens after
    // the other overload has checked it.
    return Install(handler, sector0, sector1, error, [handler](uint32_t block, const std::vector<uint8_t>& data) {
        return handler->WriteBlock(block, data);
    });
}

bool BootBlockActions::Install(AdfHandler* handler, const std::vector<uint8_t>& sector0,
                               const std::vector<uint8_t>& sector1, std::string& error, const BlockWriter& writeBlock)
{
    if (!handler || !handler->IsMounted()) {
        error = "No disk is currently loaded.";
        return false;
    }
    if (sector0.size() != kSectorBytes || sector1.size() != kSectorBytes) {
        error = "Invalid boot block data.";
        return false;
    }
    // Block 0's bytes and its modified state must be taken before the first write, as both are
    // needed to undo it. A block already modified gets those bytes written back, which keeps the
    // earlier unsaved change; an unmodified one is reverted, so that it does not end up marked as
    // changed.
    const std::vector<uint8_t> old0 = handler->ReadBlock(0);
    const bool wasModified = handler->IsBlockModified(0);
    if (handler->IsWriteProtected() || old0.size() != kSectorBytes || !writeBlock(0, sector0)) {
        error = "Failed to write boot block.";
        return false;
    }
    if (!writeBlock(1, sector1)) {
        // Half a boot block is worse than the old one: put block 0 back as it was.
        const bool restored = wasModified ? handler->WriteBlock(0, old0) : handler->RevertBlock(0);
        if (!restored)
            Logger::Log(LogLevel::Error, "Boot block install: block 0 could not be restored after block 1 failed");
        error = "Failed to write boot block.";
        return false;
    }
    // Reached only once both blocks are written, since block types worked out earlier may no
    // longer fit the new contents.
    handler->InvalidateBlockTypesCache();
    return true;
}

bool BootBlockActions::InstallStandard(AdfHandler* handler, std::string& error)
{
    // Install makes the same check, but block 0 is read before Install is called.
    if (handler == nullptr || !handler->IsMounted()) {
        error = "No disk is currently loaded.";
        return false;
    }
    // Half the block count is the root block: 1760 blocks on a double-density floppy give 880.
    const std::vector<uint8_t> boot = StandardBootBlockFor(handler->ReadBlock(0), handler->GetTotalBlocks() / 2);
    if (boot.empty()) {
        error = "The disk is not formatted for AmigaDOS, so it cannot be made bootable.";
        return false;
    }
    return Install(handler, std::vector<uint8_t>(boot.begin(), boot.begin() + 512),
                   std::vector<uint8_t>(boot.begin() + 512, boot.end()), error);
}

BootBlockActions::AddOutcome BootBlockActions::AddFromDialog(BrainFile& brain, const BootBlockInfo& draft,
                                                             std::string& error)
{
    return AddAndSave(brain, draft, error);
}

BootBlockActions::AddOutcome BootBlockActions::AddFromLibrary(BrainFile& brain, const std::string& name,
                                                              const std::vector<uint8_t>& block0,
                                                              const std::vector<uint8_t>& block1, std::string& error)
{
    BootBlockInfo info = brain.IdentifyBootBlock(block0, block1);
    // Only an unidentified block has its flag guessed from the first three bytes; the size test
    // comes first so that a short block is not read past its end. Name and file are then set for
    // known and unknown blocks alike.
    if (!info.identified)
        info.bootable = block0.size() >= 3 && block0[0] == 'D' && block0[1] == 'O' && block0[2] == 'S';
    info.name = name;
    info.file = "bootblocks/" + BootBlockLibrary::SanitizeName(name) + ".bin";
    return AddAndSave(brain, info, error);
}

}  // namespace vsl::core
