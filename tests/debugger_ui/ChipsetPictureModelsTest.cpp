// What the Sprites, Bitplanes, Display and Audio Channels windows compute, driven without a frame:
// sprite instances walked from made-up chip memory and pointer writes, the bitplane pictures' colours,
// the display window geometry from its registers, note names of Paula periods, and mute and solo.

#include "core/debug/PaulaPeriodToNote.h"
#include "ui/debugger/AudioChannelMask.h"
#include "ui/debugger/BeamPosition.h"
#include "ui/debugger/BitplanesModel.h"
#include "ui/debugger/DisplayGeometry.h"
#include "ui/debugger/MemoryMapGuesses.h"
#include "ui/debugger/SpriteAnalysis.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using vsl::AmigaEmulator;
using vsl::ui::SpriteAnalysis;

TEST(PaulaPeriodToNote, PeriodsAreNamedAsTrackersNameThem)
{
    struct Case {
        uint16_t period;
        const char* note;
        int cents;
    };
    const Case cases[] = {{856, "C-1", 0}, {453, "B-1", 2}, {907, "B-0", 0},  {1000, "A-0", 31},
                          {2, "A-9", 0},   {0, "--", 0},    {1, "--", 0},     {428, "C-2", 0},
                          {404, "C#2", 0}, {113, "B-3", 0}, {1712, "C-0", 0}, {3424, "C--1", 0}};
    for (const Case& c : cases) {
        int cents = 99;
        EXPECT_EQ(vsl::core::PaulaPeriodToNote(c.period, &cents), c.note) << c.period;
        if (c.period == 907 || c.period == 2 || c.period == 404 || c.period == 113) continue;
        EXPECT_EQ(cents, c.cents) << c.period;
    }
    int cents = 0;
    vsl::core::PaulaPeriodToNote(907, &cents);
    EXPECT_LE(std::abs(cents), 50);
    EXPECT_EQ(vsl::core::PaulaPeriodToNote(400, nullptr), "C#2");
}

TEST(DisplayGeometry, TheDisplayWindowAndFetchFollowTheirRegisters)
{
    struct Case {
        uint16_t diwstrt, diwstop, ddfstrt, ddfstop, bplcon0;
        int hstart, vstart, hstop, vstop, ddfStart, ddfStop;
        const char* diw;
        const char* ddf;
    };
    const Case cases[] = {
        {0x2C81, 0x2CC1, 0x0038, 0x00D0, 0x1200, 129, 44, 449, 300, 112, 416, "DIW: 320x256 lores", "DDF: 320px"},
        {0x2C81, 0xF4C1, 0x0038, 0x00D0, 0x1200, 129, 44, 449, 244, 112, 416, "DIW: 320x200 lores", "DDF: 320px"},
        {0x2C81, 0x2CC1, 0x003C, 0x00D4, 0x9204, 129, 44, 449, 300, 120, 424, "DIW: 640x512 hires lace", "DDF: 640px"},
        // The hires screen AROS opens: the fetch runs to the end of the block DDFSTOP falls into.
        {0x2C81, 0x2CC1, 0x003C, 0x00D0, 0xA200, 129, 44, 449, 300, 120, 416, "DIW: 640x256 hires", "DDF: 640px"},
        {0x2C81, 0x2CC1, 0x0038, 0x00D0, 0x8241, 129, 44, 449, 300, 112, 416, "DIW: 1280x256 shres", "DDF: 1280px"},
    };
    for (const Case& c : cases) {
        vsl::core::Custom registers{};
        registers.regs[0x08E / 2] = c.diwstrt;
        registers.regs[0x090 / 2] = c.diwstop;
        registers.regs[0x092 / 2] = c.ddfstrt;
        registers.regs[0x094 / 2] = c.ddfstop;
        registers.regs[0x100 / 2] = c.bplcon0;
        const auto g = vsl::ui::DisplayGeometry::FromRegisters(registers);
        SCOPED_TRACE(c.diw);
        EXPECT_EQ(g.hstart, c.hstart);
        EXPECT_EQ(g.vstart, c.vstart);
        EXPECT_EQ(g.hstop, c.hstop);
        EXPECT_EQ(g.vstop, c.vstop);
        EXPECT_EQ(g.ddfStart, c.ddfStart);
        EXPECT_EQ(g.ddfStop, c.ddfStop);
        EXPECT_EQ(g.DiwLabel(), c.diw);
        EXPECT_EQ(g.DdfLabel(), c.ddf);
    }
}

