#pragma once
// The custom-chip register table: one row per defined even register below $200, with its value.

#include "core/debug/DebugSnapshots.h"

namespace vsl::core::debug {

class CustomRegisterSnapshotBuilder {
public:
    static std::vector<RegisterRow> Build(const std::array<uint16_t, 256>& registers,
                                          const std::vector<RegisterDefinition>& definitions, uint32_t baseAddress);
};

}  // namespace vsl::core::debug
