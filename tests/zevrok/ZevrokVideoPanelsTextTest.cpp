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

}  // namespace