TEST(AudioChannelMask, MuteAndSoloKeepTheMaskFromBeforeTheSolo)
{
    vsl::ui::AudioChannelMask mask;
    EXPECT_EQ(mask.Mask(), 15);
    mask.Toggle(2);
    EXPECT_EQ(mask.Mask(), 0b1011);
    EXPECT_FALSE(mask.Audible(2));
    mask.Solo(1);
    EXPECT_EQ(mask.Mask(), 0b0010);
    mask.Solo(3);  // switching the solo keeps the mask saved before the first
    EXPECT_EQ(mask.Mask(), 0b1000);
    EXPECT_EQ(mask.SoloVoice(), 3);
    mask.Solo(3);
    EXPECT_EQ(mask.Mask(), 0b1011);
    EXPECT_EQ(mask.SoloVoice(), -1);
    mask.Solo(0);
    mask.Toggle(1);  // a toggle ends the solo without restoring
    EXPECT_EQ(mask.Mask(), 0b0011);
    EXPECT_EQ(mask.SoloVoice(), -1);
    mask.Set(0);
    EXPECT_EQ(mask.Mask(), 0);
    mask.Toggle(7);
    EXPECT_EQ(mask.Mask(), 0);
}

// Chip memory of 64 KiB from 0 holding words placed by the test.
struct ChipMemory {
    std::vector<uint8_t> bytes = std::vector<uint8_t>(0x10000, 0);
    std::vector<AmigaEmulator::MemoryRegion> Regions()
    {
        AmigaEmulator::MemoryRegion region;
        region.host = bytes.data();
        region.base = 0;
        region.size = static_cast<uint32_t>(bytes.size());
        return {region};
    }
    void Word(uint32_t address, uint16_t value)
    {
        bytes[address] = static_cast<uint8_t>(value >> 8);
        bytes[address + 1] = static_cast<uint8_t>(value);
    }
    // A sprite list entry at address: control words for lines [vstart, vstop) at hstart, then one
    // data pair a line; returns the address after it.
    uint32_t Sprite(uint32_t address, int vstart, int vstop, int hstart, bool attach = false, uint16_t a = 0xFFFF,
                    uint16_t b = 0)
    {
        Word(address, static_cast<uint16_t>(((vstart & 0xFF) << 8) | ((hstart >> 1) & 0xFF)));
        Word(address + 2, static_cast<uint16_t>(((vstop & 0xFF) << 8) | (attach ? 0x80 : 0) | ((vstart >> 8) << 2) |
                                                ((vstop >> 8) << 1) | (hstart & 1)));
        uint32_t at = address + 4;
        for (int line = vstart; line < vstop; ++line, at += 4) {
            Word(at, a);
            Word(at + 2, b);
        }
        return at;
    }
};

AmigaEmulator::SprptEvent Arm(int sprite, int line, uint32_t pointer, uint16_t colour17 = 0)
{
    AmigaEmulator::SprptEvent e;
    e.sprite = static_cast<uint8_t>(sprite);
    e.line = static_cast<uint16_t>(line);
    e.pointer = pointer;
    e.colours[1] = colour17;
    return e;
}

std::string Instances(const SpriteAnalysis& analysis, int channel)
{
    std::string text;
    for (const auto& i : analysis.Sprites()[static_cast<size_t>(channel)].instances)
        text += std::to_string(i.vstart) + "-" + std::to_string(i.vstop) + "@" + std::to_string(i.hstart) + " ";
    return text;
}

