// Run control from the console: go, start and stop, turbo, frame steps, run to a frame, pause,
// instruction steps, trace to an address and reset. Every effect goes through the host record; the
// machine's next stop is reported by the stop report, not here.

#include "console/ArCommandInterpreter.h"
#include "console/ArText.h"

#include <fmt/format.h>

#include <cctype>

namespace vsl::core {

// The command has two roles, picked by whether a machine runs. With one running, the optional
// address is parsed first, so a bad one changes nothing; the debug command "g" is then sent, with
// the address in hex if given, and the machine is resumed. With none running, the typed arguments
// are ignored and the emulator is started instead.
void ArCommandInterpreter::CmdGo(const std::string& args)
{
    // The host's hooks are callables that may be empty, and calling an empty std::function throws,
    // so each is tested before use. A host without isRunning counts as not running and falls
    // through to the start branch.
    if (m_host.isRunning && m_host.isRunning()) {
        if (ResumeRefused()) return;
        std::string command = "g";
        const std::vector<std::string> tokens = Tokenize(args);
        if (!tokens.empty()) {
            const std::optional<uint32_t> address = ParseNumber(tokens[0]);
            if (!address) {
                Error("Error: bad address");
                return;
            }
            command = fmt::format("g {:x}", *address);
        }
        if (m_host.RunCoreDebugCommand) {
            std::string output;
            m_host.RunCoreDebugCommand(command, output);
        }
        // The change is announced before the resume here and in CmdTraceUntil; CmdPause and
        // CmdStop announce it after their hook has run.
        StateChanged();
        if (m_host.resume) m_host.resume();
        Info("Emulator running.");
        return;
    }
    if (m_host.StartEmulator) {
        Info("Starting emulator...");
        m_host.StartEmulator();
        return;
    }
    Error("Error: emulator not running");
}

void ArCommandInterpreter::CmdStop(const std::string&)
{
    if (!RequireRunning()) return;
    if (!m_host.StopEmulator) {
        Error("Error: stop unavailable");
        return;
    }
    // Printed ahead of the hook, so the line stands above whatever the hook itself sends to the
    // console.
    Info("Emulator stopped.");
    m_host.StopEmulator();
    StateChanged();
}

// Unlike CmdGo, this refuses when a machine already runs instead of resuming it, so it cannot
// release a paused machine.
void ArCommandInterpreter::CmdStart(const std::string&)
{
    if (m_host.isRunning && m_host.isRunning()) {
        Error("Error: emulator already running");
        return;
    }
    if (!m_host.StartEmulator) {
        Error("Error: start unavailable");
        return;
    }
    Info("Starting emulator...");
    m_host.StartEmulator();
}

// A toggle: a paused machine is resumed, otherwise it is paused. Without an isPaused hook the
// machine counts as not paused and the pause branch is taken. ResumeRefused is asked on the resume
// side alone, since pausing lets nothing run.
void ArCommandInterpreter::CmdPause(const std::string&)
{
    if (!RequireRunning()) return;
    if (m_host.isPaused && m_host.isPaused()) {
        if (!m_host.resume) {
            Error("Error: resume unavailable");
            return;
        }
        if (ResumeRefused()) return;
        Info("Resumed.");
        m_host.resume();
    } else {
        if (!m_host.pause) {
            Error("Error: pause unavailable");
            return;
        }
        Info("Paused.");
        m_host.pause();
    }
    StateChanged();
}

// The host offers a toggle and a query but no way to set a state, so the wanted state is worked
// out first, compared with the present one, and checked again after the toggle.
void ArCommandInterpreter::CmdTurbo(const std::string& args)
{
    if (!m_host.toggleTurbo || !m_host.isTurbo) {
        Error("Error: turbo unavailable");
        return;
    }
    const std::vector<std::string> tokens = Tokenize(args);
    // With no word typed, the command asks for the opposite of the present state; a typed word
    // overrides this.
    bool wanted = !m_host.isTurbo();
    if (!tokens.empty()) {
        const std::string word = ar::ToUpper(tokens[0]);
        if (word == "ON" || word == "1") {
            wanted = true;
        } else if (word == "OFF" || word == "0") {
            wanted = false;
        } else {
            Error("Usage: TURBO/WARP <on|off>");
            return;
        }
    }
    const char* state = wanted ? "on" : "off";
    // The toggle must be skipped when the state is already right: TURBO ON with turbo on would
    // otherwise switch it off.
    if (m_host.isTurbo() == wanted) {
        Info(fmt::format("Turbo already {}.", state));
        return;
    }
    m_host.toggleTurbo();
    // The state is read back because the host may leave turbo unchanged, and the toggle's own call
    // reports nothing here.
    if (m_host.isTurbo() == wanted) {
        Info(fmt::format("Turbo {}.", state));
        return;
    }
    Error("Error: turbo refused - a drive is backed by real hardware, which has to be serviced in real time to stay "
          "in step with the disk's rotation");
}

void ArCommandInterpreter::CmdStepFrame(const std::string& args)
{
    if (!m_host.stepFrame) {
        Error("Error: SF unavailable");
        return;
    }
    if (!RequireRunning()) return;
    // A missing isPaused hook counts as not paused, so frame steps are refused on a host that
    // cannot tell. CmdEndFrame keeps the same rule.
    if (!m_host.isPaused || !m_host.isPaused()) {
        Error("Error: emulator not paused");
        return;
    }
    uint32_t count = 1;
    const std::vector<std::string> tokens = Tokenize(args);
    if (!tokens.empty()) {
        const std::optional<uint32_t> number = ParseNumber(tokens[0]);
        if (!number || *number == 0) {
            Error("Error: bad frame count");
            return;
        }
        count = *number;
    }
    // All frames run back to back inside this call; the frame line and the state change come once,
    // after the last of them.
    for (uint32_t i = 0; i < count; ++i) m_host.stepFrame();
    if (m_host.getFrameCount) Info(fmt::format("Frame: {}", m_host.getFrameCount()));
    StateChanged();
}

void ArCommandInterpreter::CmdEndFrame(const std::string&)
{
    if (!m_host.endFrame) {
        Error("Error: EF unavailable");
        return;
    }
    if (!RequireRunning()) return;
    if (!m_host.isPaused || !m_host.isPaused()) {
        Error("Error: emulator not paused");
        return;
    }
    m_host.endFrame();
    if (m_host.getFrameCount) Info(fmt::format("Frame: {} (completed)", m_host.getFrameCount()));
    StateChanged();
}

// The frame number is read as decimal into 64 bits by its own loop, since ParseNumber yields only
// 32 bits. All arguments are checked before the host is asked to run, so a rejected command leaves
// the machine as it was.
void ArCommandInterpreter::CmdRunUntilFrame(const std::string& args)
{
    if (!m_host.runUntilFrame) {
        Error("Error: RUNTO unavailable");
        return;
    }
    if (!RequireRunning()) return;
    const std::vector<std::string> tokens = Tokenize(args);
    if (tokens.empty()) {
        Error("Usage: RUNTO <frame> [T]  (T = turbo). See FRAME for the current frame.");
        return;
    }
    const std::string& digits = tokens[0];
    uint64_t target = 0;
    // The largest 64-bit value, 18446744073709551615, has 20 digits, so longer input is refused at
    // once, leading zeros included. A number of exactly 20 digits can still be too large and is
    // left to the check in the loop.
    bool ok = !digits.empty() && digits.size() <= 20;
    for (const char c : digits) {
        if (!ok) break;
        ok = std::isdigit(static_cast<unsigned char>(c)) != 0;
        const uint64_t digit = uint64_t(c - '0');
        // Tests for overflow before multiplying. With target 1844674407370955161, a next digit of
        // 5 gives a limit of 1844674407370955161 and passes, while 6 gives 1844674407370955160 and
        // is refused.
        if (ok && target > (UINT64_MAX - digit) / 10) ok = false;
        if (ok) target = target * 10 + digit;
    }
    if (!ok) {
        Error("Error: bad frame number (decimal)");
        return;
    }
    bool turbo = false;
    if (tokens.size() > 1) {
        const std::string word = ar::ToUpper(tokens[1]);
        if (word != "T" && word != "TURBO" && word != "WARP" && word != "ON" && word != "1") {
            Error("Usage: RUNTO <frame> [T]  (T = turbo)");
            return;
        }
        turbo = true;
    }
    // Without a frame counter the current frame is taken as 0, so a target of 0 is refused and any
    // other goes on to the host.
    const uint64_t current = m_host.getFrameCount ? m_host.getFrameCount() : 0;
    if (current >= target) {
        Error(fmt::format("Error: already at/past frame {} (current {})", target, current));
        return;
    }
    if (!m_host.runUntilFrame(target, turbo)) {
        Error("Error: RUNTO failed");
        return;
    }
    StateChanged();
    Info(fmt::format("Running to frame {}{}...", target, turbo ? " (turbo)" : ""));
}

// The flag picks the hook: stepOver or stepInstruction. A typed count is checked in both cases but
// used for single steps alone.
void ArCommandInterpreter::CmdStep(const std::string& args, bool over)
{
    if (!RequireRunning()) return;
    if (over ? !m_host.stepOver : !m_host.stepInstruction) {
        Error("Error: step unavailable");
        return;
    }
    uint32_t count = 1;
    const std::vector<std::string> tokens = Tokenize(args);
    if (!tokens.empty()) {
        const std::optional<uint32_t> number = ParseNumber(tokens[0]);
        if (!number || *number == 0 || *number > 0x10000) {
            Error("Error: bad step count (1-10000 hex)");
            return;
        }
        count = *number;
    }
    // A running machine is paused first, so the steps start from a halted one.
    if (m_host.isPaused && !m_host.isPaused() && m_host.pause) m_host.pause();
    if (over) {
        // A step over runs a subroutine to its return over later frames, so it is made once.
        const bool running = m_host.stepOver();
        StateChanged();
        // While the subroutine is still running there is no final PC to show, so the disassembly
        // is printed just when the step has already finished.
        if (running)
            Info("Stepping over...");
        else
            EmitDisasmAtPc();
        return;
    }
    // A false return from stepInstruction ends the loop early; the view is still refreshed and the
    // instruction at the PC shown.
    for (uint32_t i = 0; i < count && m_host.stepInstruction(); ++i) {}
    StateChanged();
    EmitDisasmAtPc();
}

// One address sets a breakpoint and resumes; two addresses hand a range to the debug core through
// its "f" command and resume. In both forms the resume comes last, after the stop condition is in
// place.
void ArCommandInterpreter::CmdTraceUntil(const std::string& args)
{
    if (!RequireRunning() || ResumeRefused()) return;
    const std::vector<std::string> tokens = Tokenize(args);
    if (tokens.empty()) {
        Error("Usage: TA <addr> (<end>)");
        return;
    }
    const std::optional<uint32_t> start = ParseNumber(tokens[0]);
    if (!start) {
        Error("Error: bad address");
        return;
    }
    if (tokens.size() > 1) {
        const std::optional<uint32_t> end = ParseNumber(tokens[1]);
        if (!end || *end < *start) {
            Error("Error: bad end address");
            return;
        }
        std::string output;
        // A missing hook and a command the core turns down give the same error, and the machine is
        // not resumed in either case.
        if (!m_host.RunCoreDebugCommand ||
            !m_host.RunCoreDebugCommand(fmt::format("f {:x} {:x}", *start, *end), output)) {
            Error("Error: trace unavailable");
            return;
        }
        StateChanged();
        if (m_host.resume) m_host.resume();
        Info(fmt::format("Tracing to ${:08X}-${:08X}...", *start, *end));
        return;
    }
    if (!m_host.addBreakpoint) {
        Error("Error: breakpoints unavailable");
        return;
    }
    // An existing breakpoint there is the user's: it is not remembered, so it outlives the stop.
    if (m_host.addBreakpoint(*start)) {
        m_pendingTraceBreakpoint = *start;
        // The flag tells whether the stored address counts, since any 32-bit value, 0 included,
        // can be a typed address.
        m_hasPendingTraceBreakpoint = true;
    }
    StateChanged();
    if (m_host.resume) m_host.resume();
    Info(fmt::format("Tracing to ${:08X}...", *start));
}

void ArCommandInterpreter::CmdReset(const std::string&)
{
    if (!RequireRunning()) return;
    if (!m_host.resetMachine) {
        Error("Error: reset unavailable");
        return;
    }
    Info("Resetting...");
    m_host.resetMachine();
    StateChanged();
}

}  // namespace vsl::core
