// Pictures the debugger makes of memory, driven without a frame: bitmaps registered through the debug
// gate decoded from made-up memory with their palettes, the destination words of blits laid out as
// the bitmap they drew into, and the frame preview's fetching.

#include "ui/debugger/BlitDestLayout.h"
#include "ui/debugger/DebugBitmapDecoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace {

using vsl::AmigaEmulator;
using vsl::ui::BlitDestLayout;
using vsl::ui::DebugBitmapDecoder;

// Makes the bitmap description the decoder tests pass around. Sizes arrive as int so the tables
// can hold plain numbers, but each is narrowed to 16 bits, so a value above 65535 would wrap and
// test another size.
DebugBitmapDecoder::Resource Bitmap(uint32_t address, int width, int height, int planes, uint16_t flags = 0)
{
    // The empty braces zero the fields that are not set here, such as type and paletteEntries; the
    // palette test relies on that and fills in those two itself.
    DebugBitmapDecoder::Resource r{};
    r.address = address;
    r.width = static_cast<uint16_t>(width);
    r.height = static_cast<uint16_t>(height);
    r.depth = static_cast<uint16_t>(planes);
    r.flags = flags;
    return r;
}

// Grey ramp entries as their indexes, so a pixel shows its colour index.
std::vector<uint32_t> IndexPalette()
{
    // 256 entries cover each index that eight planes can form, so no pixel of a test using this
    // palette falls back to the black given for indexes beyond a palette.
    std::vector<uint32_t> palette(256);
    for (uint32_t i = 0; i < 256; ++i) palette[i] = i;
    return palette;
}

TEST(DebugBitmapDecoder, PixelsTakeTheirIndexFromEachPlaneInEitherLayout)
{
    std::vector<uint8_t> memory(64, 0);
    // A 16-pixel row takes 2 bytes. Plane after plane, bytes 0-3 are plane 0 and 4-7 plane 1, so
    // both $80 bytes hit pixel 0 and give index 1 + 2 = 3. With interleaved rows, byte 4 starts
    // plane 0 of the second row, so pixels 0 and 16 each get index 1.
    const uint8_t bytes[] = {0x80, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00};
    std::memcpy(memory.data() + 16, bytes, sizeof bytes);
    // The region starts at $1000, so the bitmap's address $1010 is offset 16, where the bytes were
    // copied. An address used as an offset without subtracting the base would miss them.
    const DebugBitmapDecoder::Regions regions = {{memory.data(), 0x1000, 64, "chip", true}};
    struct Case {
        const char* what;
        uint16_t flags;
        std::vector<std::pair<int, uint32_t>> lit;  // pixel index and colour index; all others 0
    } cases[] = {
        {"planes one after the other", 0, {{0, 3}}},
        {"interleaved rows", 1, {{0, 1}, {16, 1}}},
    };
    DebugBitmapDecoder decoder;
    for (const Case& c : cases) {
        std::vector<uint32_t> pixels;
        ASSERT_TRUE(decoder.Decode(Bitmap(0x1010, 16, 2, 2, c.flags), IndexPalette(), regions, pixels)) << c.what;
        ASSERT_EQ(pixels.size(), 32u);
        std::vector<uint32_t> expected(32, 0);
        for (const auto& [at, index] : c.lit) expected[static_cast<size_t>(at)] = index;
        // The whole picture is compared, so a bit that lands in a wrong place fails the test as
        // well as one that is missing.
        EXPECT_EQ(pixels, expected) << c.what;
    }
}

