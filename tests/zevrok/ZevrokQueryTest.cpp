// The tracker's queries and the console's ZEV command over a session of the test demo's production,
// whose played rows come from the test kit's own check (Python): 48 rows of 8 frames, sample 1 on
// rows 4, 8 and 12. Expected answers are written from the document and that check, with the keys in
// the order the answers serialise them; every refusal leaves the document, the kit's trust and the
// disk exactly as they were.

#include "zevrok/ZevrokQuery.h"
#include "console/ArCommandInterpreter.h"
#include "core/debug/ArMemoryAccess.h"
#include "core/settings/PrivateFeaturesFlag.h"
#include "core/settings/ProfilePath.h"
#include "tests/zevrok/ZevrokFixtures.h"
#include "tests/zevrok/ZevrokLiveFixture.h"
#include "tests/zevrok/ZevrokSessionFixture.h"
#include "zevrok/ZevrokKitHash.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

namespace {

namespace fs = std::filesystem;
using namespace vsl::core;
using json = nlohmann::json;
using vsl::testing::FakeMachine;
using vsl::testing::UpdateUntil;

// The console over a session, with private features on for as long as it lives.
struct ZevConsole {
    // The flag is global to the process, so its old value is stored before the body turns it on
    // and the destructor puts it back. The callbacks capture this, so the object has to stay where
    // it was built.
    explicit ZevConsole(ZevrokSession* current) : session(current), before(PrivateFeaturesFlag())
    {
        PrivateFeaturesFlag() = true;
        ArHost host;
        // The host asks for the session through the member and not through the constructor's
        // argument, so a test can swap or clear session later and the next line typed sees the
        // change.
        host.getZevrokSession = [this] { return session; };
        interpreter = std::make_unique<ArCommandInterpreter>(&memory, std::move(host));
        interpreter->OnOutput = [this](const ArLine& line) { out.push_back(line); };
    }
    ~ZevConsole() { PrivateFeaturesFlag() = before; }
    // Returns the texts of one line's output. The printed lines themselves stay in out until the
    // next Run, for tests that also look at spans and colours.
    std::vector<std::string> Run(const std::string& line)
    {
        out.clear();
        interpreter->ExecuteLine(line);
        std::vector<std::string> texts;
        for (const ArLine& printed : out) texts.push_back(printed.text);
        return texts;
    }

    ZevrokSession* session;
    bool before;
    // Declared before interpreter, which is given its address, so that it is destroyed after it.
    ArMemoryAccess memory;
    std::unique_ptr<ArCommandInterpreter> interpreter;
    std::vector<ArLine> out;
};

// Holds the demo production from the base fixture (its folder, pack, disk and trusted kit hashes)
// and opens sessions on it. The sessions share pack, so a test can edit through a session and
// check the result in pack directly.
class ZevrokQueryTest : public vsl::testing::DemoProductionTest {
protected:
    // A session of the production; with trust, the kit's check has given the rows.
    std::unique_ptr<ZevrokSession> Open(bool trust = true)
    {
        // The hash is taken from the kit's files at this moment and must be in the list before the
        // session opens. A test that changes the kit has to do so before it calls Open.
        if (trust) trusted.push_back(ZevrokKitHash((folder / "kit").string(), {}));
        auto session = vsl::testing::OpenDemoSession(pack, disk.string(), trusted);
        if (trust) {
            // The check runs in the background and comes in through updates. Waiting for Busy to
            // clear as well means that a test starts with its rows present and no job under way.
            EXPECT_TRUE(UpdateUntil(*session, [&] { return session->Check().ok && !session->Busy(); }))
                << "the kit's check never came back";
        }
        return session;
    }
};

// Fixes how a place in a query's arguments becomes a played row, and how the grid and the timeline
// choose their windows from it.
TEST_F(ZevrokQueryTest, PlacesResolveToPlayedRowsAndWindowsCoverTheirRows)
{
    auto session = Open();
    ASSERT_EQ(session->Check().rows.size(), 48u);
    std::string error;
    ASSERT_TRUE(session->SetBookmark(9, 3, "drop", &error)) << error;
    // Each case gives the played row, or -1 with its exact message. Frame 100 is row 12 because
    // 100 / 8 is 12.5, and 48 rows of 8 frames end at 383. A whole number written as 2.0 is a JSON
    // float and is refused. Where two places are given one wins without complaint: bookmark over
    // playedRow, and frame over place.
    const struct {
        json args;
        int row;
        std::string error;
    } cases[] = {
        {{{"playedRow", 5}}, 5, ""},
        {{{"playedRow", 2.0}}, -1, "playedRow: the song plays rows 0 to 47"},
        {{{"playedRow", 48}}, -1, "playedRow: the song plays rows 0 to 47"},
        {{{"frame", 100}}, 12, ""},
        {{{"frame", 384}}, -1, "frame: the song is 384 frames"},
        {{{"frame", -1}}, -1, "frame: a song frame, 0 or more"},
        {{{"place", "00:05"}}, 5, ""},
        {{{"place", "0 00 05"}}, 5, ""},
        {{{"place", "00:05.1"}}, -1, "song 0 does not play position 0 row 5 pass 1"},
        {{{"place", "L0:00"}}, -1, "place \"L0:00\": pp:rr, pp:rr.pass, L1:rr or \"song pp:rr\""},
        {{{"place", 7}}, -1, "place \"\": pp:rr, pp:rr.pass, L1:rr or \"song pp:rr\""},
        {{{"pos", 3}}, -1, "row is missing: pos and row name a place together"},
        {{{"row", 3}}, -1, "pos is missing: pos and row name a place together"},
        {{{"pos", "x"}, {"row", 3}}, -1, "pos must be a whole number"},
        {{{"pos", 0}, {"row", 7}}, 7, ""},
        {{{"bookmark", 3}, {"playedRow", 5}}, 9, ""},
        {{{"bookmark", "drop"}}, 9, ""},
        {{{"bookmark", "3"}}, -1, "no bookmark \"3\": a slot 1-9 or a bookmark's name"},
        {{{"bookmark", 4}}, -1, "no bookmark 4: a slot 1-9 or a bookmark's name"},
        {{{"frame", 100}, {"place", "00:01"}}, 12, ""},
        {json::object(), -1, "no place: give playedRow, frame, place, pos/row or bookmark"},
        {{{"song", 0}, {"pass", 0}}, -1, "no place: give playedRow, frame, place, pos/row or bookmark"},
    };
    for (const auto& c : cases) {
        std::string message;
        // With true as the last argument a place is required, so arguments without one are an
        // error and give -1.
        EXPECT_EQ(ZevrokResolvePlace(*session, c.args, &message, true), c.row) << c.args;
        EXPECT_EQ(message, c.error) << c.args;
    }
    std::string untouched = "untouched";
    // With false a missing place is allowed. It gives -2, which a caller can tell from the -1 of a
    // wrong place, and the message is not touched.
    EXPECT_EQ(ZevrokResolvePlace(*session, json::object(), &untouched, false), -2);
    EXPECT_EQ(untouched, "untouched");

    // The grid's window: a count of 0 covers one row, a huge one the song, a far "from" the last row,
    // and without a place the running build's row sits in the middle.
    const auto window = [&](const json& args) { return ZevrokGridJson(*session, args)["window"]; };
    EXPECT_EQ(window({{"count", 0}}), (json{{"from", 0}, {"to", 1}}));
    EXPECT_EQ(window({{"count", 100000}}), (json{{"from", 0}, {"to", 48}}));
    EXPECT_EQ(window({{"from", 1000000}}), (json{{"from", 47}, {"to", 48}}));
    EXPECT_EQ(window({{"from", "00:20"}, {"count", 3}}), (json{{"from", 20}, {"to", 23}}));
    // A number past the end is pulled back to the last row, but a negative one is an error.
    EXPECT_EQ(ZevrokGridJson(*session, {{"from", -3}}), (json{{"error", "from: not a played row"}}));
    FakeMachine machine;
    machine.Attach(*session);
    machine.block.row = 10;
    // The session takes in the machine's block when it is told of a frame, so a change to
    // machine.block has no effect on the answers until the next OnFrame.
    session->OnFrame(1);
    // The default of 16 rows is centred on the running row: 10 - 8 is 2, and 2 + 16 is 18.
    EXPECT_EQ(window(json::object()), (json{{"from", 2}, {"to", 18}}));
    EXPECT_EQ(ZevrokTimelineJson(*session, json::object())["window"], (json{{"from", 0}, {"to", 33}}));
    // With another manifest the block belongs to a different build, whose row means nothing in
    // this song. The grid then falls back to its first 16 rows.
    machine.block.manifest = 0x1111;
    session->OnFrame(2);
    EXPECT_EQ(window(json::object()), (json{{"from", 0}, {"to", 16}}));
}

// Builds snapshots by hand, without a session, and compares whole serialised texts, so a renamed,
// added or dropped key fails here. The JSON type sorts an object's keys by name, which is the
// order seen in these strings.
TEST_F(ZevrokQueryTest, TheStatusAnswerTellsDocumentBlockAndBuildInItsKeyOrder)
{
    ZevrokSnapshot none;
    EXPECT_EQ(ZevrokStatusJson(none).dump(),
              R"({"block":{"present":false,"reason":"no valid Zevrok block in the running program's memory"},)"
              R"("pack":{"present":false,"reason":"no .zevrok beside the active document"},"tracks":[]})");
    none.packError = "the .zevrok is not JSON";
    // An error from loading the document takes the place of the general reason; the two are not
    // given together.
    EXPECT_EQ(ZevrokStatusJson(none)["pack"], (json{{"present", false}, {"error", "the .zevrok is not JSON"}}));

    FakeMachine machine;
    ZevrokBlockState& block = machine.block;
    block.tracks = 5;
    // One raw 32-bit word per track, read by the track's type. For the fix track drift 0x18000 is
    // 98304, and 98304 / 65536 is 1.5.
    block.values = {7, 0x18000, 0xFF0000FF, 0, 0};
    block.enabledGroups = 31;
    // Generation 3 against seen 2 is what makes the answer's "settled" false further down.
    block.generation = 3;
    block.seen = 2;
    // A fired event is track, row and frame: track 3 on row 7 at frame 60, which is tick 4 of that
    // row since 7 * 8 is 56.
    block.fired = {{3, 7, 60}};
    // For cut 0 the two 0xFFFF values mean that no ready row or frame was recorded, and the answer
    // turns them into null. The cut itself came on row 2 at frame 20.
    block.cuts = {{0, 0xFFFF, 0xFFFF, 2, 20}};
    ZevrokSnapshot snapshot;
    // This copies the block as it now stands, so the fields above must be filled in first; later
    // changes are made to snapshot.block.
    snapshot.block = block;
    snapshot.pack = pack;
    snapshot.diskPath = disk.string();
    snapshot.activity = json{{"rows", 48}};
    const json answer = ZevrokStatusJson(snapshot);
    std::vector<std::string> keys;
    for (const auto& [key, value] : answer.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"activity", "block", "cuts", "fired", "manifestMatch", "pack",
                                              "songMatch", "tracks"}));
    EXPECT_EQ(answer["manifestMatch"], true);
    EXPECT_EQ(answer["songMatch"], true);
    EXPECT_EQ(answer["block"]["settled"], false);
    EXPECT_EQ(answer["block"]["blockAddress"], "00010000");
    EXPECT_EQ(answer["pack"]["manifest"], "0x1234ABCD");
    EXPECT_EQ(answer["pack"]["keys"], 6);
    EXPECT_EQ(answer["tracks"][1].dump(),
              R"({"fix":1.5,"index":1,"keys":1,"name":"drift","type":"fix","value":98304})");
    EXPECT_EQ(answer["tracks"][2]["color"], "#FF0000FF");
    // The raw word goes out as a signed number, so 0xFF0000FF appears as -16776961. The readable
    // form is in "color".
    EXPECT_EQ(answer["tracks"][2]["value"], int32_t(0xFF0000FF));
    EXPECT_EQ(answer["fired"], json::parse(R"([{"frame":60,"name":"flash","row":7,"track":3}])"));
    EXPECT_EQ(answer["cuts"], json::parse(R"([{"cut":0,"cutFrame":20,"cutRow":2,"readyFrame":null,"readyRow":null}])"));

    // Another build's block borrows no names from the document.
    snapshot.block.manifest = 0x1111;
    const json other = ZevrokStatusJson(snapshot);
    EXPECT_EQ(other["manifestMatch"], false);
    // Without a matching manifest the type is unknown too, so the word stays 98304 and is not
    // shown as 1.5.
    EXPECT_EQ(other["tracks"][1], (json{{"index", 1}, {"value", 98304}}));
    EXPECT_EQ(other["fired"][0].count("name"), 0u);
}

