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

}  // namespace
