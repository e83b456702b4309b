#include "core/disk/import/MfmCellWriter.h"

namespace vsl::core {

void MfmCellWriter::Bits(uint32_t value, unsigned count)
{
    for (unsigned i = count; i-- > 0;) {
        Cell((value >> i) & 1u);
    }
}

void MfmCellWriter::Bytes(const uint8_t* data, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        Bits(data[i], 8);
    }
}

void MfmCellWriter::Zeros(uint64_t count)
{
    m_count += count;
    m_cells.resize(static_cast<size_t>((m_count + 7) / 8), 0);
}

}  // namespace vsl::core
