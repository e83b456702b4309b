#pragma once
// Conversion between raw MFM cell streams of AmigaDOS floppy tracks and 512-byte sectors.
//
// Cells are packed most significant bit first; within a byte the cells under 0x55 carry data and
// those under 0xAA are clocks. Stateless: every function is reentrant and may run on any thread.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vsl::core {

class AmigaMfmDecoder {
public:
    static constexpr size_t kSectorsPerTrack = 11;
    static constexpr size_t kSectorBytes = 512;
    static constexpr size_t kMfmSectorBytes = 1088;
    static constexpr uint32_t kSyncPair = 0x44894489u;
    // Bounds that keep any input's decoding short: a real track (several revolutions of a long
    // track included) has far fewer sync words and cells. Cells past the limit are not looked at.
    static constexpr size_t kMaxSyncHits = 256;
    static constexpr size_t kMaxTrackCellBytes = size_t(1) << 17;  // 1,048,576 cells

    struct DecodedSector {
        uint8_t track = 0;
        uint8_t sector = 0;
        bool valid = false;
        std::array<uint8_t, 512> data{};
        uint8_t format = 0;
        uint8_t sectorsToGap = 0;
        std::array<uint8_t, 16> label{};
        uint32_t headerChecksumStored = 0;
        uint32_t headerChecksumComputed = 0;
        uint32_t dataChecksumStored = 0;
        uint32_t dataChecksumComputed = 0;
        bool headerOk = false;
        bool dataOk = false;
        // Cell positions: first cell of the sync pattern, first cell of the data block, one past
        // the sector's last cell.
        uint64_t syncBit = 0;
        uint64_t dataBit = 0;
        uint64_t endBit = 0;
        uint64_t bitLength = 0;
    };

    struct DecodedTrack {
        // Ascending sector number, at most one per sector number 0..10.
        std::vector<DecodedSector> sectors;
        // Exactly eleven valid sectors.
        bool complete = false;
    };

    AmigaMfmDecoder() = delete;

    // Finds every AmigaDOS sector in the stream (length in bytes); a valid copy wins over a damaged
    // one, and the first valid copy wins over later ones. Only the first kMaxSyncHits sync words and
    // kMaxTrackCellBytes bytes are read.
    static DecodedTrack DecodeTrack(const uint8_t* cells, size_t length);

    // A track ready to be written to a disk: gap of 0xAA bytes, then the sectors with clocks.
    static std::vector<uint8_t> EncodeWritableTrack(uint8_t track, const std::vector<std::array<uint8_t, 512>>& sectors,
                                                    size_t gapBytes);

    // True when no two 1 cells touch and no run of more than three 0 cells occurs outside sync
    // patterns; otherwise the first offending cell goes to firstBadBit (when not null).
    static bool IsWritableMfm(const uint8_t* cells, size_t length, uint64_t* firstBadBit);

    // An AmigaDOS track with data cells only (clocks 0 apart from the sync words).
    static std::vector<uint8_t> EncodeStandardTrack(uint8_t track, const std::vector<std::array<uint8_t, 512>>& sectors,
                                                    uint32_t gapBits);
};

}  // namespace vsl::core
