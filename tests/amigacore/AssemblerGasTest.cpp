// Checks the one-line assembler against binutils' m68k-linux-gnu-as: every line of the table is
// assembled by both at the same address (gas places each at its own .org slot, ld links them at
// kBase), and the words must be the same. Lines the assembler must refuse have their own table.

#include "amigacore/disasm/M68kAssembler.h"
#include "amigacore/disasm/M68kDisassembler.h"

#include "tests/amigacore/CommandOutput.h"
#include "tests/amigacore/FpuLines.h"
#include "tests/amigacore/ObjdumpStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using vsl::builtin::M68kAssembler;

constexpr uint32_t kBase = 0x10000;  // also in the ld command below
constexpr uint32_t kSlot = 16;       // bytes of each line's slot

// Motorola syntax both assemblers read. Branch targets are absolute addresses; the branches come
// first, so that their slots lie close to kBase (line i is at kBase + 16 * i).
const char* const kLines[] = {
    "bra.s 0x10020",
    "bne.s 0x0FFF0",
    "beq.w 0x12000",
    "bsr.w 0x0F000",
    "bra 0x10400",
    "bgt 0x10004",
    "bhs.s 0x10080",
    "blo.w 0x10010",
    "dbf d0,0x10000",
    "dbra d1,0x10100",
    "dbne d2,0x0FF80",
    "nop",
    "rts",
    "rte",
    "rtr",
    "reset",
    "trapv",
    "illegal",
    "trap #15",
    "stop #0x2000",
    "link a6,#-8",
    "unlk a6",
    "swap d0",
    "ext.w d3",
    "ext.l d0",
    "move.l a0,usp",
    "move.l usp,a5",
    "move sr,d0",
    "move d0,ccr",
    "move.w (a1),sr",
    "andi #1,ccr",
    "ori.w #0x2700,sr",
    "eori.b #0x1f,ccr",
    "moveq #-1,d0",
    "moveq #127,d7",
    "move.l #1,d0",
    "move.l #0x12345678,(0x10,a0,d1.w)",
    "move.b (a0)+,-(a1)",
    "move.w -2(a0,d1.l),d2",
    "move.w (-2,a0,a1.w),d2",
    "move.l 0x12(pc,d0.w),d1",
    "move.w (4,pc),d0",
    "move.w 4(pc),d0",
    "move.b #-1,d0",
    "move.l 4,a6",
    "move.l 0x12345,d0",
    "move.w 0x1234.l,d1",
    "move.l d0,a1",
    "movea.w #-1,a0",
    "move.l (sp)+,d7",
    "move.w d0,-(sp)",
    "add.l #1,d0",
    "add.l #100,d0",
    "add.l #5,a0",
    "add.w #1,a0",
    "add.l #100,a0",
    "add.w d1,(a2)",
    "add.b (a2),d1",
    "addx.l d0,d1",
    "addx.w -(a0),-(a1)",
    "sub.l #9,d0",
    "sub.w d0,a0",
    "subq #8,d7",
    "subx.b d2,d3",
    "cmp.l #3,d0",
    "cmp.l a0,a1",
    "cmp.l (a0)+,(a1)+",
    "cmpa.w d0,a1",
    "cmp.b (a0),d4",
    "and.w #3,d0",
    "and.l (a0),d1",
    "or.l #1,d0",
    "or.b d1,(a0)",
    "eor.l #1,d0",
    "eor.l d1,d2",
    "not.l d0",
    "neg.b d0",
    "negx.w (a3)",
    "clr d0",
    "clr.w 0x1234",
    "clr.l -(a7)",
    "tst.l (a0)",
    "tas d0",
    "nbcd d0",
    "abcd -(a0),-(a1)",
    "sbcd d1,d2",
    "mulu #3,d0",
    "muls d2,d3",
    "divs d1,d0",
    "divu.w (a0),d5",
    "chk (a0),d1",
    "exg d0,a1",
    "exg a1,d0",
    "exg d3,d4",
    "exg a2,a3",
    "lea (8,a0),a1",
    "lea 0x20000,a0",
    "lea 0x10(pc),a2",
    "pea 4(a0)",
    "jmp (a0)",
    "jsr 0xF0FF60",
    "jsr (0x20,a5)",
    "asl.l #1,d0",
    "asr #2,d0",
    "lsl.l d1,d0",
    "lsr.b #8,d6",
    "rol.w d2,d3",
    "roxr.l #3,d4",
    "lsl.w (a0)",
    "ror.w (a0)",
    "asr.w 0x100",
    "btst #3,d0",
    "btst d1,(a0)",
    "bset d1,(a0)",
    "bchg #7,0x1234",
    "bclr #0,(2,a1)",
    "movep.w 4(a0),d0",
    "movep.l d1,(8,a2)",
    "movem.l d0-d3/a0/a6,-(sp)",
    "movem.l (sp)+,d0-d3/a0/a6",
    "movem.w (a0),d0/d2/a4",
    "movem.l d0-a6,(0x10,a1)",
    "movem.l 0x1000,d0-d1",
    "scc d0",
    "st (a0)",
    "sf d7",
    "seq 0x4000",
};

