#pragma once
// The call stack of the halted 68000 without debug information: from the stack pointer upward, every
// long word that is a return address (an even address right after a JSR or BSR whose target, where
// the instruction names one, is the start of the function the previous frame is in) starts the next
// frame, and so does an exception frame whose handler the previous frame runs in (its stacked PC is
// the interrupted flow's). Saved registers and locals between them are stepped over; data that merely
// looks like a return address is refused when its call names another function.
//
// Pure: all machine access goes through the inputs' callables. Any thread that may call them.

#include "core/debug/M68kExceptionFrame.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vsl::core {

// What every call-stack listing (the console's and the window's) shows for a frame whose function no
// symbol names.
inline constexpr const char* kUnresolvedFunction = "(unresolved)";

struct UnwoundFrame {
    uint32_t pc = 0;   // the frame's current address: the PC, then each return address
    uint32_t sp = 0;   // the stack pointer while the frame runs
    uint32_t cfa = 0;  // the stack pointer of the caller after the return
    std::string function;
    std::string file;
    uint32_t line = 0;
    bool inlined = false;
    // Found through the ELF's call-frame information; otherwise by this stack scan.
    bool callFrameInfo = false;
    // An exception's frame holds this frame's PC: the place its flow goes on when the handler returns,
    // not a return address after a call. The exception's vector where the frame names it (a 68010 or
    // later), else -1.
    bool interrupted = false;
    int vector = -1;
};

enum class UnwindStop : int {
    EndOfStack = 0,
    NoCallFrameInfo = 1,
    NoDebugInfo = 2,
    TrailLost = 3,
    FrameLimit = 4,
    StackNotRising = 5,
};

struct UnwindResult {
    std::vector<UnwoundFrame> frames;  // innermost first
    UnwindStop stop = UnwindStop::EndOfStack;
    uint32_t stopAddress = 0;
};

struct StackScanInputs {
    std::array<uint32_t, 16> registers{};  // D0-D7, A0-A7
    uint32_t pc = 0;
    // A big-endian word of guest memory; false when unreadable.
    std::function<bool(uint32_t address, uint16_t& value)> readWord;
    // The start address and name of the function holding an address; empty when unknown.
    std::function<std::optional<std::pair<uint32_t, std::string>>(uint32_t address)> functionAt;
    int maxFrames = 64;
    uint32_t maxGap = 2048;  // bytes of stack searched above a frame before the trail counts as lost
    // The exception frames the scan may meet: with a format word (a 68020's) or the 68000's six
    // bytes, their vectors at vectorBase (the VBR). One whose stacked SR and PC the processor could
    // have written is taken where the frame below it runs in the function of the handler its vector
    // names; where no function is known there, a 68020's frame is taken as it is (its format word
    // names the vector), a 68000's in a handler's first kHandlerReach bytes. They are looked for while
    // the CPU is in supervisor mode: userStack is then the USP, where a flow interrupted in user mode
    // goes on; none in user mode, whose stack holds no exception frames.
    bool formatWords = false;
    uint32_t vectorBase = 0;
    std::optional<uint32_t> userStack;
    static constexpr uint32_t kHandlerReach = 1024;
};

class StackScanUnwinder {
public:
    static UnwindResult Unwind(const StackScanInputs& inputs);
    // The address a JSR or BSR ending at `returnAddress` called: true with `target` when the call names
    // it, true with no target for a register-indirect call, false when no call ends there.
    static bool CallBefore(const StackScanInputs& inputs, uint32_t returnAddress, std::optional<uint32_t>& target);
    // The exception frame at `address` whose handler the code at `pc` runs in.
    static std::optional<M68kExceptionFrame> ExceptionAt(const StackScanInputs& inputs, uint32_t address, uint32_t pc);
};

// Why an unwind stopped, with the place: "end of stack", "stack trail lost at $00001234 (Chip RAM)".
std::string DescribeUnwindStop(const UnwindResult& result, const std::string& regionName);
// What stopped an interrupted frame's flow: "interrupted by Level 3 Int (27)", "interrupted by an
// exception" where the frame names no vector; empty for a call's frame.
std::string DescribeInterruption(const UnwoundFrame& frame);

}  // namespace vsl::core
