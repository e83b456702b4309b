// The 68000 cycle estimate against the published instruction timing tables (a table of encoded
// instructions and their textbook cycle counts) and against the cycle totals of the recorded
// single-step vectors of a real 68000, for the instruction groups whose time the estimate models
// exactly.

#include "core/debug/M68000CycleEstimate.h"
#include "tests/amigacore_cpu/SingleStepVectors.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

using vsl::core::EstimateM68000Cycles;
using vsl::core::m68k_detail::EaTime;

namespace {

// One instruction with its extension words, whether its branch is taken, and the expected cycles;
// -1 marks an instruction that the estimate does not model.
struct Row {
    const char* source;  // what the words encode
    std::vector<uint16_t> words;
    bool taken;
    int cycles;
};

}  // namespace

TEST(M68000CycleEstimate, EncodedInstructionsTakeTheirTextbookTime)
{
    // Register contents for the shifts that take their count from a register. The count is used
    // modulo 64, so d1 = 70 shifts by 6 and lsl.w costs 6 + 2 * 6 = 18; d2 = 3 makes lsl.l cost 8
    // + 2 * 3 = 14.
    uint32_t d[8] = {0, 70, 3, 0, 0, 0, 0, 0};
    // Many rows are a base time plus the operand's address time: add.l (a0),d0 is 6 + 8 = 14.
    // movem.l to -(a7) stores 15 registers, 8 + 15 * 8 = 128, and without its mask word just the
    // base 8 is left. A count field of 0 in a shift means 8, so lsl.w #8,d0 is 6 + 2 * 8 = 22. A
    // move to -(a1) costs no more than one to (a1), 8 cycles. Multiply and divide expect a fixed
    // upper figure, such as 70 for mulu and 140 for divu.
    const Row rows[] = {
        {"rts", {0x4E75}, false, 16},
        {"nop", {0x4E71}, false, 4},
        {"reset", {0x4E70}, false, 132},
        {"rte", {0x4E73}, false, 20},
        {"trap #0", {0x4E40}, false, 34},
        {"link a6,#-8", {0x4E56, 0xFFF8}, false, 16},
        {"unlk a6", {0x4E5E}, false, 12},
        {"swap d0", {0x4840}, false, 4},
        {"ext.l d0", {0x48C0}, false, 4},
        {"bra.w *+$12", {0x6000, 0x0010}, false, 10},
        {"bra.w *+$12 (taken)", {0x6000, 0x0010}, true, 10},
        {"bne.s *+4 not taken", {0x6602}, false, 8},
        {"bne.s *+4 taken", {0x6602}, true, 10},
        {"bne.w not taken", {0x6600, 0x0010}, false, 12},
        {"bsr.w", {0x6100, 0x0010}, false, 18},
        {"dbra d0 taken", {0x51C8, 0xFFFE}, true, 10},
        {"dbra d0 falls through", {0x51C8, 0xFFFE}, false, 12},
        {"lsl.w #1,d0", {0xE348}, false, 8},
        {"lsl.w #8,d0", {0xE148}, false, 22},
        {"lsl.w d1,d0 (d1=70)", {0xE368}, false, 18},
        {"lsl.l d2,d0 (d2=3)", {0xE5A8}, false, 14},
        {"lsl.w (a0)", {0xE3D0}, false, 12},
        {"movem.l d0-d7/a0-a6,-(a7)", {0x48E7, 0xFFFE}, false, 128},
        {"movem.l only the first word", {0x48E7}, false, 8},
        {"movem.w (a0)+,d0-d1", {0x4C98, 0x0003}, false, 20},
        {"movem.l 8(a0),d0-d3", {0x4CE8, 0x000F, 0x0008}, false, 48},
        {"move.w d0,-(a1)", {0x3300}, false, 8},
        {"mulu d1,d0", {0xC0C1}, false, 70},
        {"muls (a0),d0", {0xC1D0}, false, 74},
        {"divu d1,d0", {0x80C1}, false, 140},
        {"divs d1,d0", {0x81C1}, false, 158},
        {"moveq #1,d0", {0x7001}, false, 4},
        {"move.l d0,d1", {0x2200}, false, 4},
        {"move.w (a0),d0", {0x3010}, false, 8},
        {"move.l (a0)+,(a1)+", {0x22D8}, false, 20},
        {"move.l #imm,d0", {0x203C, 0x1234, 0x5678}, false, 12},
        {"move.b d0,$1234.w", {0x11C0, 0x1234}, false, 12},
        {"movea.l $12345678,a0", {0x2079, 0x1234, 0x5678}, false, 20},
        {"add.w (a0),d0", {0xD050}, false, 8},
        {"add.l d1,d0", {0xD081}, false, 8},
        {"add.l (a0),d0", {0xD090}, false, 14},
        {"add.l #imm,d0", {0xD0BC, 0, 1}, false, 16},
        {"add.w d0,(a0)", {0xD150}, false, 12},
        {"add.l d0,-(a0)", {0xD1A0}, false, 22},
        {"adda.w d0,a0", {0xD0C0}, false, 8},
        {"adda.l a1,a0", {0xD1C9}, false, 8},
        {"addx.l -(a1),-(a0)", {0xD189}, false, 30},
        {"addx.w d1,d0", {0xD141}, false, 4},
        {"addq.w #1,d0", {0x5240}, false, 4},
        {"addq.l #1,d0", {0x5280}, false, 8},
        {"addq.w #1,a0", {0x5248}, false, 8},
        {"subq.w #1,(a0)", {0x5350}, false, 12},
        {"addi.w #1,d0", {0x0640, 0x0001}, false, 8},
        {"addi.l #1,d0", {0x0680, 0, 1}, false, 16},
        {"ori.b #1,(a0)", {0x0010, 0x0001}, false, 16},
        {"eori.l #1,$1234.w", {0x0AB8, 0, 1, 0x1234}, false, 32},
        {"cmpi.l #1,d0", {0x0C80, 0, 1}, false, 14},
        {"cmpi.w #1,(a0)", {0x0C50, 0x0001}, false, 12},
        {"btst #3,d0", {0x0800, 0x0003}, false, 10},
        {"bclr #3,d0", {0x0880, 0x0003}, false, 14},
        {"bset #3,(a0)", {0x08D0, 0x0003}, false, 16},
        {"btst d1,d0", {0x0300}, false, 6},
        {"bchg d1,(a0)", {0x0350}, false, 12},
        {"clr.l d0", {0x4280}, false, 6},
        {"clr.w (a0)", {0x4250}, false, 12},
        {"neg.l (a0)+", {0x4498}, false, 20},
        {"not.b d0", {0x4600}, false, 4},
        {"tst.w d0", {0x4A40}, false, 4},
        {"tst.l (a0)", {0x4A90}, false, 12},
        {"lea (a0),a1", {0x43D0}, false, 4},
        {"lea 8(a0),a1", {0x43E8, 0x0008}, false, 8},
        {"lea $12345678,a1", {0x43F9, 0x1234, 0x5678}, false, 12},
        {"pea (a0)", {0x4850}, false, 12},
        {"pea 4(pc,d0.w)", {0x487B, 0x0004}, false, 20},
        {"jmp (a0)", {0x4ED0}, false, 8},
        {"jmp $1234.w", {0x4EF8, 0x1234}, false, 10},
        {"jsr (a0)", {0x4E90}, false, 16},
        {"jsr $12345678", {0x4EB9, 0x1234, 0x5678}, false, 20},
        {"jsr 4(pc)", {0x4EBA, 0x0004}, false, 18},
        {"chk (a0),d0", {0x4190}, false, 14},
        {"scc d0", {0x54C0}, false, 4},
        {"seq (a0)", {0x57D0}, false, 12},
        {"exg d0,d1", {0xC141}, false, 6},
        {"exg a0,a1", {0xC149}, false, 6},
        {"exg d0,a1", {0xC189}, false, 6},
        {"abcd d1,d0", {0xC101}, false, 6},
        {"sbcd d1,d0", {0x8101}, false, 6},
        {"and.w (a0),d0", {0xC050}, false, 8},
        {"or.l d0,(a0)", {0x8190}, false, 20},
        {"or.l #1,d0", {0x80BC, 0, 1}, false, 16},
        {"adda.l #1,a0", {0xD1FC, 0, 1}, false, 16},
        {"sub.w d0,d1", {0x9240}, false, 4},
        {"suba.w (a0),a1", {0x92D0}, false, 12},
        {"cmp.w d0,d1", {0xB240}, false, 4},
        {"cmp.l (a0),d1", {0xB290}, false, 14},
        {"cmpa.l d0,a1", {0xB3C0}, false, 6},
        {"cmpa.w (a0),a1", {0xB2D0}, false, 10},
        {"cmpm.l (a0)+,(a1)+", {0xB388}, false, 20},
        {"cmpm.b (a0)+,(a1)+", {0xB308}, false, 12},
        {"eor.w d0,d1", {0xB141}, false, 4},
        {"eor.l d0,(a1)", {0xB191}, false, 20},
        {"nbcd d0 (not modelled)", {0x4800}, false, -1},
        {"stop #$2000 (not modelled)", {0x4E72, 0x2000}, false, -1},
        {"line A", {0xA000}, false, -1},
        {"line F", {0xF200}, false, -1},
        {"moves (not a 68000 instruction)", {0x0E50, 0x0800}, false, -1},
    };
    for (const Row& row : rows) {
        // The word count goes along with the pointer so that the estimate can tell when an
        // extension word is absent, as in the movem row with a single word.
        EXPECT_EQ(EstimateM68000Cycles(row.words.data(), static_cast<int>(row.words.size()), row.taken, d), row.cycles)
            << row.source;
    }
    // A shift by a register count needs the registers; nothing else does.
    const uint16_t lslByRegister = 0xE368;
    EXPECT_EQ(EstimateM68000Cycles(&lslByRegister, 1, false, nullptr), -1);
    const uint16_t nop = 0x4E71;
    EXPECT_EQ(EstimateM68000Cycles(&nop, 1, false, nullptr), 4);
    // No words, given as a null pointer or as a count of 0, yield -1 like an unknown instruction.
    EXPECT_EQ(EstimateM68000Cycles(nullptr, 1, false, d), -1);
    EXPECT_EQ(EstimateM68000Cycles(&nop, 0, false, d), -1);
}

