#pragma once
// The fast RAM as a Zorro II memory board: before expansion.library has dealt with it, it answers
// autoconfig reads at $E80000 (a memory board of the RAM's size, to be linked into the free memory
// list, wanting the 8 MiB space), so that the system finds the RAM; once placed or shut up it leaves
// the autoconfig space to the next board. The RAM itself stays mapped at $200000, where the first
// board of the 8 MiB space is placed.
//
// Threading: the emulation thread only.

#include <array>
#include <cstdint>

namespace vsl::builtin {

class FastRamBoard {
public:
    static constexpr uint32_t kConfigBase = 0xE80000;
    static constexpr uint32_t kConfigSize = 0x10000;
    static constexpr uint16_t kManufacturer = 0x13B2;
    static constexpr uint8_t kProduct = 0x57;

    // A board of `bytes` of RAM (rounded down to the sizes a board can have); 0 for none.
    void SetSize(uint32_t bytes);
    uint32_t Size() const { return size_; }
    void Reset() { state_ = size_ ? kUnconfigured : kDone; }
    // Whether the board answers at this (24-bit) address now.
    bool Claims(uint32_t address) const { return state_ == kUnconfigured && address - kConfigBase < kConfigSize; }
    uint8_t Read8(uint32_t address) const;
    void Write8(uint32_t address, uint8_t value);
    // The base expansion.library gave it (0 while it has none).
    uint32_t Base() const { return base_; }

    template <typename Visitor>
    void VisitFields(Visitor&& visit)
    {
        visit("FASTBOARDSTATE", state_);
        visit("FASTBOARDBASE", base_);
        visit("FASTBOARDLOW", baseLow_);
    }

private:
    enum : uint8_t { kUnconfigured = 0, kDone = 1 };
    uint32_t size_ = 0;
    uint8_t sizeCode_ = 0;
    uint8_t state_ = kDone;
    uint32_t base_ = 0;
    uint8_t baseLow_ = 0;
};

}  // namespace vsl::builtin
