// The picture path (Denise's line rendering and collisions, the compose step's runs between colour
// writes) against a plain pixel-by-pixel reference written here: the same picture to the bit and the
// same collision register, on a table of awkward lines (colour writes mid-line, hires and lores,
// sprites over and under playfields, dual playfield both ways round, half-brite, hold-and-modify,
// hidden planes and sprites, interlace) and on seeded random lines.

#include "amigacore/Machine.h"
#include "amigacore/chips/denise/Compositor.h"
#include "amigacore/chips/denise/Denise.h"
#include "amigacore/state/MachineState.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using vsl::builtin::Agnus;
using vsl::builtin::Compositor;
using vsl::builtin::Denise;

constexpr int kWidth = Denise::kWidth;
constexpr int kLeft = Denise::kLeftLores * 2;

// ---- The reference: one pixel at a time, every rule spelled out. ----

uint32_t Rgb(uint16_t colour)
{
    return (((colour >> 8) & 0xFu) * 0x11 << 16) | (((colour >> 4) & 0xFu) * 0x11 << 8) | ((colour & 0xFu) * 0x11);
}

uint16_t Half(uint16_t colour)
{
    return static_cast<uint16_t>((colour >> 1) & 0x777);
}

std::array<uint8_t, kWidth> ReferenceSprites(const Denise::SpriteLine& sprites, int from, int to, uint8_t spriteMask)
{
    std::array<uint8_t, kWidth> out{};
    for (int s = 7; s >= 0; --s) {
        if (!sprites.armed[s]) continue;
        const bool attached = (s & 1) && (sprites.ctl[s] & 0x80) && sprites.armed[s - 1];
        const bool shown = attached ? (spriteMask & (3u << (s - 1))) != 0 : (spriteMask & (1u << s)) != 0;
        if (shown) {
            const int x0 = ((((sprites.pos[s] & 0xFF) << 1) | (sprites.ctl[s] & 1)) + 1) * 2 - kLeft;
            for (int i = 0; i < 16; ++i) {
                const uint16_t mask = static_cast<uint16_t>(0x8000u >> i);
                int value = ((sprites.data[s] & mask) ? 1 : 0) | ((sprites.datb[s] & mask) ? 2 : 0);
                if (attached) {
                    value =
                        (value << 2) | ((sprites.data[s - 1] & mask) ? 1 : 0) | ((sprites.datb[s - 1] & mask) ? 2 : 0);
                }
                if (!value) continue;
                for (int k = 0; k < 2; ++k) {
                    const int x = x0 + i * 2 + k;
                    if (x < from || x >= to) continue;
                    const int colour = attached ? 16 + value : 16 + (s / 2) * 4 + value;
                    out[x] = static_cast<uint8_t>((s << 5) | (colour & 31));
                }
            }
        }
        if (attached) --s;
    }
    return out;
}

// Colour indexes of one line (0x80 | register, or the raw value in half-brite and hold-and-modify).
Denise::LineMode ReferenceResolve(const Denise::LineLayers& layers, const uint8_t* raw, uint8_t planeMask,
                                  uint8_t spriteMask, uint8_t* out)
{
    std::memset(out, Denise::kLiteral, kWidth);
    if (!layers.inside) return Denise::kPlain;
    const auto sprites = ReferenceSprites(layers.sprites, layers.from, layers.to, spriteMask);
    const bool hires = layers.bplcon0 & 0x8000;
    const bool ham = (layers.bplcon0 & 0x0800) && layers.planes >= 5 && !hires;
    const bool dual = layers.bplcon0 & 0x0400;
    const bool halfBrite = !ham && !dual && layers.planes == 6;
    const int pf1p = layers.bplcon2 & 7, pf2p = (layers.bplcon2 >> 3) & 7;
    const bool pf2First = layers.bplcon2 & 0x40;
    const uint8_t planes = static_cast<uint8_t>(((1u << layers.planes) - 1) & planeMask);
    for (int x = layers.from; x < layers.to; ++x) {
        const uint8_t value = raw[x] & planes;
        const uint8_t sprite = sprites[x];
        const int pair = (sprite >> 5) / 2;
        if (dual) {
            const uint8_t v1 = static_cast<uint8_t>((value & 1) | ((value >> 1) & 2) | ((value >> 2) & 4));
            const uint8_t v2 = static_cast<uint8_t>(((value >> 1) & 1) | ((value >> 2) & 2) | ((value >> 3) & 4));
            const uint8_t c1 = v1, c2 = v2 ? v2 + 8 : 0;
            const bool frontSet = pf2First ? v2 != 0 : v1 != 0;
            const bool backSet = pf2First ? v1 != 0 : v2 != 0;
            const int frontCode = pf2First ? pf2p : pf1p;
            const int backCode = pf2First ? pf1p : pf2p;
            uint8_t colour = 0;
            if (sprite && !(frontSet && pair >= frontCode) && !(!frontSet && backSet && pair >= backCode)) {
                colour = sprite & 31;
            } else if (frontSet) {
                colour = pf2First ? c2 : c1;
            } else if (backSet) {
                colour = pf2First ? c1 : c2;
            }
            out[x] = static_cast<uint8_t>(Denise::kLiteral | colour);
        } else if (sprite && (value == 0 || pair < pf2p)) {
            out[x] = static_cast<uint8_t>(Denise::kLiteral | (sprite & 31));
        } else if (ham || halfBrite) {
            out[x] = value;
        } else {
            out[x] = static_cast<uint8_t>(Denise::kLiteral | (value & 31));
        }
    }
    return ham ? Denise::kHoldModify : halfBrite ? Denise::kHalfBrite : Denise::kPlain;
}

struct Write {
    int line, hpos, index;
    uint16_t value;
};

struct FrameInput {
    std::array<uint16_t, 32> palette{};
    std::vector<std::vector<uint8_t>> raw = std::vector<std::vector<uint8_t>>(Compositor::kLines);
    std::vector<Denise::LineLayers> layers = std::vector<Denise::LineLayers>(Compositor::kLines);
    std::vector<Write> writes;
};

// Every pixel checks the colour write list and looks its colour up in the palette of that moment.
void ReferenceCompose(const FrameInput& frame, bool interlace, bool longFrame, uint8_t planeMask, uint8_t spriteMask,
                      uint32_t* picture)
{
    std::array<uint16_t, 32> palette = frame.palette;
    size_t next = 0;
    auto due = [&](int line, int x) {
        if (next >= frame.writes.size()) return false;
        const Write& w = frame.writes[next];
        return w.line < line || (w.line == line && w.hpos * 4 - kLeft <= x);
    };
    for (int line = 0; line < Compositor::kLines; ++line) {
        const int row = (line - Compositor::kFirstLine) * 2 + (interlace && !longFrame ? 1 : 0);
        uint8_t in[kWidth];
        const Denise::LineMode mode =
            ReferenceResolve(frame.layers[line], frame.raw[line].data(), planeMask, spriteMask, in);
        uint16_t hold = palette[0];
        for (int x = 0; x < kWidth; ++x) {
            for (; due(line, x); ++next) palette[frame.writes[next].index & 31] = frame.writes[next].value & 0xFFF;
            if (row < 0 || row >= Compositor::kHeight) continue;
            const uint8_t v = in[x];
            uint16_t colour;
            if (v & Denise::kLiteral) {
                colour = palette[v & 31];
                hold = colour;
            } else if (mode == Denise::kHoldModify) {
                const uint16_t data = v & 15;
                switch ((v >> 4) & 3) {
                case 0: hold = palette[data]; break;
                case 1: hold = static_cast<uint16_t>((hold & 0xFF0) | data); break;
                case 2: hold = static_cast<uint16_t>((hold & 0x0FF) | (data << 8)); break;
                default: hold = static_cast<uint16_t>((hold & 0xF0F) | (data << 4)); break;
                }
                colour = hold;
            } else {
                colour = v & 32 ? Half(palette[v & 31]) : palette[v & 31];
            }
            picture[static_cast<size_t>(row) * kWidth + x] = Rgb(colour);
            if (!interlace && row + 1 < Compositor::kHeight) {
                picture[static_cast<size_t>(row + 1) * kWidth + x] = Rgb(colour);
            }
        }
        for (; next < frame.writes.size() && frame.writes[next].line <= line; ++next) {
            palette[frame.writes[next].index & 31] = frame.writes[next].value & 0xFFF;
        }
    }
}

