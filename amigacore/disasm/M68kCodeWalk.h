#pragma once
// Follows 68000-family code from its entry points along its branches (and the jump tables GCC writes
// after a JMP (d8,PC,Xn)) and finds the instructions that the 68000 does not have: the 68020's, an
// FPU's (line F, coprocessor 1: what -m68030 and -m68040 code computes doubles with), the 68030's MMU
// instructions (PMOVE, PFLUSH, PLOAD, PTEST) and the 68040's own (MOVE16, CINV/CPUSH, its PFLUSH and
// PTEST, the FPU's single- and double-rounding FSxxx/FDxxx forms). Words no processor knows end a path
// (data, or a trap the program means), so data between functions is not read as instructions.
// Stateless; any thread.

#include "amigacore/disasm/M68kDisassembler.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vsl::builtin {

class M68kCodeWalk {
public:
    // What an instruction needs beyond the 68000, from the least to the most demanding.
    enum class Need : uint8_t { M68020, Fpu, Mmu030, M68040 };
    static constexpr size_t kNeeds = 4;

    // An instruction the 68000 does not run: its offset in the code, its text and what it needs.
    struct Found {
        uint32_t offset = 0;
        std::string text;
        Need need = Need::M68020;
    };
    // The first instruction of each need that the walk meets, indexed by Need.
    using Needs = std::array<std::optional<Found>, kNeeds>;

    // Walks the first `size` bytes of `code` (big-endian words) from each of `entries`. `relocated`
    // (sorted) lists the offsets of longs that hold offsets into the code itself (a hunk's relocations
    // before loading): a JSR or JMP to such a long's (xxx).L is followed too.
    static Needs Walk(const std::vector<uint8_t>& code, uint32_t size, const std::vector<uint32_t>& entries,
                      const std::vector<uint32_t>& relocated = {});

    // Of the instructions walked, the one a processor `cpu` lacks that says most about the program:
    // the 68040's own first, then the 68030's MMU's, an FPU's, the 68020's.
    static std::optional<Found> Lacking(const Needs& needs, M68kDisassembler::Cpu cpu);

    // Lacking(Walk(...), MC68000).
    static std::optional<Found> FirstNot68000(const std::vector<uint8_t>& code, uint32_t size,
                                              const std::vector<uint32_t>& entries,
                                              const std::vector<uint32_t>& relocated = {});

    // "an instruction only the 68040 has", "an FPU instruction", ...: what the instruction is, for a
    // sentence.
    static const char* Describe(Need need);
};

}  // namespace vsl::builtin
