// The debugger's container without a machine or a frame: every debugger window counts as open (its
// own and those the program owns), so the frame history is armed whichever one the user looks at,
// and a stopped machine clears the windows the program gave it. A beam position chosen in any window
// (through the callback that window calls) moves every other one: the scrubber's playhead, the
// Copper window's trace marker, the Register Operations row at that time, the Display crosshair; the
// scrubber's hover marks the Disassembly row; a break's stop bounds the playhead.

#include "ui/debugger/DebuggerView.h"

#include "core/debug/BreakpointRegistry.h"
#include "core/debug/FrameActivity.h"
#include "core/debug/RegWriteProfiler.h"
#include "ui/debugger/DebuggerCopperView.h"
#include "ui/debugger/DebuggerDisassemblyView.h"
#include "ui/debugger/DebuggerFrameScrubberView.h"
#include "ui/debugger/DebuggerTrainerView.h"
#include "ui/debugger/RegisterOpsView.h"
#include "ui/shell/ViewRegistry.h"

#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(DebuggerView, EveryDebuggerWindowCountsAsOpen)
{
    vsl::ui::ViewRegistry views;
    vsl::core::BreakpointRegistry breakpoints;
    vsl::ui::DebuggerView debugger(nullptr, views, breakpoints, nullptr, nullptr);
    debugger.AddProfileWindows(nullptr, nullptr);
    vsl::ui::DebuggerTrainerView trainer(nullptr, {});
    debugger.AddOtherWindows({&trainer, nullptr});
    int cleared = 0;
    debugger.AddClearHook([&cleared] { ++cleared; });
    EXPECT_FALSE(debugger.IsAnyWindowOpen());

    for (const char* name : {"CPU", "Disassembly", "Profile", "Call Stack"}) {
        vsl::ui::View* view = views.FindByName(name);
        ASSERT_NE(view, nullptr) << name;
        view->Open();
        EXPECT_TRUE(debugger.IsAnyWindowOpen()) << name << " alone is open";
        view->Close();
        EXPECT_FALSE(debugger.IsAnyWindowOpen()) << name;
    }
    trainer.Open();
    EXPECT_TRUE(debugger.IsAnyWindowOpen()) << "a window the program owns";
    trainer.Close();

    debugger.Clear();
    EXPECT_EQ(cleared, 1);
}

TEST(DebuggerView, ABeamPositionChosenInOneWindowMovesEveryOther)
{
    using Source = vsl::core::BeamPositionService::Source;
    vsl::ui::ViewRegistry views;
    vsl::core::BreakpointRegistry breakpoints;
    vsl::ui::DebuggerView debugger(nullptr, views, breakpoints, nullptr, nullptr);
    debugger.AddChipsetWindows(nullptr, nullptr, nullptr);
    vsl::core::FrameActivity activity;
    vsl::core::RegWriteProfiler writes;
    // Three register writes at lines 40, 80 and 120.
    vsl::AmigaEmulator::RegWriteEvent events[3];
    for (int i = 0; i < 3; ++i) {
        events[i].line = static_cast<uint16_t>(40 * (i + 1));
        events[i].offset = 0x180;
        events[i].value = static_cast<uint16_t>(i);
    }
    writes.UpdateFromEvents(events, 3);
    debugger.AddRegisterOpsWindow(&writes, nullptr, nullptr, nullptr);
    vsl::ui::DebuggerFrameScrubberView& scrubber = debugger.AddFrameScrubber(nullptr, &activity, nullptr);
    auto* copper = dynamic_cast<vsl::ui::DebuggerCopperView*>(views.FindByName("Copper"));
    auto* registerOps = dynamic_cast<vsl::ui::RegisterOpsView*>(views.FindByName("Register Operations"));
    ASSERT_NE(copper, nullptr);
    ASSERT_NE(registerOps, nullptr);
    vsl::ui::DebuggerDisassemblyView& disassembly = debugger.Disassembly();

    // Each source as its window reports a pick.
    const struct {
        const char* source;
        std::function<void(uint32_t)> pick;
        bool movesCopper;
    } sources[] = {
        // The scrubber moves its own playhead, then tells.
        {"scrubber playhead",
         [&](uint32_t l) {
             scrubber.SetPlayhead(l);
             scrubber.onScrub(l);
         },
         true},
        {"Copper trace row", [&](uint32_t l) { copper->onTraceSelect(l); }, false},
        {"Disassembly trace row", [&](uint32_t l) { disassembly.onTraceLRef(l); }, true},
        {"raster click", [&](uint32_t l) { debugger.BeamPositions().JumpTo(l, Source::Picture); }, true},
        {"program", [&](uint32_t l) { debugger.JumpToLRef(l); }, true},
    };
    uint32_t lref = 85 * 228 + 17;
    for (const auto& s : sources) {
        lref += 228;
        copper->traceMarkerLRef = vsl::ui::CopperTraceModel::kNone;
        s.pick(lref);
        EXPECT_EQ(scrubber.Playhead(), lref) << s.source;
        if (s.movesCopper) {
            EXPECT_EQ(copper->traceMarkerLRef, lref) << s.source;
        }
        // The write at line 80 is the last one at or before lines 86 to 90.
        EXPECT_EQ(registerOps->Model().selectedRow, 1) << s.source;
    }
    // A Copper row also marks its instruction in the scrubber's lanes.
    EXPECT_EQ(debugger.BeamPositions().Current().highlightedCopper, 85u * 228 + 17 + 2 * 228);

    // Hovering a CPU slot in the scrubber tints that instruction's Disassembly row, until it leaves.
    scrubber.onCpuSlotHover(4321);
    EXPECT_EQ(disassembly.traceHighlightLRef, 4321);
    scrubber.onCpuSlotHover(vsl::ui::DebuggerFrameScrubberView::kNone);
    EXPECT_EQ(disassembly.traceHighlightLRef, -1);

    // A break stopped the machine at line 100: the playhead goes back onto the stop and no pick
    // moves it past.
    const uint32_t stop = 100 * 228 + 30;
    debugger.JumpToLRef(150 * 228);
    debugger.BeamPositions().SetStop(true, stop);
    EXPECT_EQ(scrubber.Playhead(), stop);
    disassembly.onTraceLRef(200 * 228);
    EXPECT_EQ(scrubber.Playhead(), stop);
    EXPECT_EQ(copper->traceMarkerLRef, stop);
    scrubber.SetPlayhead(300 * 228);
    EXPECT_EQ(scrubber.Playhead(), stop) << "the scrubber's own playhead past the stop";
    debugger.BeamPositions().SetStop(false, 0);
    scrubber.SetPlayhead(300 * 228);
    EXPECT_EQ(scrubber.Playhead(), 300u * 228);
}

}  // namespace
