// Where windows go without a layout saying so, in real ImGui frames: a window opening for the first
// time opens beside the rectangle kept clear (the Documents panel), each new one on a place of its
// own; a saved or asked-for place wins; and when the main area is resized every window lying in it
// keeps its share of it.

#include "ui/layout/MainAreaFollower.h"
#include "ui/shell/FirstWindowPlace.h"
#include "ui/shell/RootWindow.h"
#include "ui/shell/View.h"

#include "HeadlessUi.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using vsl::ui::FirstWindowPlace;
using vsl::ui::MainAreaFollower;

// ImVec2 has no comparison of its own.
std::pair<float, float> Xy(const ImVec2& v)
{
    return {v.x, v.y};
}

class WindowPlacementFrames : public testing::Test {
protected:
    WindowPlacementFrames() { FirstWindowPlace::Restart(); }
    ~WindowPlacementFrames() override
    {
        FirstWindowPlace::KeepClear({});
        FirstWindowPlace::KeepInFront({});
    }

    static ImGuiWindow* Window(const std::string& name) { return ImGui::FindWindowByName(name.c_str()); }

    vsl::test::HeadlessUi ui;
};

TEST_F(WindowPlacementFrames, NewWindowsOpenBesideTheKeptClearRectangleEachOnAPlaceOfItsOwn)
{
    // The Documents panel's place: the left 30 % of a 1280 x 720 main area.
    const FirstWindowPlace::Rect documents{ImVec2(0, 0), ImVec2(384, 720)};
    FirstWindowPlace::KeepClear(documents);
    ImGui::LoadIniSettingsFromMemory("[Window][Saved]\nPos=10,20\nSize=300,200\nCollapsed=0\n");
    const std::vector<std::string> tools = {"Memory", "Copper", "Sprites", "Audio", "CIA", "Profile", "Trainer"};
    ui.Frames(2, [&] {
        for (const std::string& name : tools) {
            ImGui::SetNextWindowSize(ImVec2(600, 400), ImGuiCond_FirstUseEver);
            vsl::ui::BeginRootWindow(name.c_str());
            ImGui::End();
        }
        vsl::ui::BeginRootWindow("Saved");
        ImGui::End();
        ImGui::SetNextWindowPos(ImVec2(5, 6), ImGuiCond_FirstUseEver);
        vsl::ui::BeginRootWindow("Asked");
        ImGui::End();
    });
    std::set<std::pair<float, float>> places;
    for (const std::string& name : tools) {
        const ImGuiWindow* window = Window(name);
        ASSERT_NE(window, nullptr) << name;
        EXPECT_GE(window->Pos.x, documents.max.x) << name << " opened over the kept-clear rectangle";
        EXPECT_LE(window->Pos.x + window->Size.x, 1280.0f) << name;
        EXPECT_LE(window->Pos.y + window->Size.y, 720.0f) << name;
        EXPECT_TRUE(places.insert({window->Pos.x, window->Pos.y}).second) << name << " opened on another's place";
    }
    EXPECT_EQ(Xy(Window("Saved")->Pos), Xy(ImVec2(10, 20)));
    EXPECT_EQ(Xy(Window("Asked")->Pos), Xy(ImVec2(5, 6)));
    // A window too wide for the free part is made to fit it.
    ui.Frame([] {
        ImGui::SetNextWindowSize(ImVec2(1200, 300), ImGuiCond_FirstUseEver);
        vsl::ui::BeginRootWindow("Wide");
        ImGui::End();
    });
    EXPECT_GE(Window("Wide")->Pos.x, documents.max.x);
    EXPECT_LE(Window("Wide")->Pos.x + Window("Wide")->Size.x, 1280.0f);
}

// A window of the program with a first size.
class PlacedView : public vsl::ui::View {
public:
    PlacedView(const std::string& name, ImVec2 size) : View({name, name, name, "", "", size}) { Open(); }
    void DrawContents() override {}
};

// Whether the part of a window's title bar past its collapse arrow is left uncovered by the windows
// drawn over it.
bool TitleShows(const ImGuiWindow* window, const std::vector<const ImGuiWindow*>& above)
{
    const float y = window->Pos.y + window->TitleBarHeight() * 0.5f;
    for (float x = window->Pos.x + 30.0f; x < window->Pos.x + window->Size.x - 30.0f; x += 4.0f) {
        bool covered = false;
        for (const ImGuiWindow* other : above)
            covered = covered || (x >= other->Pos.x && x < other->Pos.x + other->Size.x && y >= other->Pos.y &&
                                  y < other->Pos.y + other->Size.y);
        if (!covered) return true;
    }
    return false;
}

