#pragma once
// Copies and moves entries (files and whole folder trees) from one open disk-image document into a
// directory of another, and pastes entries within one image. Free space is checked before anything is
// written; each top-level entry is copied all or nothing (a copy that fails part-way leaves nothing
// of itself behind); a copy whose name is taken in the destination gets a new name " (n)" within the
// 30-character limit; a move removes a source entry only after its copy succeeded. Only names,
// folder structure and file bytes are carried over.
//
// Entries are named by the numbers their file list shows (header blocks in a disk image). A transfer
// to or from a host folder is handed to the hostTransfer hook.
//
// The application owns one and fills its hooks once (Init). Threading: UI thread only.

#include "core/disk/DocumentTransferOps.h"
#include "core/disk/FileNode.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::core {

class AdfHandler;
class DiskDocument;

class DocumentTransfer {
public:
    void Init(DocumentTransferOps ops);

    // Copies (copy true) or moves the source document's entries into destinationDirectory (0: the
    // root) of destination. A copy within one image goes to PasteFiles. Returns how many entries were
    // copied.
    int TransferEntries(uint32_t sourceDocumentId, const std::vector<uint32_t>& headerBlocks, DiskDocument* destination,
                        uint32_t destinationDirectory, bool copy);
    // Copies entries of one image into a directory of another image or of the same one (beside
    // themselves, under new names). Returns how many were pasted.
    int PasteFiles(uint32_t sourceDocumentId, const std::vector<uint32_t>& headerBlocks, DiskDocument* destination,
                   uint32_t destinationDirectory);

    // Blocks the entry will take on the destination volume: a file its header, data and extension
    // blocks (1 when empty), a folder 1 plus its contents.
    static uint32_t RequiredBlocksForNode(const AdfHandler& destination, const FileNode& node);
    // name itself when free in the directory, else "stem (n).ext" for the first free n (1..99999),
    // the stem cut so the whole stays within 30 characters. Names compare as AmigaDOS compares them
    // (without case). name unchanged when every candidate is taken.
    static std::string MakeUniqueChildName(const AdfHandler& destination, uint32_t directory, const std::string& name);
    // The error box's text for the items of one transfer that did not arrive ("Paste failed for 2
    // item(s):" and one reason a line, the first five of them).
    static std::string FailureText(const std::string& operation, const std::vector<std::string>& reasons);
    // Copies one entry (a folder with everything below it) under name into directory, all or
    // nothing.
    static bool CopyNodeRecursive(const AdfHandler& source, const FileNode& node, AdfHandler& destination,
                                  uint32_t directory, const std::string& name);

private:
    // A move whose source and destination are the same image: each entry is moved, not copied.
    int MoveWithinImage(DiskDocument& document, const std::vector<uint32_t>& headerBlocks,
                        uint32_t destinationDirectory);

    DocumentTransferOps ops;
};

}  // namespace vsl::core
