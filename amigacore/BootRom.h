#pragma once
// The core's own boot ROM (amigacore/rom/boot.s), assembled at build time and embedded here. It is
// shorter than the 512 KiB ROM space; the rest of the ROM reads as zero.

#include <cstddef>
#include <cstdint>

namespace vsl::builtin {

extern const uint8_t kBootRomImage[];
extern const size_t kBootRomImageSize;

}  // namespace vsl::builtin
