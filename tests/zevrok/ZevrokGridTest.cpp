// The key grid without its window, over a session of the test demo's production whose rows come
// from the kit's own check (48 played rows of 8 ticks): the texts of cells, values and song times as
// the tracker's users read them, the clipboard text written and read back, range edits that are one
// undo step and leave the document as it was when they fail (checked on the saved file's bytes and by
// Python reading its keys), the keyboard commands, groups and columns, and the jump to an issue.

#include "zevrok/ZevrokGrid.h"
#include "tests/zevrok/ZevrokSessionFixture.h"
#include "zevrok/ZevrokGridText.h"
#include "zevrok/ZevrokKitHash.h"
#include "zevrok/ZevrokSongFacts.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

using vsl::core::ZevrokSession;
using vsl::core::ZevrokTrackInfo;
using vsl::ui::ZevrokGrid;
using Key = ZevrokGrid::Key;
namespace zev = vsl::ui::zev;

ZevrokTrackInfo TrackOf(const std::string& type, std::vector<std::pair<int, std::string>> entries = {})
{
    ZevrokTrackInfo track;
    track.type = type;
    track.entries = std::move(entries);
    return track;
}

TEST(ZevrokGridTextTest, CellsValuesAndSongTimesReadAsTheTrackersUsersWriteThem)
{
    const struct {
        std::array<uint16_t, 4> cell;
        const char* text;
    } cells[] = {
        {{5, 214, 0xA, 0x0F}, "C-3 05 A0F"}, {{0, 0, 0, 0}, "--- .. ..."},        {{0, 428, 0, 0}, "C-2 .. ..."},
        {{0x1F, 0, 0, 0x37}, "--- 1F 037"},  {{0, 0, 0x10, 0x02}, "--- .. 1002"},
    };
    for (const auto& c : cells) EXPECT_EQ(zev::Cell(c.cell), c.text);

    const struct {
        uint32_t frames;
        int fps;
        const char* text;
    } times[] = {
        {3000, 50, "01:00.00"}, {75, 50, "00:01.50"},   {0, 50, "00:00.00"},
        {49, 50, "00:00.98"},   {3075, 50, "01:01.50"}, {3600, 60, "01:00.00"},
        {100, 0, "00:02.00"},   {100, -7, "00:02.00"},  {4294967295u, 50, "1431655:45.90"},
    };
    for (const auto& t : times) EXPECT_EQ(zev::SongTime(t.frames, t.fps), t.text) << t.frames << " at " << t.fps;

    const ZevrokTrackInfo fix = TrackOf("fix"), colour = TrackOf("color"), plain = TrackOf("int", {{3, "three"}});
    const ZevrokTrackInfo index = TrackOf("index", {{2, "first"}, {2, "second"}}), odd = TrackOf("wave", {{1, "one"}});
    const struct {
        const ZevrokTrackInfo* track;
        int32_t value;
        const char* text;
    } values[] = {
        {&fix, 98304, "1.500"},
        {&fix, -65536, "-1.000"},
        {&fix, 1, "0.000"},
        {&fix, -1, "-0.000"},
        {&fix, 0x7FFFFFFF, "32768.000"},
        {&colour, -1, "#FFFFFFFF"},
        {&index, 2, "first"},
        {&index, 7, "7"},
        {&plain, 3, "3"},
        {&odd, 1, "1"},
    };
    for (const auto& v : values) EXPECT_EQ(zev::FormatValue(*v.track, v.value), v.text) << v.value;

    EXPECT_EQ(zev::ValueText(fix, 0.5), "0.5");
    EXPECT_EQ(zev::ValueText(fix, 1234.5678), "1234.57");
    EXPECT_EQ(zev::ValueText(plain, -3.7), "-3");
    EXPECT_EQ(zev::ValueText(colour, 4278190335.0), "#FF0000FF");

    double value = 0;
    std::string error;
    EXPECT_FALSE(zev::ParseValue(plain, "12abc", &value, &error));
    EXPECT_EQ(error, "\"12abc\" is not a number");
    EXPECT_FALSE(zev::ParseValue(plain, "inf", &value, &error));
    EXPECT_EQ(error, "\"inf\" is not a number");
    EXPECT_FALSE(zev::ParseValue(colour, "#12", &value, &error));
    EXPECT_EQ(error, "\"#12\" is not a colour, #RRGGBBAA or #RRGGBB");
    ASSERT_TRUE(zev::ParseValue(fix, "-2.25", &value, &error));
    EXPECT_EQ(value, -2.25);
    uint32_t c = 0;
    ASSERT_TRUE(zev::ParseTypedColour("ff000080", &c));
    EXPECT_EQ(c, 0xFF000080u);
    ASSERT_TRUE(zev::ParseTypedColour("#ff0000", &c));
    EXPECT_EQ(c, 0xFF0000FFu);
    EXPECT_EQ(zev::Words("  1.5 \t  linear \r\n"), (std::vector<std::string>{"1.5", "linear"}));

    vsl::core::ZevrokCheck check;
    check.orders = {{0, 1, 2, 1, 4, 5, 6, 1}};
    for (int r = 0; r < 4; ++r) {
        vsl::core::ZevrokRow row;
        row.pos = 1;
        row.row = uint16_t(r);
        row.frame = uint32_t(3000 + r * 6);
        check.rows.push_back(row);
    }
    EXPECT_EQ(zev::PositionTip(check, 0, 1, 50),
              "Position 01: pattern 1, from 01:00.00 (frame 3000)\nPattern 1 is at 03, 07 too: keys are on positions, "
              "so each has its own");
    EXPECT_EQ(zev::PositionTip(check, 0, 2, 50), "Position 02: pattern 2, which the song never plays");
    EXPECT_EQ(zev::PositionTip(check, 0, 8, 50), "");
    EXPECT_EQ(zev::PositionTip(check, 1, 0, 50), "");
    EXPECT_EQ(zev::PositionTip(check, 0, -1, 50),
              "The kit's lead: silent rows in front of the song, in patterns of its own");
}

