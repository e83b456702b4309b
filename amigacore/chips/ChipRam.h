#pragma once
// Chip RAM as the DMA channels read it: big-endian words at an address wrapped to the RAM's size.
// A view only: the machine owns the bytes and hands each chip this view once, so that a DMA word is
// a masked load rather than a call through the machine for every word.

#include <cstdint>

namespace vsl::builtin {

class ChipRam {
public:
    ChipRam() = default;
    // `size` is a power of two; the bytes outlive the view.
    ChipRam(const uint8_t* bytes, uint32_t size) : bytes_(bytes), mask_((size - 1) & ~1u) {}

    // The word at `address` (its lowest bit ignored); 0 while no RAM is attached.
    uint16_t ReadWord(uint32_t address) const
    {
        const uint8_t* p = bytes_ + (address & mask_);
        return static_cast<uint16_t>((p[0] << 8) | p[1]);
    }

    // The bytes of the words from `address` on, `bytes` of them, when they lie in one piece (no
    // wrap to the RAM's start on the way): ReadWord(address + 2 * i) is word i there. Else null.
    const uint8_t* Span(uint32_t address, uint32_t bytes) const
    {
        const uint32_t at = address & mask_;
        return at + bytes <= mask_ + 2 ? bytes_ + at : nullptr;
    }

private:
    static constexpr uint8_t kNoRam[2] = {};
    const uint8_t* bytes_ = kNoRam;
    uint32_t mask_ = 0;
};

}  // namespace vsl::builtin
