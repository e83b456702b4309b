// Lisa, the AGA display chip, as a program reaches it through the custom registers of a machine with
// each chip set: the colour a pair of writes (high nibbles, then the low ones with BPLCON3's LOCT)
// leaves in the picture, the colour table read back with BPLCON2's RDRAM (and kept from writes while
// it is set), LISAID, and a save state that carries the 256 colours and BPLCON3/4 into a fresh
// machine, which an original machine refuses and is left as it was (and the other way round). The pictures themselves are
// judged against fs-uae's A1200 in ArosPeerTest.

#include "amigacore/Machine.h"
#include "amigacore/chips/denise/Compositor.h"
#include "amigacore/state/MachineState.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace vsl::builtin;

constexpr uint32_t kCustom = 0xDFF000;
constexpr uint32_t kBplcon2 = 0x104, kBplcon3 = 0x106, kBplcon4 = 0x10C, kColour = 0x180, kLisaId = 0x07C;
constexpr uint32_t kBplcon0 = 0x100, kBplcon1 = 0x102, kClxcon = 0x098, kClxcon2 = 0x10E, kFmode = 0x1FC;

struct TestMachine {
    explicit TestMachine(Chipset chipset)
    {
        MachineConfig config;
        config.chipset = chipset;
        shadow = std::make_unique<CustomStorageEntry[]>(kCustomRegisterCount);
        machine = std::make_unique<Machine>(config, shadow.get());
        machine->RunFrame();
    }
    void Write(uint32_t offset, uint16_t value) { machine->WriteCustom(kCustom + offset, value); }
    uint16_t Read(uint32_t offset) { return machine->ReadCustom(kCustom + offset); }
    // The picture's top left pixel: border, in colour 0.
    uint32_t Border()
    {
        machine->RunFrame();
        return machine->Picture()[0] & 0xFFFFFF;
    }
    // The value of a field of the chip's listing; -1 when it has none of that name.
    int64_t Field(const char* chip, const std::string& name)
    {
        for (const ChipField& f : machine->DescribeChip(chip))
            if (f.name == name) return static_cast<int64_t>(f.value);
        return -1;
    }
    std::vector<uint8_t> State()
    {
        std::vector<uint8_t> state;
        MachineState::Save(*machine, "test", state);
        return state;
    }
    std::unique_ptr<CustomStorageEntry[]> shadow;
    std::unique_ptr<Machine> machine;
};

TEST(Lisa, ColourWritesReadBackAndIdFollowTheChipSet)
{
    struct Case {
        Chipset chipset;
        uint32_t border;     // after $123, then $456 with LOCT set
        uint16_t id;         // $DFF07C
        uint16_t high, low;  // COLOR00 read with RDRAM, without and with LOCT
    };
    const Case cases[] = {
        // The original and enhanced chips have one 12-bit colour: the second write replaces the first,
        // and the colour table does not read back.
        {Chipset::Ocs, 0x445566, 0xFFFF, 0, 0},
        {Chipset::Ecs, 0x445566, 0xFFFC, 0, 0},
        {Chipset::Aga, 0x142536, 0x00F8, 0x123, 0x456},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.chipset));
        TestMachine t(c.chipset);
        t.Write(kBplcon3, 0x0C00);
        t.Write(kColour, 0x123);
        t.Write(kBplcon3, 0x0E00);
        t.Write(kColour, 0x456);
        t.Write(kBplcon3, 0x0C00);
        EXPECT_EQ(t.Border(), c.border);
        EXPECT_EQ(t.Read(kLisaId), c.id);
        t.Write(kBplcon2, 0x0100);
        EXPECT_EQ(t.Read(kColour), c.high);
        t.Write(kBplcon3, 0x0E00);
        EXPECT_EQ(t.Read(kColour), c.low);
        if (c.chipset != Chipset::Aga) continue;
        // While RDRAM is set a write leaves the table alone.
        t.Write(kBplcon3, 0x0C00);
        t.Write(kColour, 0xFFF);
        EXPECT_EQ(t.Read(kColour), 0x123);
        t.Write(kBplcon2, 0x0000);
        EXPECT_EQ(t.Border(), 0x142536);
    }
}

