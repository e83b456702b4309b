#pragma once
// A software PLL that turns flux transitions into MFM bit cells, packed most significant bit first.
//
// The cell period starts at the nominal width (2,000 ns for double density, 1,000 ns for high
// density) and follows the flux within 10 % of it. No division runs per transition but by constants:
// the empty cells before a transition are counted off one period at a time (a gap longer than a few
// cells, which real MFM never has, is divided out at once). The number of cells is bounded, so any
// input decodes in bounded time. One object per track; any thread.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vsl::core {

class FluxCellDecoder {
public:
    // At most maxCells cells (and never more than a million): past that the decoder has overflowed.
    FluxCellDecoder(int64_t nominalCellNs, uint64_t maxCells);

    // Room for at least `cells` cells in all (within the limit), so transitions do not grow the buffer.
    void Reserve(uint64_t cells);
    // One flux transition, `ns` after the previous one (or after the start).
    void Transition(int64_t ns);

    // A track longer than any real one (many revolutions' worth) is not a floppy track.
    bool Overflowed() const { return m_overflow; }
    uint64_t CellCount() const { return m_count; }
    // The cells so far; the last byte may be partly used.
    const uint8_t* Cells() const { return m_bits.data(); }
    size_t CellBytes() const { return static_cast<size_t>((m_count + 7) / 8); }
    std::vector<uint8_t> Take();

private:
    static constexpr int64_t kCountedGaps = 8;

    int64_t m_nominal;
    int64_t m_minPeriod;
    int64_t m_maxPeriod;
    uint64_t m_maxCells;
    int64_t m_period;
    int64_t m_phase = 0;
    bool m_overflow = false;
    // Cells are written as ones into cleared bytes: empty cells only move m_count on.
    std::vector<uint8_t> m_bits;
    uint64_t m_count = 0;
    uint64_t m_room = 0;

    void Grow(uint64_t cells);
};

}  // namespace vsl::core
