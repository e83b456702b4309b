#include "app/FramePacer.h"
#include "app/FrameTime.h"
#include "app/GlfwErrorLog.h"
#include "app/WindowPlacement.h"
#include "app/services/Logger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vsl::core::FramePacer;
using vsl::core::FrameTime;
using vsl::core::GlfwErrorLog;
using vsl::core::WindowPlacement;
using vsl::core::WindowRect;

namespace {

TEST(WindowPlacementTest, SavedSizeBelowTheMinimumFallsBackAndDropsThePosition)
{
    auto small = WindowPlacement::ChooseInitialSize(319, 600, 10, 10);
    EXPECT_TRUE(small.tooSmall);
    EXPECT_EQ(small.width, 1280);
    EXPECT_EQ(small.height, 720);
    EXPECT_FALSE(small.usePosition);
    EXPECT_TRUE(WindowPlacement::ChooseInitialSize(800, 239, 10, 10).tooSmall);

    auto exact = WindowPlacement::ChooseInitialSize(320, 240, 10, 10);
    EXPECT_FALSE(exact.tooSmall);
    EXPECT_EQ(exact.width, 320);
    EXPECT_EQ(exact.height, 240);
    EXPECT_TRUE(exact.usePosition);

    EXPECT_FALSE(WindowPlacement::ChooseInitialSize(800, 600, -1, 200).usePosition);
    EXPECT_FALSE(WindowPlacement::ChooseInitialSize(800, 600, 200, -1).usePosition);
    EXPECT_TRUE(WindowPlacement::ChooseInitialSize(800, 600, -2, 200).usePosition);
}

TEST(WindowPlacementTest, PositionMustHaveItsTopEdgeOnSomeWorkArea)
{
    const std::vector<WindowRect> one = {{1000, 0, 1920, 1050}};
    EXPECT_TRUE(WindowPlacement::IsOnSomeWorkArea(700, 100, one));    // 300 left of it
    EXPECT_TRUE(WindowPlacement::IsOnSomeWorkArea(681, 100, one));    // 319 left
    EXPECT_FALSE(WindowPlacement::IsOnSomeWorkArea(680, 100, one));   // 320 left
    EXPECT_FALSE(WindowPlacement::IsOnSomeWorkArea(2920, 100, one));  // right edge is outside
    EXPECT_FALSE(WindowPlacement::IsOnSomeWorkArea(1200, -1, one));
    EXPECT_FALSE(WindowPlacement::IsOnSomeWorkArea(1200, 1050, one));
    EXPECT_FALSE(WindowPlacement::IsOnSomeWorkArea(0, 0, {}));

    const std::vector<WindowRect> two = {{0, 0, 1920, 1080}, {1920, -200, 1280, 1024}};
    EXPECT_TRUE(WindowPlacement::IsOnSomeWorkArea(2000, -100, two));
    EXPECT_FALSE(WindowPlacement::IsOnSomeWorkArea(100, -100, two));
    // Extreme work areas must not overflow the comparison.
    EXPECT_FALSE(WindowPlacement::IsOnSomeWorkArea(0, 0, {{INT32_MIN, INT32_MIN, 10, 10}}));
    EXPECT_TRUE(WindowPlacement::IsOnSomeWorkArea(INT32_MAX - 5, 0, {{INT32_MAX - 10, 0, INT32_MAX, 10}}));
}

TEST(WindowPlacementTest, HiddenNeverShowsOrMaximisesAndMinimisedIsNotMaximised)
{
    struct Case {
        bool maximized, minimized, hidden;
        bool visible, maximizeHint, iconify;
    } cases[] = {
        {false, false, false, true, false, false}, {true, false, false, true, true, false},
        {true, true, false, true, false, true},    {true, false, true, false, false, false},
        {true, true, true, false, false, false},   {false, true, false, true, false, true},
    };
    for (const Case& c : cases) {
        auto s = WindowPlacement::ChooseStartState(c.maximized, c.minimized, c.hidden);
        EXPECT_EQ(s.visible, c.visible);
        EXPECT_EQ(s.maximized, c.maximizeHint);
        EXPECT_EQ(s.iconify, c.iconify);
    }
}

TEST(WindowPlacementTest, OnlyWindowedRectanglesAreRememberedAndSaved)
{
    EXPECT_TRUE(WindowPlacement::IsWindowedPosition(false, false, -29999, 5));
    EXPECT_FALSE(WindowPlacement::IsWindowedPosition(false, false, -32000, -32000));
    EXPECT_FALSE(WindowPlacement::IsWindowedPosition(true, false, 0, 0));
    EXPECT_FALSE(WindowPlacement::IsWindowedPosition(false, true, 0, 0));
    EXPECT_TRUE(WindowPlacement::IsWindowedSize(false, false, 1, 1));
    EXPECT_FALSE(WindowPlacement::IsWindowedSize(false, false, 0, 600));
    EXPECT_FALSE(WindowPlacement::IsWindowedSize(true, false, 800, 600));
    EXPECT_FALSE(WindowPlacement::IsWindowedSize(false, true, 800, 600));

    const WindowRect live{0, 0, 3840, 2160};  // what a full-screen or parked window reports
    const WindowRect windowed{120, 80, 1024, 768};
    const WindowRect saved{5, 6, 800, 600};
    EXPECT_EQ(WindowPlacement::RectToSave(false, false, live, windowed, saved), live);
    EXPECT_EQ(WindowPlacement::RectToSave(true, false, live, windowed, saved), windowed);
    EXPECT_EQ(WindowPlacement::RectToSave(false, true, live, windowed, saved), windowed);
    EXPECT_EQ(WindowPlacement::RectToSave(true, true, live, WindowRect{}, saved), saved);
}

TEST(FrameTimeTest, ClampsSlowFramesAndReplacesNonPositiveOnes)
{
    EXPECT_FLOAT_EQ(FrameTime::Clamp(0.5), 0.1f);
    EXPECT_FLOAT_EQ(FrameTime::Clamp(0.1), 0.1f);
    EXPECT_FLOAT_EQ(FrameTime::Clamp(0.02), 0.02f);
    EXPECT_FLOAT_EQ(FrameTime::Clamp(0.0), 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(FrameTime::Clamp(-3.0), 1.0f / 60.0f);
    EXPECT_FLOAT_EQ(FrameTime::Clamp(1e-300), 1.0f / 60.0f);  // zero once made a float
}

class GlfwErrorLogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        vsl::core::Logger::SetCallback([this](vsl::core::LogLevel level, const std::string& text) {
            EXPECT_EQ(level, vsl::core::LogLevel::Warning);
            lines.push_back(text);
        });
    }
    void TearDown() override { vsl::core::Logger::SetCallback({}); }

