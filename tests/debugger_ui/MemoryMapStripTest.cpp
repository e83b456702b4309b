// The Memory Map's strip of the whole address space and its marks of a blit's channels, from made-up
// regions and blits: band heights and rows, shading, the mappings between height and address, and
// where each blit row lands in the map's rows and columns.

#include "ui/debugger/MemoryMapStrip.h"
#include "ui/debugger/MemoryMapBlitMarks.h"
#include "ui/debugger/MemoryMapPicture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using vsl::AmigaEmulator;
using vsl::ui::MemoryMapBlitMarks;
using vsl::ui::MemoryMapStrip;

using Regions = std::vector<AmigaEmulator::MemoryRegion>;

TEST(MemoryMapStrip, BandsFollowTheRegionsWithGapsBetween)
{
    struct Band {
        bool gap;
        uint32_t start, end;
    };
    struct Case {
        const char* what;
        Regions regions;
        std::vector<Band> bands;
    } cases[] = {
        {"a first region above 0",
         {{nullptr, 0xC00000, 0x80000, "slow", true}},
         {{true, 0, 0xC00000}, {false, 0xC00000, 0xC80000}}},
        {"touching regions",
         {{nullptr, 0, 0x1000, "a", true}, {nullptr, 0x1000, 0x1000, "b", true}},
         {{false, 0, 0x1000}, {false, 0x1000, 0x2000}}},
        {"an overlapping region is shortened",
         {{nullptr, 0, 0x2000, "a", true}, {nullptr, 0x1000, 0x2000, "b", true}},
         {{false, 0, 0x2000}, {false, 0x2000, 0x3000}}},
        {"a region inside another has no band",
         {{nullptr, 0, 0x4000, "a", true}, {nullptr, 0x1000, 0x100, "b", true}},
         {{false, 0, 0x4000}}},
        {"listed out of order",
         {{nullptr, 0x8000, 0x100, "b", true}, {nullptr, 0, 0x100, "a", true}},
         {{false, 0, 0x100}, {true, 0x100, 0x8000}, {false, 0x8000, 0x8100}}},
    };
    for (const Case& c : cases) {
        MemoryMapStrip strip;
        strip.Layout(c.regions, 400.0f, 400);
        ASSERT_EQ(strip.Segments().size(), c.bands.size()) << c.what;
        for (size_t i = 0; i < c.bands.size(); ++i) {
            EXPECT_EQ(strip.Segments()[i].gap, c.bands[i].gap) << c.what << " " << i;
            EXPECT_EQ(strip.Segments()[i].start, c.bands[i].start) << c.what << " " << i;
            EXPECT_EQ(strip.Segments()[i].end, c.bands[i].end) << c.what << " " << i;
        }
        EXPECT_FLOAT_EQ(strip.Segments().back().bottom, 400.0f) << c.what;
        EXPECT_EQ(strip.Segments().back().firstRow + strip.Segments().back().rowCount, 400) << c.what;
    }
    MemoryMapStrip strip;
    strip.Layout({}, 400.0f, 400);
    EXPECT_TRUE(strip.Segments().empty());
    EXPECT_EQ(strip.YToAddress(10.0f), 0u);
}

