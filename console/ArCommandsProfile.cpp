// The CPU trace switch and the two readouts that need it: the call stack (unwound live from the halted
// CPU, or rebuilt from the trace at the trace position) and the profile of the last traced frame. Both
// readouts ask the debugger's one profile snapshot, the same the Profile and Call Stack windows show.

#include "console/ArCommandInterpreter.h"
#include "console/ArText.h"

#include <fmt/format.h>

#include <algorithm>

namespace vsl::core {

namespace {

// Deeper bands are indented no further, so a runaway recursion does not make a line of thousands of blanks.
constexpr size_t kMaxIndentLevels = 32;
constexpr const char* kNoProfileData =
    "No profile data - enable CPU trace (Disassembly Trace/Profile) and run a frame.";

const std::string& NameOrUnresolved(const std::string& name)
{
    static const std::string kUnresolved = "(unresolved)";
    return name.empty() ? kUnresolved : name;
}

float Average(uint32_t cycles, uint32_t count)
{
    return count == 0 ? 0.0f : float(cycles) / float(count);
}

ArLine WithAddressColumn(std::string text, uint32_t start)
{
    ArLine line;
    line.text = std::move(text);
    line.spans.push_back({start, 9, ArColor::Address, 0});
    return line;
}

}  // namespace

void ArCommandInterpreter::CmdTrace(const std::string& args)
{
    if (!m_host.setCpuTraceEnabled || !m_host.isCpuTraceEnabled) {
        Error("Error: CPU trace unavailable");
        return;
    }
    const std::vector<std::string> tokens = Tokenize(args);
    if (tokens.empty()) {
        Info(fmt::format("CPU trace is {}", m_host.isCpuTraceEnabled() ? "ON" : "OFF"));
        Info("Usage: TRACE ON | OFF  (records every instruction; feeds PROFILE / CALLSTACK)");
        return;
    }
    const std::string word = ar::ToUpper(tokens[0]);
    if (word == "ON" || word == "1" || word == "ENABLE") {
        m_host.setCpuTraceEnabled(true);
        Info("CPU trace enabled - run a frame, then PROFILE / CALLSTACK.");
    } else if (word == "OFF" || word == "0" || word == "DISABLE") {
        m_host.setCpuTraceEnabled(false);
        Info("CPU trace disabled.");
    } else {
        Error("Error: TRACE ON | OFF");
    }
}

void ArCommandInterpreter::CmdCallStack(const std::string& args)
{
    if (!m_host.getProfileSnapshot) {
        Error("Error: profiler unavailable");
        return;
    }
    const std::string mode = ar::ToUpper(ar::Trim(args));
    ProfileQuery query;
    query.view = ProfileView::CallStack;
    query.limit = 32;
    const ProfileSnapshot snapshot = m_host.getProfileSnapshot(query);
    bool live = false;
    if (mode == "LIVE" || mode == "L") {
        if (!snapshot.liveAvailable) {
            Info("Live unwind unavailable - pause the machine and load a program with a sibling .elf.");
            return;
        }
        live = true;
    } else if (mode == "TRACE" || mode == "T") {
        live = false;
    } else if (mode.empty()) {
        live = snapshot.liveAvailable;
    } else {
        Error("Usage: CALLSTACK [LIVE|TRACE]");
        return;
    }

    if (live) {
        Emit("Call stack @ halted PC (live DWARF unwind)", ArColor::Heading);
        if (!snapshot.liveStack.empty()) {
            EmitTableHead("  #  PC         Function / source");
            for (size_t i = 0; i < snapshot.liveStack.size(); ++i) {
                const UnwoundFrame& frame = snapshot.liveStack[i];
                std::string text = fmt::format("{:>3}  ${:08X}  {}", i, frame.pc, NameOrUnresolved(frame.function));
                if (frame.inlined) text += " (inlined)";
                if (!frame.file.empty()) text += fmt::format("  [{}:{}]", frame.file, frame.line);
                Emit(WithAddressColumn(std::move(text), 5));
            }
        }
        Info(fmt::format("({})", snapshot.liveStop));
        return;
    }
    if (!snapshot.available) {
        Info(kNoProfileData);
        return;
    }
    Emit(fmt::format("Call stack @ L{:07X} (scrubber playhead)", snapshot.playheadLRef), ArColor::Heading);
    if (snapshot.callStack.empty()) {
        Info(snapshot.haveSymbols ? "(nothing on the stack at the playhead - scrub the timeline)"
                                  : "(no debug symbols - load a program with a sibling .elf)");
        return;
    }
    EmitTableHead("Depth  Address    Function");
    for (const CallFrame& frame : snapshot.callStack)
        Emit(WithAddressColumn(
            fmt::format("{:>4}   ${:08X}  {}", frame.depth, frame.address, NameOrUnresolved(frame.name)), 7));
}

void ArCommandInterpreter::CmdProfile(const std::string& args)
{
    if (!m_host.getProfileSnapshot) {
        Error("Error: profiler unavailable");
        return;
    }
    ProfileView view = ProfileView::Functions;
    uint32_t count = 20;
    const std::vector<std::string> tokens = Tokenize(args);
    if (!tokens.empty()) {
        if (const std::optional<uint32_t> number = ParseNumber(tokens[0])) {
            count = *number;
        } else {
            if (!ParseProfileView(tokens[0], view)) {
                Error("Error: view must be FUNC | INSTR | FLAT | FLAME | CS");
                return;
            }
            if (tokens.size() > 1) {
                if (const std::optional<uint32_t> second = ParseNumber(tokens[1])) count = *second;
            }
        }
    }
    if (count == 0) count = 20;
    if (view == ProfileView::CallStack) {
        CmdCallStack(std::string());
        return;
    }

    ProfileQuery query;
    query.view = view;
    // A count past the int range asks for everything.
    query.limit = count > 0x7FFFFFFFu ? 0 : int(count);
    const ProfileSnapshot snapshot = m_host.getProfileSnapshot(query);
    if (!snapshot.available) {
        Info(kNoProfileData);
        return;
    }
    if (view == ProfileView::Functions) {
        if (!snapshot.haveSymbols) {
            Info("No debug symbols - load a program with a sibling .elf for named functions.");
            Info("Try PROFILE INSTR for per-instruction hot spots.");
            return;
        }
        const uint64_t total = uint64_t(snapshot.resolvedCycles) + snapshot.unresolvedCycles;
        // Rounded half up.
        const uint64_t percent = total == 0 ? 0 : (uint64_t(snapshot.resolvedCycles) * 200 + total) / (2 * total);
        Emit(fmt::format("Function profile - {} functions (resolved {}% of {} CCK)", snapshot.functions.size(), percent,
                         total),
             ArColor::Heading);
        EmitTableHead("  Cycles  %frm  Count    Avg  Function");
        for (const FunctionStats& row : snapshot.functions)
            Emit(fmt::format("{:>8}  {:4.1f}  {:>5}  {:5.1f}  {}", row.totalCycles, 100.0f * row.pctFrame, row.count,
                             Average(row.totalCycles, row.count), row.name),
                 ArColor::Default);
        if (snapshot.functions.empty()) Info("(no resolved functions this frame)");
        return;
    }
    if (view == ProfileView::Instructions) {
        Emit(fmt::format("Instruction profile - top {} by cycles ({} CCK total)", snapshot.instructions.size(),
                         snapshot.totalCycles),
             ArColor::Heading);
        EmitTableHead("  Cycles  Count    Avg  PC         Instruction");
        for (const InstructionStats& row : snapshot.instructions)
            Emit(WithAddressColumn(fmt::format("{:>8}  {:>5}  {:5.1f}  ${:08X}  {}", row.totalCycles, row.count,
                                               Average(row.totalCycles, row.count), row.pc, row.text),
                                   24));
        return;
    }
    Emit(fmt::format("{} - {} bands (indent = call depth)",
                     view == ProfileView::Flat ? "Flat leaf profile" : "Flame graph", snapshot.frames.size()),
         ArColor::Heading);
    EmitTableHead("Depth  L-start   L-end     Function");
    for (const CallFrame& band : snapshot.frames)
        Emit(fmt::format("{:>4}   {:>7}   {:>7}   {}{}", band.depth, band.startLRef, band.endLRef,
                         std::string(2 * std::min<size_t>(band.depth, kMaxIndentLevels), ' '),
                         NameOrUnresolved(band.name)),
             ArColor::Default);
    if (snapshot.frames.empty()) Info("(no bands - needs CPU trace + debug symbols)");
}

}  // namespace vsl::core
