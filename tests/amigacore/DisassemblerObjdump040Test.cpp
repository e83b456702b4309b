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
    {
        std::ofstream source(folder / "lines.s");
        source << " .text\n";
        for (const char* line : k68040Lines) source << " " << line << "\n";
        source << " nop\n nop\n nop\n nop\n nop\n nop\n";
    }
    const std::string f = folder.string();
    for (const std::string& step :
         {"m68k-linux-gnu-as -m68040 --register-prefix-optional -o " + f + "/lines.o " + f + "/lines.s",
          "m68k-linux-gnu-objcopy -O binary -j .text " + f + "/lines.o " + f + "/lines.bin"}) {
        const std::string failure = vsl::testing::CommandFailure(step);
        ASSERT_TRUE(failure.empty()) << step << "\n" << failure;
    }
    std::ifstream in(folder / "lines.bin", std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::map<uint32_t, std::string> theirs = vsl::test::objdump::Objdump(
        "m68k-linux-gnu-objdump -b binary -m m68k:68040 -D -z --insn-width=22 '" + f + "/lines.bin'");
    ASSERT_FALSE(theirs.empty()) << "objdump produced no output";

    const auto read = [&bytes](uint32_t at) -> uint16_t {
        return at + 1 < bytes.size() ? static_cast<uint16_t>((bytes[at] << 8) | bytes[at + 1]) : 0x4E71;
    };
    uint32_t address = 0;
    std::string report;
    size_t index = 0;
    for (const char* line : k68040Lines) {
        const auto ours = M68kDisassembler::Disassemble(address, read, nullptr, M68kDisassembler::Cpu::MC68040);
        const vsl::test::objdump::Ours mine{ours.text, ours.length, read(address)};
        const std::string mapped = vsl::test::objdump::ToObjdumpSyntax(mine, address);
        const auto it = theirs.find(address);
        const std::string expected = it == theirs.end() ? "<no instruction here>" : it->second;
        const auto next = it == theirs.end() ? theirs.end() : std::next(it);
        const uint32_t theirLength = next == theirs.end() ? 0 : next->first - address;
        if (mapped != expected || theirLength != ours.length) {
            char head[32];
            std::snprintf(head, sizeof head, "%04X: ", address);
            report += head + std::string(line) + ": " + ours.text + " -> '" + mapped + "' (" +
                      std::to_string(ours.length) + ") vs objdump '" + expected + "' (" + std::to_string(theirLength) +
                      ")\n";
        }
        // The 68030 reads the 68882's instructions alike and leaves the 68040's own as data; the
        // 68020 (no FPU) leaves them all as data.
        const auto as030 = M68kDisassembler::Disassemble(address, read, nullptr, M68kDisassembler::Cpu::MC68030);
        if (index < k68882Lines) {
            EXPECT_EQ(as030.text, ours.text) << line;
        } else if (std::string(line).rfind("move16", 0) == 0) {
            EXPECT_EQ(as030.text.rfind("DC.W", 0), 0u) << line;
        }
        EXPECT_EQ(
            M68kDisassembler::Disassemble(address, read, nullptr, M68kDisassembler::Cpu::MC68020).text.rfind("DC.W", 0),
            0u)
            << line;
        address += theirLength ? theirLength : ours.length;
        ++index;
    }
    EXPECT_TRUE(report.empty()) << report;
}

}  // namespace
