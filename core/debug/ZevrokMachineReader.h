#pragma once
// The running demo's tracker block and its engine's memory map, read out of the emulated machine at
// most once per emulated frame. The block is read at the address the program registered through the
// debug gate (a debug resource of type 4) when there is one, else where an earlier scan found it;
// without either, guest RAM is scanned for it, at most once every 50 frames. The memory map is read
// from the block's memory-map address and laid out against AmigaOS's own memory lists. The demo
// engine's PROFILE block is read where the program registered it (type 3), never searched for.
//
// Threading: the UI thread, between emulated frames; the emulator must outlive the calls.

#include "zevrok/DroskProfile.h"
#include "zevrok/ZevrokBlock.h"
#include "zevrok/ZevrokMemoryState.h"

#include <cstdint>

namespace vsl {
class AmigaEmulator;
}

namespace vsl::core {

class ZevrokMachineReader {
public:
    static constexpr uint16_t kTrackerBlockType = 4;
    static constexpr uint16_t kProfileBlockType = 3;
    static constexpr uint64_t kScanInterval = 50;

    // The block of the emulator's current frame: not found (and 50 frames per second) when the machine
    // does not run or no valid block is there.
    const ZevrokBlockState& Block(const AmigaEmulator& emulator);
    // The memory map of the current frame; empty unless the block is found and names a map.
    const ZevrokMemoryState& Memory(const AmigaEmulator& emulator);

    // The demo engine's PROFILE block of the current frame, at the address the program registered as
    // a debug resource of type 3; not present without one or when the block does not read.
    const DroskProfileStats& Profile(const AmigaEmulator& emulator);

    // How many times guest RAM was scanned for a block (for the tests of the scan's pace).
    uint64_t Scans() const { return scans; }
    uint32_t RegisteredAddress() const { return registered; }

private:
    ZevrokBlockState block;
    uint64_t blockFrame = UINT64_MAX;
    ZevrokMemoryState memory;
    uint64_t memoryFrame = UINT64_MAX;
    uint32_t registryGeneration = 0;
    bool registryRead = false;
    uint32_t registered = 0;
    uint32_t registeredProfile = 0;
    DroskProfileStats profile;
    uint64_t profileFrame = UINT64_MAX;
    uint32_t scanned = 0;
    uint64_t scanFrame = 0;
    bool scannedOnce = false;
    uint64_t scans = 0;
};

}  // namespace vsl::core
