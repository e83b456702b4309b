// Checks the disassembler, told the CPU is a 68040 (and a 68030), against binutils: a table of FPU
// instructions and the 68040's MOVE16 is assembled by m68k-linux-gnu-as -m68040, and every instruction
// must read as objdump -m68040 reads it (through the notation mapping of the 68000 comparison) and be
// as long. Told the CPU is a 68020, the same words stay data.

#include "amigacore/disasm/M68kDisassembler.h"
#include "tests/amigacore/CommandOutput.h"
#include "tests/amigacore/ObjdumpStream.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using vsl::builtin::M68kDisassembler;

// Motorola syntax as gas takes it with --register-prefix-optional; one instruction a line. The
// 68040's own forms (FSADD ... FDNEG, MOVE16) come last. FTRAPcc with an operand is left out: objdump
// takes FTRAPcc.W for four bytes, where its operand word makes it six.
const char* const k68040Lines[] = {
    "fadd.x fp1,fp0",
    "fsub.x fp3,fp2",
    "fmul.x fp0,fp7",
    "fdiv.x fp4,fp5",
    "fsqrt.x fp1,fp2",
    "fabs.x fp3,fp3",
    "fneg.x fp0,fp1",
    "fsin.x fp2,fp3",
    "fsincos.x fp0,fp1:fp2",
    "fcmp.x fp1,fp0",
    "ftst.x fp3",
    "fint.x fp0,fp1",
    "fgetexp.x fp2,fp2",
    "fmod.x fp1,fp0",
    "fscale.x fp1,fp0",
    "fetox.x fp1,fp1",
    "flog2.x fp4,fp0",
    "fadd.l d0,fp1",
    "fadd.w (a0),fp2",
    "fadd.b d3,fp0",
    "fmul.s (a1)+,fp3",
    "fdiv.d -(a2),fp4",
    "fsub.x (16,a3),fp5",
    "fmove.p (a0),fp1",
    "fmove.l #5,fp0",
    "fmove.w #-3,fp1",
    "fmove.b #7,fp2",
    "fcmp.l d2,fp3",
    "ftst.s (a0)",
    "fmove.x fp0,(a1)",
    "fmove.d fp1,-(a7)",
    "fmove.s fp2,d0",
    "fmove.l fp3,0x1234.w",
    "fmove.w fp4,d1",
    "fmove.b fp5,(a0)+",
    "fmove.p fp0,(a0){#5}",
    "fmove.p fp1,(a1){d2}",
    "fmovecr #0,fp0",
    "fmovecr #0x32,fp3",
    "fmove.l d0,fpcr",
    "fmove.l fpsr,d1",
    "fmove.l fpiar,a2",
    "fmove.l (a0),fpsr",
    "fmovem.l fpcr/fpsr,-(a7)",
    "fmovem.l (a7)+,fpcr/fpsr/fpiar",
    "fmove.l #0x10,fpcr",
    "fmovem.x fp2-fp7,-(a7)",
    "fmovem.x (a7)+,fp2-fp7",
    "fmovem.x fp0/fp2/fp4,(a0)",
    "fmovem.x (16,a1),fp1-fp3",
    "fmovem.x d0,-(a7)",
    "fmovem.x (a7)+,d1",
    "fbeq .+8",
    "fbngle .+0x100",
    "fbgt.l .+0x12346",
    "fnop",
    "fdbne d2,.+16",
    "fseq d3",
    "fsgt (a0)",
    "ftrapor",

    "fsave -(a7)",
    "frestore (a7)+",
    "fsave (a0)",
    "frestore (8,a1)",
    "fsadd.x fp1,fp0",
    "fddiv.d (a0),fp2",
    "fsmove.x fp1,fp2",
    "fdsqrt.x fp3,fp4",
    "fsabs.l d0,fp1",
    "fdneg.x fp2,fp2",
    "move16 (a0)+,(a1)+",
    "move16 (a2)+,0x12345670",
    "move16 0x1000,(a3)+",
    "move16 (a4),0x2000",
    "move16 0x3000,(a5)",
    "movec d0,tc",
    "movec itt0,d1",
    "movec d2,itt1",
    "movec dtt0,a0",
    "movec d3,dtt1",
    "movec mmusr,d4",
    "movec d5,urp",
    "movec srp,d6",
    "cinva bc",
    "cinvl dc,(a0)",
    "cinvp ic,(a1)",
    "cpusha dc",
    "cpushl bc,(a2)",
    "cpushp ic,(a3)",
    "pflushn (a0)",
    "pflush (a1)",
    "pflushan",
    "pflusha",
    "ptestr (a2)",
    "ptestw (a3)",
};
// The 68030's MMU instructions and its MOVEC registers, assembled with -m68030 and read by objdump
// -m68030.
const char* const k68030Lines[] = {
    "pmove (a0),tc",     "pmove tc,(a1)",        "pmove (a0),crp",    "pmove srp,(8,a1)", "pmove (a0),tt0",
    "pmove tt1,(a1)",    "pmove psr,(a1)",       "pmove (a2),psr",    "pmovefd (a0),tc",  "pflusha",
    "pflush #1,#7",      "pflush d1,#3,(a0)",    "pflush sfc,#0",     "ploadr #1,(a0)",   "ploadw dfc,(a1)",
    "ptestr #1,(a0),#7", "ptestw d2,(a1),#3,a4", "ptestr #2,(a2),#0", "movec d0,cacr",    "movec caar,d1",
};
// The lines before the 68040's own forms: the 68030 (with its 68882) reads them the same way.
constexpr size_t k68882Lines = 64;