// Each bank of 32 reaches its own registers; the same register number in another bank is another colour.
TEST(Lisa, BanksReachAllTwoHundredAndFiftySixRegisters)
{
    TestMachine t(Chipset::Aga);
    for (int bank = 0; bank < 8; ++bank) {
        t.Write(kBplcon3, static_cast<uint16_t>(bank << 13));
        for (int reg = 0; reg < 32; ++reg) t.Write(kColour + 2 * reg, static_cast<uint16_t>(bank * 32 + reg));
    }
    t.Write(kBplcon2, 0x0100);
    for (int bank = 0; bank < 8; ++bank) {
        t.Write(kBplcon3, static_cast<uint16_t>(bank << 13));
        for (int reg = 0; reg < 32; ++reg)
            ASSERT_EQ(t.Read(kColour + 2 * reg), bank * 32 + reg) << "bank " << bank << " register " << reg;
    }
}

// A state of Lisa's machine holds its 256 colours, BPLCON3 and BPLCON4: a fresh machine that loads it
// reads them back and shows the same picture, and saves the same bytes. An original machine refuses
// it with a sentence and keeps its own state, and Lisa's machine refuses the original one's.
TEST(Lisa, StatesCarryTheColoursAndAreRefusedByTheOriginalChips)
{
    TestMachine saved(Chipset::Aga);
    for (int bank = 0; bank < 8; ++bank) {
        saved.Write(kBplcon3, static_cast<uint16_t>(bank << 13 | 0x0200));
        for (int reg = 0; reg < 32; ++reg) saved.Write(kColour + 2 * reg, static_cast<uint16_t>(0xFFF - reg));
    }
    saved.Write(kBplcon3, 0xA200);
    saved.Write(kBplcon4, 0x5A37);
    const uint32_t border = saved.Border();
    const std::vector<uint8_t> state = saved.State();

    TestMachine fresh(Chipset::Aga);
    ASSERT_NE(fresh.State(), state);
    std::string error;
    ASSERT_TRUE(MachineState::Load(*fresh.machine, "test", state.data(), state.size(), error)) << error;
    fresh.machine->Redraw();
    EXPECT_EQ(fresh.machine->Picture()[0] & 0xFFFFFF, border);
    EXPECT_EQ(fresh.State(), state);
    EXPECT_EQ(fresh.Field("Denise", "BPLCON3"), 0xA200);
    EXPECT_EQ(fresh.Field("Denise", "BPLCON4"), 0x5A37);
    fresh.Write(kBplcon2, 0x0100);
    for (int bank = 0; bank < 8; ++bank) {
        fresh.Write(kBplcon3, static_cast<uint16_t>(bank << 13 | 0x0200));
        for (int reg = 0; reg < 32; ++reg) ASSERT_EQ(fresh.Read(kColour + 2 * reg), 0xFFF - reg);
    }

    TestMachine original(Chipset::Ocs);
    const std::vector<uint8_t> before = original.State();
    EXPECT_FALSE(MachineState::Load(*original.machine, "test", state.data(), state.size(), error));
    EXPECT_NE(error.find("other chips"), std::string::npos) << error;
    EXPECT_EQ(original.State(), before);
    // Nor does Lisa's machine take the original chips' state.
    const std::vector<uint8_t> lisa = fresh.State();
    error.clear();
    EXPECT_FALSE(MachineState::Load(*fresh.machine, "test", before.data(), before.size(), error));
    EXPECT_NE(error.find("other chips"), std::string::npos) << error;
    EXPECT_EQ(fresh.State(), lisa);
}

