#pragma once
// Replaces a file's content inside a mounted volume so that a failure never loses the old content:
// the new content is written under a temporary name first, and only when it is complete is the old
// file removed and the new one given its name (and the old file's protection bits).
//
// UI thread, like every change to a volume.

#include "core/disk/AdfHandler.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::core {

class DiskFileSaver {
public:
    DiskFileSaver() = delete;

    // The file's header block afterwards, or 0 with a sentence in `error`; on 0 the volume holds
    // the old file exactly as before.
    static uint32_t Replace(AdfHandler& handler, uint32_t parent, const std::string& name,
                            const std::vector<uint8_t>& data, std::string& error);
};

}  // namespace vsl::core
