#include "core/debug/DebugFrameHarvest.h"

#include <algorithm>

namespace vsl::core {

namespace {

// The most records of each log the frontend keeps a frame.
constexpr size_t kMaxTrace = 50000, kMaxTransfers = 256, kMaxWrites = 16384, kMaxCopper = 16384, kMaxIdle = 256;

// The clock the running frame began at (0 when the core does not say).
uint32_t RunningFrameStart(const AmigaEmulator& emulator)
{
    uint32_t start = 0, cycles = 0;
    return emulator.GetFramePosition(start, cycles) ? start : 0;
}

}  // namespace

DebugFrameHarvest::DebugFrameHarvest()
    : m_transfers(kMaxTransfers), m_writes(kMaxWrites), m_copper(kMaxCopper), m_idle(kMaxIdle)
{}

void DebugFrameHarvest::Harvest(const AmigaEmulator* emulator)
{
    if (emulator == nullptr || !emulator->IsRunning()) {
        m_blits.Clear();
        m_regWrites.Clear();
        m_activity.SetCpuTrace(nullptr, 0);
        m_activity.SetBlits({});
        m_activity.SetWholeFrameBlits({});
        m_activity.SetCopperEvents({});
        m_activity.SetIdleEvents({});
        m_activity.SetDmaSlots({}, 0, 0);
        m_activity.SetStop(false, 0);
        return;
    }
    // Where a break stopped the machine inside the frame, read at every harvest: each step inside the
    // same frame moves it, though no new frame's logs come.
    int stopLine = 0, stopClock = 0;
    const bool stopped = emulator->IsPartialFrame() && emulator->GetBeamPosition(stopLine, stopClock);
    const uint32_t stopLRef =
        stopped ? FrameActivity::LRef(uint32_t(std::max(0, stopLine)), uint32_t(std::max(0, stopClock))) : 0;
    const uint64_t frame = emulator->GetTotalFrames();
    // A frame a stop inside it counted keeps its number when it ends: its end shows as the running
    // frame's new start.
    const uint32_t running = RunningFrameStart(*emulator);
    const bool wholeFrameSeen = m_haveFrame && frame == m_lastFrame && running == m_lastRunningStart;
    if (!wholeFrameSeen) HarvestWholeFrame(emulator, frame, running);
    // The frame's activity: at a stop inside a frame, that frame's from its start to the stop, read
    // again whenever the stop moves; else the last whole frame's. The profilers and the trace history
    // keep the last whole frame, which the picture shows.
    if (stopped) {
        const bool same = m_activityOfRunning && m_activityStop == stopLRef && m_activityFrame == frame &&
                          m_activityRunningStart == running;
        if (same) return;
        if (emulator->GetRunningFrameLogs(m_running)) {
            m_activityOfRunning = true;
            m_activityStop = stopLRef;
            m_activityFrame = frame;
            m_activityRunningStart = running;
            m_activity.SetStop(true, stopLRef, true);
            HarvestRunningActivity(stopLRef);
            return;
        }
    }
    m_activity.SetStop(stopped, stopLRef);
    if (wholeFrameSeen && !m_activityOfRunning) return;
    m_activityOfRunning = false;
    HarvestActivity(*emulator, m_traced);
}

void DebugFrameHarvest::HarvestWholeFrame(const AmigaEmulator* emulator, uint64_t frame, uint32_t running)
{
    m_haveFrame = true;
    m_lastFrame = frame;
    m_lastRunningStart = running;
    const uint32_t frameStart = emulator->GetLastFrameStartCycles();

    m_blits.Update(emulator);
    m_regWrites.UpdateFromEvents(m_writes.data(), emulator->GetRegWriteEvents(m_writes.data(), int(m_writes.size())));
    HarvestDisk(emulator);
    int traced = 0;
    if (emulator->IsCpuTraceEnabled()) {
        if (m_trace.size() < kMaxTrace) m_trace.resize(kMaxTrace);
        traced = std::max(0, emulator->GetCpuTrace(m_trace.data(), int(m_trace.size())));
    }
    if (m_history.IsEnabled() && traced > 0) {
        const AmigaEmulator::CpuTraceEntry& first = m_trace.front();
        const AmigaEmulator::CpuTraceEntry& last = m_trace[size_t(traced) - 1];
        const std::array<uint32_t, 5> print{uint32_t(traced), first.pc, uint32_t(first.cycle), last.pc,
                                            uint32_t(last.cycle)};
        if (print != m_tracedPrint) m_history.AppendFrame(m_trace.data(), traced, frame, frameStart);
        m_tracedPrint = print;
    }
    m_traced = traced;
    m_activity.SetWholeFrameBlits(m_blits.Records());
}

void DebugFrameHarvest::HarvestRunningActivity(uint32_t stopLRef)
{
    const AmigaEmulator::RunningFrameLogs& logs = m_running;
    m_activity.SetCpuTrace(logs.cpuTrace.data(), int(logs.cpuTrace.size()));
    std::vector<BlitRecord> blits;
    blits.reserve(logs.blits.size());
    for (const AmigaEmulator::BlitEvent& event : logs.blits) {
        BlitRecord record = BlitProfiler::Enrich(event);
        const uint64_t first = event.firstWord, end = first + event.wordCount;
        if (event.wordCount != 0 && first < logs.blitWords.size()) {
            const size_t last = size_t(std::min<uint64_t>(end, logs.blitWords.size()));
            auto words = m_blits.AcquireWordBuffer(last - size_t(first));
            std::copy(logs.blitWords.begin() + std::ptrdiff_t(first), logs.blitWords.begin() + std::ptrdiff_t(last),
                      words->begin());
            record.destTruncated = last < end;
            record.destWords = std::move(words);
        }
        blits.push_back(std::move(record));
    }
    m_activity.SetBlits(blits);
    m_activity.SetCopperEvents(logs.copper);
    m_activity.SetIdleEvents(logs.idle, stopLRef);
    m_activity.SetDmaSlotChannels(logs.slotChannels, logs.slotsPerLine, logs.slotLines);
}

void DebugFrameHarvest::HarvestActivity(const AmigaEmulator& emulator, int traced)
{
    m_activity.SetCpuTrace(m_trace.data(), traced);
    m_activity.SetBlits(m_blits.Records());
    // The scratch buffers keep their size; the activity takes the frame's records at their count.
    const int copper = std::max(0, emulator.GetCopperExecEvents(m_copper.data(), int(m_copper.size())));
    m_activity.SetCopperEvents({m_copper.begin(), m_copper.begin() + copper});
    const int idle = std::max(0, emulator.GetIdleEvents(m_idle.data(), int(m_idle.size())));
    m_activity.SetIdleEvents({m_idle.begin(), m_idle.begin() + idle});
    // The bus slot grid costs a copy of every slot of the frame: only while the core records it.
    int slotsPerLine = 0, lines = 0;
    if (emulator.GetDebugDma() != 0 && emulator.GetDmaSlotChannels(m_slots, slotsPerLine, lines)) {
        m_activity.SetDmaSlotChannels(m_slots, slotsPerLine, lines);
    } else {
        m_activity.SetDmaSlotChannels({}, 0, 0);
    }
}

void DebugFrameHarvest::HarvestDisk(const AmigaEmulator* emulator)
{
    if (emulator == nullptr || !emulator->IsRunning()) return;
    const uint64_t frame = emulator->GetTotalFrames();
    const uint32_t running = RunningFrameStart(*emulator);
    if (m_haveDiskFrame && frame == m_lastDiskFrame && running == m_lastDiskRunningStart) return;
    m_haveDiskFrame = true;
    m_lastDiskFrame = frame;
    m_lastDiskRunningStart = running;
    const int transfers = emulator->GetDiskDmaEvents(m_transfers.data(), int(m_transfers.size()));
    m_disk.Update(
        m_transfers.data(), transfers,
        [emulator](unsigned handle, unsigned length, unsigned char* out) {
            return emulator->GetDiskDmaPayload(handle, length, out);
        },
        unsigned(frame), emulator->GetLastFrameStartCycles());
    // Tracks written back to the disk images this frame: the newest write of each is now on the image.
    uint8_t drive = 0;
    int track = 0;
    for (int i = 0; emulator->GetDiskWriteEvent(i, drive, track); ++i) m_disk.MarkPersisted(drive, track);
}

void DebugFrameHarvest::OnMachineStarted()
{
    m_history.Clear();
    m_blits.Clear();
    m_regWrites.Clear();
    m_activity.Clear();
    m_haveFrame = false;
    m_haveDiskFrame = false;
    m_lastFrame = 0;
    m_traced = 0;
    m_activityOfRunning = false;
    // The print stays: the core still holds the old machine's last frame of trace until the new one
    // completes a frame, and it must not come back into the emptied history.
}

void DebugFrameHarvest::SetCpuTraceRecording(AmigaEmulator* emulator, bool on)
{
    m_history.SetEnabled(on);
    if (emulator != nullptr) emulator->SetCpuTraceEnabled(on);
}

}  // namespace vsl::core