// The collision bits one line adds, from the line's bitplane values and the sprite registers; a line
// with neither planes nor sprite pixels is not looked at.
uint16_t ReferenceCollisions(const uint8_t* raw, int from, int to, int planes, uint16_t clxcon,
                             const Denise::SpriteLine& sprites)
{
    const auto pixels = ReferenceSprites(sprites, from, to, 0xFF);
    if (planes == 0 && std::all_of(pixels.begin(), pixels.end(), [](uint8_t p) { return p == 0; })) return 0;
    const uint8_t enable = (clxcon >> 6) & 0x3F, match = clxcon & 0x3F;
    auto covers = [&](int s, int x) {
        const int left = ((((sprites.pos[s] & 0xFF) << 1) | (sprites.ctl[s] & 1)) + 1) * 2 - kLeft;
        if (!sprites.armed[s] || x < left || x >= left + 32) return false;
        return ((sprites.data[s] | sprites.datb[s]) & (0x8000u >> ((x - left) / 2))) != 0;
    };
    static constexpr int kPairBit[4][4] = {{0, 9, 10, 11}, {9, 0, 12, 13}, {10, 12, 0, 14}, {11, 13, 14, 0}};
    uint16_t found = 0;
    for (int x = from; x < to; ++x) {
        const bool odd = ((raw[x] ^ match) & enable & 0x15) == 0;
        const bool even = ((raw[x] ^ match) & enable & 0x2A) == 0;
        if (odd && even) found |= 1;
        if (!pixels[x]) continue;
        bool groups[4];
        for (int g = 0; g < 4; ++g) {
            groups[g] = covers(g * 2, x) || (((clxcon >> (12 + g)) & 1) && covers(g * 2 + 1, x));
            if (!groups[g]) continue;
            if (odd) found |= 1u << (1 + g);
            if (even) found |= 1u << (5 + g);
            for (int other = 0; other < g; ++other) {
                if (groups[other]) found |= 1u << kPairBit[other][g];
            }
        }
    }
    return found;
}

// The bitplane values of a fetched line, one bit at a time.
std::vector<uint8_t> ReferenceRaw(const Agnus::LineFetch& fetch, uint16_t bplcon0, uint16_t bplcon1)
{
    std::vector<uint8_t> raw(kWidth, 0);
    const int width = (bplcon0 & 0x8000) ? 1 : 2;
    for (int p = 0; p < fetch.planes; ++p) {
        const int delay = ((p & 1) ? (bplcon1 >> 4) & 15 : bplcon1 & 15) * 2;
        for (int w = 0; w < fetch.words; ++w) {
            for (int i = 0; i < 16; ++i) {
                if (!(fetch.data[p][w] & (0x8000u >> i))) continue;
                const int x = fetch.firstHires + delay - kLeft + (w * 16 + i) * width;
                for (int k = 0; k < width; ++k) {
                    if (x >= 0 && x + width <= kWidth) raw[x + k] |= static_cast<uint8_t>(1u << p);
                }
            }
        }
    }
    return raw;
}

// ---- Awkward lines. ----

struct Sprite {
    int number;
    int hpos;  // lores position
    uint16_t data, datb;
    bool attach = false;
};

struct LineCase {
    const char* name;
    uint16_t bplcon0, bplcon2;
    int planes;
    int from, to;  // picture pixels of the window
    std::vector<Sprite> sprites;
    std::vector<std::array<int, 3>> writes;  // hpos, register, value
};

const std::vector<LineCase>& Cases()
{
    static const std::vector<LineCase> cases = {
        {"lores, four planes, no sprites", 0x4200, 0x24, 4, 40, 680, {}, {}},
        {"hires, colour writes mid-line and twice at one place",
         0xC200,
         0x24,
         4,
         0,
         720,
         {},
         {{0x60, 0, 0x0F00}, {0x80, 1, 0x00F0}, {0x80, 1, 0x0123}, {0x81, 2, 0x0FFF}}},
        {"writes before the left edge and past the right edge",
         0x4200,
         0x24,
         3,
         0,
         720,
         {},
         {{0x02, 3, 0x0ABC}, {0x5C, 4, 0x0321}, {0xE2, 5, 0x0777}}},
        {"sprites over and under plain playfields",
         0x3200,
         0x12,
         3,
         20,
         700,
         {{0, 0x70, 0xF0F0, 0x3C3C}, {3, 0x78, 0xFFFF, 0x0000}, {6, 0x74, 0xAAAA, 0x5555}},
         {{0x72, 17, 0x0F0F}}},
        {"attached pair and a sprite clipped by the window's edges",
         0x2200,
         0x09,
         2,
         100,
         300,
         {{4, 0x7C, 0xFF00, 0x0FF0}, {5, 0x7C, 0xF00F, 0x3333, true}, {1, 0x9E, 0xFFFF, 0xFFFF}},
         {}},
        {"dual playfield, playfield 1 in front, sprites between",
         0x6600,
         0x1A,
         6,
         0,
         720,
         {{2, 0x68, 0xFFFF, 0x0F0F}, {7, 0x70, 0xFF00, 0xF0F0}},
         {{0x69, 9, 0x0F80}}},
        {"dual playfield, playfield 2 in front",
         0x5600,
         0x4B,
         5,
         30,
         650,
         {{0, 0x66, 0xF00F, 0xFF00}},
         {{0x90, 1, 0x0FFF}}},
        {"half-brite with a sprite and writes",
         0x6200,
         0x24,
         6,
         0,
         720,
         {{1, 0x80, 0xFFFF, 0x00FF}},
         {{0x70, 7, 0x0EEE}, {0x71, 7, 0x0111}}},
        {"hold-and-modify with sprites and writes mid-line",
         0x6A00,
         0x24,
         6,
         10,
         710,
         {{0, 0x64, 0xFFFF, 0x0000}, {5, 0x8C, 0x0FF0, 0xF00F}},
         {{0x60, 0, 0x0444}, {0x75, 3, 0x0F00}}},
        {"hold-and-modify in five planes", 0x5A00, 0x24, 5, 0, 720, {}, {{0x80, 0, 0x0123}}},
        {"hires asking hold-and-modify stays plain", 0xEA00, 0x24, 6, 0, 720, {}, {}},
        {"window empty of pixels but sprites", 0x0200, 0x3F, 0, 0, 720, {{3, 0x60, 0x8001, 0x7FFE}}, {}},
    };
    return cases;
}

Denise::LineLayers LayersOf(const LineCase& c)
{
    Denise::LineLayers layers;
    layers.inside = true;
    layers.from = static_cast<int16_t>(c.from);
    layers.to = static_cast<int16_t>(c.to);
    layers.bplcon0 = c.bplcon0;
    layers.bplcon2 = c.bplcon2;
    layers.planes = static_cast<uint8_t>(c.planes);
    for (const Sprite& s : c.sprites) {
        layers.sprites.armed[s.number] = 1;
        layers.sprites.pos[s.number] = static_cast<uint16_t>((s.hpos >> 1) & 0xFF);
        layers.sprites.ctl[s.number] = static_cast<uint16_t>((s.hpos & 1) | (s.attach ? 0x80 : 0));
        layers.sprites.data[s.number] = s.data;
        layers.sprites.datb[s.number] = s.datb;
    }
    return layers;
}

