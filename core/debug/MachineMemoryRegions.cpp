#include "core/debug/MachineMemoryRegions.h"

#include "emulator/AmigaEmulator.h"

namespace vsl::core {

std::vector<LiveMemoryRegion> MachineMemoryRegions::Live(const AmigaEmulator* emulator)
{
    std::vector<LiveMemoryRegion> regions;
    if (emulator == nullptr || !emulator->IsRunning()) return regions;
    for (const AmigaEmulator::MemoryRegion& region : emulator->GetMemoryRegions())
        regions.push_back({region.base, region.size, region.host, region.name, region.writable});
    return regions;
}

std::vector<AddressRegion> MachineMemoryRegions::Areas(const AmigaEmulator* emulator)
{
    std::vector<AddressRegion> regions;
    if (emulator == nullptr || !emulator->IsRunning()) return regions;
    for (const AmigaEmulator::MemoryRegion& region : emulator->GetMemoryRegions())
        regions.push_back({region.base, region.size, region.name, region.writable});
    return regions;
}

}  // namespace vsl::core
