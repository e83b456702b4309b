// Where windows go without a layout saying so, in real ImGui frames: when the main area is resized
// every window lying in it keeps its share of it.

#include "ui/layout/MainAreaFollower.h"
#include "ui/shell/RootWindow.h"

#include "HeadlessUi.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

namespace {

using vsl::ui::MainAreaFollower;

// ImVec2 has no comparison of its own.
std::pair<float, float> Xy(const ImVec2& v)
{
    return {v.x, v.y};
}

class WindowPlacementFrames : public testing::Test {
protected:
    static ImGuiWindow* Window(const std::string& name) { return ImGui::FindWindowByName(name.c_str()); }

    vsl::test::HeadlessUi ui;
};

TEST(MainAreaFollower, AWindowKeepsItsShareOfAResizedMainAreaAndOneOffTheAreaStays)
{
    const MainAreaFollower::Rect before{ImVec2(0, 70), ImVec2(1280, 650)};
    const MainAreaFollower::Rect after{ImVec2(0, 70), ImVec2(1920, 1010)};
    struct Case {
        MainAreaFollower::Rect window;
        bool follows;
        MainAreaFollower::Rect expected;
    } cases[] = {
        {{ImVec2(0, 70), ImVec2(384, 650)}, true, {ImVec2(0, 70), ImVec2(576, 1010)}},       // the panel
        {{ImVec2(384, 70), ImVec2(896, 650)}, true, {ImVec2(576, 70), ImVec2(1344, 1010)}},  // beside it
        {{ImVec2(640, 395), ImVec2(320, 200)}, true, {ImVec2(960, 575), ImVec2(480, 311)}},  // a floating one
        {{ImVec2(1100, 600), ImVec2(400, 300)},
         true,
         {ImVec2(1320, 614), ImVec2(600, 466)}},             // reaching past it: back in
        {{ImVec2(1300, 100), ImVec2(400, 300)}, false, {}},  // beyond it
        {{ImVec2(-200, 100), ImVec2(300, 200)}, false, {}},  // dragged off it
    };
    for (const Case& c : cases) {
        const auto scaled = MainAreaFollower::Scaled(c.window, before, after);
        ASSERT_EQ(scaled.has_value(), c.follows) << c.window.pos.x << "," << c.window.pos.y;
        if (!scaled) continue;
        EXPECT_EQ(Xy(scaled->pos), Xy(c.expected.pos)) << c.window.pos.x << "," << c.window.pos.y;
        EXPECT_EQ(Xy(scaled->size), Xy(c.expected.size)) << c.window.pos.x << "," << c.window.pos.y;
    }
    EXPECT_FALSE(MainAreaFollower::Scaled({ImVec2(0, 70), ImVec2(10, 10)}, {ImVec2(0, 0), ImVec2(0, 0)}, after));
}

TEST_F(WindowPlacementFrames, ResizingTheDisplayMovesTheWindowsOfTheMainAreaWithIt)
{
    MainAreaFollower follower;
    const auto frame = [&] {
        follower.Follow();
        ImGui::SetNextWindowPos(ImVec2(0, 0), ImGuiCond_FirstUseEver);
        ImGui::SetNextWindowSize(ImVec2(384, 720), ImGuiCond_FirstUseEver);
        vsl::ui::BeginRootWindow("Documents");
        ImGui::End();
        ImGui::SetNextWindowPos(ImVec2(384, 0), ImGuiCond_FirstUseEver);
        ImGui::SetNextWindowSize(ImVec2(896, 720), ImGuiCond_FirstUseEver);
        vsl::ui::BeginRootWindow("Amiga Emulator");
        ImGui::End();
    };
    ui.Frames(2, frame);
    ImGui::GetIO().DisplaySize = ImVec2(1920, 1080);
    ui.Frames(2, frame);
    EXPECT_EQ(Xy(Window("Documents")->Pos), Xy(ImVec2(0, 0)));
    EXPECT_EQ(Xy(Window("Documents")->Size), Xy(ImVec2(576, 1080)));
    EXPECT_EQ(Xy(Window("Amiga Emulator")->Pos), Xy(ImVec2(576, 0)));
    EXPECT_EQ(Xy(Window("Amiga Emulator")->Size), Xy(ImVec2(1344, 1080)));
}

}  // namespace