TEST(DebugBitmapDecoder, ImpossibleBitmapsAreRefusedAndShortDataReadsAsZero)
{
    std::vector<uint8_t> memory(64, 0xFF);
    const DebugBitmapDecoder::Regions regions = {{memory.data(), 0x1000, 64, "chip", true},
                                                 {nullptr, 0x2000, 64, "registers", false}};
    // The refused sizes sit just beyond the limits of 1 to 8 planes and 4096 pixels of width. 4096
    // x 4096 with 8 planes stays within both but needs 512 x 4096 x 8 bytes, 16 MiB. Only the
    // start address has to lie in a region with host bytes: the bitmap at $1030 needs 32 bytes,
    // has 16 left and still decodes.
    struct Case {
        const char* what;
        DebugBitmapDecoder::Resource bitmap;
        bool decodes;
    } cases[] = {
        {"no planes", Bitmap(0x1000, 16, 2, 0), false},
        {"nine planes", Bitmap(0x1000, 16, 2, 9), false},
        {"no width", Bitmap(0x1000, 0, 2, 1), false},
        {"too wide", Bitmap(0x1000, 4097, 2, 1), false},
        {"more than 4 MiB", Bitmap(0x1000, 4096, 4096, 8), false},
        {"outside memory", Bitmap(0x5000, 16, 2, 1), false},
        {"memory without host bytes", Bitmap(0x2000, 16, 2, 1), false},
        {"running past the region's end", Bitmap(0x1030, 16, 16, 1), true},
        {"width 17 uses two words a row", Bitmap(0x1000, 17, 2, 1), true},
    };
    DebugBitmapDecoder decoder;
    for (const Case& c : cases) {
        std::vector<uint32_t> pixels{7};
        EXPECT_EQ(decoder.Decode(c.bitmap, IndexPalette(), regions, pixels), c.decodes) << c.what;
    }
    // Past the region's end: 16 bytes of $FF (8 rows), then zeros.
    std::vector<uint32_t> pixels;
    ASSERT_TRUE(decoder.Decode(Bitmap(0x1030, 16, 16, 1), IndexPalette(), regions, pixels));
    // The last pixel of row 7 and the first of row 8 are on either side of the region's end:
    // offset 48 plus 8 rows of 2 bytes is 64.
    EXPECT_EQ(pixels[7 * 16 + 15], 1u);
    EXPECT_EQ(pixels[8 * 16], 0u);
    // Width 17: the 17th pixel comes from the second word of the row, which is $FF too.
    ASSERT_TRUE(decoder.Decode(Bitmap(0x1000, 17, 2, 1), IndexPalette(), regions, pixels));
    EXPECT_EQ(pixels[16], 1u);
    // An index beyond the palette is black.
    ASSERT_TRUE(decoder.Decode(Bitmap(0x1000, 16, 1, 2), {5}, regions, pixels));
    // Both planes read $FF here, so the pixel's index is 3 while the palette has only entry 0.
    EXPECT_EQ(pixels[0], DebugBitmapDecoder::kOpaqueBlack);
}

TEST(DebugBitmapDecoder, TheCacheDecodesOncePerFrameAndPalette)
{
    std::vector<uint8_t> memory(64, 0xAA);
    const DebugBitmapDecoder::Regions regions = {{memory.data(), 0, 64, "chip", true}};
    DebugBitmapDecoder decoder;
    DebugBitmapDecoder::Cache cache;
    std::vector<uint32_t> pixels;
    const auto bitmap = Bitmap(0, 16, 2, 1);
    // Decode answers true for a cache hit too, so the return value cannot tell the two apart. A
    // hit leaves the output vector untouched; clearing it first makes an empty vector mean that
    // nothing was decoded. A caller using the cache therefore has to keep its own pixels between
    // calls.
    const auto decodes = [&](uint64_t frame, const std::vector<uint32_t>& palette) {
        pixels.clear();
        EXPECT_TRUE(decoder.Decode(bitmap, palette, regions, pixels, &cache, frame));
        return !pixels.empty();
    };
    // These four calls depend on their order, since each is compared with what the one before left
    // in the cache. The third changes only the palette and the fourth only the frame, so each part
    // of the key is tested alone.
    EXPECT_TRUE(decodes(5, {1, 2}));
    EXPECT_FALSE(decodes(5, {1, 2})) << "the same frame and palette decoded again";
    EXPECT_TRUE(decodes(5, {1, 3})) << "another palette";
    EXPECT_TRUE(decodes(6, {1, 3})) << "another frame";
    // A refusal is remembered as well.
    const auto wide = Bitmap(0, 5000, 1, 1);
    EXPECT_FALSE(decoder.Decode(wide, {}, regions, pixels, &cache, 7));
    EXPECT_FALSE(cache.valid);
    // The key takes the frame number even though the width of 5000 was refused, and valid stays
    // false beside it.
    EXPECT_EQ(cache.key, 7u);
}

