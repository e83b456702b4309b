// Dock requests against real windows: the refusals tools see, and placements that really move
// windows or put them into panels.

#include "ui/layout/DockRequests.h"

#include "HeadlessUi.h"
#include "ui/layout/PanelManager.h"
#include "ui/layout/UiIntrospection.h"

#include <gtest/gtest.h>

namespace {

using vsl::core::UiDockRequest;
using vsl::ui::PanelDocking;
using vsl::ui::PanelView;

// A request goes in through Apply, Frame draws the windows once, and RectOf then reads where ImGui
// has put them. Dock membership changes at once, so IsDocked and PanelOf can be asked straight
// after Apply, while a moved window's rectangle is current only after the next Frame. The drawing
// code asks the same docking object that the requests change.
class DockRequests : public testing::Test {
protected:
    DockRequests()
    {
        documents.docking = &docking;
        // The rows point at the open flags below, so they are tied to this fixture object.
        rows = {{"Block", &blockOpen, "Disk", "", "Block", true, false},
                {"Log", &logOpen, "", "", "Log", true, false},
                {"Perf Overlay", &perfOpen, "Performance", "", "", false, false}};
    }

    void Frame()
    {
        ui.Frame([&] {
            if (!docking.IsDocked("Block")) {
                // FirstUseEver applies only while the window has no stored place. Without it each
                // frame would set the window back and undo the move a request made.
                ImGui::SetNextWindowPos(ImVec2(10, 10), ImGuiCond_FirstUseEver);
                ImGui::SetNextWindowSize(ImVec2(200, 100), ImGuiCond_FirstUseEver);
                ImGui::Begin("Block");
                ImGui::End();
            }
            if (!docking.IsDocked("Log")) {
                ImGui::SetNextWindowPos(ImVec2(600, 300), ImGuiCond_FirstUseEver);
                ImGui::SetNextWindowSize(ImVec2(400, 200), ImGuiCond_FirstUseEver);
                ImGui::Begin("Log###Log");
                ImGui::End();
            }
            documents.Draw();
            panels.DrawPanels();
        });
    }

    bool Apply(const UiDockRequest& request, bool settling = false)
    {
        error.clear();
        return vsl::ui::ApplyDockRequest(request, vsl::ui::MakeUiSources(rows, &panels, &documents, &docking, settling),
                                         error);
    }

    ImVec4 RectOf(const std::string& identity)
    {
        const ImGuiWindow* w = vsl::ui::FindWindowByIdentity(identity);
        // Position in x and y, size in z and w. A window that is not found gives -1 throughout,
        // which no real size can be.
        return w ? ImVec4(w->Pos.x, w->Pos.y, w->Size.x, w->Size.y) : ImVec4(-1, -1, -1, -1);
    }

    static UiDockRequest Request(const std::string& window, int32_t target, const std::string& targetName = {},
                                 int32_t direction = UiDockRequest::kTab, float ratio = 0.5f)
    {
        // x, y, width and height keep their defaults, which a float request takes as nothing
        // given.
        UiDockRequest r;
        r.window = window;
        r.target = target;
        r.targetName = targetName;
        r.direction = direction;
        r.ratio = ratio;
        return r;
    }