    std::vector<std::string> lines;
    GlfwErrorLog::Clock::time_point t0 = GlfwErrorLog::Clock::now();
};

TEST_F(GlfwErrorLogTest, BurstOfIdenticalErrorsGivesOneLineAndOneSummaryAfterASecond)
{
    GlfwErrorLog log;
    for (int i = 0; i < 50; ++i) log.Report(65544, "X11: bad thing", t0 + std::chrono::milliseconds(i));
    ASSERT_EQ(lines, std::vector<std::string>{"GLFW: Error 65544: X11: bad thing"});

    log.FlushIfQuiet(t0 + std::chrono::milliseconds(49 + 1000));  // exactly one second: not yet
    EXPECT_EQ(lines.size(), 1u);
    log.FlushIfQuiet(t0 + std::chrono::milliseconds(49 + 1001));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "GLFW: previous error repeated 49 more times");

    // After a summary the same error counts as new again.
    log.Report(65544, "X11: bad thing", t0 + std::chrono::seconds(5));
    EXPECT_EQ(lines.size(), 3u);
    EXPECT_EQ(log.Repeats(), 0);
}

TEST_F(GlfwErrorLogTest, OneRepeatIsSingularAndAnotherErrorEndsTheBurst)
{
    GlfwErrorLog log;
    log.Report(1, "a", t0);
    log.Report(1, "a", t0);
    log.Report(2, "b", t0);
    log.Flush();  // nothing counted for "b"
    EXPECT_EQ(lines, (std::vector<std::string>{"GLFW: Error 1: a", "GLFW: previous error repeated 1 more time",
                                               "GLFW: Error 2: b"}));
    log.Report(3, nullptr, t0);
    EXPECT_EQ(lines.back(), "GLFW: Error 3: ");
}