TEST(DebugBitmapDecoder, PalettesComeFromRegistersCopperRampsOrMemory)
{
    vsl::core::Custom registers{};
    // The register array is indexed by word, so a register's byte offset is halved; adding 5 after
    // the division selects colour 5.
    registers.regs[0x180 / 2] = 0x0F00;
    registers.regs[0x180 / 2 + 5] = 0x0123;
    EXPECT_EQ(DebugBitmapDecoder::LivePalette(nullptr), std::vector<uint32_t>{DebugBitmapDecoder::kOpaqueBlack});
    const auto live = DebugBitmapDecoder::LivePalette(&registers);
    ASSERT_EQ(live.size(), 32u);
    EXPECT_EQ(live[0], 0xFF0000FFu);  // red 255 in the lowest byte
    EXPECT_EQ(live[5], DebugBitmapDecoder::Colour12(0x123));
    // Each 4-bit part is doubled into a byte, 1 to $11, 2 to $22 and 3 to $33, with red lowest,
    // blue third and full alpha on top.
    EXPECT_EQ(DebugBitmapDecoder::Colour12(0x123), 0xFF332211u);

    // The copper's colour MOVEs of the frame replayed over the registers; WAITs and other registers
    // leave the colours alone.
    std::vector<AmigaEmulator::CopperExecEvent> events(4);
    // For a MOVE, first is the register offset and second the value; $01BE is colour (0x1BE -
    // 0x180) / 2 = 31. The odd first word of the third event marks it as no MOVE. Taken for one,
    // it would overwrite colour 0 after the first event and the check of entry 0 would fail.
    events[0].first = 0x0180, events[0].second = 0x0F0F;
    events[1].first = 0x01BE, events[1].second = 0x0FFF;
    events[2].first = 0x0181, events[2].second = 0xFFFE;  // a WAIT
    events[3].first = 0x0100, events[3].second = 0x0000;
    const auto replayed = DebugBitmapDecoder::ReplayPalette(&registers, events);
    EXPECT_EQ(replayed[0], DebugBitmapDecoder::Colour12(0xF0F));
    EXPECT_EQ(replayed[31], DebugBitmapDecoder::Colour12(0xFFF));
    EXPECT_EQ(replayed[5], DebugBitmapDecoder::Colour12(0x123));
    // Without registers the replay starts from black for all that the events do not set.
    EXPECT_EQ(DebugBitmapDecoder::ReplayPalette(nullptr, {})[5], DebugBitmapDecoder::Colour12(0));

    struct Ramp {
        int planes;
        size_t count;
        size_t index;
        // The level is index x 255 / (count - 1) rounded down, so with 8 entries index 1 gives 255
        // / 7 = 36. Zero planes give 32 entries, and nine are held at the 256 of eight planes.
        uint32_t level;
    } ramps[] = {{3, 8, 7, 255}, {3, 8, 1, 36}, {0, 32, 31, 255}, {9, 256, 128, 128}, {1, 2, 1, 255}};
    for (const Ramp& r : ramps) {
        const auto ramp = DebugBitmapDecoder::GreyRamp(r.planes);
        ASSERT_EQ(ramp.size(), r.count) << r.planes;
        EXPECT_EQ(ramp[r.index], r.level | r.level << 8 | r.level << 16 | 0xFF000000u) << r.planes;
    }

    // A registered palette: words in memory; past the memory black; no entries one black entry.
    std::vector<uint8_t> memory = {0x0F, 0x00, 0x00, 0xF0};
    const DebugBitmapDecoder::Regions regions = {{memory.data(), 0x100, 4, "chip", true}};
    auto palette = Bitmap(0x100, 0, 0, 0);
    palette.type = 1;
    palette.paletteEntries = 3;
    const auto registered = DebugBitmapDecoder::RegisteredPalette(palette, regions);
    EXPECT_EQ(registered,
              (std::vector<uint32_t>{DebugBitmapDecoder::Colour12(0xF00), DebugBitmapDecoder::Colour12(0x0F0),
                                     DebugBitmapDecoder::kOpaqueBlack}));
    palette.paletteEntries = 0;
    EXPECT_EQ(DebugBitmapDecoder::RegisteredPalette(palette, regions).size(), 1u);
    // A count with all 16 bits set gives an empty palette, unlike 0, which gives one black entry,
    // and 1000, which is cut to 256.
    palette.paletteEntries = static_cast<uint16_t>(-1);
    EXPECT_TRUE(DebugBitmapDecoder::RegisteredPalette(palette, regions).empty());
    palette.paletteEntries = 1000;
    EXPECT_EQ(DebugBitmapDecoder::RegisteredPalette(palette, regions).size(), 256u);

    // 5 is bit 0, the interleaved flag used in the layout test above, plus bit 2 for ham. Each
    // word is followed by a space, the last one too.
    EXPECT_EQ(DebugBitmapDecoder::FlagWords(5), "interleaved ham ");
    EXPECT_EQ(DebugBitmapDecoder::FlagWords(0), "none");
    EXPECT_STREQ(DebugBitmapDecoder::TypeName(2), "Copperlist");
    EXPECT_STREQ(DebugBitmapDecoder::TypeName(9), "Unknown");
}