    // Declared first, so the ImGui context is there before the other members are built and goes
    // after them.
    vsl::test::HeadlessUi ui;
    PanelDocking docking;
    PanelView documents = PanelView::MakeDocumentsPanel();
    vsl::ui::PanelManager panels{&docking};
    std::vector<vsl::ui::WindowState> rows;
    bool blockOpen = true;
    bool logOpen = true;
    bool perfOpen = false;
    std::string error;
};

struct RefusalCase {
    const char* label;
    UiDockRequest request;
    bool settling;
    const char* error;
};

TEST_F(DockRequests, RefusalsCarryTheirTextsAndChangeNothing)
{
    panels.Create("Hidden");
    // Closed before the first frame, so the panel is known by name but has never been drawn and
    // has no host to dock into.
    panels.panels.back()->open = false;
    Frame();
    Frame();
    // The first case would also fail as an unknown window; that it reports settling shows which
    // check wins. Hidden and Ghost differ as window targets: one is known but not docked, the
    // other is not known at all.
    const RefusalCase cases[] = {
        {"settling first", Request("Ghost", UiDockRequest::kMain), true,
         "a workspace layout is still settling; retry in a moment"},
        {"unknown", Request("Ghost", UiDockRequest::kMain), false,
         "unknown window: 'Ghost' (call list_windows for the addressable names)"},
        {"overlay", Request("Perf Overlay", UiDockRequest::kFloat), false,
         "'Perf Overlay' is a draw-list overlay drawn into the emulator window, not a window of its own; "
         "address the Amiga Emulator window instead"},
        {"unknown panel", Request("Block", UiDockRequest::kPanel, "Nope"), false, "unknown panel: 'Nope'"},
        {"closed panel", Request("Block", UiDockRequest::kPanel, "Hidden"), false,
         "panel 'Hidden' has no DockSpace host yet (it is a hidden tab); open or focus it first"},
        {"target not live", Request("Block", UiDockRequest::kWindow, "Hidden"), false,
         "target window 'Hidden' is not docked; dock it first or use target 'main'/'panel'"},
        {"target unknown", Request("Block", UiDockRequest::kWindow, "Ghost"), false,
         "unknown window: 'Ghost' (call list_windows for the addressable names)"},
        {"panel into panel", Request("Documents", UiDockRequest::kPanel, "Documents"), false,
         "'Documents' is a panel; panels do not go inside panels"},
    };
    const ImVec4 before = RectOf("Block");
    for (const RefusalCase& c : cases) {
        EXPECT_FALSE(Apply(c.request, c.settling)) << c.label;
        EXPECT_EQ(error, c.error) << c.label;
    }
    Frame();
    EXPECT_EQ(RectOf("Block").x, before.x);
    EXPECT_FALSE(docking.IsDocked("Block"));
}

TEST_F(DockRequests, FloatMovesAndResizesOnlyWhatIsGiven)
{
    Frame();
    UiDockRequest r = Request("Block", UiDockRequest::kFloat);
    r.x = 100;
    r.y = 120;
    ASSERT_TRUE(Apply(r)) << error;
    Frame();
    EXPECT_EQ(RectOf("Block").x, 100);
    EXPECT_EQ(RectOf("Block").z, 200);  // width 0: size unchanged
    r = Request("Block", UiDockRequest::kFloat);
    r.width = 320;
    r.height = 240;
    ASSERT_TRUE(Apply(r));
    Frame();
    EXPECT_EQ(RectOf("Block").x, 100);  // x and y 0: place unchanged
    EXPECT_EQ(RectOf("Block").z, 320);
    EXPECT_EQ(RectOf("Block").w, 240);
}

TEST_F(DockRequests, MainAreaAsATabOrAClampedSide)
{
    Frame();
    // As a tab, the window fills the whole main area, here the 1280 by 720 display that HeadlessUi
    // sets by default.
    ASSERT_TRUE(Apply(Request("Log", UiDockRequest::kMain)));
    Frame();
    EXPECT_EQ(RectOf("Log").x, 0);
    EXPECT_EQ(RectOf("Log").z, 1280);
    EXPECT_EQ(RectOf("Log").w, 720);
    ASSERT_TRUE(Apply(Request("Log", UiDockRequest::kMain, {}, UiDockRequest::kLeft, 0.01f)));
    Frame();
    EXPECT_EQ(RectOf("Log").z, 64);  // 0.05 of 1280
    // The ratio is held between 0.05 and 0.95. From 2.0 that gives 0.95 and a height of 684;
    // docked at the bottom, Log starts at 720 - 684 = 36.
    ASSERT_TRUE(Apply(Request("Log", UiDockRequest::kMain, {}, UiDockRequest::kDown, 2.0f)));
    Frame();
    EXPECT_EQ(RectOf("Log").w, 684);  // 0.95 of 720
    EXPECT_EQ(RectOf("Log").y, 36);
}

TEST_F(DockRequests, PanelsTakeWindowsAsTabsAndTheLastPanelOfANameWins)
{
    // Two panels of one name, told apart by id. The request below carries only the name, and the
    // panel restored last, 0x22, gets the window.
    panels.Restore("Twin", 0x11);
    panels.Restore("Twin", 0x22);
    Frame();
    Frame();
    ASSERT_TRUE(Apply(Request("Block", UiDockRequest::kPanel, "Twin"))) << error;
    EXPECT_EQ(docking.PanelOf("Block"), 0x22u);
    // Next to a docked window as a tab: into its panel.
    Frame();
    ASSERT_TRUE(Apply(Request("Log", UiDockRequest::kWindow, "Block"))) << error;
    EXPECT_EQ(docking.PanelOf("Log"), 0x22u);
    EXPECT_EQ(docking.Selected(0x22), "Log");
    // Float takes it out again.
    ASSERT_TRUE(Apply(Request("Log", UiDockRequest::kFloat)));
    EXPECT_FALSE(docking.IsDocked("Log"));
    // At a side of a panel: the panel keeps the rest of its rectangle.
    Frame();
    // Read before the request, which shrinks the panel. With ratio 0.5 upwards, Log takes the top
    // half and the panel starts half its old height lower.
    const ImVec4 panel = RectOf(vsl::ui::PanelWindowIdentity("Twin", 0x22));
    ASSERT_TRUE(Apply(Request("Log", UiDockRequest::kPanel, "Twin", UiDockRequest::kUp, 0.5f))) << error;
    Frame();
    EXPECT_FALSE(docking.IsDocked("Log"));
    EXPECT_EQ(RectOf("Log").y, panel.y);
    EXPECT_EQ(RectOf("Log").w, panel.w / 2);
    EXPECT_EQ(RectOf(vsl::ui::PanelWindowIdentity("Twin", 0x22)).y, panel.y + panel.w / 2);
}

TEST_F(DockRequests, BesideAFloatingWindowSplitsItsRectangle)
{
    Frame();
    Frame();
    // Log starts at x 600 and is 400 wide. Block gets a quarter of that, 100, on the right, so Log
    // keeps 300 and Block begins at 600 + 300 = 900, with Log's height of 200.
    ASSERT_TRUE(Apply(Request("Block", UiDockRequest::kWindow, "Log", UiDockRequest::kRight, 0.25f))) << error;
    Frame();
    EXPECT_EQ(RectOf("Log").x, 600);
    EXPECT_EQ(RectOf("Log").z, 300);
    EXPECT_EQ(RectOf("Block").x, 900);
    EXPECT_EQ(RectOf("Block").z, 100);
    EXPECT_EQ(RectOf("Block").w, 200);
    // As a tab beside a floating window: it takes the target's rectangle.
    ASSERT_TRUE(Apply(Request("Block", UiDockRequest::kWindow, "Log")));
    Frame();
    EXPECT_EQ(RectOf("Block").x, 600);
    // Log's width after the split, not its first 400.
    EXPECT_EQ(RectOf("Block").z, 300);
}

}  // namespace
