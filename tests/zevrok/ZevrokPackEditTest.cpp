// Editing the production document: keys with their checks and place order, undo steps and their
// labels, checkpoints, bookmarks and slots, songs, sample settings and the auto dB bar. Every
// refused edit leaves the document, its undo stacks and its revision exactly as they were.

#include "zevrok/ZevrokDump.h"
#include "zevrok/ZevrokPack.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

using namespace vsl::core;
using Json = ZevrokJson;

// Builds a pack in memory, without Load and without a file behind its path. The tracks cover the
// value rules: a fraction range, whole numbers, an index, events with and without entries, a
// colour, and a type the program does not know. Index() has to run after doc is filled, since it
// makes the track list that the edits are checked against.
ZevrokPack Pack(int songs = 1)
{
    ZevrokPack pack;
    pack.path = "/nowhere/p.zevrok";
    pack.doc = Json::parse(R"({"zevrok": 1, "manifest": {"tracks": [
        {"name": "zoom", "type": "fix", "min": -1, "max": 1},
        {"name": "n", "type": "int", "min": 0, "max": 255},
        {"name": "pic", "type": "index", "min": 0, "max": 9},
        {"name": "flash", "type": "event", "min": 0, "max": 9, "entries": [{"value": 1}, {"value": 2}]},
        {"name": "any", "type": "event", "min": -5, "max": 5},
        {"name": "sky", "type": "color"},
        {"name": "odd", "type": "wobble", "min": 0, "max": 9}]}})");
    // The number of songs matters to the tests: with one song only song 0 is a place and keys are
    // written without "song", with two each key carries it.
    Json list = Json::array();
    for (int i = 0; i < songs; ++i) list.push_back(Json::object({{"module", "m.mod"}}));
    pack.doc["songs"] = list;
    // saved equals doc here, so a test can undo back to this state and find the pack not dirty.
    pack.saved = pack.doc;
    pack.Index();
    return pack;
}

// The track's key list as compact text, so a test compares member order and number form as well as
// values. The pack is const and the lookup cannot add a member, so call this only for a track that
// already has a key list.
std::string Keys(const ZevrokPack& pack, const std::string& track)
{
    return pack.doc["keys"][track].dump();
}

