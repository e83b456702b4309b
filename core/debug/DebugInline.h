#pragma once
// The inlined-subroutine scopes of the DWARF 5 units (.debug_info) of the big-endian ELF32 file
// beside a cross-compiled Amiga program: at a link-time address, the function and the chain of calls
// inlined into it, outermost first, each with the call site where it was inlined.
//
// Owned by whoever loads the program's debug information; UI thread. A load replaces both tables and
// keeps nothing of the file; the queries are const. Nothing throws or logs for bad input. Units of
// other DWARF versions contribute nothing. The compile folders of the units of any version are read
// apart, for the line tables, whose relative names they complete.

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace vsl::core {

class DebugInline {
public:
    struct Interval {
        uint32_t low = 0;
        uint32_t high = 0;  // exclusive
        uint32_t name = 0;  // index into the names
        uint64_t lineUnit = 0;
        uint64_t callFile = 0;
        uint32_t callLine = 0;
        bool hasCallSite = false;
    };
    struct InlineLevel {
        std::string name;
        uint64_t lineUnit = 0;  // offset of the unit's line program in .debug_line
        uint64_t callFile = 0;
        uint32_t callLine = 0;
        bool hasCallSite = false;
    };

    bool LoadFromElf(std::span<const uint8_t> bytes);
    bool LoadFromElf(const std::string& path);
    void Clear();
    size_t ScopeCount() const;
    // Level 0 is the function; empty when no function covers the address.
    std::vector<InlineLevel> ResolveInlineLevels(uint32_t address) const;
    std::vector<std::string> ResolveInlineStack(uint32_t address) const;
    // Each compile unit's DW_AT_comp_dir, keyed by the offset of its line program in .debug_line
    // (DWARF 2 to 5); empty for a file that is not a big-endian ELF32 or has no such units.
    static std::map<uint64_t, std::string> CompileFolders(std::span<const uint8_t> elfBytes);

    const std::vector<std::vector<Interval>>& depths() const { return m_depths; }
    const std::vector<std::string>& names() const { return m_names; }

private:
    std::vector<std::vector<Interval>> m_depths;
    std::vector<std::string> m_names;
};

}  // namespace vsl::core