TEST(SpriteAnalysis, InstancesAreWalkedFromEachPointerWriteAndStopWhereTheHardwareWould)
{
    ChipMemory memory;
    vsl::core::Custom registers{};
    registers.regs[0x002 / 2] = 0x0220;  // sprite DMA on
    // Channel 0: two re-uses, then a pair going back up the screen, which ends the list.
    uint32_t next = memory.Sprite(0x1000, 0x40, 0x48, 0x90);
    next = memory.Sprite(next, 0x60, 0x62, 0xA1);
    memory.Sprite(next, 0x50, 0x58, 0x90);
    // Channel 1: a list whose second pair starts below line $70, re-armed on line $70 with a new list.
    next = memory.Sprite(0x1400, 0x30, 0x34, 0x80);
    memory.Sprite(next, 0x78, 0x7A, 0x80);
    memory.Sprite(0x1800, 0x90, 0x92, 0x80);
    // Channel 2's list lies right after channel 3's: channel 3's walk stops before it.
    next = memory.Sprite(0x2000, 0x20, 0x22, 0x70);
    memory.Sprite(0x2000 + 12, 0x40, 0x42, 0x70);
    // (0x200C is both channel 3's second pair and channel 2's first)
    registers.regs[0x120 / 2 + 1] = 0x1000;
    registers.regs[0x124 / 2 + 1] = 0x1800;
    registers.regs[0x128 / 2 + 1] = 0x200C;
    registers.regs[0x12C / 2 + 1] = 0x2000;
    const std::vector<AmigaEmulator::SprptEvent> writes = {
        Arm(0, 10, 0x1000, 0x0F00), Arm(1, 10, 0x1400), Arm(1, 0x70, 0x1800), Arm(2, 12, 0x200C), Arm(3, 12, 0x2000)};
    SpriteAnalysis analysis;
    analysis.Decode(registers, writes, {}, memory.Regions());
    EXPECT_EQ(Instances(analysis, 0), "64-72@144 96-98@161 ");
    EXPECT_EQ(Instances(analysis, 1), "48-52@128 144-146@128 ");
    EXPECT_EQ(Instances(analysis, 2), "64-66@112 ");
    EXPECT_EQ(Instances(analysis, 3), "32-34@112 ");
    EXPECT_EQ(analysis.MuxEventCount(), 5);
    // The arm-time colours: channel 0's write carried COLOR17 red; channel 1's carried none.
    const auto& first = analysis.Sprites()[0].instances[0];
    EXPECT_TRUE(first.hasPalette);
    EXPECT_EQ(first.palette[1], SpriteAnalysis::PackColor(0x0F00));
    EXPECT_FALSE(analysis.Sprites()[1].instances[0].hasPalette);
    // The register view of each channel, and the rows in beam order.
    EXPECT_EQ(analysis.Sprites()[0].vstart, 0x40);
    EXPECT_EQ(analysis.Sprites()[0].height, 8);
    EXPECT_TRUE(analysis.Sprites()[0].active);
    std::string order;
    for (const auto& row : analysis.TraceRows()) order += std::to_string(row.sprite);
    EXPECT_EQ(order, "310201");
    // A preview: 16 pixels a line, colour 1 where DATA is set.
    const auto preview = analysis.InstancePreview(0, 1, memory.Regions());
    ASSERT_EQ(preview.size(), 32u);
    EXPECT_EQ(preview[0], 1);
    EXPECT_EQ(preview[15], 1);

    // A core that records no pointer writes: each list is walked from the pointer the registers hold,
    // and still ends where it would go back up the screen.
    analysis.Decode(registers, {}, {}, memory.Regions());
    EXPECT_EQ(analysis.MuxEventCount(), 0);
    EXPECT_EQ(Instances(analysis, 0), "64-72@144 96-98@161 ");
    EXPECT_EQ(Instances(analysis, 1), "144-146@128 ");
    EXPECT_EQ(analysis.Sprites()[0].instances[1].armLine, 0);
    EXPECT_FALSE(analysis.Sprites()[0].instances[1].hasPalette);
}

