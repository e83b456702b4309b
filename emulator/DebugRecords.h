#pragma once
// Plain records the frontend's debugger hands around: the custom-chip register file, the two CIAs, and
// the last KPrintF line that hit a text trap.

#include <array>
#include <cstdint>
#include <string>

namespace vsl::core {

// $DFF000-$DFF1FE: element i is the register at $DFF000 + 2 * i.
struct Custom {
    std::array<uint16_t, 256> regs{};
};

struct CIARegisters {
    uint8_t pra, prb, dra, drb, talo, tahi, tblo, tbhi, todlo, todmid, todhi, sdr, icr, imask, cra, crb;
};
// CIA-A (odd addresses $BFE001 + reg * $100) then CIA-B (even addresses $BFD000 + reg * $100).
struct CIAState {
    CIARegisters ciaa;
    CIARegisters ciab;
};
static_assert(sizeof(CIAState) == 32);

enum class KprintfMatch : uint32_t { Contains = 0, Exact = 1, Prefix = 2, Regex = 3 };

struct KprintfHit {
    uint32_t id = 0;
    std::string text;
    std::string line;
    uint32_t mode = 0;
};

}  // namespace vsl::core