// The table's awkward lines at 40 onwards, seeded random lines from 60 to 299, and colour writes on
// some lines without a window; `names` says what each line is.
FrameInput AwkwardFrame(std::mt19937& random, std::vector<std::string>& names)
{
    auto byte = [&](int limit) { return static_cast<int>(random() % static_cast<unsigned>(limit)); };
    FrameInput frame;
    for (int i = 0; i < 32; ++i) frame.palette[i] = static_cast<uint16_t>(byte(0x1000));
    names.assign(Compositor::kLines, "a line outside the window");
    std::vector<uint8_t> raw(kWidth);
    for (int line = 0; line < Compositor::kLines; ++line) {
        Denise::LineLayers layers;
        std::vector<std::array<int, 3>> writes;
        if (line >= 40 && line < 40 + static_cast<int>(Cases().size())) {
            const LineCase& c = Cases()[line - 40];
            names[line] = c.name;
            layers = LayersOf(c);
            writes = c.writes;
        } else if (line >= 60 && line < 300) {
            // Seeded random lines: any mode, window, sprites and a few writes.
            names[line] = "random line " + std::to_string(line);
            static const uint16_t kModes[] = {0x1200, 0x4200, 0xC200, 0x6600, 0xD600, 0x6200, 0x6A00, 0x5A00};
            LineCase c{"", kModes[byte(8)], static_cast<uint16_t>(byte(128)), 0, byte(720), byte(721), {}, {}};
            c.planes = (c.bplcon0 >> 12) & 7;
            for (int s = 0; s < 8; ++s) {
                if (byte(3) == 0) {
                    c.sprites.push_back({s, 0x40 + byte(0x120), static_cast<uint16_t>(byte(0x10000)),
                                         static_cast<uint16_t>(byte(0x10000)), byte(2) == 0});
                }
            }
            for (int n = byte(4), hpos = 0; n > 0; --n) {
                hpos += byte(60);
                writes.push_back({hpos, byte(32), byte(0x1000)});
            }
            layers = LayersOf(c);
        } else if (line % 7 == 0) {
            writes.push_back({byte(0xE3), byte(32), byte(0x1000)});  // writes on lines without a window
        }
        for (uint8_t& r : raw) r = static_cast<uint8_t>(byte(64) & ((1 << layers.planes) - 1));
        frame.raw[line] = raw;
        frame.layers[line] = layers;
        for (const auto& w : writes) frame.writes.push_back({line, w[0], w[1], static_cast<uint16_t>(w[2])});
    }
    return frame;
}

// Hands the frame to the compositor as the machine would: its lines and writes, then its end.
void Feed(Compositor& compositor, const FrameInput& frame, bool interlace, bool longFrame)
{
    compositor.StartFrame(frame.palette);
    for (int line = 0; line < Compositor::kLines; ++line) {
        std::memcpy(compositor.Raw(line), frame.raw[line].data(), kWidth);
        compositor.Layers(line) = frame.layers[line];
    }
    for (const Write& w : frame.writes) compositor.ColourWritten(w.line, w.hpos, w.index, w.value);
    compositor.FinishFrame(interlace, longFrame);
}

// The first difference between a composed picture and the reference's, named by its line; "" when none.
std::string FirstDifference(const std::vector<uint32_t>& picture, const std::vector<uint32_t>& expected,
                            const std::vector<std::string>& names, bool oddField)
{
    for (size_t i = 0; i < picture.size(); ++i) {
        if (picture[i] == expected[i]) continue;
        const int row = static_cast<int>(i / kWidth);
        const int line = (row - (oddField ? 1 : 0)) / 2 + Compositor::kFirstLine;
        return testing::PrintToString(names[static_cast<size_t>(line)]) + ": row " + std::to_string(row) + " x " +
               std::to_string(i % kWidth) + " shows " + std::to_string(picture[i]) + ", the reference " +
               std::to_string(expected[i]);
    }
    return "";
}

TEST(ComposeReferenceTest, ComposedFramesMatchThePixelByPixelReference)
{
    std::mt19937 random(20261218);
    std::vector<std::string> names;
    const FrameInput frame = AwkwardFrame(random, names);

    std::vector<uint32_t> picture(static_cast<size_t>(Compositor::kWidth) * Compositor::kHeight);
    std::vector<uint32_t> expected(picture.size());
    struct Look {
        bool interlace, longFrame;
        uint8_t planes, sprites;
    };
    for (const Look look :
         {Look{false, true, 0xFF, 0xFF}, Look{true, true, 0xFF, 0xFF}, Look{true, false, 0xFF, 0xFF},
          Look{false, true, 0xF5, 0xFF}, Look{false, true, 0xFF, 0x5A}, Look{false, true, 0x00, 0x00}}) {
        SCOPED_TRACE(testing::Message() << "interlace " << look.interlace << " long " << look.longFrame
                                        << " plane mask " << int(look.planes) << " sprite mask " << int(look.sprites));
        // A fresh compositor per look keeps the frame; FinishFrame hands it over to Compose.
        Compositor again;
        Feed(again, frame, look.interlace, look.longFrame);
        again.SetMasks(look.planes, look.sprites);
        std::fill(picture.begin(), picture.end(), 0xDEADBEEF);
        std::fill(expected.begin(), expected.end(), 0xDEADBEEF);
        again.Compose(picture.data());
        ReferenceCompose(frame, look.interlace, look.longFrame, look.planes, look.sprites, expected.data());
        int wrong = 0;
        for (size_t i = 0; i < picture.size() && wrong < 5; ++i) {
            if (picture[i] == expected[i]) continue;
            const int row = static_cast<int>(i / kWidth);
            const int line = (row - (look.interlace && !look.longFrame ? 1 : 0)) / 2 + Compositor::kFirstLine;
            ADD_FAILURE() << names[static_cast<size_t>(line)] << ": row " << row << " x " << i % kWidth << " shows "
                          << std::hex << picture[i] << ", the reference " << expected[i];
            ++wrong;
        }
    }
}

// The lines of a frame that are not handed out to be drawn show the window's outside: the mark each
// line's layers take as the frame begins, whichever lines are drawn and in whatever order. Those lines
// keep the bitplane values and sprites of the frame the compositor built two frames before (its frames
// take turns), which only the mark keeps off the picture.
TEST(ComposeReferenceTest, LinesNotDrawnInAFrameShowTheOutsideOfTheWindow)
{
    std::mt19937 random(20270105);
    std::vector<std::string> names, otherNames;
    const FrameInput before = AwkwardFrame(random, names);
    const FrameInput frame = AwkwardFrame(random, otherNames);
    struct Case {
        const char* name;
        std::vector<int> lines;  // handed out, in this order
    };
    auto range = [](int from, int to, int step) {
        std::vector<int> lines;
        for (int line = from; line < to; line += step) lines.push_back(line);
        return lines;
    };
    std::vector<int> outOfOrder = range(200, 251, 1);
    for (int line : range(20, 61, 1)) outOfOrder.push_back(line);
    const std::vector<Case> cases = {
        {"none", {}},
        {"the first half", range(0, 150, 1)},
        {"every third line", range(0, Compositor::kLines, 3)},
        {"all but the last", range(0, Compositor::kLines - 1, 1)},
        {"a late stretch, then an early one", outOfOrder},
    };
    std::vector<uint32_t> picture(static_cast<size_t>(Compositor::kWidth) * Compositor::kHeight);
    std::vector<uint32_t> expected(picture.size());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Compositor compositor;
        Feed(compositor, before, false, true);
        Feed(compositor, before, false, true);
        compositor.StartFrame(frame.palette);
        FrameInput shown = before;
        shown.palette = frame.palette;
        shown.writes = frame.writes;
        for (Denise::LineLayers& layers : shown.layers) layers.inside = false;
        for (int line : c.lines) {
            const size_t at = static_cast<size_t>(line);
            std::memcpy(compositor.Raw(line), frame.raw[at].data(), kWidth);
            compositor.Layers(line) = frame.layers[at];
            shown.raw[at] = frame.raw[at];
            shown.layers[at] = frame.layers[at];
        }
        for (const Write& w : frame.writes) compositor.ColourWritten(w.line, w.hpos, w.index, w.value);
        compositor.FinishFrame(false, true);
        compositor.Compose(picture.data());
        ReferenceCompose(shown, false, true, 0xFF, 0xFF, expected.data());
        EXPECT_EQ(FirstDifference(picture, expected, names, false), "");
    }
}

