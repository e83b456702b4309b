#pragma once
// Summary of a mounted image for the file list's header, the block maps and the tools.

#include <cstdint>
#include <string>

namespace vsl::core {

struct DiskInfo {
    std::string volumeName;
    std::string fileSystem;
    // 64-bit: a hard-disk volume can hold more than 4 GiB.
    uint64_t totalBytes = 0;
    uint64_t usedBytes = 0;
    uint64_t freeBytes = 0;
    float usage = 0.0f;
    bool readOnly = false;
    int32_t cylinders = 0;
    int32_t heads = 0;
    int32_t sectors = 0;
    // Filled by the application while the emulator uses a hard-disk image.
    std::string runtimeStatus;
    std::string lockNotice;
    uint64_t readCount = 0;
    uint64_t writeCount = 0;
    int32_t activity = 0;  // 0 none, 1 reading, 2 writing
    // The counts belong to the runtime line: false where the drive serves something else.
    bool countersShown = true;
    // A line under the summary about the contents themselves (a host folder that changed since the
    // session it came from was saved); empty: none.
    std::string contentNotice;
};

}  // namespace vsl::core