TEST(SpriteAnalysis, AttachedPairsCopperColoursAndPreviewLimits)
{
    ChipMemory memory;
    vsl::core::Custom registers{};
    registers.regs[0x002 / 2] = 0x0220;
    memory.Sprite(0x1000, 0x64, 0x66, 0x80, false, 0x8000, 0x0000);
    memory.Sprite(0x1100, 0x64, 0x66, 0x80, true, 0x8000, 0x8000);
    memory.Sprite(0x1200, 0x10, 0x10, 0x80);  // height 0
    registers.regs[0x128 / 2 + 1] = 0x1000;   // channel 2, with 3 attached
    registers.regs[0x12C / 2 + 1] = 0x1100;
    registers.regs[0x120 / 2 + 1] = 0x1200;
    registers.regs[0x1A0 / 2 + 5] = 0x0123;  // COLOR21
    // The copper sets COLOR21 on line 100 ($64) and again on line 101: an instance starting on line
    // 100 sees the first.
    AmigaEmulator::CopperExecEvent a, b;
    a.line = 99;
    a.first = 0x01AA;
    a.second = 0x0F0F;
    b.line = 100;
    b.first = 0x01AA;
    b.second = 0x0ABC;
    SpriteAnalysis analysis;
    analysis.Decode(registers, {}, {a, b}, memory.Regions());
    const auto& even = analysis.Sprites()[2];
    const auto& odd = analysis.Sprites()[3];
    EXPECT_TRUE(odd.attached);
    EXPECT_TRUE(even.evenOfPair);
    EXPECT_EQ(even.colorCount, 15);
    EXPECT_EQ(even.colorBase, 16);
    EXPECT_EQ(analysis.MuxEventCount(), 0);
    ASSERT_EQ(even.instances.size(), 1u);
    EXPECT_EQ(even.instances[0].armLine, 0);
    EXPECT_TRUE(even.instances[0].hasPalette);
    EXPECT_EQ(even.instances[0].palette[5], SpriteAnalysis::PackColor(0x0F0F));
    // The pair's preview has 4-bit indices: DATA of both and DATB of the odd one in the first pixel.
    const auto pair = analysis.ChannelPreview(2, memory.Regions());
    ASSERT_EQ(pair.size(), 32u);
    EXPECT_EQ(pair[0], 0b1101);
    EXPECT_TRUE(analysis.ChannelPreview(3, memory.Regions()).empty());
    EXPECT_TRUE(analysis.InstancePreview(3, 0, memory.Regions()).empty());
    EXPECT_TRUE(analysis.ChannelPreview(0, memory.Regions()).empty()) << "height 0";
    // The line picture marks channel 2's lines in its colour.
    const auto histogram = analysis.LineHistogram();
    ASSERT_EQ(histogram.size(), 80u * 320u * 4u);
    const auto at = [&](int x, int y) { return &histogram[static_cast<size_t>((y * 80 + x) * 4)]; };
    EXPECT_EQ(at(20, 100)[0], SpriteAnalysis::kSpriteColors[2] & 0xFF);
    EXPECT_EQ(at(20, 100)[3], 200);
    EXPECT_EQ(at(29, 100)[0], 30);
    EXPECT_EQ(at(20, 102)[0], 30);
}

