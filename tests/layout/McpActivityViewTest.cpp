// The MCP activity window in real frames: a quiet first show, the Clear button clears the log
// (pressed through injected input), and its identity is the one the window table names.

#include "ui/layout/McpActivityView.h"
#include "ui/layout/UiInputInjector.h"
#include "ui/layout/UiIntrospection.h"

#include "HeadlessUi.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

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

TEST(McpActivityView, AutoScrollFollowsNewRowsWhileTheListIsAtItsEnd)
{
    vsl::test::HeadlessUi ui;
    std::deque<McpActivityEntry> log;
    vsl::ui::McpActivityView view({[&] { return &log; }, [&] { log.clear(); }}, true);
    auto frame = [&] { ui.Frame([&] { view.Draw(); }); };
    frame();
    for (int call = 0; call < 200; ++call) {
        log.push_back({"10:00:00", "get_status", "{}", std::string(300, 'x'), 0.1, true});
        if (call % 20 == 0) frame();
    }
    for (int i = 0; i < 4; ++i) frame();
    const ImGuiWindow* window = vsl::ui::FindWindowByIdentity(vsl::ui::McpActivityView::kIdentity);
    ASSERT_NE(window, nullptr);
    const ImGuiWindow* table = nullptr;
    for (const ImGuiWindow* child : window->DC.ChildWindows)
        if (std::string(child->Name).find("mcp_activity") != std::string::npos) table = child;
    ASSERT_NE(table, nullptr);
    EXPECT_GT(table->ScrollMax.y, 0.0f);
    EXPECT_GE(table->Scroll.y, table->ScrollMax.y - 1.0f) << table->Scroll.y << " of " << table->ScrollMax.y;

    // Scrolled back by the user, the list stays where it was while calls come in.
    ImGui::SetScrollY(const_cast<ImGuiWindow*>(table), 0.0f);
    frame();
    for (int call = 0; call < 20; ++call) log.push_back({"10:00:01", "pause", "{}", "{}", 0.1, true});
    for (int i = 0; i < 3; ++i) frame();
    EXPECT_EQ(table->Scroll.y, 0.0f);
}

// Most tools answer within a millisecond: the "ms" column shows tenths below ten milliseconds, so
// such calls do not all read 0; longer ones show whole milliseconds. What the window drew last is
// what its description names.
TEST(McpActivityView, TheMillisecondsColumnShowsTenthsOfQuickCalls)
{
    const struct {
        double ms;
        const char* shown;
    } cases[] = {{0.0, "0.0"},  {0.04, "0.0"}, {0.4, "0.4"},    {1.25, "1.2"},
                 {9.94, "9.9"}, {12.4, "12"},  {1500.6, "1501"}};
    for (const auto& c : cases) EXPECT_EQ(vsl::ui::McpActivityView::DurationText(c.ms), c.shown) << c.ms;

    vsl::test::HeadlessUi ui;
    std::deque<McpActivityEntry> log{{"10:00:01", "list_windows", "{}", "[]", 0.37, true}};
    vsl::ui::McpActivityView view({[&] { return &log; }, [&] { log.clear(); }}, true);
    ui.Frames(2, [&] { view.Draw(); });
    EXPECT_EQ(view.Describe(), "rows\t1\nlast\tlist_windows\nms\t0.4\n");
}
