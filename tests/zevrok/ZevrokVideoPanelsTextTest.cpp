// The texts of the composed film's machine panels, as the film shows them: numbers with thousands
// commas, the rows of the floppy transfer list, the voices' titles, the bus slot legend and the frame
// scrubber's title.

#include "zevrok/views/ZevrokVideoPanels.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vsl::ui::ZevrokVideoMachine;
using vsl::ui::ZevrokVideoPanels;

TEST(ZevrokVideoPanelsTextTest, NumbersTransfersVoicesLegendAndScrubberTitleReadAsTheFilmShowsThem)
{
    const struct {
        uint32_t value;
        const char* text;
    } numbers[] = {{0, "0"},          {999, "999"},           {1000, "1,000"},
                   {71364, "71,364"}, {1234567, "1,234,567"}, {4294967295u, "4,294,967,295"}};
    for (const auto& n : numbers) EXPECT_EQ(ZevrokVideoPanels::Thousands(n.value), n.text);

    ZevrokVideoMachine::Transfer write;
    write.frame = 1234;
    write.drive = 1;
    write.cylinder = 40;
    write.side = 1;
    write.write = true;
    write.copper = true;
    write.words = 6144;
    write.sync = 0x4489;
    write.address = 0x01A2B4;
    const std::array<std::string, 7> written = {"1234",        "DF1",   "write",          "cyl 40 side 1",
                                                "6,144 words", "$4489", "$01A2B4  copper"};
    EXPECT_EQ(ZevrokVideoPanels::TransferCells(write), written);
    ZevrokVideoMachine::Transfer read;
    read.frame = 7;
    read.drive = 5;  // beyond DF3: listed, but under no drive
    read.cylinder = 79;
    read.aborted = true;
    read.words = 999;
    read.address = 0x400;
    const std::array<std::string, 7> readCells = {
        "7", "--", "read", "cyl 79 side 0", "999 words", "$0000", "$000400  aborted"};
    EXPECT_EQ(ZevrokVideoPanels::TransferCells(read), readCells);

    ZevrokVideoMachine::Voice voice;
    EXPECT_EQ(ZevrokVideoPanels::VoiceTitle(1, voice), "Ch 2  off");
    voice.on = true;
    voice.period = 856;
    EXPECT_EQ(ZevrokVideoPanels::VoiceTitle(0, voice), "Ch 1  C-1");
    voice.period = 428;
    EXPECT_EQ(ZevrokVideoPanels::VoiceTitle(3, voice), "Ch 4  C-2");
    voice.period = 1;
    EXPECT_EQ(ZevrokVideoPanels::VoiceTitle(2, voice), "Ch 3  --");

    // Without a record the legend still lists all ten rows, at 0 and 0.0 %.
    std::array<int32_t, ZevrokVideoMachine::kDmaKinds> counts{};
    counts[6] = 20480;  // bitplane
    counts[2] = 1000;   // CPU
    counts[0] = 50000;  // no known kind
    const char* const names[10] = {"CPU",  "Copper", "Blitter", "Bitplane", "Sprite",
                                   "Disk", "Audio",  "Refresh", "Conflict", "Idle"};
    const auto none = ZevrokVideoPanels::DmaLegend(counts, false, 71364);
    ASSERT_EQ(none.size(), 10u);
    for (size_t r = 0; r < 10; ++r) {
        EXPECT_EQ(none[r].name, names[r]);
        EXPECT_EQ(none[r].countText, "0");
        EXPECT_EQ(none[r].share, "0.0%");
    }
    const auto shown = ZevrokVideoPanels::DmaLegend(counts, true, 71364);
    EXPECT_EQ(shown[0].countText, "1,000");
    EXPECT_EQ(shown[0].share, "1.4%");
    EXPECT_EQ(shown[3].countText, "20,480");
    EXPECT_EQ(shown[3].share, "28.7%");
    EXPECT_EQ(shown[9].countText, "50,000");
    EXPECT_EQ(shown[9].share, "70.1%");
    EXPECT_EQ(ZevrokVideoPanels::DmaLegend(counts, true, 0)[3].share, "0.0%");

    vsl::core::FrameActivity::Totals totals;
    totals.blits = 1;
    totals.blitClocks = 713;
    totals.copperEvents = 1;
    EXPECT_EQ(ZevrokVideoPanels::ScrubberTitleOf(totals),
              "Frame scrubber   1 blit, 1.0% of the frame   1 copper instruction   no idle markers");
    totals.blits = 12;
    totals.blitClocks = 35682;
    totals.copperEvents = 1234;
    totals.idleMarkersSeen = true;
    totals.idleClocks = 7136;
    EXPECT_EQ(ZevrokVideoPanels::ScrubberTitleOf(totals),
              "Frame scrubber   12 blits, 50.0% of the frame   1,234 copper instructions   idle 10.0%");
    totals = {};
    EXPECT_EQ(ZevrokVideoPanels::ScrubberTitleOf(totals),
              "Frame scrubber   0 blits, 0.0% of the frame   0 copper instructions   no idle markers");
}

// The palette strip covers the lines the 320 line palettes hold: a picture whose map starts above
// line 0 or reaches past line 319 shows the strip only over the lines in between, a picture below
// them none.
TEST(ZevrokVideoPanelsTextTest, ThePaletteStripKeepsToTheLinesThePalettesHold)
{
    const struct {
        int32_t top;
        float height;
        bool shown;
        int first, last;
        float y0, y1;  // on a picture from y 100, 2 pixels a line
    } cases[] = {
        {26, 288, true, 26, 314, 100, 676},    // the whole picture
        {-10, 340, true, 0, 320, 120, 760},    // above line 0 and past 319
        {300, 100, true, 300, 320, 100, 140},  // past 319
        {330, 50, false, 0, 0, 0, 0},          // wholly below
    };
    for (const auto& c : cases) {
        ZevrokVideoMachine::ScreenMap map;
        map.top = c.top;
        map.height = c.height;
        map.width = 360;
        map.valid = true;
        const ImVec2 min(400, 100), max(1120, 100 + 2 * c.height);
        const auto place = ZevrokVideoPanels::PaletteStripPlace(min, max, 32, map);
        SCOPED_TRACE(c.top);
        ASSERT_EQ(place.shown, c.shown);
        if (!c.shown) continue;
        EXPECT_EQ(place.first, c.first);
        EXPECT_EQ(place.last, c.last);
        EXPECT_FLOAT_EQ(place.min.x, 400);
        EXPECT_FLOAT_EQ(place.max.x, 432);
        EXPECT_FLOAT_EQ(place.min.y, c.y0);
        EXPECT_FLOAT_EQ(place.max.y, c.y1);
    }
    ZevrokVideoMachine::ScreenMap unknown;
    EXPECT_FALSE(ZevrokVideoPanels::PaletteStripPlace(ImVec2(0, 0), ImVec2(10, 10), 2, unknown).shown);
}

}  // namespace
