// The Blitter Minterm window's fields, expression and previews, checked against the blitter's own
// definitions worked out here: minterm bit r is D for A = bit 2, B = bit 1, C = bit 0 of r.

#include "ui/debugger/BlitterMinterm.h"
#include "core/debug/BlitOpPresets.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

using vsl::ui::BlitterMinterm;

namespace {

// Evaluates a sum of products such as "B·C + !A·C + A·B" for one row of inputs.
bool EvaluateExpression(const std::string& text, int a, int b, int c)
{
    if (text == "0") return false;
    if (text == "1") return true;
    bool any = false;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(" + ", start);
        if (end == std::string::npos) end = text.size();
        const std::string term = text.substr(start, end - start);
        bool product = true;
        for (size_t i = 0; i < term.size(); ++i) {
            bool negate = false;
            if (term[i] == '!') {
                negate = true;
                ++i;
            }
            const char letter = term[i];
            if (letter != 'A' && letter != 'B' && letter != 'C') continue;  // the middle dot's bytes
            const int value = letter == 'A' ? a : letter == 'B' ? b : c;
            product = product && ((value != 0) != negate);
        }
        any = any || product;
        start = end + 3;
    }
    return any;
}

// D of the blitter's logic function for inputs a, b, c: LF7 = ABC, LF6 = AB!C ... LF0 = !A!B!C.
bool HardwareD(uint8_t minterm, int a, int b, int c)
{
    const int row = a * 4 + b * 2 + c;
    return ((minterm >> row) & 1) != 0;
}

int Terms(const std::string& text)
{
    int terms = 1;
    for (size_t at = text.find(" + "); at != std::string::npos; at = text.find(" + ", at + 1)) ++terms;
    return terms;
}

}  // namespace

TEST(BlitterMinterm, TheExpressionOfEveryMintermGivesItsTruthTable)
{
    // The worked texts.
    const struct {
        uint8_t minterm;
        const char* text;
    } worked[] = {
        {0xF0, "A"},
        {0xCC, "B"},
        {0xAA, "C"},
        {0x0A, "!A\xC2\xB7"
               "C"},
        {0xC0, "A\xC2\xB7"
               "B"},
        {0x80, "A\xC2\xB7"
               "B\xC2\xB7"
               "C"},
        {0xFA, "C + A"},
        {0xFE, "C + B + A"},
        {0x7F, "!C + !B + !A"},
        {0xEA, "C + A\xC2\xB7"
               "B"},
        {0x3C, "!A\xC2\xB7"
               "B + A\xC2\xB7!B"},
        {0xCA, "B\xC2\xB7"
               "C + !A\xC2\xB7"
               "C + A\xC2\xB7"
               "B"},
        {0x06, "!A\xC2\xB7!B\xC2\xB7"
               "C + !A\xC2\xB7"
               "B\xC2\xB7!C"},
    };
    for (const auto& row : worked) EXPECT_EQ(BlitterMinterm::Expression(row.minterm), row.text) << int(row.minterm);
    EXPECT_EQ(BlitterMinterm::Expression(0x00), "0");
    EXPECT_EQ(BlitterMinterm::Expression(0xFF), "1");

    // Every minterm's expression, read as Boolean algebra, is exactly the blitter's function.
    int termCount[5] = {};
    for (int m = 0; m < 256; ++m) {
        const std::string text = BlitterMinterm::Expression(uint8_t(m));
        for (int r = 0; r < 8; ++r) {
            const int a = (r >> 2) & 1, b = (r >> 1) & 1, c = r & 1;
            ASSERT_EQ(EvaluateExpression(text, a, b, c), HardwareD(uint8_t(m), a, b, c)) << m << " " << text;
        }
        if (m != 0 && m != 0xFF) {
            const int terms = Terms(text);
            ASSERT_GE(terms, 1);
            ASSERT_LE(terms, 4) << text;
            ++termCount[terms];
        }
    }
    EXPECT_EQ(termCount[1], 26);
    EXPECT_EQ(termCount[2], 122);
    EXPECT_EQ(termCount[3], 92);
    EXPECT_EQ(termCount[4], 14);
}

