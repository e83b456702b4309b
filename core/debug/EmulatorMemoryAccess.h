#pragma once

#include "core/debug/ArMemoryAccess.h"

namespace vsl {

class AmigaEmulator;

// Refills `access` with the emulator's mapped memory, readers of its custom-chip and CIA registers
// (reads that change nothing in the chips) and their writers. A null or stopped emulator leaves every address unmapped.
void BuildEmulatorMemoryAccess(core::ArMemoryAccess& access, const AmigaEmulator* emulator);

}  // namespace vsl
