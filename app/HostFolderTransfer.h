#pragma once
// Copying and moving entries between a host folder and another document (a disk image or another
// host folder), for the file lists' drag and paste gestures. Entries are named by the numbers the
// source's file list shows: header blocks in a disk image, node numbers in a host folder.
//
// A transfer copies each entry, folders with everything below them, under a name not yet taken in
// the destination folder ("Readme" -> "Readme (1)", "Picture.iff" -> "Picture (1).iff"); a move then
// removes each source entry whose whole copy succeeded. Only names, the folder structure and the
// files' bytes are carried over. A disk-image destination is checked for space first and nothing is
// written when the entries do not fit; a read-only host folder refuses the whole transfer.
//
// A copy into a host folder runs as a job of HostFolderJobs (when the hooks give one): the names,
// the refusals and the bytes of image files are settled on the UI thread, the files are written on
// the task queue, and the rest (the source entries a move removes from an image, the lists'
// refresh, the failure box, the log line) follows on the UI thread when the job is done. Copies
// into an image stay inside the call: they write memory, not the host's disk.
//
// UI thread only; outcomes go to the log and, for lack of space or failed entries, to the error hook.

#include "app/HostFolderJobs.h"
#include "core/disk/DiskDocument.h"
#include "core/disk/FileNode.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vsl::core {

class HostFolderTransfer {
public:
    struct Hooks {
        std::function<void(const std::string& message)> showError;
        // After a change: a disk image's views, a host folder's tree (already rescanned).
        std::function<void(DiskDocument* document)> imageChanged;
        std::function<void(DiskDocument* document)> hostChanged;
        // The tree a host folder's file list shows (its node numbers are the ones gestures carry);
        // null when it shows none.
        std::function<const FileNode*(DiskDocument* document)> hostTree;
        // Where a copy into a host folder runs, and how its UI half finds the documents again;
        // without jobs the copy is written inside the call.
        HostFolderJobs* jobs = nullptr;
        std::function<DiskDocument*(uint32_t id)> findDocument;
    };

    // Whether this class handles a transfer between the two (at least one is a host folder).
    static bool Handles(const DiskDocument& source, const DiskDocument& destination);

    // Returns the number of entries copied; for a copy handed to the task queue, the number of
    // entries it was given (what became of them follows in the log and the error box).
    static int Transfer(DiskDocument& source, const std::vector<uint32_t>& numbers, DiskDocument& destination,
                        uint32_t destinationFolder, bool copy, const Hooks& hooks);

    // A name for an entry in the destination folder that no entry there has yet. A host folder
    // counts names as taken without regard to ASCII case (the folder may be mounted in the emulated
    // machine, whose file system ignores case); a disk image asks its file system and keeps names
    // within 30 characters.
    static std::string MakeUniqueChildName(DiskDocument& destination, uint32_t folder, const std::string& name);

    // Blocks the node needs on the image: a file its header, data and extension blocks, a folder
    // one block plus its contents.
    static uint64_t RequiredBlocks(const AdfHandler& image, const FileNode& node);

private:
    static bool CopyNode(DiskDocument& source, const FileNode& node, DiskDocument& destination, uint32_t folder,
                         const std::string& name);
    static int TransferIntoHost(DiskDocument& source, std::vector<FileNode> nodes, DiskDocument& destination,
                                uint32_t destinationFolder, bool copy, const Hooks& hooks);
};

}  // namespace vsl::core
