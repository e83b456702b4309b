#pragma once
// The GDB server's target: the callables of GdbTargetOps over the emulator window's run control, its
// machine and the breakpoint registry, and the monitor commands. It also keeps the two things the
// server's network thread may touch:
// - an interrupt request (the byte 0x03), carried out on the UI thread before the machine's next frame;
// - the read gate: while it is open (the frame's machine work is done; the machine paused, or running
//   and standing between two frames) the network thread may read registers and memory itself, and
//   step a paused machine or start a reverse move (holding the gate, as the UI thread's frame would);
//   the UI thread closes it at the start of every frame, waiting for a read or step in progress,
//   before anything can change the machine.
//
// Threading: built and wired on the UI thread; the ops say which members the network thread calls.

#include "app/GdbReadGate.h"
#include "core/debug/TimeTravel.h"
#include "emulator/FrameInput.h"
#include "servers/GdbPacketHandler.h"
#include "servers/GdbTargetOps.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace vsl {
class AmigaEmulator;
}
namespace vsl::ui {
class EmulatorView;
}

namespace vsl::core {

class BreakpointRegistry;
class CompiledProgram;
class FrameTimeline;
class GdbServer;

class GdbTargetWiring {
public:
    // Either pointer may be null: the members that need it then answer false or nothing.
    GdbTargetWiring(ui::EmulatorView* view, BreakpointRegistry* breakpoints);

    // The compile-and-run target whose section map and line table the monitor commands answer from
    // (null: none).
    void SetCompiledProgram(CompiledProgram* program) { m_program = program; }
    // The line coverage answer "monitor line-coverage" prints.
    void SetLineCoverage(std::function<nlohmann::json(const std::string&, uint32_t, uint64_t)> coverage)
    {
        m_lineCoverage = std::move(coverage);
    }

    // The record for GdbServer::SetTargetOps; its members point at this object. `server`, the one the
    // record is for, hears at once of the end of a reverse move the network thread started (null: the
    // UI thread's next turn tells it).
    GdbTargetOps MakeOps(GdbServer* server = nullptr);
    // Network thread, holding the machine, before a step it answers itself changes the machine (the
    // tools' copy of it goes). Set once, before the server starts.
    void SetBeforeChange(std::function<void()> hook) { m_beforeChange = std::move(hook); }
    // Reverse execution over the program's frame timeline (not owned; null: none).
    void SetFrameTimeline(FrameTimeline* timeline);
    // Changes the machine hooks reverse execution runs on before the next SetFrameTimeline takes them
    // (a test makes the machine's replays fail with it).
    void SetTravelOpsFilter(std::function<void(TimeTravelOps&)> filter) { m_travelOpsFilter = std::move(filter); }

    // Gives the emulator window its stop hooks: a log-only watch's hit lets the machine run on; a real
    // stop is counted by the registry and, when GDB waits for it, reported to the server.
    void WireStops(GdbServer& server);
    // The stop reply for a stop the caller's own hook saw (the registry has already counted it):
    // for a program whose stop hooks also serve its debugger windows.
    // The step back GDB may ask for next is prepared first (PrepareStepBack); a preparation that left
    // the machine elsewhere is told as a failed stop, not as one at the place it left.
    void NotifyStopped(GdbServer& server);
    // UI thread, each frame before the machine runs: the interrupt, the registry's frame step, the
    // server's queue (waiting up to `budget` for more packets while a machine exists) and then the base
    // of reverse steps' replay point while a client is attached (PrepareReverse).
    void BeforeMachineFrame(GdbServer& server, std::chrono::microseconds budget);

    // UI thread, between frames (the frame's machine work done and the gate opened, the next frame not
    // begun): answers the packets that wait for the UI thread as they arrive, with a reverse move's
    // slices, until `until`, so that a step, a breakpoint or a reverse step does not wait for the next
    // displayed frame. The machine is where the next frame's turn would find it, so what it does is the
    // same as if the packets had waited.
    void ServeUntil(GdbServer& server, std::chrono::steady_clock::time_point until);

    // UI thread, each frame: a reverse move's next slice, at most `budget`; when it ends, the stop reply
    // GDB waits for, or an error reply with the reason when the move failed.
    void PumpReverse(GdbServer& server, std::chrono::microseconds budget);
    // A reverse move's stop reply is still owed (also while the network thread holds the machine).
    bool ReverseOwed() const { return m_reverseOwedShared.load(); }

    // UI thread, at the start of a frame: closes the read gate.
    void CloseReads();
    // UI thread: as OpenReads, for one read or step of the network thread only (the gate closes behind it).
    void OpenReadsForOne();
    // The read gate, to see what of the network thread's waits at it.
    const GdbReadGate& ReadGate() const { return m_gate; }
    // UI thread, before the machine advances in this frame: pauses it when GDB asked to interrupt;
    // true when that ended a reverse move, whose stop reply the caller then sends.
    bool ApplyInterrupt();
    // UI thread, once the frame's machine work is done: opens the gate when the machine is paused.
    void OpenReads();