TEST(BlitterMinterm, ControlWordsRoundTripAndAutoChannelsFollowTheInputsUsed)
{
    // Every BLTCON0 and a spread of BLTCON1 words decode to fields that encode back to the same words.
    BlitterMinterm f;
    for (uint32_t con0 = 0; con0 <= 0xFFFF; con0 += 7) {
        for (const uint16_t con1 : {0x0000, 0xF012, 0x0001, 0xFFFF, 0x0FE5, 0x001A, 0x8003}) {
            f.ApplyBltcon(uint16_t(con0), con1);
            ASSERT_EQ(f.Bltcon0(), con0);
            ASSERT_EQ(f.Bltcon1(), con1) << std::hex << con1;
        }
    }
    f.ApplyBltcon(0x0000, 0xF012);
    EXPECT_EQ(f.bShift, 15);
    EXPECT_TRUE(f.efe && f.desc && !f.ife && !f.lineMode);
    // Line mode: bits 4-1 are not fill flags and are kept verbatim.
    f.ApplyBltcon(0x0BCA, 0x001B);
    EXPECT_TRUE(f.lineMode);
    EXPECT_FALSE(f.efe || f.ife || f.desc);
    EXPECT_EQ(f.Bltcon1(), 0x001B);

    // Auto: a channel is on exactly where flipping its input changes D in some row.
    BlitterMinterm a;
    for (int m = 0; m < 256; ++m) {
        a.SetMinterm(uint8_t(m));
        bool dependsOn[3] = {};
        for (int r = 0; r < 8; ++r) {
            const int in[3] = {(r >> 2) & 1, (r >> 1) & 1, r & 1};
            for (int i = 0; i < 3; ++i) {
                int flipped[3] = {in[0], in[1], in[2]};
                flipped[i] ^= 1;
                if (HardwareD(uint8_t(m), in[0], in[1], in[2]) !=
                    HardwareD(uint8_t(m), flipped[0], flipped[1], flipped[2]))
                    dependsOn[i] = true;
            }
        }
        ASSERT_EQ(a.useA, dependsOn[0]) << m;
        ASSERT_EQ(a.useB, dependsOn[1]) << m;
        ASSERT_EQ(a.useC, dependsOn[2]) << m;
        ASSERT_TRUE(a.useD);
    }
    a.SetMinterm(0xF0);
    EXPECT_TRUE(a.useA && !a.useB && !a.useC);

    // Sync follows a blit only while the window is open with Sync on; a link always applies.
    BlitterMinterm s;
    EXPECT_FALSE(s.SyncToBlit(0x09F0, 0, false));
    EXPECT_EQ(s.Bltcon0(), 0x0FCA);
    s.syncToBlit = false;
    EXPECT_FALSE(s.SyncToBlit(0x09F0, 0, true));
    s.syncToBlit = true;
    EXPECT_TRUE(s.SyncToBlit(0x0FCA, 0, true));  // Auto on: applied even though the words are the same
    EXPECT_FALSE(s.autoChannels);
    EXPECT_FALSE(s.SyncToBlit(0x0FCA, 0, true));
    s.LoadFromBlit(0x09F0, 0x000A);
    EXPECT_EQ(s.Bltcon0(), 0x09F0);
    EXPECT_EQ(s.Bltcon1(), 0x000A);
}

TEST(BlitterMinterm, PresetsHaveTheTruthTablesAndFillBitsOfTheirNames)
{
    // The truth table of each preset, worked out from what its name says it computes, and the fill
    // mode from BLTCON1's bits: IFE is bit 3, EFE bit 4, and the blitter fills only descending.
    const struct {
        const char* name;
        bool (*d)(int a, int b, int c);
        bool channels[4];
        int fill;  // 0 none, 1 inclusive, 2 exclusive
    } expected[] = {
        {"clear", [](int, int, int) { return false; }, {false, false, false, true}, 0},
        {"copy", [](int a, int, int) { return a != 0; }, {true, false, false, true}, 0},
        {"fill", [](int a, int, int) { return a != 0; }, {true, false, false, true}, 1},
        {"xfill", [](int a, int, int) { return a != 0; }, {true, false, false, true}, 2},
        {"mask", [](int a, int b, int) { return a != 0 && b != 0; }, {true, true, false, true}, 0},
        {"cookie",
         [](int a, int b, int c) { return (a != 0 && b != 0) || (a == 0 && c != 0); },
         {true, true, true, true},
         0},
        {"bob", [](int a, int b, int c) { return (a != 0 && b != 0) || c != 0; }, {true, true, true, true}, 0},
    };
    const auto presets = vsl::core::BlitOpPresets::All();
    ASSERT_EQ(presets.size(), std::size(expected));
    for (size_t i = 0; i < presets.size(); ++i) {
        const auto& p = presets[i];
        const auto& e = expected[i];
        EXPECT_STREQ(p.name, e.name);
        BlitterMinterm f;
        f.ApplyBltcon(p.bltcon0, p.bltcon1);
        for (int r = 0; r < 8; ++r) {
            const int a = (r >> 2) & 1, b = (r >> 1) & 1, c = r & 1;
            EXPECT_EQ(((f.minterm >> r) & 1) != 0, e.d(a, b, c)) << p.name << " row " << r;
        }
        EXPECT_EQ(f.useA, e.channels[0]) << p.name;
        EXPECT_EQ(f.useB, e.channels[1]) << p.name;
        EXPECT_EQ(f.useC, e.channels[2]) << p.name;
        EXPECT_EQ(f.useD, e.channels[3]) << p.name;
        const bool ife = (p.bltcon1 & 0x08) != 0, efe = (p.bltcon1 & 0x10) != 0, desc = (p.bltcon1 & 0x02) != 0;
        EXPECT_EQ(e.fill == 1, ife && desc) << p.name;
        EXPECT_EQ(e.fill == 2, efe && desc) << p.name;
        EXPECT_EQ(f.Bltcon0(), p.bltcon0);
        EXPECT_EQ(f.Bltcon1(), p.bltcon1);
        // The lists call a blit with these words by the preset's name, except the cookie-cut.
        const char* named = vsl::core::BlitOpPresets::NameOf(p.bltcon0, p.bltcon1);
        if (std::string(p.name) == "cookie") {
            EXPECT_EQ(named, nullptr);
        } else {
            EXPECT_STREQ(named, p.name);
        }
    }

    // Fifty random BLTCON0 words: the window's truth table is the blitter's function of their minterm.
    std::mt19937 random(1234);
    for (int i = 0; i < 50; ++i) {
        const auto con0 = uint16_t(random());
        BlitterMinterm f;
        f.ApplyBltcon(con0, 0);
        for (int r = 0; r < 8; ++r) {
            const int a = (r >> 2) & 1, b = (r >> 1) & 1, c = r & 1;
            ASSERT_EQ(((f.minterm >> r) & 1) != 0, HardwareD(uint8_t(con0 & 0xFF), a, b, c)) << std::hex << con0;
            ASSERT_EQ(EvaluateExpression(BlitterMinterm::Expression(f.minterm), a, b, c),
                      HardwareD(uint8_t(con0 & 0xFF), a, b, c));
        }
    }
}

