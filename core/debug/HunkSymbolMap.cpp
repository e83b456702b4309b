/*
 * Pairs the symbols of a load file with the segments a process received, so that each name covers
 * a byte range at run time. Load parses the file into a symbol list and a size table indexed by
 * hunk, and replaces the stored pair only on success. Fits compares that table with a seglist, and
 * Place relies on it before it indexes segments by hunk number.
 */
#include "core/debug/HunkSymbolMap.h"

#include "core/disk/content/HunkParser.h"

#include <algorithm>

namespace vsl::core {

bool HunkSymbolMap::Load(const std::vector<uint8_t>& bytes)
{
    const HunkParseResult parsed = HunkParser::Parse(bytes);
    if (!parsed.valid || parsed.fileType != 1) return false;
    std::vector<Symbol> symbols;
    std::vector<uint32_t> sizes;
    int firstCode = -1;
    for (const HunkInfo& hunk : parsed.hunks) {
        // A negative index must go before the casts below, which would turn it into a huge table
        // index.
        if (hunk.index < 0) continue;
        if (hunk.type == HunkType::Code || hunk.type == HunkType::Data || hunk.type == HunkType::Bss) {
            // A number skipped in the file keeps size 0, which a segment of any size satisfies.
            if (sizes.size() <= size_t(hunk.index)) sizes.resize(size_t(hunk.index) + 1, 0);
            sizes[size_t(hunk.index)] = hunk.allocSize;
            if (hunk.type == HunkType::Code && firstCode < 0) firstCode = hunk.index;
        }
        if (hunk.type != HunkType::Symbol) continue;
        for (size_t i = 0; i < hunk.symbols.size() && i < hunk.symbolValues.size(); ++i)
            symbols.push_back({hunk.symbols[i], uint32_t(hunk.index), hunk.symbolValues[i]});
    }
    // A symbol block names the hunk it follows; one past the hunks there are has nowhere to lie.
    std::erase_if(symbols, [&sizes](const Symbol& symbol) { return symbol.hunk >= sizes.size(); });
    if (symbols.empty() || firstCode != 0) return false;
    m_symbols = std::move(symbols);
    m_hunkSizes = std::move(sizes);
    return true;
}

void HunkSymbolMap::Clear()
{
    m_symbols.clear();
    m_hunkSizes.clear();
}

bool HunkSymbolMap::Fits(const std::vector<AmigaSegment>& segments) const
{
    if (m_hunkSizes.empty() || segments.size() != m_hunkSizes.size()) return false;
    for (size_t k = 0; k < segments.size(); ++k)
        if (segments[k].size < m_hunkSizes[k]) return false;
    return true;
}

std::vector<SegmentSymbol> HunkSymbolMap::Place(const std::vector<AmigaSegment>& segments) const
{
    std::vector<SegmentSymbol> placed;
    if (!Fits(segments)) return placed;
    for (size_t hunk = 0; hunk < segments.size(); ++hunk) {
        std::vector<const Symbol*> own;
        for (const Symbol& symbol : m_symbols)
            if (symbol.hunk == hunk && symbol.value < segments[hunk].size) own.push_back(&symbol);
        std::stable_sort(own.begin(), own.end(), [](const Symbol* a, const Symbol* b) { return a->value < b->value; });
        // Unsigned wraparound is intended: with the first segment at $20000 and this one at $10000
        // the shift is $FFFF0000, and adding $20000 gives $10000 again.
        const uint32_t shift = segments[hunk].start - segments.front().start;
        for (size_t i = 0; i < own.size(); ++i) {
            // With values 0, $10 and $10 in a segment of $40 bytes, the first symbol gets $10
            // bytes, the second is dropped and the third gets $30. The stable sort makes the last
            // name in file order the one that stays.
            const uint32_t end = i + 1 < own.size() ? own[i + 1]->value : segments[hunk].size;
            if (end == own[i]->value) continue;  // a second name for the next symbol's place
            placed.push_back({own[i]->name, shift + own[i]->value, end - own[i]->value});
        }
    }
    return placed;
}

}  // namespace vsl::core