TEST(ComposeReferenceTest, ComposingAgainIntoThePictureRewritesWhatChangedToTheReference)
{
    // One compositor composes frame after frame into one picture, as the machine does, and only the rows
    // whose making changed are written again: each step changes one thing of the frame or of the look,
    // and the picture must equal the reference's, composed whole into a picture kept the same way (an
    // interlaced field leaves the other field's rows as they were).
    std::mt19937 random(20270101);
    std::vector<std::string> names;
    FrameInput frame = AwkwardFrame(random, names);
    constexpr int kPlain = 200;
    auto firstWriteOf = [&](int line) {
        return std::find_if(frame.writes.begin(), frame.writes.end(), [&](const Write& w) { return w.line == line; });
    };
    struct Step {
        const char* name;
        std::function<void()> change;
        bool interlace = false, longFrame = true;
        uint8_t planes = 0xFF, sprites = 0xFF;
    };
    const std::vector<Step> steps = {
        {"the first frame", [] {}},
        {"the same frame again", [] {}},
        {"one bitplane value of one line", [&] { frame.raw[43][300] ^= 1; }},
        {"a colour register as the frame begins", [&] { frame.palette[5] ^= 0x0F0; }},
        {"a colour changed for a part of a line",
         [&] {
             const auto at = firstWriteOf(42) + 2;  // after the write at the left edge
             frame.writes.insert(at, {{42, 0x80, 4, 0x0F0F}, {42, 0xA0, 4, 0x0321}});
         }},
        {"the colour of that part", [&] { (firstWriteOf(42) + 2)->value = 0x00F0; }},
        {"that part shortened", [&] { (firstWriteOf(42) + 2)->hpos += 16; }},
        {"a colour write gone", [&] { frame.writes.erase(firstWriteOf(46)); }},
        {"a colour write on a line without a window", [&] { firstWriteOf(7)->value ^= 0x800; }},
        {"a sprite moved", [&] { ++frame.layers[44].sprites.pos[1]; }},
        {"a sprite's data", [&] { frame.layers[43].sprites.datb[6] ^= 0x00F0; }},
        {"a line's window narrowed", [&] { frame.layers[44].to -= 8; }},
        {"a line's mode", [&] { frame.layers[49].bplcon0 ^= 0x0800; }},
        {"a line's window closed", [&] { frame.layers[50].inside = false; }},
        // A line whose rows hold it but for some bitplane values has only those written again; its
        // window does not end on a whole eight pixels.
        {"a line without sprites or colour writes",
         [&] {
             Denise::LineLayers& layers = frame.layers[kPlain];
             layers = {};
             layers.inside = true;
             layers.from = 101;
             layers.to = 603;
             layers.bplcon0 = 0x6200;  // extra half-brite
             layers.planes = 6;
             std::erase_if(frame.writes, [&](const Write& w) { return w.line == kPlain; });
             names[kPlain] = "the line without sprites or colour writes";
         }},
        {"bitplane values here and there on that line",
         [&] {
             for (int x : {101, 102, 240, 247, 248, 400, 595, 596, 602}) frame.raw[kPlain][x] ^= 0x21;
         }},
        {"every bitplane value of that line",
         [&] {
             for (int x = 101; x < 603; ++x) frame.raw[kPlain][x] ^= 0x0C;
         }},
        {"that line in two playfields", [&] { frame.layers[kPlain].bplcon0 = 0x6600; }},
        {"one bitplane value of it", [&] { frame.raw[kPlain][333] ^= 0x3F; }},
        {"a long interlaced field", [] {}, true, true},
        {"a short interlaced field", [] {}, true, false},
        {"the short field again with one line changed", [&] { frame.raw[120][360] ^= 3; }, true, false},
        {"and bitplane values of the line without sprites",
         [&] {
             frame.raw[kPlain][105] ^= 7;
             frame.raw[kPlain][600] ^= 7;
         },
         true, false},
        {"the long field again", [] {}, true, true},
        {"whole frames again", [] {}},
        {"planes hidden", [] {}, false, true, 0xF5},
        {"sprites hidden", [] {}, false, true, 0xFF, 0x5A},
        {"everything shown again", [] {}},
    };
    Compositor compositor;
    const size_t pixels = static_cast<size_t>(Compositor::kWidth) * Compositor::kHeight;
    std::vector<uint32_t> picture(pixels, 0xDEADBEEF), expected(pixels, 0xDEADBEEF);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        Feed(compositor, frame, step.interlace, step.longFrame);
        compositor.SetMasks(step.planes, step.sprites);
        compositor.Compose(picture.data());
        ReferenceCompose(frame, step.interlace, step.longFrame, step.planes, step.sprites, expected.data());
        EXPECT_EQ(FirstDifference(picture, expected, names, step.interlace && !step.longFrame), "");
    }

    // The palette view shows bars across every line, and leaving it shows the picture again.
    const std::vector<uint32_t> before = picture;
    compositor.SetPaletteVis(true);
    compositor.Compose(picture.data());
    EXPECT_NE(picture, before);
    compositor.SetPaletteVis(false);
    compositor.Compose(picture.data());
    EXPECT_EQ(FirstDifference(picture, expected, names, false), "") << "after the palette view";

    // Another picture is composed whole, however little changed since the last compose.
    std::vector<uint32_t> other(pixels, 0xDEADBEEF), otherExpected(pixels, 0xDEADBEEF);
    compositor.Compose(other.data());
    ReferenceCompose(frame, false, true, 0xFF, 0xFF, otherExpected.data());
    EXPECT_EQ(FirstDifference(other, otherExpected, names, false), "") << "into another picture";
}

TEST(ComposeReferenceTest, RenderedLinesAndCollisionsMatchTheBitByBitReference)
{
    // The playfields collide only where every enabled plane matches: one hires pixel with all six
    // planes set, at the window's edges and just outside them (window: pixels 100-299).
    for (const auto& [x, collides] :
         std::vector<std::pair<int, bool>>{{100, true}, {299, true}, {99, false}, {300, false}}) {
        Denise denise;
        denise.Reset();
        denise.WriteRegister(0x098, 0x0FFF);  // all planes enabled, all matching ones
        denise.WriteRegister(0x100, 0xE200);
        Agnus::LineFetch fetch;
        fetch.planes = 6;
        fetch.words = kWidth / 16;
        fetch.firstHires = kLeft;
        for (auto& plane : fetch.data) plane[x / 16] = static_cast<uint16_t>(0x8000u >> (x % 16));
        std::vector<uint8_t> lineRaw(kWidth);
        Denise::LineLayers lineLayers;
        denise.RenderLine(fetch, true, (100 + kLeft) / 2, (300 + kLeft) / 2, lineRaw.data(), lineLayers);
        EXPECT_EQ(lineRaw[x], 0x3F) << "pixel " << x;
        EXPECT_EQ(denise.ReadClxdat(), collides ? 0x8001 : 0x8000) << "the only matching pixel at " << x;
    }

    std::mt19937 random(1218);
    auto byte = [&](int limit) { return static_cast<int>(random() % static_cast<unsigned>(limit)); };
    // CLXCON values: nothing enabled, all planes matching ones, odd sprites taking part, mixed.
    static const uint16_t kClxcon[] = {0x0000, 0x0FFF, 0xF000, 0x5555, 0xAFC0, 0x0FC0, 0x3141};
    std::vector<uint8_t> raw(kWidth);
    Denise::LineLayers layers;
    for (int round = 0; round < 400; ++round) {
        Denise denise;
        denise.Reset();
        const uint16_t clxcon = kClxcon[round % 7];
        const uint16_t bplcon0 = static_cast<uint16_t>((byte(2) ? 0x8000 : 0) | 0x0200);
        const uint16_t bplcon1 = static_cast<uint16_t>(byte(0x100));
        denise.WriteRegister(0x098, clxcon);
        denise.WriteRegister(0x100, bplcon0);
        denise.WriteRegister(0x102, bplcon1);
        Denise::SpriteLine sprites;
        for (int s = 0; s < 8; ++s) {
            if (byte(3)) continue;
            const int hpos = 0x30 + byte(0x1A0);
            sprites.pos[s] = static_cast<uint16_t>((hpos >> 1) & 0xFF);
            sprites.ctl[s] = static_cast<uint16_t>((hpos & 1) | (byte(2) ? 0x80 : 0));
            sprites.data[s] = static_cast<uint16_t>(byte(0x10000));
            sprites.datb[s] = static_cast<uint16_t>(byte(0x10000));
            sprites.armed[s] = 1;
            denise.WriteSpritePos(s, sprites.pos[s]);
            denise.WriteSpriteCtl(s, sprites.ctl[s]);
            denise.WriteSpriteData(s, 1, sprites.datb[s]);
            denise.WriteSpriteData(s, 0, sprites.data[s]);
        }
        // Several lines into one collision register, read once: later lines meet bits already set.
        uint16_t expected = 0;
        for (int line = 0; line < 3; ++line) {
            Agnus::LineFetch fetch;
            fetch.planes = byte(7);
            fetch.words = byte(Agnus::kMaxWords + 1);
            fetch.firstHires = byte(3) == 0 ? byte(120) : 0x30 + byte(400);  // some words start off the line
            for (auto& plane : fetch.data) {
                for (uint16_t& word : plane) word = byte(4) == 0 ? 0 : static_cast<uint16_t>(byte(0x10000));
            }
            const int hstart = 0x40 + byte(0x100), hstop = hstart + byte(0x120);
            denise.RenderLine(fetch, true, hstart, hstop, raw.data(), layers);
            SCOPED_TRACE(testing::Message() << "round " << round << " line " << line << " planes " << fetch.planes
                                            << " words " << fetch.words << " first " << fetch.firstHires);
            // A line whose window is empty shows nothing and collides nowhere.
            const int from = std::clamp(hstart * 2 - kLeft, 0, kWidth), to = std::clamp(hstop * 2 - kLeft, 0, kWidth);
            const std::vector<uint8_t> want =
                from < to ? ReferenceRaw(fetch, bplcon0, bplcon1) : std::vector<uint8_t>(kWidth);
            const auto differs = std::mismatch(raw.begin(), raw.end(), want.begin());
            ASSERT_TRUE(differs.first == raw.end())
                << "pixel " << differs.first - raw.begin() << " holds " << int(*differs.first) << ", the reference "
                << int(*differs.second);
            if (from < to) expected |= ReferenceCollisions(raw.data(), from, to, fetch.planes, clxcon, sprites);
        }
        EXPECT_EQ(denise.ReadClxdat(), expected | 0x8000) << "round " << round << " CLXCON " << std::hex << clxcon;
    }
}

