#include "core/disk/import/AmigaMfmDecoder.h"

#include "core/disk/import/MfmCellWriter.h"

#include <algorithm>
#include <optional>

namespace vsl::core {

namespace {

constexpr uint32_t kDataMask = 0x55555555u;
constexpr uint64_t kSectorCellsAfterSync = 8641;  // last sync cell to one past the data block

inline uint32_t Be32(const uint8_t* p)
{
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

inline void PutBe32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}

// XOR of the big-endian words of raw MFM bytes, clocks removed by the mask.
uint32_t MfmChecksum(const uint8_t* raw, size_t bytes)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 4 <= bytes; i += 4) {
        sum ^= Be32(raw + i);
    }
    return sum & kDataMask;
}

// Reads `count` raw bytes starting at a cell position. Every byte has the same shift, so it is taken
// once: this runs for every sync word of every track.
void ReadRaw(const uint8_t* cells, uint64_t bit, uint8_t* out, size_t count)
{
    const uint8_t* in = cells + static_cast<size_t>(bit >> 3);
    const unsigned shift = static_cast<unsigned>(bit & 7);
    if (shift == 0) {
        std::copy(in, in + count, out);
        return;
    }
    for (size_t i = 0; i < count; ++i) {
        out[i] = static_cast<uint8_t>((in[i] << shift) | (in[i + 1] >> (8 - shift)));
    }
}

// Joins odd and even halves (each `half` bytes) into data bytes.
void JoinOddEven(const uint8_t* raw, size_t half, uint8_t* out)
{
    for (size_t i = 0; i < half; ++i) {
        out[i] = static_cast<uint8_t>(((raw[i] & 0x55) << 1) | (raw[half + i] & 0x55));
    }
}

// Splits data bytes into odd bytes then even bytes, data cells only.
void SplitOddEven(const uint8_t* data, size_t count, uint8_t* out)
{
    for (size_t i = 0; i < count; ++i) {
        out[i] = static_cast<uint8_t>((data[i] >> 1) & 0x55);
        out[count + i] = static_cast<uint8_t>(data[i] & 0x55);
    }
}

// The sector number of the header after the sync ending at cell n, read without the rest.
uint8_t SectorNumberAt(const uint8_t* cells, uint64_t n)
{
    uint8_t headerRaw[8];
    ReadRaw(cells, n + 1, headerRaw, 8);
    uint8_t header[4];
    JoinOddEven(headerRaw, 4, header);
    return header[2];
}

std::optional<AmigaMfmDecoder::DecodedSector> ReadSector(const uint8_t* cells, uint64_t n)
{
    AmigaMfmDecoder::DecodedSector s;
    uint8_t headerRaw[40];
    uint8_t checksumRaw[16];
    uint8_t dataRaw[1024];
    ReadRaw(cells, n + 1, headerRaw, 40);  // header long and label
    ReadRaw(cells, n + 321, checksumRaw, 16);
    ReadRaw(cells, n + 449, dataRaw, 1024);

    uint8_t header[4];
    JoinOddEven(headerRaw, 4, header);
    JoinOddEven(headerRaw + 8, 16, s.label.data());
    JoinOddEven(dataRaw, 512, s.data.data());
    s.format = header[0];
    s.track = header[1];
    s.sector = header[2];
    s.sectorsToGap = header[3];

    const auto stored = [](const uint8_t* raw) { return ((Be32(raw) & kDataMask) << 1) | (Be32(raw + 4) & kDataMask); };
    s.headerChecksumStored = stored(checksumRaw);
    s.dataChecksumStored = stored(checksumRaw + 8);
    s.headerChecksumComputed = MfmChecksum(headerRaw, 40);
    s.dataChecksumComputed = MfmChecksum(dataRaw, 1024);
    s.headerOk = s.headerChecksumStored == s.headerChecksumComputed;
    s.dataOk = s.dataChecksumStored == s.dataChecksumComputed;
    s.valid = s.headerOk && s.dataOk;
    s.syncBit = n - 31;
    s.dataBit = n + 449;
    s.endBit = n + kSectorCellsAfterSync;
    s.bitLength = s.endBit - s.syncBit;
    return s;
}

// The 64 MFM bytes in front of a sector's data (sync through checksums) and its 1024 data bytes,
// all data cells only; the layout both encoders share.
struct SectorCells {
    uint8_t head[56];  // offsets 8..63 of the sector: header long, label, checksums
    uint8_t data[1024];
};

