#pragma once
// What tools ask of the debugger's profile (the console's profile command, the MCP profile tool) and
// the answer they get: the last traced frame's hot instructions or functions, its call bands over
// time, or the call stack (traced at the playhead, and live when the machine is halted).

#include "core/debug/CpuProfiler.h"
#include "core/debug/FunctionProfiler.h"
#include "core/debug/StackScanUnwinder.h"
#include "core/debug/TraceCallBands.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::core {

// The names the tools know the views by: "functions", "instructions", "flat", "flame", "callstack".
enum class ProfileView : int { Functions = 0, Instructions = 1, Flat = 2, Flame = 3, CallStack = 4 };

// A view word of either case: "functions"/"function"/"func"/"fn", "instructions"/"instruction"/
// "instr"/"ins", "flat", "flame", "callstack"/"call-stack"/"stack"/"cs". False (view untouched) for
// any other word, the empty one too.
bool ParseProfileView(const std::string& word, ProfileView& view);
// The tools' name of a view; "functions" for a value outside the five.
const char* ProfileViewName(ProfileView view);

struct ProfileQuery {
    ProfileView view = ProfileView::Functions;
    int limit = 0;      // most rows; 0 or less: all
    uint32_t pcLo = 0;  // instructions only: lowest address kept
    uint32_t pcHi = 0;  // instructions only: addresses below it; 0 no upper bound (both 0: no filter)
};

struct ProfileSnapshot {
    bool available = false;    // the profile has at least one instruction row
    bool haveSymbols = false;  // function symbols are loaded
    uint32_t totalCycles = 0;  // colour clocks, all instruction rows
    uint32_t resolvedCycles = 0;
    uint32_t unresolvedCycles = 0;
    uint32_t playheadLRef = 0;
    uint64_t totalRows = 0;  // functions and instructions: rows before the limit
    uint64_t droppedRows = 0;
    uint64_t droppedCycles = 0;
    std::vector<InstructionStats> instructions;
    std::vector<FunctionStats> functions;
    std::vector<CallFrame> frames;     // flat (leaf functions) or flame (nested) bands
    std::vector<CallFrame> callStack;  // traced, at the playhead, outermost first
    bool liveAvailable = false;
    std::vector<UnwoundFrame> liveStack;
    std::string liveStop;
};

}  // namespace vsl::core
