// The Breakpoints window's list drawn in a frame without a machine: a PC breakpoint names its source
// file and line (the base name of the path the debug information gives), a watchpoint on a custom-chip
// register names the register, and a breakpoint without a source line names none.

#include "core/debug/BreakpointRegistry.h"
#include "tests/shell/HeadlessImGui.h"
#include "ui/debugger/DebuggerBreakpointsView.h"

#include <gtest/gtest.h>

#include <string>

TEST(BreakpointsListView, RowsNameTheirSourceLineAndTheirRegister)
{
    vsl::test::HeadlessImGui imgui;
    vsl::core::BreakpointRegistry registry;
    ASSERT_TRUE(registry.ExecuteAdd("1000", "PC", 2, "CPU", false, 0, ""));
    ASSERT_TRUE(registry.ExecuteAdd("2000", "PC", 2, "CPU", false, 0, ""));
    ASSERT_TRUE(registry.ExecuteAdd("DFF096", "Write", 2, "CPU", false, 0, ""));  // DMACON, typed as an address
    vsl::ui::DebuggerBreakpointsView view(nullptr, &registry);
    view.SetSourceLineAt([](uint32_t pc) -> std::optional<vsl::core::SourceLocation> {
        if (pc == 0x1000) return vsl::core::SourceLocation{"/home/me/demo/src/main.c", 42};
        return std::nullopt;
    });
    view.Open();
    for (int frame = 0; frame < 2; ++frame) {
        imgui.Frame([&] {
            ImGui::SetNextWindowSize(ImVec2(700, 500));
            ImGui::Begin("breakpoints");
            view.DrawContents();
            ImGui::End();
        });
    }
    const std::string drawn = view.Describe();
    EXPECT_NE(drawn.find("source\t00001000\tmain.c:42\n"), std::string::npos) << drawn;
    EXPECT_EQ(drawn.find("source\t00002000"), std::string::npos) << drawn;
    EXPECT_NE(drawn.find("register\t00DFF096\tDMACON\n"), std::string::npos) << drawn;
    EXPECT_EQ(drawn.find("register\t00001000"), std::string::npos) << "a PC breakpoint names no register";
}
