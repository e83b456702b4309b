// What the Floppy Disk I/O window shows, worked out without drawing: the compare report and its
// refusals, elapsed times, the track grid's colours, names and tooltips.

#include "ui/disk/FloppyDiskModel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using vsl::ui::FloppyDiskModel;
using vsl::ui::FloppyRgba;
using Mode = FloppyDiskModel::Mode;

TEST(FloppyDiskModelTest, CompareReportNamesTheDifferingBlocks)
{
    std::vector<uint8_t> disk(FloppyDiskModel::kDdBytes, 0);
    for (size_t i = 0; i < disk.size(); ++i) disk[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> image = disk;
    auto same = FloppyDiskModel::Compare(disk, image, "work.adf", 11);
    EXPECT_EQ(same.summary, "The disk matches work.adf: all 160 tracks are the same.");
    EXPECT_EQ(same.details, "");
    ASSERT_EQ(same.result.size(), 160u);

    image[13 * 512 + 4] ^= 1;
    image[(160 * 11 - 1) * 512] ^= 1;  // the last block: track 159, sector 10
    auto report = FloppyDiskModel::Compare(disk, image, "work.adf", 11);
    EXPECT_EQ(report.summary, "2 of 160 tracks differ from work.adf (2 sectors).");
    EXPECT_EQ(report.details, "Cylinder 0 head 1 (track 1) differs: blocks 13\n"
                              "Cylinder 79 head 1 (track 159) differs: blocks 1759\n");
    EXPECT_EQ(report.result[1].differingSectors, 1u << 2);

    // A high-density disk: 22 sectors a track, block 3519 on track 159.
    std::vector<uint8_t> hd(FloppyDiskModel::kHdBytes, 1);
    std::vector<uint8_t> hdImage = hd;
    hdImage[3519 * 512] = 0;
    auto hdReport = FloppyDiskModel::Compare(hd, hdImage, "hd.adf", 22);
    EXPECT_EQ(hdReport.details, "Cylinder 79 head 1 (track 159) differs: blocks 3519\n");
}

TEST(FloppyDiskModelTest, CompareRefusesImagesOfAnotherSize)
{
    EXPECT_EQ(FloppyDiskModel::CompareRefusal("a.adf", 0, FloppyDiskModel::kDdBytes),
              "a.adf has no image to compare against.");
    EXPECT_EQ(FloppyDiskModel::CompareRefusal("hd.adf", 1802240, FloppyDiskModel::kDdBytes),
              "hd.adf is 1802240 bytes; the compare reads an 901120-byte DD disk.");
    EXPECT_EQ(FloppyDiskModel::CompareRefusal("dd.adf", 901120, FloppyDiskModel::kHdBytes),
              "dd.adf is 901120 bytes; the compare reads an 1802240-byte HD disk.");
    EXPECT_EQ(FloppyDiskModel::CompareRefusal("dd.adf", 901120, FloppyDiskModel::kDdBytes), "");
}

TEST(FloppyDiskModelTest, ElapsedTimesAndTrackTexts)
{
    EXPECT_EQ(FloppyDiskModel::Elapsed(125.7), "2m:05s");
    EXPECT_EQ(FloppyDiskModel::Elapsed(0), "0m:00s");
    EXPECT_EQ(FloppyDiskModel::Elapsed(-3), "0m:00s");
    EXPECT_EQ(FloppyDiskModel::TrackStatusName(Mode::Write, true, 6), "Skipped");
    EXPECT_EQ(FloppyDiskModel::TrackStatusName(Mode::Read, true, 6), "Failed");
    EXPECT_EQ(FloppyDiskModel::TrackStatusName(Mode::Compare, true, 1), "Queued");
    EXPECT_EQ(FloppyDiskModel::TrackStatusName(Mode::Read, true, 9), "Unknown");
    EXPECT_EQ(FloppyDiskModel::TrackStatusName(Mode::Write, false, 2), "Pending");
    EXPECT_EQ(FloppyDiskModel::CompareStatusName(0, 11), "Same");
    EXPECT_EQ(FloppyDiskModel::CompareStatusName(1u | 1u << 5 | 1u << 10, 11), "Different (sectors 0, 5, 10)");
    EXPECT_EQ(FloppyDiskModel::TrackTooltip(3, "Loaded", true),
              "Cylinder 1, Head 1 (Track 3)\nStatus: Loaded\n---\nBit cell: 1.0 us\nBit rate: 500 kbit/s\n"
              "Rotation: 300 RPM (200 ms/rev)\nSectors: 22 x 512 = 11264 bytes\nRaw MFM: ~200000 bits/track");
    EXPECT_NE(FloppyDiskModel::TrackTooltip(0, "Pending", false).find("Sectors: 11 x 512 = 5632 bytes"),
              std::string::npos);
}

TEST(FloppyDiskModelTest, CellColoursFollowTheModeAndState)
{
    const FloppyRgba grey{60, 60, 60, 255}, green{50, 200, 50, 255}, bright{50, 255, 150, 255}, red{255, 60, 60, 255},
        orange{255, 170, 40, 255}, dark{30, 30, 30, 255};
    const struct {
        Mode mode;
        bool inList;
        uint32_t state;
        FloppyRgba colour;
    } cases[] = {
        {Mode::Write, true, 0, grey}, {Mode::Write, true, 2, green},    {Mode::Write, true, 4, bright},
        {Mode::Write, true, 5, red},  {Mode::Format, true, 6, dark},    {Mode::Write, true, 7, grey},
        {Mode::Read, true, 1, grey},  {Mode::Read, true, 3, green},     {Mode::Read, true, 5, bright},
        {Mode::Read, true, 6, red},   {Mode::Compare, true, 6, orange}, {Mode::Read, false, 3, grey},
    };
    for (const auto& c : cases) EXPECT_EQ(FloppyDiskModel::CellColour(c.mode, c.inList, c.state, 0.0f), c.colour);
    // Tracks in work pulse in blue, all with one phase.
    const FloppyRgba pulse = FloppyDiskModel::CellColour(Mode::Write, true, 1, 0.0f);
    EXPECT_EQ(pulse, (FloppyRgba{50, 80, 187, 255}));
    EXPECT_EQ(FloppyDiskModel::CellColour(Mode::Read, true, 2, 0.0f), pulse);
    EXPECT_EQ(FloppyDiskModel::CompareColour(true, 4), red);
    EXPECT_EQ(FloppyDiskModel::CompareColour(true, 0), green);
    EXPECT_EQ(FloppyDiskModel::CompareColour(false, 4), grey);
}
