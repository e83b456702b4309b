#pragma once
// Facts read out of a save state's bytes without loading it into a machine: the custom-chip register
// values it stores (to rebuild the frontend's shadow of the write-only registers after a load) and
// where its RAM images lie (for comparing two states). The state is a run of chunks that begins with
// "ASF "; both functions only read, never decompress, and never read outside the bytes given.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vsl::core {

struct CustomRegisterValue {
    uint16_t offset = 0;  // from $DFF000
    uint16_t value = 0;
};

struct SaveStateRamRegion {
    std::string tag;
    uint64_t offset = 0;  // where the chunk's data starts in the state
    uint64_t size = 0;
    int32_t ordinal = 0;  // earlier chunks with the same tag
};

// Empty when the state has no complete "CHIP" chunk or a sprite or audio chunk is short. A state that
// also keeps every register as last written (a "VSHD" chunk) answers all 256 of those instead.
std::vector<CustomRegisterValue> ExtractCustomRegisters(const uint8_t* data, size_t size);
// The uncompressed "BRAM", "CRAM", "FRAM", "ZRAM", "A3K1" and "A3K2" chunks, in state order.
std::vector<SaveStateRamRegion> ExtractRamRegions(const uint8_t* data, size_t size);

}  // namespace vsl::core
