#pragma once
// The function symbols of the running program, each an offset from the start of its code segment
// with a size: what names the functions of a profile and the frames of a call stack until full
// debug information is loaded. A symbol of size 0 reaches to the next symbol.
//
// Threading: no lock; build it once, then read it from any thread.

#include "core/debug/AmigaSegment.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vsl::core {

struct SegmentSymbol {
    std::string name;
    uint32_t value = 0;  // offset from the code segment's start
    uint32_t size = 0;   // 0: up to the next symbol
    // The address the ELF symbol table gives the function (what nm prints); none for symbols that did
    // not come from an ELF file.
    std::optional<uint32_t> linkAddress{};
};

class FunctionSymbolTable {
public:
    // Sorted by value; of two symbols at one value the first given is kept.
    void SetSymbols(std::vector<SegmentSymbol> symbols);
    const std::vector<SegmentSymbol>& Symbols() const { return m_symbols; }
    bool Empty() const { return m_symbols.empty(); }
    // The function holding an offset; null when none does.
    const SegmentSymbol* ResolvePc(uint32_t offset) const;
    // The function holding an address in any of the program's segments, the symbols being offsets
    // from the first segment's start (modulo 2^32); null outside the segments.
    const SegmentSymbol* ResolveIn(uint32_t address, const std::vector<AmigaSegment>& segments) const;
    // "nm"-style lines ("00000010 T name", optionally with a size column from `nm -S`) of the symbols
    // in text sections, relative to `base`; lines that do not parse are skipped.
    static std::vector<SegmentSymbol> ParseNmListing(const std::string& listing, uint32_t base);

private:
    std::vector<SegmentSymbol> m_symbols;
};

}  // namespace vsl::core