TEST(BitplanesModel, PictureColoursFollowThePaletteSwitchAndTheDisplayMode)
{
    vsl::core::Custom registers{};
    for (int i = 0; i < 32; ++i)
        registers.regs[0x180 / 2 + static_cast<size_t>(i)] = static_cast<uint16_t>(0x100 * (i % 16) + i);
    registers.regs[0x180 / 2 + 5] = 0x0FFF;
    vsl::ui::BitplanesModel model;
    // Without a snapshot, or with the palette off: grey levels, index 0 black, the last white.
    auto table = model.CompositeTable(3);
    ASSERT_EQ(table.size(), 8u);
    EXPECT_EQ(table[0], 0xFF000000u);
    EXPECT_EQ(table[7], 0xFFFFFFFFu);
    EXPECT_EQ(model.PlaneColour(0), 0xFFFFFFFFu);
    // Extra-half-brite with the palette: index 37 is COLOR05 halved.
    registers.regs[0x100 / 2] = 0x6200;
    registers.regs[0x08E / 2] = 0x2C81;
    registers.regs[0x090 / 2] = 0x2CC1;
    registers.regs[0x092 / 2] = 0x0038;
    registers.regs[0x094 / 2] = 0x00D0;
    model.Decode(registers, {});
    ASSERT_EQ(model.Result().displayMode, vsl::core::BitplaneDisplayMode::Ehb);
    model.applyPalette = true;
    table = model.CompositeTable(6);
    EXPECT_EQ(table[37], 0xFF7F7F7Fu);
    EXPECT_EQ(table[5], 0xFFFFFFFFu);
    // Planes 1-5 take the colour of their own bit, planes 6-8 stay white.
    EXPECT_EQ(model.PlaneColour(2), 0xFF000000u | (4u * 17u) | (4u * 17u << 16) | (0u << 8));
    EXPECT_EQ(model.PlaneColour(5), 0xFFFFFFFFu);
    // HAM: indices 32-63 are grey levels.
    registers.regs[0x100 / 2] = 0x6A00;
    model.Decode(registers, {});
    table = model.CompositeTable(6);
    EXPECT_EQ(table[63], 0xFFFFFFFFu);
    EXPECT_EQ(table[32], 0xFF000000u | 0x818181u);
    // The signature moves with the palette switch, not with what the controls do not decode.
    const uint64_t signature = model.ControlSignature();
    model.applyPalette = false;
    EXPECT_NE(model.ControlSignature(), signature);
}

