#pragma once
// The function symbols of the ELF file a cross compiler writes beside an Amiga hunk executable, in
// link-time addresses: which function holds a PC. Reads either byte order.
//
// Owned by whoever loads the program's debug information; UI thread. Loads replace everything and
// never throw or log for bad input: a failed load leaves the object empty.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vsl::core {

struct FunctionSymbol {
    uint32_t address = 0;  // st_value, a link-time address
    uint32_t size = 0;     // st_size; 0 reaches to the next symbol
    std::string name;      // as stored (mangled names stay mangled)
};

class DebugSymbols {
public:
    bool LoadFromElf(std::span<const uint8_t> bytes);
    // Sets elfPath on success.
    bool LoadFromElf(const std::string& path);
    // The ELF beside an executable: the same name with ".elf", else the only *.elf (any case) in its
    // folder; none when there are several.
    static std::optional<std::string> FindSiblingElf(const std::string& executablePath);
    bool LoadForExecutable(const std::string& executablePath);
    // Only the last symbol at or below the PC is considered; valid until the next load or Clear.
    const FunctionSymbol* ResolvePc(uint32_t pc) const;
    void Clear();

    // Ascending by address, equal addresses larger size first; duplicates kept.
    const std::vector<FunctionSymbol>& symbols() const { return m_symbols; }
    const std::string& elfPath() const { return m_elfPath; }

private:
    std::vector<FunctionSymbol> m_symbols;
    std::string m_elfPath;
};

}  // namespace vsl::core
