// The input tools' keyboard vocabulary: names, aliases and modifiers to libretro codes, codes back
// to names, and characters to the key strokes of a US keyboard.

#include "mcp_tools/RetroKeyNames.h"

#include <gtest/gtest.h>

using namespace vsl::core;

TEST(RetroKeyNames, NamesAliasesAndModifiersFindTheirCodes)
{
    // The two lookups are independent: "LMeta" is a key and a modifier, "Amiga" only a modifier,
    // "LSuper" only a key. Case, spaces, hyphens and underscores do not matter for "Page Up", and
    // " -_", which holds nothing else, finds nothing.
    const struct {
        const char* name;
        int key;       // 0: not a key name
        int modifier;  // 0: not a modifier name
    } cases[] = {
        {"ESC", 27, 0},      {"Escape", 27, 0},        {"escape", 27, 0},    {"Return", 13, 0},   {"enter", 13, 0},
        {"ENTER", 13, 0},    {"numpad-enter", 271, 0}, {"Kp_Enter", 271, 0}, {"KPENTER", 271, 0}, {"5", 53, 0},
        {"Num5", 53, 0},     {"Kp5", 261, 0},          {"Page Up", 280, 0},  {"page_up", 280, 0}, {"PAGE-UP", 280, 0},
        {"pgdn", 281, 0},    {"F15", 296, 0},          {"F16", 0, 0},        {"F0", 0, 0},        {"Amiga", 0, 310},
        {"LMeta", 310, 310}, {"Control", 0, 306},      {"l-ctrl", 306, 306}, {"LCtrl", 306, 306}, {"Super", 0, 0},
        {"LSuper", 311, 0},  {"LShift", 304, 304},     {"Left Shift", 0, 0}, {"ramiga", 0, 309},  {"", 0, 0},
        {" -_", 0, 0},
    };
    for (const auto& c : cases) {
        // Preset to -1 so that the checks below also prove that a failed lookup leaves its output
        // alone.
        int key = -1, modifier = -1;
        EXPECT_EQ(LookupRetroKey(c.name, key), c.key != 0) << c.name;
        EXPECT_EQ(key, c.key != 0 ? c.key : -1) << c.name;
        EXPECT_EQ(LookupModifierKey(c.name, modifier), c.modifier != 0) << c.name;
        EXPECT_EQ(modifier, c.modifier != 0 ? c.modifier : -1) << c.name;
    }
    // Several names lead to 13, but the way back gives a single one.
    EXPECT_STREQ(RetroKeyName(13), "Return");
    EXPECT_STREQ(RetroKeyName(271), "KpEnter");
    // 65 is the code of 'A', yet letter keys go by their lower-case codes, so it has no name.
    for (int code : {37, 65, 0}) EXPECT_EQ(RetroKeyName(code), nullptr) << code;
    const std::vector<std::string> names = AllRetroKeyNames();
    // An ASSERT, since front() and back() need a list that is not empty.
    ASSERT_EQ(names.size(), 135u);
    EXPECT_EQ(names.front(), "Backspace");
    EXPECT_EQ(names.back(), "Undo");
}

TEST(RetroKeyNames, CharactersBecomeTheKeyStrokesThatTypeThem)
{
    // Characters on the same key differ only in shift: '~' and '`' are both 96, and ')' is Shift
    // with 48, the 0 key. char(0xC3) is negative where char is signed.
    const struct {
        char c;
        int key;  // 0: no stroke
        bool shift;
    } cases[] = {
        {'a', 97, false}, {'A', 97, true},  {'7', 55, false},       {'\n', 13, false}, {'\r', 13, false},
        {'\t', 9, false}, {'\b', 8, false}, {' ', 32, false},       {'~', 96, true},   {'`', 96, false},
        {'!', 49, true},  {')', 48, true},  {'"', 39, true},        {'\'', 39, false}, {'_', 45, true},
        {'+', 61, true},  {'?', 47, true},  {'|', 92, true},        {'\\', 92, false}, {'{', 91, true},
        {127, 0, false},  {'\0', 0, false}, {char(0xC3), 0, false},
    };
    for (const auto& c : cases) {
        // A key of -1 shows below that a character without a stroke leaves the output untouched.
        KeyStroke stroke{-1, false};
        EXPECT_EQ(AsciiToKeyStroke(c.c, stroke), c.key != 0) << int(c.c);
        if (c.key == 0) {
            EXPECT_EQ(stroke.key, -1) << int(c.c);
            continue;
        }
        EXPECT_EQ(stroke.key, c.key) << int(c.c);
        EXPECT_EQ(stroke.shift, c.shift) << int(c.c);
    }
}
