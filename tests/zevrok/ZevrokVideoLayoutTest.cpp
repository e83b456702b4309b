// The composed 4K frame's panels, from the interface style's numbers: every rectangle below was
// worked out by hand from the layout's description (24-pixel margins, the 1440 x 1148 picture room,
// the right-hand column ending at 3816), not by the code under test.

#include "zevrok/views/ZevrokVideoLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vsl::ui::ZevrokVideoLayers;
using vsl::ui::ZevrokVideoLayout;

// Padding 16 x 16, frame height 38, line 26, item spacing 8, line with spacing 34.
ZevrokVideoLayout::Metrics VideoLayoutMetrics()
{
    ZevrokVideoLayout::Metrics m;
    m.padX = 16;
    m.padY = 16;
    m.frameHeight = 38;
    m.lineHeight = 26;
    m.spacingY = 8;
    m.lineWithSpacing = 34;
    return m;
}

struct VideoLayoutRect {
    std::string name;
    float x, y, width, height;
};

void ExpectPanels(const std::vector<ZevrokVideoLayout::Panel>& got, const std::vector<VideoLayoutRect>& want)
{
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(want[i].name);
        EXPECT_EQ(got[i].name, want[i].name);
        EXPECT_FLOAT_EQ(got[i].x, want[i].x);
        EXPECT_FLOAT_EQ(got[i].y, want[i].y);
        EXPECT_FLOAT_EQ(got[i].width, want[i].width);
        EXPECT_FLOAT_EQ(got[i].height, want[i].height);
    }
}

TEST(ZevrokVideoLayoutTest, PanelsTileTheFrameWithAndWithoutTheOptionalPanels)
{
    const ZevrokVideoLayout::Metrics m = VideoLayoutMetrics();
    // T = max(1080, 1148 + 32 + 38) = 1218; B = 1266; the bottom row is 870 high; memory of two
    // regions 32 + 38 + 4 * 34 + 2 * 46 = 298; Paula floor(846 * 0.42) = 355.
    EXPECT_FLOAT_EQ(ZevrokVideoLayout::TopRowHeight(m), 1218);
    const std::vector<VideoLayoutRect> bottom = {
        {"Timeline", 24, 1266, 1497, 870}, {"Zevrok Memory", 1545, 1266, 1123, 298}, {"Drives", 1545, 1588, 1123, 548},
        {"Paula", 2692, 1266, 1124, 355},  {"DMA", 2692, 1645, 1124, 491},
    };
    std::vector<VideoLayoutRect> plain = {{"Amiga", 24, 24, 1472, 1218}, {"Zevrok Grid", 1520, 24, 2296, 1218}};
    plain.insert(plain.end(), bottom.begin(), bottom.end());
    ExpectPanels(ZevrokVideoLayout::Place(m, ZevrokVideoLayers{}, 2), plain);

    // The bitplanes column pushes the grid 284 to the right; the scrubber (32 + 38 + 156 + 34 = 260
    // high) takes the grid's lower part after a 24-pixel gap.
    ZevrokVideoLayers all;
    all.bitplanes = all.scrubber = true;
    std::vector<VideoLayoutRect> full = {{"Amiga", 24, 24, 1472, 1218},
                                         {"Bitplanes", 1520, 24, 260, 1218},
                                         {"Zevrok Grid", 1804, 24, 2012, 934},
                                         {"Scrubber", 1804, 982, 2012, 260}};
    full.insert(full.end(), bottom.begin(), bottom.end());
    ExpectPanels(ZevrokVideoLayout::Place(m, all, 2), full);

    // Many memory regions: the memory panel stops at half the bottom row, the drives take the rest.
    const auto many = ZevrokVideoLayout::Place(m, ZevrokVideoLayers{}, 10);
    EXPECT_FLOAT_EQ(many[3].height, 435);
    EXPECT_FLOAT_EQ(many[4].y, 1266 + 435 + 24);
    EXPECT_FLOAT_EQ(many[4].height, 870 - 435 - 24);
}

