#pragma once
// The frame's harvest: the analysis back-ends that learn from every emulated frame, owned together and
// handed the frontend's logs of each newly completed frame once. The console, the tool server and the
// windows ask these objects (never the core) so their answers agree:
// - CpuTraceHistory: the executed instructions of many frames (records arrive while the history is
//   enabled and the core's per-instruction trace is on; see SetCpuTraceRecording);
// - DiskProfiler: the floppy DMA transfers with their MFM payloads, hashes and decoded sectors, each
//   write marked persisted once the frontend reports its track written back to the disk image;
// - BlitProfiler: the last completed frame's blits (with their written words while the core captures
//   them);
// - RegWriteProfiler: the last completed frame's custom-register writes;
// - FrameActivity: the last completed frame along beam time (CPU spans while the core traces, bus
//   slots while it records them, idle spans, Copper instructions, blits); at a stop inside a frame,
//   that frame's from its start to the stop, while the profilers and the history keep the last whole
//   frame (the one the picture shows).
//
// Owner: the application, one instance for the machine it runs; tests make their own.
// Threading: UI thread only, between emulated frames; no lock.

#include "core/debug/BlitProfiler.h"
#include "core/debug/CpuTraceHistory.h"
#include "core/debug/DiskProfiler.h"
#include "core/debug/DmaDebugUsers.h"
#include "core/debug/FrameActivity.h"
#include "core/debug/RegWriteProfiler.h"
#include "emulator/AmigaEmulator.h"

#include <array>
#include <cstdint>
#include <vector>

namespace vsl::core {

class DebugFrameHarvest {
public:
    DebugFrameHarvest();

    // Hands every service the logs of the frame the emulator completed last, once per frame number:
    // calling it again before another frame has run changes nothing. A null emulator or one without a
    // running machine empties the per-frame profilers; the history and the disk log keep their records.
    void Harvest(const AmigaEmulator* emulator);
    // The disk log's part of a harvest alone, for every emulated frame: the disk log keeps every
    // transfer, also those of the frames a drawn frame ran without looking at them (turbo).
    void HarvestDisk(const AmigaEmulator* emulator);
    // A new run of the machine: the trace history and the per-frame profilers start empty. The disk
    // log keeps its records (it tells runs apart by session).
    void OnMachineStarted();

    // The trace history's switch and the core's per-instruction trace together: on, records arrive
    // from the next frame; off, the history keeps what it holds and can still be searched.
    void SetCpuTraceRecording(AmigaEmulator* emulator, bool on);

    CpuTraceHistory& TraceHistory() { return m_history; }
    const CpuTraceHistory& TraceHistory() const { return m_history; }
    DiskProfiler& Disk() { return m_disk; }
    const DiskProfiler& Disk() const { return m_disk; }
    BlitProfiler& Blits() { return m_blits; }
    const BlitProfiler& Blits() const { return m_blits; }
    RegWriteProfiler& RegisterWrites() { return m_regWrites; }
    const RegWriteProfiler& RegisterWrites() const { return m_regWrites; }
    // Who wants the core's bus-slot record the activity's DMA rows come from.
    DmaDebugUsers& DmaRecordUsers() { return m_dmaUsers; }
    FrameActivity& Activity() { return m_activity; }
    const FrameActivity& Activity() const { return m_activity; }
    // The frame number of the last harvest; false when none has run since construction or a restart.
    bool LastFrame(uint64_t& frame) const
    {
        frame = m_lastFrame;
        return m_haveFrame;
    }

private:
    CpuTraceHistory m_history;
    DiskProfiler m_disk;
    BlitProfiler m_blits;
    RegWriteProfiler m_regWrites;
    FrameActivity m_activity;
    DmaDebugUsers m_dmaUsers;
    // The logs of a frame not harvested before: profilers, history, disk; the trace stays in m_trace.
    void HarvestWholeFrame(const AmigaEmulator* emulator, uint64_t frame, uint32_t running);
    void HarvestActivity(const AmigaEmulator& emulator, int traced);
    // The activity from m_running, the records of the frame a stop stands in, up to the stop.
    void HarvestRunningActivity(uint32_t stopLRef);
    // Reused between frames so a harvest allocates nothing once they have grown.
    std::vector<AmigaEmulator::CpuTraceEntry> m_trace;
    std::vector<AmigaEmulator::DiskDmaEvent> m_transfers;
    std::vector<AmigaEmulator::RegWriteEvent> m_writes;
    std::vector<AmigaEmulator::CopperExecEvent> m_copper;
    std::vector<AmigaEmulator::IdleEvent> m_idle;
    std::vector<uint8_t> m_slots;  // each bus slot's channel
    AmigaEmulator::RunningFrameLogs m_running;
    int m_traced = 0;  // entries of m_trace from the last whole frame
    // What the activity shows while a stop stands inside a frame: that frame's records up to the stop
    // at this position, so a harvest with the machine standing where it was reads nothing again.
    bool m_activityOfRunning = false;
    uint32_t m_activityStop = 0;
    uint64_t m_activityFrame = 0;
    uint32_t m_activityRunningStart = 0;
    uint64_t m_lastFrame = 0;
    uint32_t m_lastRunningStart = 0;
    bool m_haveFrame = false;
    uint64_t m_lastDiskFrame = 0;
    uint32_t m_lastDiskRunningStart = 0;
    bool m_haveDiskFrame = false;
    // What the trace last put into the history looked like: the core keeps the last completed
    // frame's trace, so a frame counted without completing (a stop inside it) offers the same
    // records again, which would count them twice.
    std::array<uint32_t, 5> m_tracedPrint{};
};

}  // namespace vsl::core
