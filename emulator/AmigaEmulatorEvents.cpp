// The per-frame event logs as the frontend keeps them: after each completed frame the core's records
// are read, one reader per record with its size checked, into the arrays the getters copy from; the
// switches of the CPU trace, the blit data words and the bus slot record; and the display masks.

#include "emulator/AmigaEmulator.h"
#include "emulator/AmigaEmulatorCore.h"
#include "emulator/AmigaEmulatorStateCore.h"

#include <algorithm>
#include <cstring>

namespace vsl {

namespace {

// Little-endian fields of one record, read at their offsets.
class RecordReader {
public:
    RecordReader(const uint8_t* data) : data_(data) {}
    uint8_t U8(size_t at) const { return data_[at]; }
    uint16_t U16(size_t at) const { return static_cast<uint16_t>(data_[at] | (data_[at + 1] << 8)); }
    uint32_t U32(size_t at) const
    {
        return static_cast<uint32_t>(data_[at]) | (static_cast<uint32_t>(data_[at + 1]) << 8) |
               (static_cast<uint32_t>(data_[at + 2]) << 16) | (static_cast<uint32_t>(data_[at + 3]) << 24);
    }
    int32_t I32(size_t at) const { return static_cast<int32_t>(U32(at)); }
    int16_t I16(size_t at) const { return static_cast<int16_t>(U16(at)); }

private:
    const uint8_t* data_;
};

constexpr size_t kBplptSize = 20, kSprptSize = 12, kSpriteColoursSize = 32, kBlitSize = 72, kBlitWordSize = 8,
                 kIdleSize = 12, kCopperSize = 20, kRegWriteSize = 20, kCpuTraceSize = 92, kDiskDmaSize = 52;
// The most records of each log the frontend keeps a frame.
constexpr int kMaxBplpt = 512, kMaxSprpt = 256, kMaxBlits = 512, kMaxIdle = 256, kMaxCopper = 16384,
              kMaxRegWrites = 16384, kMaxCpuTrace = 50000, kMaxDiskDma = 256;
constexpr uint64_t kMaxBlitWords = 65536;

AmigaEmulator::DiskDmaEvent ReadDiskDma(const RecordReader& r)
{
    AmigaEmulator::DiskDmaEvent e;
    e.sequence = r.U32(0);
    e.armedCycle = r.U32(4);
    e.endCycle = r.U32(8);
    e.pc = r.U32(12);
    e.byCopper = r.U8(16) != 0;
    e.direction = r.U8(17);
    e.drive = r.U8(18);
    e.cylinder = r.U8(19);
    e.side = r.U8(20);
    e.turbo = r.U8(21) != 0;
    e.aborted = r.U8(22) != 0;
    e.startPointer = r.U32(24);
    e.endPointer = r.U32(28);
    e.dsklen = r.U16(32);
    e.words = r.U16(34);
    e.payloadHandle = r.U32(44);
    e.payloadSize = r.U32(48);
    return e;
}

AmigaEmulator::BlitEvent ReadBlit(const RecordReader& r)
{
    AmigaEmulator::BlitEvent b;
    b.line = r.U16(0);
    b.clock = r.U16(2);
    b.apt = r.U32(4);
    b.bpt = r.U32(8);
    b.cpt = r.U32(12);
    b.dpt = r.U32(16);
    b.bltcon0 = r.U16(20);
    b.bltcon1 = r.U16(22);
    b.height = r.U16(26);
    b.width = r.U16(28);
    b.firstMask = r.U16(30);
    b.lastMask = r.U16(32);
    b.amod = r.I16(34);
    b.bmod = r.I16(36);
    b.cmod = r.I16(38);
    b.dmod = r.I16(40);
    b.adat = r.U16(42);
    b.bdat = r.U16(44);
    b.cdat = r.U16(46);
    b.byCopper = r.U8(48) != 0;
    b.startCycle = r.I32(52);
    b.endCycle = r.I32(56);
    b.profile = r.I32(60);
    b.firstWord = r.U32(64);
    b.wordCount = r.U32(68);
    return b;
}

AmigaEmulator::IdleEvent ReadIdle(const RecordReader& r)
{
    return AmigaEmulator::IdleEvent{r.I32(0), r.U16(4), r.U16(6), r.U8(8) != 0};
}

AmigaEmulator::CopperExecEvent ReadCopper(const RecordReader& r)
{
    return AmigaEmulator::CopperExecEvent{r.U16(0), r.U16(2), r.U32(4), r.U16(8), r.U16(10), r.U8(12), r.I32(16)};
}

AmigaEmulator::CpuTraceEntry ReadCpuTrace(const RecordReader& r)
{
    AmigaEmulator::CpuTraceEntry e;
    e.line = r.U16(0);
    e.clock = r.U16(2);
    e.pc = r.U32(4);
    for (size_t i = 0; i < 10; ++i) e.bytes[i] = r.U8(8 + i);
    e.length = r.U8(18);
    for (size_t i = 0; i < 8; ++i) {
        e.d[i] = r.U32(20 + 4 * i);
        e.a[i] = r.U32(52 + 4 * i);
    }
    e.sr = static_cast<uint16_t>(r.U32(84));
    e.cycle = r.I32(88);
    return e;
}

// Reads up to `maximum` records of one log from the core into `out`.
template <typename Record, typename Read>
void Harvest(int (*get)(void*, int), size_t recordSize, int maximum, std::vector<uint8_t>& bytes,
             std::vector<Record>& out, Read read)
{
    out.clear();
    if (!get) return;
    const int count = std::min(get(nullptr, maximum), maximum);
    if (count <= 0) return;
    bytes.assign(static_cast<size_t>(count) * recordSize, 0);
    const int n = std::clamp(get(bytes.data(), count), 0, count);
    for (int i = 0; i < n; ++i) out.push_back(read(RecordReader(bytes.data() + static_cast<size_t>(i) * recordSize)));
}

template <typename Record>
int CopyOut(const std::vector<Record>& records, Record* out, int maximum)
{
    const int n = std::min(static_cast<int>(records.size()), maximum);
    if (n <= 0) return 0;
    if (out) std::copy(records.begin(), records.begin() + n, out);
    return n;
}

}  // namespace

void AmigaEmulator::HarvestDiskDmaEvents()
{
    if (!m_stateFn) return;
    Harvest(m_stateFn->vsl_get_disk_dma_events, kDiskDmaSize, kMaxDiskDma, m_logBytes, m_diskDmaEvents,
            [](const RecordReader& r) { return ReadDiskDma(r); });
}

void AmigaEmulator::HarvestFrameLogs()
{
    if (!m_stateFn) return;
    HarvestEventLogs();
    HarvestAudioTrace(true, m_prevFrameStart, m_frameStart);
    HarvestBlitVisSpans();
    HarvestCpuTrace();
}

void AmigaEmulator::TakePendingEventLogs() const
{
    if (!m_eventLogsPending) return;
    m_eventLogsPending = false;
    // A machine gone leaves the logs it last had.
    if (!IsRunning()) return;
    auto* self = const_cast<AmigaEmulator*>(this);
    ScopedInstance scope(self);
    self->HarvestEventLogs();
}

void AmigaEmulator::HarvestEventLogs()
{
    m_eventLogsPending = false;
    if (!m_stateFn) return;
    ++m_eventLogHarvests;
    const CoreFunctions& f = *m_fn;
    const StateFunctions& s = *m_stateFn;
    Harvest(f.vsl_get_bplpt_events, kBplptSize, kMaxBplpt, m_logBytes, m_bplptEvents, [](const RecordReader& r) {
        return BplptEvent{r.U16(0), r.U8(2), r.U32(4), r.U16(8), r.U16(10), r.U16(12), r.I32(16)};
    });
    Harvest(f.vsl_get_sprpt_events, kSprptSize, kMaxSprpt, m_logBytes, m_sprptEvents, [](const RecordReader& r) {
        return SprptEvent{r.U16(0), r.U8(2), r.U32(4), r.I32(8), {}};
    });
    // The colour snapshots come as records of their own, one per sprite pointer record.
    std::vector<std::array<uint16_t, 16>> colours;
    Harvest(s.vsl_get_sprpt_color_snaps, kSpriteColoursSize, kMaxSprpt, m_logBytes, colours, [](const RecordReader& r) {
        std::array<uint16_t, 16> c{};
        for (size_t i = 0; i < 16; ++i) c[i] = r.U16(2 * i);
        return c;
    });
    for (size_t i = 0; i < m_sprptEvents.size() && i < colours.size(); ++i) m_sprptEvents[i].colours = colours[i];
    Harvest(f.vsl_get_blit_events, kBlitSize, kMaxBlits, m_logBytes, m_blitEvents, ReadBlit);
    Harvest(s.vsl_get_idle_events, kIdleSize, kMaxIdle, m_logBytes, m_idleEvents, ReadIdle);
    Harvest(f.vsl_get_copper_events, kCopperSize, kMaxCopper, m_logBytes, m_copperEvents, ReadCopper);
    Harvest(s.vsl_get_reg_write_events, kRegWriteSize, kMaxRegWrites, m_logBytes, m_regWriteEvents,
            [](const RecordReader& r) {
                return RegWriteEvent{r.U16(0), r.U16(2), r.U16(4), r.U16(6), r.U32(8), r.U8(12) != 0, r.I32(16)};
            });
}

void AmigaEmulator::HarvestCpuTrace()
{
    const CoreFunctions& f = *m_fn;
    if (m_cpuTraceEnabled) {
        Harvest(f.vsl_get_cpu_trace, kCpuTraceSize, kMaxCpuTrace, m_logBytes, m_cpuTrace, ReadCpuTrace);
    } else {
        m_cpuTrace.clear();
    }
}

int AmigaEmulator::GetBplptEvents(BplptEvent* out, int maximum) const
{
    TakePendingEventLogs();
    return CopyOut(m_bplptEvents, out, maximum);
}
int AmigaEmulator::GetSprptEvents(SprptEvent* out, int maximum) const
{
    TakePendingEventLogs();
    return CopyOut(m_sprptEvents, out, maximum);
}
int AmigaEmulator::GetBlitEvents(BlitEvent* out, int maximum) const
{
    TakePendingEventLogs();
    return CopyOut(m_blitEvents, out, maximum);
}
int AmigaEmulator::GetIdleEvents(IdleEvent* out, int maximum) const
{
    TakePendingEventLogs();
    return CopyOut(m_idleEvents, out, maximum);
}
int AmigaEmulator::GetCopperExecEvents(CopperExecEvent* out, int maximum) const
{
    TakePendingEventLogs();
    return CopyOut(m_copperEvents, out, maximum);
}
int AmigaEmulator::GetRegWriteEvents(RegWriteEvent* out, int maximum) const
{
    TakePendingEventLogs();
    return CopyOut(m_regWriteEvents, out, maximum);
}
int AmigaEmulator::GetCpuTrace(CpuTraceEntry* out, int maximum) const
{
    return CopyOut(m_cpuTrace, out, maximum);
}

AmigaEmulator::DiskDmaEvent AmigaEmulator::DecodeDiskDmaRecord(const uint8_t* record)
{
    return ReadDiskDma(RecordReader(record));
}

int AmigaEmulator::GetDiskDmaEvents(DiskDmaEvent* out, int maximum) const
{
    return CopyOut(m_diskDmaEvents, out, maximum);
}

bool AmigaEmulator::GetDmaRecord(const uint8_t** rows, int& slotsPerLine, int& lines) const
{
    void* grid = nullptr;
    const bool present = m_coreLoaded && m_stateFn && m_stateFn->vsl_get_dma_record &&
                         m_stateFn->vsl_get_dma_record(&grid, &slotsPerLine, &lines) > 0;
    if (!present) slotsPerLine = lines = 0;
    if (rows) *rows = present ? static_cast<const uint8_t*>(grid) : nullptr;
    return present;
}

bool AmigaEmulator::GetDmaRecordLive(const uint8_t** rows, int& slotsPerLine, int& lines) const
{
    if (!m_stateFn || !m_stateFn->vsl_get_dma_record_live) return GetDmaRecord(rows, slotsPerLine, lines);
    void* grid = nullptr;
    const bool present = m_coreLoaded && m_stateFn->vsl_get_dma_record_live(&grid, &slotsPerLine, &lines) > 0;
    if (!present) slotsPerLine = lines = 0;
    if (rows) *rows = present ? static_cast<const uint8_t*>(grid) : nullptr;
    return present;
}

bool AmigaEmulator::GetDmaSlots(std::vector<DmaSlotRecord>& out, int& slotsPerLine, int& lines, bool live) const
{
    constexpr size_t kSlotSize = 80;
    out.clear();
    const uint8_t* rows = nullptr;
    const bool present = live ? GetDmaRecordLive(&rows, slotsPerLine, lines) : GetDmaRecord(&rows, slotsPerLine, lines);
    if (!present || rows == nullptr || slotsPerLine <= 0 || lines <= 0) {
        slotsPerLine = lines = 0;
        return false;
    }
    const size_t count = static_cast<size_t>(slotsPerLine) * static_cast<size_t>(lines);
    out.resize(count);
    for (size_t i = 0; i < count; ++i) {
        const RecordReader r(rows + i * kSlotSize);
        DmaSlotRecord& slot = out[i];
        slot.address = r.U32(4);
        slot.flags = r.U32(32);
        slot.channel = r.U16(46);
    }
    return true;
}

bool AmigaEmulator::GetDmaSlotChannels(std::vector<uint8_t>& out, int& slotsPerLine, int& lines) const
{
    constexpr size_t kSlotSize = 80;
    constexpr int kChannelAt = 46;
    out.clear();
    // The core's byte a slot when it has one: the records hold the same users 80 bytes apart.
    const uint8_t* users = nullptr;
    if (m_coreLoaded && m_stateFn && m_stateFn->vsl_get_dma_users &&
        m_stateFn->vsl_get_dma_users(&users, &slotsPerLine, &lines) > 0 && users != nullptr && slotsPerLine > 0 &&
        lines > 0) {
        out.assign(users, users + static_cast<size_t>(slotsPerLine) * static_cast<size_t>(lines));
        return true;
    }
    const uint8_t* rows = nullptr;
    if (!GetDmaRecord(&rows, slotsPerLine, lines) || rows == nullptr || slotsPerLine <= 0 || lines <= 0) {
        slotsPerLine = lines = 0;
        return false;
    }
    out.resize(static_cast<size_t>(slotsPerLine) * static_cast<size_t>(lines));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<uint8_t>(std::min<uint16_t>(RecordReader(rows + i * kSlotSize).U16(kChannelAt), 255));
    return true;
}

bool AmigaEmulator::GetRunningFrameLogs(RunningFrameLogs& out) const
{
    out.blits.clear();
    out.blitWords.clear();
    out.copper.clear();
    out.idle.clear();
    out.cpuTrace.clear();
    out.slotChannels.clear();
    out.slotsPerLine = out.slotLines = 0;
    if (!m_partialFrame || !IsRunning() || !m_stateFn || !m_stateFn->vsl_set_event_log_running) return false;
    ScopedInstance scope(const_cast<AmigaEmulator*>(this));
    const CoreFunctions& f = *m_fn;
    const StateFunctions& s = *m_stateFn;
    std::vector<uint8_t> bytes;
    s.vsl_set_event_log_running(1);
    Harvest(f.vsl_get_blit_events, kBlitSize, kMaxBlits, bytes, out.blits, ReadBlit);
    Harvest(s.vsl_get_idle_events, kIdleSize, kMaxIdle, bytes, out.idle, ReadIdle);
    Harvest(f.vsl_get_copper_events, kCopperSize, kMaxCopper, bytes, out.copper, ReadCopper);
    if (m_cpuTraceEnabled) Harvest(f.vsl_get_cpu_trace, kCpuTraceSize, kMaxCpuTrace, bytes, out.cpuTrace, ReadCpuTrace);
    uint64_t words = 0;
    for (const BlitEvent& blit : out.blits)
        words = std::max<uint64_t>(words, uint64_t(blit.firstWord) + blit.wordCount);
    words = std::min(words, kMaxBlitWords);
    if (words > 0 && s.vsl_get_blit_data) {
        bytes.assign(static_cast<size_t>(words) * kBlitWordSize, 0);
        const int n =
            std::clamp(s.vsl_get_blit_data(0, static_cast<uint32_t>(words), bytes.data()), 0, static_cast<int>(words));
        for (int i = 0; i < n; ++i) {
            const RecordReader r(bytes.data() + static_cast<size_t>(i) * kBlitWordSize);
            out.blitWords.push_back({r.U32(0), r.U16(4)});
        }
    }
    if (GetDebugDma() != 0) GetDmaSlotChannels(out.slotChannels, out.slotsPerLine, out.slotLines);
    s.vsl_set_event_log_running(0);
    return true;
}

int AmigaEmulator::GetBlitData(uint32_t first, uint32_t count, BlitWord* out) const
{
    if (!m_coreLoaded || !m_stateFn || !m_stateFn->vsl_get_blit_data || !out || count == 0) return 0;
    std::vector<uint8_t> bytes(static_cast<size_t>(count) * kBlitWordSize);
    ScopedInstance scope(const_cast<AmigaEmulator*>(this));
    const int n = std::clamp(m_stateFn->vsl_get_blit_data(first, count, bytes.data()), 0, static_cast<int>(count));
    for (int i = 0; i < n; ++i) {
        const RecordReader r(bytes.data() + static_cast<size_t>(i) * kBlitWordSize);
        out[i] = {r.U32(0), r.U16(4)};
    }
    return n;
}

int AmigaEmulator::GetDiskDmaPayload(uint32_t handle, uint32_t size, uint8_t* out) const
{
    if (!m_coreLoaded || !m_stateFn || !m_stateFn->vsl_get_disk_dma_payload || !out || size == 0) return 0;
    ScopedInstance scope(const_cast<AmigaEmulator*>(this));
    return m_stateFn->vsl_get_disk_dma_payload(handle, size, out);
}

void AmigaEmulator::SetBlitDataCaptureEnabled(bool on)
{
    if (!m_stateFn || !m_stateFn->vsl_set_blit_data_enabled) return;
    ScopedInstance scope(this);
    m_stateFn->vsl_set_blit_data_enabled(on);
    m_blitDataRemembered = on;
}

bool AmigaEmulator::IsBlitDataCaptureEnabled() const
{
    if (m_stateFn && m_stateFn->vsl_get_blit_data_enabled) return m_stateFn->vsl_get_blit_data_enabled() != 0;
    return m_blitDataRemembered;
}

void AmigaEmulator::SetCpuTraceEnabled(bool on)
{
    if (on != m_cpuTraceEnabled) ResetDemoPerformance();
    m_cpuTraceEnabled = on;
    if (!m_stateFn || !m_stateFn->vsl_set_cpu_trace_enabled) return;
    ScopedInstance scope(this);
    m_stateFn->vsl_set_cpu_trace_enabled(on);
}

void AmigaEmulator::SetDebugDma(int mode)
{
    if (!m_stateFn || !m_stateFn->vsl_set_debug_dma) return;
    ScopedInstance scope(this);
    m_stateFn->vsl_set_debug_dma(mode);
}

int AmigaEmulator::GetDebugDma() const
{
    return m_stateFn && m_stateFn->vsl_get_debug_dma ? m_stateFn->vsl_get_debug_dma() : 0;
}

void AmigaEmulator::ArmDebugDmaForCapture()
{
    // Outside a recording nothing would switch it off again.
    if (!IsVideoRecording() || !m_coreLoaded || !m_stateFn || !m_stateFn->vsl_get_dma_record || GetDebugDma() != 0 ||
        !m_stateFn->vsl_set_debug_dma)
        return;
    SetDebugDma(1);
    m_debugDmaForCapture = true;
}

// --- Paula trace ---------------------------------------------------------------------------------

namespace {
constexpr int kAudioTraceRecords = 2048;
// The core keeps at most 8,192 records a channel; one chunk more ends the take even if it grows.
constexpr int kAudioTraceChunks = 5;
constexpr size_t kAudioTraceSize = 16;
}  // namespace

void AmigaEmulator::SetAudioTraceEnabled(bool on)
{
    m_audioTraceUser = on;
    const bool wanted = m_audioTraceUser || m_audioTraceForCapture;
    if (wanted) {
        for (auto& buffer : m_audioTraceBuffers) buffer.resize(kAudioTraceRecords * kAudioTraceSize, 0);
    }
    SyncAudioTraceEnabled();
    if (!wanted) m_audioTraceCounts = {};
}

void AmigaEmulator::SetAudioTraceForCapture(bool on)
{
    m_audioTraceForCapture = on;
    SetAudioTraceEnabled(m_audioTraceUser);
}

void AmigaEmulator::SyncAudioTraceEnabled()
{
    const bool wanted = m_audioTraceUser || m_audioTraceForCapture;
    if (!m_stateFn || !m_stateFn->vsl_set_audio_trace_enabled || wanted == m_audioTraceApplied) return;
    ScopedInstance scope(this);
    m_stateFn->vsl_set_audio_trace_enabled(wanted);
    m_audioTraceApplied = wanted;
}

void AmigaEmulator::ClearAudioTrace()
{
    if (m_stateFn && m_stateFn->vsl_clear_audio_trace) {
        ScopedInstance scope(this);
        m_stateFn->vsl_clear_audio_trace();
    }
    m_audioTraceCounts = {};
}

const uint8_t* AmigaEmulator::GetAudioTrace(int channel, int& count) const
{
    count = 0;
    if (channel < 0 || channel > 3) return nullptr;
    count = m_audioTraceCounts[static_cast<size_t>(channel)];
    return count > 0 ? m_audioTraceBuffers[static_cast<size_t>(channel)].data() : nullptr;
}

void AmigaEmulator::HarvestAudioTrace(bool filterByCycle, uint32_t fromCycle, uint32_t toCycle)
{
    SyncAudioTraceEnabled();
    const bool wanted = m_audioTraceUser || m_audioTraceForCapture;
    if (!wanted || !m_stateFn || !m_stateFn->vsl_get_audio_trace) {
        m_audioTraceCounts = {};
        return;
    }
    ScopedInstance scope(this);
    for (size_t channel = 0; channel < 4; ++channel) {
        std::vector<uint8_t>& buffer = m_audioTraceBuffers[channel];
        // The core keeps every record since the last take, oldest first: a batch of frames of which
        // only the last was looked at leaves the earlier frames' records before it. All are taken,
        // in chunks, so the frame's own are never left behind (the core holds a bounded number).
        int kept = 0;
        for (int chunk = 0; chunk < kAudioTraceChunks; ++chunk) {
            buffer.resize(static_cast<size_t>(kept + kAudioTraceRecords) * kAudioTraceSize, 0);
            uint8_t* const into = buffer.data() + static_cast<size_t>(kept) * kAudioTraceSize;
            const int n =
                std::clamp(m_stateFn->vsl_get_audio_trace(static_cast<int>(channel), into, kAudioTraceRecords), 0,
                           kAudioTraceRecords);
            for (int i = 0; i < n; ++i) {
                const uint8_t* record = into + static_cast<size_t>(i) * kAudioTraceSize;
                if (filterByCycle) {
                    const uint32_t cycle = RecordReader(record).U32(12);
                    if (cycle - fromCycle >= toCycle - fromCycle) continue;
                }
                uint8_t* const to = buffer.data() + static_cast<size_t>(kept) * kAudioTraceSize;
                if (to != record) std::memmove(to, record, kAudioTraceSize);
                ++kept;
            }
            if (n < kAudioTraceRecords) break;
        }
        m_audioTraceCounts[channel] = kept;
    }
}

uint8_t AmigaEmulator::GetAudioChannelMask() const
{
    if (!m_fn->vsl_get_audio_channel_mask) return 15;
    return static_cast<uint8_t>(m_fn->vsl_get_audio_channel_mask() & 15);
}

AmigaEmulator::AudioFilterState AmigaEmulator::GetAudioFilterState() const
{
    if (!m_stateFn || !m_stateFn->vsl_get_audio_filter_state) return {};
    const int v = m_stateFn->vsl_get_audio_filter_state();
    return {v & 1, v >> 1};
}

// --- Frame statistics ------------------------------------------------------------------------------

const float* AmigaEmulator::GetPerfHistory(int& count, int& head) const
{
    count = m_perfHistoryCount;
    head = m_perfHistoryHead;
    return m_perfHistory.data();
}

AmigaEmulator::FrameCycleStats AmigaEmulator::GetFrameCycleStats(bool reset)
{
    const FrameCycleStats stats = m_frameCycles;
    if (reset) m_frameCycles = {};
    return stats;
}

// --- Display masks -------------------------------------------------------------------------------

void AmigaEmulator::SetDisplayMasks(const DisplayMasks& masks)
{
    m_displayMasks = {masks.bitplanes, masks.sprites, static_cast<uint8_t>(masks.playfields & 3)};
    PushDisplayMasks();
}

void AmigaEmulator::SetBitplaneMask(uint8_t mask)
{
    m_displayMasks.bitplanes = mask;
    PushDisplayMasks();
}

void AmigaEmulator::SetSpriteMask(uint8_t mask)
{
    m_displayMasks.sprites = mask;
    PushDisplayMasks();
}

void AmigaEmulator::SetPlayfieldMask(uint8_t mask)
{
    m_displayMasks.playfields = static_cast<uint8_t>(mask & 3);
    PushDisplayMasks();
}

void AmigaEmulator::PushDisplayMasks()
{
    if (!m_stateFn) return;
    const uint8_t planes = EffectiveBitplaneMask(m_displayMasks);
    ScopedInstance scope(this);
    if (m_stateFn->vsl_set_bitplane_mask) m_stateFn->vsl_set_bitplane_mask(planes);
    if (m_stateFn->vsl_set_sprite_mask) m_stateFn->vsl_set_sprite_mask(m_displayMasks.sprites);
    RequestRedraw();
}

void AmigaEmulator::SetPaletteVisEnabled(bool on)
{
    if (on == m_paletteVis) return;
    m_paletteVis = on;
    PushDisplayOptions();
}

void AmigaEmulator::SetBplcon1ScrollEnabled(bool on)
{
    if (on == m_bplcon1Scroll) return;
    m_bplcon1Scroll = on;
    PushDisplayOptions();
}

void AmigaEmulator::SetBlitterWritesEnabled(bool on)
{
    if (on == m_blitterWrites) return;
    m_blitterWrites = on;
    PushDisplayOptions();
}

void AmigaEmulator::SetCopperBlock(const CopperBlock& block)
{
    m_copperBlock = {block.enabled, std::clamp(block.first, 0, 2047), std::clamp(block.last, 0, 2047)};
    PushDisplayOptions();
}

void AmigaEmulator::SetBplPtrBlock(const BplPtrBlock& block)
{
    m_bplPtrBlock = {block.planes, std::clamp(block.first, 0, 2047), std::clamp(block.last, 0, 2047)};
    PushDisplayOptions();
}

void AmigaEmulator::PushDisplayOptions()
{
    if (!m_stateFn) return;
    const StateFunctions& f = *m_stateFn;
    ScopedInstance scope(this);
    if (f.vsl_set_palette_vis) f.vsl_set_palette_vis(m_paletteVis);
    if (f.vsl_set_bplcon1_scroll) f.vsl_set_bplcon1_scroll(m_bplcon1Scroll);
    if (f.vsl_set_copper_block) f.vsl_set_copper_block(m_copperBlock.enabled, m_copperBlock.first, m_copperBlock.last);
    if (f.vsl_set_bplptr_block) f.vsl_set_bplptr_block(m_bplPtrBlock.planes, m_bplPtrBlock.first, m_bplPtrBlock.last);
    if (f.vsl_set_blitter_writes) f.vsl_set_blitter_writes(m_blitterWrites);
    RequestRedraw();
}

bool AmigaEmulator::HasPaletteVis() const
{
    return m_stateFn && m_stateFn->vsl_set_palette_vis;
}

bool AmigaEmulator::HasBplcon1Scroll() const
{
    return m_stateFn && m_stateFn->vsl_set_bplcon1_scroll;
}

bool AmigaEmulator::HasDisplayBlocks() const
{
    return m_stateFn && m_stateFn->vsl_set_copper_block && m_stateFn->vsl_set_bplptr_block;
}

bool AmigaEmulator::HasBlitterWrites() const
{
    return m_stateFn && m_stateFn->vsl_set_blitter_writes;
}

void AmigaEmulator::SetBlitterVisEnabled(bool on)
{
    m_blitterVisUser = on;
    ApplyBlitterVis();
}

void AmigaEmulator::SetBlitterVisForCapture(bool on)
{
    m_blitterVisCapture = on;
    ApplyBlitterVis();
}

void AmigaEmulator::ApplyBlitterVis()
{
    const bool wanted = m_blitterVisUser || m_blitterVisCapture;
    if (!m_stateFn || !m_stateFn->vsl_set_blitter_vis_enabled || wanted == m_blitterVisApplied) return;
    ScopedInstance scope(this);
    m_stateFn->vsl_set_blitter_vis_enabled(wanted ? 1 : 0);
    m_blitterVisApplied = wanted;
    if (wanted)
        m_blitVisSpans.assign(65536, BlitVisSpan{});
    else
        std::vector<BlitVisSpan>().swap(m_blitVisSpans);
    m_blitVisSpanCount = 0;
}

void AmigaEmulator::ClearBlitterVisMap()
{
    if (m_blitterVisApplied && m_stateFn && m_stateFn->vsl_set_blitter_vis_enabled) {
        ScopedInstance scope(this);
        m_stateFn->vsl_set_blitter_vis_enabled(1);
    }
    m_blitVisSpanCount = 0;
}

bool AmigaEmulator::HasBlitterVis() const
{
    return m_stateFn && m_stateFn->vsl_set_blitter_vis_enabled && m_stateFn->vsl_get_blitter_vis_spans;
}

void AmigaEmulator::HarvestBlitVisSpans()
{
    m_blitVisSpanCount = 0;
    if (!m_blitterVisApplied || m_blitVisSpans.empty() || !m_stateFn || !m_stateFn->vsl_get_blitter_vis_spans) return;
    const int n = m_stateFn->vsl_get_blitter_vis_spans(m_blitVisSpans.data(), static_cast<int>(m_blitVisSpans.size()));
    m_blitVisSpanCount = std::clamp(n, 0, static_cast<int>(m_blitVisSpans.size()));
}

int AmigaEmulator::GetBlitVisSpans(BlitVisSpan* out, int max) const
{
    const int n = std::min(m_blitVisSpanCount, max);
    if (out != nullptr && n > 0) std::copy(m_blitVisSpans.begin(), m_blitVisSpans.begin() + n, out);
    return std::max(n, 0);
}

AmigaEmulator::BlitVisStats AmigaEmulator::GetBlitVisStats() const
{
    BlitVisStats stats;
    if (!m_stateFn || !m_stateFn->vsl_get_blitter_vis_stats) return stats;
    int enabled = 0;
    ScopedInstance scope(const_cast<AmigaEmulator*>(this));
    m_stateFn->vsl_get_blitter_vis_stats(&enabled, &stats.counters[0], &stats.counters[1], &stats.counters[2]);
    stats.enabled = enabled != 0;
    return stats;
}

void AmigaEmulator::RequestRedraw()
{
    if (!m_fn->vsl_redraw_frame) return;
    ScopedInstance scope(this);
    m_fn->vsl_redraw_frame();
}

}  // namespace vsl
