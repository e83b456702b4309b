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
    // The row of the instruction running at a position: the RTS that started at clock 19, not the
    // DBRA after it; at an instruction's own start, that instruction; before the first, the first.
    ASSERT_TRUE(model.SelectLRef(10 * 228 + 20));
    EXPECT_EQ(model.Selected(), 3);
    ASSERT_TRUE(model.SelectLRef(10 * 228 + 27));
    EXPECT_EQ(model.Selected(), 4);
    ASSERT_TRUE(model.SelectLRef(9 * 228));
    EXPECT_EQ(model.Selected(), 0);
    ASSERT_TRUE(model.SelectLRef(11 * 228));
    EXPECT_EQ(model.Selected(), 6) << "past the frame: the last row";
    model.Clear();
    EXPECT_FALSE(model.SelectLRef(0));
}

TEST(TraceRowsModel, SourceLinesMarkWhereTheLineOrFileChanges)
{
    // A loop in main.c calling a helper in util.c, then code the line table does not cover.
    const std::vector<AmigaEmulator::CpuTraceEntry> entries = {
        Entry(0x1000, {0x7001}, 10, 0),          // main.c:5
        Entry(0x1002, {0x7002}, 10, 4),          // main.c:5 again: no row of its own
        Entry(0x1004, {0x6100, 0x00FA}, 10, 8),  // main.c:6
        Entry(0x1100, {0x7003}, 10, 20),         // util.c:6: another file, same number
        Entry(0x1102, {0x4E75}, 10, 24),         // util.c:7
        Entry(0xF80000, {0x4E71}, 10, 40),       // ROM: no line
        Entry(0x1008, {0x7004}, 10, 44),         // main.c:6, back from util.c: the header again
        Entry(0x1000, {0x7001}, 10, 48),         // main.c:5
    };
    std::vector<uint32_t> looked;
    const TraceRowsModel::LineAt lineAt = [&looked](uint32_t pc) -> std::optional<vsl::core::SourceLocation> {
        looked.push_back(pc);
        switch (pc) {
        case 0x1000:
        case 0x1002: return vsl::core::SourceLocation{"/src/main.c", 5};
        case 0x1004:
        case 0x1008: return vsl::core::SourceLocation{"/src/main.c", 6};
        case 0x1100: return vsl::core::SourceLocation{"/src/util.c", 6};
        case 0x1102: return vsl::core::SourceLocation{"/src/util.c", 7};
        case 0xF80000: return vsl::core::SourceLocation{"/src/main.c", 0};  // a row without a line
        default: return std::nullopt;
        }
    };
    TraceRowsModel model;
    model.Build(entries.data(), int(entries.size()), {}, {});
    model.MarkSource(lineAt, true);
    std::vector<uint32_t> lines;
    std::vector<bool> headers;
    for (const auto& row : model.Rows()) {
        lines.push_back(row.sourceLine);
        headers.push_back(row.sourceHeader);
    }
    EXPECT_EQ(lines, (std::vector<uint32_t>{5, 0, 6, 6, 7, 0, 6, 5}));
    EXPECT_EQ(headers, (std::vector<bool>{true, false, false, true, false, false, true, false}));
    ASSERT_EQ(model.SourceFiles().size(), 2u);
    EXPECT_EQ(model.SourceFiles()[size_t(model.Rows()[3].sourceFile)], "/src/util.c");
    EXPECT_EQ(model.Rows()[5].sourceFile, -1) << "a row without a line is left unmarked";
    EXPECT_EQ(looked.size(), 7u) << "each distinct address is looked up once";
    model.Select(0);
    EXPECT_NE(model.Describe(3).find("tsrc\t0\t/src/main.c\t5\t1\ntrace\t0\t"), std::string::npos) << model.Describe(3);

    // Without headers the file change still shows its line; no line table unmarks every row.
    model.MarkSource(lineAt, false);
    EXPECT_EQ(model.Rows()[3].sourceLine, 6u);
    EXPECT_FALSE(model.Rows()[3].sourceHeader);
    model.MarkSource({}, true);
    for (const auto& row : model.Rows()) EXPECT_EQ(row.sourceLine, 0u);
    EXPECT_TRUE(model.SourceFiles().empty());
    EXPECT_EQ(model.Describe(8).find("tsrc"), std::string::npos);
}
