#include "app/GdbTargetWiring.h"

#include "core/debug/LineCoverage.h"

#include "app/services/Logger.h"
#include "app/services/WholeNumber.h"
#include "core/debug/ArMemoryAccess.h"
#include "core/debug/BreakpointRegistry.h"
#include "core/debug/CompiledProgram.h"
#include "core/debug/EmulatorMemoryAccess.h"
#include "core/debug/FrameTimeline.h"
#include "emulator/AmigaEmulator.h"
#include "emulator/CpuRegisterCatalog.h"
#include "servers/GdbServer.h"
#include "ui/emulator/EmulatorView.h"

#include <cstdio>
#include <cstdlib>
#include <fmt/format.h>

#include <array>
#include <chrono>
#include <memory>

namespace vsl::core {

namespace {

// The control registers GDB's writes number 18-24 (the packet handler numbers them after the FPU's on a
// 68030 or 68040, and leaves CAAR out on a 68040), in the order of the target description.
constexpr std::array<CpuRegId, kGdbControlRegisters> kGdbControlRegisterIds = {kRegVbr, kRegCacr, kRegCaar, kRegMsp,
                                                                               kRegIsp, kRegSfc,  kRegDfc};

// The processors whose register set goes beyond GDB's default m68k one (68020, 68030, 68040).
bool DescribedCpu(const CpuExtendedState& ext)
{
    return ext.cpuModel == 68020 || ext.cpuModel == 68030 || ext.cpuModel == 68040;
}

constexpr const char* kMonitorHelp =
    "\nsupported: sections, offsets, resolve-line <file>:<line>, line-coverage <file>:<line> [frame], reset\n";
constexpr const char* kGdbOrigin = "GDB";
// How long a read on the network thread waits for a closed gate to open again.
constexpr std::chrono::milliseconds kGateWait{100};
// How long a read of a running machine waits for its frame to end before it queues for the UI thread.
constexpr std::chrono::milliseconds kFrameEndWait{2000};
// A reverse move's slices take at most this long, so a packet behind it is not kept long, nor the UI
// thread's next frame when the network thread holds the machine for it.
constexpr std::chrono::microseconds kReverseSlice{6000};

// "<file>:<line>" split at its last ":"; false when the line is missing or not a decimal number.
bool SplitLocation(const std::string& argument, std::string& file, uint32_t& line)
{
    const size_t colon = argument.rfind(':');
    if (argument.empty() || colon == std::string::npos || colon + 1 >= argument.size()) return false;
    file = argument.substr(0, colon);
    const std::optional<uint64_t> number = WholeNumber::UnsignedText(argument.substr(colon + 1), 0, UINT32_MAX);
    if (!number) return false;
    line = uint32_t(*number);
    return true;
}

// The kind of watchpoint stop a watch hit's access bits make (1 read, 2 write).
GdbPacketHandler::StopReason WatchHitReason(uint32_t access)
{
    const bool read = (access & 1) != 0, write = (access & 2) != 0;
    if (write && !read) return GdbPacketHandler::WriteWatchpoint;
    if (read && !write) return GdbPacketHandler::ReadWatchpoint;
    return GdbPacketHandler::AccessWatchpoint;
}

}  // namespace

GdbTargetWiring::GdbTargetWiring(ui::EmulatorView* view, BreakpointRegistry* breakpoints)
    : m_view(view), m_breakpoints(breakpoints), m_uiThread(std::this_thread::get_id())
{}

AmigaEmulator* GdbTargetWiring::Emulator() const
{
    return m_view != nullptr ? &m_view->GetEmulator() : nullptr;
}

// --- Frame -----------------------------------------------------------------------------------------

void GdbTargetWiring::WireStops(GdbServer& server)
{
    if (m_view == nullptr) return;
    m_view->SetOnBreakCheck([this] { return m_breakpoints != nullptr && m_breakpoints->ConsumeLogModeBreak(); });
    m_view->SetOnDebugStop([this, &server] {
        if (m_breakpoints != nullptr) m_breakpoints->OnDebugBreak();
        NotifyStopped(server);
    });
}

void GdbTargetWiring::NotifyStopped(GdbServer& server)
{
    // GDB waits for the stop and sends nothing meanwhile: the step back it may ask for next is
    // prepared now, so that it runs only from the replay point near here. What stopped the machine is
    // read first: the preparation's runs are stopped by the watches too.
    const auto [reason, address] = StopReason();
    // A preparation that could not put the machine back leaves it elsewhere: the stop and the
    // registers that go with it would tell GDB of a place the machine no longer stands at.
    if (!PrepareStepBack(server)) {
        server.NotifyFailed("the machine could not be put back where it stopped");
        return;
    }
    server.NotifyStopped(reason, address);
}

void GdbTargetWiring::BeforeMachineFrame(GdbServer& server, std::chrono::microseconds budget)
{
    // An interrupted reverse move is answered once the machine is back where the move began.
    if (ApplyInterrupt()) server.NotifyStopped(GdbPacketHandler::Interrupted, 0);
    if (m_breakpoints != nullptr) m_breakpoints->FrameStep();
    server.Pump(budget);
    PumpReverse(server, budget);
    PrepareReverse(server);
}

void GdbTargetWiring::CloseReads()
{
    m_gate.Close();
}

bool GdbTargetWiring::ApplyInterrupt()
{
    if (!m_interruptRequested.exchange(false) || m_view == nullptr) return false;
    // An interrupted reverse move goes back to where it began.
    const bool cancelled = m_travel.Busy();
    if (cancelled) {
        m_travel.Cancel();
        SetReverseOwed(false);
    }
    if (m_view->IsRunning() && !m_view->IsPaused()) m_view->TogglePause();
    return cancelled;
}

void GdbTargetWiring::SetReverseOwed(bool owed)
{
    m_reverseOwed = owed;
    m_reverseOwedShared = owed;
}

void GdbTargetWiring::OpenReads()
{
    // A running machine stands between two frames until the gate closes again, as a paused one does.
    const bool machine = m_view != nullptr && m_view->IsRunning();
    m_gate.Open(machine, machine && m_view->IsPaused());
}

void GdbTargetWiring::OpenReadsForOne()
{
    const bool machine = m_view != nullptr && m_view->IsRunning();
    m_gate.OpenForOne(machine, machine && m_view->IsPaused());
}

void GdbTargetWiring::ServeUntil(GdbServer& server, std::chrono::steady_clock::time_point until)
{
    for (;;) {
        if (!m_reverseOwed && !server.WaitForPending(until)) return;
        CloseReads();
        if (ApplyInterrupt()) server.NotifyStopped(GdbPacketHandler::Interrupted, 0);
        server.Pump(std::chrono::microseconds(0));
        PumpReverse(server, kReverseSlice);
        // After the packets of this turn, so that none of them waits for it.
        PrepareReverse(server);
        OpenReads();
        if (std::chrono::steady_clock::now() >= until) return;
    }
}

void GdbTargetWiring::PrepareReverse(GdbServer& server)
{
    // While a client is attached and frames are recorded, the base of the first reverse step's replay
    // point is taken holding the machine between packets, not in the step's time (once a machine: a
    // no-op after). A packet that waits for the machine goes first: a later turn takes the base.
    if (!server.IsClientConnected() || m_timeline == nullptr || m_view == nullptr || !m_view->IsRunning() ||
        m_reverseOwed)
        return;
    if (m_gate.ReadsWaiting() > 0 || m_gate.ChangesWaiting() > 0 ||
        server.WaitForPending(std::chrono::steady_clock::now()))
        return;
    m_view->GetEmulator().PrepareReplayPoint();
    PrepareStepBack(server);
}

bool GdbTargetWiring::ReadBetweenFrames(const std::function<void()>& read)
{
    // The gate opens at the end of every frame while a machine exists: a read waits for that rather
    // than for the next frame's turn of the queue.
    return m_gate.ReadBetweenFrames(read, kFrameEndWait);
}

bool GdbTargetWiring::ChangeWhilePaused(const std::function<void()>& change)
{
    return m_gate.ChangeWhilePaused(
        [&] {
            if (m_beforeChange) m_beforeChange();
            change();
            // A step back is mostly done within one slice: its stop reply goes now, not at the next frame.
            if (m_reverseOwed && m_server != nullptr) PumpReverse(*m_server, kReverseSlice);
        },
        kFrameEndWait);
}

bool GdbTargetWiring::Gated(const std::function<void()>& read) const
{
    return m_gate.Gated(read, m_uiThread, kGateWait);
}

// --- Registers and memory --------------------------------------------------------------------------

bool GdbTargetWiring::ReadRegisters(GdbRegs& out) const
{
    const AmigaEmulator* emulator = Emulator();
    if (emulator == nullptr) return false;
    bool ok = false;
    AmigaEmulator::CpuState cpu;
    if (!Gated([&] { ok = emulator->GetCpuState(cpu); }) || !ok) return false;
    for (size_t i = 0; i < 8; ++i) {
        out.values[i] = cpu.d[i];
        out.values[8 + i] = cpu.a[i];
    }
    out.values[16] = cpu.sr;
    out.values[17] = cpu.pc;
    CpuExtendedState ext;
    bool extended = false;
    if (Gated([&] { extended = emulator->GetCpuExtState(ext); }) && extended && DescribedCpu(ext)) {
        for (size_t i = 0; i < kGdbControlRegisterIds.size(); ++i)
            out.control[i] =
                static_cast<uint32_t>(ReadCpuRegister(ext, GetCpuRegister(kGdbControlRegisterIds[i])).value);
        if (ext.fpuValid) {
            for (size_t i = 0; i < ext.fp.size(); ++i) {
                const CpuExtendedState::FpReg& fp = ext.fp[i];
                const uint32_t words[3] = {fp.exponent & 0xFFFF0000u, fp.mantissaHigh, fp.mantissaLow};
                for (size_t b = 0; b < 12; ++b) out.fp[i][b] = uint8_t(words[b / 4] >> (24 - 8 * (b % 4)));
            }
            out.fpControl = {ext.fpcr, ext.fpsr, ext.fpiar};
        }
    }
    return true;
}

int GdbTargetWiring::CpuModel() const
{
    const AmigaEmulator* emulator = Emulator();
    CpuExtendedState ext;
    bool extended = false;
    if (emulator == nullptr || !Gated([&] { extended = emulator->GetCpuExtState(ext); }) || !extended) return 68000;
    return DescribedCpu(ext) ? ext.cpuModel : 68000;
}

bool GdbTargetWiring::WriteRegister(int number, uint32_t value) const
{
    static const char* const kNames[18] = {"d0", "d1", "d2", "d3", "d4", "d5", "d6", "d7", "a0",
                                           "a1", "a2", "a3", "a4", "a5", "a6", "a7", "sr", "pc"};
    const AmigaEmulator* emulator = Emulator();
    if (emulator == nullptr || number < 0 || !emulator->HasCoreExport("vsl_debug_command")) return false;
    std::string output;
    if (number >= 18 && number < 18 + kGdbControlRegisters) {
        // A control register is written under the name the console writes it by (A7 where it is the
        // active stack pointer).
        CpuExtendedState ext;
        if (!emulator->GetCpuExtState(ext) || !DescribedCpu(ext)) return false;
        const char* name = UaeSettableName(ext, GetCpuRegister(kGdbControlRegisterIds[size_t(number - 18)]));
        return name != nullptr && emulator->ExecuteDebugCommand(fmt::format("r {} {:x}", name, value), output);
    }
    if (number > 17) return false;
    return emulator->ExecuteDebugCommand(fmt::format("r {} {:x}", kNames[number], value), output);
}

bool GdbTargetWiring::WriteFpuRegister(int number, const std::array<uint8_t, 12>& bytes) const
{
    static const char* const kNames[11] = {"fp0", "fp1", "fp2",  "fp3",  "fp4",  "fp5",
                                           "fp6", "fp7", "fpcr", "fpsr", "fpiar"};
    const AmigaEmulator* emulator = Emulator();
    if (emulator == nullptr || number < 0 || number > 10 || !emulator->HasCoreExport("vsl_debug_command")) return false;
    CpuExtendedState ext;
    if (!emulator->GetCpuExtState(ext) || !DescribedCpu(ext) || !ext.fpuValid) return false;
    const size_t length = number < 8 ? 12 : 4;
    std::string output;
    return emulator->ExecuteDebugCommand(
        fmt::format("r {} {}", kNames[number], GdbPacketHandler::ToHex(bytes.data(), length)), output);
}

uint64_t GdbTargetWiring::ReadMemory(uint32_t address, uint8_t* out, uint64_t length, std::vector<bool>* readable) const
{
    uint64_t count = 0;
    const AmigaEmulator* emulator = Emulator();
    const bool read = Gated([&] {
        ArMemoryAccess access;
        BuildEmulatorMemoryAccess(access, emulator);
        count = access.Read(address, out, length, readable);
    });
    if (!read && readable) readable->assign(length, false);
    return count;
}

bool GdbTargetWiring::WriteMemory(uint32_t address, const uint8_t* data, uint64_t length, std::string& error) const
{
    ArMemoryAccess access;
    BuildEmulatorMemoryAccess(access, Emulator());
    return access.Write(address, data, length, error);
}

// --- Run control -----------------------------------------------------------------------------------

bool GdbTargetWiring::StepRange(uint32_t start, uint32_t end)
{
    AmigaEmulator* emulator = Emulator();
    if (m_view == nullptr || emulator == nullptr) return false;
    for (int step = 0; step < kMaxRangeSteps; ++step) {
        AmigaEmulator::CpuState cpu;
        if (!emulator->GetCpuState(cpu)) return false;
        if (cpu.pc < start || cpu.pc >= end) return true;
        m_view->StepInstruction();
        if (emulator->IsDebugBreakPending()) return true;
    }
    return true;
}

std::pair<GdbPacketHandler::StopReason, uint32_t> GdbTargetWiring::StopReason() const
{
    const AmigaEmulator* emulator = Emulator();
    AmigaEmulator::MemwatchHit hit;
    if (emulator == nullptr || !emulator->GetLastMemwatchHit(hit)) return {GdbPacketHandler::Stopped, 0};
    return {WatchHitReason(hit.access), hit.address};
}

// --- Monitor commands ------------------------------------------------------------------------------

std::string GdbTargetWiring::MonitorCommand(const std::string& command)
{
    std::string text = command;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    if (text == "reset") {
        AmigaEmulator* emulator = Emulator();
        if (emulator == nullptr || !emulator->IsRunning()) return "no emulator\n";
        emulator->Reset();
        return "reset\n";
    }
    if (text == "sections" || text == "offsets") return SectionsCommand(text == "offsets");
    std::string file;
    uint32_t line = 0;
    if (text.rfind("resolve-line ", 0) == 0) {
        if (!SplitLocation(text.substr(13), file, line)) return "usage: monitor resolve-line <file>:<line>\n";
        return ResolveLineCommand(file, line);
    }
    if (text.rfind("line-coverage ", 0) == 0) {
        std::string location = text.substr(14);
        const size_t space = location.rfind(' ');
        if (space != std::string::npos && space + 1 < location.size() &&
            location.find_first_not_of("0123456789", space + 1) == std::string::npos)
            location = location.substr(0, space);
        if (!SplitLocation(location, file, line)) return "usage: monitor line-coverage <file>:<line> [frame]\n";
        uint64_t frame = 0;
        if (location.size() < text.size() - 14) {
            // A frame past 64 bits is refused, not read as the largest one.
            const std::optional<uint64_t> number =
                WholeNumber::UnsignedText(std::string_view(text).substr(14 + location.size() + 1), 0, UINT64_MAX);
            if (!number) return "usage: monitor line-coverage <file>:<line> [frame]\n";
            frame = *number;
        }
        if (!m_lineCoverage) return "line coverage is unavailable\n";
        return LineCoverage::Describe(m_lineCoverage(file, line, frame), file);
    }
    return "unknown monitor command: " + text + kMonitorHelp;
}

std::string GdbTargetWiring::SectionsCommand(bool offsets)
{
    if (m_program == nullptr || m_program->HunkMap().sections.empty())
        return "no section map: launch through Vislanto's VS Code target so the ELF is known\n";
    if (!m_program->HunkMap().relocated || m_program->WaitingForLoad()) {
        std::string error;
        if (!m_program->RelocateHunkMap(error)) return "not relocated: " + error + "\n";
    }
    const ElfHunkMap& map = m_program->HunkMap();
    return offsets ? map.AddSymbolFileArgs() + "\n" : map.DescribeSections();
}

std::string GdbTargetWiring::ResolveLineCommand(const std::string& file, uint32_t line) const
{
    const ActiveDebugInfo info = m_program != nullptr ? m_program->Resolve({}) : ActiveDebugInfo{};
    if (info.lines == nullptr || info.lines->rows().empty()) return "no debug line table is loaded\n";
    const LineLookup lookup = info.lines->ResolveLineToAddresses(file, line, true, 25);
    std::string out;
    switch (lookup.status) {
    case LineLookup::Status::Exact:
        out = fmt::format("line {} has code at {} site(s):\n", line, lookup.sites.size());
        break;
    case LineLookup::Status::Moved:
        out = fmt::format("line {} generated no code; nearest is line {}:\n", line, lookup.resolvedLine);
        break;
    case LineLookup::Status::None: out = fmt::format("line {} generated no code\n", line); break;
    case LineLookup::Status::FileUnknown: return fmt::format("no file matching \"{}\" in this build\n", file);
    case LineLookup::Status::FileNotCovered: return fmt::format("\"{}\" has no line coverage in this build\n", file);
    }
    const ElfHunkMap& map = m_program->HunkMap();
    for (const LineSite& site : lookup.sites) {
        std::string runtime;
        if (const std::optional<uint32_t> at = map.ToRuntime(site.lo)) runtime = fmt::format("  runtime ${:08X}", *at);
        out += fmt::format("  ${:08X}-${:08X}{}{}\n", site.lo, site.hi, runtime, site.isStmt ? "  (stmt)" : "");
    }
    if (lookup.sites.empty() && !lookup.nearbyLines.empty()) {
        out += "  lines with code nearby:";
        for (uint32_t nearby : lookup.nearbyLines) out += fmt::format(" {}", nearby);
        out += "\n";
    }
    return out;
}

// --- The record ------------------------------------------------------------------------------------

GdbTargetOps GdbTargetWiring::MakeOps(GdbServer* server)
{
    m_server = server;
    GdbTargetOps ops;
    ui::EmulatorView* view = m_view;
    BreakpointRegistry* breakpoints = m_breakpoints;
    ops.isRunning = [view] { return view != nullptr && view->IsRunning(); };
    // The UI thread asks the window; the network thread sees the gate's view of the same flag.
    ops.isPaused = [this, view] {
        if (std::this_thread::get_id() == m_uiThread) return view != nullptr && view->IsRunning() && view->IsPaused();
        return m_gate.PausedForReads();
    };
    ops.readBetweenFrames = [this](const std::function<void()>& read) { return ReadBetweenFrames(read); };
    ops.changeWhilePaused = [this](const std::function<void()>& change) { return ChangeWhilePaused(change); };
    ops.readRegisters = [this](GdbRegs& out) { return ReadRegisters(out); };
    ops.writeRegister = [this](int number, uint32_t value) { return WriteRegister(number, value); };
    ops.writeFpuRegister = [this](int number, const std::array<uint8_t, 12>& bytes) {
        return WriteFpuRegister(number, bytes);
    };
    ops.cpuModel = [this] { return CpuModel(); };
    ops.readMemory = [this](uint32_t address, uint8_t* out, uint64_t length, std::vector<bool>* readable) {
        return ReadMemory(address, out, length, readable);
    };
    ops.writeMemory = [this](uint32_t address, const uint8_t* data, uint64_t length, std::string& error) {
        return WriteMemory(address, data, length, error);
    };
    // GDB's breakpoints are marked as GDB's. Where the user already has one, GDB is told yes (the
    // machine stops there all the same) and the user's stays the user's: GDB never removes it.
    ops.insertBreakpoint = [breakpoints](uint32_t address) {
        if (breakpoints == nullptr) return false;
        if (breakpoints->IsBreakpointAt(address)) return true;
        if (!breakpoints->AddBreakpointAt(address, "PC", 2, "CPU")) return false;
        breakpoints->SetBreakpointOrigin(address, kGdbOrigin);
        return true;
    };
    ops.removeBreakpoint = [breakpoints](uint32_t address) {
        if (breakpoints == nullptr || !breakpoints->IsBreakpointAt(address)) return false;
        if (breakpoints->GetBreakpointOrigin(address) != kGdbOrigin) return true;
        return breakpoints->RemoveEntryAt(address, "PC");
    };
    ops.insertWatchpoint = [breakpoints](const WatchpointSpec& spec, std::string& error) -> int {
        if (breakpoints == nullptr) {
            error = "no breakpoints view";
            return -1;
        }
        return breakpoints->AddWatchpoint(spec, error);
    };
    ops.removeWatchpoint = [breakpoints](int slot) {
        return breakpoints != nullptr && breakpoints->RemoveWatchpointSlot(slot);
    };
    ops.resume = [this, view] {
        ForgetReverse(true);
        AmigaEmulator* emulator = Emulator();
        if (emulator != nullptr && emulator->HasCoreExport("vsl_arm_debug")) emulator->ArmDebugTrace();
        if (view != nullptr && view->IsPaused()) view->TogglePause();
    };
    ops.stepInstruction = [this, view] {
        ForgetReverse(false);
        if (view != nullptr) view->StepInstruction();
    };
    // On the UI thread (a "?" packet) the machine pauses at once; the network thread only leaves a
    // request, carried out before the next frame.
    ops.interrupt = [this] {
        m_interruptRequested = true;
        if (std::this_thread::get_id() == m_uiThread) ApplyInterrupt();
    };
    ops.interruptAnsweredLater = [this] { return m_reverseOwedShared.load(); };
    ops.stepRange = [this](uint32_t start, uint32_t end) { return StepRange(start, end); };
    ops.stepWatchHit = [this](int& reason, uint32_t& address) {
        AmigaEmulator::MemwatchHit hit;
        const AmigaEmulator* emulator = Emulator();
        if (emulator == nullptr || !emulator->PeekCoreWatchStop(hit)) return false;
        reason = WatchHitReason(hit.access);
        address = hit.address;
        return true;
    };
    ops.reverseStep = [this](std::string& error) { return StartReverse(false, error); };
    ops.reverseContinue = [this](std::string& error) { return StartReverse(true, error); };
    ops.reversePending = [this] { return m_reverseOwed; };
    ops.reverseSupported = [this] { return m_timeline != nullptr; };
    ops.monitorCommand = [this](const std::string& command) { return MonitorCommand(command); };
    return ops;
}

// --- Reverse execution -----------------------------------------------------------------------------

void GdbTargetWiring::SetFrameTimeline(FrameTimeline* timeline)
{
    m_timeline = timeline;
    if (timeline == nullptr || m_view == nullptr) {
        m_travel.Init({});
        return;
    }
    ui::EmulatorView* view = m_view;
    TimeTravelOps ops;
    // The recorded frames are run again: none of them is recorded anew on the way.
    ops.restoreFrameStart = [this, timeline, view](uint64_t frame) {
        timeline->SetRecordingHeld(true);
        const bool done = timeline->LoadRecordedFrame(frame).empty();
        timeline->SetRecordingHeld(false);
        // The interrupt handlers the steps enter are counted from the frame's start.
        std::string cleared;
        view->GetEmulator().ExecuteDebugCommand("tz", cleared);
        uint32_t cycles = 0;
        m_placeKnown = done && view->GetEmulator().GetFramePosition(m_placeStart, cycles);
        m_placeFrame = frame;
        // The frame that runs from here runs with the input it had: the next recorded frame's, or for
        // the frame the machine stood in, what its own poll took.
        uint64_t next = 0;
        m_travelInput = FrameInput{};
        if (!timeline->History().NextFrame(frame, next) || !timeline->History().GetInput(next, m_travelInput))
            m_travelInput = view->GetEmulator().GetLastFrameInput();
        m_travelInputFresh = true;
        return done;
    };
    // The replay point holds the frame's input with it: the runs from there go on with what the frame had.
    ops.keepPoint = [this, view](const TimePosition&) {
        if (!view->GetEmulator().KeepReplayPoint()) return false;
        m_pointInput = m_travelInput;
        return true;
    };
    ops.restorePoint = [this, view](const TimePosition& at) {
        AmigaEmulator& emulator = view->GetEmulator();
        if (!emulator.RestoreReplayPoint()) return false;
        uint32_t cycles = 0;
        m_placeKnown = emulator.GetFramePosition(m_placeStart, cycles);
        m_placeFrame = at.frame;
        m_travelInput = m_pointInput;
        m_travelInputFresh = false;
        return true;
    };
    ops.frameCycles = [timeline](uint64_t frame, uint32_t& cycles) {
        uint64_t next = 0;
        uint32_t from = 0, to = 0;
        if (!timeline->History().NextFrame(frame, next) || !timeline->RecordedFrameStart(frame, from) ||
            !timeline->RecordedFrameStart(next, to))
            return false;
        cycles = to - from;
        return true;
    };
    ops.frameRange = [timeline](uint64_t& first, uint64_t& last) { return timeline->History().Range(first, last); };
    ops.previousFrame = [timeline](uint64_t frame, uint64_t& previous) {
        return timeline->History().PreviousFrame(frame, previous);
    };
    ops.stepInstructions = [this](uint32_t count) {
        // Steps that enter the interrupt handlers the frame ran (a core without them steps over them).
        return RunTravelSteps(fmt::format("ti {}", count)) || RunTravelSteps(fmt::format("t {}", count));
    };
    // A run of the frame that a watchpoint stopped: the access it saw.
    ops.runWatchHit = [view](uint32_t& address, uint32_t& size) {
        AmigaEmulator::MemwatchHit hit;
        if (!view->GetEmulator().PeekCoreWatchStop(hit)) return false;
        address = hit.address;
        size = hit.size;
        return true;
    };
    // The core loaded later may keep its steps' places; it is asked at each scan.
    ops.canKeepSteps = [view] { return view->GetEmulator().KeepsStepPlaces(); };
    {
        // Kept from run to run: a frame's places are many.
        auto places = std::make_shared<std::vector<AmigaEmulator::StepPlace>>();
        ops.runKeepingSteps = [this, view, places](uint32_t limit, std::vector<TimePosition>& steps, bool& ended) {
            places->clear();
            if (!RunTravelSteps(fmt::format("tr {:x}", limit)) || !view->GetEmulator().TakeStepPlaces(*places))
                return false;
            bool reached = false;
            for (const AmigaEmulator::StepPlace& place : *places) {
                if (place.clocks == AmigaEmulator::kFrameEndPlace)
                    ended = true;
                else
                    steps.push_back({0, place.clocks, place.pc, place.depth});
                reached = reached || place.clocks >= limit;
            }
            // A run that a breakpoint or a watch ended before its clocks leaves them set in the core, and
            // the next run (a continue gdb sends while the step back is prepared) would stop there, at
            // once when that lies behind it: what the replay was to stop at ends with it.
            if (!ended && !reached) {
                std::string output;
                view->GetEmulator().ExecuteDebugCommand("g", output);
            }
            return true;
        };
    }
    ops.readPosition = [this, timeline, view](TimePosition& position) {
        AmigaEmulator& emulator = view->GetEmulator();
        AmigaEmulator::CpuState cpu;
        uint32_t start = 0;
        if (!emulator.GetFramePosition(start, position.cycles) || !emulator.GetCpuState(cpu)) return false;
        // Which recorded frame the running one began at: known since a restore, or else the held frame
        // whose recorded start is this frame's start, however the machine came to it (live, by a
        // replay over a frame's end, or run on from a frame in the past).
        if (!m_placeKnown || start != m_placeStart) {
            uint64_t frame = 0;
            m_placeKnown = timeline->RecordedFrameStartingAt(start, frame);
            if (!m_placeKnown) return false;
            m_placeFrame = frame;
            m_placeStart = start;
        }
        position.frame = m_placeFrame;
        position.pc = cpu.pc;
        position.depth = 0;
        std::string handlers;
        unsigned depth = 0;
        if (emulator.ExecuteDebugCommand("tq", handlers) && std::sscanf(handlers.c_str(), "depth %u", &depth) == 1)
            position.depth = depth;
        return true;
    };
    if (m_travelOpsFilter) m_travelOpsFilter(ops);
    m_travel.Init(std::move(ops));
}

bool GdbTargetWiring::RunTravelSteps(const std::string& command)
{
    AmigaEmulator& emulator = m_view->GetEmulator();
    std::string output;
    if (!emulator.ExecuteDebugCommand(command, output)) return false;
    ++m_travelRuns;
    m_timeline->SetRecordingHeld(true);
    emulator.BeginInputReplay();
    emulator.SetReplayInput(m_travelInput, m_travelInputFresh);
    m_travelInputFresh = false;
    // The frame ends its instructions where it did: a break that stopped the chips between two of
    // them (or would now) does not stop the run again.
    emulator.HoldChipBreaks(true);
    // Its serial lines were said when the machine first ran there.
    emulator.HoldMachineOutput(true);
    emulator.ArmDebugTrace();
    emulator.RunForStep();
    emulator.HoldMachineOutput(false);
    emulator.HoldChipBreaks(false);
    emulator.EndInputReplay();
    m_timeline->SetRecordingHeld(false);
    return true;
}

void GdbTargetWiring::ForgetReverse(bool running)
{
    m_travel.Cancel();
    SetReverseOwed(false);
    // Stepping forward leaves the past as it was, but not the replay point laid in it; running on
    // records the past anew from here, and a replay point kept here spares a move back into this
    // frame the run from its start.
    if (!running) {
        m_travel.ForgetPoint();
        return;
    }
    m_travel.RunningOn();
    m_placeKnown = false;
}

bool GdbTargetWiring::StartReverse(bool toBreakpoint, std::string& error)
{
    if (m_timeline == nullptr || m_view == nullptr || !m_view->IsRunning()) {
        error = "time travel is not available";
        return false;
    }
    ForgetOtherPast();
    if (!m_view->IsPaused()) m_view->TogglePause();
    std::vector<uint32_t> addresses;
    std::vector<WatchedRange> watched;
    ReverseTargets(toBreakpoint, addresses, watched);
    const bool started = toBreakpoint ? m_travel.StartReverseContinue(addresses, watched, error)
                                      : m_travel.StartStepBack(watched, error);
    if (!started && error == "cannot read where the machine stands")
        error = "the frame the machine is in is not recorded, so there is no position to step back from";
    // With no frame held, the timeline says which of recording's conditions is missing: the history's
    // own text asks for the preference even when that is on and no CPU or Disassembly window is open.
    if (!started && error.starts_with("no frames are recorded yet")) error = m_timeline->NothingRecorded();
    // At the oldest recorded point GDB hears that the history ends there rather than an error.
    if (!started && error != "no more reverse history") {
        Logger::Log(LogLevel::Info, "GdbServer: no reverse move: {}", error);
        return false;
    }
    m_reverseAtOldest = !started;
    SetReverseOwed(true);
    return true;
}

void GdbTargetWiring::ForgetOtherPast()
{
    // Frames recorded since the last move: the machine ran on, and old scans may describe another past.
    if (m_timeline->RecordedFrames() == m_reverseRecorded) return;
    m_travel.Forget();
    m_placeKnown = false;
    m_reverseRecorded = m_timeline->RecordedFrames();
}

void GdbTargetWiring::ReverseTargets(bool toBreakpoint, std::vector<uint32_t>& addresses,
                                     std::vector<WatchedRange>& watched) const
{
    if (m_breakpoints == nullptr) return;
    for (const BreakpointEntry& entry : m_breakpoints->Entries()) {
        if (!entry.enabled) continue;
        const uint32_t address = uint32_t(std::stoul(entry.address, nullptr, 16));
        // The CPU's watched accesses; a step back is told of them too.
        if (entry.IsPc() && toBreakpoint)
            addresses.push_back(address);
        else if (!entry.IsPc() && entry.type != "Exec" && !entry.logOnly && entry.source != "COP")
            watched.push_back({address, uint32_t(entry.size < 1 ? 2 : entry.size)});
    }
}

bool GdbTargetWiring::PacketWaiting(GdbServer& server) const
{
    return m_interruptRequested.load() || m_gate.ReadsWaiting() > 0 || m_gate.ChangesWaiting() > 0 ||
           server.WaitForPending(std::chrono::steady_clock::now());
}

bool GdbTargetWiring::PrepareStepBack(GdbServer& server)
{
    // Only the UI thread, holding the paused machine: the network thread would read no packet meanwhile.
    if (std::this_thread::get_id() != m_uiThread || !server.IsClientConnected() || m_timeline == nullptr ||
        m_view == nullptr || !m_view->IsRunning() || !m_view->IsPaused() || m_reverseOwed || m_travel.Busy() ||
        PacketWaiting(server))
        return true;
    ForgetOtherPast();
    std::vector<uint32_t> addresses;
    std::vector<WatchedRange> watched;
    ReverseTargets(false, addresses, watched);
    // A watched access stops a run and leaves its hit for the debugger to read: with watches set, the
    // machine runs again only when a reverse move is asked for.
    if (!watched.empty()) return true;
    const uint64_t runsBefore = m_travelRuns;
    m_travel.PrepareStepBack(watched, [this, &server] { return PacketWaiting(server); });
    // The runs end on the breakpoint the machine stands at: it stopped there once. A step back found
    // prepared already ran nothing, and leaves the core alone.
    if (m_travelRuns != runsBefore) m_view->GetEmulator().DropReplayedBreak();
    if (!m_travel.LeftElsewhere()) return true;
    // The replays did not come back to the machine's place: what they found describes no past of it.
    Logger::Log(LogLevel::Warning, "GdbServer: the step back's preparation could not put the machine back");
    m_travel.Forget();
    m_placeKnown = false;
    return false;
}

void GdbTargetWiring::PumpReverse(GdbServer& server, std::chrono::microseconds budget)
{
    if (!m_reverseOwed) return;
    if (m_travel.Busy() && !m_travel.Continue(budget)) return;
    SetReverseOwed(false);
    // A move that never started has no result of its own (the last move's is still there).
    const std::string error = m_reverseAtOldest ? std::string() : m_travel.Error();
    const bool atStart =
        m_reverseAtOldest || (error.empty() && m_travel.ReachedStart()) || error == "no more reverse history";
    m_reverseAtOldest = false;
    if (!error.empty() && !atStart) {
        // GDB shows the reason; a plain stop would have it take the place it reads for the move's end.
        Logger::Log(LogLevel::Warning, "GdbServer: reverse execution stopped: {}", error);
        server.NotifyFailed("reverse execution stopped: " + error);
        return;
    }
    uint32_t watchedAt = 0;
    if (!atStart && m_travel.StoppedAtWatch(watchedAt)) {
        // Named as the forward stop names it, so that GDB compares the watched value and reports it.
        server.NotifyStopped(WatchStopReason(watchedAt), watchedAt);
        return;
    }
    server.NotifyStopped(atStart ? GdbPacketHandler::HistoryStart : GdbPacketHandler::Stopped, 0);
}

GdbPacketHandler::StopReason GdbTargetWiring::WatchStopReason(uint32_t address) const
{
    if (m_breakpoints != nullptr) {
        for (const BreakpointEntry& entry : m_breakpoints->Entries()) {
            const uint32_t at = uint32_t(std::stoul(entry.address, nullptr, 16));
            if (entry.IsPc() || !entry.enabled || address < at ||
                address - at >= uint32_t(entry.size < 1 ? 2 : entry.size))
                continue;
            if (entry.type == "Read") return GdbPacketHandler::ReadWatchpoint;
            if (entry.type == "Write") return GdbPacketHandler::WriteWatchpoint;
            return GdbPacketHandler::AccessWatchpoint;
        }
    }
    return GdbPacketHandler::WriteWatchpoint;
}

}  // namespace vsl::core