// Lines that are not 68000 instructions (or not in this form): refused, nothing written.
const char* const kRefused[] = {
    "",
    "   ",
    "frobnicate d0",
    "move.q d0,d1",
    "move.l d0",
    "move.l d0,d1,d2",
    "moveq #1,a0",
    "move.b a0,d0",
    "lea d0,a1",
    "addq #9,d0",
    "addq #0,d0",
    "move.l (a8),d0",
    "move.l #0x123456789,d0",
    "jmp #4",
    "bra.s 0x10002",
    "move.l d0,(a0",
    "movem.l d0-d9,-(sp)",
};

bool OnPath(const std::string& program)
{
    return vsl::testing::CommandFailure("command -v " + program + " >/dev/null").empty();
}

// A line with a target relative to the instruction (".+n", ".-n") as this assembler takes it: with the
// absolute address.
std::string OurLine(const std::string& line, uint32_t address)
{
    const size_t dot = line.find_last_of(" ,") + 1;
    if (line.compare(dot, 2, ".+") != 0 && line.compare(dot, 2, ".-") != 0) return line;
    const int64_t offset = static_cast<int64_t>(std::stoul(line.substr(dot + 2), nullptr, 0));
    char target[16];
    std::snprintf(target, sizeof target, "0x%X",
                  static_cast<uint32_t>(address + (line[dot + 1] == '+' ? offset : -offset)));
    return line.substr(0, dot) + target;
}

// gas reaches an absolute branch target from a relocatable section only as an offset from the
// instruction itself (".+n").
std::string GasLine(const std::string& line, uint32_t address)
{
    if (line.find(".+") != std::string::npos || line.find(".-") != std::string::npos) return line;
    const bool branch = (line[0] == 'b' || line.compare(0, 2, "db") == 0 || line.compare(0, 2, "fb") == 0 ||
                         line.compare(0, 3, "fdb") == 0) &&
                        line.compare(0, 4, "btst") != 0 && line.compare(0, 4, "bset") != 0 &&
                        line.compare(0, 4, "bclr") != 0 && line.compare(0, 4, "bchg") != 0 &&
                        line.compare(0, 4, "bkpt") != 0 && line.compare(0, 2, "bf") != 0;
    if (!branch) return line;
    const size_t at = line.find_last_of(" ,") + 1;
    const int64_t offset = static_cast<int64_t>(std::stoul(line.substr(at), nullptr, 0)) - address;
    return line.substr(0, at) + (offset < 0 ? ".-" : ".+") + std::to_string(offset < 0 ? -offset : offset);
}

class AssemblerGasTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* tool : {"m68k-linux-gnu-as", "m68k-linux-gnu-ld", "m68k-linux-gnu-objcopy"}) {
            if (!OnPath(tool)) GTEST_SKIP() << tool << " is not installed (scripts/setup.sh installs binutils)";
        }
        folder = std::filesystem::temp_directory_path() / ("vsl_asm_gas_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
    }
    void TearDown() override
    {
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }

    // gas's bytes of the lines, each at its own slot of kSlot bytes from kBase; cpu is gas's flag
    // ("-m68000", "-m68020").
    void AssembleWithGas(const char* const* lines, size_t count, const std::string& cpu, std::vector<uint8_t>& gas)
    {
        const std::string f = folder.string();
        {
            std::ofstream source(f + "/lines.s");
            source << " .text\n";
            for (size_t i = 0; i < count; ++i) {
                source << " .org " << i * kSlot << "\n " << GasLine(lines[i], kBase + static_cast<uint32_t>(i * kSlot))
                       << "\n";
            }
            source << " .org " << count * kSlot << "\n";
        }
        for (const std::string& step :
             {"m68k-linux-gnu-as " + cpu + " --register-prefix-optional -o " + f + "/lines.o " + f + "/lines.s",
              "m68k-linux-gnu-ld -Ttext=0x10000 -e 0 -o " + f + "/lines.elf " + f + "/lines.o",
              "m68k-linux-gnu-objcopy -O binary -j .text " + f + "/lines.elf " + f + "/lines.bin"}) {
            const std::string failure = vsl::testing::CommandFailure(step);
            ASSERT_TRUE(failure.empty()) << step << "\n" << failure;
        }
        std::ifstream in(f + "/lines.bin", std::ios::binary);
        gas.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        ASSERT_GE(gas.size(), count * kSlot);
    }

    // Our n words and gas's words of the same slot as hex text: gas's up to the last non-zero word
    // of the slot, at least as many as ours.
    static void SlotWords(const uint16_t* words, int n, const uint8_t* slot, std::string& ours, std::string& theirs)
    {
        char hex[8];
        for (int w = 0; w < std::max(n, 0); ++w) {
            std::snprintf(hex, sizeof hex, "%04X ", words[w]);
            ours += hex;
        }
        size_t used = kSlot;
        while (used > 2 && slot[used - 1] == 0 && slot[used - 2] == 0) used -= 2;
        used = std::max(used, static_cast<size_t>(std::max(n, 1)) * 2);
        for (size_t b = 0; b < used; b += 2) {
            std::snprintf(hex, sizeof hex, "%04X ", (slot[b] << 8) | slot[b + 1]);
            theirs += hex;
        }
    }

    // Each line assembled by us for cpu gives gas's words of its slot.
    void ExpectGasWords(const char* const* lines, size_t count, const std::string& gasCpu,
                        vsl::builtin::M68kDisassembler::Cpu cpu)
    {
        std::vector<uint8_t> gas;
        ASSERT_NO_FATAL_FAILURE(AssembleWithGas(lines, count, gasCpu, gas));
        for (size_t i = 0; i < count; ++i) {
            const uint32_t address = kBase + static_cast<uint32_t>(i * kSlot);
            uint16_t words[16] = {};
            const int n = M68kAssembler::Assemble(OurLine(lines[i], address), address, words, 16, cpu);
            std::string ours, theirs;
            SlotWords(words, n, gas.data() + i * kSlot, ours, theirs);
            EXPECT_EQ(ours, theirs) << lines[i] << " at $" << std::hex << address;
        }
    }

    std::filesystem::path folder;
};

