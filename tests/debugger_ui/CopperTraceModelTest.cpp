// The Copper window's Trace list built from made-up frames: copper events and writes to the list
// pointers merged in beam order, the list each instruction ran from, the notes where a list was
// re-pointed or restarted, and the judgement behind the mid-frame badge.

#include "ui/debugger/CopperTraceModel.h"
#include "ui/debugger/BitfieldTooltip.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

using nlohmann::json;
using vsl::AmigaEmulator;
using vsl::ui::CopperTraceModel;

json CopperRegisters()
{
    return json::parse(std::ifstream(std::string(VSL_SOURCE_DIR) + "/assets/custom_registers.json"));
}

AmigaEmulator::CopperExecEvent Event(uint16_t line, uint16_t clock, uint32_t address, uint16_t first, uint16_t second)
{
    AmigaEmulator::CopperExecEvent e;
    e.line = line;
    e.clock = clock;
    e.address = address;
    e.first = first;
    e.second = second;
    return e;
}

CopperTraceModel::PointerWrite Write(uint16_t line, uint16_t clock, uint16_t reg, uint16_t value, uint32_t address,
                                     bool fromCopper)
{
    return {line * 228u + clock, reg, value, address, fromCopper};
}

// "LIST SEQ MNEMONIC DETAILS [NOTE $TARGET]" per row.
std::vector<std::string> Texts(const CopperTraceModel& model)
{
    std::vector<std::string> out;
    for (const auto& row : model.Rows()) {
        std::string text = row.list + " " + row.sequence + " " + row.mnemonic + " " + row.details;
        char target[16];
        std::snprintf(target, sizeof target, "$%06X", row.target);
        if (!row.note.empty())
            text += " [" + row.note + " " + target + "]";
        else if (row.target != CopperTraceModel::kNone && row.kind == CopperTraceModel::kCpuWriteRow)
            text += target;
        out.push_back(text);
    }
    return out;
}

