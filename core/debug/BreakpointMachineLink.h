#pragma once

#include "core/debug/BreakpointMachine.h"

#include <functional>

namespace vsl {

class AmigaEmulator;

// The breakpoint registry's view of a machine run by the emulator frontend. `emulator` answers the
// machine of the moment (null when there is none); every member of the record asks it afresh. The caller
// fills `stopWasBreak` (the run control knows why the machine stopped).
core::BreakpointMachine MakeBreakpointMachine(std::function<AmigaEmulator*()> emulator);

}  // namespace vsl
