#pragma once
// Which processor an Amiga program needs, and whether a machine has it: a program is refused before
// the machine runs it when it was built for a processor the machine lacks. An ELF kept beside the
// hunk file (the same name with ".elf") says it in its header's flags: a program linked for the 68000
// has EF_M68K_M68000 there, while Debian's m68k cross compiler marks code for the 68020 and later with
// none. The hunk file's code is followed from its first code hunk's start and its symbols: an
// instruction the 68000 does not have says the 68020, an FPU instruction (what -m68030 code computes
// doubles with) or one of the 68030's MMU instructions the 68030, one only the 68040 has (MOVE16,
// CINV/CPUSH, the FPU's FSxxx/FDxxx forms -m68040 code uses) the 68040. The ELF's flags win where the
// code says no more than they do.
//
// Stateless static functions over plain values; any thread.

#include "emulator/AmigaModel.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vsl {

// The processors, each running the programs of those before it.
enum class ProgramCpu : int { M68000 = 0, M68020 = 1, M68030 = 2, M68040 = 3 };

class ProgramCpuCheck {
public:
    // What a program needs, and a clause saying how it is known ("its ELF hello.elf is linked for
    // the 68020 or later: its header's flags do not name the 68000").
    struct Need {
        ProgramCpu cpu = ProgramCpu::M68000;
        std::string because;
        bool fpu = false;  // the instruction that says it is an FPU's (a 68030 or 68040 runs it)
    };

    static const char* Name(ProgramCpu cpu);
    // The processor of a machine preset; "68020" for the core variable puae_cpu_model puts one in an
    // Amiga 500 class machine, "68030" and "68040" put theirs in any machine.
    static ProgramCpu MachineCpu(AmigaModel model, const std::string& cpuVariable);
    // Whether a machine with `machine` runs code for `program`.
    static bool Runs(ProgramCpu machine, ProgramCpu program);

    // From an ELF file's bytes; false when they are no 32-bit big-endian 68000-family ELF.
    static bool FromElf(const std::vector<uint8_t>& elf, const std::string& name, Need& need);
    // From a hunk file's code.
    static Need FromHunks(const std::vector<uint8_t>& hunks);
    // From the ELF beside a hunk file and the hunk file: the ELF's flags unless its code needs more
    // (an FPU, a 68040), or they are no 68000-family ELF's.
    static Need FromElfAndHunks(const std::vector<uint8_t>& elf, const std::string& name,
                                const std::vector<uint8_t>& hunks);
    // The ELF beside the program (a path given whole) when there is one, else its hunks.
    static Need Read(const std::filesystem::path& program, const std::vector<uint8_t>& hunks);

    // Empty when a machine `model` with `machine` runs the program; else the sentence that refuses it.
    static std::string Refusal(const std::filesystem::path& program, const std::vector<uint8_t>& hunks,
                               AmigaModel model, ProgramCpu machine);
    // The same for a need read already, the program named by `name`.
    static std::string Refusal(const std::string& name, const Need& need, AmigaModel model, ProgramCpu machine);
};

}  // namespace vsl
