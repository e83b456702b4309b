// Checks the disassembler, told the CPU is a 68020, against binutils: a table of 68020 instructions
// and addressing modes is assembled by m68k-linux-gnu-as -m68020, and every instruction of the result
// must read as objdump -m68020 reads it (through the same notation mapping as the 68000 comparison)
// and be as long.

#include "amigacore/disasm/M68kDisassembler.h"
#include "tests/amigacore/CommandOutput.h"
#include "tests/amigacore/ObjdumpStream.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using vsl::builtin::M68kDisassembler;

// Motorola syntax as gas takes it with --register-prefix-optional; one instruction a line.
const char* const k68020Lines[] = {
    // Scaled brief extension words and the full format: base and outer displacements of each size,
    // suppressed base and index registers, memory indirect before and after the index.
    "move.l (16,a0,d1.l*4),d0",
    "move.w (-2,a3,a1.w*2),d7",
    "move.b (0x7f,a7,d7.l*8),-(a0)",
    "move.l (0x1234,a0,d1.l*4),d0",
    "move.l (-0x80,a0,d1.l*4),d0",
    "move.l (0x12345678,a0,d1.l*4),d0",
    "move.l (0x1234,a0),d0",
    "move.l ([0x1234,a0,d1.l*4],0x10),d0",
    "move.l ([0x1234,a0],d1.l*4,0x10),d0",
    "move.l ([0x1234,a0],a2.w*2,-0x10),d0",
    "move.l ([0x12345678,a0],d1.l,0x12345678),d0",
    "move.l ([0x1234,a0]),d0",
    "move.l ([a0]),d0",
    "move.l ([a0],d3.w),d0",
    "move.l ([a0,d3.w]),d0",
    "move.l ([0x1234,pc],d1.l*4,0x10),d0",
    "move.l ([-0x100,pc]),d0",
    "move.l (0x1234,pc,d1.l*4),d0",
    "move.l (8,pc,d1.l*4),d0",
    "move.l ([0x12345678],d1.l*4,0x10),d0",
    "move.l (0x12345678,d1.l*4),d0",
    "move.l (d1.l*4),d0",
    "move.l ([0x10,zpc]),d0",
    "lea ([0x20,a1],d0.l*2,0x40),a2",
    "pea (0x1000,a0,d0.w*8)",
    "jmp ([0x100,a0])",
    "jsr (12,pc,d2.w*4)",
    "movem.l d0-d3/a0,([0x10,a2])",
    "movem.w (0x100,a1,d1.l*2),d0-d1",
    "add.l ([a0,d1.l*4],0x100),d2",
    "move.l ([0x10,a0],d0.l*4,0x20),([0x30,a1],d1.w*2,0x40)",
    "move.l ([0x12345678,a0],d0.l*4,0x12345678),([0x12345678,a1],d1.w*2,0x12345678)",
    "btst #3,(0x1234,a0,d1.l*4)",
    "cmpi.w #1,(16,pc)",
    "cmpi.l #0x12345678,(8,pc,d0.w)",
    // Bit fields.
    "bfextu d1{#4:#8},d0",
    "bfextu (a0){d2:d3},d0",
    "bfexts (0x10,a1){#31:#1},d5",
    "bfins d0,(a0){#0:#32}",
    "bfins d7,d6{d1:#16}",
    "bftst d1{#31:#1}",
    "bftst (16,pc){#3:d4}",
    "bfchg (a2){#1:#2}",
    "bfclr 0x1234.w{#0:#8}",
    "bfset 0x12345678{d0:d1}",
    "bfffo (a0){#0:#32},d2",
    "bfffo ([4,a0],d1.l*4){d0:#5},d3",
    // 32-bit multiply and divide.
    "mulu.l d1,d0",
    "mulu.l d1,d2:d0",
    "muls.l (a0),d2:d0",
    "muls.l #0x12345678,d7",
    "mulu.l (0x10,a0,d1.w*2),d3",
    "divu.l d1,d0",
    "divul.l d1,d2:d0",
    "divu.l (a1)+,d3:d4",
    "divs.l d1,d2:d0",
    "divsl.l #100,d2:d0",
    "divs.l -(a3),d6",
    // Compare and swap, bounds checks.
    "cas.b d0,d1,(a0)",
    "cas.w d2,d3,(0x10,a1)",
    "cas.l d0,d1,(a0)+",
    "cas2.l d0:d1,d2:d3,(a0):(a1)",
    "cas2.w d0:d1,d2:d3,(d4):(a1)",
    "chk2.b (a0),d1",
    "chk2.l (a0),d1",
    "chk2.w (0x20,pc),a3",
    "cmp2.w (a0),a1",
    "cmp2.l 0x1234.w,d5",
    "cmp2.b ([0x10,a0]),d0",
    "chk.l d1,d0",
    "chk.l (a0),d3",
    // Packing and the other new instructions.
    "pack d0,d1,#0x1234",
    "pack -(a0),-(a1),#0",
    "unpk -(a0),-(a1),#0x12",
    "unpk d3,d4,#0xffff",
    "extb.l d0",
    "extb.l d7",
    "link.l a6,#-0x10000",
    "link.l a5,#0x12345678",
    "rtd #8",
    "trapeq",
    "trapt",
    "trapf",
    "trapne.w #0x1234",
    "trapgt.l #0x12345678",
    "traple.w #0",
    "bkpt #3",
    "bkpt #0",
    // Control registers, the CCR and address-space moves.
    "movec vbr,d0",
    "movec d0,cacr",
    "movec caar,a1",
    "movec msp,d1",
    "movec isp,d1",
    "movec sfc,d1",
    "movec dfc,d1",
    "movec usp,a7",
    "movec a3,vbr",
    "movec d7,msp",
    "move.w ccr,d0",
    "move.w ccr,(a0)+",
    "moves.l d0,(a0)",
    "moves.w (a1)+,a2",
    "moves.b -(a2),d3",
    // 32-bit branch displacements.
    "bra.l .+0x10000",
    "bsr.l .+0x10000",
    "beq.l .-0x100",
    "bne.l .+6",
    // Operands the 68020 allows where the 68000 does not.
    "tst.l a0",
    "tst.w a3",
    "tst.b (4,pc)",
    "tst.w (8,pc)",
    "tst.l (6,pc,d0.w)",
    "tst.b #1",
    "tst.l #0x12345678",
    "cmp.l #1,a0",
    // 68000 instructions keep their text.
    "move.l (16,a0,d1.l),d0",
    "move.w (0x10,pc,d0.w),d1",
    "nop",
    "rts",
};

