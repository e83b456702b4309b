#pragma once
// Directory hashing and name comparison. AmigaDOS names compare without case; the international
// mode also folds the Latin-1 letters 224 to 254 (but not 247, the division sign).

#include <cstdint>
#include <string_view>

namespace vsl::core::amigafs {

uint8_t AmigaToUpper(uint8_t c, bool international);

// Hash-table slot (0 to 71) of a name.
uint32_t HashName(std::string_view name, bool international);

bool NamesEqual(std::string_view a, std::string_view b, bool international);

}  // namespace vsl::core::amigafs
