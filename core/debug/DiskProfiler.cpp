#include "core/debug/DiskProfiler.h"

#include "core/disk/Sha1.h"

namespace vsl::core {

void DiskProfiler::Update(const AmigaEmulator::DiskDmaEvent* events, int count, const PayloadReader& readPayload,
                          unsigned frame, unsigned frameStartCycle)
{
    if (events == nullptr || count <= 0) return;
    if (m_seen && uint64_t(events[count - 1].sequence) + 1 < m_nextSeq) {
        // The core's numbering restarted: a new run of the machine.
        ++m_session;
        m_nextSeq = 0;
        m_gap = false;
    }
    bool recorded = false;
    for (int i = 0; i < count; ++i) {
        const AmigaEmulator::DiskDmaEvent& event = events[i];
        if (m_seen) {
            if (event.sequence < m_nextSeq) continue;
            if (event.sequence > m_nextSeq) m_gap = true;
        }
        std::vector<unsigned char> payload;
        if (event.payloadSize != 0 && readPayload) {
            payload.assign(event.payloadSize, 0);
            const int read = readPayload(event.payloadHandle, event.payloadSize, payload.data());
            payload.resize(size_t(std::max(read, 0)));
        }
        DiskRecord record = Enrich(event, payload.data(), payload.size(), frame, frameStartCycle);
        record.session = m_session;
        record.ordinal = m_nextOrdinal++;
        m_records.push_back(std::move(record));
        while (m_records.size() > kMaxRecords) m_records.pop_front();
        m_seen = true;
        m_nextSeq = event.sequence + 1;
        recorded = true;
    }
    if (recorded) TrimPayloads();
}

DiskRecord DiskProfiler::Enrich(const AmigaEmulator::DiskDmaEvent& event, const unsigned char* payload, size_t length,
                                unsigned frame, unsigned frameStartCycle)
{
    DiskRecord record;
    record.event = event;
    record.frame = frame;
    record.lRef = frameStartCycle != 0 && event.armedCycle >= frameStartCycle ? event.armedCycle - frameStartCycle : 0;
    if (payload == nullptr || length == 0) return record;
    record.payload.assign(payload, payload + length);
    record.sha1 = HashBytes(payload, length);
    AmigaMfmDecoder::DecodedTrack track = AmigaMfmDecoder::DecodeTrack(payload, length);
    record.standardTrack = track.complete;
    record.sectors = std::move(track.sectors);
    for (const AmigaMfmDecoder::DecodedSector& sector : record.sectors) {
        if (sector.valid) ++record.sectorsChecksumOk;
        record.sectorSha1.push_back(HashBytes(sector.data.data(), sector.data.size()));
    }
    return record;
}

std::string DiskProfiler::HashBytes(const unsigned char* data, size_t length)
{
    if (data == nullptr || length == 0) return {};
    return sha1::SHA1::Hex(data, length);
}

void DiskProfiler::TrimPayloads()
{
    if (m_records.size() <= kPayloadRecords) return;
    const size_t old = m_records.size() - kPayloadRecords;
    for (size_t i = 0; i < old; ++i) {
        DiskRecord& record = m_records[i];
        if (record.payload.empty()) continue;
        std::vector<uint8_t>().swap(record.payload);
        record.payloadEvicted = true;
    }
}

void DiskProfiler::MarkPersisted(unsigned char drive, int track)
{
    for (auto it = m_records.rbegin(); it != m_records.rend(); ++it) {
        if (it->event.direction != 3 || it->persisted || it->event.drive != drive || it->Track() != track) continue;
        it->persisted = true;
        return;
    }
}

int DiskProfiler::SessionCount() const
{
    if (m_records.empty()) return 0;
    int sessions = 1;
    for (size_t i = 1; i < m_records.size(); ++i)
        if (m_records[i].session != m_records[i - 1].session) ++sessions;
    return sessions;
}

DiskProfiler::Stats DiskProfiler::ComputeStats() const
{
    Stats stats;
    for (const DiskRecord& record : m_records) {
        ++stats.transfers;
        if (record.event.direction == 3) {
            ++stats.writes;
            stats.bytesWritten += record.event.payloadSize;
        } else {
            ++stats.reads;
            stats.bytesRead += record.event.payloadSize;
        }
    }
    return stats;
}

void DiskProfiler::Clear()
{
    m_records.clear();
    m_nextSeq = 0;
    m_seen = false;
    m_gap = false;
    m_session = 0;
    m_nextOrdinal = 0;
}

}  // namespace vsl::core
