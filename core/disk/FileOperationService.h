#pragma once
// The file and block operations of one mounted disk document: new folder, delete, scrub, export to a
// host folder, import host files and folders, clear a block, save blocks or one file to a host file,
// write a host file over consecutive blocks. Each operation that changes the volume either completes
// or leaves the image byte for byte as it was; every refusal is logged and, where the user must see
// it, handed to onError. Write protection is the handler's to refuse.
//
// The operations named after what the user does (ExportFiles, ImportFiles, SaveBlocks, ...) first ask
// for host paths through `chooser`; the ...To / ...From / ImportPaths forms take the paths directly
// and report success. An answer that arrives after the list was rebuilt is checked against the
// volume first: an entry whose header block now holds a different entry is left alone.
//
// Owned by its document (one per mounted document); the handler must outlive it.
// Threading: UI thread only; the chooser's answer is expected on the UI thread too.

#include "core/disk/AdfHandler.h"
#include "core/disk/FileNode.h"
#include "core/disk/HostPathChooser.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace vsl::core {

class FileOperationService {
public:
    using EntryList = std::vector<std::pair<uint32_t, std::string>>;

    explicit FileOperationService(AdfHandler& handler);
    ~FileOperationService();
    FileOperationService(const FileOperationService&) = delete;
    FileOperationService& operator=(const FileOperationService&) = delete;

    // After a change: the owner rebuilds the document's views. keepBlock true: the block window
    // stays on its block (import, scrub, clear, insert); false: it returns to the document's
    // remembered block (new folder, delete). Empty: nothing is refreshed.
    std::function<void(bool keepBlock)> onChanged;
    // A sentence (or a few lines) the user must see, for the error box. Empty: only logged.
    std::function<void(const std::string& message)> onError;
    // A sentence saying what a finished export or file save wrote and where, for the document's
    // window. Empty: only logged.
    std::function<void(const std::string& message)> onReport;
    // Asks for host paths. Empty: every request counts as cancelled.
    HostPathChooser chooser;

    // Directory 0 is the root. Logs "Created directory: {}" or "Failed to create directory: {}"; a
    // refusal (a name taken, no room) also goes to onError with the volume's reason.
    bool CreateDirectory(uint32_t parentBlock, const std::string& name);
    // Pairs of (directory holding the entry, entry name); folders go with everything in them. Every
    // item is tried; returns how many went. The volume's sentences for those that did not go to onError.
    int DeleteFiles(const EntryList& entries);
    // Pairs of (the entry's own header block, its name, for the log). Returns how many were scrubbed;
    // the sentences for those that were not go to onError.
    int ScrubFiles(const EntryList& entries);

    // Asks for a folder, then ExportFilesTo.
    void ExportFiles(const std::vector<FileNode>& nodes);
    // Files and whole folders into an existing or new host folder. Amiga names the host cannot hold
    // become safe names inside the folder; existing host files are never overwritten (a clash gets a
    // numbered name). Every error is counted and reported (the first five in onError).
    AdfHandler::ExportResult ExportFilesTo(const std::vector<FileNode>& nodes, const std::string& hostFolder);

    // Asks for host files (ImportFiles) or one host folder (ImportFolder), then ImportPaths.
    void ImportFiles(uint32_t parentBlock);
    void ImportFolder(uint32_t parentBlock);
    // Host files and folders (folders with everything below them) into a directory of the volume, all
    // or nothing: too little free space refuses the whole import with the not-enough-space message;
    // a name AmigaDOS cannot hold, an unreadable file or a write failure undoes everything imported
    // by this call. Symbolic links on the host are skipped.
    bool ImportPaths(uint32_t parentBlock, const std::vector<std::string>& hostPaths);

    // Writes zeros over one block.
    bool ClearBlock(uint32_t block);
    // Asks for a file name ("blocks.bin"), then SaveBlocksTo.
    void SaveBlocks(const std::set<uint32_t>& blocks);
    // The blocks in ascending order into one host file, written through a temporary file and a
    // rename, so an existing file is replaced only once the new one is whole.
    bool SaveBlocksTo(const std::set<uint32_t>& blocks, const std::string& hostPath);
    // Asks for one host file, then InsertBinaryFrom.
    void InsertBinary(uint32_t startBlock);
    // The file's bytes over blocks startBlock.., the last one zero-padded; refused when empty or when
    // it does not fit before the end of the volume; a failed write puts back the blocks written.
    bool InsertBinaryFrom(uint32_t startBlock, const std::string& hostPath);

    // One file's bytes to a host file chosen by the user (suggested: its Amiga name made safe).
    void SaveFile(uint32_t headerBlock, const std::string& name);
    // Through a temporary file beside the target and a rename: an existing file keeps its old bytes
    // until the new ones are safely written.
    bool SaveFileTo(uint32_t headerBlock, const std::string& hostPath);

private:
    void AskToImport(uint32_t parentBlock, HostPathRequest::Kind kind);
    void Ask(const HostPathRequest& request, const char* word, std::function<void(const HostPathAnswer&)> then);
    void Report(const std::string& message) const;
    void ReportError(const std::string& message) const;
    // The sentences of refused entries as one message, a long list cut short.
    static std::string RefusalsText(const std::vector<std::string>& refusals);
    void Changed(bool keepBlock) const;
    // Whether block still holds the entry the caller saw (same name and kind); 0 is the root.
    bool StillTheSameEntry(uint32_t block, const std::string& name, bool isDirectory) const;

    AdfHandler& handler;
    // Shared with pending chooser answers, which do nothing once the service is gone.
    std::shared_ptr<bool> alive;
};

}  // namespace vsl::core