class DisassemblerObjdump040 : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!vsl::testing::CommandFailure("command -v m68k-linux-gnu-as && command -v m68k-linux-gnu-objdump").empty())
            GTEST_SKIP() << "binutils for m68k are not installed (scripts/setup.sh installs them)";
        folder = std::filesystem::temp_directory_path() / ("vsl_disasm040_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }
    std::filesystem::path folder;
};

TEST_F(DisassemblerObjdump040, EveryTableInstructionReadsAsObjdumpReadsIt)
{
    ASSERT_EQ(std::string(k68040Lines[k68882Lines]), "fsadd.x fp1,fp0");
    const std::string report = vsl::test::objdump::CompareTable(
        folder, k68040Lines, "68040", M68kDisassembler::Cpu::MC68040,
        [](const auto& read, uint32_t address, const std::string& ours, size_t index, const char* line) {
            // The 68030 reads the 68882's instructions alike and leaves MOVE16 as data; the 68020 (no
            // FPU) leaves every line F word as data.
            const auto as030 = M68kDisassembler::Disassemble(address, read, nullptr, M68kDisassembler::Cpu::MC68030);
            if (index < k68882Lines) {
                EXPECT_EQ(as030.text, ours) << line;
            } else if (std::string(line).rfind("move16", 0) == 0) {
                EXPECT_EQ(as030.text.rfind("DC.W", 0), 0u) << line;
            }
            if ((read(address) & 0xF000) == 0xF000) {
                EXPECT_EQ(M68kDisassembler::Disassemble(address, read, nullptr, M68kDisassembler::Cpu::MC68020)
                              .text.rfind("DC.W", 0),
                          0u)
                    << line;
            }
        });
    EXPECT_TRUE(report.empty()) << report;
}

TEST_F(DisassemblerObjdump040, The68030sMmuInstructionsReadAsObjdumpReadsThem)
{
    const std::string report = vsl::test::objdump::CompareTable(
        folder, k68030Lines, "68030", M68kDisassembler::Cpu::MC68030,
        [](const auto& read, uint32_t address, const std::string&, size_t, const char* line) {
            // The 68040 has no PMOVE, PFLUSH with a function code, PLOAD or PTEST of the 68030's.
            if ((read(address) & 0xF000) == 0xF000) {
                EXPECT_EQ(M68kDisassembler::Disassemble(address, read, nullptr, M68kDisassembler::Cpu::MC68040)
                              .text.rfind("DC.W", 0),
                          0u)
                    << line;
            }
        });
    EXPECT_TRUE(report.empty()) << report;
}

}  // namespace
