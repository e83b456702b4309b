#include "core/debug/BlitProfiler.h"

namespace vsl::core {

void BlitProfiler::Update(const AmigaEmulator* emulator)
{
    m_records.clear();
    const int count = emulator == nullptr ? 0 : emulator->GetBlitEvents(m_scratch.data(), kMaxBlits);
    if (count <= 0) return;
    m_records.reserve(size_t(count));
    for (int i = 0; i < count; ++i) m_records.push_back(Enrich(m_scratch[size_t(i)]));
    for (BlitRecord& record : m_records) {
        if (record.event.wordCount == 0) continue;
        std::shared_ptr<std::vector<AmigaEmulator::BlitWord>> buffer = AcquireWordBuffer(record.event.wordCount);
        const int got = emulator->GetBlitData(record.event.firstWord, record.event.wordCount, buffer->data());
        if (got <= 0) continue;
        buffer->resize(size_t(got));
        record.destTruncated = uint32_t(got) < record.event.wordCount;
        record.destWords = std::move(buffer);
    }
}

BlitRecord BlitProfiler::Enrich(const AmigaEmulator::BlitEvent& event)
{
    BlitRecord record;
    record.event = event;
    record.startLine = event.line;
    record.startClock = event.clock;
    record.id = record.startLRef = uint32_t(event.line) * 228 + event.clock;
    record.rows = event.height == 0 ? 1 : event.height;
    record.words = event.width == 0 ? 1 : event.width;
    record.useA = (event.bltcon0 & 0x0800) != 0;
    record.useB = (event.bltcon0 & 0x0400) != 0;
    record.useC = (event.bltcon0 & 0x0200) != 0;
    record.useD = (event.bltcon0 & 0x0100) != 0;
    record.minterm = uint8_t(event.bltcon0 & 0xFF);
    record.lineMode = (event.bltcon1 & 1) != 0;
    record.cycles = uint32_t(event.endCycle) - uint32_t(event.startCycle);
    record.blitNumber = uint32_t(event.profile);
    record.endLRef = record.startLRef + record.cycles;
    record.endLine = uint16_t(record.endLRef / 228);
    record.endClock = uint16_t(record.endLRef % 228);
    return record;
}

std::shared_ptr<std::vector<AmigaEmulator::BlitWord>> BlitProfiler::AcquireWordBuffer(size_t words)
{
    for (const auto& buffer : m_wordBuffers) {
        if (buffer.use_count() != 1) continue;
        buffer->assign(words, AmigaEmulator::BlitWord{});
        return buffer;
    }
    auto buffer = std::make_shared<std::vector<AmigaEmulator::BlitWord>>(words);
    if (m_wordBuffers.size() < kMaxPooledBuffers) m_wordBuffers.push_back(buffer);
    return buffer;
}

BlitProfiler::FrameStats BlitProfiler::ComputeStats() const
{
    FrameStats stats;
    for (const BlitRecord& record : m_records) {
        ++stats.totalBlits;
        ++(record.event.byCopper ? stats.copperBlits : stats.cpuBlits);
        stats.totalDmaCycles += record.cycles;
    }
    stats.busPercent = float(stats.totalDmaCycles) / kFrameColourClocks * 100.0f;
    return stats;
}

const BlitRecord* BlitProfiler::ForBeamPosition(const std::vector<BlitRecord>& records, uint32_t value)
{
    for (const BlitRecord& record : records)
        if (record.startLRef == value || record.id == value) return &record;
    for (const BlitRecord& record : records)
        if (record.startLRef <= value && value <= record.endLRef) return &record;
    const BlitRecord* latest = nullptr;
    for (const BlitRecord& record : records)
        if (record.startLRef <= value && (latest == nullptr || record.startLRef > latest->startLRef)) latest = &record;
    return latest;
}

}  // namespace vsl::core