class ZevrokGridTest : public vsl::testing::DemoProductionTest {
protected:
    void Open(bool trust = true)
    {
        if (trust) trusted.push_back(vsl::core::ZevrokKitHash((folder / "kit").string(), {}));
        session = vsl::testing::OpenDemoSession(pack, disk.string(), trusted);
        if (trust) {
            ASSERT_TRUE(vsl::testing::UpdateUntil(*session, [&] { return session->Check().ok && !session->Busy(); }))
                << "the kit's check never came back";
        }
        grid = std::make_unique<ZevrokGrid>(session.get());
        grid->getClipboard = [this] { return clipboard; };
        grid->setClipboard = [this](const std::string& text) { clipboard = text; };
        grid->autoGroups = false;
        grid->ClampSelection();
        grid->BuildLines();
    }
    void Press(std::set<Key> keys, bool ctrl = false, bool shift = false, std::u32string typed = {})
    {
        grid->HandleKeys({ctrl, shift, std::move(keys), std::move(typed)});
        grid->BuildLines();
    }
    void Type(const std::u32string& typed) { grid->HandleKeys({false, false, {}, typed}); }
    void Select(int track, int row, int tick = 0)
    {
        grid->cursorTrack = track, grid->cursorRow = row, grid->cursorTick = tick;
        grid->anchorRow = -1;
    }
    // The document as saved, by bytes.
    std::string Saved()
    {
        std::string error;
        EXPECT_TRUE(session->Save(&error)) << error;
        std::ifstream in(pack->path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    // Python's own reading of the saved document: "track row tick value interp" lines, sorted.
    std::string KeysByPython(bool save = true)
    {
        if (save) Saved();
        const std::string script = (folder / "keys.py").string();
        std::ofstream(script)
            << "import json, sys\n"
               "doc = json.load(open(sys.argv[1]))\n"
               "out = []\n"
               "for name, keys in doc.get('keys', {}).items():\n"
               "    for k in keys:\n"
               "        v = k['value']\n"
               "        v = v if isinstance(v, str) else '%.10g' % v\n"
               "        out.append('%s %d %d %s %s' % (name, k['row'], k.get('tick', 0), v, k['interp']))\n"
               "print('\\n'.join(sorted(out)))\n";
        std::string result;
        FILE* pipe = popen(("python3 '" + script + "' '" + pack->path + "'").c_str(), "r");
        if (pipe == nullptr) return "(python3 did not start)";
        char buffer[512];
        while (fgets(buffer, sizeof buffer, pipe) != nullptr) result += buffer;
        pclose(pipe);
        return result;
    }

    std::unique_ptr<ZevrokSession> session;
    std::unique_ptr<ZevrokGrid> grid;
    std::string clipboard;
    // Track numbers of the demo's document.
    static constexpr int kLevel = 0, kDrift = 1, kSky = 2, kFlash = 3, kCut = 4;
};

TEST(ZevrokGridTextTest, TheChangeMarksTipWritesTheSavedKeyAsTheCellWroteIt)
{
    const ZevrokTrackInfo fix = TrackOf("fix"), plain = TrackOf("int"), colour = TrackOf("color");
    const struct {
        const ZevrokTrackInfo* track;
        int kind;
        double value;
        const char* interp;
        const char* tip;
    } cases[] = {
        {&plain, 0, 12, "linear", "Keyed since the save"},
        {&plain, 1, 12, "linear", "Changed since the save: it was 12 /"},
        {&plain, 1, -3, "smooth", "Changed since the save: it was -3 ~"},
        {&fix, 1, 1.5, "ramp", "Changed since the save: it was 1.500 ^"},
        {&fix, 2, 0.25, "step", "Removed since the save: a key of 0.250   was here"},
        {&plain, 2, 7, "wobble", "Removed since the save: a key of 7   was here"},
        {&plain, 1, 7, "", "Changed since the save: it was 7  "},
        {&colour, 2, 4278190335.0, "linear", "Removed since the save: a key of #FF0000FF / was here"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zev::ChangeTip(*c.track, c.kind, c.value, c.interp), c.tip) << c.kind << " " << c.interp;
    EXPECT_STREQ(zev::InterpMark(0), " ");
    EXPECT_STREQ(zev::InterpMark(4), " ");
    EXPECT_STREQ(zev::InterpMark(-1), " ");
}

TEST_F(ZevrokGridTest, LinesGroupsAndColumnsFollowTheDocumentAndTheUsersChoices)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    // Rows 2 (the cut) and 7 (a flash) hold keys on tick 4, so they show their 8 ticks.
    ASSERT_EQ(grid->lines.size(), 48u + 7u + 7u);
    EXPECT_EQ(grid->LineOf(2, 0), 2);
    EXPECT_EQ(grid->LineOf(2, 99), 9);
    EXPECT_EQ(grid->LineOf(2, -3), 2);
    EXPECT_EQ(grid->LineOf(3, 5), 10);
    EXPECT_EQ(grid->LineOf(48, 0), 0);
    grid->ToggleExpand(7);
    grid->BuildLines();
    EXPECT_EQ(grid->lines.size(), 48u + 7u);
    grid->ToggleExpand(1);
    grid->BuildLines();
    EXPECT_EQ(grid->LineOf(1, 3), 4);
    EXPECT_EQ(ZevrokGrid::TickOfFrac(32768, 6), 3);
    EXPECT_EQ(ZevrokGrid::TickOfFrac(65535, 6), 5);
    EXPECT_EQ(ZevrokGrid::TickOfFrac(1234, 0), 0);

    // The director's part: the cut keyed on tick 4 of row 2 starts there on the expanded row.
    const std::vector<ZevrokGrid::Part> parts = grid->Parts();
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].name, "opening");
    EXPECT_EQ(grid->PartOf(parts, 2, 3), -1);
    EXPECT_EQ(grid->PartOf(parts, 2, 4), 0);
    EXPECT_EQ(grid->PartOf(parts, 1, 0), -1);