// Checks the two ways to read the document: the grid, which gives the value of every track on each
// played row, and the key list, which gives the stored keys and where they fall in the song.
TEST_F(ZevrokQueryTest, TheGridAndTheKeysListTheDocumentAsTheSongPlaysIt)
{
    auto session = Open();
    // No place and no running machine: the window is the first 16 rows, and there is no "live"
    // part.
    const json grid = ZevrokGridJson(*session, json::object());
    ASSERT_FALSE(grid.contains("error")) << grid;
    ASSERT_EQ(grid["rows"].size(), 16u);
    EXPECT_FALSE(grid.contains("live"));
    EXPECT_EQ(grid["tracks"].size(), 5u);
    EXPECT_EQ(grid["tracks"][4].dump(),
              R"({"def":0.0,"entries":[{"name":"opening","value":0}],"group":"g0","index":4,"keyBreak":false,)"
              R"("keys":1,"max":31.0,"min":0.0,"name":"cut","text":"","type":"event"})");
    // Row 2: the place, the ticks, the value of every track on its first tick, the entry a value
    // names, and the key standing on the row at tick 4.
    const json& row2 = grid["rows"][2];
    std::vector<std::string> keys;
    for (const auto& [key, value] : row2.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"frame", "keys", "label", "names", "pass", "playedRow", "pos", "row",
                                              "song", "ticks", "values"}));
    EXPECT_EQ(row2["frame"], 16);
    EXPECT_EQ(row2["label"], "00:02");
    EXPECT_EQ(row2["ticks"], 8);
    // The key sits at tick 4 while "values" and "names" describe tick 0. The name opening still
    // shows, because 0 is the track's default as well as the key's value.
    EXPECT_EQ(row2["keys"], json::parse(R"({"cut":[{"interp":"step","tick":4,"value":0}]})"));
    EXPECT_EQ(row2["values"]["level"], 5);
    EXPECT_EQ(row2["values"]["drift"], 2.0);
    EXPECT_EQ(row2["values"]["sky"], "#00000000");
    EXPECT_EQ(row2["names"], json::parse(R"({"cut":"opening"})"));
    // Channels are left out of a row unless asked for, which is why the key list above has none.
    // Row 4 is the first row on which sample 1 starts.
    EXPECT_EQ(ZevrokGridJson(*session, {{"playedRow", 4}, {"count", 1}, {"channels", true}})["rows"][0]["channels"][0],
              json::parse(R"({"effect":"000","note":"C-2","sample":1})"));

    // Choosing tracks: a name, a name with a group, a wrong case, an empty list.
    const auto chosen = [&](const json& args) {
        std::vector<std::string> names;
        const json answer = ZevrokGridJson(*session, args);
        if (answer.contains("error")) return std::vector<std::string>{answer["error"].get<std::string>()};
        for (const json& track : answer["tracks"]) names.push_back(track["name"]);
        return names;
    };
    const std::string none = "no track or group by those names (get_zevrok lists them)";
    EXPECT_EQ(chosen({{"tracks", "level"}}), std::vector<std::string>{"level"});
    // Tracks and groups add up, and the answer keeps the document's order: drift comes from g1 and
    // stands before flash, although flash was asked for by name.
    EXPECT_EQ(chosen({{"tracks", {"flash"}}, {"groups", {"g1"}}}), (std::vector<std::string>{"drift", "flash"}));
    EXPECT_EQ(chosen({{"tracks", "LEVEL"}}), std::vector<std::string>{none});
    // An empty list is a choice of nothing and is refused; it does not mean every track, as a
    // missing "tracks" does.
    EXPECT_EQ(chosen({{"tracks", json::array()}}), std::vector<std::string>{none});
    EXPECT_EQ(chosen({{"keyedOnly", true}}), (std::vector<std::string>{"drift", "flash", "cut"}));
    // An argument of the wrong JSON type can leave the query as an exception and not as an "error"
    // answer, so callers have to be ready for both.
    EXPECT_THROW(ZevrokGridJson(*session, {{"keyedOnly", 1}}), json::type_error);

    // The stored keys, with where the song plays them.
    const json flash = ZevrokKeysJson(*session, {{"track", "flash"}});
    EXPECT_EQ(flash["total"], 4);
    EXPECT_EQ(flash["dirty"], false);
    // The frame includes the tick: row 7 starts at 7 * 8 = 56, and tick 4 makes it 60.
    EXPECT_EQ(flash["keys"]["flash"][1].dump(),
              R"({"frame":60,"interp":"step","label":"00:07","pass":0,"playedRow":7,"pos":0,"row":7,"song":0,)"
              R"("tick":4,"value":3.0})");
    EXPECT_EQ(ZevrokKeysJson(*session, {{"track", "cut"}})["keys"]["cut"][0]["name"], "opening");
    EXPECT_EQ(ZevrokKeysJson(*session, {{"track", "sky"}}),
              json::parse(R"({"dirty":false,"keys":{"sky":[]},"total":0})"));
    EXPECT_EQ(ZevrokKeysJson(*session, {{"track", "nope"}}), (json{{"error", "no track nope in the manifest"}}));
    // Without a track the total covers the whole document: one key on drift, four on flash and one
    // on cut.
    EXPECT_EQ(ZevrokKeysJson(*session, json::object())["total"], 6);
}