TEST(BlitterMinterm, PreviewsDrawThePatternsAndTheirCombination)
{
    const auto pixel = [](const std::vector<uint8_t>& image, int x, int y) {
        const size_t at = size_t(y * 64 + x) * 4;
        return std::array<int, 4>{image[at], image[at + 1], image[at + 2], image[at + 3]};
    };
    const std::array<int, 4> lit{0, 180, 0, 255}, unlit{255, 255, 255, 255}, black{0, 0, 0, 255};
    BlitterMinterm f;
    f.ApplyBltcon(0x1FCA, 0x3000);  // cookie-cut, A shifted 1, B shifted 3
    const auto images = f.MakePreviews();
    for (const auto& image : images) {
        ASSERT_EQ(image.size(), 64u * 64u * 4u);
        for (int i = 0; i < 64; ++i) {
            EXPECT_EQ(pixel(image, i, 0), black);
            EXPECT_EQ(pixel(image, 63, i), black);
        }
    }
    for (int y = 1; y < 63; ++y) {
        for (int x = 1; x < 63; ++x) {
            const bool a = std::abs(x - 32) < y / 2;
            const bool b = (y - 32) * (y - 32) + (x - 32) * (x - 32) < 625;
            const bool c = y % 8 == 0;
            ASSERT_EQ(pixel(images[0], x, y), a ? lit : unlit);
            ASSERT_EQ(pixel(images[1], x, y), b ? lit : unlit);
            ASSERT_EQ(pixel(images[2], x, y), c ? lit : unlit);
            const int xa = x - 1, xb = x - 3;
            const bool sa = xa >= 0 && std::abs(xa - 32) < y / 2;
            const bool sb = xb >= 0 && (xb - 32) * (xb - 32) + (y - 32) * (y - 32) < 625;
            ASSERT_EQ(pixel(images[3], x, y), ((sa && sb) || (!sa && c)) ? lit : unlit) << x << "," << y;
        }
    }
    // A channel switched off is noise, the same at every rebuild; D off is colour noise.
    f.useA = false;
    f.useD = false;
    const auto first = f.MakePreviews(), second = f.MakePreviews();
    EXPECT_EQ(first, second);
    int grey = 0, coloured = 0;
    for (int y = 1; y < 63; ++y) {
        for (int x = 1; x < 63; ++x) {
            const auto g = pixel(first[0], x, y), d = pixel(first[3], x, y);
            EXPECT_TRUE(g[0] == g[1] && g[1] == g[2] && g[0] >= 200 && g[3] == 255);
            grey += g != pixel(first[0], 1, 1) ? 1 : 0;
            coloured += (d[0] != d[1] || d[1] != d[2]) ? 1 : 0;
            EXPECT_TRUE(d[0] >= 200 && d[1] >= 200 && d[2] >= 200 && d[3] == 255);
        }
    }
    EXPECT_GT(grey, 1000);
    EXPECT_GT(coloured, 3000);
}
