// The frame scrubber's axis: conversions, zoom about the mouse and the view held to the frame.

#include "ui/debugger/FrameScrubberAxis.h"

#include <gtest/gtest.h>

namespace {

using vsl::ui::FrameScrubberAxis;

TEST(FrameScrubberAxisTest, ZoomKeepsTheLRefUnderTheMouseAndTheViewInTheFrame)
{
    FrameScrubberAxis axis;
    axis.Place(50.0f, 713.64f);  // a pixel every 100 L-Refs
    EXPECT_FLOAT_EQ(axis.LRefToX(0.0f), 50.0f);
    EXPECT_FLOAT_EQ(axis.LRefToX(71364.0f), 763.64f);
    EXPECT_NEAR(axis.XToLRef(50.0f + 71.364f), 7136.4f, 0.1f);
    // Outside the canvas the L-Ref is held to the frame.
    EXPECT_EQ(axis.XToLRef(0.0f), 0.0f);
    EXPECT_EQ(axis.XToLRef(5000.0f), 71364.0f);

    // At zoom 1 the view cannot move.
    axis.PanBy(-100.0f);
    EXPECT_EQ(axis.ViewStart(), 0.0f);
    // A wheel step about a point keeps the L-Ref there, at the middle and off it.
    for (float x : {50.0f + 356.82f, 50.0f + 100.0f, 50.0f + 700.0f}) {
        const float before = axis.XToLRef(x);
        axis.ZoomAt(x, true);
        EXPECT_NEAR(axis.XToLRef(x), before, 0.5f) << x;
    }
    EXPECT_GT(axis.Zoom(), 1.0f);
    // Panning stops at the frame's ends.
    axis.PanBy(1e6f);
    EXPECT_EQ(axis.ViewStart(), 0.0f);
    axis.PanBy(-1e6f);
    EXPECT_NEAR(axis.ViewStart() + axis.VisibleSpan(), 71364.0f, 0.5f);
    // Zooming out past 1 stops at the whole frame.
    for (int i = 0; i < 100; ++i) axis.ZoomAt(60.0f, false);
    EXPECT_EQ(axis.Zoom(), 1.0f);
    EXPECT_EQ(axis.ViewStart(), 0.0f);
}

// A position chosen in another window while the view is zoomed in elsewhere: the view moves to show it
// 40 % of the way in; one already in view leaves the view alone; near the frame's end the view stops at
// the end.
TEST(FrameScrubberAxisTest, FollowBringsAPositionOutsideTheZoomedViewIntoIt)
{
    FrameScrubberAxis axis;
    axis.Place(0.0f, 713.64f);
    for (int i = 0; i < 10; ++i) axis.ZoomAt(0.0f, true);  // about the left edge: the view starts at 0
    const float span = axis.VisibleSpan();
    ASSERT_LT(span, 20000.0f);
    ASSERT_EQ(axis.ViewStart(), 0.0f);
    axis.Follow(span * 0.5f);
    EXPECT_EQ(axis.ViewStart(), 0.0f);
    axis.Follow(40000.0f);
    EXPECT_NEAR(axis.ViewStart(), 40000.0f - 0.4f * span, 0.5f);
    EXPECT_NEAR(axis.XToLRef(axis.Left() + 0.4f * axis.Width()), 40000.0f, 0.5f);
    axis.Follow(71300.0f);
    EXPECT_NEAR(axis.ViewStart() + span, 71364.0f, 0.5f);
}

}  // namespace
