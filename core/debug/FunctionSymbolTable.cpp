/*
 * Keeps function symbols sorted by offset and finds the one holding an offset or a runtime address
 * by binary search. SetSymbols establishes the order and the unique values that ResolvePc relies
 * on; ParseNmListing only builds a list and stores nothing.
 */
#include "core/debug/FunctionSymbolTable.h"

#include <algorithm>
#include <sstream>

namespace vsl::core {

void FunctionSymbolTable::SetSymbols(std::vector<SegmentSymbol> symbols)
{
    // The stable sort keeps symbols of equal value in the order given, which is what lets unique
    // keep the first of them.
    std::stable_sort(symbols.begin(), symbols.end(),
                     [](const SegmentSymbol& a, const SegmentSymbol& b) { return a.value < b.value; });
    symbols.erase(std::unique(symbols.begin(), symbols.end(),
                              [](const SegmentSymbol& a, const SegmentSymbol& b) { return a.value == b.value; }),
                  symbols.end());
    m_symbols = std::move(symbols);
}

const SegmentSymbol* FunctionSymbolTable::ResolvePc(uint32_t offset) const
{
    auto after = std::upper_bound(m_symbols.begin(), m_symbols.end(), offset,
                                  [](uint32_t value, const SegmentSymbol& s) { return value < s.value; });
    if (after == m_symbols.begin()) return nullptr;
    const SegmentSymbol& symbol = *(after - 1);
    // With value 0x10 and size 8, offset 0x17 resolves and 0x18 does not. Size 0 skips the check,
    // so the last such symbol has no upper end here.
    if (symbol.size != 0 && offset - symbol.value >= symbol.size) return nullptr;
    return &symbol;
}

const SegmentSymbol* FunctionSymbolTable::ResolveIn(uint32_t address, const std::vector<AmigaSegment>& segments) const
{
    for (const AmigaSegment& segment : segments) {
        // One unsigned compare covers both ends: an address below the start wraps to a huge
        // difference and fails too.
        if (address - segment.start >= segment.size) continue;
        // A segment lying below the first gives a wrapped offset, which still matches symbols
        // whose values were wrapped the same way.
        const SegmentSymbol* symbol = ResolvePc(address - segments.front().start);
        // A symbol of another segment (one without a size, reaching up to the next) is not this one's.
        if (symbol == nullptr || segments.front().start + symbol->value - segment.start >= segment.size) return nullptr;
        return symbol;
    }
    return nullptr;
}

std::vector<SegmentSymbol> FunctionSymbolTable::ParseNmListing(const std::string& listing, uint32_t base)
{
    std::vector<SegmentSymbol> symbols;
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::vector<std::string> parts;
        for (std::string part; fields >> part;) parts.push_back(part);
        if (parts.size() != 3 && parts.size() != 4) continue;
        // The type stands second from the end with or without the size column.
        const std::string& type = parts[parts.size() - 2];
        if (type != "T" && type != "t") continue;
        // stoul throws on text that is not hexadecimal or is out of range; that costs only this
        // line, not the listing.
        try {
            const uint32_t address = static_cast<uint32_t>(std::stoul(parts[0], nullptr, 16));
            const uint32_t size = parts.size() == 4 ? static_cast<uint32_t>(std::stoul(parts[1], nullptr, 16)) : 0;
            if (address < base) continue;
            symbols.push_back({parts.back(), address - base, size, address});
        } catch (const std::exception&) {
            continue;
        }
    }
    return symbols;
}

}  // namespace vsl::core
