// A menu row's click on an open window, in real ImGui frames: a window another covers in part, a
// folded one and a panel's unselected tab are brought forward (on top, with the focus, unfolded, the
// tab selected); a window in front, or one never drawn, is left for the row to close.

#include "ui/layout/WindowFront.h"

#include "ui/layout/PanelDocking.h"
#include "ui/layout/PanelView.h"

#include "HeadlessUi.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vsl::ui::WindowFront;

class WindowFrontFrames : public testing::Test {
protected:
    static constexpr uint32_t kPanel = 7;

    void SetUp() override
    {
        docking.Join("Log", kPanel);
        docking.Join("Find", kPanel);
        sources.panels.push_back({"Tools", kPanel, nullptr, false});
        sources.docking = &docking;
    }
    // The name of the last window of the test drawn (the one in front).
    static std::string Front()
    {
        std::string front;
        for (const ImGuiWindow* window : GImGui->Windows)
            for (const char* name : {"Amiga", "CPU", "Tools"})
                if (std::string(window->Name).rfind(name, 0) == 0) front = name;
        return front;
    }
    static bool Focused(const char* name)
    {
        return GImGui->NavWindow != nullptr && std::string(GImGui->NavWindow->RootWindow->Name).rfind(name, 0) == 0;
    }
    // Draws the windows in this order, each at its own place: the CPU window overlaps the Amiga's, the
    // panel stands apart.
    void Frame(const std::vector<const char*>& drawn)
    {
        ui.Frame([&] {
            for (const char* name : drawn) {
                const std::string text = name;
                const bool panel = text == "Tools";
                ImGui::SetNextWindowPos(text == "Amiga" ? ImVec2(0, 0)
                                        : panel         ? ImVec2(900, 0)
                                                        : ImVec2(200, 100),
                                        ImGuiCond_Always);
                ImGui::SetNextWindowSize(text == "Amiga" ? ImVec2(700, 500) : ImVec2(300, 200), ImGuiCond_Once);
                const std::string title =
                    panel ? "Tools###" + vsl::ui::PanelWindowIdentity("Tools", kPanel) : text + "###" + text;
                ImGui::Begin(title.c_str());
                ImGui::End();
            }
        });
    }

    vsl::test::HeadlessUi ui;
    vsl::ui::PanelDocking docking;
    vsl::ui::UiSources sources;
};

TEST_F(WindowFrontFrames, HiddenWindowsComeForwardAndOnlyOneInFrontIsLeftToClose)
{
    // The Amiga's window drawn last, over the CPU window.
    const std::vector<const char*> drawn = {"CPU", "Tools", "Amiga"};
    Frame(drawn);
    Frame(drawn);
    ASSERT_EQ(Front(), "Amiga");
    EXPECT_TRUE(WindowFront::Covered(ImGui::FindWindowByName("###CPU")));
    EXPECT_FALSE(WindowFront::Covered(ImGui::FindWindowByName("###Amiga")));

    struct Case {
        const char* name;
        std::string identity;
        bool forward;
        const char* front;  // the window in front afterwards, when it came forward
    };
    const Case cases[] = {
        {"a window covered in part comes forward", "CPU", true, "CPU"},
        {"the same window, now in front, is left to its row", "CPU", false, nullptr},
        {"the window that was over it is now covered", "Amiga", true, "Amiga"},
        {"a panel's unselected tab is selected and its panel raised", "Log", true, "Tools"},
        {"the selected tab of a panel in front is left to its row", "Log", false, nullptr},
        {"a window never drawn is left to its row", "Trainer", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WindowFront::BringForwardIfHidden(sources, c.identity), c.forward);
        Frame(drawn);
        if (c.front != nullptr) {
            EXPECT_EQ(Front(), c.front);
            EXPECT_TRUE(Focused(c.front));
        }
    }
    EXPECT_EQ(docking.Selected(kPanel), "Log");

    // A folded window in front comes forward unfolded.
    ImGui::FindWindowByName("###Amiga")->Collapsed = true;
    Frame(drawn);
    EXPECT_TRUE(WindowFront::BringForwardIfHidden(sources, "Amiga"));
    Frame(drawn);
    EXPECT_FALSE(ImGui::FindWindowByName("###Amiga")->Collapsed);
    EXPECT_FALSE(WindowFront::BringForwardIfHidden(sources, "Amiga"));
}

}  // namespace
