#pragma once
// The symbols a hunk file names in its HUNK_SYMBOL blocks, in every hunk, and the hunk sizes that
// place them: once a shell runs a program whose seglist has one segment per hunk, each large enough
// for its hunk, a symbol lies at its own segment's start plus its value. What names a program's
// functions (and its data) when no ELF came with it.
//
// Built once from the file's bytes, then read; no lock, no state beyond what Load set.

#include "core/debug/AmigaSegment.h"
#include "core/debug/FunctionSymbolTable.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::core {

class HunkSymbolMap {
public:
    struct Symbol {
        std::string name;
        uint32_t hunk = 0;   // the hunk (and segment) it lies in
        uint32_t value = 0;  // its offset in that hunk
    };

    // A load file whose first hunk is code, with at least one symbol in any hunk; false, changing
    // nothing, for anything else.
    bool Load(const std::vector<uint8_t>& bytes);
    void Clear();
    bool Empty() const { return m_symbols.empty(); }
    const std::vector<Symbol>& Symbols() const { return m_symbols; }
    // Bytes each hunk needs (code, data and BSS alike), in hunk order.
    const std::vector<uint32_t>& HunkSizes() const { return m_hunkSizes; }
    // One segment per hunk, each at least its hunk's size.
    bool Fits(const std::vector<AmigaSegment>& segments) const;
    // The symbols as offsets from the first segment's start, counted modulo 2^32 (a segment below
    // the first lands past the top), each bounded by the next symbol of its segment or the segment's
    // end so that none reaches into another segment. Empty when the segments do not fit.
    std::vector<SegmentSymbol> Place(const std::vector<AmigaSegment>& segments) const;

private:
    std::vector<Symbol> m_symbols;
    std::vector<uint32_t> m_hunkSizes;
};

}  // namespace vsl::core
