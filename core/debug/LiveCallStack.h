#pragma once
// The call stack of the paused machine: the one answer the Call Stack window, the console's profile
// commands and the assistant's tools give. Code the running program's call-frame information covers
// is unwound by it alone; other code by a scan of the stack for return addresses into known
// functions, until the scan returns into code the information covers, which walks on from there
// (the scan's frames take their lines from the line table). The memory region the walk stopped in
// is named.
//
// UI thread, while the machine is paused (its memory is read in place).

#include "core/debug/StackUnwinder.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>

namespace vsl {
class AmigaEmulator;
}

namespace vsl::core {

class LiveCallStack {
public:
    // The running program's call-frame information and what names its frames (any may be null), with
    // its runtime-to-link translation; empty tables: every frame comes from the stack scan.
    struct Tables {
        const DebugFrame* frames = nullptr;
        const DebugSymbols* symbols = nullptr;
        const DebugLines* lines = nullptr;
        const DebugInline* inlines = nullptr;
        std::function<std::optional<uint32_t>(uint32_t runtime)> toLink;
    };
    // The start address and name of the function holding an address; empty when unknown.
    using FunctionAt = std::function<std::optional<std::pair<uint32_t, std::string>>(uint32_t address)>;

    void SetTables(Tables tables) { m_tables = std::move(tables); }

    // The machine's stack from its CPU state now; false (result untouched) when it gives no state.
    bool Unwind(const AmigaEmulator& emulator, const FunctionAt& functionAt, UnwindResult& result,
                std::string& stopRegion) const;

private:
    // The call-frame walk's inputs from the scan's: its registers and PC, its memory, the tables.
    UnwindInputs CallFrameInputs(const StackScanInputs& scan) const;
    // The stack scan's frames take their lines; from the first one in code the call-frame information
    // covers, that information walks the rest.
    void ResumeWithCallFrameInfo(const StackScanInputs& scan, UnwindResult& result) const;

    Tables m_tables;
};

}  // namespace vsl::core