TEST(M68000CycleEstimate, EffectiveAddressTimesFollowTheTable)
{
    // The time to reach an operand, once for byte or word size and once for long.
    struct EaRow {
        int mode, reg, word, longTime;
    };
    // In mode 7 the register number selects the form: 0 and 1 absolute, 2 and 3 relative to the
    // PC, 4 immediate. The numbers 5 and 7 are no valid form and cost 0. A long operand in memory
    // adds 4 cycles for its second word, for example 12 and 16 for an absolute long address.
    const EaRow rows[] = {{0, 3, 0, 0},   {1, 3, 0, 0},   {2, 0, 4, 8},  {3, 0, 4, 8},   {4, 0, 6, 10},
                          {5, 0, 8, 12},  {6, 0, 10, 14}, {7, 0, 8, 12}, {7, 1, 12, 16}, {7, 2, 8, 12},
                          {7, 3, 10, 14}, {7, 4, 4, 8},   {7, 5, 0, 0},  {7, 7, 0, 0}};
    for (const EaRow& row : rows) {
        EXPECT_EQ(EaTime(row.mode, row.reg, false), row.word) << row.mode << "/" << row.reg;
        EXPECT_EQ(EaTime(row.mode, row.reg, true), row.longTime) << row.mode << "/" << row.reg;
    }
}

