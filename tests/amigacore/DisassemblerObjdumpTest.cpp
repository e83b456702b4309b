// Checks our 68000 disassembler against binutils' objdump, instruction by instruction, over a stream
// that holds every 16-bit opcode word with several sets of extension words. Our notation (Motorola
// style with "$" hex and resolved-address annotations) is translated into objdump's MIT syntax, so
// that a notation difference shows up as a failure unless it is mapped here on purpose.

#include "amigacore/disasm/M68kDisassembler.h"
#include "tests/amigacore/ObjdumpStream.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using vsl::builtin::M68kDisassembler;

using namespace vsl::test::objdump;

// Extension word sets: small positive values, negative displacements with long A7 index, and a
// negative byte with a word D7 index. Every word keeps bits 8-10 clear, so that it is a 68000 brief
// extension word wherever it lands (objdump would read the 68020 full format otherwise).
constexpr std::array<std::array<uint16_t, 4>, 3> kExtensionSets = {{
    {0x0012, 0x0034, 0x0056, 0x0078},
    {0xF8FE, 0x88F0, 0x8000, 0x0002},
    {0x7084, 0x1034, 0x5078, 0x98BC},
}};

// Encodings that objdump decodes even with -m68000 although a 68000 takes the illegal-instruction or
// line-F trap for them: coprocessor (line F) instructions, ADDQ/SUBQ.B to an address register and the
// 4AFD table marker of another tool chain. They stay out of the compared stream; we must print DC.W.
bool DecodedOnlyByObjdump(uint32_t opcode)
{
    const bool quickByteToAddressRegister = (opcode & 0xF0F8) == 0x5008;
    return (opcode & 0xF000) == 0xF000 || quickByteToAddressRegister || opcode == 0x4AFD;
}

TEST(DisassemblerObjdump, EncodingsBeyondThe68000AreData)
{
    for (uint32_t opcode = 0; opcode < 0x10000; ++opcode) {
        if (!DecodedOnlyByObjdump(opcode)) continue;
        const auto result = M68kDisassembler::Disassemble(0, [&](uint32_t) { return static_cast<uint16_t>(opcode); });
        ASSERT_EQ(result.text.substr(0, 5), "DC.W ") << std::hex << opcode;
        ASSERT_EQ(result.length, 2u);
    }
}

TEST(DisassemblerObjdump, EveryOpcodeMatchesObjdump)
{
    const std::vector<std::array<uint16_t, 4>> sets(kExtensionSets.begin(), kExtensionSets.end());
    const StreamComparison compared =
        CompareEveryFirstWord(sets, DecodedOnlyByObjdump, M68kDisassembler::Cpu::MC68000, "m68k:68000");
    ASSERT_TRUE(compared.objdumpRead) << "objdump produced no output";
    for (const auto& [address, mine] : compared.ours) {
        ASSERT_GE(mine.length, 2u) << std::hex << mine.opcode;
        ASSERT_LE(mine.length, 10u) << std::hex << mine.opcode;
    }
    EXPECT_GT(compared.ours.size(), 150000u);
    EXPECT_EQ(compared.mismatches, 0) << compared.report;
}

TEST(DisassemblerText, AnnotatesBranchesAndPcRelativeOperands)
{
    struct Case {
        uint32_t address;
        std::vector<uint16_t> words;
        const char* text;
        uint32_t length;
    };
    const std::vector<Case> cases = {
        {0x1000, {0x66FE}, "BNE.B #$FE == $00001000", 2},
        {0x2000, {0x6000, 0x0010}, "BRA.W #$0010 == $00002012", 4},
        {0x3000, {0x51C8, 0xFFFC}, "DBF D0,#$FFFC == $00002FFE", 4},
        {0xFC0110, {0x41FA, 0x0012}, "LEA (PC,$0012) == $00FC0124,A0", 4},
        {0xFC0000, {0x4EF9, 0x00FC, 0x0000}, "JMP $00FC0000", 6},
        {0x0, {0x4E75}, "RTS", 2},
        {0x0, {0x48E7, 0xFFFE}, "MOVEM.L D0-D7/A0-A6,-(A7)", 4},
        {0x0, {0x2030, 0xA810}, "MOVE.L (A0,A2.L,$10),D0", 4},
        {0x0, {0x23FC, 0x1234, 0x5678, 0x00DF, 0xF180}, "MOVE.L #$12345678,$00DFF180", 10},
        {0x0, {0xA123}, "DC.W $A123", 2},
    };
    for (const Case& c : cases) {
        auto read = [&](uint32_t at) -> uint16_t {
            const uint32_t index = (at - c.address) / 2;
            return index < c.words.size() ? c.words[index] : 0;
        };
        const auto result = M68kDisassembler::Disassemble(c.address, read);
        EXPECT_EQ(result.text, c.text);
        EXPECT_EQ(result.length, c.length) << c.text;
    }
}

TEST(DisassemblerText, LiveRegistersAnnotateMemoryOperands)
{
    // Memory: $C01234 holds $0000ABCD, $1000 holds $11223344.
    auto read = [](uint32_t at) -> uint16_t {
        switch (at) {
        case 0xC01234: return 0x0000;
        case 0xC01236: return 0xABCD;
        case 0x1000: return 0x1122;
        case 0x1002: return 0x3344;
        default: return 0;
        }
    };
    M68kDisassembler::Registers live{};
    live.a[0] = 0xC01234;
    live.a[7] = 0x1004;
    live.d[1] = 0xFFFFFFFE;  // -2 as a long index
    struct Case {
        std::vector<uint16_t> words;
        const char* text;
    };
    const std::vector<Case> cases = {
        {{0x2010}, "MOVE.L (A0) == $00C01234 [0000ABCD],D0"},
        {{0x3027}, "MOVE.W -(A7) == $00001002 [3344],D0"},
        {{0x1017}, "MOVE.B (A7) == $00001004 [00],D0"},
        {{0x1030, 0x1804}, "MOVE.B (A0,D1.L,$04) == $00C01236 [AB],D0"},
        {{0x4A78, 0x1000}, "TST.W $1000.W [1122]"},
        {{0x4EF9, 0x00FC, 0x0000}, "JMP $00FC0000"},
        {{0x41D0}, "LEA (A0) == $00C01234,A0"},
        {{0x48E7, 0xC000}, "MOVEM.L D0-D1,-(A7) == $00001004"},
        {{0x203A, 0x0FFE}, "MOVE.L (PC,$0FFE) == $00001000 [11223344],D0"},
        {{0x7001}, "MOVEQ #$01,D0"},
    };
    for (const Case& c : cases) {
        auto code = [&](uint32_t at) -> uint16_t {
            const uint32_t index = at / 2;
            return at < 0x100 ? (index < c.words.size() ? c.words[index] : 0) : read(at);
        };
        EXPECT_EQ(M68kDisassembler::Disassemble(0, code, &live).text, c.text);
    }
}

}  // namespace