SectorCells BuildSectorCells(uint8_t track, uint8_t sector, uint8_t toGap, const std::array<uint8_t, 512>& bytes)
{
    SectorCells c{};
    const uint8_t header[4] = {0xFF, track, sector, toGap};
    SplitOddEven(header, 4, c.head);
    // label stays zero (c.head[8..39])
    SplitOddEven(bytes.data(), 512, c.data);
    const uint32_t headerSum = MfmChecksum(c.head, 40);
    const uint32_t dataSum = MfmChecksum(c.data, 1024);
    uint8_t sums[8];
    PutBe32(sums, headerSum);
    PutBe32(sums + 4, dataSum);
    const uint8_t headerSumBytes[4] = {sums[0], sums[1], sums[2], sums[3]};
    const uint8_t dataSumBytes[4] = {sums[4], sums[5], sums[6], sums[7]};
    SplitOddEven(headerSumBytes, 4, c.head + 40);
    SplitOddEven(dataSumBytes, 4, c.head + 48);
    return c;
}

// For each byte value, the offsets o (bit o set) at which a sync pair starting o cells into the byte
// before would make this byte its cells 8 - o to 15 - o.
const std::array<uint8_t, 256>& SyncStartsByMiddleByte()
{
    static const std::array<uint8_t, 256> table = [] {
        std::array<uint8_t, 256> t{};
        for (unsigned o = 0; o < 8; ++o) {
            t[(AmigaMfmDecoder::kSyncPair >> (16 + o)) & 0xFFu] |= static_cast<uint8_t>(1u << o);
        }
        return t;
    }();
    return table;
}

// The 32 cells from cell `first` on; the bytes they lie in must exist.
uint32_t CellsAt(const uint8_t* cells, uint64_t first)
{
    const uint8_t* p = cells + static_cast<size_t>(first >> 3);
    const unsigned shift = static_cast<unsigned>(first & 7);
    uint64_t window = Be32(p);
    window = (window << 8) | (shift != 0 ? p[4] : 0u);
    return static_cast<uint32_t>(window >> (8 - shift));
}

}  // namespace

AmigaMfmDecoder::DecodedTrack AmigaMfmDecoder::DecodeTrack(const uint8_t* cells, size_t length)
{
    DecodedTrack result;
    if (cells == nullptr || length <= 3) {
        return result;
    }
    std::array<std::optional<DecodedSector>, kSectorsPerTrack> slots;
    const size_t bytes = std::min(length, kMaxTrackCellBytes);
    const uint64_t total = uint64_t(bytes) * 8;
    // A sync pair starting o cells into byte j - 1 covers all of byte j, which then holds the pair's
    // cells 8 - o to 15 - o: one look-up per byte finds the few places a pair can start, in order.
    const std::array<uint8_t, 256>& starts = SyncStartsByMiddleByte();
    size_t syncHits = 0;
    for (size_t j = 1; j < bytes; ++j) {
        const uint8_t offsets = starts[cells[j]];
        if (offsets == 0) {
            continue;
        }
        for (unsigned o = 0; o < 8; ++o) {
            // The pair's last cell is n.
            const uint64_t n = uint64_t(j - 1) * 8 + o + 31;
            if ((offsets & (1u << o)) == 0 || n >= total || CellsAt(cells, n - 31) != kSyncPair) {
                continue;
            }
            if (total < n + kSectorCellsAfterSync) {
                continue;
            }
            // Each hit reads a whole sector; a stream made of sync words must not cost that per 16 cells.
            if (++syncHits > kMaxSyncHits) {
                break;
            }
            // A sector that could not be kept is not read whole: out of range, or its slot already valid.
            const uint8_t number = SectorNumberAt(cells, n);
            if (number >= kSectorsPerTrack || (slots[number] && slots[number]->valid)) {
                continue;
            }
            auto sector = ReadSector(cells, n);
            if (!sector || sector->sector >= kSectorsPerTrack) {
                continue;
            }
            auto& slot = slots[sector->sector];
            if (!slot || (sector->valid && !slot->valid)) {
                slot = std::move(sector);
            }
        }
        if (syncHits > kMaxSyncHits) {
            break;
        }
    }
    size_t validCount = 0;
    for (auto& slot : slots) {
        if (slot) {
            validCount += slot->valid ? 1 : 0;
            result.sectors.push_back(std::move(*slot));
        }
    }
    result.complete = validCount == kSectorsPerTrack;
    return result;
}

