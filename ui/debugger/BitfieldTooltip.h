#pragma once
// The rows of the tooltip that breaks a register value into its bit fields: the bits, the field's
// value (one bit as 0 or 1; a wider field as its bits and its number, "0101/$5") and its name. Fields
// wider than 16 bits or with lo above hi are left out. No ImGui.

#include "core/debug/ChipsetRegisterDescriptions.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::ui {

struct BitfieldTooltipRow {
    std::string bits;   // "15" or "14-12"
    std::string value;  // "1" or "0101/$5"
    std::string name;
    bool nonZero = false;
};

std::vector<BitfieldTooltipRow>
BitfieldTooltipRows(const std::vector<core::ChipsetRegisterDescriptions::BitField>& fields, uint16_t value);

}  // namespace vsl::ui