TEST_F(WindowPlacementFrames, TheProgramsWindowsOpenBesideThePanelWithEveryTitleBarShowing)
{
    const FirstWindowPlace::Rect documents{ImVec2(0, 0), ImVec2(384, 720)};
    FirstWindowPlace::KeepClear(documents);
    // Beside a 384-wide panel the free part is 896 x 720; one window is wider than that, and two
    // of the same height once opened at one height near the right edge.
    std::vector<std::unique_ptr<PlacedView>> views;
    views.push_back(std::make_unique<PlacedView>("Fits", ImVec2(300, 200)));
    views.push_back(std::make_unique<PlacedView>("Wide", ImVec2(1000, 500)));
    views.push_back(std::make_unique<PlacedView>("Display", ImVec2(500, 400)));
    views.push_back(std::make_unique<PlacedView>("Audio", ImVec2(350, 200)));
    ui.Frames(2, [&] {
        for (const auto& view : views) view->Draw();
    });
    std::vector<const ImGuiWindow*> drawn;
    for (const char* name : {"Fits###Fits", "Wide###Wide", "Display###Display", "Audio###Audio"}) {
        const ImGuiWindow* window = Window(name);
        ASSERT_NE(window, nullptr) << name;
        EXPECT_GE(window->Pos.x, documents.max.x) << name << " opened over the panel";
        EXPECT_LE(window->Pos.x + window->Size.x, 1280.0f) << name;
        EXPECT_LE(window->Pos.y + window->Size.y, 720.0f) << name;
        drawn.push_back(window);
    }
    // Each one's title bar shows past the windows opened after it.
    for (size_t i = 0; i < drawn.size(); ++i)
        EXPECT_TRUE(TitleShows(drawn[i], std::vector<const ImGuiWindow*>(drawn.begin() + i + 1, drawn.end())))
            << drawn[i]->Name << " at " << drawn[i]->Pos.x << "," << drawn[i]->Pos.y;
    // A saved place still wins over both.
    ImGui::LoadIniSettingsFromMemory("[Window][###Kept]\nPos=10,20\nSize=300,200\nCollapsed=0\n");
    PlacedView kept("Kept", ImVec2(300, 200));
    ui.Frame([&] { kept.Draw(); });
    EXPECT_EQ(Xy(Window("Kept###Kept")->Pos), Xy(ImVec2(10, 20)));
}

TEST_F(WindowPlacementFrames, AWindowThatMustKeepItsSizeTakesTheCascadeOnlyWhereItFitsWhole)
{
    FirstWindowPlace::KeepClear({ImVec2(0, 0), ImVec2(384, 720)});
    std::optional<ImVec2> whole;
    std::optional<ImVec2> tooBig;
    std::optional<ImVec2> next;
    ui.Frame([&] {
        tooBig = FirstWindowPlace::NextWhole(ImVec2(1000, 600));
        whole = FirstWindowPlace::NextWhole(ImVec2(740, 660));
        next = FirstWindowPlace::NextWhole(ImVec2(200, 100));
    });
    EXPECT_FALSE(tooBig.has_value()) << "a 1000-wide window beside a 384-wide panel in 1280";
    ASSERT_TRUE(whole.has_value());
    EXPECT_GE(whole->x, 384.0f);
    EXPECT_LE(whole->x + 740.0f, 1280.0f);
    EXPECT_LE(whole->y + 660.0f, 720.0f);
    // The refused one did not use up a place: the first place went to the window that fitted, the
    // next one steps on from it.
    ASSERT_TRUE(next.has_value());
    EXPECT_GT(next->x, whole->x);
    EXPECT_GT(next->y, whole->y);
}

