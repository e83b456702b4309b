#pragma once
// The call stack of the halted 68000 from the DWARF call-frame information of the program's ELF:
// each frame's canonical frame address and saved registers come from the CFI row at its PC, the
// return address is read where the row says, and every inlined call active at a PC stands as a
// frame of its own above its physical frame. No frame-pointer chain is followed: where no CFI
// covers the PC, the walk stops there (the stack scan serves code without debug information).
//
// Pure: guest memory and address translation go through the inputs' callables. UI thread, while
// the CPU is halted.

#include "core/debug/DebugFrame.h"
#include "core/debug/DebugInline.h"
#include "core/debug/DebugLines.h"
#include "core/debug/DebugSymbols.h"
#include "core/debug/StackScanUnwinder.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace vsl::core {

struct UnwindInputs {
    std::array<uint32_t, 16> registers{};  // D0-D7, A0-A7 (the DWARF columns)
    uint32_t pc = 0;
    // The PC is a return address (the walk resumes in a caller): the call before it is looked up.
    bool pcIsReturn = false;
    // A big-endian longword of guest memory; false when unreadable.
    std::function<bool(uint32_t address, uint32_t& value)> readLong;
    // Runtime to link-time address; none outside the program.
    std::function<std::optional<uint32_t>(uint32_t runtime)> toLink;
    const DebugFrame* frames = nullptr;
    const DebugSymbols* symbols = nullptr;
    const DebugLines* lines = nullptr;
    const DebugInline* inlines = nullptr;
    uint32_t frameLimit = 64;
};

class StackUnwinder {
public:
    static UnwindResult Unwind(const UnwindInputs& inputs);
};

}  // namespace vsl::core
