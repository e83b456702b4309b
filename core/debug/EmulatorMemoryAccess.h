#pragma once

#include "core/debug/ArMemoryAccess.h"

namespace vsl {

class AmigaEmulator;

// Refills `access` with the emulator's mapped memory and readers of its custom-chip and CIA registers
// (reads that change nothing in the chips). A null or stopped emulator leaves every address unmapped.
void BuildEmulatorMemoryAccess(core::ArMemoryAccess& access, const AmigaEmulator* emulator);

}  // namespace vsl
