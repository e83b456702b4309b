#pragma once
// What the program does with boot blocks and validation on the active document, between the
// database, the library and the three windows concerned (the boot block viewer, the block window's
// boot-block panel, the validation window): identifying a document's boot block and feeding the
// record to the windows, installing a library boot block, adding entries to the database from the
// block window's dialog and from the library, and the validate command.
//
// The application builds one after its windows, fills the host record and calls Wire once; it
// calls the event functions when a document becomes active or gets its identity, and Feed once a
// frame. UI thread only.

#include "core/bootblock/BootBlockInfo.h"
#include "core/bootblock/BootBlockLibrary.h"
#include "core/bootblock/BrainFile.h"
#include "core/validation/ValidationResult.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vsl::core {
class AdfHandler;
}

namespace vsl::ui {

class BlockEditorView;
class BootBlockView;
class ValidationView;

struct BootBlockHost {
    // The active disk document's image; null without one (or for a host folder). Must be set.
    std::function<core::AdfHandler*()> activeHandler;
    // The active document's stored boot-block identification; null without a document. Must be set.
    std::function<core::BootBlockInfo*()> activeBootBlock;
    // Shows a sentence in the program's error dialog. Empty: the sentence is only logged.
    std::function<void(const std::string& message)> showError;
    // After an install: the change map and the block-type map read the image again. Empty: nothing.
    std::function<void()> refreshBlockMaps;
};

class BootBlockWiring {
public:
    // Windows that are null are simply not fed.
    BootBlockWiring(core::BrainFile& brain, core::BootBlockLibrary& library, BootBlockView* viewer,
                    BlockEditorView* blockWindow, ValidationView* validation, BootBlockHost host);

    // Fills the windows' callbacks; once, after they exist.
    void Wire();
    // Once a frame before the windows draw: whether a mounted disk is active.
    void Feed();

    // A document became active (or none is): its blocks and stored identification go to the windows,
    // and the validation window drops the last disk's findings (it stays open: the owner validates the new one).
    void ActiveDocumentChanged();
    // The document's identity is final (after loading, after a floppy was read into it): identify its
    // boot block, store the record and show it everywhere.
    void IdentifyActiveDocument();
    // A disk-image document's identity is final (opened, downloaded, restored): its boot block is
    // identified into `stored`, logged ("VIRUS DETECTED: {}" as a warning, else "Bootblock
    // identified: {} ({})" when known) and shown in the viewer and the block window, whether or not
    // the document becomes active. True for a known virus: the caller raises the alert.
    bool IdentifyDocument(core::AdfHandler& image, core::BootBlockInfo& stored);
    // The main menu's "Boot Block Viewer": identify, feed the viewer and open it.
    void ShowViewer();
    // The viewer's "Install to Disk".
    void InstallBootBlock(const std::vector<uint8_t>& sector0, const std::vector<uint8_t>& sector1);
    // The block window's "Add to Brainfile" Save.
    void AddFromBlockWindow(const core::BootBlockInfo& draft);
    // The viewer's library add.
    void AddFromLibrary(const std::string& name, const std::vector<uint8_t>& block0,
                        const std::vector<uint8_t>& block1);
    // The validation window's Validate button.
    void ValidateDisk();

    // The names of the library's boot blocks, for the new-disk dialog.
    std::vector<std::string> BootBlockNames() const;

private:
    // Reads blocks 0 and 1 of the active disk; false when there is none or a read comes back empty.
    bool ReadBootBlocks(std::vector<uint8_t>& block0, std::vector<uint8_t>& block1) const;
    // Identifies, stores and shows; false without a readable active disk.
    bool Reidentify(bool feedBlockWindow);
    void ReportError(const std::string& message) const;

    core::BrainFile& brain;
    core::BootBlockLibrary& library;
    BootBlockView* viewer;
    BlockEditorView* blockWindow;
    ValidationView* validation;
    BootBlockHost host;
};

}  // namespace vsl::ui