// Where one line of a single plane shows its first set pixel under BPLCON1's scroll bits and the
// fetch width: a lores line moves by picture pixels (a lores pixel is two, the half-pixel bit of
// the first playfield one, its quarter-pixel bit nothing, the second playfield's bits nothing on
// plane 1), its 16- and 32-pixel bits only as far as the fetch reaches; a super-hires line moves a
// super-hires pixel at a time, a picture pixel showing the first of its two.
TEST(Lisa, ScrollBitsMoveAPlaneAsFarAsItsFetchReaches)
{
    struct Case {
        uint16_t bplcon0, bplcon1, fmode;
        int column;  // the first lit picture column of the line
    };
    // The window's left edge, lores position $81, is picture column 74; the fetch from DDFSTRT $38
    // puts the lores line's first word there and the super-hires line's fourth.
    const Case cases[] = {
        {0x1200, 0x0000, 0, 74}, {0x1200, 0x0001, 0, 76},  {0x1200, 0x0100, 0, 74},  {0x1200, 0x0200, 0, 75},
        {0x1200, 0x0300, 0, 75}, {0x1200, 0x2010, 0, 74},  {0x1200, 0x0400, 0, 74},  {0x1200, 0x0400, 1, 106},
        {0x1200, 0x0800, 1, 74}, {0x1200, 0x0C00, 3, 170}, {0x1200, 0x0C0F, 3, 200}, {0x1241, 0x0000, 0, 74},
        {0x1241, 0x0100, 0, 75}, {0x1241, 0x0300, 0, 76},  {0x1241, 0x0001, 0, 76},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.bplcon0 << " " << c.bplcon1 << " " << c.fmode);
        TestMachine t(Chipset::Aga);
        constexpr uint32_t kPlane = 0x10000;
        const bool shres = c.bplcon0 & 0x0040;
        // Two pixels set (super-hires) or one, in the word the window starts with.
        uint8_t* plane = t.machine->HostByte(kPlane);
        ASSERT_NE(plane, nullptr);
        plane[shres ? 6 : 0] = shres ? 0xC0 : 0x80;
        t.Write(0x08E, 0x2C81);
        t.Write(0x090, 0x2CC1);
        t.Write(0x092, 0x0038);
        t.Write(0x094, 0x00D0);
        t.Write(0x0E0, 0x0001);
        t.Write(0x0E2, 0x0000);
        // Every line shows the same words: the modulo takes back what the line fetched (lores from
        // $38 to $D0: 20 words, 22 with the 32-bit fetch, 24 with the 64-bit one; super-hires 80).
        static constexpr int kLoresBytes[4] = {40, 44, 44, 48};
        t.Write(0x108, static_cast<uint16_t>(-(shres ? 160 : kLoresBytes[c.fmode & 3])));
        t.Write(kFmode, c.fmode);
        t.Write(kBplcon1, c.bplcon1);
        t.Write(kColour + 2, 0x0FFF);
        t.Write(kBplcon0, c.bplcon0);
        t.Write(0x096, 0x8300);
        t.machine->RunFrame();
        t.machine->RunFrame();
        const uint32_t* row = t.machine->Picture() + static_cast<size_t>((0x40 - 26) * 2) * Machine::kPictureWidth;
        int column = -1;
        for (int x = 0; x < Machine::kPictureWidth && column < 0; ++x)
            if ((row[x] & 0xFFFFFF) == 0xFFFFFF) column = x;
        EXPECT_EQ(column, c.column);
    }
}

// CLXCON2 is Lisa's: kept and listed there, cleared by a write of CLXCON; the original and enhanced
// Denise have no such register, and a write there leaves their chip as it was.
TEST(Lisa, ClxconTwoIsLisasAndAWriteOfClxconClearsIt)
{
    for (Chipset chipset : {Chipset::Ocs, Chipset::Ecs, Chipset::Aga}) {
        SCOPED_TRACE(static_cast<int>(chipset));
        TestMachine t(chipset);
        const std::vector<ChipField> before = t.machine->DescribeChip("Denise");
        t.Write(kClxcon2, 0xFFFF);
        if (chipset != Chipset::Aga) {
            EXPECT_EQ(t.Field("Denise", "CLXCON2"), -1);
            const std::vector<ChipField> after = t.machine->DescribeChip("Denise");
            ASSERT_EQ(after.size(), before.size());
            for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i].value, before[i].value) << after[i].name;
            continue;
        }
        EXPECT_EQ(t.Field("Denise", "CLXCON2"), 0x00C3);  // ENBP7, ENBP8, MVBP7, MVBP8
        t.Write(kClxcon, 0x0041);
        EXPECT_EQ(t.Field("Denise", "CLXCON2"), 0);
        EXPECT_EQ(t.Field("Denise", "CLXCON"), 0x0041);
    }
}