std::vector<uint8_t> AmigaMfmDecoder::EncodeWritableTrack(uint8_t track,
                                                          const std::vector<std::array<uint8_t, 512>>& sectors,
                                                          size_t gapBytes)
{
    const size_t count = sectors.size();
    std::vector<uint8_t> out(gapBytes + kMfmSectorBytes * count, 0xAA);
    std::vector<bool> isSync(out.size(), false);
    for (size_t i = 0; i < count; ++i) {
        uint8_t* base = out.data() + gapBytes + kMfmSectorBytes * i;
        static constexpr uint8_t kSync[4] = {0x44, 0x89, 0x44, 0x89};
        std::copy(kSync, kSync + 4, base + 4);
        for (size_t k = 4; k < 8; ++k) {
            isSync[gapBytes + kMfmSectorBytes * i + k] = true;
        }
        const SectorCells c =
            BuildSectorCells(track, static_cast<uint8_t>(i), static_cast<uint8_t>(count - i), sectors[i]);
        std::copy(std::begin(c.head), std::end(c.head), base + 8);
        std::copy(std::begin(c.data), std::end(c.data), base + 64);
    }
    // Clock pass: a clock cell is 1 between two 0 data cells.
    unsigned previousData = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        uint8_t b = out[i];
        if (!isSync[i]) {
            uint8_t data = b & 0x55;
            uint8_t clocks = 0;
            for (int c = 7; c >= 1; c -= 2) {
                const unsigned before = (c == 7) ? previousData : ((data >> (c + 1)) & 1u);
                const unsigned after = (data >> (c - 1)) & 1u;
                if (!before && !after) {
                    clocks = static_cast<uint8_t>(clocks | (1u << c));
                }
            }
            b = static_cast<uint8_t>(data | clocks);
            out[i] = b;
        }
        previousData = b & 1u;
    }
    return out;
}

bool AmigaMfmDecoder::IsWritableMfm(const uint8_t* cells, size_t length, uint64_t* firstBadBit)
{
    if (cells == nullptr || length == 0) {
        return false;
    }
    const uint64_t total = uint64_t(length) * 8;
    const auto cellAt = [cells](uint64_t n) { return (cells[n >> 3] >> (7 - (n & 7))) & 1u; };
    const auto report = [firstBadBit](uint64_t n) {
        if (firstBadBit != nullptr) {
            *firstBadBit = n;
        }
        return false;
    };
    for (uint64_t n = 1; n < total; ++n) {
        if (cellAt(n - 1) && cellAt(n)) {
            return report(n);
        }
    }
    std::vector<bool> marked(static_cast<size_t>(total), false);
    uint32_t shift = 0;
    for (uint64_t n = 0; n < total; ++n) {
        shift = (shift << 1) | cellAt(n);
        if (n >= 31 && shift == kSyncPair) {
            for (uint64_t k = n - 31; k <= n; ++k) {
                marked[static_cast<size_t>(k)] = true;
            }
        }
    }
    unsigned zeros = 0;
    for (uint64_t n = 0; n < total; ++n) {
        if (cellAt(n)) {
            zeros = 0;
            continue;
        }
        ++zeros;
        if (zeros > 3 && !marked[static_cast<size_t>(n)]) {
            return report(n);
        }
    }
    return true;
}

std::vector<uint8_t> AmigaMfmDecoder::EncodeStandardTrack(uint8_t track,
                                                          const std::vector<std::array<uint8_t, 512>>& sectors,
                                                          uint32_t gapBits)
{
    MfmCellWriter w;
    w.Zeros(gapBits);
    for (size_t i = 0; i < sectors.size(); ++i) {
        w.Zeros(32);
        w.Bits(kSyncPair, 32);
        const SectorCells c =
            BuildSectorCells(track, static_cast<uint8_t>(i), static_cast<uint8_t>(11 - i), sectors[i]);
        w.Bytes(c.head, sizeof c.head);
        w.Bytes(c.data, sizeof c.data);
    }
    w.Zeros(32);
    return w.Take();
}

}  // namespace vsl::core