// Covers single edits, refusals, lists as one undo step, the same at the undo limit, and saving.
// The parts build on each other's document state, so their order matters.
TEST_F(ZevrokQueryTest, KeyEditsGoThroughTheSessionAndARefusedListLeavesTheDocumentAsItWas)
{
    auto session = Open();
    const json set = ZevrokSetKeyJson(
        *session, {{"track", "drift"}, {"place", "00:05"}, {"value", 0.5}, {"interp", "smooth"}}, false);
    EXPECT_EQ(set.dump(), R"({"dirty":true,"keys":2,"playedRow":5,"set":true,"tick":0})");
    // Without "interp" the key keeps its curve.
    ZevrokSetKeyJson(*session, {{"track", "drift"}, {"playedRow", 5}, {"value", 0.75}}, false);
    // The arguments after the track are song, position, row, pass and tick. Looking in pack shows
    // what was stored, apart from what the query answered.
    const ZevrokKeyInfo* kept = pack->FindKey("drift", 0, 0, 5, 0, 0);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->interp, "smooth");
    EXPECT_EQ(kept->value, 0.75);
    EXPECT_EQ(ZevrokSetKeyJson(*session, {{"track", "sky"}, {"playedRow", 1}, {"value", "#102030"}}, false)["set"],
              true);
    // Six digits were given, so the stored colour has the alpha FF added.
    EXPECT_EQ(ZevrokKeysJson(*session, {{"track", "sky"}})["keys"]["sky"][0]["value"], "#102030FF");

    // One case for each thing that can be wrong: track, tick, missing value, unreadable value, row
    // and missing place. A row of 8 ticks takes ticks 0 to 7, so 8 is the first one refused.
    const struct {
        json args;
        bool remove;
        std::string error;
    } refusals[] = {
        {{{"track", "nope"}, {"playedRow", 1}, {"value", 1}}, false, "no track \"nope\" in the manifest"},
        {{{"track", "drift"}, {"playedRow", 1}, {"value", 1}, {"tick", 8}}, false, "tick 8: that row has 8 ticks"},
        {{{"track", "drift"}, {"playedRow", 1}}, false, "value is required"},
        {{{"track", "drift"}, {"playedRow", 1}, {"value", "red"}},
         false,
         "value: a number, or a colour \"#RRGGBBAA\" / \"#RRGGBB\""},
        {{{"track", "drift"}, {"playedRow", 99}, {"value", 1}}, false, "playedRow: the song plays rows 0 to 47"},
        {{{"track", "drift"}, {"value", 1}}, false, "no place: give playedRow, frame, place, pos/row or bookmark"},
    };
    // The whole document is compared as text, so a refusal that touches a key anywhere in it would
    // show.
    const std::string before = pack->Dump();
    const size_t undoBefore = pack->undo.size();
    for (const auto& r : refusals) {
        EXPECT_EQ(ZevrokSetKeyJson(*session, r.args, r.remove), (json{{"error", r.error}})) << r.args;
        EXPECT_EQ(pack->Dump(), before) << r.args;
    }
    // Deleting a key that is not there is not an error. It answers false and adds no undo step,
    // since otherwise the next undo would appear to do nothing.
    const json missed = ZevrokSetKeyJson(*session, {{"track", "level"}, {"playedRow", 30}}, true);
    EXPECT_EQ(missed["deleted"], false);
    EXPECT_EQ(pack->undo.size(), undoBefore);

    // A list whose third edit names no track changes nothing: keys, undo depth and the dirty mark (the
    // redo history, which its first edit dropped, is not brought back).
    ASSERT_TRUE(session->Undo());
    const std::string listBefore = pack->Dump();
    const size_t undoDepth = pack->undo.size();
    const bool dirtyBefore = pack->dirty;
    // The first edit is good, the second deletes nothing and the third is refused. The first has
    // therefore already been applied when the list fails and must be rolled back. The message
    // counts from 0, so the third edit is keys[2].
    const json list = {{{"track", "level"}, {"playedRow", 1}, {"value", 10}},
                       {{"track", "level"}, {"playedRow", 2}, {"delete", true}},
                       {{"track", "nope"}, {"playedRow", 3}, {"value", 1}}};
    EXPECT_EQ(ZevrokSetKeysJson(*session, {{"keys", list}}),
              (json{{"error", "keys[2]: no track \"nope\" in the manifest - nothing was changed"}}));
    EXPECT_EQ(pack->Dump(), listBefore);
    EXPECT_EQ(pack->undo.size(), undoDepth);
    EXPECT_EQ(pack->dirty, dirtyBefore);
    // Only the start of the message is checked: it has to say which edit was wrong, whatever the
    // reason after it says.
    EXPECT_EQ(ZevrokSetKeysJson(*session, {{"keys", {{{"track", "level"}, {"playedRow", 1}, {"tick", "x"}}}}})["error"]
                  .get<std::string>()
                  .rfind("keys[0]: ", 0),
              0u);
    EXPECT_EQ(ZevrokSetKeysJson(*session, {{"keys", json::array()}}),
              (json{{"error", "keys: a list of {track, place, value | delete}"}}));

    // Two edits are one undo step; deletes that find nothing are counted and make none.
    const uint64_t keys = pack->KeyCount();
    const json two = ZevrokSetKeysJson(*session, {{"keys",
                                                   {{{"track", "level"}, {"playedRow", 1}, {"value", 10}},
                                                    {{"track", "level"}, {"place", "00:02"}, {"value", 20}}}}});
    // "keys" counts the whole document after the list, two more than before, and both edits share
    // one undo step.
    EXPECT_EQ(two.dump(),
              R"({"deleted":0,"dirty":true,"keys":)" + std::to_string(keys + 2) + R"(,"set":2,"undoSteps":1})");
    EXPECT_EQ(ZevrokEditJson(*session, "undo")["keys"], keys);
    const json misses = ZevrokSetKeysJson(*session, {{"keys",
                                                      {{{"track", "level"}, {"playedRow", 9}, {"delete", true}},
                                                       {{"track", "level"}, {"playedRow", 8}, {"delete", true}}}}});
    // Both deletes miss, so nothing was changed and no step is made. Unlike a wrong track, a miss
    // does not make the list fail.
    EXPECT_EQ(misses["notFound"], 2);
    EXPECT_EQ(misses["undoSteps"], 0);
    EXPECT_EQ(ZevrokEditJson(*session, "sideways"), (json{{"error", "action: undo, redo or save"}}));

    // At the undo cap the list is still one step, and a refused one still leaves nothing behind: the
    // steps are counted by the document's edits, not by the depth the cap holds still.
    std::string error;
    // Writes a new value to the same key each time, five times more than the undo limit. From here
    // on a further step pushes out the oldest one and the depth no longer grows.
    for (int i = 0; i < int(ZevrokPack::kUndoLimit) + 5; ++i)
        ASSERT_TRUE(session->SetKey("level", 40, 1000 + i, "step", &error)) << error;
    ASSERT_EQ(pack->undo.size(), ZevrokPack::kUndoLimit);
    const json capped = ZevrokSetKeysJson(*session, {{"keys",
                                                      {{{"track", "level"}, {"playedRow", 41}, {"value", 1}},
                                                       {{"track", "level"}, {"playedRow", 42}, {"value", 2}}}}});
    EXPECT_EQ(capped["undoSteps"], 1) << capped;
    const std::string atCap = pack->Dump();
    // A copy of the newest step. At the limit the depth is the same before and after, so the
    // content of the last step is what shows that the refused list left none of its own.
    const ZevrokJson lastStep = pack->undo.back();
    // Row 43 is valid and is applied first; row 99 lies past the last row, 47, and makes the whole
    // list fail.
    EXPECT_TRUE(ZevrokSetKeysJson(*session, {{"keys",
                                              {{{"track", "level"}, {"playedRow", 43}, {"value", 3}},
                                               {{"track", "level"}, {"playedRow", 99}, {"value", 4}}}}})
                    .contains("error"));
    EXPECT_EQ(pack->Dump(), atCap);
    EXPECT_EQ(pack->undo.size(), ZevrokPack::kUndoLimit) << "the oldest step survives a refused list";
    EXPECT_EQ(pack->undo.back(), lastStep);
    // The newest step is again the list of rows 41 and 42, so one undo must remove both keys.
    ASSERT_TRUE(session->Undo());
    EXPECT_EQ(pack->FindKey("level", 0, 0, 41, 0, 0), nullptr) << "one undo takes the whole list back";
    EXPECT_EQ(pack->FindKey("level", 0, 0, 42, 0, 0), nullptr);
    EXPECT_EQ(ZevrokEditJson(*session, "redo")["redone"], true);
    const json saved = ZevrokEditJson(*session, "save");
    EXPECT_EQ(saved["saved"], pack->path);
    EXPECT_EQ(saved["dirty"], false);
    EXPECT_NE(vsl::test::ReadText(pack->path).find("\"level\""), std::string::npos);
}