// The copper list of the next test's frames, with what a step changes: the palette it loads through
// every bank of BPLCON3 (high nibbles, then the low ones with LOCT), BPLCON4 (the planes' colour xor
// and the sprites' colour bank), a colour written mid-screen and where, BPLCON3's border blank, and
// hold-and-modify below.
struct CopperFrame {
    uint16_t bankColour = 0x123;  // mixed into every register's colour
    uint16_t lowNibble = 0x0;     // mixed into one register's low nibbles (bank 5, register 9)
    uint16_t spriteBanks = 0x0011;
    uint16_t xorAtMiddle = 0x5A00;
    uint16_t midColour = 0x0F80;
    int midLine = 0x60;
    int colourLines = 0;      // lines from $82 on (up to 30) where the copper writes bank 0's colours 40 times
    uint16_t lineColour = 0;  // mixed into those colours
    bool borderBlank = false;
    uint16_t bplcon0 = 0x0211;  // eight planes, ECSENA
};

std::vector<uint16_t> CopperList(const CopperFrame& f, uint32_t planes, uint32_t sprite, uint32_t nullSprite)
{
    std::vector<uint16_t> list;
    auto move = [&](uint32_t offset, uint32_t value) {
        list.push_back(static_cast<uint16_t>(offset));
        list.push_back(static_cast<uint16_t>(value));
    };
    auto wait = [&](int line) {
        list.push_back(static_cast<uint16_t>((line & 0xFF) << 8 | 0x01));
        list.push_back(0xFFFE);
    };
    const uint16_t blank = f.borderBlank ? 0x0020 : 0x0000;
    move(kBplcon0, f.bplcon0);
    move(kBplcon4, static_cast<uint32_t>(f.spriteBanks));
    move(0x08E, 0x2C81);
    move(0x090, 0x2CC1);
    move(0x092, 0x0038);
    move(0x094, 0x00D0);
    move(0x108, 0);
    move(0x10A, 0);
    move(kFmode, 0);
    for (uint32_t p = 0; p < 8; ++p) {
        move(0x0E0 + 4 * p, (planes + p * 0x2000) >> 16);
        move(0x0E2 + 4 * p, (planes + p * 0x2000) & 0xFFFF);
    }
    for (uint32_t s = 0; s < 8; ++s) {
        const uint32_t at = s == 0 ? sprite : nullSprite;
        move(0x120 + 4 * s, at >> 16);
        move(0x122 + 4 * s, at & 0xFFFF);
    }
    for (int bank = 0; bank < 8; ++bank) {
        for (const bool low : {false, true}) {
            move(kBplcon3, static_cast<uint32_t>(bank << 13 | (low ? 0x0200 : 0) | blank));
            for (int reg = 0; reg < 32; ++reg) {
                uint16_t colour = static_cast<uint16_t>((bank * 0x111 + reg * 0x35 + (low ? 0x777 : 0)) ^ f.bankColour);
                if (low && bank == 5 && reg == 9) colour ^= f.lowNibble;
                move(kColour + 2 * static_cast<uint32_t>(reg), colour & 0xFFF);
            }
        }
    }
    move(kBplcon3, 0x0C00u | blank);
    wait(f.midLine);
    move(kBplcon3, 0x4C00u | blank);  // bank 2
    move(kColour + 10, f.midColour);
    move(kBplcon3, 0x0C00u | blank);
    wait(0x80);
    move(kBplcon4, static_cast<uint32_t>(f.xorAtMiddle | f.spriteBanks));
    for (int line = 0; line < f.colourLines; ++line) {
        wait(0x82 + line);
        for (uint32_t n = 0; n < 40; ++n)
            move(kColour + 2 * (n % 32), (static_cast<uint32_t>(line) * 0x21 + n * 0x113) ^ f.lineColour);
    }
    wait(0xA0);
    move(kBplcon4, static_cast<uint32_t>(f.spriteBanks));
    wait(0xB0);
    move(kBplcon0, 0x0A11);  // HAM8
    list.push_back(0xFFFF);
    list.push_back(0xFFFE);
    return list;
}