    // The director's group comes first; the others, never seen running, in document order.
    using Column = ZevrokGrid::Column;
    EXPECT_EQ(grid->VisibleTracks(), (std::vector<int>{kLevel, kSky, kCut, kDrift, kFlash}));
    grid->MoveGroup("g0", "g2");
    EXPECT_EQ(grid->VisibleTracks(), (std::vector<int>{kDrift, kFlash, kLevel, kSky, kCut}));
    grid->MoveGroup("g2", "g2");
    grid->MoveGroup("nothing", "g1");
    EXPECT_EQ(grid->groupOrder, (std::vector<std::string>{"g1", "g2", "g0"}));
    grid->groupOrder.clear();
    grid->SetMode("g1", ZevrokGrid::GroupMode::Folded);
    grid->SetMode("g2", ZevrokGrid::GroupMode::Hidden);
    EXPECT_EQ(grid->Columns(), (std::vector<Column>{{0, kLevel}, {0, kSky}, {0, kCut}, {1, -1}}));
    grid->ToggleGroup("g1");
    EXPECT_EQ(grid->ModeOf("g1"), ZevrokGrid::GroupMode::Open);
    // Auto groups on: an Auto group the demo has not been seen running is folded, and toggling pins it open.
    grid->autoGroups = true;
    EXPECT_EQ(grid->Columns(), (std::vector<Column>{{0, -1}, {1, kDrift}}));
    grid->ToggleGroup("g0");
    EXPECT_EQ(grid->ModeOf("g0"), ZevrokGrid::GroupMode::Open);
    grid->activeGroups = true;
    EXPECT_TRUE(grid->Columns().empty());