TEST(ComposeReferenceTest, ALineDrawnAgainFromItsSourceHoldsTheReferencesBitplaneValues)
{
    // Denise leaves a line as it is when its source shows the same words placed the same way made it;
    // each step changes one thing that places or makes the pixels (or nothing), draws the line into the
    // same bytes with the same source, and the bytes must be the reference's for what is fetched now.
    Denise denise;
    denise.Reset();
    denise.WriteRegister(0x100, 0x4200);  // lores, four planes
    Agnus::LineFetch fetch;
    fetch.planes = 4;
    fetch.words = 12;
    fetch.firstHires = kLeft - 20;  // the first word starts off the line's left edge
    std::mt19937 random(1231);
    for (auto& plane : fetch.data) {
        for (uint16_t& word : plane) word = static_cast<uint16_t>(random());
    }
    int hstart = 0x40, hstop = 0xD0;
    bool inside = true, fineScroll = true;
    struct Step {
        const char* name;
        std::function<void()> change;
    };
    const std::vector<Step> steps = {
        {"the first line", [] {}},
        {"the same words again", [] {}},
        {"one word of one plane", [&] { fetch.data[2][5] ^= 0x0100; }},
        {"a word of a plane beyond the ones fetched", [&] { fetch.data[5][3] ^= 0xFFFF; }},
        {"the even planes' delay", [&] { denise.WriteRegister(0x102, 0x0003); }},
        {"the odd planes' delay", [&] { denise.WriteRegister(0x102, 0x0053); }},
        {"fine scroll off", [&] { denise.SetFineScroll(fineScroll = false); }},
        {"fine scroll on", [&] { denise.SetFineScroll(fineScroll = true); }},
        {"hires", [&] { denise.WriteRegister(0x100, 0xC200); }},
        {"where the words start", [&] { fetch.firstHires += 16; }},
        {"a word more", [&] { ++fetch.words; }},
        {"a plane less", [&] { fetch.planes = 3; }},
        {"a narrower window (the words stay)", [&] { hstart += 8; }},
        {"outside the vertical window", [&] { inside = false; }},
        {"inside again with the same words", [&] { inside = true; }},
        {"a window of no width", [&] { hstop = hstart; }},
        {"a window again", [&] { hstop = hstart + 0x60; }},
        {"no planes", [&] { fetch.planes = 0; }},
        {"planes again", [&] { fetch.planes = 6; }},
    };
    std::vector<uint8_t> raw(kWidth, 0xEE);
    Denise::RawSource source;
    Denise::LineLayers layers;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        denise.RenderLine(fetch, inside, hstart, hstop, raw.data(), layers, &source);
        const int from = std::clamp(hstart * 2 - kLeft, 0, kWidth), to = std::clamp(hstop * 2 - kLeft, 0, kWidth);
        const uint16_t bplcon1 = fineScroll ? denise.PeekBplcon1() : 0;
        const std::vector<uint8_t> want =
            inside && from < to ? ReferenceRaw(fetch, denise.Bplcon0(), bplcon1) : std::vector<uint8_t>(kWidth);
        const auto differs = std::mismatch(raw.begin(), raw.end(), want.begin());
        EXPECT_TRUE(differs.first == raw.end()) << "pixel " << differs.first - raw.begin() << " holds "
                                                << int(*differs.first) << ", the reference " << int(*differs.second);
    }

    // Bytes written from outside (the compositor's Raw) forget the line's source: it is drawn again.
    Compositor compositor;
    Denise::RawSource* kept = nullptr;
    uint8_t* line = compositor.RawToDraw(100, kept);
    denise.RenderLine(fetch, true, hstart, hstop, line, layers, kept);
    std::memset(compositor.Raw(100), 0x3F, kWidth);
    line = compositor.RawToDraw(100, kept);
    denise.RenderLine(fetch, true, hstart, hstop, line, layers, kept);
    const std::vector<uint8_t> want = ReferenceRaw(fetch, denise.Bplcon0(), denise.PeekBplcon1());
    EXPECT_TRUE(std::equal(want.begin(), want.end(), line)) << "after the line was written from outside";
}

