#include "core/documents/HostFolderSummary.h"

#include <algorithm>
#include <system_error>

namespace vsl::core {

void HostFolderSummary::FillSpace(DiskInfo& info, uint64_t capacity, uint64_t available)
{
    const uint64_t used = capacity > available ? capacity - available : 0;
    info.totalBytes = std::min(capacity, kShownBytesLimit);
    info.freeBytes = std::min(available, kShownBytesLimit);
    info.usedBytes = std::min(used, kShownBytesLimit);
    info.usage = capacity == 0 ? 0.0f : static_cast<float>(static_cast<double>(used) / static_cast<double>(capacity));
}

std::string HostFolderSummary::DriveStatus(const Drive& drive)
{
    const char* word = "assigned";
    if (drive.state == 2) {
        word = "restart pending";
    } else if (drive.sameFolder) {
        if (drive.state == 3) word = "effective; awaiting guest";
        if (drive.state == 4) word = "mounted by guest";
        if (drive.state == 5) word = "failed";
    }
    return drive.name + ": " + word;
}

DiskInfo HostFolderSummary::Make(const std::filesystem::path& folder, const std::string& name, bool readOnly,
                                 const Drive* drive)
{
    DiskInfo info;
    info.volumeName = name.empty() ? folder.filename().string() : name;
    info.fileSystem = "Host Directory";
    info.readOnly = readOnly;
    std::error_code error;
    const std::filesystem::space_info space = std::filesystem::space(folder, error);
    // A folder whose volume cannot be asked shows no sizes rather than a wrapped-around count.
    if (!error && space.capacity != static_cast<std::uintmax_t>(-1))
        FillSpace(info, space.capacity, space.available == static_cast<std::uintmax_t>(-1) ? 0 : space.available);
    if (drive != nullptr) {
        info.runtimeStatus = DriveStatus(*drive);
        info.countersShown = drive->sameFolder;
        if (drive->sameFolder) {
            info.readCount = drive->reads;
            info.writeCount = drive->writes;
            info.activity = drive->activity;
        }
    }
    return info;
}

}  // namespace vsl::core
