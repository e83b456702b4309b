#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vsl::core {

// What the core reported about the memory watch that caused the last break.
struct MachineWatchHit {
    uint32_t pc = 0;          // instruction that made the access
    uint32_t address = 0;     // first byte accessed
    uint32_t value = 0;       // value read or written
    uint32_t access = 0;      // 1 read, 2 write, 4 execute
    uint32_t size = 0;        // bytes
    uint32_t sourceMask = 0;  // agent bits (BreakpointRegistry::SourceFromAccessMask names them)
};

// The running machine as the breakpoint registry sees it. Built by whoever owns the machine (the
// emulator frontend's link, or a test's recorder). Every member may be empty: an empty member means the
// machine cannot do it, and the registry then behaves as if no machine ran for that call.
struct BreakpointMachine {
    // True while a machine exists, paused or not.
    std::function<bool()> isRunning;
    // Sends one command text to the core's debugger; false when refused. The output is the core's answer.
    std::function<bool(const std::string& command, std::string& output)> runCommand;
    // Re-arms the core's debugger after a change so its breakpoints and watches take effect.
    std::function<void()> armDebugTrace;
    // The program counter now; false without a readable CPU state.
    std::function<bool(uint32_t& pc)> readPc;
    // The memory watch that caused the last break; false when there is none.
    std::function<bool(MachineWatchHit& hit)> lastWatchHit;
    // True when the current stop came from a debugger break (not the end of a step or a frame).
    std::function<bool()> stopWasBreak;
    // Frames the machine has run in total.
    std::function<uint64_t()> totalFrames;
    // The three special breaks; the "off" values disarm them (mask 0, line -1, access -1).
    std::function<void(uint64_t vectors)> armExceptionBreak;
    std::function<void(int line, int clock)> armBeamBreak;
    std::function<void(int access, int cylinder, int side, int sector, uint32_t low, uint32_t high)> armDiskBreak;
};

}  // namespace vsl::core