// Goes through the queries that could run the kit, write a file or move the machine, and checks
// that each refuses before it acts. The second half looks at seeks, at a session without a
// document and at the issue and proof answers.
TEST_F(ZevrokQueryTest, NoQueryTrustsAKitOrWritesAnyDiskButTheActiveDocumentsOwn)
{
    // An untrusted kit stays untrusted whatever the check query is told, and nothing of it runs.
    auto untrusted = Open(false);
    ASSERT_EQ(untrusted->GetKitState(), ZevrokSession::KitState::Untrusted);
    // The query is handed "trust": true on purpose. It must answer with the error and leave both
    // the trusted list and the kit's state alone.
    const json check = ZevrokCheckJson(*untrusted, {{"trust", true}});
    ASSERT_TRUE(check.contains("error"));
    EXPECT_NE(check["error"].get<std::string>().find("not trusted"), std::string::npos) << check;
    EXPECT_TRUE(trusted.empty());
    EXPECT_EQ(untrusted->GetKitState(), ZevrokSession::KitState::Untrusted);
    // This wait is meant to run out: for its whole length the session must neither become busy nor
    // get a finished check.
    EXPECT_FALSE(UpdateUntil(
        *untrusted, [&] { return untrusted->Busy() || untrusted->Check().ok; }, 1));
    EXPECT_FALSE(fs::exists(fs::path(untrusted->ScratchDir()) / "check.zevrok"));
    EXPECT_NE(ZevrokCheckJson(*untrusted, json::object()).value("error", "").find("not trusted"), std::string::npos);
    {
        // The console lives in its own block so that private features are switched back before the
        // test goes on.
        ZevConsole zev(untrusted.get());
        const std::vector<std::string> printed = zev.Run("ZEV CHECK TRUST");
        ASSERT_EQ(printed.size(), 1u);
        EXPECT_EQ(printed[0].rfind("Error: the kit is not trusted", 0), 0u) << printed[0];
    }
    EXPECT_TRUE(trusted.empty());
    EXPECT_EQ(untrusted->GetKitState(), ZevrokSession::KitState::Untrusted);

    // A second session over the same production. Open now adds the kit's hash to trusted, so the
    // checks that need the list empty have to come before this line.
    auto session = Open();
    EXPECT_EQ(ZevrokCheckJson(*session, json::object())["requested"], true);
    // A disk write names only the open image; another path is refused before the kit runs.
    FakeMachine machine;
    machine.Attach(*session);
    session->OnFrame(1);
    const fs::path elsewhere = folder / "other.adf";
    // Gives the refused target a known content, so that a write to it would be noticed.
    vsl::test::WriteText(elsewhere, "keep");
    const std::vector<uint8_t> diskBefore = vsl::testing::FileBytes(disk);
    // The same foreign file is tried under its plain path and by way of "sub/..", and then a path
    // outside the folder. All three must be refused with the same opening words.
    for (const std::string& path :
         {elsewhere.string(), (folder / "sub" / ".." / "other.adf").string(), std::string("/tmp/x.adf")}) {
        const json refused = ZevrokWriteJson(*session, {{"path", path}});
        ASSERT_TRUE(refused.contains("error")) << path << " " << refused;
        EXPECT_EQ(refused["error"].get<std::string>().rfind("path: a new disk replaces only", 0), 0u) << refused;
    }
    // No job was started, the foreign file and the open disk hold their old bytes, and no .bak
    // appeared beside the disk.
    EXPECT_FALSE(session->Busy());
    EXPECT_EQ(vsl::test::ReadText(elsewhere), "keep");
    EXPECT_EQ(vsl::testing::FileBytes(disk), diskBefore);
    EXPECT_FALSE(fs::exists(disk.string() + ".bak"));
    // A module for an injection is one of the production's files.
    vsl::test::WriteText(folder / "song.mod", "M.K.");
    EXPECT_EQ(ZevrokInjectJson(*session, {{"module", "/etc/passwd"}}),
              (json{{"error", "module: /etc/passwd lies outside the .zevrok's folder"}}));
    EXPECT_EQ(ZevrokInjectJson(*session, {{"module", "../song.mod"}}),
              (json{{"error", "module: ../song.mod lies outside the .zevrok's folder"}}));
    // A path inside the folder is not enough, since kit is a directory. The song.mod below passes
    // the path checks, so its error comes from a later stage.
    EXPECT_EQ(ZevrokInjectJson(*session, {{"module", "kit"}}), (json{{"error", "module: kit is not a file"}}));
    EXPECT_EQ(ZevrokInjectJson(*session, {{"module", "song.mod"}}).count("error"), 1u) << "then the session's reason";
    EXPECT_FALSE(session->Busy());
    // The open image itself, however its path is spelt, is written.
    const json started = ZevrokWriteJson(*session, {{"path", (folder / "sub" / ".." / "zevdemo.adf").string()}});
    EXPECT_EQ(started["started"], true) << started;
    EXPECT_EQ(started["target"], disk.string());
    // The write goes on in the background; waiting for its end keeps it from overlapping with the
    // seeks below.
    EXPECT_TRUE(UpdateUntil(*session, [&] { return !session->Busy(); }));

    // A seek whose bookmark and frame name two rows says so and seeks nothing.
    std::string error;
    ASSERT_TRUE(session->SetBookmark(9, 3, "drop", &error)) << error;
    std::vector<uint64_t> seeks;
    // Stands in for the machine's frame history. It records the frame it is asked for and returns
    // an empty string, which means there was no error.
    const auto seek = [&](uint64_t frame) {
        seeks.push_back(frame);
        return std::string();
    };
    // Frame 20 lies in row 2 (16 to 23), while bookmark 3 is on row 9. Unlike the resolver, which
    // lets one place win, a seek refuses the contradiction and does not call back.
    const json disagree = ZevrokSeekJson(*session, {{"bookmark", 3}, {"frame", 20}}, seek);
    EXPECT_EQ(disagree, (json{{"error", "frame 20 is on 00:02, not on 00:09 that the place names: give one of them"}}));
    EXPECT_TRUE(seeks.empty());
    // An empty callback is allowed: the query says that there is no history and does not try to
    // call it.
    EXPECT_EQ(ZevrokSeekJson(*session, {{"playedRow", 1}}, {}), (json{{"error", "frame history unavailable"}}));
    // Song frame 76 is row 9, tick 4: 9 * 8 + 4. Reporting it at machine frame 40 gives the
    // session the pair that the next seek needs.
    machine.block.frame = 76;
    machine.block.row = 9;
    session->OnFrame(40);
    // The place is turned into song frame 76, and then into the machine frame at which that was
    // seen, 40. The callback gets the machine frame.
    const json sought = ZevrokSeekJson(*session, {{"bookmark", "drop"}, {"tick", 4}}, seek);
    EXPECT_EQ(sought["machineFrame"], 40);
    EXPECT_EQ(sought["songFrame"], 76);
    EXPECT_EQ(seeks, std::vector<uint64_t>{40});
    EXPECT_EQ(ZevrokSeekJson(*session, {{"playedRow", 1}, {"tick", 8}}, seek),
              (json{{"error", "tick 8: that row has 8 ticks"}}));

    // Without a document: the queries' own refusals.
    ZevrokSession empty;
    EXPECT_EQ(ZevrokSetKeyJson(empty, {{"track", "level"}}, false),
              (json{{"error", "no .zevrok beside the active document"}}));
    EXPECT_EQ(ZevrokPushJson(empty), (json{{"error", "No .zevrok beside the disk."}}));
    EXPECT_EQ(ZevrokWriteJson(empty, json::object()), (json{{"error", "No .zevrok beside the disk."}}));
    EXPECT_EQ(ZevrokDiskMapJson(empty, json::object()),
              (json{{"disk", ""}, {"ok", false}, {"status", "No .zevrok beside the disk."}}));
    EXPECT_EQ(ZevrokMemoryJson(ZevrokMemoryState(), json::object())["present"], false);
    EXPECT_EQ(ZevrokProofJson(empty).dump(), R"({"busy":"","cuts":[],"divergence":{},"events":[],"lastPush":"",)"
                                             R"("pushes":0,"recordedFrames":0})");
    const json issues = ZevrokIssuesJson(empty);
    std::vector<std::string> keys;
    for (const auto& [key, value] : issues.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"busy", "checkSeconds", "checked", "editBlocked", "injectBlocked",
                                              "issues", "kit", "kitDir", "kitHash", "lastInject", "lastWrite",
                                              "pushBlocked", "rows", "tools", "writeBlocked"}));
    EXPECT_EQ(issues["editBlocked"], "No .zevrok beside the disk.");
    EXPECT_EQ(issues["kit"], "none");
    // The untrusted kit's issues say so and why the jobs wait. The trusted one's machine showed song
    // frames 0 and 76 and fired nothing: the event keyed at frame 60 (row 7, tick 4) was never fired.
    EXPECT_EQ(ZevrokIssuesJson(*untrusted)["kit"], "untrusted");
    EXPECT_EQ(ZevrokIssuesJson(*untrusted)["writeBlocked"], "Trust the kit first: it writes the disk.");
    const json proof = ZevrokProofJson(*session);
    // The five are the keys on event tracks, four on flash and one on cut; drift's key is not an
    // event.
    ASSERT_EQ(proof["events"].size(), 5u) << proof;
    // The frame given here is the start of the row, 56, and not the key's own frame, 60. The key
    // list in ZevrokKeysJson does include the tick.
    EXPECT_EQ(proof["events"][1].dump(), R"({"key":{"frame":56,"label":"00:07","pass":0,"playedRow":7,"pos":0,)"
                                         R"("row":7,"song":0},"state":"never fired","track":"flash","value":3})");
}