// Makes a blit record from captured address and value pairs. The modulo is in bytes and signed, as
// a blit may step backwards between rows.
vsl::core::BlitRecord Blit(std::vector<AmigaEmulator::BlitWord> words, uint16_t wordsPerRow, int16_t modulo,
                           bool lineMode = false)
{
    vsl::core::BlitRecord record;
    // The list is allocated even when it is empty, so the case with nothing captured tests an
    // empty list and not a null pointer.
    record.destWords = std::make_shared<std::vector<AmigaEmulator::BlitWord>>(std::move(words));
    record.words = wordsPerRow;
    record.event.dmod = modulo;
    record.lineMode = lineMode;
    return record;
}

TEST(BlitDestLayout, CapturedWordsLandInTheRowsAndColumnsOfTheBitmap)
{
    // A normal blit's stride is its row's bytes plus the modulo: 2 x 2 + 36 = 40. A line takes the
    // modulo itself as stride and shows the full row, 40 bytes or 320 pixels; $3052 is 82 bytes
    // in, so it falls in row 2 and makes three rows.
    struct Case {
        const char* what;
        vsl::core::BlitRecord record;
        bool laidOut;
        // For a stride of 2 x 2 - 4 = 0 the span of the words is used instead, $4010 + 2 - $4000 =
        // 18. In the refused case of too many rows the stride is 4, so $10000 would be row 16384.
        uint32_t width, rows, base, stride;
    } cases[] = {
        {"one word of a three-word blit", Blit({{0x1000, 0x8001}}, 3, 0), true, 48, 1, 0x1000, 6},
        {"two rows of a bitmap 40 bytes wide", Blit({{0x2000, 1}, {0x2002, 2}, {0x2028, 3}, {0x202A, 4}}, 2, 36), true,
         32, 2, 0x2000, 40},
        {"a line in a 40-byte bitmap", Blit({{0x3000, 1}, {0x3052, 2}}, 1, 40, true), true, 320, 3, 0x3000, 40},
        {"one word of a line without a modulo", Blit({{0x3000, 1}}, 1, 0, true), true, 16, 1, 0x3000, 2},
        {"a stride of nothing puts all in one row", Blit({{0x4000, 1}, {0x4010, 2}}, 2, -4), true, 32, 1, 0x4000, 18},
        {"513 words a row", Blit({{0x1000, 1}, {0x1002, 1}}, 513, 0), false, 0, 0, 0, 0},
        {"more than 4096 rows", Blit({{0x0, 1}, {0x10000, 1}}, 1, 2), false, 0, 0, 0, 0},
        {"nothing captured", Blit({}, 1, 0), false, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        BlitDestLayout layout;
        ASSERT_EQ(BlitDestLayout::Build(c.record, layout), c.laidOut) << c.what;
        if (!c.laidOut) continue;
        EXPECT_EQ(layout.width, c.width) << c.what;
        EXPECT_EQ(layout.rows, c.rows) << c.what;
        EXPECT_EQ(layout.baseAddress, c.base) << c.what;
        EXPECT_EQ(layout.strideBytes, c.stride) << c.what;
        EXPECT_EQ(layout.cells.size(), static_cast<size_t>(c.width) * c.rows) << c.what;
    }
    // The single word: its bits in the first 16 cells, the other 32 unwritten and transparent.
    BlitDestLayout layout;
    ASSERT_TRUE(BlitDestLayout::Build(cases[0].record, layout));
    // The highest bit of a word is its leftmost cell, so $8001 sets cells 0 and 15 and clears
    // those between.
    EXPECT_EQ(layout.cells[0], BlitDestLayout::kSet);
    EXPECT_EQ(layout.cells[1], BlitDestLayout::kClear);
    EXPECT_EQ(layout.cells[15], BlitDestLayout::kSet);
    EXPECT_EQ(std::count(layout.cells.begin() + 16, layout.cells.end(), BlitDestLayout::kUnwritten), 32);
    const auto rgba = layout.Rgba();
    EXPECT_EQ(rgba[3], 255);
    EXPECT_EQ(rgba[16 * 4 + 3], 0);
    // Words at odd offsets or past the row's width are left out.
    ASSERT_TRUE(BlitDestLayout::Build(Blit({{0x1000, 0xFFFF}, {0x1003, 0xFFFF}, {0x1008, 0xFFFF}}, 2, 16), layout));
    EXPECT_EQ(layout.width, 32u);
    EXPECT_EQ(std::count(layout.cells.begin(), layout.cells.end(), BlitDestLayout::kSet), 16);
}

TEST(BlitDestLayout, PicturesFitTheirBoxInWholeStepsOrShrink)
{
    // The scale is the smaller of the two box ratios, rounded down to a whole number when it is at
    // least 1: 100 / 64 = 1.56 draws at 1. Below 1 it is used as it is, 32 / 64 = 0.5 giving 32 x
    // 8. The last case would be 0.01 high and is kept at 1 so it stays visible.
    struct Case {
        float width, rows, boxWidth, boxHeight, drawnWidth, drawnHeight;
    } cases[] = {
        {64, 16, 256, 256, 256, 64}, {64, 16, 32, 32, 32, 8}, {64, 16, 100, 100, 64, 16}, {10000, 1, 100, 100, 100, 1}};
    for (const Case& c : cases) {
        float width = 0, height = 0;
        BlitDestLayout::Fit(c.width, c.rows, c.boxWidth, c.boxHeight, width, height);
        EXPECT_FLOAT_EQ(width, c.drawnWidth) << c.width << "x" << c.rows << " in " << c.boxWidth;
        EXPECT_FLOAT_EQ(height, c.drawnHeight) << c.width << "x" << c.rows << " in " << c.boxWidth;
    }
}

}  // namespace
