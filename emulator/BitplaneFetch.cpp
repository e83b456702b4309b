#include "emulator/BitplaneFetch.h"

#include <algorithm>

namespace vsl::core {

int BitplaneFetch::Words(uint16_t bplcon0, uint16_t ddfstrt, uint16_t ddfstop)
{
    if (ddfstrt >= ddfstop) return 0;
    if (bplcon0 & 0x0040) return (ddfstop - ddfstrt) / 2 + 4;
    const bool hires = (bplcon0 & 0x8000) != 0;
    const int mask = hires ? 0xFC : 0xF8;
    const int start = std::max(ddfstrt & mask, 0x18);
    const int stop = std::min(ddfstop & mask, 0xD8);
    if (stop <= start) return 0;
    return hires ? 2 * ((stop - start + 4) / 8 + 1) : (stop - start) / 8 + 1;
}

}  // namespace vsl::core