TEST(FirstWindowPlace, TheFreeAreaIsTheWiderSideAndTheWholeAreaWhenNeitherSideHasRoom)
{
    const FirstWindowPlace::Rect area{ImVec2(0, 70), ImVec2(1280, 720)};
    struct Case {
        FirstWindowPlace::Rect clear;
        float minX, maxX;
    } cases[] = {
        {{ImVec2(0, 70), ImVec2(384, 720)}, 384, 1280},    // panel on the left: the right side
        {{ImVec2(900, 70), ImVec2(1280, 720)}, 0, 900},    // panel on the right: the left side
        {{ImVec2(0, 70), ImVec2(1100, 720)}, 1100, 1280},  // 180 wide still counts (over 30 % of 1280 is not asked)
        {{ImVec2(0, 70), ImVec2(1200, 720)}, 0, 1280},     // 80 wide: too narrow, the whole area
        {{ImVec2(0, 0), ImVec2(0, 0)}, 0, 1280},           // nothing kept clear
        {{ImVec2(2000, 70), ImVec2(2400, 720)}, 0, 1280},  // off the area
    };
    for (const Case& c : cases) {
        const FirstWindowPlace::Rect free = FirstWindowPlace::FreeArea(area, c.clear, 150.0f);
        EXPECT_EQ(free.min.x, c.minX) << c.clear.min.x << ".." << c.clear.max.x;
        EXPECT_EQ(free.max.x, c.maxX) << c.clear.min.x << ".." << c.clear.max.x;
        EXPECT_EQ(free.min.y, 70.0f);
        EXPECT_EQ(free.max.y, 720.0f);
    }
}

TEST(FirstWindowPlace, TheCascadeStepsDownAndRightThenStartsAgainFurtherRightAndStaysInside)
{
    const FirstWindowPlace::Rect free{ImVec2(400, 70), ImVec2(1280, 720)};
    const ImVec2 size(500, 400);
    const FirstWindowPlace::Rect first = FirstWindowPlace::Cascade(free, size, 20.0f, 0);
    EXPECT_EQ(Xy(first.min), Xy(ImVec2(410, 80)));
    EXPECT_EQ(Xy(first.max), Xy(ImVec2(910, 480)));
    const FirstWindowPlace::Rect second = FirstWindowPlace::Cascade(free, size, 20.0f, 1);
    EXPECT_EQ(Xy(second.min), Xy(ImVec2(430, 100)));
    std::set<std::pair<float, float>> seen;
    for (int i = 0; i < 40; ++i) {
        const FirstWindowPlace::Rect place = FirstWindowPlace::Cascade(free, size, 20.0f, i);
        EXPECT_GE(place.min.x, free.min.x) << i;
        EXPECT_GE(place.min.y, free.min.y) << i;
        EXPECT_LE(place.max.x, free.max.x) << i;
        EXPECT_LE(place.max.y, free.max.y) << i;
        if (i < 20) {
            EXPECT_TRUE(seen.insert({place.min.x, place.min.y}).second) << i;
        }
    }
    // Ten places at most in a round, so the eleventh window starts the next round, three steps right.
    EXPECT_EQ(Xy(FirstWindowPlace::Cascade(free, size, 20.0f, 10).min), Xy(ImVec2(470, 80)));
    // A tall window further down gives up height instead of going back over the first title bars.
    const FirstWindowPlace::Rect tall = FirstWindowPlace::Cascade(free, ImVec2(500, 600), 20.0f, 3);
    EXPECT_EQ(Xy(tall.min), Xy(ImVec2(470, 140)));
    EXPECT_EQ(tall.max.y, 710.0f);
    // Too big: fitted; an axis ImGui sizes itself stays 0.
    const FirstWindowPlace::Rect big = FirstWindowPlace::Cascade(free, ImVec2(2000, 0), 20.0f, 0);
    EXPECT_EQ(big.max.x - big.min.x, 860.0f);
    EXPECT_EQ(big.max.y - big.min.y, 0.0f);
}