    EXPECT_EQ(ZevrokGrid::GroupColourAt(3, 300), 0xFF84C87Au);
    EXPECT_EQ(grid->GroupColour("none of them", -5), 0x0084C87Au);
    EXPECT_EQ(grid->GroupColour("g1", 255), 0xFFDEB66Au);
}

TEST_F(ZevrokGridTest, TypedKeysAndTheKeyboardCommandsActOnTheDocument)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    // Typing 1, 2, a on the number track keys 12 on Enter; the a is ignored.
    Select(kLevel, 5);
    Type(U"12a");
    EXPECT_TRUE(grid->editing);
    EXPECT_EQ(grid->editText, "12");
    Press({Key::Enter});
    EXPECT_FALSE(grid->editing);
    EXPECT_NE(KeysByPython().find("level 5 0 12 step"), std::string::npos) << KeysByPython();

    // A colour: hex digits in upper case, "." and "-" ignored; Enter keys it opaque.
    Select(kSky, 6);
    Type(U"ff.88-00");
    EXPECT_EQ(grid->editText, "FF8800");
    Press({Key::Enter});
    EXPECT_NE(KeysByPython().find("sky 6 0 #FF8800FF step"), std::string::npos) << KeysByPython();
    EXPECT_DOUBLE_EQ(grid->StoredKey(kSky, 6, 0)->value, double(0xFF8800FFu));

    // I cycles the interpolation; the 32nd character is dropped; Escape drops the edit unkeyed.
    Select(kLevel, 5);
    Press({Key::I});
    EXPECT_EQ(grid->StoredKey(kLevel, 5, 0)->interp, "linear");
    Type(std::u32string(40, U'7'));
    EXPECT_EQ(grid->editText.size(), 31u);
    Press({Key::Escape});
    EXPECT_FALSE(grid->editing);
    EXPECT_EQ(grid->StoredKey(kLevel, 5, 0)->value, 12);

    // Moving off a typed cell keys it; a bad text keys nothing and says why.
    Type(U"-40");
    Press({Key::Down});
    EXPECT_EQ(grid->cursorRow, 6);
    EXPECT_EQ(grid->StoredKey(kLevel, 5, 0)->value, -40);
    Type(U"-");
    Press({Key::Enter});
    EXPECT_EQ(grid->message, "not a number");
    EXPECT_EQ(grid->StoredKey(kLevel, 6, 0), nullptr);

    // Ctrl+Z undoes the last key, Ctrl+Shift+Z and Ctrl+Y redo it.
    Press({Key::Z}, true);
    EXPECT_EQ(grid->StoredKey(kLevel, 5, 0)->value, 12);
    Press({Key::Z}, true, true);
    EXPECT_EQ(grid->StoredKey(kLevel, 5, 0)->value, -40);
    Press({Key::Z}, true);
    Press({Key::Y}, true);
    EXPECT_EQ(grid->StoredKey(kLevel, 5, 0)->value, -40);

    // Movement: the first line and the last row stop the cursor; Right stops on the last open track.
    Select(kLevel, 0);
    Press({Key::Up});
    EXPECT_EQ(grid->cursorRow, 0);
    Press({Key::PageDown});
    EXPECT_EQ(grid->cursorRow, 47);
    Press({Key::PageUp});
    EXPECT_EQ(grid->cursorRow, 0);
    Press({Key::Down});
    Press({Key::Down});
    Press({Key::Down});
    EXPECT_EQ(grid->cursorRow, 2);
    EXPECT_EQ(grid->cursorTick, 1) << "row 2 shows its ticks as lines of their own";
    for (int i = 0; i < 6; ++i) Press({Key::Right});
    EXPECT_EQ(grid->cursorTrack, kFlash);
    Press({Key::Left}, false, true);
    EXPECT_TRUE(grid->HasRange());
    EXPECT_EQ(grid->RangeTracks(), (std::vector<int>{kDrift, kFlash}));
    Press({Key::Escape});
    EXPECT_FALSE(grid->HasRange());
    // T folds the cursor's row to one line, and the cursor goes to its tick 0.
    Press({Key::T});
    EXPECT_EQ(grid->cursorTick, 0);
    EXPECT_EQ(grid->LineOf(2, 1), grid->LineOf(2, 0));

    // Bookmarks.
    Press({Key::Up}, true);
    EXPECT_EQ(grid->message, "No bookmarks: M bookmarks the selected row");
    Press({Key::M});
    EXPECT_EQ(grid->message, "Bookmark 1 set: Ctrl+1 comes back here");
    Press({Key::Digit5}, true);
    EXPECT_EQ(grid->message, "No bookmark 5");
    Press({Key::PageDown});
    Press({Key::Digit1}, true);
    EXPECT_EQ(grid->cursorRow, 2);
    EXPECT_EQ(grid->message, "Bookmark 1 at 00:02");
    Press({Key::Down}, true);
    EXPECT_EQ(grid->message, "No bookmark below");
    Press({Key::M});
    EXPECT_EQ(grid->message, "Bookmark removed");
    // F9 sets and clears the row's breakpoint.
    Press({Key::F9});
    EXPECT_TRUE(session->RowBreak(2));
    Press({Key::F9});
    EXPECT_FALSE(session->RowBreak(2));
    // A colour picked off the picture keeps the alpha of the key there, and its interpolation.
    ASSERT_TRUE(session->SetKey("sky", 9, double(0xA0B0C080u), "smooth", &grid->message));
    grid->KeyPickedColour("sky", 9, 0, 0x112233FFu);
    EXPECT_EQ(grid->StoredKey(kSky, 9, 0)->value, double(0x11223380u));
    EXPECT_EQ(grid->StoredKey(kSky, 9, 0)->interp, "smooth");
    // Delete removes the key at the cursor.
    Select(kLevel, 5);
    Press({Key::Delete});
    EXPECT_EQ(grid->StoredKey(kLevel, 5, 0), nullptr);
}