// Lisa's frames are composed into the machine's picture again only where a row's making changed:
// frame after frame, the copper changing the palette (in every bank, high and low nibbles), BPLCON4,
// a colour mid-screen and where it is written, the border blank, the sprite moving and changing, and
// bitplane values changing in a few places (in eight planes and in extra half-brite, on lines with and
// without the sprite), the picture equals the one a fresh machine composes whole from the same frame
// (loaded from a state of it).
TEST(Lisa, PicturesComposedAgainFromChangedRowsEqualPicturesComposedWhole)
{
    TestMachine t(Chipset::Aga);
    constexpr uint32_t kPlanes = 0x10000, kCopper = 0x30000, kSprite = 0x38000, kNullSprite = 0x38800;
    auto poke = [&](uint32_t address, uint16_t word) {
        uint8_t* at = t.machine->HostByte(address);
        ASSERT_NE(at, nullptr);
        at[0] = static_cast<uint8_t>(word >> 8);
        at[1] = static_cast<uint8_t>(word);
    };
    // Eight planes of 40 bytes by 200 lines, seeded noise.
    uint32_t seed = 20270102;
    for (uint32_t i = 0; i < 8 * 0x2000; i += 2) {
        seed = seed * 1664525u + 1013904223u;
        poke(kPlanes + i, static_cast<uint16_t>(seed >> 16));
    }
    poke(kNullSprite, 0);
    poke(kNullSprite + 2, 0);
    auto sprite = [&](int hstart, uint16_t pattern) {
        constexpr int kTop = 0x50, kBottom = 0x70;
        poke(kSprite, static_cast<uint16_t>(kTop << 8 | ((hstart >> 1) & 0xFF)));
        poke(kSprite + 2, static_cast<uint16_t>(kBottom << 8 | (hstart & 1)));
        for (int line = 0; line < kBottom - kTop; ++line) {
            poke(kSprite + 4 + 4 * static_cast<uint32_t>(line), static_cast<uint16_t>(pattern ^ (line * 0x0101)));
            poke(kSprite + 6 + 4 * static_cast<uint32_t>(line), static_cast<uint16_t>(~pattern + line));
        }
        poke(kSprite + 4 + 4 * (kBottom - kTop), 0);
        poke(kSprite + 6 + 4 * (kBottom - kTop), 0);
    };
    CopperFrame frame;
    int hstart = 0x90;
    uint16_t pattern = 0xF0F0;
    auto load = [&] {
        const std::vector<uint16_t> list = CopperList(frame, kPlanes, kSprite, kNullSprite);
        for (size_t i = 0; i < list.size(); ++i) poke(kCopper + 2 * static_cast<uint32_t>(i), list[i]);
        sprite(hstart, pattern);
    };
    load();
    t.Write(0x080, kCopper >> 16);
    t.Write(0x082, kCopper & 0xFFFF);
    t.Write(0x088, 0);
    t.Write(0x096, 0x83A0);  // DMA: bitplanes, copper, sprites
    t.machine->RunFrame();

    struct Step {
        const char* name;
        std::function<void()> change;
        bool shows = true;  // whether the picture differs from the last one
    };
    const std::vector<Step> steps = {
        {"the first frame", [] {}, true},
        {"the same frame again", [] {}, false},
        {"every colour of every bank", [&] { frame.bankColour = 0x0456; }},
        {"one register's low nibbles", [&] { frame.lowNibble = 0x0505; }},
        {"BPLCON4's colour xor in the middle", [&] { frame.xorAtMiddle = 0xA500; }},
        {"the sprites' colour bank", [&] { frame.spriteBanks = 0x0077; }},
        {"the sprite moved", [&] { hstart += 9; }},
        {"the sprite's data", [&] { pattern = 0x3C3C; }},
        {"a colour written mid-screen", [&] { frame.midColour = 0x00FF; }},
        {"that write two lines lower", [&] { frame.midLine += 2; }},
        // A palette the frames walked before, by the same write: the compositor may know its version.
        {"the mid-screen colour as it first was", [&] { frame.midColour = 0x0F80; }},
        {"and as it was since", [&] { frame.midColour = 0x00FF; }},
        // More writes than the compositor looks versions up for: each frame's palettes are new.
        {"forty colour writes on each of thirty lines", [&] { frame.colourLines = 30; }},
        {"those writes again", [] {}, false},
        {"those colours changed", [&] { frame.lineColour = 0x0707; }},
        {"no colours written down the screen", [&] { frame.colourLines = 0; }},
        {"one byte of plane 7 on one line", [&] { poke(kPlanes + 6 * 0x2000 + 100 * 40 + 12, 0x1234); }},
        {"the border blanked", [&] { frame.borderBlank = true; }},
        {"nothing changed", [] {}, false},
        {"the border shown again", [&] { frame.borderBlank = false; }},
        {"six planes in extra half-brite", [&] { frame.bplcon0 = 0x6201; }},
        {"plane 6's half-brite bits on one line", [&] { poke(kPlanes + 5 * 0x2000 + 90 * 40 + 20, 0xF00F); }},
        {"plane 1 on a line the sprite is on", [&] { poke(kPlanes + 40 * 40 + 16, 0x5AA5); }},
        {"a plane no longer shown", [&] { poke(kPlanes + 7 * 0x2000 + 180 * 40 + 20, 0xFFFF); }, false},
        {"eight planes again", [&] { frame.bplcon0 = 0x0211; }},
    };
    const size_t pixels = static_cast<size_t>(Machine::kPictureWidth) * Machine::kPictureHeight;
    std::vector<uint32_t> last;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        load();
        t.machine->RunFrame();
        const std::vector<uint32_t> picture(t.machine->Picture(), t.machine->Picture() + pixels);
        TestMachine whole(Chipset::Aga);
        std::string error;
        const std::vector<uint8_t> state = t.State();
        ASSERT_TRUE(MachineState::Load(*whole.machine, "test", state.data(), state.size(), error)) << error;
        whole.machine->Redraw();
        const uint32_t* expected = whole.machine->Picture();
        size_t wrong = 0;
        for (size_t i = 0; i < pixels; ++i) {
            if ((picture[i] & 0xFFFFFF) == (expected[i] & 0xFFFFFF)) continue;
            if (++wrong <= 3) {
                ADD_FAILURE() << "row " << i / Machine::kPictureWidth << " x " << i % Machine::kPictureWidth
                              << " shows " << std::hex << picture[i] << ", composed whole " << expected[i];
            }
        }
        EXPECT_EQ(wrong, 0u);
        if (!last.empty()) {
            EXPECT_EQ(picture != last, step.shows);
        }
        last = picture;
    }
}

