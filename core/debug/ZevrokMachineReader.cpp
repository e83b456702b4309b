/*
 * Reads a tracker block, a profile block and a memory map out of the emulated machine and keeps
 * each with the number of the frame it was read in. Profile and Memory both go through Block
 * first, which refreshes the registered addresses and yields the memory map's address. Each read
 * uses a view of the writable RAM built anew from the emulator's current regions. The returned
 * references point at members that a call in a later frame overwrites.
 */
#include "core/debug/ZevrokMachineReader.h"

#include "core/debug/ArMemoryAccess.h"
#include "core/debug/ExecReaders.h"
#include "emulator/AmigaEmulator.h"

#include <vector>

namespace vsl::core {

namespace {

// read holds a pointer to access in the same object, so a filled instance must not be copied or
// moved, and it must outlive each use of read. It is therefore filled in place.
struct ZevrokGuestMemory {
    std::vector<ZevrokRam> rams;
    std::vector<ZevrokHostBank> banks;
    ArMemoryAccess access;
    ZevrokRead read;
};

// RAM only: regions with host bytes that the machine can write.
void BuildZevrokGuestMemory(const AmigaEmulator& emulator, ZevrokGuestMemory& memory)
{
    std::vector<ArMemoryAccess::Region> regions;
    for (const AmigaEmulator::MemoryRegion& region : emulator.GetMemoryRegions()) {
        if (region.host == nullptr || !region.writable || region.size == 0) continue;
        memory.rams.push_back({region.base, region.size});
        memory.banks.push_back({region.base, region.size, region.host});
        regions.push_back({region.host, region.base, region.size, region.name, region.writable});
    }
    memory.access.SetRegions(std::move(regions));
    memory.access.SetRegionWriter([&emulator](uint32_t address, const uint8_t* data, uint64_t length) {
        return emulator.WriteMemory(address, data, length);
    });
    const ArMemoryAccess* access = &memory.access;
    memory.read = [access](uint32_t address, uint8_t* buffer, uint32_t length) {
        // A short read counts as a failure; a length of 0 succeeds without touching memory.
        return length == 0 || access->Read(address, buffer, length, nullptr) == length;
    };
}

}  // namespace

const ZevrokBlockState& ZevrokMachineReader::Block(const AmigaEmulator& emulator)
{
    const uint64_t frame = emulator.GetTotalFrames();
    if (frame == blockFrame) return block;
    // Stored before the work, so a frame that yields nothing is not tried again until the counter
    // moves.
    blockFrame = frame;
    block = ZevrokBlockState();
    if (!emulator.IsRunning()) return block;

    const uint32_t generation = emulator.GetDebugResourceGeneration();
    // The list is fetched again only when its generation changes. registryRead covers the first
    // call, where a generation of 0 would equal the initial value.
    if (!registryRead || generation != registryGeneration) {
        registryRead = true;
        registryGeneration = generation;
        registered = 0;
        registeredProfile = 0;
        std::vector<AmigaEmulator::DebugResource> resources(256);
        const int count = emulator.GetDebugResources(resources.data(), static_cast<int>(resources.size()));
        for (int i = 0; i < count; ++i) {
            const AmigaEmulator::DebugResource& resource = resources[static_cast<size_t>(i)];
            // The first resource of each type wins, and address 0 means that none is registered.
            if (resource.type == kTrackerBlockType && registered == 0) registered = resource.address;
            if (resource.type == kProfileBlockType && registeredProfile == 0) registeredProfile = resource.address;
        }
    }

    ZevrokGuestMemory memory;
    BuildZevrokGuestMemory(emulator, memory);
    if (memory.rams.empty()) return block;
    // A registered address is final: when the block there does not read, no scan follows.
    if (registered != 0) {
        ReadZevrokBlock(memory.read, memory.rams, registered, block);
        return block;
    }
    if (scanned != 0) {
        ZevrokBlockState candidate;
        // Reading into a candidate keeps a failed read out of block. The address is then
        // forgotten, so a scan may follow in this same call.
        if (ReadZevrokBlock(memory.read, memory.rams, scanned, candidate) && candidate.found) {
            block = std::move(candidate);
            return block;
        }
        scanned = 0;
    }
    // After a scan at frame 100 the next one may run at frame 150.
    if (!scannedOnce || frame - scanFrame >= kScanInterval) {
        scannedOnce = true;
        scanFrame = frame;
        ++scans;
        scanned = FindZevrokBlock(memory.read, memory.rams, memory.banks, block);
    }
    return block;
}

const DroskProfileStats& ZevrokMachineReader::Profile(const AmigaEmulator& emulator)
{
    const uint64_t frame = emulator.GetTotalFrames();
    if (frame == profileFrame) return profile;
    profileFrame = frame;
    profile = DroskProfileStats();
    // The block read keeps the registry's addresses current.
    Block(emulator);
    // On a stopped machine Block returns before it looks at the registry, so registeredProfile may
    // be left from an earlier frame; the running test has to stand beside it.
    if (!emulator.IsRunning() || registeredProfile == 0) return profile;
    ZevrokGuestMemory guest;
    BuildZevrokGuestMemory(emulator, guest);
    ReadDroskProfile(guest.read, guest.rams, registeredProfile, profile);
    return profile;
}

const ZevrokMemoryState& ZevrokMachineReader::Memory(const AmigaEmulator& emulator)
{
    const uint64_t frame = emulator.GetTotalFrames();
    if (frame == memoryFrame) return memory;
    memoryFrame = frame;
    memory = ZevrokMemoryState();
    const ZevrokBlockState& current = Block(emulator);
    if (!current.found || current.memmapAddress == 0) return memory;
    ZevrokGuestMemory guest;
    BuildZevrokGuestMemory(emulator, guest);
    ReadDroskMemMap(guest.read, guest.rams, current.memmapAddress, memory.table);
    if (!memory.table.present) return memory;
    std::vector<DroskMemHeader> headers;
    const exec::Readers readers = exec::ReadersOver(guest.access);
    // Without an ExecBase the header list stays empty and the layout rests on the engine's table
    // alone.
    if (const std::optional<uint32_t> execBase = exec::ExecBase(readers)) {
        for (const exec::MemHeaderNode& node : exec::ListMemHeaders(readers, *execBase)) {
            DroskMemHeader header{node.name, node.attributes, node.lower, node.upper, node.free, {}};
            for (const exec::FreeChunk& chunk : exec::ListFreeChunks(readers, node))
                header.chunks.push_back({chunk.address, chunk.size});
            headers.push_back(std::move(header));
        }
    }
    memory.present = true;
    memory.tags = current.tags;
    memory.layout = LayOutDroskMemory(headers, memory.table);
    return memory;
}

}  // namespace vsl::core
