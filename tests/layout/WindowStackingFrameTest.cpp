// Companion windows kept over the window they are watched beside, in real ImGui frames with a real
// click of the mouse: a click into the base brings it forward and gives it the focus; the companions
// it covered are drawn right over it again, in their own order, while the base keeps the focus and a
// window the user had raised over everything stays there. A companion not drawn is left alone.

#include "ui/layout/WindowStacking.h"

#include "HeadlessUi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vsl::ui::WindowStacking;

class WindowStackingFrames : public testing::Test {
protected:
    static ImGuiWindow* Window(const char* name) { return ImGui::FindWindowByName(name); }

    // The windows of the test, back to front.
    static std::vector<std::string> Order()
    {
        std::vector<std::string> names;
        for (ImGuiWindow* window : GImGui->Windows)
            for (const char* name : {"Machine", "Grid", "Control", "Memory", "Music"})
                if (std::string(window->Name) == name) names.push_back(name);
        return names;
    }

    // One frame drawing the windows named (the machine first, as the program does), then the
    // companions kept over it; the mouse's left button is down at a point, or up.
    void Frame(const std::vector<const char*>& drawn, bool keep, ImVec2 mouse = ImVec2(-1, -1), bool down = false)
    {
        ui.Frame(
            [&] {
                for (const char* name : drawn) {
                    const std::string text = name;
                    const ImVec2 place = text == "Machine"   ? ImVec2(0, 0)
                                         : text == "Grid"    ? ImVec2(300, 20)
                                         : text == "Control" ? ImVec2(320, 200)
                                         : text == "Music"   ? ImVec2(340, 300)
                                                             : ImVec2(800, 0);
                    ImGui::SetNextWindowPos(place, ImGuiCond_Always);
                    ImGui::SetNextWindowSize(ImVec2(text == "Machine" ? 600 : 300, 300), ImGuiCond_Always);
                    ImGui::Begin(name);
                    ImGui::End();
                }
                if (keep)
                    WindowStacking::KeepOver(Window("Machine"), {Window("Control"), Window("Grid"), Window("Music")});
            },
            [&] {
                ImGui::GetIO().MousePos = mouse;
                ImGui::GetIO().MouseDown[0] = down;
            });
    }
    // A click: the button down over a frame, then up over another.
    void Click(const std::vector<const char*>& drawn, bool keep, ImVec2 at)
    {
        Frame(drawn, keep, at, true);
        Frame(drawn, keep, at, false);
    }

    vsl::test::HeadlessUi ui;
};

TEST_F(WindowStackingFrames, AClickIntoTheBaseLeavesItsCompanionsOverItAndTheFocusOnIt)
{
    const std::vector<const char*> all = {"Machine", "Grid", "Control", "Memory"};
    Frame(all, false);
    Frame(all, false);
    ASSERT_EQ(Order(), (std::vector<std::string>{"Machine", "Grid", "Control", "Memory"}));

    // Without the keeping, a click into the machine's window puts it over its companions.
    Click(all, false, ImVec2(50, 150));
    EXPECT_EQ(Order(), (std::vector<std::string>{"Grid", "Control", "Memory", "Machine"}));

    // Kept: the next frame puts them back right over it, in their order, under nothing new; the
    // machine keeps the focus.
    Frame(all, true);
    EXPECT_EQ(Order(), (std::vector<std::string>{"Memory", "Machine", "Grid", "Control"}));
    EXPECT_EQ(GImGui->NavWindow, Window("Machine"));
    // A click into the grid and then into the machine: the grid is over the machine at the end.
    Click(all, true, ImVec2(500, 100));
    EXPECT_EQ(GImGui->NavWindow, Window("Grid"));
    Click(all, true, ImVec2(50, 150));
    Frame(all, true);
    EXPECT_EQ(GImGui->NavWindow, Window("Machine"));
    EXPECT_EQ(Order(), (std::vector<std::string>{"Memory", "Machine", "Control", "Grid"}));

    // A window the user raises over everything stays there; companions already over the base move not.
    Click(all, true, ImVec2(1000, 100));
    Frame(all, true);
    EXPECT_EQ(GImGui->NavWindow, Window("Memory"));
    EXPECT_EQ(Order(), (std::vector<std::string>{"Machine", "Control", "Grid", "Memory"}));

    // A companion that is not drawn (closed, or shown as a panel's tab) keeps its place.
    Frame({"Machine", "Grid", "Control", "Memory", "Music"}, true);
    const std::vector<const char*> withoutGrid = {"Machine", "Control", "Memory", "Music"};
    Click(withoutGrid, true, ImVec2(50, 150));
    Frame(withoutGrid, true);
    EXPECT_EQ(Order(), (std::vector<std::string>{"Grid", "Memory", "Machine", "Control", "Music"}));
}

}  // namespace