// Every action answers with the complete list as it stands afterwards, so a caller can show the
// answer without asking again.
TEST_F(ZevrokQueryTest, BookmarksAndBreakpointsAnswerTheirWholeListsAfterEveryAction)
{
    auto session = Open();
    // No slot was given, so the first free one, 1, is taken. Row 3 starts at frame 24.
    const json added = ZevrokBookmarksJson(*session, {{"action", "add"}, {"place", "00:03"}, {"name", "intro"}});
    EXPECT_EQ(added.dump(), R"({"bookmarks":[{"frame":24,"label":"00:03","name":"intro","pass":0,"playedRow":3,)"
                            R"("pos":0,"row":3,"slot":1,"song":0}],"count":1,"dirty":true})");
    // A slot has to be a JSON integer; 2.0 is refused although its value lies in the range.
    EXPECT_EQ(ZevrokBookmarksJson(*session, {{"action", "add"}, {"playedRow", 3}, {"slot", 2.0}}),
              (json{{"error", "slot: 1 to 9, or 0 for none"}}));
    EXPECT_EQ(ZevrokBookmarksJson(*session, {{"action", "remove"}, {"playedRow", 16}}),
              (json{{"error", "no bookmark at 00:16"}}));
    EXPECT_EQ(ZevrokBookmarksJson(*session, {{"action", "clear"}})["removed"], 1);

    const json listed = ZevrokBreakpointsJson(*session, json::object());
    EXPECT_EQ(listed.dump(), R"({"count":0,"cuts":[],"events":[],"keys":[],"lastBreak":null,"rows":[]})");
    ZevrokBreakpointsJson(*session, {{"action", "add"}, {"kind", "row"}, {"place", "00:05"}});
    ZevrokBreakpointsJson(*session, {{"action", "add"}, {"kind", "cut"}, {"cut", "opening"}, {"ready", true}});
    // Leaving out "cut" means a break on any cut. It is separate from the one on opening, and the
    // list puts it first although it was added later.
    ZevrokBreakpointsJson(*session, {{"action", "add"}, {"kind", "cut"}});
    const json events =
        ZevrokBreakpointsJson(*session, {{"action", "add"}, {"kind", "event"}, {"track", "flash"}, {"value", 3}});
    // The count runs over all kinds: one row, two cuts and one event.
    EXPECT_EQ(events["count"], 4);
    EXPECT_EQ(events["rows"][0]["label"], "00:05");
    EXPECT_EQ(events["cuts"], json::parse(R"([{"cut":"any","ready":false},{"cut":0,"name":"opening","ready":true}])"));
    EXPECT_EQ(events["events"], json::parse(R"([{"track":"flash","value":3}])"));
    // An event break needs an event track, and the refusal points to the key break as the kind
    // that works on other tracks.
    EXPECT_EQ(
        ZevrokBreakpointsJson(*session, {{"action", "add"}, {"kind", "event"}, {"track", "drift"}}),
        (json{{"error",
               "drift is a fix track; an event break is on an event track (a key break stops on any keyed row)"}}));
    EXPECT_EQ(ZevrokBreakpointsJson(*session, {{"action", "add"}, {"kind", "cut"}, {"cut", "finale"}}),
              (json{{"error", "no cut named \"finale\""}}));
    EXPECT_EQ(ZevrokBreakpointsJson(*session, {{"action", "add"}, {"kind", "key"}}),
              (json{{"error", "track is required"}}));
    EXPECT_EQ(ZevrokBreakpointsJson(*session, {{"action", "add"}}), (json{{"error", "kind: row, key, event or cut"}}));
    EXPECT_EQ(ZevrokBreakpointsJson(*session, {{"action", "clear"}})["count"], 0);
}

