#pragma once
// What the GDB server knows of its target: one register block and one record of callables. The
// server and its packet handler reach the machine, the breakpoint registry and the debug information
// only through this record, which the application fills once before the server starts.

#include "core/debug/BreakpointEntry.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vsl::core {

// The 68000's registers in GDB's m68k numbering: 0-7 D0-D7, 8-15 A0-A7, 16 SR (zero-extended), 17 PC.
// A 68020 adds its control registers as 18-24: VBR, CACR, CAAR, MSP, ISP, SFC, DFC (its target
// description numbers them so). A 68030 or 68040 has its FPU's registers as 18-28 (FP0-FP7, FPCR,
// FPSR, FPIAR, GDB's own numbering) and the control registers after them, the 68040's without CAAR.
inline constexpr int kGdbControlRegisters = 7;
struct GdbRegs {
    std::array<uint32_t, 18> values{};
    std::array<uint32_t, kGdbControlRegisters> control{};  // filled for a 68020, 68030 or 68040
    // Filled for a 68030 or 68040: FP0-FP7 in the 68881's 96-bit memory format (sign and exponent, a
    // zero word, the 64-bit mantissa; big-endian), then FPCR, FPSR and FPIAR.
    std::array<std::array<uint8_t, 12>, 8> fp{};
    std::array<uint32_t, 3> fpControl{};
};

// Every member may be empty: the handler then answers an error or the empty reply ("not supported").
// Threads: `isPaused`, `interrupt` and `interruptAnsweredLater` may be called from the server's network
// thread at any time; `readRegisters`, `readMemory`, `cpuModel` and `reverseSupported` from the
// network thread while the machine is paused, and inside `readBetweenFrames`; every member inside
// `changeWhilePaused`; every other member only on the UI thread, inside GdbServer::Pump.
struct GdbTargetOps {
    // A machine exists (paused or not).
    std::function<bool()> isRunning;
    // The machine is paused; empty counts as not paused.
    std::function<bool()> isPaused;
    // Network thread, the machine running: runs `read` (which reads registers and memory) while the
    // machine stands between two frames, waiting for the frame in progress to end; false (nothing run)
    // when none ends soon or there is no machine.
    std::function<bool(const std::function<void()>& read)> readBetweenFrames;
    // Network thread: runs `change` (a step, a reverse move's start) while the machine stands paused
    // between two frames, holding it as the UI thread does while it runs a frame, so that the answer
    // waits for neither the UI thread's frame nor its picture; false (nothing run) when the machine is
    // not paused once its frame ends, or there is no machine. The UI thread shows the new state at its
    // next frame.
    std::function<bool(const std::function<void()>& change)> changeWhilePaused;
    // Fills the register block; false when the CPU state cannot be read.
    std::function<bool(GdbRegs& out)> readRegisters;
    // Writes one register (0-17, and 18 on for the control registers in their order: VBR, CACR, CAAR
    // (not on a 68040), MSP, ISP, SFC, DFC); false when refused.
    std::function<bool(int number, uint32_t value)> writeRegister;
    // Writes one of a 68030's or 68040's FPU registers: 0-7 FP0-FP7 from the 12 bytes of the 68881's
    // memory format (as GdbRegs::fp holds them), 8-10 FPCR, FPSR, FPIAR from 4 big-endian bytes;
    // false when refused.
    std::function<bool(int number, const std::array<uint8_t, 12>& bytes)> writeFpuRegister;
    // The CPU the machine has, 68000, 68020, 68030 or 68040 (threads as readRegisters); empty counts as
    // a 68000, whose register set is GDB's default m68k one.
    std::function<int()> cpuModel;
    // Copies guest bytes; `readable` (when given) gets one flag per byte. Answers the bytes read.
    std::function<uint64_t(uint32_t address, uint8_t* out, uint64_t length, std::vector<bool>* readable)> readMemory;
    // Writes guest bytes, all or nothing; false with a reason in error.
    std::function<bool(uint32_t address, const uint8_t* data, uint64_t length, std::string& error)> writeMemory;
    // A PC breakpoint of GDB's; false when one already existed there.
    std::function<bool(uint32_t address)> insertBreakpoint;
    std::function<bool(uint32_t address)> removeBreakpoint;
    // A watchpoint: the core slot, or a negative value with the reason in error.
    std::function<int(const WatchpointSpec& spec, std::string& error)> insertWatchpoint;
    std::function<bool(int slot)> removeWatchpoint;
    // Lets a paused machine run.
    std::function<void()> resume;
    // Executes one instruction of the paused machine before returning.
    std::function<void()> stepInstruction;
    // Asks a running machine to stop (network thread; the stop happens before the next frame).
    std::function<void()> interrupt;
    // After an interrupt from the network thread: true when the target sends the stop reply itself once
    // the machine stands where it stops (a reverse move going back to where it began); empty or false:
    // the server answers the interrupt at once.
    std::function<bool()> interruptAnsweredLater;
    // Steps while the PC stays in [start, end); true when it left the range or hit a break.
    std::function<bool(uint32_t start, uint32_t end)> stepRange;
    // Optional, after a step or a range step: whether a watchpoint saw an access of its last
    // instruction, its stop reason (GdbPacketHandler::StopReason) and the address accessed, which the
    // stop reply names as a continue's does.
    std::function<bool(int& reason, uint32_t& address)> stepWatchHit;
    std::function<bool(std::string& error)> reverseStep;
    std::function<bool(std::string& error)> reverseContinue;
    // After a reverse move began: true when its stop reply follows later (the move goes on in slices
    // over the next frames); empty or false: the move is done and answered at once.
    std::function<bool()> reversePending;
    // Whether "qSupported" announces reverse execution.
    std::function<bool()> reverseSupported;
    // Runs a "monitor" command and answers the text GDB shows.
    std::function<std::string(const std::string& command)> monitorCommand;
};

}  // namespace vsl::core
