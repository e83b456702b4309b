#pragma once
// A rolling log of the floppy disk DMA transfers, across frames and across runs of the machine: each
// transfer the core reports becomes a record with its frame, its place in the frame, the run (session)
// it belongs to, a running ordinal, the raw MFM bytes it moved (kept for the newest 64 transfers), their
// SHA-1, the AmigaDOS sectors decoded from them with a SHA-1 each, and, for writes, whether the track has
// since been written back to the disk image. At most 4096 records are kept.
//
// Threading: UI thread only; the payload reader is called synchronously from Update.

#include "core/disk/import/AmigaMfmDecoder.h"
#include "emulator/AmigaEmulator.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

namespace vsl::core {

struct DiskRecord {
    AmigaEmulator::DiskDmaEvent event;
    uint32_t frame = 0;
    uint32_t lRef = 0;
    int32_t session = 0;
    uint64_t ordinal = 0;
    std::vector<uint8_t> payload;
    bool payloadEvicted = false;
    std::string sha1;
    bool standardTrack = false;
    int32_t sectorsChecksumOk = 0;
    std::vector<AmigaMfmDecoder::DecodedSector> sectors;
    std::vector<std::string> sectorSha1;
    bool persisted = false;

    int Track() const { return event.side + 2 * event.cylinder; }
};

class DiskProfiler {
public:
    static constexpr size_t kMaxRecords = 4096;
    static constexpr size_t kPayloadRecords = 64;
    using PayloadReader = std::function<int(unsigned handle, unsigned length, unsigned char* out)>;

    struct Stats {
        int32_t transfers = 0, reads = 0, writes = 0;
        uint64_t bytesRead = 0, bytesWritten = 0;
    };

    // Appends the frame's transfers not seen before; a restarted numbering opens a new session.
    void Update(const AmigaEmulator::DiskDmaEvent* events, int count, const PayloadReader& readPayload, unsigned frame,
                unsigned frameStartCycle);
    static DiskRecord Enrich(const AmigaEmulator::DiskDmaEvent& event, const unsigned char* payload, size_t length,
                             unsigned frame, unsigned frameStartCycle);
    // 40 lower-case hexadecimal digits; empty for no bytes.
    static std::string HashBytes(const unsigned char* data, size_t length);
    void TrimPayloads();
    // Marks the newest write of that drive and track (side + 2 x cylinder) not yet marked.
    void MarkPersisted(unsigned char drive, int track);
    int SessionCount() const;
    Stats ComputeStats() const;
    void Clear();

    const std::deque<DiskRecord>& Records() const { return m_records; }
    bool HasGap() const { return m_gap; }  // the core's event ring overflowed: transfers are missing
    int32_t Session() const { return m_session; }

private:
    std::deque<DiskRecord> m_records;
    uint32_t m_nextSeq = 0;
    bool m_seen = false;
    bool m_gap = false;
    int32_t m_session = 0;
    uint64_t m_nextOrdinal = 0;
};

}  // namespace vsl::core
