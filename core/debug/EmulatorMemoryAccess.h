#pragma once

#include "core/debug/ArMemoryAccess.h"
#include "core/debug/ExecReaders.h"

namespace vsl {

class AmigaEmulator;

// Refills `access` with the emulator's mapped memory, readers of its custom-chip and CIA registers
// (reads that change nothing in the chips) and their writers. A null or stopped emulator leaves every address unmapped.
void BuildEmulatorMemoryAccess(core::ArMemoryAccess& access, const AmigaEmulator* emulator);

// Guest-memory readers over a fresh access to the emulator's memory as it is now; the readers own the
// access, so a copy kept for later still reads that moment's map.
core::exec::Readers MakeEmulatorExecReaders(const AmigaEmulator* emulator);

}  // namespace vsl
