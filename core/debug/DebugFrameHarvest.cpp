#include "core/debug/DebugFrameHarvest.h"

namespace vsl::core {

namespace {

// The most records of each log the frontend keeps a frame.
constexpr size_t kMaxTrace = 50000, kMaxTransfers = 256, kMaxWrites = 16384;

}  // namespace

DebugFrameHarvest::DebugFrameHarvest() : m_transfers(kMaxTransfers), m_writes(kMaxWrites)
{}

void DebugFrameHarvest::Harvest(const AmigaEmulator* emulator)
{
    if (emulator == nullptr || !emulator->IsRunning()) {
        m_blits.Clear();
        m_regWrites.Clear();
        return;
    }
    const uint64_t frame = emulator->GetTotalFrames();
    if (m_haveFrame && frame == m_lastFrame) return;
    m_haveFrame = true;
    m_lastFrame = frame;
    const uint32_t frameStart = emulator->GetLastFrameStartCycles();

    m_blits.Update(emulator);
    m_regWrites.UpdateFromEvents(m_writes.data(), emulator->GetRegWriteEvents(m_writes.data(), int(m_writes.size())));
    HarvestDisk(emulator);
    if (m_history.IsEnabled() && emulator->IsCpuTraceEnabled()) {
        if (m_trace.size() < kMaxTrace) m_trace.resize(kMaxTrace);
        const int count = emulator->GetCpuTrace(m_trace.data(), int(m_trace.size()));
        std::array<uint32_t, 5> print{};
        if (count > 0) {
            const AmigaEmulator::CpuTraceEntry& first = m_trace.front();
            const AmigaEmulator::CpuTraceEntry& last = m_trace[size_t(count) - 1];
            print = {uint32_t(count), first.pc, uint32_t(first.cycle), last.pc, uint32_t(last.cycle)};
        }
        if (count > 0 && print != m_tracedPrint) m_history.AppendFrame(m_trace.data(), count, frame, frameStart);
        if (count > 0) m_tracedPrint = print;
    }
}

void DebugFrameHarvest::HarvestDisk(const AmigaEmulator* emulator)
{
    if (emulator == nullptr || !emulator->IsRunning()) return;
    const uint64_t frame = emulator->GetTotalFrames();
    if (m_haveDiskFrame && frame == m_lastDiskFrame) return;
    m_haveDiskFrame = true;
    m_lastDiskFrame = frame;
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
    m_haveFrame = false;
    m_haveDiskFrame = false;
    m_lastFrame = 0;
    m_tracedPrint = {};
}

void DebugFrameHarvest::SetCpuTraceRecording(AmigaEmulator* emulator, bool on)
{
    m_history.SetEnabled(on);
    if (emulator != nullptr) emulator->SetCpuTraceEnabled(on);
}

}  // namespace vsl::core
