// The bitplane decoder and the screen-mode description: the standard screens and their fallbacks,
// interleave detection, memory partly or wholly outside the given views, the pixels decoded from
// known plane bytes, and the one-line summaries.

#include "emulator/BitplaneDecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace vsl::core;

struct Registers {
    CustomRegisterFile regs{};
    Registers& Set(uint32_t offset, uint16_t value)
    {
        regs[offset / 2] = value;
        return *this;
    }
    Registers& Pointer(int plane, uint32_t address)
    {
        Set(0x0E0 + 4 * plane, static_cast<uint16_t>(address >> 16));
        return Set(0x0E2 + 4 * plane, static_cast<uint16_t>(address));
    }
};

// A standard lores screen: 5 planes, DDF $38-$D0, DIW $2C81-$2CC1, bitplane DMA on, planes 10240
// bytes apart from $10000.
Registers StandardLores()
{
    Registers r;
    r.Set(0x100, 0x5200).Set(0x092, 0x38).Set(0x094, 0xD0).Set(0x08E, 0x2C81).Set(0x090, 0x2CC1).Set(0x002, 0x0300);
    for (int p = 0; p < 5; ++p) r.Pointer(p, 0x10000 + 10240u * p);
    return r;
}

// Four planes 40 bytes apart with BPL1MOD 120: the rows of all planes follow one another.
Registers InterleavedFourPlanes()
{
    Registers r = StandardLores();
    r.Set(0x100, 0x4200).Set(0x108, 120);
    for (int p = 0; p < 4; ++p) r.Pointer(p, 0x20000 + 40u * p);
    return r;
}

std::vector<std::string> Messages(const BitplaneDecodeResult& result)
{
    std::vector<std::string> messages;
    for (const auto& d : result.diagnostics) messages.push_back(d.message);
    return messages;
}