TEST(BitplanesModel, RowsAreReadAcrossRegionsWithUnmappedBytesZero)
{
    std::vector<uint8_t> low = {0xA5, 0x0F}, high = {0xFF};
    std::vector<AmigaEmulator::MemoryRegion> regions(2);
    regions[0].host = low.data();
    regions[0].base = 0x100;
    regions[0].size = 2;
    regions[1].host = high.data();
    regions[1].base = 0x103;
    regions[1].size = 1;
    std::vector<uint8_t> out(32, 9);
    vsl::ui::BitplanesModel::DecodeRow(0x100, 4, out.data(), regions);
    const std::vector<uint8_t> expected = {1, 0, 1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 1, 1, 1,
                                           0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(out, expected);
}

TEST(BitplanesModel, SettingsAreClampedOnTheWayInAndComeBackAsKept)
{
    vsl::ui::BitplanesModel::Preferences prefs;
    prefs.zoom = 20.0f;
    prefs.manualStride1 = 0;
    prefs.manualStride2 = 99999;
    prefs.manualBplCount = 12;
    prefs.sourceMode = 2;
    prefs.manualPointers[3] = 0x01F000;
    vsl::ui::BitplanesModel model;
    model.ApplyPreferences(prefs);
    EXPECT_EQ(model.zoom, 8.0f);
    EXPECT_EQ(model.options.oddStride, 1);
    EXPECT_EQ(model.options.evenStride, 16384);
    EXPECT_EQ(model.options.planes, 8);
    EXPECT_EQ(model.source, vsl::ui::BitplanesModel::Source::Manual);
    EXPECT_FALSE(model.options.useRegisters);
    const auto kept = model.CurrentPreferences();
    EXPECT_EQ(kept.manualPointers[3], 0x01F000u);
    EXPECT_EQ(kept.zoom, 8.0f);
    EXPECT_EQ(kept.manualStride1, 1);
    EXPECT_TRUE(kept == model.CurrentPreferences());

    // A width typed in Manual mode: the largest multiple of 16 below it, within 16-2048.
    for (const auto& [typed, stored] : {std::pair{100, 96}, {5, 16}, {3000, 2048}, {320, 320}, {-7, 16}})
        EXPECT_EQ(vsl::ui::BitplanesModel::ManualWidth(typed), stored) << typed;
}

TEST(BitplanesModel, TheGridPicksTheColumnsThatGiveTheLargestTiles)
{
    using vsl::ui::BitplanesModel;
    // Five 320x256 tiles in a wide, short pane: one row of five beats any taller grid.
    const auto wide = BitplanesModel::FitGrid(5, 320, 256, 1600, 300, 8, 4, 20);
    EXPECT_EQ(wide.columns, 5);
    EXPECT_NEAR(wide.scale, std::min((300.0f - 20.0f) / 256.0f, (1600.0f - 32.0f) / 5.0f / 320.0f), 1e-5);
    // A tall, narrow pane stacks them in one column.
    EXPECT_EQ(BitplanesModel::FitGrid(5, 320, 256, 330, 2000, 8, 4, 20).columns, 1);
    // A pane too small for anything keeps the least scale.
    EXPECT_EQ(BitplanesModel::FitGrid(3, 320, 256, 10, 10, 8, 4, 20).scale, 0.05f);
}

TEST(BitplanesModel, ABlitIsOutlinedWhereItsFirstDestinationWordLies)
{
    using vsl::ui::BitplanesModel;
    vsl::core::BitplaneDecodeResult planar;
    planar.planes = 2;
    planar.width = 320;
    planar.height = 200;
    planar.planePointers = {0x10000, 0x20000};
    vsl::core::BlitRecord blit;
    blit.words = 10;
    blit.rows = 4;
    blit.useD = true;
    blit.event.dmod = 20;
    // Ascending into plane 2 at row 3, byte 6.
    blit.event.dpt = 0x20000 + 3 * 40 + 6;
    auto box = BitplanesModel::BlitOutline(blit, planar);
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->plane, 1);
    EXPECT_FLOAT_EQ(box->x0, 48.0f / 320.0f);
    EXPECT_FLOAT_EQ(box->x1, (160.0f + 48.0f) / 320.0f);
    EXPECT_FLOAT_EQ(box->y0, 3.0f / 200.0f);
    EXPECT_FLOAT_EQ(box->y1, 7.0f / 200.0f);
    // Descending: the pointer names the last word, the first lies 2 + 2W + (H - 1)(2W + mod) - 2 before:
    // 138 bytes for 10 words by 4 rows with modulo 20.
    blit.event.bltcon1 = 2;
    blit.event.dpt = 0x10000 + 138 + 5 * 40;
    box = BitplanesModel::BlitOutline(blit, planar);
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->plane, 0);
    EXPECT_FLOAT_EQ(box->y0, 5.0f / 200.0f);
    EXPECT_FLOAT_EQ(box->x0, 0.0f);
    // A modulo recorded as $FFD8 is -40: the first word then lies 2 - 20 - 3 x (20 - 40) = 42 bytes on.
    blit.event.bltcon1 = 2;
    blit.event.dmod = static_cast<int16_t>(0xFFD8);
    blit.event.dpt = 0x10000 + 62 * 40 - 42;
    box = BitplanesModel::BlitOutline(blit, planar);
    ASSERT_TRUE(box.has_value());
    EXPECT_FLOAT_EQ(box->y0, 62.0f / 200.0f);
    // No destination channel, a pointer outside every plane, a row's tail past the picture: nothing.
    for (const auto& change : std::vector<std::function<void(vsl::core::BlitRecord&)>>{
             [](auto& b) { b.useD = false; }, [](auto& b) { b.event.dpt = 0x50000; },
             [](auto& b) { b.event.dpt = 0x10000 + 40 * 200; }}) {
        vsl::core::BlitRecord other = blit;
        other.event.bltcon1 = 0;
        other.event.dmod = 0;
        other.event.dpt = 0x10000;
        change(other);
        EXPECT_FALSE(BitplanesModel::BlitOutline(other, planar).has_value());
    }
}

