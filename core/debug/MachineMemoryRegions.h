#pragma once
// The running machine's mapped memory as the reverse-engineering tools take it: with direct access to
// the bytes for a snapshot, or as bare areas for an address description and the reset-survivor scan.
// Both are empty without a running machine.
//
// Threading: UI thread only (the emulator's memory is driven by the same thread).

#include "core/debug/AddressDescriber.h"
#include "core/debug/MemorySnapshotStore.h"

#include <vector>

namespace vsl {
class AmigaEmulator;
}

namespace vsl::core {

class MachineMemoryRegions {
public:
    static std::vector<LiveMemoryRegion> Live(const AmigaEmulator* emulator);
    static std::vector<AddressRegion> Areas(const AmigaEmulator* emulator);
};

}  // namespace vsl::core