TEST(ComposeReferenceTest, AnEmptyLineLeftAsItIsHoldsWhatDrawingItWholeGives)
{
    // A line inside the window that fetches no planes, whose source holds none already, is only marked
    // (RenderEmptyLine): its bytes, source, layers and the collision register must be what drawing it
    // whole leaves, with the sprites armed or not, colliding with each other or not, and windows wide,
    // narrow, off the line and of no width.
    std::mt19937 random(1240);
    auto pick = [&](int limit) { return static_cast<int>(random() % static_cast<unsigned>(limit)); };
    static const uint16_t kClxcon[] = {0x0000, 0x0FFF, 0xF000, 0x5555, 0xAFC0, 0x3141};
    int marked = 0, collided = 0;
    for (int round = 0; round < 600; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        Denise whole, empty;
        for (Denise* denise : {&whole, &empty}) denise->Reset();
        const uint16_t bplcon0 = static_cast<uint16_t>((pick(2) ? 0x8000 : 0) | 0x0200 | pick(2) << 10);
        const uint16_t bplcon2 = static_cast<uint16_t>(pick(0x80));
        const uint16_t clxcon = kClxcon[round % 6];
        std::vector<std::pair<uint32_t, uint16_t>> writes = {{0x098, clxcon}, {0x100, bplcon0}, {0x104, bplcon2}};
        for (int s = 0; s < 8; ++s) {
            if (round % 4 == 0 || pick(3) == 0) continue;  // a quarter of the rounds with no sprite armed
            const int hpos = 0x30 + pick(0x1A0);
            writes.push_back({0x140 + 8 * s, static_cast<uint16_t>((hpos >> 1) & 0xFF)});
            writes.push_back({0x142 + 8 * s, static_cast<uint16_t>((hpos & 1) | (pick(2) ? 0x80 : 0))});
            writes.push_back({0x146 + 8 * s, static_cast<uint16_t>(pick(0x10000))});
            if (pick(5)) writes.push_back({0x144 + 8 * s, static_cast<uint16_t>(pick(0x10000))});  // arms it
        }
        for (Denise* denise : {&whole, &empty}) {
            for (const auto& [offset, value] : writes) denise->WriteRegister(offset, value);
        }
        const int hstart = pick(8) == 0 ? 0x1D0 : 0x20 + pick(0x100);  // now and then past the line's right
        const int hstop = pick(6) == 0 ? hstart : hstart + pick(0x140);
        // Both lines hold 0s and a source that says so (as the line drawn last frame from no words left
        // them); the layers hold what an earlier line left.
        std::vector<uint8_t> wholeRaw(kWidth, 0), emptyRaw(kWidth, 0);
        Denise::RawSource source;
        source.valid = true;
        source.id = 77;
        Denise::LineLayers wholeLayers, emptyLayers;
        for (Denise::LineLayers* layers : {&wholeLayers, &emptyLayers}) {
            layers->inside = pick(2);
            layers->from = layers->to = 5;
            layers->bplcon0 = layers->bplcon2 = 0xFFFF;
            layers->planes = 6;
            layers->sprites.data.fill(0x1234);
        }
        Denise::RawSource wholeSource = source;
        Agnus::LineFetch fetch;
        fetch.firstHires = pick(400);
        for (auto& plane : fetch.data) plane.fill(0xFFFF);  // words of no plane fetched draw nothing
        whole.RenderLine(fetch, true, hstart, hstop, wholeRaw.data(), wholeLayers, &wholeSource);
        empty.RenderEmptyLine(hstart, hstop, emptyRaw.data(), emptyLayers);
        EXPECT_EQ(wholeRaw, emptyRaw);
        EXPECT_EQ(emptyRaw, std::vector<uint8_t>(kWidth, 0));
        EXPECT_TRUE(wholeSource.valid && wholeSource.id == source.id && wholeSource.planes == 0 &&
                    wholeSource.words == 0)
            << "the line drawn whole took its source anew";
        ASSERT_EQ(wholeLayers.inside, emptyLayers.inside);
        if (wholeLayers.inside) {
            ++marked;
            EXPECT_EQ(wholeLayers.from, emptyLayers.from);
            EXPECT_EQ(wholeLayers.to, emptyLayers.to);
            EXPECT_EQ(wholeLayers.bplcon0, emptyLayers.bplcon0);
            EXPECT_EQ(wholeLayers.bplcon2, emptyLayers.bplcon2);
            EXPECT_EQ(wholeLayers.planes, emptyLayers.planes);
            EXPECT_EQ(wholeLayers.sprites.armed, emptyLayers.sprites.armed);
            EXPECT_EQ(wholeLayers.sprites.pos, emptyLayers.sprites.pos);
            EXPECT_EQ(wholeLayers.sprites.ctl, emptyLayers.sprites.ctl);
            EXPECT_EQ(wholeLayers.sprites.data, emptyLayers.sprites.data);
            EXPECT_EQ(wholeLayers.sprites.datb, emptyLayers.sprites.datb);
        }
        const uint16_t clxdat = whole.ReadClxdat();
        EXPECT_EQ(empty.ReadClxdat(), clxdat);
        collided += clxdat != 0x8000;
    }
    // Both roads of each kind were taken often enough to count.
    EXPECT_GT(marked, 300);
    EXPECT_GT(collided, 30);
}

TEST(ComposeReferenceTest, FramesDrawnFromTheirSourcesComposeIntoThePictureAsComposedWhole)
{
    // Frame after frame Denise draws lines into the compositor with their sources, as the machine does,
    // and the compositor composes them into one picture: a line whose words, palette or sprites equal
    // those it was composed from is left, known by what it holds (its source's id, the palette's
    // version, no sprite armed). Each step changes the words, the palette or the sprites, or goes back
    // to what a frame two or more before had; the picture must equal the one composed whole into
    // another picture.
    Denise denise;
    denise.Reset();
    denise.WriteRegister(0x100, 0xA200);  // hires, two planes
    Compositor compositor;
    Agnus::LineFetch fetch;
    fetch.planes = 2;
    fetch.words = 40;
    fetch.firstHires = kLeft + 8;
    std::mt19937 random(31337);
    using Words = std::array<std::array<uint16_t, Agnus::kMaxWords>, Agnus::kMaxPlanes>;
    auto words = [&] {
        Words made{};
        for (auto& plane : made) {
            for (uint16_t& word : plane) word = static_cast<uint16_t>(random());
        }
        return made;
    };
    const Words first = words(), second = words();
    Words shown = first;
    std::array<uint16_t, 32> palette{};
    for (uint16_t& colour : palette) colour = static_cast<uint16_t>(random() & 0xFFF);
    const std::array<uint16_t, 32> firstPalette = palette;
    std::vector<Write> writes;  // colour writes of every frame
    bool pointer = false;       // a sprite armed on lines 60-75
    struct Step {
        const char* name;
        std::function<void()> change;
    };
    const std::vector<Step> steps = {
        {"the first frame", [] {}},
        {"the same frame", [] {}},
        {"the same frame a third time", [] {}},
        {"other words", [&] { shown = second; }},
        {"those words again", [] {}},
        {"the first words, as two frames before", [&] { shown = first; }},
        {"the second words, as the frame before", [&] { shown = second; }},
        // What a line was composed from is kept as far as its words go: words past them, left from a
        // line of more words before, never pass for the line's.
        {"one plane of all the words", [&] { fetch.planes = 1, fetch.words = 80, shown = first; }},
        {"two planes of half the words", [&] { fetch.planes = 2, fetch.words = 40, shown = second; }},
        {"the second plane as the one plane's second half was",
         [&] {
             for (int w = 0; w < Agnus::kMaxWords; ++w) shown[1][w] = first[0][(w + 40) % Agnus::kMaxWords];
         }},
        {"the second words again", [&] { shown = second; }},
        {"the first words once more", [&] { shown = first; }},
        {"the first words", [] {}},
        {"one word of one line's planes", [&] { shown[1][7] ^= 0x0400; }},
        {"that word back", [&] { shown[1][7] ^= 0x0400; }},
        {"a colour as the frame begins", [&] { palette[1] ^= 0x00F; }},
        {"the colour as before", [&] { palette = firstPalette; }},
        {"the first palette again", [] {}},
        {"a colour written with the value it has",
         [&] {
             writes.push_back({80, 0x40, 1, palette[1]});
         }},
        {"a colour written with another value",
         [&] {
             writes.push_back({90, 0x30, 2, static_cast<uint16_t>(palette[2] ^ 0x0F0)});
         }},
        {"the same writes again", [] {}},
        {"the writes gone", [&] { writes.clear(); }},
        {"a sprite armed", [&] { pointer = true; }},
        {"the sprite again", [] {}},
        {"the sprite gone", [&] { pointer = false; }},
        {"no sprite again", [] {}},
        {"the second words with the sprite", [&] { shown = second, pointer = true; }},
    };
    const size_t pixels = static_cast<size_t>(Compositor::kWidth) * Compositor::kHeight;
    std::vector<uint32_t> picture(pixels, 0xDEADBEEF);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        compositor.StartFrame(palette);
        for (const Write& write : writes) compositor.ColourWritten(write.line, write.hpos, write.index, write.value);
        for (int line = 0; line < Compositor::kLines; ++line) {
            // Each line shows its own part of the words: the planes' words rotated by the line.
            for (int p = 0; p < fetch.planes; ++p) {
                for (int w = 0; w < fetch.words; ++w) fetch.data[p][w] = shown[p][(w + line) % Agnus::kMaxWords];
            }
            const bool armed = pointer && line >= 60 && line < 76;
            denise.WriteSpritePos(0, 0x6060);
            denise.WriteSpriteCtl(0, 0x7000);
            if (armed) {
                denise.WriteSpriteData(0, 1, static_cast<uint16_t>(0xF00F ^ line));
                denise.WriteSpriteData(0, 0, static_cast<uint16_t>(0x0FF0 ^ line));
            }
            Denise::RawSource* source = nullptr;
            uint8_t* raw = compositor.RawToDraw(line, source);
            const uint64_t id = source->id;
            denise.RenderLine(fetch, line >= 30 && line < 290, 0x81, 0x1C1, raw, compositor.Layers(line), source);
            if (source->id != id) compositor.SourceTaken(line);
        }
        compositor.FinishFrame(false, true);
        compositor.Compose(picture.data());
        std::vector<uint32_t> whole(pixels, 0xDEADBEEF);
        compositor.Compose(whole.data());
        const auto differs = std::mismatch(picture.begin(), picture.end(), whole.begin());
        EXPECT_TRUE(differs.first == picture.end())
            << "row " << (differs.first - picture.begin()) / Compositor::kWidth << " column "
            << (differs.first - picture.begin()) % Compositor::kWidth << " holds " << std::hex << *differs.first
            << ", composed whole " << *differs.second;
        // The picture kept is the one composed into next.
        compositor.Compose(picture.data());
    }
}

