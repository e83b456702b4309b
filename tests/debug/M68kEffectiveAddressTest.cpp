// The effective-address decoder over instructions assembled by m68k-linux-gnu-as: each row gives the
// source line, the registers before it ran and the data accesses it must report, in order.

#include "core/debug/M68kEffectiveAddress.h"
#include "tests/settings/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using vsl::core::M68kAccess;
using vsl::core::M68kEffectiveAddress;
using vsl::core::M68kRegisters;

namespace {

// The address of each decoded instruction. Operands relative to the PC are counted from their
// extension word, so in the add.w row the base is kPc + 2 and in the btst row, after the bit
// number, kPc + 4.
constexpr uint32_t kPc = 0x10000;

struct Expected {
    uint32_t address;
    int size;
    const char* use;  // "r", "w" or "rw"
};

// Prints the decoder's accesses in the same form as the overload for the expected ones, so that
// the two lists in a failure message can be compared by eye.
std::string Describe(const std::vector<M68kAccess>& accesses)
{
    std::string text;
    for (const M68kAccess& a : accesses) {
        char line[64];
        std::snprintf(line, sizeof line, "[%08X %u %s%s] ", a.address, a.size, a.read ? "r" : "", a.write ? "w" : "");
        text += line;
    }
    return text.empty() ? "(none)" : text;
}

std::string Describe(const std::vector<Expected>& accesses)
{
    std::string text;
    for (const Expected& e : accesses) {
        char line[64];
        std::snprintf(line, sizeof line, "[%08X %d %s] ", e.address, e.size, e.use);
        text += line;
    }
    return text.empty() ? "(none)" : text;
}

// The bytes of one instruction as the GNU assembler encodes it for a 68000.
std::vector<uint8_t> Assemble(const fs::path& folder, const std::string& line)
{
    // The stream closes at the end of the statement, so the source is complete on disk before the
    // assembler starts.
    std::ofstream(folder / "i.s") << line << "\n";
    // objcopy strips the object file down to the raw bytes of its text section. The && keeps it
    // from running after a failed assembly on an object file left from an earlier row.
    const std::string command = "m68k-linux-gnu-as -m68000 -o " + (folder / "i.o").string() + " " +
                                (folder / "i.s").string() + " && m68k-linux-gnu-objcopy -O binary -j .text " +
                                (folder / "i.o").string() + " " + (folder / "i.bin").string();
    // An empty result is the failure signal. Returning here also keeps the i.bin of the previous
    // row from being read as this row's bytes.
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream in(folder / "i.bin", std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The values are picked to tell forms apart. d1 = 0x1FFFF is -1 as a word index but 0x1FFFF as a
// long one, and the address registers named in the table differ enough that a mixed-up register
// shows in the address.
M68kRegisters Registers()
{
    M68kRegisters regs;
    regs.d = {0x11, 0x1FFFF, 2, 3, 4, 5, 6, 7};
    regs.a = {0x1000, 0x2000, 0x2200, 0x2300, 0x2400, 0x2500, 0x3000, 0x8000};
    return regs;
}

}  // namespace

TEST(M68kEffectiveAddress, AccessesOfAssembledInstructionsFollowTheTable)
{
    const vsl::test::TempFolder temp;
    const fs::path& folder = temp.Path();
    struct Row {
        const char* source;
        std::vector<Expected> accesses;
    };
    // For (4,%a0,%d1.w) the address is 0x1000 + 4 - 1 = 0x1003. A byte pushed on the stack moves
    // a7 by 2 to stay even, giving 0x7FFE, while a6 moves by 1 to 0x2FFF. movem to -(sp) lists its
    // four longs from the lowest address, 0x8000 - 16 = 0x7FF0, upward. An absolute word address
    // is sign-extended, so 0xfff0 becomes 0xFFFFFFF0. Rows with an empty list expect no report,
    // including rts, link, movep and subx with memory operands.
    const Row rows[] = {
        {"move.l (%a0),(%a1)", {{0x1000, 4, "r"}, {0x2000, 4, "w"}}},
        {"move.b %d0,-(%sp)", {{0x7FFE, 1, "w"}}},
        {"move.b %d0,-(%a6)", {{0x2FFF, 1, "w"}}},
        {"move.w -(%a0),(%a1)+", {{0x0FFE, 2, "r"}, {0x2000, 2, "w"}}},
        {"add.w (16,%pc),%d0", {{kPc + 2 + 16, 2, "r"}}},
        {"btst #3,(16,%pc)", {{kPc + 4 + 16, 1, "r"}}},
        {"move.w (4,%a0,%d1.w),%d0", {{0x1000 + 4 - 1, 2, "r"}}},
        {"move.w (4,%a0,%d1.l),%d0", {{0x1000 + 4 + 0x1FFFF, 2, "r"}}},
        {"move.w (-2,%a0,%a1.w),%d0", {{0x1000 - 2 + 0x2000, 2, "r"}}},
        {"move.l (0x7ffe,%a0),%d0", {{0x1000 + 0x7FFE, 4, "r"}}},
        {"move.l (-8,%a0),%d0", {{0x1000 - 8, 4, "r"}}},
        {"move.w 0x1234.w,%d0", {{0x1234, 2, "r"}}},
        {"move.w (0xfff0).w,%d0", {{0xFFFFFFF0, 2, "r"}}},
        {"move.w 0xdff006,%d0", {{0xDFF006, 2, "r"}}},
        {"move.l #0x12345678,(%a1)", {{0x2000, 4, "w"}}},
        {"move.w #5,(8,%a1)", {{0x2008, 2, "w"}}},
        {"movem.l %d0-%d3,-(%sp)", {{0x7FF0, 4, "w"}, {0x7FF4, 4, "w"}, {0x7FF8, 4, "w"}, {0x7FFC, 4, "w"}}},
        {"movem.w (%a0)+,%d0/%d1", {{0x1000, 2, "r"}, {0x1002, 2, "r"}}},
        {"movem.l %d0/%a0,(4,%a1)", {{0x2004, 4, "w"}, {0x2008, 4, "w"}}},
        {"swap %d0", {}},
        {"ext.w %d0", {}},
        {"pea (%a0)", {{0x7FFC, 4, "w"}}},
        {"jsr (%a0)", {{0x7FFC, 4, "w"}}},
        {"jsr (-552,%a6)", {{0x7FFC, 4, "w"}}},
        {"bsr.w .+100", {{0x7FFC, 4, "w"}}},
        {"jmp (%a0)", {}},
        {"lea (4,%a0),%a1", {}},
        {"rts", {}},
        {"bra.w .+100", {}},
        {"moveq #1,%d0", {}},
        {"addq.w #1,(%a0)", {{0x1000, 2, "rw"}}},
        {"subq.l #1,(%a1)+", {{0x2000, 4, "rw"}}},
        {"cmpm.b (%a0)+,(%a1)+", {{0x1000, 1, "r"}, {0x2000, 1, "r"}}},
        {"clr.l (8,%a1)", {{0x2008, 4, "w"}}},
        {"tst.b (%a0)", {{0x1000, 1, "r"}}},
        {"neg.w (%a0)", {{0x1000, 2, "rw"}}},
        {"not.l (%a1)", {{0x2000, 4, "rw"}}},
        {"tas (%a0)", {{0x1000, 1, "rw"}}},
        {"bset %d1,(%a0)", {{0x1000, 1, "rw"}}},
        {"btst %d1,(%a0)", {{0x1000, 1, "r"}}},
        {"bclr #7,(2,%a0)", {{0x1002, 1, "rw"}}},
        {"ori.b #1,(%a0)", {{0x1000, 1, "rw"}}},
        {"andi.w #1,(8,%a0)", {{0x1008, 2, "rw"}}},
        {"cmpi.l #5,(%a0)", {{0x1000, 4, "r"}}},
        {"ori.b #0,%ccr", {}},
        {"andi.w #0x2000,%sr", {}},
        {"eor.w %d0,(%a0)", {{0x1000, 2, "rw"}}},
        {"or.l %d0,(%a1)", {{0x2000, 4, "rw"}}},
        {"add.l (%a0),%d0", {{0x1000, 4, "r"}}},
        {"cmp.b (%a1),%d2", {{0x2000, 1, "r"}}},
        {"adda.l (%a0),%a1", {{0x1000, 4, "r"}}},
        {"cmpa.w (%a0),%a1", {{0x1000, 2, "r"}}},
        {"mulu.w (%a0),%d0", {{0x1000, 2, "r"}}},
        {"divs.w (%a1),%d0", {{0x2000, 2, "r"}}},
        {"lsl.w (%a0)", {{0x1000, 2, "rw"}}},
        {"lsl.l #2,%d0", {}},
        {"seq (%a0)", {{0x1000, 1, "w"}}},
        {"dbf %d0,.", {}},
        {"subx.l -(%a0),-(%a1)", {}},
        {"exg %d0,%d1", {}},
        {"movep.w %d0,(2,%a0)", {}},
        {"link %a6,#-8", {}},
        {"trap #0", {}},
    };
    const M68kRegisters regs = Registers();
    for (const Row& row : rows) {
        const std::vector<uint8_t> bytes = Assemble(folder, row.source);
        // Stops at the first row that does not assemble; a machine without the m68k tools fails
        // here.
        ASSERT_FALSE(bytes.empty()) << "the assembler refused " << row.source;
        const std::vector<M68kAccess> got = M68kEffectiveAddress::Decode(bytes.data(), bytes.size(), kPc, regs);
        bool same = got.size() == row.accesses.size();
        // Runs while everything matches, and the equal sizes checked first keep the index inside
        // the expected list.
        for (size_t i = 0; same && i < got.size(); ++i) {
            const Expected& e = row.accesses[i];
            const std::string use = e.use;
            // "r" must give a read without a write, "w" the reverse, and "rw" fails both
            // comparisons with the single letters and so requires both flags.
            same = got[i].address == e.address && got[i].size == e.size && got[i].read == (use != "w") &&
                   got[i].write == (use != "r");
        }
        EXPECT_TRUE(same) << row.source << ": got " << Describe(got) << " expected " << Describe(row.accesses);
    }
}

TEST(M68kEffectiveAddress, TruncatedAndForeignBytesGiveNoAccess)
{
    const M68kRegisters regs = Registers();
    // move.l (4,%a0),%d0 cut inside its displacement; move.l 0xdff006,%d0 with half its address.
    const uint8_t cut[] = {0x20, 0x28, 0x00};
    // Three bytes hold the opcode and half of the displacement word; no address may be made up
    // from the half.
    EXPECT_TRUE(M68kEffectiveAddress::Decode(cut, 3, kPc, regs).empty());
    const uint8_t absolute[] = {0x20, 0x39, 0x00, 0xDF};
    EXPECT_TRUE(M68kEffectiveAddress::Decode(absolute, 4, kPc, regs).empty());
    // move.l (%a0),(4,%a1) cut before the destination's word keeps the source read only.
    const uint8_t half[] = {0x23, 0x50};
    const std::vector<M68kAccess> source = M68kEffectiveAddress::Decode(half, 2, kPc, regs);
    // An access already decoded is kept when a later operand cannot be read, so cut input can give
    // a partial list and not just an empty one.
    ASSERT_EQ(source.size(), 1u);
    EXPECT_TRUE(source[0].read && !source[0].write);
    // movem without its mask, btst #n without its bit number.
    const uint8_t movem[] = {0x48, 0xE7};
    // Without the mask there is no telling how many registers are stored, so nothing is reported
    // even though a7 is known.
    EXPECT_TRUE(M68kEffectiveAddress::Decode(movem, 2, kPc, regs).empty());
    const uint8_t btst[] = {0x08, 0x10};
    // The operand (a0) could be resolved on its own, but the missing bit number comes before it in
    // the instruction.
    EXPECT_TRUE(M68kEffectiveAddress::Decode(btst, 2, kPc, regs).empty());
    // Line F, a single byte, no bytes at all.
    for (const uint16_t op : {0xF000, 0xF210, 0xFFFF}) {
        // Splits the opcode high byte first, as the 68000 stores it, and adds a zero word so that
        // the refusal comes from the opcode and not from a lack of bytes.
        const uint8_t bytes[] = {uint8_t(op >> 8), uint8_t(op), 0, 0};
        EXPECT_TRUE(M68kEffectiveAddress::Decode(bytes, 4, kPc, regs).empty()) << std::hex << op;
    }
    // One byte is less than an opcode word.
    EXPECT_TRUE(M68kEffectiveAddress::Decode(cut, 1, kPc, regs).empty());
    // The length claims 4 bytes, so the null pointer itself has to be checked.
    EXPECT_TRUE(M68kEffectiveAddress::Decode(nullptr, 4, kPc, regs).empty());
    // An invalid mode (7/5) resolves to nothing.
    const uint8_t invalid[] = {0x30, 0x3D, 0, 0};
    // 0x303D is a move.w with source mode 7, register 5. An extension word is present, so the
    // empty result is due to the mode and not to truncation.
    EXPECT_TRUE(M68kEffectiveAddress::Decode(invalid, 4, kPc, regs).empty());
}