TEST(CopperTraceModel, RowsFollowTheRunningListAndNoteWhereItWasRepointed)
{
    const json registers = CopperRegisters();
    struct Case {
        const char* what;
        std::vector<AmigaEmulator::CopperExecEvent> copper;
        std::vector<CopperTraceModel::PointerWrite> writes;
        std::vector<std::string> rows;
        bool midFrame;
        const char* summaryStart;
    };
    const auto end = [](uint16_t line, uint32_t address) { return Event(line, 10, address, 0xFFFF, 0xFFFE); };
    const Case cases[] = {
        {"one list, no pointer writes",
         {Event(0, 8, 0x1000, 0x2C01, 0xFFFE), Event(44, 2, 0x1004, 0x0180, 0x0F00), end(44, 0x1008)},
         {},
         {"COP1 1 WAIT Wait for vpos >= 44 and hpos >= 0", "COP1 2 MOVE COLOR00 = $0F00",
          "COP1 3 WAIT End of Copperlist"},
         false,
         ""},
        {"the list points COP1LC at its own start",
         {Event(0, 8, 0x1000, 0x0080, 0x0000), Event(0, 12, 0x1004, 0x0082, 0x1000), end(0, 0x1008)},
         {Write(0, 8, 0x080, 0x0000, 0x1000, true), Write(0, 12, 0x082, 0x1000, 0x1004, true)},
         {"COP1 1 MOVE COP1LCH = $0000 [list now $001000]", "COP1 2 MOVE COP1LCL = $1000 [list now $001000]",
          "COP1 3 WAIT End of Copperlist"},
         false,
         ""},
        {"the list points COP1LC at the other buffer",
         {Event(0, 8, 0x1000, 0x0080, 0x0002), Event(0, 12, 0x1004, 0x0082, 0x2000), end(0, 0x1008)},
         {Write(0, 8, 0x080, 0x0002, 0x1000, true), Write(0, 12, 0x082, 0x2000, 0x1004, true)},
         {"COP1 1 MOVE COP1LCH = $0002 [list now $021000]", "COP1 2 MOVE COP1LCL = $2000 [list now $022000]",
          "COP1 3 WAIT End of Copperlist"},
         true,
         "COP1 ran from $001000, COP1LC now reads $022000. COPxLC writes this frame: 0 from the CPU, 2 from the "
         "copper; 0 COPJMP strobe(s). Click"},
        {"COP2LCH alone gives no note, COP2LCL the whole address",
         {Event(0, 8, 0x1000, 0x0084, 0x0003), Event(0, 12, 0x1004, 0x0086, 0x4000), end(0, 0x1008)},
         {Write(0, 8, 0x084, 0x0003, 0x1000, true), Write(0, 12, 0x086, 0x4000, 0x1004, true)},
         {"COP1 1 MOVE COP2LCH = $0003", "COP1 2 MOVE COP2LCL = $4000 [list now $034000]",
          "COP1 3 WAIT End of Copperlist"},
         false,
         ""},
        {"a CPU write of COP2LCH first",
         {Event(10, 0, 0x1000, 0x0180, 0x0000), end(10, 0x1004)},
         {Write(2, 0, 0x084, 0x0001, 0xF80010, false)},
         {"COP2 -- COP2LCH CPU write - COP2LCH = $0001", "COP1 1 MOVE COLOR00 = $0000",
          "COP1 2 WAIT End of Copperlist"},
         false,
         ""},
        {"the copper jumps to COP2, a CPU strobe restarts COP1",
         {Event(0, 8, 0x1000, 0x008A, 0x0000), Event(0, 14, 0x3000, 0x0180, 0x0123),
          Event(0, 18, 0x3004, 0xFFFF, 0xFFFE), Event(100, 4, 0x1000, 0x0180, 0x0456)},
         {Write(0, 8, 0x08A, 0x0000, 0x1000, true), Write(99, 0, 0x088, 0x0000, 0xF80100, false)},
         {"COP1 1 MOVE COPJMP2 = $0000 [jumps to $003000]", "COP2 2 MOVE COLOR00 = $0123",
          "COP2 3 WAIT End of Copperlist", "COP1 -- COPJMP1 CPU strobe - copper restarts COP1 at $001000",
          "COP1 4 MOVE COLOR00 = $0456"},
         false,
         ""},
        {"a write at the same beam position as an instruction comes after it",
         {Event(5, 6, 0x1000, 0x0180, 0x0000), end(5, 0x1004)},
         {Write(5, 6, 0x082, 0x2000, 0xF80000, false)},
         {"COP1 1 MOVE COLOR00 = $0000", "COP1 -- COP1LCL CPU write - COP1LC now $002000",
          "COP1 2 WAIT End of Copperlist"},
         true,
         "COP1 ran from $001000, COP1LC now reads $002000. COPxLC writes this frame: 1 from the CPU, 0 from the "
         "copper; 0 COPJMP strobe(s). Click to open the Trace tab, which shows what actually executed."},
        {"two restarts of COP1 at different places",
         {Event(0, 8, 0x1000, 0x0088, 0x0000), Event(0, 12, 0x1000, 0x0180, 0x0000), Event(1, 0, 0x1004, 0x0088, 0),
          Event(1, 4, 0x5000, 0xFFFF, 0xFFFE)},
         {},
         {"COP1 1 MOVE COPJMP1 = $0000 [jumps to $001000]", "COP1 2 MOVE COLOR00 = $0000",
          "COP1 3 MOVE COPJMP1 = $0000 [jumps to $005000]", "COP1 4 WAIT End of Copperlist"},
         true,
         "The copper was jumped to a different list part-way through the frame. COPxLC writes this frame: 0 from the "
         "CPU, 0 from the copper; 2 COPJMP strobe(s). "},
        {"a frame without copper events keeps its CPU writes",
         {},
         {Write(3, 0, 0x080, 0x0000, 0xF80000, false), Write(3, 4, 0x082, 0x1100, 0xF80004, false),
          Write(4, 0, 0x088, 0x0000, 0xF80008, false)},
         {"COP1 -- COP1LCH CPU write - COP1LCH = $0000", "COP1 -- COP1LCL CPU write - COP1LC now $001100",
          "COP1 -- COPJMP1 CPU strobe - copper restarts COP1 at $001100"},
         true,
         "The copper was jumped to a different list part-way through the frame. COP1 ran from $000000, COP1LC now "
         "reads $001100. "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CopperTraceModel model;
        model.Rebuild(c.copper, c.writes, registers);
        EXPECT_EQ(Texts(model), c.rows);
        EXPECT_EQ(model.MidFrame(), c.midFrame);
        EXPECT_EQ(model.Summary().rfind(c.summaryStart, 0), 0u) << model.Summary();
        if (!c.midFrame) {
            EXPECT_EQ(model.Summary(), "");
        }
    }
}

TEST(CopperTraceModel, CpuRowsCarryTheirPositionAndTheMarkerAndJumpsFindRows)
{
    CopperTraceModel model;
    model.Rebuild({Event(10, 20, 0x1000, 0x0180, 0x0F00), Event(20, 0, 0x1004, 0x0182, 0x00F0),
                   Event(30, 4, 0x1008, 0xFFFF, 0xFFFE)},
                  {Write(15, 7, 0x080, 0x0000, 0xF81234, false)}, CopperRegisters());
    ASSERT_EQ(model.Rows().size(), 4u);
    const auto& cpu = model.Rows()[1];
    EXPECT_EQ(cpu.kind, CopperTraceModel::kCpuWriteRow);
    EXPECT_EQ(cpu.label, "L0000D63##ctr1");
    EXPECT_EQ(cpu.words, "$0000");
    EXPECT_EQ(cpu.address, 0xF81234u);
    EXPECT_EQ(cpu.line, 15u);
    EXPECT_EQ(cpu.clock, 7u);
    EXPECT_EQ(model.FirstCpuWriteRow(), 1);
    const auto& colour = model.Rows()[0];
    EXPECT_TRUE(colour.isColor);
    EXPECT_FLOAT_EQ(colour.red, 1.0f);
    EXPECT_EQ(colour.label, "L00008FC##ctr0");

    const uint32_t first = model.Rows()[0].lref, second = model.Rows()[1].lref;
    EXPECT_EQ(model.MarkerRow(CopperTraceModel::kNone), -1);
    EXPECT_EQ(model.MarkerRow(first - 1), -1);
    EXPECT_EQ(model.MarkerRow(second), 1);
    EXPECT_EQ(model.MarkerRow(second + 1), 1);
    EXPECT_EQ(model.MarkerRow(0xFFFFFFF0), 3);
    EXPECT_EQ(model.RowForLRef(first - 1), -1);
    EXPECT_EQ(model.RowForLRef(first), 0);
    EXPECT_EQ(model.RowForLRef(second - 1), 0);
    EXPECT_EQ(model.RowForLRef(0xFFFFFFF0), 3);

    // The selection survives a rebuild, kept inside the rows.
    model.selected = 3;
    model.Rebuild({Event(10, 20, 0x1000, 0xFFFF, 0xFFFE)}, {}, CopperRegisters());
    EXPECT_EQ(model.selected, 0);
    // Clear drops the trace, not the selection.
    model.selected = 0;
    model.Clear();
    EXPECT_TRUE(model.Rows().empty());
    EXPECT_FALSE(model.MidFrame());
    EXPECT_EQ(model.FirstCpuWriteRow(), -1);
}

TEST(CopperTraceModel, OnlyWritesToTheListPointersAreTaken)
{
    std::vector<AmigaEmulator::RegWriteEvent> writes(6);
    const uint16_t offsets[] = {0x07E, 0x080, 0x085, 0x08A, 0x08C, 0x180};
    for (size_t i = 0; i < writes.size(); ++i) {
        writes[i].offset = offsets[i];
        writes[i].line = 2;
        writes[i].clock = static_cast<uint16_t>(i);
        writes[i].byCopper = i == 3;
        writes[i].pc = 0x100 + static_cast<uint32_t>(i);
    }
    const auto taken = CopperTraceModel::PointerWrites(writes);
    ASSERT_EQ(taken.size(), 3u);
    EXPECT_EQ(taken[0].reg, 0x080);
    EXPECT_EQ(taken[1].reg, 0x085);
    EXPECT_EQ(taken[2].reg, 0x08A);
    EXPECT_TRUE(taken[2].fromCopper);
    EXPECT_EQ(taken[2].lref, 2u * 228u + 3u);
    EXPECT_EQ(taken[2].address, 0x103u);
}

// The tooltip over a MOVE's register: each field of the value, too-wide and inverted fields left out.
TEST(BitfieldTooltip, AValueIsBrokenIntoItsFields)
{
    using Field = vsl::core::ChipsetRegisterDescriptions::BitField;
    const std::vector<Field> fields = {{15, 15, "HIRES", ""}, {14, 12, "BPU", ""}, {11, 11, "HAM", ""},
                                       {15, 0, "ALL", ""},    {16, 0, "WIDE", ""}, {2, 5, "BACKWARDS", ""}};
    const auto rows = vsl::ui::BitfieldTooltipRows(fields, 0x9200);
    std::vector<std::string> texts;
    for (const auto& row : rows)
        texts.push_back(row.bits + " " + row.value + " " + row.name + (row.nonZero ? "" : " (0)"));
    EXPECT_EQ(texts, (std::vector<std::string>{"15 1 HIRES", "14-12 001/$1 BPU", "11 0 HAM (0)",
                                               "15-0 1001001000000000/$9200 ALL"}));
}

}  // namespace
