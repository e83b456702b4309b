// The trace mode's rows over a made-up frame: call depth in and out of a subroutine (the outermost
// level at 0 even when the frame starts inside a call), jumps taken, colour clocks beside the textbook
// cycles, the raw words when nothing can disassemble, the PC search and the beam-position selection.

#include "ui/debugger/TraceRowsModel.h"

#include <gtest/gtest.h>

using vsl::AmigaEmulator;
using vsl::core::M68kFlow;
using vsl::ui::TraceRowsModel;

namespace {

AmigaEmulator::CpuTraceEntry Entry(uint32_t pc, std::initializer_list<uint16_t> words, uint16_t line, uint16_t clock)
{
    AmigaEmulator::CpuTraceEntry entry;
    entry.pc = pc;
    size_t i = 0;
    for (uint16_t word : words) {
        entry.bytes[i++] = uint8_t(word >> 8);
        entry.bytes[i++] = uint8_t(word);
    }
    entry.length = uint8_t(i);
    entry.line = line;
    entry.clock = clock;
    return entry;
}

}  // namespace

TEST(TraceRowsModel, DepthFlowAndCyclesOfAFrame)
{
    // The frame begins inside a subroutine (its RTS first), then main calls sub twice round a loop.
    const std::vector<AmigaEmulator::CpuTraceEntry> entries = {
        Entry(0x1200, {0x4E75}, 10, 0),           // rts out of a call made before the frame
        Entry(0x1002, {0x6100, 0x00FC}, 10, 8),   // bsr.w $1100
        Entry(0x1100, {0x7001}, 10, 17),          // moveq #1,d0
        Entry(0x1102, {0x4E75}, 10, 19),          // rts
        Entry(0x1006, {0x51C9, 0xFFFA}, 10, 27),  // dbra d1,$1002 taken
        Entry(0x1002, {0x6100, 0x00FC}, 10, 32), Entry(0x1100, {0x7001}, 10, 41),
    };
    std::vector<uint32_t> deltas;
    for (size_t i = 0; i + 1 < entries.size(); ++i) deltas.push_back(entries[i + 1].clock - entries[i].clock);
    TraceRowsModel model;
    model.Build(entries.data(), int(entries.size()), deltas, {});
    const auto& rows = model.Rows();
    ASSERT_EQ(rows.size(), entries.size());
    std::vector<int> depths;
    for (const auto& row : rows) depths.push_back(row.depth);
    EXPECT_EQ(depths, (std::vector<int>{0, 0, 1, 0, 0, 0, 1})) << "a return shows at its caller's depth";
    EXPECT_EQ(rows[1].flow, M68kFlow::Call);
    EXPECT_EQ(rows[3].flow, M68kFlow::Return);
    EXPECT_EQ(rows[4].flow, M68kFlow::Jump);
    EXPECT_TRUE(rows[1].taken);
    EXPECT_FALSE(rows[2].taken);
    EXPECT_TRUE(rows[4].taken);
    EXPECT_EQ(rows[1].cycles68k, 18);  // BSR
    EXPECT_EQ(rows[2].cycles68k, 4);   // MOVEQ
    EXPECT_EQ(rows[3].cycles68k, 16);  // RTS
    EXPECT_EQ(rows[4].cycles68k, 10);  // DBRA taken
    EXPECT_EQ(rows[1].cckDelta, 9u);
    EXPECT_EQ(rows.back().cckDelta, 0u);
    EXPECT_EQ(rows[1].lrefText, "L00008F0");  // 10 * 228 + 8
    EXPECT_EQ(rows[1].addressText, "$00001002");
    EXPECT_EQ(rows[1].bytesText, "6100 00FC ");
    EXPECT_EQ(rows[1].instructionText, "???");

    // With a disassembler the text and the next address come from it.
    model.Build(entries.data(), int(entries.size()), deltas, [](uint32_t pc) {
        return std::optional<TraceRowsModel::Decoded>({"insn", "bytes", pc + 2});
    });
    EXPECT_EQ(model.Rows()[2].instructionText, "insn");
    EXPECT_TRUE(model.Rows()[1].taken);

    // The PC search and the beam-position selection.
    model.SetSearch("1100");
    ASSERT_TRUE(model.SearchActive());
    EXPECT_TRUE(model.IsSearchHit(2));
    EXPECT_FALSE(model.IsSearchHit(3));
    model.Select(0);
    ASSERT_TRUE(model.SelectNextHit());
    EXPECT_EQ(model.Selected(), 2);
    ASSERT_TRUE(model.SelectNextHit());
    EXPECT_EQ(model.Selected(), 6);
    ASSERT_TRUE(model.SelectNextHit());
    EXPECT_EQ(model.Selected(), 2) << "the search wraps round";
    model.SetSearch("xyz");
    EXPECT_FALSE(model.SearchActive());
    ASSERT_TRUE(model.SelectLRef(10 * 228 + 20));
    EXPECT_EQ(model.Selected(), 4);
    ASSERT_TRUE(model.SelectLRef(11 * 228));
    EXPECT_EQ(model.Selected(), 6) << "past the frame: the last row";
    model.Clear();
    EXPECT_FALSE(model.SelectLRef(0));
}