TEST(ComposeReferenceTest, LinesFetchedAgainstTheWordsTheyWereDrawnFromDrawAsLinesFetchedWhole)
{
    // Two roads over the same chip RAM and registers, frame after frame: one fetches each line handing
    // Agnus the words the line was drawn from (a line that brings them again is only compared) and
    // draws it with its source, as the machine does; the other fetches every word and draws the line
    // whole. Each step changes the words, their placing or where they are fetched from, or nothing;
    // every line must hold the same bitplane values and the same word addresses on both roads.
    std::vector<uint8_t> memory(0x80000);
    std::mt19937 random(4242);
    for (uint8_t& byte : memory) byte = static_cast<uint8_t>(random());
    constexpr int kLines = 24, kFirst = 0x40;
    struct Road {
        Agnus agnus;
        Denise denise;
        Agnus::LineFetch fetch;
        std::vector<Denise::RawSource> sources = std::vector<Denise::RawSource>(kLines);
        std::vector<std::vector<uint8_t>> raw = std::vector<std::vector<uint8_t>>(kLines, std::vector<uint8_t>(kWidth));
        Denise::LineLayers layers;
    };
    auto roads = std::make_unique<std::array<Road, 2>>();
    Road &kept = (*roads)[0], &whole = (*roads)[1];
    uint32_t pointers[4] = {0x10000, 0x14000, 0x18000, 0x1C000};
    uint16_t bplcon0 = 0x4200;
    for (Road& road : *roads) {
        road.agnus.Reset();
        road.agnus.chipRam = vsl::builtin::ChipRam(memory.data(), static_cast<uint32_t>(memory.size()));
        road.agnus.WriteDmacon(0x8300);
        road.agnus.WriteRegister(0x08E, 0x2C81);
        road.agnus.WriteRegister(0x090, 0x2CC1);
        road.agnus.WriteRegister(0x092, 0x38);
        road.agnus.WriteRegister(0x094, 0xD0);
        road.denise.Reset();
    }
    auto both = [&](auto change) {
        for (Road& road : *roads) change(road);
    };
    struct Step {
        const char* name;
        std::function<void()> change;
    };
    const std::vector<Step> steps = {
        {"the first frame", [] {}},
        {"the same frame", [] {}},
        {"a word of one line changed", [&] { memory[0x10000 + 40 * 5 + 6] ^= 0x40; }},
        {"the same words again", [] {}},
        {"the words scrolled", [&] { both([](Road& road) { road.denise.WriteRegister(0x102, 0x0031); }); }},
        {"the same words again, scrolled", [] {}},
        {"hires", [&] { bplcon0 = 0xC200; }},
        {"lores again", [&] { bplcon0 = 0x4200; }},
        {"a plane across the end of chip RAM", [&] { pointers[1] = 0x7FF00; }},
        {"that plane again", [] {}},
        {"the plane back", [&] { pointers[1] = 0x14000; }},
        {"a modulo", [&] { both([](Road& road) { road.agnus.WriteRegister(0x108, 0x0008); }); }},
        {"the modulo again", [] {}},
        {"two planes", [&] { bplcon0 = 0x2200; }},
        {"a word of the first line", [&] { memory[0x10000] ^= 0x01; }},
    };
    int compared = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        both([&](Road& road) {
            road.denise.WriteRegister(0x100, bplcon0);
            for (int p = 0; p < 4; ++p) {
                road.agnus.WriteRegister(0x0E0 + 4 * p, static_cast<uint16_t>(pointers[p] >> 16));
                road.agnus.WriteRegister(0x0E2 + 4 * p, static_cast<uint16_t>(pointers[p]));
            }
        });
        for (int i = 0; i < kLines; ++i) {
            const int line = kFirst + i;
            Denise::RawSource& source = kept.sources[static_cast<size_t>(i)];
            kept.agnus.FetchBitplanes(line, bplcon0, kept.fetch, true, source.valid ? source.data.data() : nullptr,
                                      source.planes, source.words);
            compared += kept.fetch.sameAsLast;
            kept.denise.RenderLine(kept.fetch, true, 0x81, 0x1C1, kept.raw[static_cast<size_t>(i)].data(), kept.layers,
                                   &source);
            whole.agnus.FetchBitplanes(line, bplcon0, whole.fetch);
            whole.denise.RenderLine(whole.fetch, true, 0x81, 0x1C1, whole.raw[static_cast<size_t>(i)].data(),
                                    whole.layers);
            SCOPED_TRACE(testing::Message() << "line " << line);
            ASSERT_EQ(kept.fetch.planes, whole.fetch.planes);
            ASSERT_EQ(kept.fetch.words, whole.fetch.words);
            const std::vector<uint8_t>& a = kept.raw[static_cast<size_t>(i)];
            const std::vector<uint8_t>& b = whole.raw[static_cast<size_t>(i)];
            const auto differs = std::mismatch(a.begin(), a.end(), b.begin());
            ASSERT_TRUE(differs.first == a.end()) << "pixel " << differs.first - a.begin() << " holds "
                                                  << int(*differs.first) << ", fetched whole " << int(*differs.second);
            for (int p = 0; p < whole.fetch.planes; ++p) {
                for (int w = 0; w < whole.fetch.words; ++w)
                    ASSERT_EQ(kept.fetch.address[p][w], whole.fetch.address[p][w]) << "plane " << p << " word " << w;
            }
        }
    }
    EXPECT_GT(compared, kLines * 5);  // the lines that brought their words again were only compared
}

