#pragma once
// The two AmigaDOS checksums.

#include <cstdint>

namespace vsl::core::amigafs {

// The negated 32-bit sum of the 128 longs of a 512-byte block, the long at checksumOffset counted as 0.
// Typed blocks keep it at offset 20, bitmap blocks at 0.
uint32_t NormalChecksum(const uint8_t* block, uint32_t checksumOffset);

// The boot checksum of the 1024 bytes of blocks 0 and 1: a sum with end-around carry of every long but
// the second (the checksum itself), complemented.
uint32_t BootBlockChecksum(const uint8_t* bootBlocks);

}  // namespace vsl::core::amigafs
