#include "amigacore/expansion/FastRamBoard.h"

namespace vsl::builtin {

void FastRamBoard::SetSize(uint32_t bytes)
{
    // The sizes of a Zorro II board, by their code in the type byte.
    static constexpr std::array<uint32_t, 8> kSizes = {0x800000, 0x10000,  0x20000,  0x40000,
                                                       0x80000,  0x100000, 0x200000, 0x400000};
    size_ = 0;
    sizeCode_ = 0;
    for (uint8_t code = 0; code < kSizes.size(); ++code) {
        if (kSizes[code] <= bytes && kSizes[code] > size_) {
            size_ = kSizes[code];
            sizeCode_ = code;
        }
    }
    base_ = 0;
    Reset();
}

uint8_t FastRamBoard::Read8(uint32_t address) const
{
    const uint32_t offset = address - kConfigBase;
    if ((offset & 1) || offset >= 0x40) return 0;
    // Type (Zorro II, link into the memory list, size), product, flags (the 8 MiB space), reserved,
    // manufacturer (2), serial number (4); no DiagArea.
    const std::array<uint8_t, 16> bytes = {static_cast<uint8_t>(0xE0 | sizeCode_),
                                           kProduct,
                                           0x80,
                                           0x00,
                                           kManufacturer >> 8,
                                           kManufacturer & 0xFF,
                                           0x00,
                                           0x00,
                                           0x00,
                                           0x02};
    // Each byte sits in the high nibbles of two words; every byte but the type reads inverted.
    const uint32_t index = offset / 4;
    const uint8_t value = index == 0 ? bytes[0] : static_cast<uint8_t>(~bytes[index]);
    const uint8_t nibble = (offset & 2) ? (value & 0x0F) : (value >> 4);
    return static_cast<uint8_t>(nibble << 4);
}

void FastRamBoard::Write8(uint32_t address, uint8_t value)
{
    const uint32_t offset = address - kConfigBase;
    if (offset == 0x4A) {
        baseLow_ = static_cast<uint8_t>(value >> 4);
    } else if (offset == 0x48) {
        base_ = static_cast<uint32_t>((value & 0xF0) | baseLow_) << 16;
        state_ = kDone;
    } else if (offset == 0x4C) {
        state_ = kDone;
    }
}

}  // namespace vsl::builtin