// Follows what the kit's check reports through the timeline, the music answer, the copying of keys
// to every hit, and the console's tables for them.
TEST_F(ZevrokQueryTest, TimelineAndMusicTellTheSongAsTheKitsCheckLaidItOut)
{
    // The kit's check also reports two samples, one with the kit's packing figures.
    const fs::path script = folder / "kit" / "check.py";
    std::string text = vsl::test::ReadText(script);
    const std::string anchor = "extra={\"rows\": rows,";
    // Without the anchor the replace below would throw, so a changed fixture script is reported
    // here instead.
    ASSERT_NE(text.find(anchor), std::string::npos);
    text.replace(text.find(anchor), anchor.size(),
                 anchor + " \"samples\": [{\"index\": 1, \"name\": \"kick\", \"bytes\": 2048, \"volume\": 64, "
                          "\"loop\": False, \"codec\": \"lz4\", \"packed\": 900, \"delta4\": 600, \"db\": 41.5, "
                          "\"worst\": 3, \"why\": \"loud\", \"used\": True}, {\"index\": 2, \"name\": \"snare\", "
                          "\"bytes\": 512, \"volume\": 40, \"loop\": True}],");
    vsl::test::WriteText(script, text);
    auto session = Open();

    const json timeline = ZevrokTimelineJson(*session, {{"from", 1}, {"count", 2}});
    std::vector<std::string> keys;
    for (const auto& [key, value] : timeline.items()) keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"cuts", "fps", "frames", "partsLoaded", "partsShown", "playhead", "rows",
                                              "rowsShown", "seconds", "songs", "window"}));
    EXPECT_EQ(timeline["frames"], 384);
    EXPECT_EQ(timeline["rows"], 48);
    // Nothing has been reported from a machine yet, so there is no playhead, and cutFrame and
    // readyFrame below are null for the same reason.
    EXPECT_TRUE(timeline["playhead"].is_null());
    EXPECT_EQ(timeline["songs"][0].value("endFrame", 0), 384);
    EXPECT_EQ(timeline["songs"][0]["digest"], "0x0BADF00D");
    ASSERT_EQ(timeline["rowsShown"].size(), 2u);
    EXPECT_EQ(timeline["rowsShown"][1]["cut"], "opening") << "the director's key on row 2 names its cut";
    EXPECT_EQ(timeline["rowsShown"][0].count("cut"), 0u);
    // The key stands at tick 4 of row 2, but the place it carries gives the row's first frame, 16.
    EXPECT_EQ(timeline["cuts"][0].dump(),
              R"({"cut":0,"cutFrame":null,"key":{"frame":16,"label":"00:02","pass":0,"playedRow":2,"pos":0,"row":2,)"
              R"("song":0},"name":"opening","readyFrame":null})");
    EXPECT_EQ(ZevrokTimelineJson(*session, {{"count", 5000}})["window"], (json{{"from", 0}, {"to", 48}}));

    const json all = ZevrokMusicJson(*session, json::object());
    ASSERT_EQ(all["samples"].size(), 2u) << all;
    // The script's "packed" and "delta4" come out as packed8 and packed4. The hits are counted
    // from the song's rows 4, 8 and 12, not given by the script.
    EXPECT_EQ(all["samples"][0].dump(),
              R"({"bytes":2048,"codec":"lz4","db":41.5,"hits":3,"index":1,"loop":false,"name":"kick","packed4":600,)"
              R"("packed8":900,"setting":"auto","used":true,"volume":64,"why":"loud","worst":3})");
    // Sample 2 was reported without packing figures, and its entry leaves the keys out instead of
    // filling in zeros.
    EXPECT_EQ(all["samples"][1].count("codec"), 0u);
    EXPECT_EQ(all["samples"][1]["hits"], 0);
    EXPECT_EQ(all["lights"][0], json::parse(R"({"level":0.0,"trigger":0.0})"));
    // Asking for one sample narrows the list and adds the rows it is hit on.
    const json one = ZevrokMusicJson(*session, {{"sample", 1}});
    ASSERT_EQ(one["samples"].size(), 1u);
    std::vector<std::string> hits;
    for (const json& place : one["samples"][0]["hitRows"]) hits.push_back(place["label"]);
    EXPECT_EQ(hits, (std::vector<std::string>{"00:04", "00:08", "00:12"}));
    EXPECT_EQ(ZevrokMusicJson(*session, {{"sample", 9}}), (json{{"error", "no sample 9 in the song"}}));

    // Every hit: the keys on the selected hit copied to the two others.
    std::string error;
    // The key on row 4 is the pattern. It has to be there first, because the query copies what
    // stands on the chosen hit.
    ASSERT_TRUE(session->SetKey("level", 4, 11, "step", &error)) << error;
    const json every = ZevrokEveryHitJson(*session, {{"track", "level"}, {"sample", 1}, {"playedRow", 4}});
    EXPECT_EQ(every["hits"], 3) << every;
    // The one that was there and the two copies, on rows 8 and 12.
    EXPECT_EQ(every["keys"], 3);
    EXPECT_NE(pack->FindKey("level", 0, 0, 12, 0, 0), nullptr);
    // Row 5 is not a hit of sample 1, so there is nothing to copy from.
    EXPECT_TRUE(ZevrokEveryHitJson(*session, {{"track", "level"}, {"sample", 1}, {"playedRow", 5}}).contains("error"));

    ZevConsole zev(session.get());
    const std::vector<std::string> tl = zev.Run("ZEV TL 00:01 2");
    ASSERT_GE(tl.size(), 6u);
    // 384 frames at 50 a second are 7.68 s, printed as 7.7. In the rows below frame 8 is 0.16 s
    // and frame 16 is 0.32 s.
    EXPECT_EQ(tl[0], "48 rows, 384 frames, 7.7 s at 50 fps");
    EXPECT_EQ(tl[1], "  song 0  rows 0-47  frames 0-384  ");
    EXPECT_EQ(tl[4], "    1  00:01        0     8      8   0.16  ");
    EXPECT_EQ(tl[5], "    2  00:02        0     8     16   0.32  opening");
    EXPECT_EQ(zev.Run("ZEV TL 1234567890"), std::vector<std::string>{"Error: usage ZEV TL (<place>) (<count>)"});
    const std::vector<std::string> music = zev.Run("ZEV MUSIC 1");
    ASSERT_EQ(music.size(), 5u);
    EXPECT_EQ(music[3], " 1  kick                     2048    900    600   41.5  auto    lz4      3");
    EXPECT_EQ(music[4], "Hits: 00:04 00:08 00:12");
    EXPECT_EQ(zev.Run("ZEV DISK"), std::vector<std::string>{"The .zevrok has no \"disk\" map."})
        << "the demo's document describes no disk";
    // A region word the command does not know is refused, never read as FAST.
    for (const char* line : {"ZEV MEM BOGUS", "ZEV MEM CHIP FAST"})
        EXPECT_EQ(zev.Run(line), std::vector<std::string>{"Error: usage ZEV MEM (CHIP|FAST)"}) << line;

    // The demo reaches row 4, where channel 1 starts sample 1 (volume 64): its light jumps, then fades.
    FakeMachine machine;
    machine.Attach(*session);
    machine.block.row = 4;
    // Row and frame have to agree: row 4 starts at frame 32.
    machine.block.frame = 32;
    session->OnFrame(1);
    EXPECT_EQ(ZevrokMusicJson(*session, json::object())["lights"][0], json::parse(R"({"level":1.0,"trigger":1.0})"));
    machine.block.frame = 33;
    session->OnFrame(2);
    const json faded = ZevrokMusicJson(*session, json::object())["lights"];
    // One frame later the light has fallen from 1.0 to 0.7. The answer holds a float widened to
    // double, which is not the same number as 0.7, so the expected value is widened in the same
    // way.
    EXPECT_EQ(faded[0]["trigger"], double(0.7f));
    EXPECT_EQ(faded[1], json::parse(R"({"level":0.0,"trigger":0.0})")) << "channel 2 plays nothing there";
}

