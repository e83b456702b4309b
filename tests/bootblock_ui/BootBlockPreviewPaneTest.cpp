// The Preview tab's rules without a machine: when it boots, on which preset, and how the keyboard
// and mouse go to the previewed Amiga and come back.

#include "ui/bootblock/BootBlockPreviewPane.h"

#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace vsl::ui {
namespace {

struct PreviewRecorder {
    int starts = 0;
    int stops = 0;
    std::vector<int32_t> models;
    std::vector<std::pair<bool, int32_t>> keys;
    std::vector<bool> lefts;
    std::vector<bool> cursor;
};

BootBlockPreviewPane MakePane(PreviewRecorder& r)
{
    BootBlockPreviewPane pane;
    pane.startPreview = [&r](const std::vector<uint8_t>&, const std::vector<uint8_t>&) { ++r.starts; };
    pane.stopPreview = [&r] { ++r.stops; };
    pane.setPreviewModel = [&r](int32_t index) { r.models.push_back(index); };
    pane.sendPreviewKey = [&r](bool pressed, int32_t key) { r.keys.emplace_back(pressed, key); };
    pane.setPreviewMouse = [&r](int16_t, int16_t, bool left, bool, bool) { r.lefts.push_back(left); };
    pane.setHostCursorCaptured = [&r](bool on) { r.cursor.push_back(on); };
    pane.previewModelNames = {"A500 OG - Amiga 500 (v1.3, OCS, 0.5MB Chip)",
                              "A500 - Amiga 500 (v1.3, OCS, 0.5MB Chip + 0.5MB Slow)", "A500+ - Amiga 500+",
                              "A600 - Amiga 600", "A1200 OG - Amiga 1200"};
    return pane;
}

TEST(BootBlockPreviewPane, ItBootsOnFirstShowingAndAgainForEachNewBootBlockOrPreset)
{
    PreviewRecorder r;
    BootBlockPreviewPane pane = MakePane(r);
    BootBlockBrowser browser;
    // Nothing on screen: nothing can start.
    EXPECT_FALSE(pane.StartIfDue(browser));
    browser.shownBlock0.assign(512, 1);
    browser.shownBlock1.assign(512, 2);
    EXPECT_TRUE(pane.StartIfDue(browser));
    EXPECT_TRUE(pane.IsActive());
    EXPECT_EQ(r.models, (std::vector<int32_t>{1}));
    EXPECT_FALSE(pane.StartIfDue(browser));
    pane.Stop();
    EXPECT_EQ(r.stops, 1);
    EXPECT_FALSE(pane.IsActive());
    EXPECT_FALSE(pane.StartIfDue(browser));  // stopped stays stopped
    // Another preset boots again, stopped or not; choosing the same one does nothing.
    pane.ChoosePreset(1, browser);
    EXPECT_FALSE(pane.StartIfDue(browser));
    pane.ChoosePreset(3, browser);
    EXPECT_TRUE(pane.StartIfDue(browser));
    EXPECT_EQ(r.models.back(), 3);
    pane.ChoosePreset(99, browser);
    EXPECT_EQ(pane.SelectedPreset(), 3);
    // A library entry's Kickstart picks its machine; "Any" keeps the choice.
    pane.ApplyPreviewModelForMachine("KS 3.1");
    EXPECT_EQ(pane.SelectedPreset(), 4);
    pane.ApplyPreviewModelForMachine("KS 2.04");
    EXPECT_EQ(pane.SelectedPreset(), 3);
    pane.ApplyPreviewModelForMachine("KS 1.3");
    EXPECT_EQ(pane.SelectedPreset(), 0);
    pane.ApplyPreviewModelForMachine("");
    EXPECT_EQ(pane.SelectedPreset(), 0);
    EXPECT_EQ(r.starts, 2);
}

TEST(BootBlockPreviewPane, TheCapturingClickNeverReachesTheAmigaAndReleasedKeysComeUp)
{
    PreviewRecorder r;
    BootBlockPreviewPane pane = MakePane(r);
    std::set<int> down;
    BootBlockPreviewPane::Input input;
    input.keyDown = [&down](int key) { return down.count(key) != 0; };
    input.focused = true;
    input.hovered = true;

    // Keys while released go nowhere.
    down = {GLFW_KEY_LEFT_SHIFT};
    pane.HandleInput(input);
    EXPECT_TRUE(r.keys.empty());
    EXPECT_TRUE(r.lefts.empty());

    // The capturing click: the host pointer is taken, the Amiga sees the left button up until it is let go.
    input.leftClicked = true;
    input.left = true;
    pane.HandleInput(input);
    EXPECT_TRUE(pane.IsMouseCaptured());
    EXPECT_EQ(r.cursor, (std::vector<bool>{true}));
    EXPECT_EQ(r.keys, (std::vector<std::pair<bool, int32_t>>{{true, 304}}));  // the held Shift goes down
    input.leftClicked = false;
    pane.HandleInput(input);
    input.left = false;
    pane.HandleInput(input);
    input.left = true;
    pane.HandleInput(input);
    EXPECT_EQ(r.lefts, (std::vector<bool>{false, false, false, true}));

    // A, then a middle click releases: every held key comes up at once.
    down.insert(GLFW_KEY_A);
    pane.HandleInput(input);
    EXPECT_EQ(r.keys.back(), std::make_pair(true, int32_t{97}));
    input.middleClicked = true;
    r.keys.clear();
    pane.HandleInput(input);
    EXPECT_FALSE(pane.IsMouseCaptured());
    EXPECT_EQ(r.cursor.back(), false);
    EXPECT_EQ((std::set<std::pair<bool, int32_t>>(r.keys.begin(), r.keys.end())),
              (std::set<std::pair<bool, int32_t>>{{false, 304}, {false, 97}}));
    EXPECT_TRUE(pane.HeldKeys().empty());

    // Escape released, or the focus gone, release too.
    for (int road = 0; road < 2; ++road) {
        input = BootBlockPreviewPane::Input{};
        input.keyDown = [&down](int key) { return down.count(key) != 0; };
        input.hovered = input.focused = input.leftClicked = true;
        pane.HandleInput(input);
        ASSERT_TRUE(pane.IsMouseCaptured());
        input.leftClicked = false;
        if (road == 0) input.escapeReleased = true;
        if (road == 1) input.focused = false;
        pane.HandleInput(input);
        EXPECT_FALSE(pane.IsMouseCaptured()) << "road " << road;
    }
}

}  // namespace
}  // namespace vsl::ui
