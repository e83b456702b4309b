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
// UI thread only, synchronous; outcomes go to the log and, for lack of space, to the error hook.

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
    };

    // Whether this class handles a transfer between the two (at least one is a host folder).
    static bool Handles(const DiskDocument& source, const DiskDocument& destination);

    // Returns the number of entries copied.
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
                         const DocumentEntryId* folderId, const std::string& name);
};

}  // namespace vsl::core
