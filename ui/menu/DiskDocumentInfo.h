#pragma once
// What the Disk menu shows of one open document.

#include <string>

namespace vsl::ui {

struct DiskDocumentInfo {
    unsigned id = 0;
    std::string displayName;
    // The document the other windows show.
    bool isActive = false;
    // The emulator has this document in one of its drives.
    bool loadedInEmulator = false;
    // Lowest floppy drive (0 to 3) holding it; -1 when none.
    int driveIndex = -1;
    // A hard-disk image with partitions.
    bool isPartitioned = false;
};

}  // namespace vsl::ui