TEST(BitplaneDecoderTest, GeometryOfTheWorkedExamples)
{
    struct Case {
        const char* name;
        Registers regs;
        bool detectInterleave;
        int planes, width, height, displayWidth, widthSource, oddModulo;
        bool interleaved, decoded;
        std::vector<std::string> messages;
    };
    Registers noPlanes;
    Registers badDdf = StandardLores();
    badDdf.Set(0x094, 0x38);
    const Registers interleaved = InterleavedFourPlanes();
    Registers noDma = StandardLores();
    noDma.Set(0x002, 0x0200);
    const std::string fallback = "Invalid DDF/DIW geometry required a standard-size fallback.";
    const std::string dmaOff = "Bitplane DMA is disabled; pointers may describe an inactive buffer.";
    const Case cases[] = {
        {"no planes", noPlanes, true, 0, 320, 256, 256, 3, 0, false, false, {"No bitplanes are enabled in BPLCON0."}},
        {"standard lores", StandardLores(), true, 5, 320, 256, 320, 1, 0, false, true, {}},
        {"DDFSTRT = DDFSTOP", badDdf, true, 5, 320, 256, 320, 3, 0, false, true, {fallback}},
        {"interleaved, 4 planes 40 bytes apart", interleaved, true, 4, 320, 256, 320, 1, 0, true, true, {}},
        {"bitplane DMA off", noDma, true, 5, 320, 256, 320, 1, 0, false, true, {dmaOff}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BitplaneDecodeOptions options;
        options.detectInterleave = c.detectInterleave;
        const BitplaneDecodeResult result = BitplaneDecoder::Decode(c.regs.regs, options, {}, false);
        EXPECT_EQ(result.planes, c.planes);
        EXPECT_EQ(result.displayMode, BitplaneDisplayMode::Indexed);
        EXPECT_EQ(result.width, c.width);
        EXPECT_EQ(result.fetchWidth, c.width);
        EXPECT_EQ(result.height, c.height);
        EXPECT_EQ(result.displayWidth, c.displayWidth);
        if (c.planes > 0) {
            EXPECT_EQ(result.widthSource, c.widthSource);
        }
        EXPECT_EQ(result.oddModulo, c.oddModulo);
        EXPECT_EQ(result.interleaved, c.interleaved);
        EXPECT_EQ(result.decoded, c.decoded);
        EXPECT_EQ(Messages(result), c.messages);
    }
}

// The interleaved screen's rows follow one another: stride 160 bytes, each plane's row 40 bytes on.
TEST(BitplaneDecoderTest, InterleavedPlanesDecodeFromTheirRows)
{
    const Registers r = InterleavedFourPlanes();
    std::vector<uint8_t> ram(0x10000, 0);
    // Row 1 of plane 3 (0-based 2): its first byte $81 at $20000 + 160 + 80.
    ram[160 + 80] = 0x81;
    const BitplaneDecodeResult result = BitplaneDecoder::Decode(r.regs, {}, {{ram.data(), 0x20000, 0x10000}}, true);
    ASSERT_TRUE(result.decoded);
    const int w = result.width;
    EXPECT_EQ(result.planeData[2][static_cast<size_t>(w) + 0], 1);
    EXPECT_EQ(result.planeData[2][static_cast<size_t>(w) + 7], 1);
    EXPECT_EQ(result.planeData[2][static_cast<size_t>(w) + 1], 0);
    EXPECT_EQ(result.pixels[static_cast<size_t>(w)], 4);
    EXPECT_EQ(result.planeStats[0].expectedBytes, 256u * 40u);
    EXPECT_EQ(result.planeStats[0].mappedBytes, result.planeStats[0].expectedBytes);
    EXPECT_FALSE(result.HasWarnings());
}

// Memory outside the views: missing bytes decode as 0; a plane partly present warns with the first
// missing address, a plane with no byte present is an error; a zero pointer is skipped with a warning.
TEST(BitplaneDecoderTest, PlanesOutsideTheViewsAreReported)
{
    Registers r = StandardLores();
    r.Set(0x100, 0x3200);
    r.Pointer(0, 0x10000);                  // wholly inside
    r.Pointer(1, 0x10000 + 0x10000 - 400);  // its 11th row leaves the view
    r.Pointer(2, 0);                        // zero
    std::vector<uint8_t> ram(0x10000, 0xFF);
    const BitplaneDecodeResult partial = BitplaneDecoder::Decode(r.regs, {}, {{ram.data(), 0x10000, 0x10000}}, true);
    std::vector<std::tuple<int, int, uint32_t>> found;
    for (const auto& d : partial.diagnostics) {
        found.emplace_back(d.plane, static_cast<int>(d.severity), d.address);
    }
    const std::vector<std::tuple<int, int, uint32_t>> expected = {{1, 1, 0x20000}, {2, 1, 0}};
    EXPECT_EQ(found, expected);
    EXPECT_EQ(partial.planeStats[1].mappedBytes, 400u);
    EXPECT_EQ(partial.planeData[1][0], 1);
    EXPECT_EQ(partial.planeData[1][static_cast<size_t>(partial.width) * 10], 0);
    EXPECT_TRUE(partial.HasWarnings());
    EXPECT_FALSE(partial.HasErrors());

    r.Pointer(0, 0x90000);
    const BitplaneDecodeResult none = BitplaneDecoder::Decode(r.regs, {}, {{ram.data(), 0x10000, 0x10000}}, true);
    ASSERT_FALSE(none.diagnostics.empty());
    EXPECT_EQ(none.diagnostics.front().message, "No bytes for this plane are present in mapped memory.");
    EXPECT_EQ(none.diagnostics.front().plane, 0);
    EXPECT_EQ(none.diagnostics.front().address, 0x90000u);
    EXPECT_TRUE(none.HasErrors());
}

TEST(BitplaneDecoderTest, ScreenModeSummaries)
{
    Registers hiresLaceDual;
    // 4 planes, hires, dual playfield, interlace; DIW 640 wide and 256 lines (512 interlaced).
    hiresLaceDual.Set(0x100, 0xC604).Set(0x08E, 0x2C81).Set(0x090, 0x2CC1).Set(0x092, 0x3C).Set(0x094, 0xD4);
    struct Case {
        const char* name;
        ScreenMode mode;
        std::string summary;
    };
    ScreenMode unknown;
    unknown.bitplanesInUse = 3;
    ScreenMode ehb;
    ehb.displayWidth = 320;
    ehb.displayHeight = 256;
    ehb.bitplanesInUse = 6;
    ehb.displayMode = BitplaneDisplayMode::Ehb;
    const Case cases[] = {
        {"hires lace dual", DescribeScreenMode(hiresLaceDual.regs), "640x512 hires lace 4bpl dual-playfield"},
        {"standard lores", DescribeScreenMode(StandardLores().regs), "320x256 lores 5bpl"},
        {"unknown size", unknown, "?x? lores 3bpl"},
        {"extra half-brite", ehb, "320x256 lores 6bpl EHB"},
    };
    for (const Case& c : cases) EXPECT_EQ(ScreenModeSummary(c.mode), c.summary) << c.name;
    const ScreenMode lores = DescribeScreenMode(StandardLores().regs);
    EXPECT_EQ(lores.fetchWidth, 320);
    EXPECT_TRUE(lores.bitplaneDma);
    EXPECT_FALSE(lores.spriteDma);
    EXPECT_EQ(lores.pixelsPerLores, 1);
    EXPECT_STREQ(DisplayModeName(static_cast<BitplaneDisplayMode>(7)), "indexed");
    EXPECT_STREQ(DisplayModeName(BitplaneDisplayMode::Ham6), "HAM6");
}

}  // namespace