TEST_F(ZevrokGridTest, WithEveryGroupFoldedOnlySaveUndoAndPauseAct)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    std::string error;
    ASSERT_TRUE(session->SetKey("level", 4, 33, "step", &error)) << error;
    for (const char* group : {"g0", "g1", "g2"}) grid->SetMode(group, ZevrokGrid::GroupMode::Folded);
    ASSERT_TRUE(grid->VisibleTracks().empty());
    int pauses = 0;
    grid->togglePause = [&pauses] { ++pauses; };
    Press({Key::Space});
    EXPECT_EQ(pauses, 1);
    // Ctrl+S writes the document: the file holds the key.
    Press({Key::S}, true);
    EXPECT_FALSE(pack->dirty);
    EXPECT_NE(KeysByPython(false).find("level 4 0 33 step"), std::string::npos) << KeysByPython(false);
    Press({Key::Z}, true);
    EXPECT_EQ(grid->StoredKey(kLevel, 4, 0), nullptr);
    // The rest waits for a visible track: no cursor is made, nothing typed, nothing bookmarked.
    Press({Key::Down});
    Press({Key::M});
    Type(U"7");
    EXPECT_EQ(grid->cursorRow, -1);
    EXPECT_FALSE(grid->editing);
    EXPECT_TRUE(session->BookmarkRows().empty());
    // Escape with an edit open only drops the edit; with none, it drops the range.
    grid->SetMode("g0", ZevrokGrid::GroupMode::Open);
    Select(kLevel, 1);
    grid->anchorRow = 3, grid->anchorTrack = kLevel;
    Type(U"9");
    Press({Key::Escape});
    EXPECT_FALSE(grid->editing);
    EXPECT_TRUE(grid->HasRange());
    Press({Key::Escape});
    EXPECT_FALSE(grid->HasRange());
}