// The disk map of a demo disk that the fixture script wrote with its own directory: the entries and
// their kinds are the script's, the cylinder and head follow from 11 sectors a track.
TEST_F(ZevrokQueryTest, TheDiskMapListsTheDirectoryAsTheScriptWroteIt)
{
    const fs::path made = folder / "made";
    fs::create_directories(made);
    // The fixture runner returns its error text, so an empty string means that the files were
    // made.
    ASSERT_EQ(vsl::testing::RunFixture("zevrok_fixtures.py", "disk " + made.string()), "");
    const nlohmann::json written = vsl::testing::JsonFile(made / "disk.json");
    auto document = std::make_shared<ZevrokPack>();
    std::string error;
    ASSERT_TRUE(document->Load((made / "disk.zevrok").string(), &error)) << error;
    ZevrokSession session;
    session.SetPack(document, "", (made / "disk.adf").string());
    const json map = ZevrokDiskMapJson(session, json::object());
    ASSERT_EQ(map["ok"], true) << map;
    EXPECT_EQ(map["disk"], (made / "disk.adf").string());
    EXPECT_EQ(map["sectorsPerTrack"], 11);
    ASSERT_EQ(map["entries"].size(), written["blocks"].size());
    // The map's own table of kinds, by name. The script stores kinds as numbers and the entries
    // show names, so the two can be compared only through it.
    std::map<std::string, int> kindValues;
    for (const json& kind : map["kinds"]) kindValues[kind["name"]] = kind["kind"];
    size_t music = 0;
    for (size_t i = 0; i < written["blocks"].size(); ++i) {
        const json& entry = map["entries"][i];
        const json& block = written["blocks"][i];
        EXPECT_EQ(entry["sector"], block["sector"]) << i;
        EXPECT_EQ(entry["packed"], block["bytes"]) << i;
        EXPECT_EQ(kindValues[entry["kind"]], block["kind"]) << i;
        // With 11 sectors to a track and two heads to a cylinder, sector 25 is on track 2, which
        // is cylinder 1, head 0, shown as 1.0.
        const int track = block["sector"].get<int>() / 11;
        EXPECT_EQ(entry["cylHead"], std::to_string(track / 2) + "." + std::to_string(track % 2)) << i;
        music += block["kind"] == kindValues["music"] ? 1 : 0;
    }
    // The filter checks below compare with this count, and with none they could pass on an empty
    // answer.
    ASSERT_GT(music, 0u);
    EXPECT_EQ(ZevrokDiskMapJson(session, {{"kind", "music"}})["entries"].size(), music);
    EXPECT_EQ(ZevrokDiskMapJson(session, {{"kind", kindValues["music"]}})["entries"].size(), music);
    // A kind can be given as a name or a number. True is neither and matches no entry; it must not
    // be taken for kind 1.
    EXPECT_EQ(ZevrokDiskMapJson(session, {{"kind", true}})["entries"], json::array());
    EXPECT_EQ(ZevrokDiskMapJson(session, {{"kind", true}})["kinds"], map["kinds"]) << "the totals are never filtered";
    EXPECT_FALSE(ZevrokDiskMapJson(session, {{"entries", false}}).contains("entries"));
    EXPECT_THROW(ZevrokDiskMapJson(session, {{"entries", 1}}), json::type_error);
}

// The console's ZEV lines over the same session, as a user types them.
// What a ZEV line names wrong is told in the console's words, naming what was typed, and changes
// nothing: the document's edits, its keys and the session's breakpoints are as before every refusal.
// The song plays 48 rows of 8 frames; sample 1 is hit on rows 4, 8 and 12; level has no keys.
TEST_F(ZevrokQueryTest, TheConsolesZevLinesSayWhatWasTypedWrongAndChangeNothing)
{
    auto session = Open();
    ZevConsole zev(session.get());
    // The help text for places that several refusals repeat, kept here once so that they are all
    // held to the same wording.
    const std::string places = "pp:rr, pp:rr.pass, L1:rr, s:pp:rr, #row, F<frame> or @<bookmark>";
    const struct {
        const char* line;
        std::string error;
    } refused[] = {
        {"ZEV GRID -4",
         "Error: -4 is no place: ZEV GRID shows <n> rows from a place (" + places + "), as ZEV GRID #8 16"},
        {"ZEV GRID 00:02 +16 level",
         "Error: +16 is no place: ZEV GRID shows <n> rows from a place (" + places + "), as ZEV GRID #8 16"},
        {"ZEV GRID lvl", "Error: no track or group named lvl (ZEV GRID alone shows every track)"},
        {"ZEV GRID level lvl LEVEL g1 g9",
         "Error: no track or group named lvl, LEVEL, g9 (ZEV GRID alone shows every track)"},
        {"ZEV GRID #48", "Error: #48 is past the song's last played row: it plays #0 to #47"},
        {"ZEV G f384 4", "Error: f384 is past the song's end: it plays F0 to F383"},
        {"ZEV GRID 00:05.1", "Error: the song never plays 00:05.1 (ZEV TL lists the rows it plays)"},
        {"ZEV GRID 0x:05", "Error: 0x:05 is no place: a place is " + places},
        {"ZEV GRID @7 level", "Error: no bookmark @7 (ZEV BM lists them)"},
        {"ZEV TL #99 4", "Error: #99 is past the song's last played row: it plays #0 to #47"},
        {"ZEV KEY level #48 1", "Error: #48 is past the song's last played row: it plays #0 to #47"},
        {"ZEV SEEK 01:00", "Error: the song never plays 01:00 (ZEV TL lists the rows it plays)"},
        {"ZEV BR ROW F999", "Error: F999 is past the song's end: it plays F0 to F383"},
        {"ZEV EVERYHIT level", "Error: usage ZEV EVERYHIT <track> <sample> <place>"},
        {"ZEV EVERYHIT level one 00:04", "Error: usage ZEV EVERYHIT <track> <sample> <place>"},
        {"ZEV EVERYHIT level 1 4", "Error: usage ZEV EVERYHIT <track> <sample> <place>"},
        {"ZEV EVERYHIT nope 1 00:04", "Error: no track \"nope\" in the manifest"},
        {"ZEV EVERYHIT level 1 #48", "Error: #48 is past the song's last played row: it plays #0 to #47"},
        {"ZEV EVERYHIT level 9 00:04",
         "Error: the song never hits sample 9 (ZEV MUSIC lists the samples and their hits)"},
        {"ZEV EVERYHIT level 1 00:05", "Error: 00:05 is no hit of sample 1: its hits are at 00:04, 00:08, 00:12"},
        {"ZEV EVERYHIT level 1 #8", "Error: level has no key at #8 to copy onto the other hits"},
    };
    const auto state = [&] {
        // Revision and the dirty mark are compared besides the counts, so an edit that was made
        // and then undone, or one that replaced a key, would not pass unnoticed.
        return std::make_tuple(pack->revision, pack->KeyCount(), session->BreakpointCount(), pack->dirty);
    };
    const auto before = state();
    for (const auto& [line, error] : refused) {
        EXPECT_EQ(zev.Run(line), std::vector<std::string>{error}) << line;
        // Run leaves the printed lines in out, so the number of lines and the colour can be
        // checked for the same command.
        ASSERT_EQ(zev.out.size(), 1u) << line;
        EXPECT_EQ(zev.out[0].spans.at(0).color, ArColor::Error) << line;
        EXPECT_EQ(state(), before) << line << " changed the document or the breakpoints";
    }

    // The same words, right, do what they say: a key on the hit at 00:08 goes onto the other two hits.
    EXPECT_EQ(zev.Run("ZEV KEY level 00:08 3").size(), 1u);
    // Rows 4 and 12 get copies of the key on row 8: two are set, and with the original there are
    // three on the track.
    EXPECT_EQ(zev.Run("ZEV EVERYHIT level 1 #8"),
              std::vector<std::string>{"Set 2 key(s) over 3 hit(s); 3 on the track now, not saved"});
    std::vector<int> rows;
    for (const ZevrokKeyInfo& key : pack->Keys("level"))
        rows.push_back(session->Check().FindRow(key.song, key.pos, key.row, key.pass));
    // Sorted so that the test does not depend on the order in which the track keeps its keys.
    std::sort(rows.begin(), rows.end());
    EXPECT_EQ(rows, (std::vector<int>{4, 8, 12}));
    EXPECT_EQ(zev.Run("ZEV GRID #47 1 g1")[0], "  Row  Place             drift") << "a group names its tracks";
}

