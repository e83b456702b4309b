// Where the 68000 is and where its time goes: the stack from A7 and the call chain guessed from it
// (return addresses that follow a BSR or JSR), the CPU trace switch, and the two readouts that need the
// trace: the call stack (unwound live from the halted CPU, or rebuilt from the trace at the trace
// position) and the profile of the last traced frame. Those two ask the debugger's one profile
// snapshot, the same the Profile and Call Stack windows show.

#include "console/ArCommandInterpreter.h"
#include "console/ArText.h"
#include "core/debug/StackScanUnwinder.h"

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
    static const std::string kUnresolved = kUnresolvedFunction;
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

// The first word as a count from 1 to most; anything else (nothing, no number, 0, too many) gives the
// fallback without a message.
uint32_t CountOr(const std::string& args, uint32_t most, uint32_t fallback)
{
    const std::vector<std::string> tokens = ArCommandInterpreter::Tokenize(args);
    const std::optional<uint32_t> asked = tokens.empty() ? std::nullopt : ArCommandInterpreter::ParseNumber(tokens[0]);
    return asked && *asked >= 1 && *asked <= most ? *asked : fallback;
}

}  // namespace

void ArCommandInterpreter::CmdStack(const std::string& args)
{
    if (!RequireRunning()) return;
    ArCpuState cpu;
    if (!m_host.GetCpuState || !m_host.GetCpuState(cpu)) {
        Error("Error: cannot read CPU state");
        return;
    }
    const uint32_t count = CountOr(args, 256, 16);
    const uint32_t sp = cpu.a[7];
    Emit(fmt::format("Stack at A7=${:08X}", sp), ArColor::Heading);
    EmitTableHead("Offset  Address    Value      Points to");
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t address = sp + 4 * i;
        bool readable = false;
        const uint32_t value = m_memory->ReadLong(address, &readable);
        if (!readable) break;
        const ArMemoryAccess::Region* region = m_memory->FindRegion(value);
        ArLine line = WithAddressColumn(
            fmt::format("A7+{:03X}  ${:08X}  ${:08X}  {}", 4 * i, address, value, region ? region->name : ""), 8);
        line.spans.push_back({19, 9, ArColor::Data, 0});
        Emit(line);
    }
}

void ArCommandInterpreter::CmdCall(const std::string& args)
{
    if (!RequireRunning()) return;
    if (!m_host.DisassembleOne) {
        Error("Error: disassembler unavailable");
        return;
    }
    ArCpuState cpu;
    if (!m_host.GetCpuState || !m_host.GetCpuState(cpu)) {
        Error("Error: cannot read CPU state");
        return;
    }
    const uint32_t slots = CountOr(args, 4096, 1024);
    constexpr int kMaxFrames = 32;
    const uint32_t sp = cpu.a[7];
    Emit(fmt::format("Call chain (heuristic) from A7=${:08X}", sp), ArColor::Heading);
    EmitTableHead("Frame  Return     Call site  Instruction");
    int frames = 0;
    for (uint32_t k = 0; k < slots && frames < kMaxFrames; ++k) {
        // An unreadable slot gives the access's failure value, judged like any other.
        const uint32_t value = m_memory->ReadLong(sp + 4 * k, nullptr);
        if ((value & 1) != 0 || m_memory->FindRegion(value) == nullptr) continue;
        // The nearest call instruction that ends exactly at the value: BSR.S is 2 bytes, JSR up to 8.
        for (uint32_t back : {2u, 4u, 6u, 8u}) {
            const uint32_t site = value - back;
            Disassembler::Line decoded;
            if (!m_host.DisassembleOne(site, decoded) || decoded.next != value) continue;
            const std::string text = ar::Trim(decoded.text);
            const std::string upper = ar::ToUpper(text);
            if (upper.size() <= 2 || (upper.rfind("BSR", 0) != 0 && upper.rfind("JSR", 0) != 0)) continue;
            ArLine line =
                WithAddressColumn(fmt::format("#{:<2}    ${:08X}  ${:08X}  {}", frames, value, site, text), 7);
            line.spans.push_back({18, 9, ArColor::Address, 0});
            Emit(line);
            ++frames;
            break;
        }
    }
    if (frames == 0) Info("No probable return addresses found.");
}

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
                if (frame.interrupted) text += " (" + DescribeInterruption(frame) + ")";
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