TEST_F(ZevrokGridTest, BeforeTheKitsCheckNoKeyDoesAnything)
{
    ASSERT_NO_FATAL_FAILURE(Open(false));
    const std::string before = pack->Dump();
    Select(kLevel, 0);
    int pauses = 0;
    grid->togglePause = [&pauses] { ++pauses; };
    Press({Key::Space});
    Press({Key::S}, true);
    Press({Key::M});
    Type(U"55");
    Press({Key::Enter});
    EXPECT_EQ(pauses, 0);
    EXPECT_FALSE(grid->editing);
    EXPECT_EQ(pack->Dump(), before);
    EXPECT_FALSE(pack->dirty);
}

TEST_F(ZevrokGridTest, ClipboardTextRoundTripsAndFailedPastesLeaveTheDocumentAsItWas)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    std::string error;
    ASSERT_TRUE(session->SetKey("drift", 2, 1.5, "linear", &error, "", 2)) << error;
    ASSERT_TRUE(session->SetKey("drift", 4, 12.3456789, "step", &error)) << error;
    ASSERT_TRUE(session->SetKey("level", 3, -7, "smooth", &error)) << error;
    grid->BuildLines();

    // One cell: its value and interpolation; a cell without a key, the value the keys give there,
    // keeping its sign on a signed track; an empty event cell copies nothing.
    Select(kLevel, 3);
    grid->CopyCell();
    EXPECT_EQ(clipboard, "-7 smooth");
    Select(kLevel, 4);
    grid->CopyCell();
    EXPECT_EQ(clipboard, "-7");
    Select(kFlash, 4);
    grid->CopyCell();
    EXPECT_EQ(grid->message, "nothing to copy: no event here");
    EXPECT_EQ(clipboard, "-7");
    // ... and pastes back as the same value.
    Select(kLevel, 10);
    grid->PasteCell();
    EXPECT_EQ(grid->message, "");
    EXPECT_EQ(grid->StoredKey(kLevel, 10, 0)->value, -7);
    EXPECT_EQ(grid->StoredKey(kLevel, 10, 0)->interp, "step");

    // A range over two tracks from tick 2 of the expanded row 2 to row 4: the range form.
    Select(kDrift, 2, 2);
    grid->anchorRow = 4, grid->anchorTick = 0, grid->anchorTrack = kFlash;
    ASSERT_TRUE(grid->HasRange());
    grid->CopyCell();
    EXPECT_EQ(clipboard,
              "zevrok block 2 3 2 255\ntrack fix drift\n0 2 1.5 linear\n2 0 12.3457 step\ntrack event flash\n"
              "1 0 1 step\n");
    EXPECT_EQ(grid->message, "Copied 3 rows of 2 tracks: 3 keys");
    EXPECT_TRUE(grid->MessageIsNews()) << "a success drawn as a refusal";

    // Pasted at row 20 it gives the same keys there, as Python reads the saved file; it is one undo step.
    Select(kDrift, 20);
    grid->PasteCell();
    EXPECT_EQ(grid->message, "Pasted 3 rows onto 2 tracks from drift: 3 keys");
    EXPECT_TRUE(grid->MessageIsNews()) << "a success drawn as a refusal";
    const std::string keys = KeysByPython();
    EXPECT_NE(keys.find("drift 20 2 1.5 linear"), std::string::npos) << keys;
    EXPECT_NE(keys.find("drift 22 0 12.3457 step"), std::string::npos) << keys;
    EXPECT_NE(keys.find("flash 21 0 1 step"), std::string::npos) << keys;
    EXPECT_EQ(grid->anchorRow, 22);
    EXPECT_EQ(grid->anchorTrack, kFlash);
    ASSERT_TRUE(session->Undo());
    EXPECT_EQ(KeysByPython().find("drift 20"), std::string::npos);
    ASSERT_TRUE(session->Redo());

    // Range delete: one undo step. Row 20 now shows its ticks (a key on tick 2), as the next frame's lines do.
    grid->BuildLines();
    grid->DeleteRange();
    EXPECT_EQ(grid->message, "Deleted 3 keys from 2 tracks");
    EXPECT_TRUE(grid->MessageIsNews()) << "a success drawn as a refusal";
    EXPECT_EQ(KeysByPython().find(" 21 0 1 step"), std::string::npos);
    ASSERT_TRUE(session->Undo());
    EXPECT_NE(KeysByPython().find("flash 21 0 1 step"), std::string::npos);

    // Refusals: each leaves the saved bytes and the undo history exactly as they were.
    const std::string before = Saved();
    const size_t undoDepth = pack->undo.size();
    const struct {
        int track, row;
        std::string text, message;
    } refusals[] = {
        {kDrift, 30, "zevrok fix 0 0 255\n",
         "can't paste: the clipboard's first line is not \"zevrok <type> <rows> "
         "<from tick> <to tick>\" or \"zevrok block <tracks> <rows> <from tick> "
         "<to tick>\""},
        {kDrift, 30, "zevrok block 0 1 0 255\n",
         "can't paste: the clipboard's first line is not \"zevrok <type> "
         "<rows> <from tick> <to tick>\" or \"zevrok block <tracks> <rows> "
         "<from tick> <to tick>\""},
        {kDrift, 40, "zevrok fix 9 0 255\n0 0 1 step\n", "can't paste: the 9 rows copied run past the song's end"},
        {kLevel, 30, "zevrok fix 2 0 255\n0 0 1 step\n",
         "can't paste: the keys are a fix track's, level is a int track"},
        {kFlash, 30, "zevrok block 2 2 0 255\ntrack event flash\n",
         "can't paste: the 2 tracks copied run past the "
         "grid's last open track"},
        {kLevel, 30, "zevrok block 2 2 0 255\ntrack int level\n0 0 1 step\n",
         "can't paste: the first line says 2 tracks, 1 follow"},
        {kLevel, 30, "zevrok block 1 2 0 255\n0 0 1 step\n",
         "can't paste: line 2 is a key before the first \"track\" line"},
        {kLevel, 30, "zevrok int 2 0 255\n0 0 1\n", "can't paste: line 2 is not \"<row> <tick> <value> <interp>\""},
        {kLevel, 30, "zevrok int 2 0 255\n+-0 0 1 step\n",
         "can't paste: line 2 is not \"<row> <tick> <value> <interp>\""},
        {kLevel, 30, "zevrok int 2 0 255\n0 +-0 1 step\n",
         "can't paste: line 2 is not \"<row> <tick> <value> <interp>\""},
        {kLevel, 30, "zevrok int 2 0 255\n\r\n  \n0 0 x step\n", "can't paste: line 2: \"x\" is not a number"},
        {kLevel, 30, "zevrok int 2 0 255\n0 0 1 wobble\n",
         "can't paste: line 2: \"wobble\" is not step, linear, smooth or ramp"},
        // The third key is out of the track's range: the first two, and the cleared area, come back.
        {kLevel, 2, "zevrok int 3 0 255\n0 0 1 step\n1 0 2 step\n2 0 9999999 step\n", ""},
        {kLevel, 30, "1 2 3", "can't paste: the clipboard is not a value, or a value and an interpolation"},
        {kLevel, 30, "", "can't paste: the clipboard is not a value, or a value and an interpolation"},
        {kLevel, 30, "5 wobble", "can't paste: \"wobble\" is not step, linear, smooth or ramp"},
        {kSky, 30, "#12", "can't paste: \"#12\" is not a colour, #RRGGBBAA or #RRGGBB"},
    };
    for (const auto& r : refusals) {
        Select(r.track, r.row);
        clipboard = r.text;
        grid->PasteCell();
        if (r.message.empty())
            EXPECT_EQ(grid->message.rfind("can't paste: ", 0), 0u) << grid->message;
        else
            EXPECT_EQ(grid->message, r.message) << r.text;
        EXPECT_FALSE(grid->MessageIsNews()) << "a refusal drawn as news: " << r.text;
        EXPECT_EQ(pack->undo.size(), undoDepth) << r.text;
        EXPECT_EQ(Saved(), before) << r.text;
    }
}