// Each case breaks one rule and keeps to the others, so its message shows which check refused it.
// The places probe the edges: row 64 is refused while row 63 is taken further down, and tick 256
// is refused while 255 is taken. Values can be inside min and max and still fail: flash allows 0
// to 9 but lists only entries 1 and 2, and 0 is refused on "any" although its range is -5 to 5.
TEST(ZevrokPackEditTest, RefusedKeysChangeNothing)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::string track;
        int song, pos, row, pass;
        double value;
        std::string interp;
        int tick;
        std::string error;
    } cases[] = {
        {"nope", 0, 0, 0, 0, 0, "", 0, "nope is not a track of this production"},
        {"n", 1, 0, 0, 0, 0, "", 0, "not a place in the song"},
        {"n", -1, 0, 0, 0, 0, "", 0, "not a place in the song"},
        {"n", 0, -129, 0, 0, 0, "", 0, "not a place in the song"},
        {"n", 0, 0, 64, 0, 0, "", 0, "not a place in the song"},
        {"n", 0, 0, 0, -1, 0, "", 0, "not a place in the song"},
        {"n", 0, 0, 0, 0, 0, "", 256, "not a place in the song"},
        {"n", 0, 0, 0, 0, 0, "", -1, "not a place in the song"},
        {"n", 0, 0, 0, 0, 0, "Linear", 0, "\"Linear\" is not step, linear, smooth or ramp"},
        {"zoom", 0, 0, 0, 0, 2, "", 0, "zoom takes -1.0..1.0"},
        {"zoom", 0, 0, 0, 0, nan, "", 0, "zoom takes -1.0..1.0"},
        {"n", 0, 0, 0, 0, 1.5, "", 0, "n takes whole numbers"},
        {"sky", 0, 0, 0, 0, 1.5, "", 0, "sky takes whole numbers"},
        {"sky", 0, 0, 0, 0, -1, "", 0, "sky takes a colour, \"#RRGGBBAA\""},
        {"sky", 0, 0, 0, 0, 5e9, "", 0, "sky takes a colour, \"#RRGGBBAA\""},
        {"flash", 0, 0, 0, 0, 3, "", 0, "flash has no entry 3.0"},
        {"any", 0, 0, 0, 0, 0, "", 0, "0 is no event"},
        {"odd", 0, 0, 0, 0, 0.5, "", 0, "odd takes whole numbers"},
    };
    ZevrokPack pack = Pack();
    // One accepted key first, so that the undo stack holds exactly one step. A refused edit that
    // pushed a step or dropped this one would change that count.
    ASSERT_TRUE(pack.SetKey("n", 0, 0, 0, 0, 1, "", nullptr, "", 0));
    const Json before = pack.doc;
    const uint64_t revision = pack.revision;
    for (const Case& c : cases) {
        std::string error;
        // The empty label matters: it never joins an earlier step, so a step pushed by mistake
        // could not hide inside the first one.
        EXPECT_FALSE(pack.SetKey(c.track, c.song, c.pos, c.row, c.pass, c.value, c.interp, &error, "", c.tick))
            << c.error;
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(pack.doc, before) << c.error;
        EXPECT_EQ(pack.revision, revision) << c.error;
        EXPECT_EQ(pack.undo.size(), 1u) << c.error;
    }
    // Removing what is not there is no edit either: row 5 has no key and zoom has none at all, and
    // doc must not gain an empty list for zoom.
    EXPECT_FALSE(pack.DeleteKey("n", 0, 0, 5, 0, 0, ""));
    EXPECT_EQ(pack.ClearTrack("zoom"), 0u);
    EXPECT_EQ(pack.doc, before);
}

