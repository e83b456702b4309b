// The Frame Scrubber's heat measures over a hand-made frame: each mode reads its per-line table, the
// headroom is what the busy slots leave of a line's 228 (none on a line with 228 or more busy), and
// lines past the tables read 0.

#include "core/debug/FrameActivity.h"
#include "ui/debugger/DebuggerFrameScrubberView.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using vsl::AmigaEmulator;
using vsl::core::FrameActivity;

TEST(FrameScrubberHeatTest, EachModeReadsItsLineMeasure)
{
    FrameActivity activity;
    // Line 0: 3 bitplane, 2 copper, 1 blitter and 4 sprite slots of 228; line 1: every slot busy.
    std::vector<AmigaEmulator::DmaSlotRecord> slots(2 * 228);
    const int kinds[] = {6, 6, 6, 3, 3, 5, 7, 7, 7, 7};
    for (size_t i = 0; i < std::size(kinds); ++i) slots[i].channel = static_cast<uint16_t>(kinds[i]);
    for (size_t i = 228; i < slots.size(); ++i) slots[i].channel = 2;
    activity.SetDmaSlots(slots, 228, 2);
    AmigaEmulator::CpuTraceEntry nop;
    nop.length = 2;
    nop.bytes = {0x4E, 0x71};
    std::vector<AmigaEmulator::CpuTraceEntry> trace(3, nop);
    trace[1].clock = 4;
    trace[1].pc = 2;
    trace[2].clock = 8;
    trace[2].pc = 0x40;  // after a jump: the second instruction's branch was taken
    activity.SetCpuTrace(trace.data(), 3);

    vsl::ui::DebuggerFrameScrubberView view(nullptr, &activity);
    struct Case {
        int mode, line;
        uint32_t value;
    } cases[] = {{0, 0, 3}, {1, 0, 8}, {2, 0, 16},  {3, 0, 1}, {4, 0, 10},  {5, 0, 218}, {6, 0, 3}, {7, 0, 2},
                 {8, 0, 1}, {9, 0, 4}, {4, 1, 228}, {5, 1, 0}, {0, 320, 0}, {0, -1, 0},  {10, 0, 0}};
    for (const Case& c : cases) EXPECT_EQ(view.HeatLineValue(c.mode, c.line), c.value) << c.mode << " " << c.line;
}

TEST(FrameScrubberHeatTest, UnpinningMovesNeitherPlayheadNorView)
{
    FrameActivity activity;
    vsl::ui::DebuggerFrameScrubberView view(nullptr, &activity);
    view.SetPlayhead(5000);
    view.Axis().Place(0.0f, 1000.0f);
    view.Axis().ZoomAt(500.0f, true);
    const float start = view.Axis().ViewStart();
    view.PinBlit(1234);
    view.PinBlit(vsl::ui::DebuggerFrameScrubberView::kNone);
    EXPECT_EQ(view.PinnedBlit(), vsl::ui::DebuggerFrameScrubberView::kNone);
    EXPECT_EQ(view.Playhead(), 5000u);
    EXPECT_EQ(view.Axis().ViewStart(), start);
    // Past the frame the playhead stops at its end.
    view.SetPlayhead(100000);
    EXPECT_EQ(view.Playhead(), FrameActivity::kFrameLRefs);
}

}  // namespace