TEST(FirstWindowPlace, AWindowOpeningBehindTheFocusedOnePassesOverPlacesWhereThatOneHidesItsTitleBar)
{
    const FirstWindowPlace::Rect free{ImVec2(400, 70), ImVec2(1500, 1100)};
    const ImVec2 size(660, 560);
    // The emulator window at the cascade's first place, in front.
    const FirstWindowPlace::Rect front{ImVec2(411, 81), ImVec2(1147, 751)};
    const int index = FirstWindowPlace::FirstIndexClearOf({front}, free, size, 22.0f, 1);
    const FirstWindowPlace::Rect place = FirstWindowPlace::Cascade(free, size, 22.0f, index);
    EXPECT_GT(index, 1);
    EXPECT_TRUE(FirstWindowPlace::TitleBarClearOf(front, place, size.x, 22.0f));
    EXPECT_GT(place.max.x, front.max.x + 30.0f) << "the title bar's clear part leaves no room for a click";
    EXPECT_LE(place.max.x, free.max.x);
    // Every place before it hides the title bar; nothing in front: the next place as it is.
    for (int earlier = 1; earlier < index; ++earlier)
        EXPECT_FALSE(FirstWindowPlace::TitleBarClearOf(front, FirstWindowPlace::Cascade(free, size, 22.0f, earlier),
                                                       size.x, 22.0f))
            << earlier;
    EXPECT_EQ(FirstWindowPlace::FirstIndexClearOf({}, free, size, 22.0f, 1), 1);
    // Clear of two at once: the place found for one and past the other's side too.
    const FirstWindowPlace::Rect other{ImVec2(1100, 300), ImVec2(1500, 1100)};
    const int both = FirstWindowPlace::FirstIndexClearOf({front, other}, free, size, 22.0f, 1);
    const FirstWindowPlace::Rect place2 = FirstWindowPlace::Cascade(free, size, 22.0f, both);
    EXPECT_TRUE(FirstWindowPlace::TitleBarClearOf(front, place2, size.x, 22.0f));
    EXPECT_TRUE(FirstWindowPlace::TitleBarClearOf(other, place2, size.x, 22.0f));
    // In a free part too narrow for the cascade to get past it, the window is moved past its right
    // edge, or below it when there is no room beside it.
    const FirstWindowPlace::Rect narrow{ImVec2(450, 70), ImVec2(1500, 1100)};
    const FirstWindowPlace::Rect emulator{ImVec2(461, 81), ImVec2(1197, 751)};
    const FirstWindowPlace::Rect display = FirstWindowPlace::Cascade(narrow, ImVec2(340, 200), 22.0f, 1);
    EXPECT_FALSE(FirstWindowPlace::TitleBarClearOf(emulator, display, 340, 22));
    const FirstWindowPlace::Rect beside = FirstWindowPlace::MovedClearOf(emulator, display, narrow, 22);
    EXPECT_TRUE(FirstWindowPlace::TitleBarClearOf(emulator, beside, 340, 22));
    EXPECT_EQ(beside.min.y, display.min.y);
    EXPECT_LE(beside.max.x, narrow.max.x);
    EXPECT_EQ(beside.Width(), 340.0f);
    const FirstWindowPlace::Rect noRoomBeside{ImVec2(450, 70), ImVec2(1220, 1100)};
    const FirstWindowPlace::Rect squeezed = FirstWindowPlace::Cascade(noRoomBeside, ImVec2(340, 200), 22.0f, 1);
    const FirstWindowPlace::Rect below = FirstWindowPlace::MovedClearOf(emulator, squeezed, noRoomBeside, 22);
    EXPECT_TRUE(FirstWindowPlace::TitleBarClearOf(emulator, below, 340, 22));
    EXPECT_GE(below.min.y, emulator.max.y);
    EXPECT_LE(below.max.y, noRoomBeside.max.y);
    // No room either way: left where it was.
    const FirstWindowPlace::Rect cramped{ImVec2(450, 70), ImVec2(1220, 800)};
    const FirstWindowPlace::Rect stays = FirstWindowPlace::Cascade(cramped, ImVec2(340, 200), 22.0f, 1);
    EXPECT_EQ(Xy(FirstWindowPlace::MovedClearOf(emulator, stays, cramped, 22).min), Xy(stays.min));
    // A title bar below the front window, or one reaching past its side, is clear; one inside is not.
    const auto at = [](float x, float y) { return FirstWindowPlace::Rect{ImVec2(x, y), ImVec2(x + 300, y + 200)}; };
    EXPECT_TRUE(FirstWindowPlace::TitleBarClearOf(front, at(500, 780), 300, 22));
    EXPECT_TRUE(FirstWindowPlace::TitleBarClearOf(front, at(1000, 100), 300, 22));
    EXPECT_FALSE(FirstWindowPlace::TitleBarClearOf(front, at(500, 100), 300, 22));
}

