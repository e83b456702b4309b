#include "amigacore/chips/gayle/Gayle.h"

namespace vsl::builtin {

uint8_t Gayle::ReadId()
{
    if (bit_ >= 8) return 0;
    const uint8_t bit = static_cast<uint8_t>((kA1200Id << bit_) & 0x80);
    ++bit_;
    return bit;
}

}  // namespace vsl::builtin
