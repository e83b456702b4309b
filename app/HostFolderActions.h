#pragma once
// What a host folder's file list asks of the folder itself: make a folder, rename, delete, move
// within the folder and import host files. Entries come as the node numbers of the tree the list
// shows; each is looked up in the document's number table when the action runs, and a number that
// is no longer there is passed over without a message (the tree was rebuilt meanwhile).
//
// Every failure is logged with the folder's own sentence; every action that got as far as the
// folder ends with a synchronous rescan and the rebuild hook, whether it succeeded or not, so the
// list shows what is really there. An import, which copies and flushes whole files, runs as a job of
// HostFolderJobs when one is given: the call returns at once and the rescan and rebuild follow
// when the job is done.
//
// UI thread only.

#include "app/HostFolderJobs.h"
#include "core/disk/DiskDocument.h"

#include <cstdint>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace vsl::core {

class HostFolderActions {
public:
    // Rebuilds the document's tree from its (rescanned) listing.
    using Rebuild = std::function<void(DiskDocument& document)>;
    using DeleteItem = std::pair<uint32_t, std::string>;           // parent folder, name
    using MoveItem = std::tuple<uint32_t, std::string, uint32_t>;  // source folder, name, destination

    // Each returns the folder's sentence when it refused (the user must see it: a name taken, a
    // read-only folder), empty when it was done or the entry is gone.
    static std::string CreateFolder(DiskDocument& document, uint32_t folder, const std::string& name,
                                    const Rebuild& rebuild);
    static std::string Rename(DiskDocument& document, uint32_t number, const std::string& newName,
                              const Rebuild& rebuild);
    // Only the named entries go, never the folders holding them.
    static void Delete(DiskDocument& document, const std::vector<DeleteItem>& items, const Rebuild& rebuild);
    static void Move(DiskDocument& document, const std::vector<MoveItem>& items, const Rebuild& rebuild);
    // Host files or folders copied into the folder; one failure does not stop the others. With
    // jobs, findDocument finds the document again when the job is done.
    static void Import(DiskDocument& document, uint32_t folder, const std::vector<std::string>& paths,
                       const Rebuild& rebuild, HostFolderJobs* jobs = nullptr,
                       const std::function<DiskDocument*(uint32_t id)>& findDocument = {});

    // A missing folder found again: the folder the user picked (in a dialog) is what the document
    // shows from now on, in the document's own mode (read-only stays read-only). The sentence when it
    // cannot be used (no folder there), and the document is left as it was.
    static std::string Locate(DiskDocument& document, const std::string& path);
    // Whether a folder found again differs, in its listing just made, from the fingerprint of the
    // session it was restored from; false for a folder that came from no session.
    static bool ChangedSinceSession(const DiskDocument& document);

    // The first entry of the installed listing in the folder with that name (bytes compared exactly).
    static const HostDirectoryEntry* FindChild(const DiskDocument& document, const DocumentEntryId& folder,
                                               const std::string& name);

private:
    static void Finish(DiskDocument& document, const Rebuild& rebuild);
};

}  // namespace vsl::core
