// The Register Operations window's filters, rows and selection over a frame's register writes, with
// the register names of the shipped register file.

#include "ui/debugger/RegisterOpsModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vsl::core::RegWriteProfiler;
using vsl::ui::RegisterOpsModel;

namespace {

AmigaEmulator::RegWriteEvent RegWrite(uint16_t line, uint16_t offset, uint16_t value, bool copper)
{
    AmigaEmulator::RegWriteEvent e;
    e.line = line;
    e.clock = 20;
    e.offset = offset;
    e.value = value;
    e.byCopper = copper;
    e.pc = copper ? 0 : 0xFC1234;
    return e;
}

std::vector<int> Rows(RegisterOpsModel& model, const RegWriteProfiler& profiler)
{
    model.RebuildVisible(profiler.Records());
    return model.VisibleRows();
}

}  // namespace

TEST(RegisterOpsModel, FiltersByNameSourceChangeAndLineBand)
{
    RegWriteProfiler profiler;
    const std::vector<AmigaEmulator::RegWriteEvent> events = {
        RegWrite(10, 0x180, 0x0000, true),    // 0 COLOR00, first
        RegWrite(20, 0x180, 0x0000, true),    // 1 COLOR00, same value again
        RegWrite(30, 0x1BE, 0x0F00, false),   // 2 COLOR31 by the CPU
        RegWrite(100, 0x040, 0x09F0, true),   // 3 BLTCON0
        RegWrite(200, 0x181, 0x0123, true),   // 4 an odd offset: COLOR00's data
        RegWrite(250, 0x1FE, 0x0000, false),  // 5 NO-OP ($1FE), named in the file or not
    };
    profiler.UpdateFromEvents(events.data(), int(events.size()));
    RegisterOpsModel model(std::string(VSL_SOURCE_DIR) + "/assets/custom_registers.json");
    EXPECT_EQ(model.RegisterName(0x180), "COLOR00");
    EXPECT_EQ(model.RegisterName(0x181), "COLOR00");
    EXPECT_TRUE(model.Info(0x1BE).isColor);
    EXPECT_FALSE(model.Info(0x040).isColor);

    EXPECT_EQ(Rows(model, profiler), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    model.filterText = "col";
    EXPECT_EQ(Rows(model, profiler), (std::vector<int>{0, 1, 2, 4}));
    model.sourceFilter = 2;
    EXPECT_EQ(Rows(model, profiler), (std::vector<int>{0, 1, 4}));
    model.changedOnly = true;  // the same value written again is hidden; a first write always shows
    EXPECT_EQ(Rows(model, profiler), (std::vector<int>{0, 4}));
    model.filterText.clear();
    model.sourceFilter = 1;
    model.changedOnly = false;
    EXPECT_EQ(Rows(model, profiler), (std::vector<int>{2, 5}));
    // A band from line 200 down to line 100 is raised to 200..200.
    model.sourceFilter = 0;
    model.lineFrom = 200;
    model.lineTo = 100;
    model.ClampLineBand();
    EXPECT_EQ(model.lineTo, 200);
    EXPECT_EQ(Rows(model, profiler), (std::vector<int>{4}));
    // A file that cannot be read names nothing: every register is "-", and "-" finds them all.
    RegisterOpsModel unnamed("/nonexistent/custom_registers.json");
    EXPECT_EQ(unnamed.RegisterName(0x180), "-");
    unnamed.filterText = "-";
    EXPECT_EQ(Rows(unnamed, profiler).size(), events.size());
}

TEST(RegisterOpsModel, ABeamPositionSelectsTheLastWriteAtOrBeforeIt)
{
    RegWriteProfiler profiler;
    const std::vector<AmigaEmulator::RegWriteEvent> events = {
        RegWrite(10, 0x180, 1, true), RegWrite(20, 0x182, 2, true), RegWrite(30, 0x184, 3, true)};
    profiler.UpdateFromEvents(events.data(), int(events.size()));
    RegisterOpsModel model("/nonexistent");
    model.RebuildVisible(profiler.Records());
    const auto lref = [](int line) { return uint32_t(line * 228 + 20); };
    const struct {
        uint32_t at;
        int row;
    } cases[] = {{0, 0}, {lref(10), 0}, {lref(15), 0}, {lref(20), 1}, {lref(29), 1}, {lref(300), 2}};
    for (const auto& c : cases) {
        model.SetHighlightLRef(profiler.Records(), c.at);
        EXPECT_EQ(model.selectedRow, c.row) << c.at;
    }
    // Filtering down to fewer rows than the selected index drops the selection.
    model.filterText = "nothing";
    model.RebuildVisible(profiler.Records());
    EXPECT_EQ(model.selectedRow, -1);
    model.SetHighlightLRef(profiler.Records(), lref(20));
    EXPECT_EQ(model.selectedRow, -1);
}