TEST_F(AssemblerGasTest, EveryLineGivesTheWordsOfTheGnuAssembler)
{
    ExpectGasWords(kLines, std::size(kLines), "-m68000", vsl::builtin::M68kDisassembler::Cpu::MC68000);
}

vsl::builtin::M68kDisassembler::Result Disassemble(const uint16_t (&words)[16])
{
    return vsl::builtin::M68kDisassembler::Disassemble(kBase, [&words](uint32_t at) {
        const uint32_t i = (at - kBase) / 2;
        return i < 16 ? words[i] : uint16_t(0);
    });
}

TEST(AssemblerRefusals, LinesThatAreNotInstructionsAreRefusedAndNothingIsWritten)
{
    for (const char* line : kRefused) {
        uint16_t words[16];
        std::fill(std::begin(words), std::end(words), 0xA5A5);
        EXPECT_EQ(M68kAssembler::Assemble(line, kBase, words, 16), M68kAssembler::kSyntaxError) << line;
        EXPECT_TRUE(std::all_of(std::begin(words), std::end(words), [](uint16_t w) { return w == 0xA5A5; })) << line;
    }
    uint16_t words[16];
    std::fill(std::begin(words), std::end(words), 0xA5A5);
    EXPECT_EQ(M68kAssembler::Assemble(std::string(256, ' ') + "nop", kBase, words, 16), M68kAssembler::kTooLong);
    EXPECT_EQ(M68kAssembler::Assemble("move.l #0x12345678,0x123456", kBase, words, 4), M68kAssembler::kTooLong);
    EXPECT_EQ(words[0], 0xA5A5);
    EXPECT_EQ(M68kAssembler::Assemble("move.l #0x12345678,0x123456", kBase, words, 5), 5);
}

// The disassembler's text of the words assembles again into words that disassemble the same.
TEST(AssemblerRoundTrip, TheDisassemblersTextAssemblesToTheSameInstruction)
{
    for (const char* line : kLines) {
        uint16_t words[16] = {};
        const int n = M68kAssembler::Assemble(line, kBase, words, 16);
        ASSERT_GT(n, 0) << line;
        const auto printed = Disassemble(words);
        EXPECT_EQ(printed.length, static_cast<uint32_t>(n) * 2) << line << " -> " << printed.text;
        uint16_t again[16] = {};
        ASSERT_EQ(M68kAssembler::Assemble(printed.text, kBase, again, 16), n) << line << " -> " << printed.text;
        EXPECT_EQ(Disassemble(again).text, printed.text) << line;
    }
}

