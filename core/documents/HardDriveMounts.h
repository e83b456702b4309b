#pragma once
// What the running machine does with its two hard drives, as the document service follows it for
// the open hard-disk images: which image each drive has, whether it may write, and its activity.

#include <chrono>
#include <cstdint>
#include <string>

namespace vsl::core {

struct HardDriveUnitState {
    bool present = false;
    bool hardfile = false;  // backed by an image file (not a host folder)
    bool readOnly = true;
    std::string hostPath;
    uint64_t reads = 0;
    uint64_t writes = 0;
    int32_t activity = 0;  // 1 read, 2 write, recently
};

struct HardDriveMounts {
    bool running = false;
    int64_t generation = 0;  // changes whenever the effective mounts change
    HardDriveUnitState units[2];
};

class HostMountService;

// What the machine's effective DH0/DH1 mounts are now, for the documents that follow them: the
// service's generation, each drive's image and access, and the guest's traffic through it (its
// lamp as it stands at `now`). `running` is whether the machine runs at all.
HardDriveMounts HardDriveMountsOf(const HostMountService& service, bool running,
                                  std::chrono::steady_clock::time_point now);

}  // namespace vsl::core