// The loop draws its start-up frames, then sleeps between frames unless something changes; an event
// (a wait cut short) earns a few frames; a running machine or animation never waits.
TEST(FramePacerTest, SleepsWhenNothingChangesAndDrawsWhenSomethingDoes)
{
    FramePacer pacer;
    const FramePacer::Activity idle;
    for (int i = 0; i < FramePacer::kStartupFrames; ++i) EXPECT_EQ(pacer.WaitSeconds(idle), 0.0) << i;
    EXPECT_EQ(pacer.WaitSeconds(idle), FramePacer::kIdleRefreshSeconds);
    // A wait that ran its full time (a slow refresh) draws one frame, then sleeps again.
    // Only that refresh frame may be left undrawn when its picture is the one on screen.
    EXPECT_FALSE(pacer.RefreshOnly());
    pacer.Waited(FramePacer::kIdleRefreshSeconds, FramePacer::kIdleRefreshSeconds);
    EXPECT_TRUE(pacer.RefreshOnly());
    EXPECT_EQ(pacer.WaitSeconds(idle), FramePacer::kIdleRefreshSeconds);
    // An event ends the wait early: the interface settles over a few frames, every one drawn.
    pacer.Waited(FramePacer::kIdleRefreshSeconds, 0.01);
    EXPECT_FALSE(pacer.RefreshOnly());
    for (int i = 0; i < FramePacer::kSettleFrames; ++i) {
        EXPECT_EQ(pacer.WaitSeconds(idle), 0.0) << i;
        EXPECT_FALSE(pacer.RefreshOnly());
    }
    EXPECT_EQ(pacer.WaitSeconds(idle), FramePacer::kIdleRefreshSeconds);

    struct Case {
        FramePacer::Activity activity;
        double wait;
    };
    const Case cases[] = {
        {{false, true, false}, FramePacer::kBackgroundRefreshSeconds},
        {{false, true, true}, FramePacer::kBackgroundRefreshSeconds},
        {{false, false, true}, FramePacer::kTextInputRefreshSeconds},
        {{true, false, false}, 0.0},
        {{true, true, true}, 0.0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pacer.WaitSeconds(c.activity), c.wait)
            << c.activity.continuous << c.activity.backgroundWork << c.activity.textInput;
    }
    // After a running stretch the interface settles before it sleeps.
    for (int i = 0; i < FramePacer::kSettleFrames; ++i) EXPECT_EQ(pacer.WaitSeconds(idle), 0.0) << i;
    EXPECT_EQ(pacer.WaitSeconds(idle), FramePacer::kIdleRefreshSeconds);
}

// While the machine runs, a frame is followed by a sleep until the machine's next picture is due, never
// longer than a display frame (nor shorter where the swap does not wait for the display), as nothing
// else changes by itself; while something else plays too (an animation, injected input), a drawn
// frame is followed at once unless the last one began less than a display frame ago.
TEST(FramePacerTest, WhileRunningItSleepsUntilTheNextPictureUnlessSomethingElsePlays)
{
    constexpr double frame = FramePacer::kRunningFrameSeconds;
    struct Case {
        const char* what;
        bool lastDrawn;
        bool playing;
        double pictureDue;
        double sinceFrame;
        double wait;
    };
    const Case cases[] = {
        {"drawn, a display frame ago", true, false, 0.010, frame, 0.010},
        {"drawn, long ago", true, false, 0.010, 0.5, 0.010},
        {"drawn, picture overdue", true, false, 0.0, frame, 0.0},
        {"drawn where the swap did not wait, picture due sooner", true, false, 0.010, 0.004, frame - 0.004},
        {"drawn where the swap did not wait, picture due later", true, false, 0.015, 0.004, 0.015},
        {"drawn, the machine runs slowly", true, false, 0.5, frame, frame},
        {"drawn, an animation plays too", true, true, 0.010, frame, 0.0},
        {"drawn, injected input plays, long ago", true, true, 0.010, 0.5, 0.0},
        {"drawn where the swap did not wait, something plays", true, true, 0.015, 0.004, frame - 0.004},
        {"drawn, no machine (an animation)", true, true, -1.0, 0.004, frame - 0.004},
        {"unchanged, picture due soon", false, false, 0.007, 0.002, 0.007},
        {"unchanged, picture overdue", false, false, 0.0, 0.002, 0.0},
        {"unchanged, the machine runs slowly", false, false, 0.5, 0.002, frame},
        {"unchanged, no machine (an animation)", false, true, -1.0, 0.004, frame - 0.004},
    };
    for (const Case& c : cases) {
        FramePacer pacer;
        FramePacer::Activity activity;
        activity.continuous = true;
        activity.playing = c.playing;
        activity.pictureDue = c.pictureDue;
        activity.sinceFrame = c.sinceFrame;
        pacer.Presented(c.lastDrawn);
        EXPECT_NEAR(pacer.WaitSeconds(activity), c.wait, 1e-12) << c.what;
    }
    // Once the machine stops, the interface settles and sleeps as before.
    FramePacer pacer;
    FramePacer::Activity running;
    running.continuous = true;
    running.pictureDue = 0.01;
    pacer.Presented(false);
    for (int i = 0; i < FramePacer::kStartupFrames; ++i) pacer.WaitSeconds(FramePacer::Activity{});
    EXPECT_GT(pacer.WaitSeconds(running), 0.0);
    for (int i = 0; i < FramePacer::kSettleFrames; ++i) EXPECT_EQ(pacer.WaitSeconds(FramePacer::Activity{}), 0.0);
    EXPECT_EQ(pacer.WaitSeconds(FramePacer::Activity{}), FramePacer::kIdleRefreshSeconds);
}

}  // namespace
