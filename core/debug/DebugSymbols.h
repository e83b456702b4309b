#pragma once
// The symbols of the ELF file a cross compiler writes beside an Amiga hunk executable, in link-time
// addresses, read as a debugger reads them: every named symbol in code (a compiler's functions and an
// assembler's plain labels alike) names code, which function or label holds a PC; the objects and the
// labels in data sections name data, which variable an operand's address is. Reads either byte order.
//
// Owned by whoever loads the program's debug information; UI thread. Loads replace everything and
// never throw or log for bad input: a failed load leaves the object empty.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace vsl::core {

// A code or a data symbol.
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
    // The last symbol at or below the PC, or a sized one before it that holds the PC when it has no
    // size of its own; valid until the next load or Clear.
    const FunctionSymbol* ResolvePc(uint32_t pc) const;
    // The data symbol an address is: "name" at its start, "name+offset" (decimal) inside a sized
    // one; empty when no data symbol holds it. Of several that start at the address, an object beats
    // a plain label and a label beats a section boundary's name (fewer leading underscores).
    std::string DataNameAt(uint32_t address) const;
    // The symbol of that exact name, code first, then data; null when none has it.
    const FunctionSymbol* FindByName(const std::string& name) const;
    void Clear();

    // The code symbols, ascending by address, equal addresses larger size first, then by name (a
    // lookup takes the last that holds the PC, a sized one before a label inside it); duplicates kept.
    const std::vector<FunctionSymbol>& symbols() const { return m_symbols; }
    // The data symbols in the same order.
    const std::vector<FunctionSymbol>& dataSymbols() const { return m_data; }
    const std::string& elfPath() const { return m_elfPath; }

private:
    std::vector<FunctionSymbol> m_symbols;
    std::vector<FunctionSymbol> m_data;
    // The section each data symbol lies in (start, size), by the symbol's index.
    std::vector<std::pair<uint32_t, uint32_t>> m_dataSections;
    // How much each data symbol names what starts at its address (an object most, a boundary least).
    std::vector<int> m_dataPreference;
    std::string m_elfPath;
};

}  // namespace vsl::core
