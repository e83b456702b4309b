#include "core/disk/amigafs/NameHash.h"

#include "core/disk/amigafs/BlockLayout.h"

namespace vsl::core::amigafs {

uint8_t AmigaToUpper(uint8_t c, bool international)
{
    if (c >= 'a' && c <= 'z') return static_cast<uint8_t>(c - ('a' - 'A'));
    if (international && c >= 224 && c <= 254 && c != 247) return static_cast<uint8_t>(c - ('a' - 'A'));
    return c;
}

uint32_t HashName(std::string_view name, bool international)
{
    uint32_t hash = static_cast<uint32_t>(name.size());
    for (char ch : name) {
        hash = hash * 13 + AmigaToUpper(static_cast<uint8_t>(ch), international);
        hash &= 0x7FF;
    }
    return hash % kHashTableSize;
}

bool NamesEqual(std::string_view a, std::string_view b, bool international)
{
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (AmigaToUpper(static_cast<uint8_t>(a[i]), international) !=
            AmigaToUpper(static_cast<uint8_t>(b[i]), international))
            return false;
    }
    return true;
}

}  // namespace vsl::core::amigafs
