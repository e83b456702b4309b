/*
 * Cuts a register value into display rows, one per usable field, in the order of the descriptions.
 */
#include "ui/debugger/BitfieldTooltip.h"

#include <cstdio>

namespace vsl::ui {

std::vector<BitfieldTooltipRow>
BitfieldTooltipRows(const std::vector<core::ChipsetRegisterDescriptions::BitField>& fields, uint16_t value)
{
    std::vector<BitfieldTooltipRow> rows;
    for (const auto& field : fields) {
        const int width = field.hi - field.lo + 1;
        if (field.lo < 0 || width < 1 || width > 16) continue;
        // The mask is built in 32 bits, so a full 16-bit field works too: (1 << 16) - 1 is $FFFF.
        const uint32_t v = (static_cast<uint32_t>(value) >> field.lo) & ((1u << width) - 1);
        BitfieldTooltipRow row;
        row.name = field.name;
        row.nonZero = v != 0;
        if (width == 1) {
            row.bits = std::to_string(field.hi);
            row.value = v ? "1" : "0";
        } else {
            row.bits = std::to_string(field.hi) + "-" + std::to_string(field.lo);
            // Writes the highest bit first. Field 14-12 of $5000 holds 5, so the row reads
            // "101/$5".
            for (int bit = width - 1; bit >= 0; --bit) row.value += ((v >> bit) & 1) ? '1' : '0';
            char number[16];
            std::snprintf(number, sizeof number, "/$%X", v);
            row.value += number;
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

}  // namespace vsl::ui
