#pragma once
// The volume summary a host folder's file list shows: its name, "Host Directory" as its file
// system, the capacity and free space of the host volume that holds it, its read-only mode, and
// the state of the emulated hard drive it is attached to.
//
// Threading: any thread; the caller passes what the UI thread knows of the drive.

#include "core/disk/DiskInfo.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace vsl::core {

class HostFolderSummary {
public:
    // The drive a folder is attached to, as the running machine's host-mount service sees it.
    struct Drive {
        std::string name;         // "DH0" or "DH1"
        int32_t state = 0;        // the drive's runtime state (2 restart pending ... 5 failed)
        bool sameFolder = false;  // the service has the drive configured with this very folder
        uint64_t reads = 0;       // counters and recent activity: taken only for sameFolder
        uint64_t writes = 0;
        int32_t activity = 0;  // 0 none, 1 reading, 2 writing
    };

    // The byte counts shown stop at 4,294,967,295 each; the used fraction comes from the full values.
    static constexpr uint64_t kShownBytesLimit = 0xFFFFFFFFull;

    // name: what the document is called (empty: the folder's own name). drive null: not attached.
    static DiskInfo Make(const std::filesystem::path& folder, const std::string& name, bool readOnly,
                         const Drive* drive);
    // From a volume's capacity and free space: the clamped counts and the fraction used.
    static void FillSpace(DiskInfo& info, uint64_t capacity, uint64_t available);
    // "DH0: mounted by guest", "DH1: restart pending", "DH1: assigned", ...
    static std::string DriveStatus(const Drive& drive);
};

}  // namespace vsl::core
