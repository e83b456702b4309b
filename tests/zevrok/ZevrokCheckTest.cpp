// The kit's check report: the test kit's check.py plays its song and writes report.json; the
// played-row index read from it must give the places, frames, labels and note names that the
// script worked out on its own. The reading rules of the report's members are a table of cases.

#include "zevrok/ZevrokCheck.h"
#include "tests/zevrok/ZevrokFixtures.h"
#include "zevrok/ZevrokPlace.h"

#include <gtest/gtest.h>

namespace {

using namespace vsl::core;
using nlohmann::json;

TEST(ZevrokCheckTest, TheKitsReportReadsIntoThePlayedRows)
{
    vsl::test::TempFolder folder;
    // The script writes both the report and the truth file, so it must have finished before either
    // is read.
    ASSERT_EQ(vsl::testing::RunFixture("kit/check.py", folder.Path().string()), "");
    const json report = vsl::testing::JsonFile(folder / "report.json");
    const json truth = vsl::testing::JsonFile(folder / "truth.json");
    ZevrokCheck check;
    ASSERT_TRUE(check.Parse(report));
    EXPECT_TRUE(check.ok);
    // The labels below are looked up by row index, so a differing row count has to end the test
    // here.
    ASSERT_EQ(check.rows.size(), report["rows"].size());
    for (const json& l : truth["lookups"])
        EXPECT_EQ(check.FindRow(l[0], l[1], l[2], l[3]), l[4].get<int>()) << l.dump();
    // Each entry pairs a frame with the index of the row expected to be playing at it.
    for (const json& f : truth["frames"]) EXPECT_EQ(check.RowAtFrame(f[0]), f[1].get<int>()) << f.dump();
    for (size_t i = 0; i < check.rows.size(); ++i) {
        EXPECT_EQ(ZevrokPlaceLabel(check.rows[i], false), truth["labels"][i][0].get<std::string>());
        EXPECT_EQ(ZevrokPlaceLabel(check.rows[i], true), truth["labels"][i][1].get<std::string>());
        // The starting song of -7 shows up in the lookup below if the parser succeeds without
        // setting it.
        int song = -7, pos = 0, row = 0, pass = 0;
        ASSERT_TRUE(ZevrokParsePlace(ZevrokPlaceLabel(check.rows[i], true), &song, &pos, &row, &pass));
        // The label is turned back into a place and looked up. The result is compared with a
        // lookup of the row's own place and not with i, because when places repeat the later row
        // is the one found.
        EXPECT_EQ(check.FindRow(song, pos, row, pass),
                  check.FindRow(check.rows[i].song, check.rows[i].pos, check.rows[i].row, check.rows[i].pass));
    }
    // Counts cells across all rows, since the truth file lists the notes in one flat list. The
    // comparison after the loops shows that no note was left over.
    size_t n = 0;
    for (const ZevrokRow& row : check.rows)
        for (const auto& cell : row.cells)
            EXPECT_EQ(ZevrokNoteName(cell[1]), truth["notes"][n++][1].get<std::string>());
    EXPECT_EQ(n, truth["notes"].size());
    // The music: the first song's digest replaces the music's, the resident song is not the music.
    EXPECT_EQ(check.songDigests, (std::vector<uint32_t>{0x0badf00d, 0x22}));
    EXPECT_EQ(check.digest, 0x0badf00du);
    EXPECT_EQ(check.musicSong, 0);
    EXPECT_EQ(check.orders, (std::vector<std::vector<int>>{{0, 1, 0}, {2}}));
    EXPECT_EQ(check.frames, report["music"]["frames"].get<uint32_t>());
    EXPECT_EQ(check.music["rate"], 50);
    EXPECT_EQ(check.zevrok["tracks"], 3);
    ASSERT_EQ(check.samples.size(), 2u);
    EXPECT_FALSE(check.samples[0].hasCodec);
    EXPECT_TRUE(check.samples[1].hasCodec);
    EXPECT_EQ(check.samples[1].db, 31.5);
    EXPECT_EQ(check.samples[1].why, "above the bar");
    // Values are kept as unsigned 32 bit patterns, so 0xFFFF0000 is what -65536 looks like here.
    EXPECT_EQ(check.keys.at("zoom"), (std::vector<ZevrokKey>{{0, 1, 0xFFFF0000u, 0}, {12, 2, 131072, 64}}));
    // A track without keys still has its entry in the map; at() would throw if it were missing.
    EXPECT_TRUE(check.keys.at("unused").empty());
    ASSERT_EQ(check.issues.size(), 2u) << "no malformed entries in the kit's report";
    EXPECT_TRUE(check.issues[1].Blocks("inject"));
    EXPECT_FALSE(check.issues[0].Blocks("push")) << "a warning blocks nothing";
}

TEST(ZevrokCheckTest, PlaceKeys)
{
    // The key packs song, position, row and pass into 16 bits each, from the top down.
    EXPECT_EQ(ZevrokCheck::Place(1, 3, 5, 0), 0x0001000300050000ull);
    // Position -1 is cut to 0xFFFF, so its sign bits don't spill into the song above it.
    EXPECT_EQ(ZevrokCheck::Place(0, -1, 0, 2), 0x0000FFFF00000002ull);
    // Only the low byte of the song counts: 257 is 0x101, which leaves 1.
    EXPECT_EQ(ZevrokCheck::Place(257, 0, 0, 0), ZevrokCheck::Place(1, 0, 0, 0));
}

TEST(ZevrokCheckTest, ReportMembersTable)
{
    // One valid issue, used to show that the issues are still read when the rows are missing or of
    // the wrong type.
    const json issues = json::array({{{"level", "warn"}, {"code", "x"}}});
    struct Case {
        const char* what;
        json report;
        // Holds what is particular to the case; the loop below compares the result of Parse for
        // all of them.
        std::function<void(const ZevrokCheck&)> expect;
        bool ok = true;
    } cases[] = {
        {"rows an object",
         {{"rows", json::object()}, {"issues", issues}},
         [](const ZevrokCheck& c) { EXPECT_EQ(c.issues.size(), 1u); },
         false},
        {"rows a number", {{"rows", 5}}, [](const ZevrokCheck& c) { EXPECT_TRUE(c.rows.empty()); }, false},
        {"no rows", {{"issues", issues}}, [](const ZevrokCheck& c) { EXPECT_EQ(c.issues.at(0).code, "x"); }, false},
        {"no music",
         {{"rows", json::array({json::object()})}},
         [](const ZevrokCheck& c) {
             // What a report without music leaves: four channels, and -1 for no music song.
             EXPECT_EQ(c.channels, 4);
             EXPECT_EQ(c.musicSong, -1);
             EXPECT_TRUE(c.songDigests.empty());
             EXPECT_TRUE(c.orders.empty());
         }},
        {"music without songs or orders",
         {{"rows", json::array()}, {"music", {{"digest", "0x99"}, {"order", json::array({1, 2.0, "3", 4})}}}},
         [](const ZevrokCheck& c) {
             // Without a song list the music's own digest and order stand in as a single song.
             // Only whole numbers are taken from the order, so 2.0 and "3" drop out and 1 and 4
             // remain.
             EXPECT_EQ(c.songDigests, std::vector<uint32_t>{0x99});
             EXPECT_EQ(c.orders, (std::vector<std::vector<int>>{{1, 4}}));
         }},
        {"two songs not resident",
         {{"rows", json::array()}, {"music", {{"songs", json::array({json::object(), 5})}}}},
         [](const ZevrokCheck& c) {
             // When several songs are not resident the later one is the music. The 5 is no song
             // object, yet it keeps its index and gets digest 0, so the numbering of the songs
             // doesn't shift.
             EXPECT_EQ(c.musicSong, 1);
             EXPECT_EQ(c.songDigests, (std::vector<uint32_t>{0, 0}));
         }},
        {"short and odd digests",
         {{"rows", json::array()},
          {"music", {{"digest", "0x"}, {"songs", json::array({{{"digest", "0xzz"}}, {{"digest", "0x1ffffffff"}}})}}}},
         [](const ZevrokCheck& c) {
             // Text without valid hex digits gives 0, and a number too long for 32 bits comes out
             // as 0xFFFFFFFF.
             EXPECT_EQ(c.songDigests, (std::vector<uint32_t>{0, 0xFFFFFFFFu}));
         }},
        {"positions and cells",
         {{"rows",
           json::array({{{"pos", 40000},
                         {"cells", json::array({json::array({1, 428, 12, 64, 99}), "x", json::array({1, -5})})}},
                        {{"pos", -1}, {"frame", 4294967295ull}, {"frames", 65536}}})}},
         [](const ZevrokCheck& c) {
             ASSERT_EQ(c.rows.size(), 2u);
             // 40000 doesn't fit a signed 16 bit position, so it becomes 0.
             EXPECT_EQ(c.rows[0].pos, 0);
             // A cell keeps four numbers: a fifth is dropped, missing ones are 0, and so is the
             // -5. The "x" leaves a zero cell, so that the cells after it stay in their channels.
             EXPECT_EQ(c.rows[0].cells,
                       (std::vector<std::array<uint16_t, 4>>{{1, 428, 12, 64}, {0, 0, 0, 0}, {1, 0, 0, 0}}));
             EXPECT_EQ(c.rows[1].pos, -1);
             EXPECT_EQ(c.rows[1].frame, 4294967295u);
             EXPECT_EQ(c.rows[1].frames, 0);
             EXPECT_EQ(c.FindRow(0, -1, 0, 0), 1);
             // Skipped entries are added up in one issue, not reported one by one.
             ASSERT_EQ(c.issues.size(), 1u);
             EXPECT_EQ(c.issues[0].text, "2 row, cell, sample or key entries were the wrong type and were skipped.");
         }},
        {"the later of two same places",
         {{"rows", json::array({{{"row", 3}}, {{"row", 3}}})}},
         [](const ZevrokCheck& c) { EXPECT_EQ(c.FindRow(0, 0, 3, 0), 1); }},
        {"malformed rows and keys",
         {{"rows", json::array({1, "r", json::object()})},
          {"keys", {{"a", json::array({{{"value", 4294967295ull}}, {{"value", -1}}, 7})}, {"b", 3}}}},
         [](const ZevrokCheck& c) {
             // Unlike a bad cell, a bad row leaves no gap: the only object becomes row 0.
             EXPECT_EQ(c.rows.size(), 1u);
             // Key values are read as signed 32 bit numbers. 4294967295 is out of that range and
             // gives 0, while -1 fits and is stored as 0xFFFFFFFF.
             EXPECT_EQ(c.keys.at("a").at(0).value, 0u);
             EXPECT_EQ(c.keys.at("a").at(1).value, 0xFFFFFFFFu);
             EXPECT_TRUE(c.keys.at("b").empty());
             ASSERT_EQ(c.issues.size(), 1u);
             EXPECT_EQ(c.issues[0].level, "warn");
             EXPECT_EQ(c.issues[0].code, "kit.report");
             EXPECT_EQ(c.issues[0].text, "4 row, cell, sample or key entries were the wrong type and were skipped.");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZevrokCheck check;
        // Rows from before, which Parse must drop even when it fails; the case with rows as a
        // number expects none.
        check.rows.resize(3);
        EXPECT_EQ(check.Parse(c.report), c.ok);
        EXPECT_EQ(check.ok, c.ok);
        c.expect(check);
    }
}

TEST(ZevrokCheckTest, RowAtFrame)
{
    ZevrokCheck check;
    // Without rows there is no index to give, hence -1.
    EXPECT_EQ(check.RowAtFrame(5), -1);
    // Row 0 keeps its default frame 0, so the rows start at 0, 6 and 12. The answer is the last
    // row that starts at or before the frame: 11 is still row 1, and 1000 stays on the last row.
    check.rows.resize(3);
    check.rows[1].frame = 6;
    check.rows[2].frame = 12;
    for (const auto& [frame, row] : std::vector<std::pair<uint32_t, int>>{{0, 0}, {11, 1}, {12, 2}, {1000, 2}})
        EXPECT_EQ(check.RowAtFrame(frame), row) << frame;
    // Now the first row starts at 10, and a frame before it gives row 0, not -1.
    check.rows[0].frame = 10;
    check.rows[1].frame = 16;
    check.rows[2].frame = 20;
    EXPECT_EQ(check.RowAtFrame(3), 0);
}

}  // namespace