TEST(MemoryMapStrip, HeightsAreSharedBySizeWithinLimitsAndFillTheStrip)
{
    // 2 MB of chip memory and a 512 KB ROM on a 300-pixel strip: the gap 18, chip memory 225.6 held
    // at 220, the ROM 56.4; the 294.4 pixels are then stretched to 300.
    const Regions regions = {{nullptr, 0, 0x200000, "Chip RAM (2 MB)", true},
                             {nullptr, 0xF80000, 0x80000, "Kickstart ROM", false}};
    MemoryMapStrip strip;
    strip.Layout(regions, 300.0f, 300);
    ASSERT_EQ(strip.Segments().size(), 3u);
    const float scale = 300.0f / 294.4f;
    EXPECT_NEAR(strip.Segments()[0].bottom, 220.0f * scale, 1e-3);
    EXPECT_NEAR(strip.Segments()[1].bottom, 238.0f * scale, 1e-3);
    EXPECT_NEAR(strip.Segments()[2].bottom, 300.0f, 1e-3);
    EXPECT_EQ(strip.Segments()[0].rowCount, 224);
    // Too short for the gaps: every gap 18 and every region 24, stretched to the height.
    const Regions three = {{nullptr, 0x1000, 0x100, "a", true}, {nullptr, 0x8000, 0x100, "b", true}};
    strip.Layout(three, 30.0f, 30);
    ASSERT_EQ(strip.Segments().size(), 4u);
    EXPECT_NEAR(strip.Segments()[0].bottom, 18.0f * 30.0f / 84.0f, 1e-3);
    EXPECT_NEAR(strip.Segments()[1].bottom, 42.0f * 30.0f / 84.0f, 1e-3);

    // Heights and addresses: a click in the gap gives its start, the very bottom the last region's end.
    strip.Layout(regions, 300.0f, 300);
    EXPECT_EQ(strip.YToAddress(230.0f), 0x200000u);
    EXPECT_EQ(strip.YToAddress(300.0f), 0x1000000u);
    EXPECT_EQ(strip.YToAddress(-5.0f), 0u);
    float y = 0.0f;
    ASSERT_TRUE(strip.AddressToY(0x100000, y));
    EXPECT_NEAR(y, 110.0f * scale, 1e-3);
    EXPECT_EQ(strip.YToAddress(y), 0x100000u);
    EXPECT_FALSE(strip.AddressToY(0x1000000, y)) << "past the last region";
    EXPECT_EQ(strip.Label(strip.Segments()[0], regions), "Chip RAM  $000000");
    EXPECT_EQ(strip.Label(strip.Segments()[1], regions), "void 200000-F80000");
    EXPECT_EQ(strip.Label(strip.Segments()[2], regions), "Kickstart ROM  $F80000");
}

TEST(MemoryMapStrip, RowsAreShadedByTheBytesInside)
{
    std::vector<uint8_t> memory(0x100, 0);
    memory[0] = 255;
    const Regions regions = {{memory.data(), 0, 0x100, "chip", true}, {nullptr, 0x200, 0x100, "registers", false}};
    MemoryMapStrip strip;
    strip.Layout(regions, 100.0f, 100);
    const auto pixels = strip.Render(regions, [](int) { return 0xFFC86400u; });  // red 0, green 100, blue 200
    ASSERT_EQ(pixels.size(), 128u * 100u * 4u);
    const auto& chip = strip.Segments()[0];
    // Row 0 reads byte 0 (255): brightness 0.8; the next row a zero byte: 0.25.
    EXPECT_EQ(pixels[1], static_cast<uint8_t>(100 * 0.8f));
    EXPECT_EQ(pixels[2], static_cast<uint8_t>(200 * 0.8f));
    EXPECT_EQ(pixels[(128 * 1) * 4 + 2], static_cast<uint8_t>(200 * 0.25f));
    // The gap keeps its dark red; a region without host bytes is at 0.3.
    const auto& gap = strip.Segments()[1];
    EXPECT_EQ(pixels[static_cast<size_t>(gap.firstRow) * 128 * 4], 120);
    const auto& registers = strip.Segments()[2];
    EXPECT_EQ(pixels[static_cast<size_t>(registers.firstRow) * 128 * 4 + 2], static_cast<uint8_t>(200 * 0.3f));
    EXPECT_EQ(chip.firstRow, 0);
}

vsl::core::BlitRecord StripBlit(uint32_t d, uint16_t words, uint16_t rows, int16_t modulo, bool descending = false)
{
    vsl::core::BlitRecord blit;
    blit.useD = true;
    blit.event.dpt = d;
    blit.event.width = words;
    blit.event.height = rows;
    blit.event.dmod = modulo;
    blit.event.bltcon1 = descending ? 2 : 0;
    return blit;
}

