#include "core/documents/HardDriveMounts.h"

#include "core/launch/HostMountService.h"

namespace vsl::core {

HardDriveMounts HardDriveMountsOf(const HostMountService& service, bool running,
                                  std::chrono::steady_clock::time_point now)
{
    HardDriveMounts mounts;
    mounts.running = running;
    mounts.generation = static_cast<int64_t>(service.effectiveGeneration);
    for (size_t slot = 0; slot < 2; ++slot) {
        const HostDirectoryMount& mount = service.effectiveMounts[slot];
        HardDriveUnitState& unit = mounts.units[slot];
        unit.present = mount.enabled;
        unit.hardfile = mount.backingType == HostMountBacking::Hardfile;
        unit.readOnly = mount.readOnly;
        unit.hostPath = mount.hardfilePath.string();
        unit.reads = service.activity[slot].bytesRead;
        unit.writes = service.activity[slot].bytesWritten;
        unit.activity = static_cast<int32_t>(service.GetRecentActivityStatus(static_cast<HostMountDevice>(slot), now));
    }
    return mounts;
}

}  // namespace vsl::core
