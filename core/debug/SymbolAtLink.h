#pragma once
// The function symbol at an offset into the running program's first hunk, as the address describer
// asks for it: the ELF's sections of that hunk say where the offset lies at link time.
//
// Threading: none of its own.

#include <cstdint>
#include <string>

namespace vsl::core {

class DebugSymbols;
class ElfHunkMap;

class SymbolAtLink {
public:
    // False without symbols, or when no symbol covers the place; start is the symbol's offset into
    // the hunk.
    static bool Find(const DebugSymbols* symbols, const ElfHunkMap& map, uint32_t hunkOffset, std::string& name,
                     uint32_t& start, uint32_t& size);
};

}  // namespace vsl::core