TEST(ZevrokVideoLayoutTest, TheTopRowIsAtLeastThePictureRoomHigh)
{
    // The picture room alone is 1148 high; a style without padding still gets that much.
    EXPECT_FLOAT_EQ(ZevrokVideoLayout::TopRowHeight(ZevrokVideoLayout::Metrics{}), 1148);
}

TEST(ZevrokVideoLayoutTest, ThePictureScalesInWholeStepsWhenItFitsAndSitsOnEvenPixels)
{
    const ZevrokVideoLayout::Metrics m = VideoLayoutMetrics();
    struct Case {
        int width, height, scaleX, scaleY;
        float scale, w, h, x, y;
    };
    const Case cases[] = {
        // min(1148 / 256, 1440 / 640) = 2.25, rounded down to 2: 1280 x 512, centred below the title.
        {320, 256, 2, 1, 2, 1280, 512, 120, 396},
        // Larger than the room: the exact fraction 0.9, not rounded.
        {1600, 1200, 1, 1, 0.9f, 1440, 1080, 40, 112},
        // 479 wide fits three times; the half pixel of centring is rounded down to an even x.
        {479, 300, 1, 1, 3, 1437, 900, 40, 202},
        // Multipliers below 1 count as 1.
        {320, 256, 0, 0, 4, 1280, 1024, 120, 140},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " * " << c.scaleX << "x" << c.scaleY);
        const auto p = ZevrokVideoLayout::PlacePicture(m, c.width, c.height, c.scaleX, c.scaleY);
        EXPECT_FLOAT_EQ(p.scale, c.scale);
        EXPECT_FLOAT_EQ(p.width, c.w);
        EXPECT_FLOAT_EQ(p.height, c.h);
        EXPECT_FLOAT_EQ(p.x, c.x);
        EXPECT_FLOAT_EQ(p.y, c.y);
    }
    const auto none = ZevrokVideoLayout::PlacePicture(m, 0, 256, 1, 1);
    EXPECT_FLOAT_EQ(none.width, 0);
    EXPECT_FLOAT_EQ(none.height, 0);
}

TEST(ZevrokVideoLayoutTest, TitlesTellTheSongTimeAtTheSongsFrameRate)
{
    EXPECT_EQ(ZevrokVideoLayout::SongTime(125, 0), "00:02.50");  // below 1 fps counts as 50
    EXPECT_EQ(ZevrokVideoLayout::SongTime(3600, 60), "01:00.00");
    EXPECT_EQ(ZevrokVideoLayout::SongTime(3125, 50), "01:02.50");
    EXPECT_EQ(ZevrokVideoLayout::SongTime(199, 60), "00:03.31");
    EXPECT_EQ(ZevrokVideoLayout::GridTitle(true, 12, 125, 0), "Zevrok Grid   row 12   frame 125   00:02.50");
    EXPECT_EQ(ZevrokVideoLayout::GridTitle(false, 12, 125, 50), "Zevrok Grid");
}

TEST(ZevrokVideoLayoutTest, TheTimelineFontShrinksWithItsLanesBetween14And26Pixels)
{
    EXPECT_FLOAT_EQ(ZevrokVideoLayout::TimelineFontSize(800, 6), 26);
    EXPECT_FLOAT_EQ(ZevrokVideoLayout::TimelineFontSize(500, 16), 19);
    EXPECT_FLOAT_EQ(ZevrokVideoLayout::TimelineFontSize(200, 12), 14);
}

TEST(ZevrokVideoLayoutTest, TheBitplanesAspectIsAPixelsWidthOverALinesHeight)
{
    ZevrokVideoLayout::Picture p;
    p.width = 1280;
    p.height = 1024;
    EXPECT_FLOAT_EQ(ZevrokVideoLayout::PixelAspect(p, true, 320, 256), 1.0f);
    EXPECT_FLOAT_EQ(ZevrokVideoLayout::PixelAspect(p, true, 640, 256), 0.5f);
    EXPECT_FLOAT_EQ(ZevrokVideoLayout::PixelAspect(p, false, 640, 256), 1.0f);
    EXPECT_FLOAT_EQ(ZevrokVideoLayout::PixelAspect(p, true, 0, 256), 1.0f);
}

}  // namespace