TEST(ComposeReferenceTest, ALisaLineDrawnAgainFromItsSourceHoldsWhatDrawingItWholeGives)
{
    // Lisa's lines are left as they are on the same rule; each step changes one thing that places or
    // makes her pixels (or nothing), and the line drawn into the same bytes with the same source must
    // hold what a line drawn whole, without a source, holds.
    Denise denise;
    denise.SetAga(true);
    denise.Reset();
    denise.WriteRegister(0x100, 0x0210);  // lores, eight planes
    Agnus::LineFetch fetch;
    fetch.planes = 8;
    fetch.words = 12;
    fetch.firstHires = kLeft - 20;
    std::mt19937 random(1237);
    for (auto& plane : fetch.data) {
        for (uint16_t& word : plane) word = static_cast<uint16_t>(random());
    }
    int hstart = 0x40, hstop = 0xD0;
    bool inside = true;
    struct Step {
        const char* name;
        std::function<void()> change;
    };
    const std::vector<Step> steps = {
        {"the first line", [] {}},
        {"the same words again", [] {}},
        {"one word of the eighth plane", [&] { fetch.data[7][4] ^= 0x0010; }},
        {"one word of the seventh plane", [&] { fetch.data[6][9] ^= 0x8000; }},
        {"the first playfield's lores delay", [&] { denise.WriteRegister(0x102, 0x0003); }},
        {"the first playfield's quarter pixels", [&] { denise.WriteRegister(0x102, 0x0103); }},
        {"the first playfield's half pixels", [&] { denise.WriteRegister(0x102, 0x0203); }},
        {"the second playfield's quarter pixels", [&] { denise.WriteRegister(0x102, 0x1203); }},
        {"the second playfield's high bits", [&] { denise.WriteRegister(0x102, 0x5203); }},
        {"a wider fetch lets the high bits count", [&] { denise.WriteRegister(0x1FC, 0x0003); }},
        {"the first playfield's high bits", [&] { denise.WriteRegister(0x102, 0x5E03); }},
        {"fine scroll off", [&] { denise.SetFineScroll(false); }},
        {"fine scroll on", [&] { denise.SetFineScroll(true); }},
        {"hires", [&] { denise.WriteRegister(0x100, 0x8210); }},
        {"super-hires", [&] { denise.WriteRegister(0x100, 0x0250); }},
        {"super-hires, the same words again", [] {}},
        {"super-hires, a quarter pixel more", [&] { denise.WriteRegister(0x102, 0x5F03); }},
        {"lores again", [&] { denise.WriteRegister(0x100, 0x0210); }},
        {"where the words start", [&] { fetch.firstHires += 16; }},
        {"a word more", [&] { ++fetch.words; }},
        {"a plane less", [&] { fetch.planes = 7; }},
        {"a narrower window (the words stay)", [&] { hstart += 8; }},
        {"outside the vertical window", [&] { inside = false; }},
        {"inside again with the same words", [&] { inside = true; }},
        {"no planes", [&] { fetch.planes = 0; }},
        {"planes again", [&] { fetch.planes = 8; }},
    };
    std::vector<uint8_t> raw(kWidth, 0xEE);
    Denise::RawSource source;
    Denise::LineLayers layers, wholeLayers;
    Denise::WideSprites wide, wholeWide;
    int redrawn = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        const std::vector<uint8_t> before = raw;
        denise.RenderLineAga(fetch, inside, hstart, hstop, raw.data(), layers, wide, &source);
        redrawn += raw != before;
        std::vector<uint8_t> whole(kWidth, 0x77);
        denise.RenderLineAga(fetch, inside, hstart, hstop, whole.data(), wholeLayers, wholeWide);
        const auto differs = std::mismatch(raw.begin(), raw.end(), whole.begin());
        EXPECT_TRUE(differs.first == raw.end()) << "pixel " << differs.first - raw.begin() << " holds "
                                                << int(*differs.first) << ", drawn whole " << int(*differs.second);
    }
    EXPECT_GT(redrawn, 15);  // the steps change the line's bytes
}

TEST(ComposeReferenceTest, TheFrameAfterALoadShowsTheWordsItFetchesNotTheLinesDrawnBeforeTheLoad)
{
    // One lores plane from $20000, its pointer set by the copper each frame, so that every frame shows
    // what that memory holds. A state taken over one pattern is loaded after another has been shown,
    // and the other pattern written again: the next frame must show it, as the frames that showed it
    // before the load did.
    using vsl::builtin::Machine;
    auto shadow = std::make_unique<vsl::builtin::CustomStorageEntry[]>(vsl::builtin::kCustomRegisterCount);
    Machine machine(vsl::builtin::MachineConfig{}, shadow.get());
    for (int i = 0; i < 50; ++i) machine.RunFrame();  // the machine's own boot ROM sets the chips up
    uint8_t* chip = machine.ChipBank().host;
    auto putWord = [&](uint32_t address, uint16_t value) {
        chip[address] = static_cast<uint8_t>(value >> 8);
        chip[address + 1] = static_cast<uint8_t>(value);
    };
    auto fillPlane = [&](uint16_t pattern) {
        for (uint32_t address = 0x20000; address < 0x20000 + 40 * 256; address += 2) putWord(address, pattern);
    };
    const uint16_t copperList[] = {0x00E0, 0x0002, 0x00E2, 0x0000, 0xFFFF, 0xFFFE};
    for (size_t i = 0; i < std::size(copperList); ++i) putWord(0x10000 + static_cast<uint32_t>(i) * 2, copperList[i]);
    fillPlane(0xF0F0);
    for (const auto& [reg, value] : std::vector<std::pair<uint32_t, uint16_t>>{{0x080, 0x0001},
                                                                               {0x082, 0x0000},
                                                                               {0x08E, 0x2C81},
                                                                               {0x090, 0x2CC1},
                                                                               {0x092, 0x0038},
                                                                               {0x094, 0x00D0},
                                                                               {0x100, 0x1200},
                                                                               {0x108, 0x0000},
                                                                               {0x180, 0x0000},
                                                                               {0x182, 0x0FFF},
                                                                               {0x096, 0x8380}}) {
        machine.WriteCustom(Machine::kCustomBase + reg, value);
    }
    const size_t pixels = static_cast<size_t>(Machine::kPictureWidth) * Machine::kPictureHeight;
    auto picture = [&] { return std::vector<uint32_t>(machine.Picture(), machine.Picture() + pixels); };
    for (int i = 0; i < 3; ++i) machine.RunFrame();
    const std::vector<uint32_t> first = picture();
    std::vector<uint8_t> state;
    vsl::builtin::MachineState::Save(machine, "test core", state);

    fillPlane(0x0FF0);
    for (int i = 0; i < 3; ++i) machine.RunFrame();
    const std::vector<uint32_t> second = picture();
    ASSERT_NE(first, second) << "the two patterns look alike";

    std::string error;
    ASSERT_TRUE(vsl::builtin::MachineState::Load(machine, "test core", state.data(), state.size(), error)) << error;
    fillPlane(0x0FF0);
    machine.RunFrame();
    EXPECT_TRUE(picture() == second) << "the frame after the load shows something else than the pattern it fetched";
}

// The clock the frames in progress change by, which a kept state's partial load trusts: each
// compositor's ticks rise, no two compositors (a copy among them, across many of the runs of ticks
// they reserve) hand out one tick, a compositor made later reads every line changed since any clock
// read before it, and a line untouched since a reading stays unchanged while the others move on.
TEST(ComposeReferenceTest, ChangeClocksOfCompositorsRiseAndNeverShareATick)
{
    constexpr int kTouches = 20000;  // several of any run of ticks reserved at once
    auto a = std::make_unique<Compositor>();
    for (int i = 0; i < 100; ++i) a->Raw(i % Compositor::kLines);
    const uint64_t beforeCopy = a->BuildingClock();
    auto b = std::make_unique<Compositor>(*a);
    a->Raw(40);
    const uint64_t aRead = a->BuildingClock();
    auto c = std::make_unique<Compositor>();
    EXPECT_GT(c->BuildingClock(), aRead) << "a compositor made later ticked below one made before it";
    for (int line : {0, 40, 200}) {
        EXPECT_TRUE(c->BuildingLineChangedSince(line, aRead)) << "line " << line << " of the new compositor";
    }
    EXPECT_FALSE(a->BuildingLineChangedSince(41, aRead));
    EXPECT_TRUE(a->BuildingLineChangedSince(40, beforeCopy));

    struct Walk {
        Compositor* compositor;
        uint64_t last;
    };
    std::array<Walk, 3> walks{{{a.get(), aRead}, {b.get(), beforeCopy}, {c.get(), c->BuildingClock()}}};
    // (b's clock at the copy is a's tick, handed out once.)
    std::vector<uint64_t> ticks = {beforeCopy, aRead, c->BuildingClock()};
    for (int i = 0; i < kTouches; ++i) {
        Walk& walk = walks[static_cast<size_t>(i % 3)];
        // Line 300 is left alone by all three from here on.
        const int line = i % 299;
        if (i % 7 == 0) {
            walk.compositor->Layers(line);
        } else {
            walk.compositor->Raw(line);
        }
        const uint64_t now = walk.compositor->BuildingClock();
        ASSERT_GT(now, walk.last) << "touch " << i << " of compositor " << i % 3;
        ASSERT_TRUE(walk.compositor->BuildingLineChangedSince(line, walk.last)) << "touch " << i;
        walk.last = now;
        ticks.push_back(now);
    }
    std::sort(ticks.begin(), ticks.end());
    EXPECT_EQ(std::adjacent_find(ticks.begin(), ticks.end()), ticks.end()) << "two touches took one tick";
    EXPECT_FALSE(a->BuildingLineChangedSince(300, aRead));
    EXPECT_FALSE(b->BuildingLineChangedSince(300, beforeCopy));
}

}  // namespace