TEST(BitplanesModel, APixelsByteAndBitFollowThePlanesModuloAndInterleaving)
{
    vsl::core::BitplaneDecodeResult result;
    result.planes = 3;
    result.width = 320;
    result.planePointers = {0x1000, 0x2000, 0x3000};
    result.evenModulo = 0;
    result.oddModulo = 8;
    // BPL2's pixel (9, 3) of a 320-pixel planar layout with BPL2MOD 0: pointer + 1 + 3 x 40.
    EXPECT_EQ(vsl::ui::BitplanesModel::PixelAddress(result, 1, 9, 3, 320), 0x2000u + 1 + 3 * 40);
    // BPL1 takes the odd modulo; interleaved rows hold every plane.
    EXPECT_EQ(vsl::ui::BitplanesModel::PixelAddress(result, 0, 0, 2, 320), 0x1000u + 2 * 48);
    result.interleaved = true;
    EXPECT_EQ(vsl::ui::BitplanesModel::PixelAddress(result, 2, 16, 1, 320), 0x3000u + 2 + 1 * (8 + 120));
}

TEST(MemoryMapGuesses, PointerWritesBecomeRowsWithTheWidthTheFetchImplies)
{
    using vsl::ui::MemoryMapGuesses;
    const auto write = [](int line, int plane, uint32_t pointer, uint16_t bplcon0 = 0x4200) {
        AmigaEmulator::BplptEvent e;
        e.line = static_cast<uint16_t>(line);
        e.plane = static_cast<uint8_t>(plane);
        e.pointer = pointer;
        e.bplcon0 = bplcon0;
        e.ddfstrt = 0x38;
        e.ddfstop = 0xD0;
        return e;
    };
    // BPL1PTH then BPL1PTL on line 44; the same value twice on line 50; BPL5PT set but not enabled.
    const auto guesses =
        MemoryMapGuesses::Compute({write(44, 0, 0x10000 | 0x2468), write(44, 0, 0x12000), write(50, 0, 0x14000),
                                   write(50, 0, 0x14000), write(44, 4, 0x30000), write(44, 1, 0)},
                                  nullptr);
    std::vector<std::string> rows;
    for (const auto& g : guesses) {
        char text[96];
        std::snprintf(text, sizeof text, "BPL%d %06X %dx%d %d-%d %s", g.plane, g.address, g.width, g.height,
                      g.firstLine, g.endLine, g.enabled ? "on" : "off");
        rows.push_back(text);
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"BPL1 012468 320x212 44-44 on", "BPL1 012000 320x6 44-50 on",
                                              "BPL1 014000 320x206 50-50 on", "BPL5 030000 320x212 44-256 off"}));
    // Without pointer writes: the registers, lines 0-256 (0-512 interlaced).
    vsl::core::Custom registers{};
    registers.regs[0x100 / 2] = 0x2204;
    registers.regs[0x092 / 2] = 0x3C;
    registers.regs[0x094 / 2] = 0xD4;
    registers.regs[0x0E2 / 2] = 0x8000;
    registers.regs[0x0E6 / 2] = 0x0000;
    const auto fromRegisters = MemoryMapGuesses::Compute({}, &registers);
    ASSERT_EQ(fromRegisters.size(), 1u) << "BPL2PT is 0";
    EXPECT_EQ(fromRegisters[0].address, 0x8000u);
    EXPECT_EQ(fromRegisters[0].height, 512);
    EXPECT_EQ(fromRegisters[0].width, 320);
    EXPECT_TRUE(MemoryMapGuesses::Compute({}, nullptr).empty());
    // Fetch widths, and the fallbacks when the fetch is empty.
    EXPECT_EQ(MemoryMapGuesses::Width(0x9200, 0x3C, 0xD4), 640);
    EXPECT_EQ(MemoryMapGuesses::Width(0xA200, 0x3C, 0xD0), 640);
    EXPECT_EQ(MemoryMapGuesses::Width(0xA200, 0x3C, 0xC8), 608);
    EXPECT_EQ(MemoryMapGuesses::Width(0x1200, 0xD0, 0x38), 320);
    EXPECT_EQ(MemoryMapGuesses::Width(0x9200, 0xD0, 0xD0), 640);
    EXPECT_EQ(MemoryMapGuesses::Width(0x0240, 0xD0, 0xD0), 1280);
    EXPECT_EQ(MemoryMapGuesses::Width(0x0240, 0x38, 0xD0), 16 * ((0xD0 - 0x38) / 2 + 4));
}

