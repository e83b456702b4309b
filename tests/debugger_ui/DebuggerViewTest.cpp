// The debugger's container without a machine or a frame: every debugger window counts as open (its
// own and those the program owns), so the frame history is armed whichever one the user looks at,
// and a stopped machine clears the windows the program gave it.

#include "ui/debugger/DebuggerView.h"

#include "core/debug/BreakpointRegistry.h"
#include "ui/debugger/DebuggerTrainerView.h"
#include "ui/shell/ViewRegistry.h"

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

}  // namespace
