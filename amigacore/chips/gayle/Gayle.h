#pragma once
// The A1200's gate array (Gayle) as far as software finds it: its id register at $DE1000. A write
// there starts the id over; each read then gives the next bit of the id in bit 7, the highest bit
// first ($D1 for the A1200's Gayle, as fs-uae's A1200 reads it). Its IDE port is the machine's
// IdePort (Gayle's layout); the PCMCIA slot is not modelled: its registers read 0 like the empty bus.
//
// Threading: the emulation thread only.

#include <cstdint>

namespace vsl::builtin {

class Gayle {
public:
    static constexpr uint32_t kIdAddress = 0xDE1000;
    static constexpr uint8_t kA1200Id = 0xD1;

    void Reset() { bit_ = 0; }
    // Whether the (24-bit) address is the id register, whose byte lanes both answer.
    static bool Claims(uint32_t address) { return (address & ~1u) == kIdAddress; }
    // The next bit of the id in bit 7; all 0 once the eight bits are out.
    uint8_t ReadId();
    void WriteId() { bit_ = 0; }

    template <typename Visitor>
    void VisitFields(Visitor&& visit)
    {
        visit("GAYLEIDBIT", bit_);
    }

private:
    uint8_t bit_ = 0;  // the bits of the id read since the last write
};

}  // namespace vsl::builtin
