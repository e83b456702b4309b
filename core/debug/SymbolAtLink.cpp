#include "core/debug/SymbolAtLink.h"

#include "core/debug/DebugSymbols.h"
#include "core/debug/ElfHunkMap.h"

#include <algorithm>

namespace vsl::core {

bool SymbolAtLink::Find(const DebugSymbols* symbols, const ElfHunkMap& map, uint32_t hunkOffset, std::string& name,
                        uint32_t& start, uint32_t& size)
{
    if (symbols == nullptr) return false;
    // The first hunk starts at its lowest section's link address (0 for a program linked from 0).
    uint32_t hunkLink = 0;
    bool found = false;
    for (const MappedSection& section : map.sections) {
        if (section.hunkIndex != 0) continue;
        hunkLink = found ? std::min(hunkLink, section.linkAddress) : section.linkAddress;
        found = true;
    }
    const uint32_t link = hunkLink + hunkOffset;
    const FunctionSymbol* symbol = symbols->ResolvePc(link);
    if (symbol == nullptr || symbol->address < hunkLink) return false;
    if (symbol->size != 0 && link - symbol->address >= symbol->size) return false;
    name = symbol->name;
    start = symbol->address - hunkLink;
    size = symbol->size;
    return true;
}

}  // namespace vsl::core