TEST(FirstWindowPlace, OnALargeMainWindowNewWindowsOpenBesideTheEmulatorWindowAndOnASmallOneBesideThePanel)
{
    struct Case {
        ImVec2 display;
        FirstWindowPlace::Rect documents, emulator;
        float minX;
    } cases[] = {
        // 1920 wide: 597 pixels are left right of the emulator window.
        {ImVec2(1920, 1080), {ImVec2(0, 70), ImVec2(576, 1080)}, {ImVec2(587, 81), ImVec2(1323, 751)}, 1323},
        // 1500 wide: 303 are not enough; the part beside the panel, over the emulator window.
        {ImVec2(1500, 1100), {ImVec2(0, 70), ImVec2(450, 1100)}, {ImVec2(461, 81), ImVec2(1197, 751)}, 450},
    };
    for (const Case& c : cases) {
        vsl::test::HeadlessUi ui(c.display);
        FirstWindowPlace::KeepClear(c.documents);
        FirstWindowPlace::KeepInFront(c.emulator);
        FirstWindowPlace::Rect free;
        ui.Frame([&] { free = FirstWindowPlace::FreeAreaNow(); });
        EXPECT_EQ(free.min.x, c.minX) << c.display.x;
        EXPECT_EQ(free.max.x, c.display.x) << c.display.x;
    }
    FirstWindowPlace::KeepClear({});
    FirstWindowPlace::KeepInFront({});
}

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

TEST_F(WindowPlacementFrames, AShrinkAndAGrowBackGiveEveryWindowItsPlaceAndOneMovedWhileSmallKeepsItsNewShare)
{
    struct Case {
        const char* name;
        ImVec2 pos, size;
        float fixedWidth;  // 0: any width
    } cases[] = {
        {"Inside", ImVec2(1000, 90), ImVec2(420, 360), 0},
        {"Past the right edge", ImVec2(1200, 500), ImVec2(500, 300), 0},
        {"Past the bottom", ImVec2(560, 880), ImVec2(420, 300), 0},
        {"Fixed width", ImVec2(1170, 840), ImVec2(320, 230), 320},
        {"Moved while small", ImVec2(100, 200), ImVec2(300, 200), 0},
    };
    MainAreaFollower follower;
    const auto frame = [&] {
        follower.Follow();
        for (const Case& c : cases) {
            ImGui::SetNextWindowPos(c.pos, ImGuiCond_FirstUseEver);
            ImGui::SetNextWindowSize(c.size, ImGuiCond_FirstUseEver);
            if (c.fixedWidth > 0)
                ImGui::SetNextWindowSizeConstraints(ImVec2(c.fixedWidth, 0), ImVec2(c.fixedWidth, FLT_MAX));
            vsl::ui::BeginRootWindow(c.name);
            ImGui::End();
        }
    };
    ImGui::GetIO().DisplaySize = ImVec2(1500, 1100);
    ui.Frames(2, frame);
    ImGui::GetIO().DisplaySize = ImVec2(800, 600);
    ui.Frames(2, frame);
    for (const Case& c : cases) {
        const ImGuiWindow* window = Window(c.name);
        EXPECT_LT(window->Pos.x, 800 - 20) << c.name;
        EXPECT_LT(window->Pos.y, 600 - 20) << c.name;
    }
    // The user drags one while the window is small (the drag moves it between frames).
    ImGui::SetWindowPos(Window("Moved while small"), ImVec2(400, 300));
    ui.Frames(2, frame);
    // Grown back by way of a size in between, as a border dragged by hand goes.
    ImGui::GetIO().DisplaySize = ImVec2(1150, 850);
    ui.Frames(2, frame);
    ImGui::GetIO().DisplaySize = ImVec2(1500, 1100);
    ui.Frames(2, frame);
    for (const Case& c : cases) {
        if (std::string(c.name) == "Moved while small") continue;
        EXPECT_EQ(Xy(Window(c.name)->Pos), Xy(c.pos)) << c.name;
        EXPECT_EQ(Xy(Window(c.name)->SizeFull), Xy(c.size)) << c.name;
    }
    // Its share of the small area where it was dragged to: 400 of 800 across, 300 of 600 down.
    EXPECT_EQ(Xy(Window("Moved while small")->Pos), Xy(ImVec2(750, 550)));
}

}  // namespace