TEST_F(ZevrokGridTest, AnIssueTakesTheCursorToItsPlaceTrackAndSample)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    // A proof issue of the program's own: its place in "at", its track in the subject.
    vsl::core::ZevrokIssue proof;
    proof.at = {{"song", 0}, {"pos", 0}, {"row", 12}, {"pass", 0}};
    proof.subject = {{"track", "drift"}};
    grid->ShowIssue(proof);
    EXPECT_EQ(grid->cursorRow, 12);
    EXPECT_EQ(grid->cursorTrack, kDrift);
    EXPECT_FALSE(grid->follow);
    // A kit's issue with everything in the subject; a row of 12.0 reads 0; an unknown track is ignored.
    vsl::core::ZevrokIssue kit;
    kit.subject = {{"song", 0}, {"pos", 0}, {"row", 9.0}, {"track", "nothing"}, {"sample", 3}};
    grid->ShowIssue(kit);
    EXPECT_EQ(grid->cursorRow, 0);
    EXPECT_EQ(grid->cursorTrack, kDrift);
    EXPECT_EQ(grid->hitSample, 3);
    // A place the song does not play moves nothing but still applies the track.
    vsl::core::ZevrokIssue nowhere;
    nowhere.subject = {{"pos", 3}, {"row", 12}, {"track", "level"}};
    grid->ShowIssue(nowhere);
    EXPECT_EQ(grid->cursorRow, 0);
    EXPECT_EQ(grid->cursorTrack, kLevel);
    vsl::core::ZevrokIssue text;
    text.subject = "row 5";
    grid->ShowIssue(text);
    EXPECT_EQ(grid->cursorRow, 0);
}

