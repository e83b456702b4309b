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
};

}  // namespace vsl::ui