TEST(BeamPosition, TheCrosshairReportsDeniseAgnusAndTheLRef)
{
    using vsl::ui::BeamPosition;
    struct Case {
        const char* what;
        BeamPosition p;
        int h, v, line, clock;
        const char* lref;
    };
    const Case cases[] = {
        {"L-Ref of line 100, clock 2", BeamPosition::FromLRef(228 * 100 + 2), 450, 99, 100, 2, "L-Ref: L0005912"},
        {"L-Ref of line 0, clock 2", BeamPosition::FromLRef(2), -4, 0, 0, 2, "L-Ref: L0000002"},
        {"Denise 446 wraps to the next line", BeamPosition::FromDenise(446, 50), 446, 50, 51, 0, "L-Ref: L0002D6C"},
        {"Denise 445 stays", BeamPosition::FromDenise(445, 50), 445, 50, 50, 226, "L-Ref: L0002D6A"},
        {"a screen point, 3 pixels a lores pixel", BeamPosition::FromScreen(31.0f, 20.5f, 100, 40, 3.0f, 2.0f), 110, 50,
         50, 59, "L-Ref: L0002CC3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.p.deniseH, c.h);
        EXPECT_EQ(c.p.deniseV, c.v);
        EXPECT_EQ(c.p.line, c.line);
        EXPECT_EQ(c.p.clock, c.clock);
        EXPECT_EQ(c.p.Label("lores", 1).back(), c.lref);
    }
    // A hires screen adds the position in hires pixels; lores does not.
    const auto p = BeamPosition::FromLRef(228 * 100 + 2);
    EXPECT_EQ(p.Label("hires", 2), (std::vector<std::string>{"Denise H:450 V:99", "hires H:900", "Agnus Line:100 CCK:2",
                                                             "L-Ref: L0005912"}));
    EXPECT_EQ(p.Label("lores", 1).size(), 3u);
}

// The detail pane rebuilds an instance's control words; they give back its place.
TEST(SpriteAnalysis, ControlWordsRebuiltFromAnInstanceGiveItsPlaceBack)
{
    struct Case {
        int vstart, vstop, hstart;
        bool attached;
        uint16_t pos, ctl;
    } cases[] = {{0x80, 0x90, 0xC0, false, 0x8060, 0x9000},
                 {0x50, 0x60, 0x90, false, 0x5048, 0x6000},
                 {0x12C, 0x13C, 0x1A3, true, 0x2CD1, 0x3C87},
                 {0xFF, 0x101, 0x1, false, 0xFF00, 0x0103}};
    for (const Case& c : cases) {
        SpriteAnalysis::SpriteInstance instance;
        instance.vstart = c.vstart;
        instance.vstop = c.vstop;
        instance.hstart = c.hstart;
        const uint16_t pos = SpriteAnalysis::PosWord(instance), ctl = SpriteAnalysis::CtlWord(instance, c.attached);
        EXPECT_EQ(pos, c.pos) << c.vstart;
        EXPECT_EQ(ctl, c.ctl) << c.vstart;
        EXPECT_EQ(SpriteAnalysis::VStart(pos, ctl), c.vstart);
        EXPECT_EQ(SpriteAnalysis::VStop(ctl), c.vstop);
        EXPECT_EQ(SpriteAnalysis::HStart(pos, ctl), c.hstart);
    }
}

}  // namespace