class DisassemblerObjdump020 : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!vsl::testing::CommandFailure("command -v m68k-linux-gnu-as && command -v m68k-linux-gnu-objdump").empty())
            GTEST_SKIP() << "binutils for m68k are not installed (scripts/setup.sh installs them)";
        folder = std::filesystem::temp_directory_path() / ("vsl_disasm020_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }
    std::filesystem::path folder;
};

TEST_F(DisassemblerObjdump020, EveryTableInstructionReadsAsObjdumpReadsIt)
{
    const std::string report = vsl::test::objdump::CompareTable(
        folder, k68020Lines, "68020", M68kDisassembler::Cpu::MC68020,
        [](const auto& read, uint32_t address, const std::string&, size_t, const char*) {
            // Told the CPU is a 68000, the same words read as they always did.
            EXPECT_EQ(M68kDisassembler::Disassemble(address, read).text,
                      M68kDisassembler::Disassemble(address, read, nullptr, M68kDisassembler::Cpu::MC68000).text);
        });
    EXPECT_TRUE(report.empty()) << report;
}

}  // namespace

namespace {

// Encodings objdump -m68020 decodes that we leave as data on the 68EC020: coprocessor (line F)
// instructions, CALLM/RTM, ADDQ/SUBQ.B to an address register and the 4AFD table marker. MULx.L,
// DIVx.L and MOVEC are left to the table test: objdump reads their second word with its reserved bits
// set and MOVEC with a control register the 68020 does not have, where the CPU takes the illegal
// instruction trap and we print data.
bool DecodedOnlyByObjdump020(uint32_t opcode)
{
    return (opcode & 0xF000) == 0xF000 || (opcode & 0xFFC0) == 0x06C0 || (opcode & 0xF0F8) == 0x5008 ||
           opcode == 0x4AFD || (opcode & 0xFF80) == 0x4C00 || opcode == 0x4E7A || opcode == 0x4E7B;
}

// Every first word, with sets of extension words, told the CPU is a 68020. The extension words keep
// bits 8-10 clear where they could be an addressing mode's (brief format, scale 1): the table test
// above covers the scales and the full format.
TEST(DisassemblerObjdump020Stream, EveryOpcodeMatchesObjdump)
{
    const std::vector<std::array<uint16_t, 6>> sets = {{
        {0x0012, 0x0034, 0x0056, 0x0078, 0x009A, 0x00BC},
        {0x2042, 0x88F0, 0x8000, 0x0002, 0x1004, 0x3006},
        {0x7084, 0x1034, 0x5078, 0x98BC, 0x0000, 0x0010},
    }};
    const vsl::test::objdump::StreamComparison compared = vsl::test::objdump::CompareEveryFirstWord(
        sets, DecodedOnlyByObjdump020, M68kDisassembler::Cpu::MC68020, "m68k:68020");
    ASSERT_TRUE(compared.objdumpRead) << "objdump produced no output";
    EXPECT_GT(compared.ours.size(), 150000u);
    EXPECT_EQ(compared.mismatches, 0) << compared.report;
}

}  // namespace