TEST_F(ZevrokGridTest, RecordedFramesAreFoundByTheRowsTheyPlayed)
{
    ASSERT_NO_FATAL_FAILURE(Open());
    // One recorded frame every 3 song frames over the 384 frames of the song (rows of 8 frames).
    ZevrokGrid::Samples samples;
    for (uint32_t f = 0; f < 384; f += 3) samples[f] = {};
    const vsl::core::ZevrokCheck& check = session->Check();
    const auto count = [&](int from, int to) {
        const auto [a, b] = ZevrokGrid::RecordedRows(samples, check, from, to);
        return std::distance(a, b);
    };
    EXPECT_EQ(count(0, 1), 3);    // frames 0, 3, 6
    EXPECT_EQ(count(1, 3), 5);    // 9 .. 21
    EXPECT_EQ(count(46, 48), 5);  // 369 .. 381, to the end
    EXPECT_EQ(count(46, 900), 5);
    EXPECT_EQ(count(3, 3), 0);
    EXPECT_EQ(count(-1, 4), 0);
    EXPECT_EQ(count(48, 50), 0);
    // A key breakpoint shows on the rows where its track has a key.
    session->SetKeyBreak(kFlash, true);
    EXPECT_EQ(grid->KeyBreakTrack(15), kFlash);
    EXPECT_EQ(grid->KeyBreakTrack(16), -1);
}

TEST_F(ZevrokGridTest, TheSongsFactCardReadsTheDocumentAndTheKitsCheck)
{
    const auto card = [&] {
        std::string text;
        for (const zev::SongFact& fact : zev::SongFacts(*session))
            text += fact.label + "=" + fact.value + (fact.tip.empty() ? "" : " (" + fact.tip + ")") +
                    (fact.colour ? fact.colour->at(0) > 0.9f ? " red" : " green" : "") + "\n";
        return text;
    };
    // Before the kit's check the document's facts only.
    ASSERT_NO_FATAL_FAILURE(Open(false));
    const std::string wait = " (The kit's check has not given the song yet)";
    EXPECT_EQ(card(), "Module=-\nLength=-" + wait + "\nRows=-" + wait + "\nPositions=-" + wait + "\nSamples=-" + wait +
                          "\nKeys placed=-\n");

    // 48 rows of 8 frames at 50 frames a second, one position of four channels.
    ASSERT_NO_FATAL_FAILURE(Open());
    vsl::test::WriteText(folder / "tune.mod", "M.K.");
    pack->doc["songs"] = {{{"module", "tune.mod"}, {"order", {0}}}, {{"order", {0}}}};
    const std::string tune = (folder / "tune.mod").string();
    EXPECT_EQ(card(), "Song 0=tune.mod (" + tune +
                          ")\nSong 1=-\nLength=00:07.68 (384 frames)\nRows=48 played (Every row the song plays, in "
                          "order, a repeated pattern as often as it plays)\nPositions=1, 4 channels\nSamples=0\n"
                          "Keys placed=on these songs green\n");
    // The first song's order list is not the one the check gives: the keys sit on another.
    pack->doc["songs"][0]["order"] = {0, 0};
    const std::string facts = card();
    EXPECT_NE(facts.find("Keys placed=on another order list (The module's order list is not the one the keys were "
                         "placed against; the kit has moved them, but the file still holds the old places) red"),
              std::string::npos)
        << facts;
}

}  // namespace