// The 68020's instructions whose first word fixes their form, for a 68020 and refused on a 68000.
// The 68020's instructions and addressing modes, for a 68020 and refused on a 68000 (DIVU.L, BFEXTU
// and MOVE.L (D0),D1 were refused on the 68000 before as unknown; they are now refused as the 68020's).
const char* const kAssembler68020Lines[] = {
    "extb.l d0",
    "extb.l d7",
    "link.l a6,#-0x10000",
    "link.l a5,#0x12345678",
    "rtd #8",
    "bkpt #3",
    "trapeq",
    "trapf",
    "trapne.w #0x1234",
    "trapgt.l #0x12345678",
    "bra.l 0x20000",
    "bsr.l 0x10000",
    "beq.l 0x0F000",
    "pack d0,d1,#0x1234",
    "unpk -(a0),-(a1),#0x12",
    "chk.l d1,d0",
    "chk.l (a0),d3",
    "move.w ccr,d0",
    "move.w ccr,(a0)+",
    "tst.l a0",
    "tst.w (8,pc)",
    "tst.b #1",
    "tst.l #0x12345678",
    "cmpi.w #1,(16,pc)",
    "move.l (16,a0,d1.l*4),d0",
    "lea (-2,a3,a1.w*2),a0",
    "move.w (0x10,pc,d0.l*8),d1",
    "divu.l d0,d1",
    "bfextu d0{0:8},d1",
    "bfextu d1{#4:#8},d0",
    "bfexts (0x10,a1){#31:#1},d5",
    "bfins d0,(a0){#0:#32}",
    "bfins d7,d6{d1:#16}",
    "bftst (16,pc){#3:d4}",
    "bfchg (a2){#1:#2}",
    "bfclr 0x1234.w{#0:#8}",
    "bfset 0x12345678{d0:d1}",
    "bfffo (a0){#0:#32},d2",
    "mulu.l d1,d0",
    "mulu.l d1,d2:d0",
    "muls.l (a0),d2:d0",
    "muls.l #0x12345678,d7",
    "mulu.l (0x10,a0,d1.w*2),d3",
    "divul.l d1,d2:d0",
    "divu.l (a1)+,d3:d4",
    "divs.l d1,d2:d0",
    "divsl.l #100,d2:d0",
    "divs.l -(a3),d6",
    "divu.l (8,pc),d2",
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
    "movec vbr,d0",
    "movec d0,cacr",
    "movec caar,a1",
    "movec msp,d1",
    "movec isp,d1",
    "movec sfc,d1",
    "movec dfc,d1",
    "movec usp,a7",
    "movec a3,vbr",
    "moves.l d0,(a0)",
    "moves.w (a1)+,a2",
    "moves.b -(a2),d3",
    "move.l (0x1234,a0,d1.l*4),d0",
    "move.l (-0x80,a0,d1.l*4),d0",
    "move.l (0x12345678,a0,d1.l*4),d0",
    "move.l (0x12345678,a0),d0",
    "move.l ([0x1234,a0,d1.l*4],0x10),d0",
    "move.l ([0x1234,a0],d1.l*4,0x10),d0",
    "move.l ([0x1234,a0],a2.w*2,-0x10),d0",
    "move.l ([0x12345678,a0],d1.l,0x12345678),d0",
    "move.l ([0x1234,a0]),d0",
    "move.l ([a0]),d0",
    "move.l ([a0],d3.w),d0",
    "move.l ([0x1234,pc],d1.l*4,0x10),d0",
    "move.l (0x1234,pc,d1.l*4),d0",
    "move.l ([0x12345678],d1.l*4,0x10),d0",
    "move.l (0x12345678,d1.l*4),d0",
    "move.l (d1.l*4),d0",
    "move.l ([0x10,zpc]),d0",
    "lea ([0x20,a1],d0.l*2,0x40),a2",
    "jmp ([0x100,a0])",
    "move.l ([0x10,a0],d0.l*4,0x20),([0x30,a1],d1.w*2,0x40)",
    "bfextu ([4,a0],d1.l*4){d0:#5},d3",
    "mulu.l ([0x100,a2]),d1",
    "cas.l d0,d1,([0x10,a0])",
    "move.l (d0),d1",
};

TEST_F(AssemblerGasTest, The68020LinesGiveTheWordsOfTheGnuAssemblerAndAre68020OnlyOnA68000)
{
    ExpectGasWords(kAssembler68020Lines, std::size(kAssembler68020Lines), "-m68020",
                   vsl::builtin::M68kDisassembler::Cpu::MC68020);
    for (size_t i = 0; i < std::size(kAssembler68020Lines); ++i) {
        const uint32_t address = kBase + static_cast<uint32_t>(i * kSlot);
        // On a 68000 the same line is refused as a 68020 instruction and nothing is written.
        uint16_t untouched[16];
        std::fill(std::begin(untouched), std::end(untouched), 0xA5A5);
        EXPECT_EQ(M68kAssembler::Assemble(kAssembler68020Lines[i], address, untouched, 16), M68kAssembler::kNeeds68020)
            << kAssembler68020Lines[i];
        EXPECT_TRUE(std::all_of(std::begin(untouched), std::end(untouched), [](uint16_t w) { return w == 0xA5A5; }))
            << kAssembler68020Lines[i];
    }
}

}  // namespace

