// What the tracker's windows compute without a window: the figures they write (byte counts, song
// times, ratios, packer names, a sector's cylinder and head, the memory kind of an address), the
// memory table's sort, the music window's sample totals, the timeline strip's axis, ticks, history
// runs and drag target, and the Control window's key counts. The expected texts and numbers are
// worked out by hand, over a song laid out by hand and the test demo's production.

#include "tests/zevrok/ZevrokLiveFixture.h"
#include "zevrok/ZevrokKeyCounts.h"
#include "zevrok/ZevrokTimelineMap.h"
#include "zevrok/ZevrokViewFigures.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

namespace zc = vsl::core;

TEST(ZevrokWindowFiguresTest, FiguresReadAsTheWindowsWriteThem)
{
    for (const auto& [value, text] : std::vector<std::pair<uint64_t, std::string>>{
             {0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"}, {4294967295ull, "4,294,967,295"}})
        EXPECT_EQ(zc::ZevrokBytesText(value), text) << value;

    for (const auto& [frames, fps, text] :
         std::vector<std::tuple<uint32_t, int, std::string>>{{60, 50, "00:01.20"},
                                                             {90, 60, "00:01.50"},
                                                             {90, 0, "00:01.80"},
                                                             {90, -5, "00:01.80"},
                                                             {3000, 50, "01:00.00"},
                                                             {50 * 60 * 120, 50, "120:00.00"}})
        EXPECT_EQ(zc::ZevrokSongTime(frames, fps), text) << frames << " at " << fps;

    for (const auto& [packed, unpacked, text] : std::vector<std::tuple<uint64_t, uint64_t, std::string>>{
             {45, 100, "45%"}, {100, 100, "raw"}, {0, 0, "raw"}, {2, 3, "67%"}, {150, 100, "150%"}, {5, 0, ""}})
        EXPECT_EQ(zc::ZevrokRatioText(packed, unpacked), text) << packed << "/" << unpacked;

    for (const auto& [packer, text] : std::vector<std::pair<std::string, std::string>>{{"zx0", "ZX0"},
                                                                                       {"lz4", "LZ4"},
                                                                                       {"none", "none"},
                                                                                       {"mixed", "mixed"},
                                                                                       {"?", "?"},
                                                                                       {"", ""},
                                                                                       {"ZX0", "ZX0"}})
        EXPECT_EQ(zc::ZevrokPackerName(packer), text) << packer;

    // Cylinder and head; a sector past the disk's last cylinder stays on cylinder 79.
    for (const auto& [sector, text] : std::vector<std::pair<uint32_t, std::string>>{{0, "0.0"},
                                                                                    {11, "0.1"},
                                                                                    {22, "1.0"},
                                                                                    {1759, "79.1"},
                                                                                    {1760, "79.0"},
                                                                                    {1771, "79.1"},
                                                                                    {4000000000u, "79.1"}})
        EXPECT_EQ(zc::ZevrokSectorPlace(sector, 11), text) << sector;
    EXPECT_EQ(zc::ZevrokSectorPlace(43, 22), "0.1");

    for (const auto& [address, kind] : std::vector<std::pair<uint32_t, std::string>>{{0, "chip"},
                                                                                     {0x1FFFFF, "chip"},
                                                                                     {0x200000, "fast"},
                                                                                     {0xBFFFFF, "fast"},
                                                                                     {0xC00000, "slow"},
                                                                                     {0xD7FFFF, "slow"},
                                                                                     {0xD80000, "fast"},
                                                                                     {0x07000000, "fast"}})
        EXPECT_EQ(zc::ZevrokMemoryKind(address), kind) << std::hex << address;
}

TEST(ZevrokWindowFiguresTest, TheMemoryTableSortsStablyByEachColumn)
{
    std::vector<zc::DroskMemMapEntry> entries(4);
    entries[0] = {0xC00100, 64, 7, 0, 2, "values"};
    entries[1] = {0x001000, 4096, 3, 0, 2, "screen"};
    entries[2] = {0x200000, 64, 7, 0, 2, "key table"};
    entries[3] = {0x002000, 10, 3, 0, 2, "copper"};
    using Column = zc::ZevrokMemoryColumn;
    EXPECT_EQ(zc::ZevrokSortAllocations(entries, Column::Address, false), (std::vector<size_t>{1, 3, 2, 0}));
    // Equal sizes keep their order, also when descending.
    EXPECT_EQ(zc::ZevrokSortAllocations(entries, Column::Size, true), (std::vector<size_t>{1, 0, 2, 3}));
    EXPECT_EQ(zc::ZevrokSortAllocations(entries, Column::Memory, false), (std::vector<size_t>{1, 3, 2, 0}));
    EXPECT_EQ(zc::ZevrokSortAllocations(entries, Column::Owner, false), (std::vector<size_t>{1, 3, 0, 2}));
    EXPECT_EQ(zc::ZevrokSortAllocations(entries, Column::Name, false), (std::vector<size_t>{3, 2, 1, 0}));
}

TEST(ZevrokWindowFiguresTest, SampleTotalsCountOnlyWhatTheSongPlaysAndNeverSaveNegatively)
{
    const auto sample = [](int index, const char* codec, uint32_t packed, uint32_t delta, bool used,
                           bool codecData = true) {
        zc::ZevrokSampleInfo s;
        s.index = index, s.codec = codec, s.packed = packed, s.delta4 = delta, s.used = used, s.hasCodec = codecData;
        return s;
    };
    const std::vector<zc::ZevrokSampleInfo> samples{
        sample(1, "4bit", 1000, 600, true),   // saves 400
        sample(2, "4bit", 500, 700, true),    // a larger delta saves nothing
        sample(3, "8bit", 2000, 1100, true),  // 8-bit: its packed size counts
        sample(4, "4bit", 9000, 10, false),   // never played: left out
        sample(5, "4bit", 9000, 10, true, false)};
    const zc::ZevrokSampleTotals totals = zc::ZevrokCountSamples(samples);
    EXPECT_EQ(totals.samples, 3);
    EXPECT_EQ(totals.fourBit, 2);
    EXPECT_EQ(totals.bytes, 600u + 700u + 2000u);
    EXPECT_EQ(totals.saved, 400u);
    EXPECT_EQ(totals.allEightBit, 3500u);
    EXPECT_EQ(zc::ZevrokCountSamples({}).samples, 0);
    EXPECT_EQ(zc::ZevrokSettingIndex("4bit"), 2);
    EXPECT_EQ(zc::ZevrokSettingIndex("8bit"), 1);
    EXPECT_EQ(zc::ZevrokSettingIndex("auto"), 0);
    EXPECT_EQ(zc::ZevrokSettingIndex("8-bit"), 0);
}

// A song of four rows: 10, 10, 1 and 19 frames, ending at frame 40.
zc::ZevrokCheck FourRows()
{
    zc::ZevrokCheck check;
    check.ok = true;
    const uint16_t lengths[] = {10, 10, 1, 19};
    uint32_t frame = 0;
    for (uint16_t r = 0; r < 4; ++r) {
        zc::ZevrokRow row;
        row.row = r, row.frame = frame, row.frames = lengths[r];
        check.rows.push_back(row);
        frame += lengths[r];
    }
    check.frames = frame;
    return check;
}

TEST(ZevrokTimelineMapTest, AxesPlaceFramesAndTheInverseFindsThemAgain)
{
    const zc::ZevrokCheck check = FourRows();
    zc::ZevrokTimelineMap map;
    // Parts recorded after the song widen the strip to frame 60.
    map.SetSong(&check, 40, 60, zc::ZevrokTimelineMap::Axis::Time);
    map.SetPlot(100, 0, 600);
    EXPECT_DOUBLE_EQ(map.AxisTotal(), 60);
    EXPECT_DOUBLE_EQ(map.XOfFrame(0), 100);
    EXPECT_DOUBLE_EQ(map.XOfFrame(30), 400);
    EXPECT_DOUBLE_EQ(map.FrameAtX(400), 30);
    map.SetPlot(100, 300, 1200);  // zoomed in twice, scrolled by half a plot
    EXPECT_DOUBLE_EQ(map.XOfFrame(30), 400);
    EXPECT_DOUBLE_EQ(map.FrameAtX(100), 15);

    map.SetSong(&check, 40, 60, zc::ZevrokTimelineMap::Axis::Row);
    map.SetPlot(0, 0, 600);
    EXPECT_DOUBLE_EQ(map.AxisValue(15), 1.5);
    EXPECT_DOUBLE_EQ(map.AxisValue(20), 2);  // a row of one frame is not divided by
    EXPECT_DOUBLE_EQ(map.AxisValue(30), 3 + 9.0 / 19);
    // Past the end, by the average row: 40 frames over 4 rows.
    EXPECT_DOUBLE_EQ(map.AxisValue(50), 5);
    EXPECT_DOUBLE_EQ(map.AxisTotal(), 6);
    for (double frame : {0.0, 5.0, 15.0, 30.0, 45.0, 60.0})
        EXPECT_NEAR(map.FrameAtX(map.XOfFrame(frame)), frame, 1e-9) << frame;
}

TEST(ZevrokTimelineMapTest, TicksLeaveRoomForTheirLabels)
{
    const zc::ZevrokCheck check = FourRows();
    zc::ZevrokTimelineMap map;
    // Ten minutes at 50 frames a second over 600 pixels: one second is 1 pixel.
    map.SetSong(&check, 30000, 30000, zc::ZevrokTimelineMap::Axis::Time);
    map.SetPlot(0, 0, 600);
    EXPECT_EQ(map.TickStep(40, false, 50), 60);
    EXPECT_EQ(map.TickStep(10, false, 50), 10);
    EXPECT_EQ(map.TickStep(100, false, 50), 120);  // none fits
    map.SetPlot(0, 0, 60000);
    EXPECT_EQ(map.TickStep(40, true, 50), 1);
    EXPECT_EQ(map.TickStep(40, false, 50), 10);  // the short steps only while zoomed in
    map.SetSong(&check, 30000, 30000, zc::ZevrokTimelineMap::Axis::Frame);
    map.SetPlot(0, 0, 600);
    EXPECT_EQ(map.TickStep(40, false, 50), 2500);

    EXPECT_EQ(zc::ZevrokTimelineMap::ClampZoom(0), 1);
    EXPECT_EQ(zc::ZevrokTimelineMap::ClampZoom(1000), 256);
    EXPECT_EQ(zc::ZevrokTimelineMap::ClampAxis(5), 2);
    EXPECT_EQ(zc::ZevrokTimelineMap::ClampAxis(-1), 0);
}

TEST(ZevrokTimelineMapTest, TheHistoryIsCutIntoRunsAndADragSeeksTheNearestRecordedFrame)
{
    // Song frames as the emulator showed them: 0-3, a gap to 10 (only 10 and 12), then 20 outside
    // the history and 21 inside.
    const std::map<uint32_t, uint64_t> recorded{{0, 100},  {1, 101},  {2, 102}, {3, 103},
                                                {10, 110}, {12, 112}, {20, 90}, {21, 121}};
    using Run = zc::ZevrokTimelineMap::Run;
    EXPECT_EQ(zc::ZevrokTimelineMap::HistoryRuns(recorded, 100, 200), (std::vector<Run>{{0, 3}, {10, 12}, {21, 21}}));
    EXPECT_EQ(zc::ZevrokTimelineMap::HistoryRuns(recorded, 101, 110), (std::vector<Run>{{1, 3}, {10, 10}}));
    EXPECT_TRUE(zc::ZevrokTimelineMap::HistoryRuns(recorded, 500, 600).empty());
    EXPECT_FALSE(zc::ZevrokTimelineMap::AnyInHistory(recorded, 500, 600));

    using Recorded = zc::ZevrokTimelineMap::Recorded;
    const auto nearest = [&](double frame) {
        return zc::ZevrokTimelineMap::Nearest(recorded, 100, 200, frame).value_or(Recorded{9999, 0});
    };
    EXPECT_EQ(nearest(2.2), (Recorded{2, 102}));
    EXPECT_EQ(nearest(6.5), (Recorded{3, 103}));  // 3.5 from 3, 3.5 from 10: the earlier
    EXPECT_EQ(nearest(6.6), (Recorded{10, 110}));
    EXPECT_EQ(nearest(11), (Recorded{10, 110}));    // equal distance again
    EXPECT_EQ(nearest(20.2), (Recorded{21, 121}));  // 20 lies outside the history
    EXPECT_EQ(nearest(-40), (Recorded{0, 100}));
    EXPECT_EQ(nearest(1e12), (Recorded{21, 121}));
    EXPECT_FALSE(zc::ZevrokTimelineMap::Nearest(recorded, 500, 600, 3).has_value());

    // The preview: the frame itself, then one and two either side, the earlier first.
    const auto preview = [&](double frame) {
        return zc::ZevrokTimelineMap::PreviewFrame(recorded, 100, 200, frame).value_or(Recorded{9999, 0});
    };
    EXPECT_EQ(preview(2.4), (Recorded{2, 102}));
    EXPECT_EQ(preview(11), (Recorded{10, 110}));
    EXPECT_EQ(preview(5), (Recorded{3, 103}));
    EXPECT_EQ(preview(7), (Recorded{9999, 0}));
}

TEST(ZevrokKeyCountsTest, TheDemoDocumentCountsAsItsKeysAndTheSongPlaceThem)
{
    vsl::test::TempFolder folder;
    const std::shared_ptr<zc::ZevrokPack> pack = vsl::testing::MakeDemoProduction(folder.Path());
    ASSERT_TRUE(pack);
    zc::ZevrokKeyCounts counts;
    counts.Recount(pack.get(), 0, nullptr);
    EXPECT_EQ(counts.trackCount, 5);
    EXPECT_EQ(counts.keyedTracks, 3);
    EXPECT_EQ(counts.keyCount, 6);
    EXPECT_EQ(counts.interpCounts, (std::array<int, 4>{6, 0, 0, 0}));
    EXPECT_EQ(counts.typeCounts,
              (std::vector<std::pair<std::string, int>>{{"int", 1}, {"fix", 1}, {"color", 1}, {"event", 2}}));
    ASSERT_EQ(counts.groupCounts.size(), 3u);
    EXPECT_EQ(counts.groupCounts[0].tracks, 3);
    EXPECT_EQ(counts.groupCounts[0].keyed, 1);
    EXPECT_EQ(counts.groupCounts[0].keys, 1);
    EXPECT_EQ(counts.groupCounts[2].keys, 4);
    // Without a check nothing is placed.
    EXPECT_EQ(counts.firstKeyFrame, -1);
    EXPECT_EQ(counts.offSong, 0);
    EXPECT_TRUE(counts.orphans.empty());

    // The same document and check are not counted again.
    counts.Recount(pack.get(), 0, nullptr);
    EXPECT_EQ(counts.passes, 1u);

    // A check of 20 rows of 8 frames: the keys on rows 33 lie off the song.
    const zc::ZevrokCheck check = vsl::testing::DemoSongCheck(20);
    counts.Recount(pack.get(), 1, &check);
    EXPECT_EQ(counts.passes, 2u);
    EXPECT_EQ(counts.offSong, 1);
    EXPECT_EQ(counts.firstKeyFrame, 0);
    EXPECT_EQ(counts.lastKeyFrame, 15 * 8);

    // An edit (a new revision) counts again.
    std::string error;
    ASSERT_TRUE(pack->SetKey("level", 0, 0, 1, 0, 3, "linear", &error, "", 0)) << error;
    counts.Recount(pack.get(), 1, &check);
    EXPECT_EQ(counts.passes, 3u);
    EXPECT_EQ(counts.keyCount, 7);
    EXPECT_EQ(counts.interpCounts, (std::array<int, 4>{6, 1, 0, 0}));

    // A "keys" member the manifest has no track for, even an empty one, is an orphan, and its keys
    // count nowhere else.
    std::string text = vsl::testing::kDemoDocument;
    const size_t keys = text.find("\"keys\": {");
    ASSERT_NE(keys, std::string::npos);
    text.insert(keys + 9,
                R"("gone": [], "lost": [{"song": 0, "pos": 0, "row": 1, "pass": 0, "value": 1, "interp": "step"}], )");
    vsl::test::WriteText(folder.Path() / "orphans.zevrok", text);
    zc::ZevrokPack orphans;
    ASSERT_TRUE(orphans.Load((folder.Path() / "orphans.zevrok").string(), &error)) << error;
    counts.Recount(&orphans, 1, &check);
    EXPECT_EQ(counts.orphans, (std::vector<std::string>{"gone", "lost"}));
    EXPECT_EQ(counts.keyCount, 6);
}

}  // namespace