namespace {

// Live registers annotate the 68020's operands with their effective address: the scaled index, and
// for memory indirection the pointer read from memory.
TEST(DisassemblerText020, LiveRegistersAnnotateScaledAndMemoryIndirectOperands)
{
    // Memory: $1000 holds the pointer $00C01000, $C01020 holds $CAFEF00D, $C01040 holds $12345678.
    auto memory = [](uint32_t at) -> uint16_t {
        switch (at) {
        case 0x1000: return 0x00C0;
        case 0x1002: return 0x1000;
        case 0xC01020: return 0xCAFE;
        case 0xC01022: return 0xF00D;
        case 0xC01040: return 0x1234;
        case 0xC01042: return 0x5678;
        default: return 0;
        }
    };
    M68kDisassembler::Registers live{};
    live.a[0] = 0x0F00;
    live.a[1] = 0xC01000;
    live.d[1] = 8;
    struct Case {
        std::vector<uint16_t> words;
        const char* text;
    };
    const std::vector<Case> cases = {
        // MOVE.L (A1,D1.L*4,$00),D0: $C01000 + 8 * 4.
        {{0x2031, 0x1C00}, "MOVE.L (A1,D1.L*4,$00) == $00C01020 [CAFEF00D],D0"},
        // MOVE.L ([A0,$0100.W],D1.L*4,$0020.W),D0: the pointer at $1000, + 32 + 32.
        {{0x2030, 0x1D26, 0x0100, 0x0020}, "MOVE.L ([A0,$0100.W],D1.L*4,$0020.W) == $00C01040 [12345678],D0"},
        // LEA ([A0,$0100.W]),A2: the address alone.
        {{0x45F0, 0x0161, 0x0100}, "LEA ([A0,$0100.W]) == $00C01000,A2"},
    };
    for (const Case& c : cases) {
        auto read = [&](uint32_t at) -> uint16_t {
            return at < 0x100 ? (at / 2 < c.words.size() ? c.words[at / 2] : 0) : memory(at);
        };
        EXPECT_EQ(M68kDisassembler::Disassemble(0, read, &live, M68kDisassembler::Cpu::MC68020).text, c.text);
    }
}

}  // namespace