    // What GDB is told of the stop that just happened: a watchpoint's hit, else a plain stop.
    std::pair<GdbPacketHandler::StopReason, uint32_t> StopReason() const;
    // The kind of the watchpoint that watches an address a reverse continue stopped before.
    GdbPacketHandler::StopReason WatchStopReason(uint32_t address) const;

    std::string MonitorCommand(const std::string& command);
    // "sections" and "offsets": the section map, relocated first when it is not yet.
    std::string SectionsCommand(bool offsets);
    std::string ResolveLineCommand(const std::string& file, uint32_t line) const;
    bool StepRange(uint32_t start, uint32_t end);

    // Range steps end after this many instructions at most.
    static constexpr int kMaxRangeSteps = 200000;

private:
    AmigaEmulator* Emulator() const;
    // Sets a reverse move up (the reply follows from PumpReverse); false with the reason.
    bool StartReverse(bool toBreakpoint, std::string& error);
    // Runs a recorded frame on by the core's step command (ti, t or tr) with the input the frame had;
    // false when the core refuses the command.
    bool RunTravelSteps(const std::string& command);
    // A reverse move in progress is abandoned; running on (not stepping) also drops what the scans
    // and the place know, since the frames are then recorded anew.
    void ForgetReverse(bool running);
    // Holding the machine, while `server` has a client and no packet waits for the machine: the base of
    // the first reverse step's replay point (AmigaEmulator::PrepareReplayPoint).
    void PrepareReverse(GdbServer& server);
    // UI thread, holding the paused machine while a client is attached and nothing waits for the
    // machine: the scan a step back from here begins with (TimeTravel::PrepareStepBack), given up for
    // any packet, read or step that comes meanwhile. False when it could not put the machine back
    // where it stood (the scans are then forgotten).
    bool PrepareStepBack(GdbServer& server);
    // A packet, a read or a step of the network thread, or an interrupt waits for the machine.
    bool PacketWaiting(GdbServer& server) const;
    // The scans are forgotten when frames were recorded since the last move.
    void ForgetOtherPast();
    // The PC breakpoints a reverse continue runs back to, and the ranges every reverse move watches.
    void ReverseTargets(bool toBreakpoint, std::vector<uint32_t>& addresses, std::vector<WatchedRange>& watched) const;
    bool ReadRegisters(GdbRegs& out) const;
    bool WriteRegister(int number, uint32_t value) const;
    bool WriteFpuRegister(int number, const std::array<uint8_t, 12>& bytes) const;
    // 68020 or 68000, as the core's extended CPU state says.
    int CpuModel() const;
    uint64_t ReadMemory(uint32_t address, uint8_t* out, uint64_t length, std::vector<bool>* readable) const;
    bool WriteMemory(uint32_t address, const uint8_t* data, uint64_t length, std::string& error) const;
    // Runs a read on the calling thread: at once on the UI thread, through the gate elsewhere (false when
    // the gate stays closed).
    bool Gated(const std::function<void()>& read) const;
    // Network thread: runs `read` holding the gate once it is open (false when it stays closed).
    bool ReadBetweenFrames(const std::function<void()>& read);
    // Network thread: runs `change` holding the gate once it is open with the machine paused, then a
    // reverse move's first slice (false when it stays closed or the machine runs).
    bool ChangeWhilePaused(const std::function<void()>& change);

    ui::EmulatorView* m_view;
    BreakpointRegistry* m_breakpoints;
    CompiledProgram* m_program = nullptr;
    std::function<nlohmann::json(const std::string&, uint32_t, uint64_t)> m_lineCoverage;
    std::thread::id m_uiThread;
    GdbServer* m_server = nullptr;
    std::function<void()> m_beforeChange;
    std::function<void(TimeTravelOps&)> m_travelOpsFilter;
    std::atomic<bool> m_interruptRequested{false};
    mutable GdbReadGate m_gate;
    FrameTimeline* m_timeline = nullptr;
    TimeTravel m_travel;
    // A reverse move whose stop reply is owed: the reply goes out at the next pump. The network thread
    // reads the shared copy to leave an interrupt's reply to the move's end.
    void SetReverseOwed(bool owed);
    bool m_reverseOwed = false;
    std::atomic<bool> m_reverseOwedShared{false};
    uint64_t m_reverseRecorded = 0;
    // Runs of the machine over time it already ran (RunTravelSteps), counted.
    uint64_t m_travelRuns = 0;
    // The owed move could not start: the machine stands at the oldest recorded point.
    bool m_reverseAtOldest = false;
    // The recorded frame the machine's running frame began at, and the clock at that start.
    bool m_placeKnown = false;
    uint64_t m_placeFrame = 0;
    uint32_t m_placeStart = 0;
    // The input the frame restored last had, fed to its steps: whole to the first, held down after.
    FrameInput m_travelInput;
    FrameInput m_pointInput;  // the input of the frame the replay point lies in
    bool m_travelInputFresh = false;
};

}  // namespace vsl::core