// Every vector of the groups whose time depends only on the opcode and operands, except where the
// estimate knowingly simplifies (a DBcc whose counter ran out), must give the cycle
// total the real 68000 took. Vectors that ended in an address error are not instruction timings.
TEST(M68000CycleEstimate, MatchesTheRecordedCyclesOfARealCpu)
{
    const std::filesystem::path dir = std::filesystem::path(VSL_TESTDATA_DIR) / "m68000-single-step";
    // A checkout without the vector folder skips the test, but once the folder exists a listed
    // file that fails to load is an error.
    if (!std::filesystem::exists(dir)) GTEST_SKIP() << "no single-step vectors in " << dir;
    // Multiply and divide are left out: on a real 68000 their time varies with the operand values,
    // while the estimate gives one fixed figure.
    const char* const files[] = {
        "ADD.b",  "ADD.w", "ADD.l",  "ADDA.w", "ADDA.l", "ADDX.b", "ADDX.w",  "ADDX.l",  "AND.b",   "AND.w",
        "AND.l",  "ASL.b", "ASL.w",  "ASL.l",  "ASR.w",  "LSL.w",  "LSR.l",   "ROL.b",   "ROR.w",   "ROXL.l",
        "ROXR.w", "BSR",   "Bcc",    "CLR.b",  "CLR.w",  "CLR.l",  "CMP.b",   "CMP.w",   "CMP.l",   "CMPA.w",
        "CMPA.l", "DBcc",  "EOR.b",  "EOR.w",  "EOR.l",  "EXG",    "EXT.w",   "EXT.l",   "JMP",     "JSR",
        "LEA",    "LINK",  "MOVE.b", "MOVE.w", "MOVE.l", "MOVE.q", "MOVEM.w", "MOVEM.l", "MOVEA.w", "MOVEA.l",
        "NEG.b",  "NEG.w", "NEG.l",  "NEGX.l", "NOP",    "NOT.b",  "NOT.w",   "NOT.l",   "OR.b",    "OR.w",
        "OR.l",   "PEA",   "RTS",    "SUB.b",  "SUB.w",  "SUB.l",  "SUBA.w",  "SUBA.l",  "SUBX.b",  "SUBX.l",
        "SWAP",   "TST.b", "TST.w",  "TST.l",  "UNLINK",
    };
    // Counts the vectors really compared, so that a loop that skips everything cannot pass.
    int checked = 0;
    for (const char* name : files) {
        std::vector<vsl::testing::Vector> vectors;
        std::string error;
        ASSERT_TRUE(vsl::testing::LoadVectors(dir / (std::string(name) + ".json.bin"), vectors, error))
            << name << ": " << error;
        // Mismatches are counted per file and just the first is described, which keeps a broken
        // group from flooding the output.
        int mismatches = 0;
        std::string first;
        for (const vsl::testing::Vector& v : vectors) {
            if (v.addressError) continue;
            // regs[18] is the program counter, which runs 4 bytes ahead of the instruction because
            // two words are already prefetched. Those two words are the opcode and the first
            // extension word.
            const uint32_t start = v.initial.regs[18] - 4;
            std::vector<uint16_t> words = {uint16_t(v.initial.prefetch[0]), uint16_t(v.initial.prefetch[1])};
            // Three more words, at start + 4, + 6 and + 8, complete the 10 bytes of the longest
            // 68000 instruction, such as a move.l of an immediate to an absolute long address.
            for (uint32_t at = start + 4; at < start + 10; at += 2) {
                // Stays 0 where the vector lists no memory, which is fine for a shorter
                // instruction that never uses the word.
                uint16_t word = 0;
                for (const auto& [address, value] : v.initial.ram) {
                    // The 68000 has 24 address lines and fetches whole words, so the top byte and
                    // bit 0 are dropped before comparing.
                    if ((address & 0xFFFFFE) == (at & 0xFFFFFE)) word = value;
                }
                words.push_back(word);
            }
            const uint16_t op = words[0];
            // The first eight registers of a vector are d0 to d7, the layout the estimate expects.
            const uint32_t* d = v.initial.regs;
            const uint32_t next = v.final.regs[18] - 4;
            // The mask drops the condition and the register number: dbra d0 is 0x51C8, and 0x51C8
            // & 0xF0F8 = 0x50C8.
            const bool isDbcc = (op & 0xF0F8) == 0x50C8;
            // Where execution goes on if no branch is taken. A DBcc and a branch with a zero low
            // byte carry a displacement word and are 4 bytes long, so 0x6600 falls through to
            // start + 4 and 0x6602 to start + 2. Longer instructions that do not branch come out
            // as taken here, so the flag must not affect their estimate.
            const uint32_t fallThrough = start + (isDbcc || (op & 0xFF) == 0 ? 4 : 2);
            const bool taken = next != fallThrough;
            // A DBcc falls through either because its condition holds, with the counter untouched,
            // or because the counter ran out, with its low word changed. The second takes 14
            // cycles on a 68000 where the estimate gives 12, so those vectors are passed over.
            if (isDbcc && !taken && (v.final.regs[op & 7] & 0xFFFF) != (d[op & 7] & 0xFFFF)) continue;
            // Five words are passed whatever the instruction's length; the estimate has to work
            // out by itself which of them belong to it.
            const int estimate = EstimateM68000Cycles(words.data(), 5, taken, d);
            ++checked;
            if (estimate != static_cast<int>(v.cycles)) {
                if (mismatches++ == 0) {
                    char text[160];
                    // The output is bounded by the buffer, so a long vector name is cut and cannot
                    // overrun it.
                    std::snprintf(text, sizeof text, "%s: op %04X %04X estimate %d, recorded %u", v.name.c_str(), op,
                                  words[1], estimate, v.cycles);
                    first = text;
                }
            }
        }
        // An EXPECT and not an ASSERT, so one failing group does not hide the results of the
        // groups after it.
        EXPECT_EQ(mismatches, 0) << name << " first: " << first;
    }
    // Guards against vector files that load but hold next to nothing to compare.
    EXPECT_GT(checked, 10000);
}