// One of Lisa's lines without sprites or colour writes, pixel by pixel as the chips' rules say: the
// border (black when BRDRBLNK blanks it) outside the window and on a line of no planes with ECSENA; in
// the window the planes' value with BPLCON4's BPLAM xored in, as a register, in extra half-brite the
// sixth bit halving register (value & 31), in dual playfield the front playfield's register (the second
// moved by BPLCON3's PF2OF) where it has a pixel, else the back one's.
void ReferenceAgaLine(const Denise::LineLayers& layers, const uint8_t* raw,
                      const std::array<uint32_t, Denise::kAgaColours>& palette, uint32_t* out)
{
    const bool ecs = layers.bplcon0 & 1;
    const uint32_t border = ecs && (layers.bplcon3 & 0x0020) ? 0 : palette[0];
    for (int x = 0; x < Denise::kWidth; ++x) out[x] = border;
    if (!layers.inside || (ecs && layers.planes == 0)) return;
    const int xorMask = layers.bplcon4 >> 8;
    const bool dual = layers.bplcon0 & 0x0400;
    const bool halfBrite = !dual && layers.planes == 6 && !(layers.bplcon2 & 0x0200);
    for (int x = layers.from; x < layers.to; ++x) {
        const int value = raw[x] & ((1 << layers.planes) - 1);
        int index = value;
        if (dual) {
            int one = 0, two = 0;
            for (int bit = 0; bit < 4; ++bit) {
                one |= ((value >> (2 * bit)) & 1) << bit;
                two |= ((value >> (2 * bit + 1)) & 1) << bit;
            }
            static constexpr int kOffset[8] = {0, 2, 4, 8, 16, 32, 64, 128};
            const int second = two ? (two + kOffset[(layers.bplcon3 >> 10) & 7]) & 255 : 0;
            const bool secondFirst = layers.bplcon2 & 0x40;
            const int front = secondFirst ? second : one, back = secondFirst ? one : second;
            index = (secondFirst ? two : one) ? front : back;
        }
        index ^= xorMask;
        if (halfBrite && (index & 0x20)) {
            out[x] = (palette[index & 31] >> 1) & 0x7F7F7F;
        } else {
            out[x] = palette[halfBrite ? index & 31 : index & 255];
        }
    }
}

