#include "core/disk/import/FluxCellDecoder.h"

#include "core/disk/import/AmigaMfmDecoder.h"

#include <algorithm>

namespace vsl::core {

namespace {

constexpr uint64_t kCellLimit = uint64_t(AmigaMfmDecoder::kMaxTrackCellBytes) * 8;

}  // namespace

FluxCellDecoder::FluxCellDecoder(int64_t nominalCellNs, uint64_t maxCells)
    : m_nominal(nominalCellNs), m_minPeriod(nominalCellNs - nominalCellNs / 10),
      m_maxPeriod(nominalCellNs + nominalCellNs / 10), m_maxCells(std::min(maxCells, kCellLimit)),
      m_period(nominalCellNs)
{}

void FluxCellDecoder::Reserve(uint64_t cells)
{
    Grow(std::min(cells, m_maxCells));
}

void FluxCellDecoder::Transition(int64_t ns)
{
    if (m_overflow) {
        return;
    }
    m_phase += ns;
    const int64_t half = m_period / 2;
    if (m_phase < half) {
        return;
    }
    m_phase -= m_period;
    int64_t n = 1;
    if (m_phase >= half) {
        // As many periods as fit above half a period: counted off, or divided for a long gap.
        int64_t zeros = 0;
        if (m_phase - half < kCountedGaps * m_period) {
            for (int64_t rest = m_phase - half; rest >= 0; rest -= m_period) {
                ++zeros;
            }
        } else {
            zeros = (m_phase - half) / m_period + 1;
        }
        if (m_count + uint64_t(zeros) > m_maxCells) {
            m_overflow = true;
            return;
        }
        m_count += uint64_t(zeros);
        m_phase -= zeros * m_period;
        n += zeros;
    }
    int64_t correction = (m_nominal - m_period) / 10;
    switch (n) {
    case 2: correction = (m_phase / 2) / 10; break;
    case 3: correction = (m_phase / 3) / 10; break;
    case 4: correction = (m_phase / 4) / 10; break;
    default: break;
    }
    if (m_count >= m_maxCells) {
        m_overflow = true;
        return;
    }
    if (m_count >= m_room) {
        Grow(std::min<uint64_t>(std::max(m_room * 2, m_count + 1) + 64, m_maxCells));
    }
    m_bits[static_cast<size_t>(m_count >> 3)] |= static_cast<uint8_t>(0x80u >> (m_count & 7));
    ++m_count;
    m_period = std::clamp<int64_t>(m_period + correction, m_minPeriod, m_maxPeriod);
    m_phase /= 2;
}

std::vector<uint8_t> FluxCellDecoder::Take()
{
    m_bits.resize(CellBytes());
    return std::move(m_bits);
}

void FluxCellDecoder::Grow(uint64_t cells)
{
    if (cells <= m_room) {
        return;
    }
    m_bits.resize(static_cast<size_t>((cells + 7) / 8), 0);
    m_room = uint64_t(m_bits.size()) * 8;
}

}  // namespace vsl::core
