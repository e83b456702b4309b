#pragma once
// Which memory bytes one 68000 instruction reads and writes, worked out from its bytes, its address
// and the registers as they were before it ran. It reports operand accesses (a read-modify-write
// operand is one access with both flags) and the stack push of JSR, BSR and PEA; instruction fetches,
// exception stacking and stack pops are not reported. Brief extension words only.
//
// Threading: a pure function.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace vsl::core {

struct M68kRegisters {
    std::array<uint32_t, 8> d{}, a{};
};

struct M68kAccess {
    uint32_t address = 0;
    uint8_t size = 0;  // 1, 2 or 4
    bool read = false;
    bool write = false;
};

class M68kEffectiveAddress {
public:
    // The accesses in operand order; empty for no data access or nothing decodable.
    static std::vector<M68kAccess> Decode(const uint8_t* bytes, size_t length, uint32_t pc, const M68kRegisters& regs);
};

}  // namespace vsl::core
