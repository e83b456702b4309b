#pragma once
// The DWARF call-frame information (.debug_frame, and .eh_frame where libgcc brings it) of the big-endian ELF32 file beside a
// cross-compiled Amiga program: for a link-time code address, how the canonical frame address is
// computed and where each of the caller's registers was saved.
//
// Owned by whoever loads the program's debug information; UI thread. A load replaces everything;
// the queries are const and keep their working state on the caller's stack. Nothing throws or logs
// for bad input.
//
// Register columns: 0-7 D0-D7, 8-15 A0-A7 (15 the stack pointer), 16-23 FP0-FP7, 24 the return
// address.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vsl::core {

struct CfiRow {
    static constexpr uint32_t kColumns = 25;
    enum class Rule : uint8_t { Undefined = 0, SameValue = 1, Offset = 2, ValOffset = 3, Register = 4 };
    struct RegisterRule {
        Rule kind = Rule::Undefined;
        int32_t offset = 0;
        uint32_t reg = 0;
    };
    uint32_t cfaRegister = 0;
    int32_t cfaOffset = 0;
    bool cfaDefined = false;
    uint32_t returnAddressColumn = 0;
    RegisterRule rules[kColumns] = {};
};

class DebugFrame {
public:
    struct Cie {
        uint32_t codeAlignment = 1;
        int32_t dataAlignment = 1;
        uint32_t returnAddressRegister = 24;
        uint64_t instructionsBegin = 0;
        uint64_t instructionsEnd = 0;
        bool valid = false;
        // .eh_frame's: augmentation data present ('z'), and how FDEs write their addresses ('R').
        bool augmented = false;
        uint8_t fdeEncoding = 0;
    };
    struct Fde {
        uint32_t start = 0;
        uint32_t range = 0;
        uint64_t cie = 0;
        uint64_t instructionsBegin = 0;
        uint64_t instructionsEnd = 0;
    };

    bool LoadFromElf(std::span<const uint8_t> bytes);
    bool LoadFromElf(const std::string& path);
    void Clear();
    bool Covers(uint32_t address) const;
    // Fills `row` only on success.
    bool ResolveRow(uint32_t address, CfiRow& row) const;
    bool RunProgram(uint64_t begin, uint64_t end, const Cie& cie, uint32_t target, uint32_t& location, CfiRow& row,
                    const CfiRow& initial) const;

    const std::vector<Cie>& cies() const { return m_cies; }
    const std::vector<Fde>& fdes() const { return m_fdes; }

private:
    const Fde* FindFde(uint32_t address) const;
    // The CIEs and FDEs of m_section's bytes [begin, size): .debug_frame's, or .eh_frame's (`eh`),
    // whose section lies at link address `address`. False for a table that cannot be read at all.
    bool ReadEntries(size_t begin, size_t size, bool eh, uint32_t address);

    std::vector<uint8_t> m_section;
    std::vector<Cie> m_cies;
    std::vector<Fde> m_fdes;
};

}  // namespace vsl::core