// Takes one session through a series of typed lines. Later lines depend on the edits and undos
// before them, so the key counts hold only in this order.
TEST_F(ZevrokQueryTest, TheConsolesZevLinesCallTheQueriesAndPrintTheirAnswers)
{
    auto session = Open();
    ZevConsole zev(session.get());
    // A reference to the console's own pointer, used at the end to take the session away and give
    // it back.
    ZevrokSession*& current = zev.session;
    const auto run = [&](const std::string& line) { return zev.Run(line); };
    std::vector<ArLine>& out = zev.out;
    // Commands can be typed in lower case. The count is 2 because drift had one key from the
    // start.
    EXPECT_EQ(run("zev key drift 00:05 0.5 T3 smooth"),
              std::vector<std::string>{"Keyed drift at played row 5 tick 3 - 2 key(s) on the track, unsaved"});
    ASSERT_EQ(out[0].spans.size(), 1u);
    EXPECT_EQ(out[0].spans[0].color, ArColor::Info);
    ASSERT_NE(pack->FindKey("drift", 0, 0, 5, 0, 3), nullptr);
    EXPECT_EQ(pack->FindKey("drift", 0, 0, 5, 0, 3)->interp, "smooth");
    EXPECT_EQ(run("ZEV KEY drift 00:05"),
              std::vector<std::string>{"Error: usage ZEV KEY <track> <place> <value> (<interp>) (T<tick>)"});
    // A delete that finds nothing is told as a plain line without "Error:", and the count stays at
    // 2.
    EXPECT_EQ(
        run("ZEV DELKEY drift 00:06"),
        std::vector<std::string>{"No key to delete drift at played row 6 tick 0 - 2 key(s) on the track, unsaved"});
    EXPECT_EQ(run("ZEV KEY nope 00:05 1"), std::vector<std::string>{"Error: no track \"nope\" in the manifest"});
    EXPECT_EQ(run("ZEV KEY drift 00:05 fast"),
              std::vector<std::string>{"Error: \"fast\" is not a value of drift: give a number"});
    // A colour is no name: the query reads it.
    for (const ZevrokTrackInfo& track : pack->tracks)
        if (track.type == "color") {
            const std::vector<std::string> keyed = run("ZEV KEY " + track.name + " 00:09 #FF000080");
            ASSERT_EQ(keyed.size(), 1u);
            EXPECT_EQ(keyed[0].rfind("Keyed ", 0), 0u) << keyed[0];
            // Takes the colour key back at once, so that the undo steps and key counts further
            // down still add up.
            ASSERT_EQ(run("ZEV UNDO").size(), 1u);
        }
    for (auto& track : pack->tracks)
        if (track.name == "flash") track.entries = {{1, "white"}, {2, "red"}};
    EXPECT_EQ(run("ZEV KEY flash 00:09 blue"),
              std::vector<std::string>{"Error: \"blue\" is not a value of flash: give a number or one of white, red"});
    ASSERT_EQ(run("ZEV KEY flash 00:09 red").size(), 1u);
    ASSERT_NE(pack->FindKey("flash", 0, 0, 9, 0, 0), nullptr) << "an event keyed by its name";
    EXPECT_EQ(pack->FindKey("flash", 0, 0, 9, 0, 0)->value, 2);
    ASSERT_EQ(run("ZEV UNDO").size(), 1u);
    // The first undo above removed flash's key on row 9, and this one removes drift's on row 5,
    // which leaves the six keys the document began with.
    EXPECT_EQ(run("ZEV UNDO"), std::vector<std::string>{"Undone - 6 key(s)"});
    // TRUST is no way round the user's click: a kit the user trusted is checked, and the line names the
    // trust (the hash the user's click stored) it runs under.
    ASSERT_EQ(trusted.size(), 1u);
    EXPECT_EQ(run("ZEV CHECK TRUST"), (std::vector<std::string>{"Trusted the kit " + trusted[0],
                                                                "Check requested - ZEV ISSUES shows when it is done"}));
    EXPECT_EQ(run("ZEV CHECK"), std::vector<std::string>{"Check requested - ZEV ISSUES shows when it is done"});
    EXPECT_EQ(run("ZEV SEEK 00:05 T3 X"), std::vector<std::string>{"Error: usage ZEV SEEK <place> (T<tick>)"});
    // A line that lacks what the command needs is told the command's usage, in the console's words.
    for (const char* line : {"ZEV SEEK", "ZEV SEEK T3"})
        EXPECT_EQ(run(line), std::vector<std::string>{"Error: usage ZEV SEEK <place> (T<tick>)"}) << line;
    // The console here was given no way to seek in the frame history, so a correct line still ends
    // in this refusal.
    EXPECT_EQ(run("ZEV SEEK 00:05"), std::vector<std::string>{"Error: frame history unavailable"});
    // Without a word the command's usage is printed; with an unknown word, as in the line with
    // keys further down, the answer leaves out "usage".
    EXPECT_EQ(run("ZEV JSON"), std::vector<std::string>{"Error: usage ZEV JSON TL|GRID|MUSIC|DISK"});
    EXPECT_FALSE(run("ZEV BR ROW 00:05").empty());
    EXPECT_EQ(run("ZEV BD ROW 00:05"), std::vector<std::string>{"No Zevrok breakpoints"});
    EXPECT_EQ(run("ZEV BD ROW 00:05"),
              std::vector<std::string>{"Error: no row breakpoint at 00:05 (ZEV BR lists them)"})
        << "the second removal finds none";
    EXPECT_EQ(run("ZEV JSON keys"), std::vector<std::string>{"Error: ZEV JSON TL|GRID|MUSIC|DISK"});
    // S2 picks the slot, and the words after it are joined into one name.
    EXPECT_EQ(run("ZEV BM 00:07 S2 intro drop")[0], "  2  00:07        intro drop");
    EXPECT_EQ(run("ZEV BMD CLEAR")[0].rfind("Error: usage ZEV BM ", 0), 0u);
    const std::vector<std::string> keys = run("ZEV KEYS flash");
    ASSERT_EQ(keys.size(), 7u);
    EXPECT_EQ(keys[0], "flash - 4 key(s)");
    EXPECT_EQ(keys[3], "  00:07      T4              3 step    ");
    EXPECT_EQ(keys[6], "4 key(s), unsaved edits");
    const std::vector<std::string> grid = run("ZEV GRID #2 1 level cut");
    ASSERT_EQ(grid.size(), 4u);
    EXPECT_EQ(grid[0], "  Row  Place             level          cut");
    // The cut track has a key on row 2 and prints as >opening; level has none there and prints its
    // bare value.
    EXPECT_EQ(grid[2], "    2  00:02                 5     >opening");
    const std::vector<std::string> status = run("ZEV");
    ASSERT_EQ(status.size(), 3u);
    EXPECT_EQ(status[0].rfind("Pack    " + pack->path + "  manifest 0x1234ABCD  ", 0), 0u) << status[0];
    EXPECT_EQ(status[1], "Block   no valid Zevrok block in the running program's memory");
    EXPECT_EQ(status[2], "Rows    48  breakpoints 0  unsaved edits");

    // The line typed next names a place that the song does not play, but the missing session is
    // told first.
    current = nullptr;
    EXPECT_EQ(run("ZEV GRID 05:00"), std::vector<std::string>{"Error: Zevrok unavailable"});
    // The flag is looked at when a line is run, not when the console is built. With the session
    // back in place, the command is still unknown once the flag is off.
    PrivateFeaturesFlag() = false;
    current = session.get();
    EXPECT_EQ(run("ZEV"), std::vector<std::string>{"Error: unknown command (type help)"});
}

}  // namespace
