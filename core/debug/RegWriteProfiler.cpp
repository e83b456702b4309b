/*
 * Replays a frame's register writes in order, remembering the last value per register so that each
 * record can say what it replaced. The statistics are counted from those records on request. The
 * per-line palette is a separate replay that works on the raw events and shares no state with the
 * records.
 */
#include "core/debug/RegWriteProfiler.h"

#include <algorithm>
#include <bitset>

namespace vsl::core {

namespace {

size_t WordIndex(uint16_t offset)
{
    // Byte offset to word slot, kept within 256 entries: 0x180 becomes 192.
    return size_t((offset / 2) & 0xFF);
}

}  // namespace

void RegWriteProfiler::UpdateFromEvents(const AmigaEmulator::RegWriteEvent* events, int count)
{
    m_records.clear();
    if (events == nullptr || count <= 0) return;
    std::bitset<256> seen;
    std::array<uint16_t, 256> last{};
    m_records.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        const AmigaEmulator::RegWriteEvent& event = events[i];
        const size_t index = WordIndex(event.offset);
        RegWriteRecord record;
        record.event = event;
        record.lRef = uint32_t(event.line) * 228 + event.clock;
        if (seen[index]) {
            record.prevValue = last[index];
            record.changed = event.value != record.prevValue;
        } else {
            record.prevValue = event.value;
            // With no earlier value to compare, a first write counts as changed, also in the
            // statistics.
            record.changed = true;
            record.firstWrite = true;
        }
        seen[index] = true;
        last[index] = event.value;
        m_records.push_back(record);
    }
}

RegWriteProfiler::FrameStats RegWriteProfiler::ComputeStats() const
{
    FrameStats stats;
    std::bitset<256> written;
    for (const RegWriteRecord& record : m_records) {
        ++stats.totalWrites;
        ++(record.event.byCopper ? stats.copperWrites : stats.cpuWrites);
        if (record.changed) ++stats.changedWrites;
        written[WordIndex(record.event.offset)] = true;
    }
    stats.distinctRegisters = int32_t(written.count());
    return stats;
}

void PaletteByLine(const std::array<uint16_t, 32>& start, const AmigaEmulator::RegWriteEvent* events, int count,
                   int clock, int lines, std::vector<std::array<uint16_t, 32>>& out)
{
    out.assign(size_t(std::max(lines, 0)), start);
    if (lines < 1) return;
    const int64_t split = std::clamp(clock, 0, 511);
    std::array<uint16_t, 32> palette = start;
    int next = 0;
    for (int line = 0; line < lines; ++line) {
        while (events != nullptr && next < count &&
               int64_t(events[next].line) * 512 + events[next].clock < split + int64_t(line) * 512) {
            const uint16_t offset = events[next].offset & 0x1FE;
            // The range holds 32 word registers, which keeps the index within 0-31.
            if (offset >= 0x180 && offset <= 0x1BE) palette[size_t((offset - 0x180) / 2)] = events[next].value & 0xFFF;
            ++next;
        }
        out[size_t(line)] = palette;
    }
}

}  // namespace vsl::core
