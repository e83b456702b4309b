// The MCP activity window in real frames: a quiet first show, the Clear button clears the log
// (pressed through injected input), and its identity is the one the window table names.

#include "ui/layout/McpActivityView.h"
#include "ui/layout/UiInputInjector.h"
#include "ui/layout/UiIntrospection.h"

#include "HeadlessUi.h"

#include <gtest/gtest.h>

namespace {

using vsl::core::McpActivityEntry;

TEST(McpActivityView, ShowsQuietlyAndItsClearButtonEmptiesTheLog)
{
    vsl::test::HeadlessUi ui;
    std::deque<McpActivityEntry> log{{"10:00:01", "list_windows", "{}", "[]", 1.5, true},
                                     {"10:00:02", "dock_window", "{}", "unknown window: 'X'", 0.4, false}};
    int clears = 0;
    vsl::ui::McpActivityView view({[&] { return &log; },
                                   [&] {
                                       ++clears;
                                       log.clear();
                                   }},
                                  true);
    vsl::ui::UiInputInjector injector;
    auto frame = [&] {
        ui.Frame(
            [&] {
                ImGui::Begin("Editor");
                ImGui::End();
                view.Draw();
            },
            [&] { injector.Apply(); });
    };
    ui.Frame([] {
        ImGui::Begin("Editor");
        ImGui::End();
    });
    ImGui::FocusWindow(vsl::ui::FindWindowByIdentity("Editor"));
    frame();
    frame();
    const ImGuiWindow* window = vsl::ui::FindWindowByIdentity(vsl::ui::McpActivityView::kIdentity);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(vsl::ui::ImGuiIdTail(window->Name), "McpActivity");
    EXPECT_EQ(ImGui::GetCurrentContext()->NavWindow->Name, std::string("Editor"));  // focus stayed

    // The Clear button is the first item of the window body.
    const ImVec2 clear(window->Pos.x + window->WindowPadding.x + 10,
                       window->Pos.y + window->TitleBarHeight() + window->WindowPadding.y + 5);
    vsl::core::UiInputEvent click;
    click.kind = vsl::core::UiInputEvent::kClick;
    click.x = clear.x;
    click.y = clear.y;
    injector.Push(click);
    for (int i = 0; i < 4; ++i) {
        frame();
    }
    EXPECT_EQ(clears, 1);
    EXPECT_TRUE(log.empty());

    view.Close();
    frame();
    frame();
    EXPECT_FALSE(vsl::ui::FindWindowByIdentity("McpActivity")->WasActive);
}

}  // namespace