// Keys are entered out of order and must come out sorted by song, position, row, pass and tick, in
// that rank. The second half checks how each track type writes its value and interpolation.
TEST(ZevrokPackEditTest, KeysStandInPlaceOrderWithTheirWrittenForms)
{
    ZevrokPack pack = Pack();
    std::string error;
    // The value equals the tick, so the expected text shows which key landed where: entered as 3,
    // 0, 1 and listed as 0, 1, 3.
    for (int tick : {3, 0, 1}) ASSERT_TRUE(pack.SetKey("n", 0, 0, 4, 0, tick, "", &error, "", tick)) << error;
    // Pass ranks above tick: this key has tick 0 but stands after the pass 0 key with tick 3.
    ASSERT_TRUE(pack.SetKey("n", 0, 0, 4, 1, 9, "", &error, "", 0));
    ASSERT_TRUE(pack.SetKey("n", 0, 0, 5, 0, 8, "linear", &error, "", 0));
    // Position ranks above row, so row 63 of position -2 comes before row 4 of position 0.
    ASSERT_TRUE(pack.SetKey("n", 0, -2, 63, 0, 7, "", &error, "", 0));
    // Default members are left out: no "song" in a production of one song and no "tick" when it is
    // 0. An empty interp is written as "step".
    EXPECT_EQ(Keys(pack, "n"), R"([{"pos":-2,"row":63,"pass":0,"value":7,"interp":"step"},)"
                               R"({"pos":0,"row":4,"pass":0,"value":0,"interp":"step"},)"
                               R"({"pos":0,"row":4,"pass":0,"value":1,"interp":"step","tick":1},)"
                               R"({"pos":0,"row":4,"pass":0,"value":3,"interp":"step","tick":3},)"
                               R"({"pos":0,"row":4,"pass":1,"value":9,"interp":"step"},)"
                               R"({"pos":0,"row":5,"pass":0,"value":8,"interp":"linear"}])");
    // back() is the member added last only because the document keeps insertion order; sorted by
    // name, "keys" would come first.
    EXPECT_EQ(pack.doc.back().dump(), pack.doc["keys"].dump()) << "\"keys\" made at the end";
    ASSERT_TRUE(pack.SetKey("zoom", 0, 0, 0, 0, 0.25, "ramp", &error, "", 0));
    // A whole value on a fix track is still written as a fraction, 1.0, while the int track writes
    // plain 8.
    ASSERT_TRUE(pack.SetKey("zoom", 0, 0, 1, 0, 1, "", &error, "", 0));
    // 4278190335 is 0xFF0000FF, which the document writes as the text "#FF0000FF".
    ASSERT_TRUE(pack.SetKey("sky", 0, 0, 0, 0, 4278190335.0, "linear", &error, "", 0));
    // Event and index tracks hold step keys only: the "linear" given here and the "smooth" on pic
    // are accepted but written as "step".
    ASSERT_TRUE(pack.SetKey("flash", 0, 0, 0, 0, 2, "linear", &error, "", 0));
    ASSERT_TRUE(pack.SetKey("pic", 0, 0, 0, 0, 2, "smooth", &error, "", 0));
    EXPECT_EQ(Keys(pack, "zoom"), R"([{"pos":0,"row":0,"pass":0,"value":0.25,"interp":"ramp"},)"
                                  R"({"pos":0,"row":1,"pass":0,"value":1.0,"interp":"step"}])");
    EXPECT_EQ(Keys(pack, "sky"), R"([{"pos":0,"row":0,"pass":0,"value":"#FF0000FF","interp":"linear"}])");
    EXPECT_EQ(Keys(pack, "flash"), R"([{"pos":0,"row":0,"pass":0,"value":2,"interp":"step"}])");
    EXPECT_EQ(Keys(pack, "pic"), R"([{"pos":0,"row":0,"pass":0,"value":2,"interp":"step"}])");
    // the same key again: no undo step, no new revision, redo kept
    ASSERT_TRUE(pack.Undo());
    const uint64_t revision = pack.revision;
    const size_t undo = pack.undo.size();
    ASSERT_TRUE(pack.SetKey("flash", 0, 0, 0, 0, 2, "", &error, "", 0));
    EXPECT_EQ(pack.revision, revision);
    EXPECT_EQ(pack.undo.size(), undo);
    EXPECT_EQ(pack.redo.size(), 1u);
    // with two songs "song" is written, also for song 0
    ZevrokPack two = Pack(2);
    // Song 1 is keyed first and song 0 second, yet song 0 is listed first.
    ASSERT_TRUE(two.SetKey("n", 1, 0, 0, 0, 1, "", &error, "", 0)) << error;
    ASSERT_TRUE(two.SetKey("n", 0, 0, 0, 0, 1, "", &error, "", 0)) << error;
    EXPECT_EQ(Keys(two, "n"), R"([{"song":0,"pos":0,"row":0,"pass":0,"value":1,"interp":"step"},)"
                              R"({"song":1,"pos":0,"row":0,"pass":0,"value":1,"interp":"step"}])");
}

// Covers how edits join into undo steps, how a failed batch is taken back through a checkpoint,
// the limit on the undo stack, and what clearing a track leaves compared with deleting its last
// key.
TEST(ZevrokPackEditTest, UndoStepsLabelsAndCheckpoints)
{
    ZevrokPack pack = Pack();
    const Json start = pack.doc;
    ASSERT_TRUE(pack.SetKey("n", 0, 0, 0, 0, 1, "", nullptr, "drag", 0));
    ASSERT_TRUE(pack.SetKey("n", 0, 0, 0, 0, 2, "", nullptr, "drag", 0));
    EXPECT_EQ(pack.undo.size(), 1u) << "one label, one step";
    EXPECT_TRUE(pack.dirty);
    ASSERT_TRUE(pack.Undo());
    // Undo also removes the "keys" member that the first edit had made; otherwise doc would differ
    // from start and from saved, and the pack would stay dirty.
    EXPECT_EQ(pack.doc, start);
    EXPECT_FALSE(pack.dirty);
    ASSERT_TRUE(pack.Redo());
    EXPECT_TRUE(pack.dirty);
    ASSERT_TRUE(pack.SetKey("n", 0, 0, 1, 0, 1, "", nullptr, "", 0));
    ASSERT_TRUE(pack.SetKey("n", 0, 0, 2, 0, 1, "", nullptr, "", 0));
    EXPECT_EQ(pack.undo.size(), 3u) << "an empty label never joins";
    EXPECT_TRUE(pack.redo.empty());
    EXPECT_FALSE(pack.Redo());

    const Json beforeBatch = pack.doc;
    const size_t undoBefore = pack.undo.size();
    const uint64_t editsBefore = pack.edits;
    // A batch may fail halfway. A refused edit takes back only itself, so the caller makes a
    // checkpoint before the first edit and rolls back to it to undo the ones that went through.
    ZevrokPack::Checkpoint checkpoint = pack.MakeCheckpoint();
    ASSERT_TRUE(pack.SetKey("n", 0, 0, 3, 0, 1, "", nullptr, "paste", 0));
    ASSERT_TRUE(pack.DeleteKey("n", 0, 0, 1, 0, 0, "paste"));
    std::string error;
    // 999 is above the 255 that n allows, so the third edit of the batch fails after a set and a
    // delete have already changed doc.
    ASSERT_FALSE(pack.SetKey("n", 0, 0, 4, 0, 999, "", &error, "paste", 0));
    pack.Rollback(checkpoint);
    EXPECT_EQ(pack.doc, beforeBatch);
    EXPECT_EQ(pack.undo.size(), undoBefore);
    EXPECT_EQ(pack.edits, editsBefore);

    // Every one of these edits must change the document, because setting an identical key makes no
    // step. Ticks repeat after 256 edits, but the value differs then: edit 0 writes 1 at tick 0
    // and edit 256 writes 57 there.
    for (int i = 0; i < 501; ++i) ASSERT_TRUE(pack.SetKey("n", 0, 0, 10, 0, i % 200 + 1, "", nullptr, "", i % 256));
    EXPECT_EQ(pack.undo.size(), ZevrokPack::kUndoLimit);
    // Undo returns false once the stack is empty, which ends the loop.
    while (pack.Undo()) {}
    EXPECT_NE(pack.doc, beforeBatch) << "the first of 501 edits can no longer be undone";

    ZevrokPack clear = Pack();
    for (int r = 0; r < 12; ++r) ASSERT_TRUE(clear.SetKey("n", 0, 0, r, 0, 1, "", nullptr, "", 0));
    ASSERT_TRUE(clear.SetKey("zoom", 0, 0, 0, 0, 0, "", nullptr, "", 0));
    // ClearTrack returns the number of keys removed and takes the track's list away, so n is no
    // longer listed. DeleteKey on zoom's only key leaves an empty list behind, and zoom stays
    // listed.
    EXPECT_EQ(clear.ClearTrack("n"), 12u);
    EXPECT_EQ(clear.KeyedTracks(), std::vector<std::string>{"zoom"});
    ASSERT_TRUE(clear.DeleteKey("zoom", 0, 0, 0, 0, 0, ""));
    EXPECT_EQ(clear.KeyedTracks(), std::vector<std::string>{"zoom"}) << "an emptied track stays listed";
    EXPECT_EQ(clear.KeyCount(), 0u);
}

// Bookmarks are identified by their place and sorted by it. A slot belongs to one bookmark at a
// time, and setting a bookmark on a used place replaces the one there.
TEST(ZevrokPackEditTest, Bookmarks)
{
    ZevrokPack pack = Pack();
    std::string error;
    // The fields are song, position, row, pass, slot and name. The first and third differ only in
    // pass, so they are two bookmarks, and both ask for slot 3.
    for (const ZevrokBookmarkInfo& b : {ZevrokBookmarkInfo{0, 4, 0, 0, 3, "a"}, ZevrokBookmarkInfo{0, -2, 10, 0, 0, ""},
                                        ZevrokBookmarkInfo{0, 4, 0, 1, 3, "b"}})
        ASSERT_TRUE(pack.SetBookmark(b, &error)) << error;
    EXPECT_EQ(pack.doc["bookmarks"].dump(), R"([{"pos":-2,"row":10,"pass":0},{"pos":4,"row":0,"pass":0,"name":"a"},)"
                                            R"({"pos":4,"row":0,"pass":1,"slot":3,"name":"b"}])")
        << "slot 3 moved to the new bookmark";
    const size_t undo = pack.undo.size();
    ASSERT_TRUE(pack.SetBookmark({0, 4, 0, 1, 3, "b"}, &error));
    EXPECT_EQ(pack.undo.size(), undo) << "the same bookmark twice";
    // Slot 0 and an empty name clear those members: the bookmark stays at index 2 with its place
    // alone.
    ASSERT_TRUE(pack.SetBookmark({0, 4, 0, 1, 0, ""}, &error));
    EXPECT_EQ(pack.doc["bookmarks"][2].dump(), R"({"pos":4,"row":0,"pass":1})");
    const Json before = pack.doc;
    const std::pair<ZevrokBookmarkInfo, std::string> refused[] = {
        {{0, 0, 64, 0, 0, ""}, "not a place in the song"},
        {{0, -129, 0, 0, 0, ""}, "not a place in the song"},
        {{0, 0, 0, -1, 0, ""}, "not a place in the song"},
        {{1, 0, 0, 0, 0, ""}, "not a place in the song"},
        {{0, 0, 0, 0, 10, ""}, "a bookmark's slot is 1 to 9, or 0 for none"},
    };
    for (const auto& [info, message] : refused) {
        EXPECT_FALSE(pack.SetBookmark(info, &error));
        EXPECT_EQ(error, message);
        EXPECT_EQ(pack.doc, before);
    }
    EXPECT_FALSE(pack.DeleteBookmark(0, 9, 9, 0));
    EXPECT_EQ(pack.ClearBookmarks(), 3u);
    EXPECT_FALSE(pack.doc.contains("bookmarks"));
    EXPECT_EQ(pack.ClearBookmarks(), 0u);
    ASSERT_TRUE(pack.SetBookmark({0, 1, 1, 0, 0, ""}, &error));
    ASSERT_TRUE(pack.DeleteBookmark(0, 1, 1, 0));
    EXPECT_FALSE(pack.doc.contains("bookmarks")) << "the last one removed takes the member with it";
    // a file the program did not write: elements that are not objects, odd members
    pack.doc["bookmarks"] = Json::parse(R"([3, {"pos": "x", "row": 1}, {"pos": 2.5, "row": 1, "slot": "9"}])");
    // The list was changed behind the pack's back, so the edit itself has to cope with elements of
    // the wrong kind. The bare number 3 is not counted as a bookmark.
    ASSERT_TRUE(pack.SetBookmark({0, 2, 1, 0, 9, "n"}, &error));
    EXPECT_EQ(pack.Bookmarks().size(), 2u);
}

TEST(ZevrokPackEditTest, SongsAndMusic)
{
    ZevrokPack pack = Pack(4);
    pack.doc["songs"][0]["order"] = Json::parse(R"([0, 1.0, "2", 3])");
    // Only true integers count as positions: 1.0 and the text "2" are passed over, leaving 0 and
    // 3.
    EXPECT_EQ(pack.SongOrder(0), (std::vector<int>{0, 3}));
    const uint64_t revision = pack.revision;
    // A song is updated only when it has both an order and a digest. Three orders and two digests
    // for four songs change songs 0 and 1 and leave the others alone. 48879 is 0xbeef, padded to
    // eight hex digits.
    pack.SetSongs({{1, 2}, {3}, {4}}, {48879, 1});
    EXPECT_EQ(pack.doc["songs"].dump(), R"([{"module":"m.mod","order":[1,2],"digest":"0x0000beef"},)"
                                        R"({"module":"m.mod","order":[3],"digest":"0x00000001"},)"
                                        R"({"module":"m.mod"},{"module":"m.mod"}])");
    // All songs together make one new revision, and the change cannot be undone.
    EXPECT_EQ(pack.revision, revision + 1);
    EXPECT_TRUE(pack.undo.empty());
    pack.SetSongs({{1, 2}, {3}}, {48879, 1});
    EXPECT_EQ(pack.revision, revision + 1) << "nothing new";

    std::string error;
    ASSERT_TRUE(pack.SetSampleSetting(12, "4bit", &error));
    ASSERT_TRUE(pack.SetSampleSetting(3, "8bit", &error));
    // Samples are sorted by number, not as text: "12" was set first and would also sort before "3"
    // as a string.
    EXPECT_EQ(pack.MusicText(), R"({"samples":{"3":"8bit","12":"4bit"}})");
    const size_t undo = pack.undo.size();
    ASSERT_TRUE(pack.SetSampleSetting(3, "8bit", &error));
    EXPECT_EQ(pack.undo.size(), undo);
    for (const auto& [sample, setting, message] :
         std::vector<std::tuple<int, std::string, std::string>>{{0, "4bit", "a module's samples are 1 to 31"},
                                                                {32, "4bit", "a module's samples are 1 to 31"},
                                                                {3, "4-bit", "a sample is auto, 8bit or 4bit"}}) {
        EXPECT_FALSE(pack.SetSampleSetting(sample, setting, &error));
        EXPECT_EQ(error, message);
    }
    // "auto" is the default and is not stored. Removing the last setting removes "samples" and
    // then "music" as well.
    ASSERT_TRUE(pack.SetSampleSetting(3, "auto", &error));
    ASSERT_TRUE(pack.SetSampleSetting(12, "auto", &error));
    EXPECT_FALSE(pack.doc.contains("music"));
    // Values are rounded to half a dB and held to 0 to 60: 27.26 doubled is 54.52, which rounds to
    // 55 and gives 27.5. Whole results are written without a fraction.
    const std::pair<double, std::string> bars[] = {{27.26, "27.5"}, {26.9, "27"}, {-5, "0"}, {75, "60"}};
    for (const auto& [db, text] : bars) {
        ASSERT_TRUE(pack.SetAutoDb(db, ""));
        EXPECT_EQ(pack.doc["music"]["auto_db"].dump(), text) << db;
    }
    // 30.2 rounds to 30, the default, so nothing is stored and the empty "music" goes too.
    ASSERT_TRUE(pack.SetAutoDb(30.2, ""));
    EXPECT_FALSE(pack.doc.contains("music"));
    const uint64_t at30 = pack.revision;
    ASSERT_TRUE(pack.SetAutoDb(30.2, ""));
    // NaN is accepted but changes nothing, so no revision is made.
    ASSERT_TRUE(pack.SetAutoDb(std::nan(""), ""));
    EXPECT_EQ(pack.revision, at30);
    pack.doc["music"] = Json::parse(R"({"auto_db": "35"})");
    // Text is not a number here, so the default of 30 is read instead of 35.
    EXPECT_EQ(pack.AutoDb(), 30);
    // a slider drag is one step
    ZevrokPack drag = Pack();
    for (double db : {10.0, 11.0, 12.0}) ASSERT_TRUE(drag.SetAutoDb(db, "autodb"));
    EXPECT_EQ(drag.undo.size(), 1u);
}

}  // namespace