// Lisa's frames of lines without sprites or colour writes, in every kind of line (eight planes, extra
// half-brite and with KILLEHB, dual playfield both ways round with PF2OF, BPLAM, the border blanked,
// ECSENA with no planes, outside the window), equal the pixel-by-pixel reference when composed whole,
// and again when a few of their bitplane values change and only those pixels are written again.
TEST(Lisa, LinesOfOneColourPerValueComposeAsThePixelByPixelReference)
{
    std::mt19937 random(20270103);
    auto pick = [&](int limit) { return static_cast<int>(random() % static_cast<unsigned>(limit)); };
    std::array<uint32_t, Denise::kAgaColours> palette{};
    for (uint32_t& colour : palette) colour = random() & 0xFFFFFF;
    struct Kind {
        uint16_t bplcon0, bplcon2, bplcon3;
        int planes;
    };
    const Kind kinds[] = {
        {0x0211, 0x0000, 0x0000, 8}, {0x6201, 0x0000, 0x0000, 6}, {0x6201, 0x0200, 0x0000, 6},
        {0x0611, 0x0000, 0x0C00, 8}, {0x0611, 0x0040, 0x1400, 8}, {0x4601, 0x0040, 0x0800, 4},
        {0x3201, 0x0000, 0x0020, 3}, {0x0201, 0x0000, 0x0020, 0}, {0x0201, 0x0000, 0x0000, 0},
    };
    std::vector<Denise::LineLayers> layers(Compositor::kLines);
    std::vector<std::vector<uint8_t>> raw(Compositor::kLines, std::vector<uint8_t>(Denise::kWidth));
    for (int line = 0; line < Compositor::kLines; ++line) {
        const Kind& kind = kinds[line % std::size(kinds)];
        Denise::LineLayers& l = layers[static_cast<size_t>(line)];
        l.inside = line % 11 != 0;
        l.from = static_cast<int16_t>(pick(200));
        l.to = static_cast<int16_t>(l.from + pick(Denise::kWidth - l.from + 1));
        l.bplcon0 = kind.bplcon0;
        l.bplcon2 = kind.bplcon2;
        l.bplcon3 = kind.bplcon3;
        l.bplcon4 = static_cast<uint16_t>(line % 3 == 0 ? pick(256) << 8 : 0);
        l.planes = static_cast<uint8_t>(kind.planes);
        for (uint8_t& value : raw[static_cast<size_t>(line)]) value = static_cast<uint8_t>(pick(256));
    }
    Compositor compositor;
    compositor.SetAga(true);
    const size_t pixels = static_cast<size_t>(Compositor::kWidth) * Compositor::kHeight;
    std::vector<uint32_t> picture(pixels, 0xDEADBEEF), expected(pixels, 0xDEADBEEF);
    for (const char* step : {"composed whole", "a few values changed", "the same frame again"}) {
        SCOPED_TRACE(step);
        if (std::string(step) == "a few values changed") {
            for (int n = 0; n < 400; ++n) {
                raw[static_cast<size_t>(pick(Compositor::kLines))][static_cast<size_t>(pick(Denise::kWidth))] ^=
                    static_cast<uint8_t>(1 + pick(255));
            }
        }
        compositor.StartFrameAga(palette);
        for (int line = 0; line < Compositor::kLines; ++line) {
            std::copy(raw[static_cast<size_t>(line)].begin(), raw[static_cast<size_t>(line)].end(),
                      compositor.Raw(line));
            compositor.Layers(line) = layers[static_cast<size_t>(line)];
        }
        compositor.FinishFrame(false, true);
        compositor.Compose(picture.data());
        for (int line = Compositor::kFirstLine; line < Compositor::kLines; ++line) {
            const size_t row = static_cast<size_t>(line - Compositor::kFirstLine) * 2;
            if (row >= static_cast<size_t>(Compositor::kHeight)) break;
            ReferenceAgaLine(layers[static_cast<size_t>(line)], raw[static_cast<size_t>(line)].data(), palette,
                             &expected[row * Denise::kWidth]);
            std::copy_n(&expected[row * Denise::kWidth], Denise::kWidth, &expected[(row + 1) * Denise::kWidth]);
        }
        size_t wrong = 0;
        for (size_t i = 0; i < pixels; ++i) {
            if (picture[i] == expected[i]) continue;
            if (++wrong <= 3) {
                const size_t row = i / Denise::kWidth;
                ADD_FAILURE() << "line " << row / 2 + Compositor::kFirstLine << " (kind "
                              << (row / 2 + Compositor::kFirstLine) % std::size(kinds) << ") x " << i % Denise::kWidth
                              << " shows " << std::hex << picture[i] << ", the reference " << expected[i];
            }
        }
        EXPECT_EQ(wrong, 0u);
    }
}

}  // namespace