TEST(MemoryMapBlitMarks, BlitRowsAreCutWhereTheyCrossMapRowsAndColumns)
{
    // 20 words a row starting mid-row on a 320-pixel map: each blit row is split over two map rows.
    auto marks = MemoryMapBlitMarks::Collect(StripBlit(0x10014, 20, 100, 0), 0x10000, 320, 320, 256);
    ASSERT_EQ(marks.size(), 200u);
    EXPECT_EQ(marks[0].left, 160);
    EXPECT_EQ(marks[0].right, 320);
    EXPECT_EQ(marks[0].top, 0);
    EXPECT_EQ(marks[1].left, 0);
    EXPECT_EQ(marks[1].right, 160);
    EXPECT_EQ(marks[1].top, 1);
    EXPECT_EQ(marks[0].channel, MemoryMapBlitMarks::kD);
    // Aligned: one mark a row.
    EXPECT_EQ(MemoryMapBlitMarks::Collect(StripBlit(0x10000, 20, 100, 0), 0x10000, 320, 320, 256).size(), 100u);
    // A row that crosses the bottom of a column goes on at the top of the next (321 pixels on).
    marks = MemoryMapBlitMarks::Collect(StripBlit(0x10000 + 255 * 40 + 20, 20, 1, 0), 0x10000, 320, 641, 256);
    ASSERT_EQ(marks.size(), 2u);
    EXPECT_EQ(marks[0].top, 255);
    EXPECT_EQ(marks[1].top, 0);
    EXPECT_EQ(marks[1].left, 321);
    // Descending from $20000, 10 words, 5 rows, modulo 20: rows from $20000 - 18 - 160 up.
    marks = MemoryMapBlitMarks::Collect(StripBlit(0x20000, 10, 5, 20, true), 0x1FF4E, 320, 320, 256);
    ASSERT_FALSE(marks.empty());
    EXPECT_EQ(marks[0].top, 0);
    EXPECT_EQ(marks[0].left, 0);
    EXPECT_EQ(marks[0].right, 160);
    EXPECT_EQ(marks[1].top, 1);
    // Outside the visible part: nothing; a row starting before the map's address: skipped whole.
    EXPECT_TRUE(MemoryMapBlitMarks::Collect(StripBlit(0x90000, 20, 10, 0), 0x10000, 320, 320, 256).empty());
    EXPECT_EQ(MemoryMapBlitMarks::Collect(StripBlit(0xFFF0, 20, 2, 0), 0x10000, 320, 320, 256).size(), 2u);
    // A modulo of $FFD8 (-40) with 20 words: every row on the same place.
    marks =
        MemoryMapBlitMarks::Collect(StripBlit(0x10000, 20, 3, static_cast<int16_t>(0xFFD8)), 0x10000, 320, 320, 256);
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[2].top, 0);
    // Nothing to draw: no height, a map narrower than a byte.
    EXPECT_TRUE(MemoryMapBlitMarks::Collect(StripBlit(0x10000, 20, 0, 0), 0x10000, 320, 320, 256).empty());
    EXPECT_TRUE(MemoryMapBlitMarks::Collect(StripBlit(0x10000, 20, 2, 0), 0x10000, 4, 320, 256).empty());
}

TEST(MemoryMapBlitMarks, ChannelsInOrderStopAtTheLimit)
{
    auto blit = StripBlit(0x10000, 1, 1, 0);
    blit.useA = blit.useC = true;
    blit.event.apt = 0x10002;
    blit.event.cpt = 0x10004;
    auto marks = MemoryMapBlitMarks::Collect(blit, 0x10000, 320, 320, 256);
    ASSERT_EQ(marks.size(), 3u);
    EXPECT_EQ(marks[0].channel, MemoryMapBlitMarks::kA);
    EXPECT_EQ(marks[1].channel, MemoryMapBlitMarks::kC);
    EXPECT_EQ(marks[2].channel, MemoryMapBlitMarks::kD);
    EXPECT_EQ(MemoryMapBlitMarks::Colour(MemoryMapBlitMarks::kD), 0x8278FF5Au);
    // A huge blit on a narrow map: 8192 marks in all, D (last in order) gets none.
    auto huge = StripBlit(0x10000, 1000, 1000, 0);
    huge.useA = true;
    huge.event.apt = 0x10000;
    marks = MemoryMapBlitMarks::Collect(huge, 0x10000, 16, 4096, 4096);
    EXPECT_EQ(marks.size(), MemoryMapBlitMarks::kMaxMarks);
    EXPECT_EQ(marks.back().channel, MemoryMapBlitMarks::kA);
}

// The byte under a pixel of the picture, as the magnifier names it.
TEST(MemoryMapPicture, ThePixelUnderTheMouseNamesItsByte)
{
    struct Case {
        int x, y;
        bool onByte;
        uint32_t address;
    } cases[] = {{5, 5, true, 0x100C8},
                 {319, 0, true, 0x10027},
                 {320, 0, false, 0},
                 {321, 0, true, 0x10000 + 256 * 40},
                 {330, 3, true, 0x10000 + 256 * 40 + 3 * 40 + 1},
                 {-1, 0, false, 0},
                 {0, 256, false, 0}};
    for (const Case& c : cases) {
        uint32_t address = 0;
        EXPECT_EQ(vsl::ui::MemoryMapPicture::AddressAt(c.x, c.y, 0x10000, 320, 256, address), c.onByte) << c.x;
        if (c.onByte) {
            EXPECT_EQ(address, c.address) << c.x << "," << c.y;
        }
    }
}

}  // namespace
