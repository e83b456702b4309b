/*
 * Joins register definitions with their current values into display rows, in definition order.
 */
#include "core/debug/CustomRegisterSnapshotBuilder.h"

namespace vsl::core::debug {

std::vector<RegisterRow> CustomRegisterSnapshotBuilder::Build(const std::array<uint16_t, 256>& registers,
                                                              const std::vector<RegisterDefinition>& definitions,
                                                              uint32_t baseAddress)
{
    std::vector<RegisterRow> rows;
    for (const RegisterDefinition& definition : definitions) {
        // Skips odd offsets and those with any of bits 9-15 set, which have no word in the
        // 256-entry array; 0x1FE passes and reads entry 255.
        if ((definition.offset & 0xFE01) != 0) continue;
        rows.push_back({baseAddress + definition.offset, definition.offset, registers[definition.offset / 2],
                        definition.mask, 2, definition.name, definition.access, definition.description});
    }
    return rows;
}

}  // namespace vsl::core::debug
