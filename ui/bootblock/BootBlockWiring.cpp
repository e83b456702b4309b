/*
 * Joins the boot-block database, the library and the windows by handing the windows lambdas that
 * call back into one object, and by pushing identification results out to them. The active disk
 * and its stored record are asked of the host at each use and not kept here, so a switch of
 * document needs no update of this object. Most paths run through Reidentify, which reads blocks 0
 * and 1, overwrites the document's record and then shows it. Wire has to run before a window can
 * call back; windows passed as null are skipped throughout.
 */
#include "ui/bootblock/BootBlockWiring.h"

#include "app/services/Logger.h"
#include "core/bootblock/BootBlockActions.h"
#include "core/disk/AdfHandler.h"
#include "core/validation/DiskValidationCommand.h"
#include "ui/bootblock/BootBlockView.h"
#include "ui/disk/BlockEditorView.h"
#include "ui/validation/ValidationView.h"

namespace vsl::ui {

using core::Logger;
using core::LogLevel;

// The database and library are held by reference and the windows by plain pointer, so they all
// have to outlive this object; only the host record is owned.
BootBlockWiring::BootBlockWiring(core::BrainFile& brainFile, core::BootBlockLibrary& bootLibrary, BootBlockView* view,
                                 BlockEditorView* block, ValidationView* validationView, BootBlockHost hostRecord)
    : brain(brainFile), library(bootLibrary), viewer(view), blockWindow(block), validation(validationView),
      host(std::move(hostRecord))
{}

// The lambdas capture this, so the object must stay at its address for as long as the windows may
// call them. A copy or a moved object would leave the windows calling the old one.
void BootBlockWiring::Wire()
{
    if (viewer) {
        viewer->browser.bootBlockLibrary = &library;
        viewer->browser.identifyBootBlock = [this](const std::vector<uint8_t>& b0, const std::vector<uint8_t>& b1) {
            return brain.IdentifyBootBlock(b0, b1);
        };
        viewer->browser.findBrainEntry = [this](const std::string& name) { return brain.FindByName(name); };
        viewer->browser.installBootBlock = [this](const std::vector<uint8_t>& s0, const std::vector<uint8_t>& s1) {
            InstallBootBlock(s0, s1);
        };
        viewer->browser.addToBrainfile = [this](const std::string& name, const std::vector<uint8_t>& b0,
                                                const std::vector<uint8_t>& b1) { AddFromLibrary(name, b0, b1); };
        viewer->SetOnNavigate([this](uint32_t block) {
            if (blockWindow) blockWindow->GoToBlock(block);
        });
        viewer->browser.metadataDirty = true;
    }
    if (blockWindow)
        blockWindow->SetOnAddToBrainfile([this](const core::BootBlockInfo& draft) { AddFromBlockWindow(draft); });
    if (validation) {
        validation->onValidate = [this] { ValidateDisk(); };
        // The window is opened before it is moved, so a finding clicked while the block window is
        // closed still leads to a visible block.
        validation->onGoToBlock = [this](uint32_t block) {
            if (blockWindow) {
                blockWindow->Open();
                blockWindow->GoToBlock(block);
            }
        };
    }
}

// Asks the host afresh on each call, so a disk that is mounted or ejected without a change of
// document still reaches both flags.
void BootBlockWiring::Feed()
{
    core::AdfHandler* handler = host.activeHandler ? host.activeHandler() : nullptr;
    const bool mounted = handler && handler->IsMounted();
    if (viewer) viewer->browser.hasDisk = mounted;
    if (validation) validation->diskLoaded = mounted;
}

// The buffers count only when this returns true: if block 0 reads and block 1 comes back empty,
// block0 is already filled although the result is false.
bool BootBlockWiring::ReadBootBlocks(std::vector<uint8_t>& block0, std::vector<uint8_t>& block1) const
{
    core::AdfHandler* handler = host.activeHandler ? host.activeHandler() : nullptr;
    if (!handler || !handler->IsMounted()) return false;
    block0 = handler->ReadBlock(0);
    block1 = handler->ReadBlock(1);
    return !block0.empty() && !block1.empty();
}

// Nothing is changed before both blocks and the record are at hand, so a false result leaves the
// old identification and the windows as they were. After true, the host has just returned a
// non-null record, which AddFromBlockWindow relies on.
bool BootBlockWiring::Reidentify(bool feedBlockWindow)
{
    std::vector<uint8_t> block0, block1;
    core::BootBlockInfo* stored = host.activeBootBlock ? host.activeBootBlock() : nullptr;
    if (!ReadBootBlocks(block0, block1) || !stored) return false;
    *stored = brain.IdentifyBootBlock(block0, block1);
    if (viewer) {
        viewer->SetData(block0, block1);
        viewer->SetBootBlockInfo(*stored);
    }
    // The viewer's own opening passes false here and leaves the block window alone. Going to the
    // block it is already on keeps the user's place.
    if (feedBlockWindow && blockWindow) {
        blockWindow->SetBootBlockInfo(*stored);
        blockWindow->GoToBlock(blockWindow->GetCurrentBlock());
    }
    return true;
}

// Shows the record the document already carries and does not query the database again, unlike
// Reidentify.
void BootBlockWiring::ActiveDocumentChanged()
{
    std::vector<uint8_t> block0, block1;
    const core::BootBlockInfo* stored = host.activeBootBlock ? host.activeBootBlock() : nullptr;
    const bool disk = ReadBootBlocks(block0, block1);
    // Both conditions are needed: a record whose disk can't be read is replaced by an empty one,
    // so the windows never pair an old name with empty blocks.
    const core::BootBlockInfo info = stored && disk ? *stored : core::BootBlockInfo{};
    if (viewer) {
        viewer->SetData(disk ? block0 : std::vector<uint8_t>{}, disk ? block1 : std::vector<uint8_t>{});
        viewer->SetBootBlockInfo(info);
        viewer->browser.hasDisk = disk;
    }
    if (blockWindow) blockWindow->SetBootBlockInfo(info);
    // The validator stays open and follows the active document: the owner validates the new disk.
    // Until then it shows no findings, never the last disk's.
    if (validation) validation->SetResults(core::ValidationResult{});
}

void BootBlockWiring::IdentifyActiveDocument()
{
    Reidentify(true);
}

// Works on the image and record passed in, not on the host's active ones, because the document may
// not be active yet. False covers an unmounted image, an unreadable block and a boot block that is
// not a known virus; in the first two cases the stored record is left untouched.
bool BootBlockWiring::IdentifyDocument(core::AdfHandler& image, core::BootBlockInfo& stored)
{
    if (!image.IsMounted()) return false;
    const std::vector<uint8_t> block0 = image.ReadBlock(0);
    const std::vector<uint8_t> block1 = image.ReadBlock(1);
    if (block0.empty() || block1.empty()) return false;
    stored = brain.IdentifyBootBlock(block0, block1);
    // The virus test comes first, so a record that is both identified and a virus is logged once,
    // as the warning.
    if (stored.isVirus)
        Logger::Log(LogLevel::Warning, "VIRUS DETECTED: {}", stored.name);
    else if (stored.identified)
        Logger::Log(LogLevel::Info, "Bootblock identified: {} ({})", stored.name, stored.className);
    if (blockWindow) blockWindow->SetBootBlockInfo(stored);
    if (viewer) {
        viewer->SetData(block0, block1);
        viewer->SetBootBlockInfo(stored);
    }
    return stored.isVirus;
}

// The result of identifying is ignored on purpose of opening: the viewer also opens without a
// disk, where library boot blocks can still be looked at.
void BootBlockWiring::ShowViewer()
{
    Reidentify(false);
    if (viewer) viewer->Open();
}

// The message is passed as an argument and not as the format, so braces in it are printed as they
// stand.
void BootBlockWiring::ReportError(const std::string& message) const
{
    Logger::Log(LogLevel::Error, "{}", message);
    if (host.showError) host.showError(message);
}

void BootBlockWiring::InstallBootBlock(const std::vector<uint8_t>& sector0, const std::vector<uint8_t>& sector1)
{
    std::string error;
    if (!core::BootBlockActions::Install(host.activeHandler ? host.activeHandler() : nullptr, sector0, sector1,
                                         error)) {
        ReportError(error);
        return;
    }
    // Runs only after a successful install, since the stored record still describes the boot block
    // that was replaced. A failed install returns above with the record and windows unchanged.
    Reidentify(true);
    if (host.refreshBlockMaps) host.refreshBlockMaps();
    Logger::Log(LogLevel::Info, "Boot block installed onto loaded disk.");
}

// Three outcomes are told apart: a known entry ends here with nothing to refresh, a failed save is
// reported but carries on, and a saved entry carries on quietly.
void BootBlockWiring::AddFromBlockWindow(const core::BootBlockInfo& draft)
{
    std::string error;
    const auto outcome = core::BootBlockActions::AddFromDialog(brain, draft, error);
    if (outcome == core::BootBlockActions::AddOutcome::AlreadyKnown) return;
    if (outcome == core::BootBlockActions::AddOutcome::SaveFailed) ReportError(error);
    if (viewer) viewer->browser.metadataDirty = true;
    // The entry is known in memory either way: the disk is identified with it now.
    if (Reidentify(true)) {
        // The callback needs no test here, because Reidentify returns true only after calling it
        // and getting a record.
        const core::BootBlockInfo* stored = host.activeBootBlock();
        Logger::Log(LogLevel::Info, "Bootblock re-identified: {}", stored ? stored->name : std::string());
    }
}

// Only a failed save is reported; an entry the database already knows passes without a message.
void BootBlockWiring::AddFromLibrary(const std::string& name, const std::vector<uint8_t>& block0,
                                     const std::vector<uint8_t>& block1)
{
    std::string error;
    if (core::BootBlockActions::AddFromLibrary(brain, name, block0, block1, error) ==
        core::BootBlockActions::AddOutcome::SaveFailed)
        ReportError(error);
}

void BootBlockWiring::ValidateDisk()
{
    core::AdfHandler* handler = host.activeHandler ? host.activeHandler() : nullptr;
    const core::BootBlockInfo* stored = host.activeBootBlock ? host.activeBootBlock() : nullptr;
    core::ValidationResult result;
    std::string error;
    // Without a disk or a record, the command still gets a null handler or an empty record, and
    // its error text is what the user sees. On failure the window keeps its earlier findings and
    // is not opened.
    if (!core::DiskValidationCommand::Run(handler, stored ? *stored : core::BootBlockInfo{}, result, error)) {
        if (host.showError) host.showError(error);
        return;
    }
    if (validation) {
        validation->SetResults(result);
        validation->Open();
    }
}

// Returns copies in library order, so the list stays valid if the library changes afterwards.
std::vector<std::string> BootBlockWiring::BootBlockNames() const
{
    std::vector<std::string> names;
    for (const core::BootBlockEntry& entry : library.entries) names.push_back(entry.name);
    return names;
}

}  // namespace vsl::ui
