// Places as text, note names, and the colour and hex texts of values.

#include "zevrok/ZevrokPlace.h"
#include "zevrok/ZevrokText.h"

#include <gtest/gtest.h>

namespace {

using namespace vsl::core;

// Each row is turned into its label and the label is parsed back, which holds the writer and the
// parser to one grammar. Numbers have at least two digits in position and row, a pass appears when
// it is above 0, and a negative position becomes L with its magnitude, so -12 reads L12.
TEST(ZevrokPlaceTest, Labels)
{
    struct Case {
        int song, pos, row, pass;
        bool withSong;
        const char* text;
    } cases[] = {
        {0, 5, 10, 0, false, "05:10"},      {0, 5, 10, 1, false, "05:10.1"},        {0, -1, 0, 0, false, "L1:00"},
        {1, 5, 10, 0, true, "1 05:10"},     {0, 123, 7, 0, false, "123:07"},        {0, 0, 0, 0, false, "00:00"},
        {0, -12, 63, 2, false, "L12:63.2"}, {2, -32768, 3, 0, true, "2 L32768:03"},
    };
    for (const Case& c : cases) {
        ZevrokRow row;
        row.song = uint16_t(c.song);
        row.pos = int16_t(c.pos);
        row.row = uint16_t(c.row);
        row.pass = uint16_t(c.pass);
        EXPECT_EQ(ZevrokPlaceLabel(row, c.withSong), c.text);
        // Song starts at 99 because a text without a song must leave it alone; the other three
        // have to be written by the parser.
        int song = 99, pos = 0, r = 0, pass = 0;
        ASSERT_TRUE(ZevrokParsePlace(c.text, &song, &pos, &r, &pass)) << c.text;
        EXPECT_EQ(song, c.withSong ? c.song : 99) << c.text;
        EXPECT_EQ(pos, c.pos) << c.text;
        EXPECT_EQ(r, c.row) << c.text;
        EXPECT_EQ(pass, c.pass) << c.text;
    }
}

TEST(ZevrokPlaceTest, ParsedAndRefusedTexts)
{
    // Where an accepted text names no song, the expected 3 is the caller's own starting value, not
    // something read from the text.
    struct Case {
        const char* text;
        bool ok;
        int song, pos, row, pass;
    } cases[] = {
        {"05:10", true, 3, 5, 10, 0},     {"05:10.1", true, 3, 5, 10, 1},
        {"L1:00", true, 3, -1, 0, 0},     {"l2:03.1", true, 3, -2, 3, 1},
        {"1 05:10", true, 1, 5, 10, 0},   {"1:05:10", true, 1, 5, 10, 0},
        {"1 L1:00.2", true, 1, -1, 0, 2}, {"0 123456:999999", true, 0, 123456, 999999, 0},
        {"05", false, 0, 0, 0, 0},        {"1 2 3 4", false, 0, 0, 0, 0},
        {"1  05:10", false, 0, 0, 0, 0},  {" 05:10", false, 0, 0, 0, 0},
        {"05:10 ", false, 0, 0, 0, 0},    {"L0:00", false, 0, 0, 0, 0},
        {"L:00", false, 0, 0, 0, 0},      {"-1:00", false, 0, 0, 0, 0},
        {"+1:00", false, 0, 0, 0, 0},     {"05:10.", false, 0, 0, 0, 0},
        {"05:10.a", false, 0, 0, 0, 0},   {"1234567:00", false, 0, 0, 0, 0},
        {"05:1a", false, 0, 0, 0, 0},     {"05:\t10", false, 0, 0, 0, 0},
        {"", false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The starting values are ones no accepted case expects for pos, row and pass, so a parser
        // that fills in some fields before it refuses the text is caught below.
        int song = 3, pos = -9, row = -9, pass = -9;
        EXPECT_EQ(ZevrokParsePlace(c.text, &song, &pos, &row, &pass), c.ok) << "'" << c.text << "'";
        if (c.ok) {
            EXPECT_EQ(std::vector<int>({song, pos, row, pass}), std::vector<int>({c.song, c.pos, c.row, c.pass}))
                << c.text;
        } else {
            EXPECT_EQ(std::vector<int>({song, pos, row, pass}), std::vector<int>({3, -9, -9, -9}))
                << "a refused text wrote: " << c.text;
        }
    }
    int pos = 0, row = 0, pass = 0;
    // A caller that does not want the song may pass null for it.
    EXPECT_TRUE(ZevrokParsePlace("05:10", nullptr, &pos, &row, &pass));
    EXPECT_FALSE(ZevrokParsePlace("1 05:10x", nullptr, &pos, &row, &pass));
}

// A period between two notes takes the nearer one. In the usual Amiga table C-1 is 856 and C#1 is
// 808: 830 is 26 and 22 away and gives C#1, while 832 is 24 from both and gives C-1. Periods
// beyond either end take the end note, and 0 is no note.
TEST(ZevrokPlaceTest, NoteNames)
{
    const std::pair<uint16_t, const char*> cases[] = {{0, "---"},   {428, "C-2"}, {856, "C-1"},  {1000, "C-1"},
                                                      {113, "B-3"}, {1, "B-3"},   {830, "C#1"},  {832, "C-1"},
                                                      {254, "A-2"}, {143, "G-3"}, {65535, "C-1"}};
    for (const auto& [period, name] : cases) EXPECT_EQ(ZevrokNoteName(period), name) << period;
}

TEST(ZevrokPlaceTest, HexAndColourTexts)
{
    // The prefix is required, and reading stops at the first character that is no hex digit, so
    // 0x12zz gives 0x12, or 18. Nine digits give 0 instead of a cut-off number.
    const std::pair<const char*, uint32_t> hex[] = {
        {"", 0},
        {"0x", 0},
        {"12ab", 0},
        {"0x123456789", 0},
        {"0X1234", 4660},
        {"0x12zz", 18},
        {"0xffffffff", 0xFFFFFFFFu},
        {"0x -1", 0xFFFFFFFFu},
        {"0x0x10", 16},
        {"0xzz", 0},
    };
    for (const auto& [text, value] : hex) EXPECT_EQ(ZevrokParseHex(text), value) << text;
    // Six digits get an alpha of FF in the lowest byte, so #ff8000 becomes 0xFF8000FF, or
    // 4286578943. Blanks around the text are dropped, but one after the # refuses it.
    struct Colour {
        const char* text;
        bool ok;
        uint32_t value;
    } colours[] = {
        {" #ff8000 ", true, 4286578943u},
        {"#FF8000FF", true, 4286578943u},
        {"\t#000000\t", true, 0xFFu},
        {"#12345", false, 0},
        {"#1234567", false, 0},
        {"# 123456", false, 0},
        {"ff8000", false, 0},
        {"#12345g", false, 0},
        {"", false, 0},
    };
    for (const Colour& c : colours) {
        // The 7 shows that a refused text leaves the caller's value as it was.
        uint32_t out = 7;
        EXPECT_EQ(ZevrokParseColor(c.text, &out), c.ok) << c.text;
        EXPECT_EQ(out, c.ok ? c.value : 7u) << c.text;
    }
    EXPECT_EQ(ZevrokColorText(4286578943u), "#FF8000FF");
    EXPECT_EQ(ZevrokColorText(0), "#00000000");
    uint32_t back = 0;
    EXPECT_TRUE(ZevrokParseColor(ZevrokColorText(0x01020304), &back));
    EXPECT_EQ(back, 0x01020304u);
}

}  // namespace
