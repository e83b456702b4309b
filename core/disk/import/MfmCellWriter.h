#pragma once
// Appends MFM cells to a byte vector, most significant bit first; the last byte may be partly used.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vsl::core {

class MfmCellWriter {
public:
    void Cell(unsigned bit)
    {
        if ((m_count & 7) == 0) {
            m_cells.push_back(0);
        }
        if (bit) {
            m_cells.back() = static_cast<uint8_t>(m_cells.back() | (0x80u >> (m_count & 7)));
        }
        ++m_count;
    }

    // The low `count` bits of value, highest first.
    void Bits(uint32_t value, unsigned count);
    void Bytes(const uint8_t* data, size_t count);
    void Zeros(uint64_t count);

    uint64_t Count() const { return m_count; }
    std::vector<uint8_t> Take() { return std::move(m_cells); }

private:
    std::vector<uint8_t> m_cells;
    uint64_t m_count = 0;
};

}  // namespace vsl::core
