#pragma once
// Offers the trainer made for a disk once the disk has been identified: it looks in the trainer folder
// (TrainerFile::FindForMedia: the file named after the MD5, then one naming the MD5, then one of the
// same TOSEC title group) and, only when the lock store holds no locks at all, loads the trainer's
// entries switched off and without ids, for the user to review and switch on. When locks are set it
// only reports that a trainer exists, so the user's own locks are never replaced behind their back.
// Each document is looked up once; a document whose MD5 is not known yet is looked up when it is.
//
// UI thread only, like the lock store.

#include "core/debug/MemoryLocks.h"
#include "core/debug/TrainerFile.h"

#include <cstdint>
#include <set>
#include <string>

namespace vsl::core {

class TrainerDiscovery {
public:
    // What one look-up found and did; `line` is the sentence for the log, empty when nothing was found.
    struct Report {
        bool found = false;
        bool loaded = false;
        bool failed = false;  // found, but the file could not be read: the store is unchanged
        std::string path;
        TrainerMatch match = TrainerMatch::None;
        std::string line;
    };

    // The folder is "trainers" beside the program (relative to the working folder) unless given.
    explicit TrainerDiscovery(std::string folder = "trainers") : m_folder(std::move(folder)) {}

    // The document's disk was identified with this MD5 (empty: not known yet) and TOSEC title group.
    Report DiskIdentified(uint32_t documentId, const std::string& md5, const std::string& titleGroupId,
                          MemoryLocks& locks);

private:
    std::string m_folder;
    std::set<uint32_t> m_checked;
};

}  // namespace vsl::core