namespace {

// On a 68020, the disassembler's text of each 68020 line assembles again into the same words.
TEST(AssemblerRoundTrip, The68020DisassemblersTextAssemblesToTheSameWords)
{
    constexpr auto kCpu = vsl::builtin::M68kDisassembler::Cpu::MC68020;
    for (const char* line : kAssembler68020Lines) {
        uint16_t words[16] = {};
        const int n = M68kAssembler::Assemble(line, kBase, words, 16, kCpu);
        ASSERT_GT(n, 0) << line;
        const auto printed = vsl::builtin::M68kDisassembler::Disassemble(
            kBase,
            [&words](uint32_t at) {
                const uint32_t i = (at - kBase) / 2;
                return i < 16 ? words[i] : uint16_t(0);
            },
            nullptr, kCpu);
        uint16_t again[16] = {};
        ASSERT_EQ(M68kAssembler::Assemble(printed.text, kBase, again, 16, kCpu), n) << line << " -> " << printed.text;
        EXPECT_TRUE(std::equal(words, words + n, again)) << line << " -> " << printed.text;
    }
}

}  // namespace

namespace {

using Cpu = vsl::builtin::M68kDisassembler::Cpu;
using vsl::test::fpulines::k68030Lines;
using vsl::test::fpulines::k68040Lines;
using vsl::test::fpulines::k68882Lines;

// Besides the disassembler's tables (tests/amigacore/FpuLines.h), with absolute branch targets (the
// branches first, so that their targets lie near kBase): more of the FPU's instructions as the 68882
// and the 68040 have them, every operation, format and addressing mode, immediates in each format; and
// more of the 68040's own.
const char* const kMore68882Lines[] = {
    "fbeq 0x10040",
    "fbngle 0x10100",
    "fbgt.l 0x30000",
    "fbeq 0x0F000",
    "fbule.l 0x10060",
    "fbf 0x10000",
    "fdbne d2,0x10060",
    "fdbf d0,0x10000",
    "fabs.x fp3",
    "fabs.x fp3,fp4",
    "fintrz.x fp2,fp3",
    "fgetman.x fp1,fp0",
    "frem.x fp2,fp1",
    "fsglmul.x fp1,fp2",
    "fsgldiv.x fp3,fp4",
    "fcos.x fp0,fp1",
    "ftan.x fp1",
    "fasin.x fp1,fp2",
    "facos.x fp1,fp2",
    "fatan.x fp3,fp4",
    "fsinh.x fp1,fp2",
    "fcosh.x fp1,fp2",
    "ftanh.x fp1,fp2",
    "fatanh.x fp1,fp2",
    "fetoxm1.x fp1,fp2",
    "ftwotox.x fp1,fp2",
    "ftentox.x fp1,fp2",
    "flogn.x fp1,fp2",
    "flognp1.x fp1,fp2",
    "flog10.x fp1,fp2",
    "fsincos.d (a0),fp3:fp4",
    "fmove.x (8,a0,d1.w),fp0",
    "fmove.d 0x1234.w,fp1",
    "fmove.s 0x12345678,fp2",
    "fmove.x (0x10,pc),fp3",
    "fmove.d (4,pc,d0.l),fp4",
    "fmove.l (0x10,a0,d1.l*4),fp5",
    "fmove.l #-1,fp0",
    "fmove.b #-1,fp2",
    "fmove.s #0x40a00000,fp0",
    "fmove.s #0r1.5,fp1",
    "fmove.d #0r2.5,fp1",
    "fmove.d #0x3ff8000000000000,fp0",
    "fmove.x #0x3fff00008000000000000000,fp0",
    "fmove.p #0x3fff00008000000000000000,fp0",
    "ftst.l d0",
    "fmove.x fp6,(0x20,a2,d3.w*2)",
    "fmove.d fp7,0x12345678",
    "fmove.p fp0,(a0){#-3}",
    "fmovecr.x #0x32,fp3",
    "fmove.l a3,fpiar",
    "fmovem.l fpsr/fpiar,(8,a0)",
    "fmovem.x d2,(a0)",
    "fsngle (0x10,a1)",
    "fsst 0x1234.w",
    "ftrapeq.w #3",
    "ftrapne.l #0x12345678",
    "fsave 0x1000.w",
};
const char* const kMore68040Lines[] = {
    "fdmove.l d0,fp3", "fssqrt.x fp3",   "fdabs.x fp1,fp2",    "fsneg.x fp2",     "fssub.s (a0),fp1",
    "fdsub.x fp1,fp0", "fsmul.w #3,fp4", "fdmul.d #0r0.5,fp1", "fsdiv.x fp5,fp6", "fdadd.b (a1)+,fp7",
    "movec cacr,d0",   "movec vbr,a1",   "cinva nc",
};
// More of the 68030's MMU instructions: immediates, PMOVEFD, a function code of each kind.
const char* const kMoreMmu030Lines[] = {
    "pmove #0x80000000,tc", "pmove #0x12,psr", "pmovefd (a1),tt0", "pflush dfc,#15,0x1234.w", "ptestw sfc,(8,a0),#1",
};

// The words of each line are the disassembler's: objdump reads our words (each line in a slot of its
// own, NOPs after it) as our disassembler reads them, and the disassembler's text assembles again into
// the same words.
template <size_t N>
void ExpectRoundTrip(const std::filesystem::path& folder, const char* const (&lines)[N], Cpu cpu,
                     const std::string& machine)
{
    std::vector<uint16_t> image(N * kSlot / 2, 0x4E71);
    for (size_t i = 0; i < N; ++i) {
        uint16_t words[16] = {};
        const uint32_t address = kBase + static_cast<uint32_t>(i * kSlot);
        const int n = M68kAssembler::Assemble(OurLine(lines[i], address), address, words, 16, cpu);
        ASSERT_GT(n, 0) << lines[i];
        ASSERT_LE(n, static_cast<int>(kSlot / 2)) << lines[i];
        std::copy(words, words + n, image.begin() + static_cast<std::ptrdiff_t>(i * kSlot / 2));
    }
    const std::filesystem::path binary = folder / "ours.bin";
    {
        std::ofstream out(binary, std::ios::binary);
        for (uint16_t word : image) out << static_cast<char>(word >> 8) << static_cast<char>(word & 0xFF);
    }
    const std::map<uint32_t, std::string> theirs =
        vsl::test::objdump::Objdump("m68k-linux-gnu-objdump -b binary -m m68k:" + machine +
                                    " -D -z --insn-width=22 --adjust-vma=0x10000 '" + binary.string() + "'");
    ASSERT_FALSE(theirs.empty());
    for (size_t i = 0; i < N; ++i) {
        const uint32_t address = kBase + static_cast<uint32_t>(i * kSlot);
        const auto read = [&image](uint32_t at) {
            const uint32_t index = (at - kBase) / 2;
            return index < image.size() ? image[index] : uint16_t(0x4E71);
        };
        const auto printed = vsl::builtin::M68kDisassembler::Disassemble(address, read, nullptr, cpu);
        // objdump takes FTRAPcc.W and .L for four bytes, where the operand makes them six and eight; it prints the
        // immediates of the floating-point formats as decimal numbers of its own (gas's words are
        // the judge of those).
        const std::string line = lines[i];
        const bool floatImmediate = line.find('#') != std::string::npos &&
                                    (line.find(".s ") != std::string::npos || line.find(".d ") != std::string::npos ||
                                     line.find(".x ") != std::string::npos || line.find(".p ") != std::string::npos);
        if ((line.rfind("ftrap", 0) != 0 || line.find('#') == std::string::npos) && !floatImmediate) {
            const auto it = theirs.find(address);
            const auto next = it == theirs.end() ? theirs.end() : std::next(it);
            ASSERT_NE(next, theirs.end()) << line;
            // A general FPU instruction's PC-relative operand counts from its extension words, after
            // the command word.
            const uint16_t opcode = read(address);
            const uint32_t base = (opcode & 0xFFC0) == 0xF200 ? address + 2 : address;
            EXPECT_EQ(vsl::test::objdump::ToObjdumpSyntax({printed.text, printed.length, opcode}, base), it->second)
                << line << " -> " << printed.text;
            EXPECT_EQ(next->first - address, printed.length) << line;
        }
        // The text assembles again into words that read the same (FMOVE.B #$FF is -1's word or 255's).
        uint16_t again[16] = {};
        const int n = M68kAssembler::Assemble(printed.text, address, again, 16, cpu);
        ASSERT_EQ(n * 2, static_cast<int>(printed.length)) << line << " -> " << printed.text;
        const auto reread = vsl::builtin::M68kDisassembler::Disassemble(
            address,
            [&again, address](uint32_t at) {
                const uint32_t index = (at - address) / 2;
                return index < 16 ? again[index] : uint16_t(0x4E71);
            },
            nullptr, cpu);
        EXPECT_EQ(reread.text, printed.text) << line;
    }
}

TEST_F(AssemblerGasTest, TheFpuAnd68040LinesGiveTheWordsOfTheGnuAssemblerForThe68040)
{
    ASSERT_EQ(std::string(k68040Lines[k68882Lines]), "fsadd.x fp1,fp0");
    for (const auto& [lines, count] :
         {std::pair{k68040Lines, std::size(k68040Lines)}, std::pair{kMore68882Lines, std::size(kMore68882Lines)},
          std::pair{kMore68040Lines, std::size(kMore68040Lines)}})
        ExpectGasWords(lines, count, "-m68040", Cpu::MC68040);
    ExpectRoundTrip(folder, k68040Lines, Cpu::MC68040, "68040");
    ExpectRoundTrip(folder, kMore68882Lines, Cpu::MC68040, "68040");
    ExpectRoundTrip(folder, kMore68040Lines, Cpu::MC68040, "68040");
}

TEST_F(AssemblerGasTest, TheFpuAndMmuLinesGiveTheWordsOfTheGnuAssemblerForThe68030)
{
    ExpectGasWords(k68040Lines, k68882Lines, "-m68030", Cpu::MC68030);
    ExpectGasWords(kMore68882Lines, std::size(kMore68882Lines), "-m68030", Cpu::MC68030);
    ExpectGasWords(k68030Lines, std::size(k68030Lines), "-m68030", Cpu::MC68030);
    ExpectGasWords(kMoreMmu030Lines, std::size(kMoreMmu030Lines), "-m68030", Cpu::MC68030);
    ExpectRoundTrip(folder, k68030Lines, Cpu::MC68030, "68030");
    ExpectRoundTrip(folder, kMoreMmu030Lines, Cpu::MC68030, "68030");
}

// A decimal immediate ("#0r1.5") is the bits of its format's memory form, as the table's hexadecimal
// lines (gas's words) give them; gas's own extended "#0r" immediates are not the 68881's format, so the
// extended one is checked against the hexadecimal line only.
TEST(AssemblerFloatImmediates, ADecimalImmediateIsItsFormatsBits)
{
    const std::pair<const char*, const char*> same[] = {
        {"fmove.s #0r5,fp0", "fmove.s #0x40a00000,fp0"},
        {"fmove.d #0r1.5,fp0", "fmove.d #0x3ff8000000000000,fp0"},
        {"fmove.x #0r1,fp0", "fmove.x #0x3fff00008000000000000000,fp0"},
        {"fmove.x #0r-2.5e0,fp0", "fmove.x #0xc0000000a000000000000000,fp0"},
    };
    for (const auto& [decimal, bits] : same) {
        uint16_t ours[16] = {}, theirs[16] = {};
        const int n = M68kAssembler::Assemble(decimal, kBase, ours, 16, Cpu::MC68040);
        ASSERT_GT(n, 0) << decimal;
        ASSERT_EQ(M68kAssembler::Assemble(bits, kBase, theirs, 16, Cpu::MC68040), n) << bits;
        EXPECT_TRUE(std::equal(ours, ours + n, theirs)) << decimal;
    }
}

// A line a CPU lacks is refused with the reason, nothing written: the FPU's on the 68000 and the
// 68EC020, the 68040's own on the others, the 68030's MMU instructions on the others.
TEST(AssemblerRefusals, ALineTheCpuLacksIsRefusedWithTheReason)
{
    struct Case {
        const char* line;
        Cpu cpu;
        int answer;
    };
    const Case cases[] = {
        {"fadd.x fp1,fp0", Cpu::MC68000, M68kAssembler::kNeedsFpu},
        {"fadd.x fp1,fp0", Cpu::MC68020, M68kAssembler::kNeedsFpu},
        {"fmove.d #0r2.5,fp1", Cpu::MC68000, M68kAssembler::kNeedsFpu},
        {"fmove.l d0,fpcr", Cpu::MC68020, M68kAssembler::kNeedsFpu},
        {"fbeq 0x10040", Cpu::MC68000, M68kAssembler::kNeedsFpu},
        {"fsave -(a7)", Cpu::MC68020, M68kAssembler::kNeedsFpu},
        {"fsadd.x fp1,fp0", Cpu::MC68030, M68kAssembler::kNeeds68040},
        {"fdmul.d #0r0.5,fp1", Cpu::MC68000, M68kAssembler::kNeeds68040},
        {"move16 (a0)+,(a1)+", Cpu::MC68030, M68kAssembler::kNeeds68040},
        {"move16 0x1000,(a3)+", Cpu::MC68000, M68kAssembler::kNeeds68040},
        {"cinva bc", Cpu::MC68030, M68kAssembler::kNeeds68040},
        {"cpushl bc,(a2)", Cpu::MC68020, M68kAssembler::kNeeds68040},
        {"pflushn (a0)", Cpu::MC68030, M68kAssembler::kNeeds68040},
        {"movec d0,tc", Cpu::MC68030, M68kAssembler::kNeeds68040},
        {"movec urp,d1", Cpu::MC68020, M68kAssembler::kNeeds68040},
        {"movec d0,tc", Cpu::MC68000, M68kAssembler::kNeeds68040},
        {"pmove (a0),tc", Cpu::MC68040, M68kAssembler::kNeeds68030},
        {"pmove (a0),tc", Cpu::MC68020, M68kAssembler::kNeeds68030},
        {"ptestr #1,(a0),#7", Cpu::MC68040, M68kAssembler::kNeeds68030},
        {"pflush #1,#7", Cpu::MC68000, M68kAssembler::kNeeds68030},
        {"movec caar,d1", Cpu::MC68040, M68kAssembler::kSyntaxError},
        // Lines no CPU has.
        {"fadd.x fp8,fp0", Cpu::MC68040, M68kAssembler::kSyntaxError},
        {"fadd.q d0,fp1", Cpu::MC68040, M68kAssembler::kSyntaxError},
        {"fadd.x d0,fp1", Cpu::MC68040, M68kAssembler::kSyntaxError},
        {"fadd.x fp1", Cpu::MC68040, M68kAssembler::kSyntaxError},
        {"fsincos.x fp0,fp1", Cpu::MC68040, M68kAssembler::kSyntaxError},
        {"fmove.x fp0,a0", Cpu::MC68040, M68kAssembler::kSyntaxError},
        {"fmove.l fp0,#1", Cpu::MC68040, M68kAssembler::kSyntaxError},
        {"fmove.l #1,fp0,fp1", Cpu::MC68040, M68kAssembler::kSyntaxError},
        {"fmove.l fpcr,fpsr", Cpu::MC68040, M68kAssembler::kSyntaxError},
        {"fmove.l fpcr/fpsr,d0", Cpu::MC68040, M68kAssembler::kSyntaxError},
        {"fmove.w d0,fpcr", Cpu::MC68040, M68kAssembler::kSyntaxError},
        {"fmovem.x fp0-fp9,-(a7)", Cpu::MC68040, M68kAssembler::kSyntaxError},
        {"fmovem.x fp0-fp2,(a0)+", Cpu::MC68040, M68kAssembler::kSyntaxError},
        {"fmovecr #0x80,fp0", Cpu::MC68040, M68kAssembler::kSyntaxError},
        {"fmove.p fp0,(a0){#64}", Cpu::MC68040, M68kAssembler::kSyntaxError},
        {"fmove.p #0r1.5,fp0", Cpu::MC68040, M68kAssembler::kSyntaxError},
        {"fmove.d #0r1.5x,fp0", Cpu::MC68040, M68kAssembler::kSyntaxError},
        {"fmove.s #0x123456789,fp0", Cpu::MC68040, M68kAssembler::kSyntaxError},
        {"fmove.b #256,fp0", Cpu::MC68040, M68kAssembler::kSyntaxError},
        {"ftrapeq.b #1", Cpu::MC68040, M68kAssembler::kSyntaxError},
        {"fbeq.b 0x10040", Cpu::MC68040, M68kAssembler::kSyntaxError},
        {"fbf.w 0x10002", Cpu::MC68040, M68kAssembler::kSyntaxError},
        {"fdbne d2,0x30000", Cpu::MC68040, M68kAssembler::kSyntaxError},
        {"fseq a0", Cpu::MC68040, M68kAssembler::kSyntaxError},
        {"fsave (a7)+", Cpu::MC68040, M68kAssembler::kSyntaxError},
        {"frestore -(a7)", Cpu::MC68040, M68kAssembler::kSyntaxError},
        {"cinvl bc", Cpu::MC68040, M68kAssembler::kSyntaxError},
        {"cinva dc,(a0)", Cpu::MC68040, M68kAssembler::kSyntaxError},
        {"cinvx bc", Cpu::MC68040, M68kAssembler::kSyntaxError},
        {"pflush (d0)", Cpu::MC68040, M68kAssembler::kSyntaxError},
        {"move16 (a0)+,(d1)+", Cpu::MC68040, M68kAssembler::kSyntaxError},
        {"move16 (a0),(a1)", Cpu::MC68040, M68kAssembler::kSyntaxError},
        {"pmove d0,tc", Cpu::MC68030, M68kAssembler::kSyntaxError},
        {"pmove #1,crp", Cpu::MC68030, M68kAssembler::kSyntaxError},
        {"pmovefd (a0),psr", Cpu::MC68030, M68kAssembler::kSyntaxError},
        {"pflush #8,#1", Cpu::MC68030, M68kAssembler::kSyntaxError},
        {"pflush #1,#16", Cpu::MC68030, M68kAssembler::kSyntaxError},
        {"ptestr #1,(a0),#8", Cpu::MC68030, M68kAssembler::kSyntaxError},
        {"ptestr #1,(a0)", Cpu::MC68030, M68kAssembler::kSyntaxError},
        {"ploadr #1,d0", Cpu::MC68030, M68kAssembler::kSyntaxError},
    };
    for (const Case& c : cases) {
        uint16_t words[16];
        std::fill(std::begin(words), std::end(words), 0xA5A5);
        EXPECT_EQ(M68kAssembler::Assemble(c.line, kBase, words, 16, c.cpu), c.answer)
            << c.line << " on CPU " << static_cast<int>(c.cpu);
        EXPECT_TRUE(std::all_of(std::begin(words), std::end(words), [](uint16_t w) { return w == 0xA5A5; })) << c.line;
    }
    // An instruction longer than the room given is too long, nothing written.
    uint16_t words[16];
    std::fill(std::begin(words), std::end(words), 0xA5A5);
    EXPECT_EQ(M68kAssembler::Assemble("fmove.x #0x3fff00008000000000000000,fp0", kBase, words, 7, Cpu::MC68040),
              M68kAssembler::kTooLong);
    EXPECT_EQ(words[0], 0xA5A5);
    EXPECT_EQ(M68kAssembler::Assemble("fmove.x #0x3fff00008000000000000000,fp0", kBase, words, 8, Cpu::MC68040), 8);
}

}  // namespace
