// The copper raster map over made-up frames: classes of copper instructions, the frame height the DMA
// grid shows, colour blending, and the layers of a build (stalls, copper, channels, spans, markers,
// dimming and the compaction of short lines) read back through the cells a tooltip uses.

#include "core/debug/CopperRasterMap.h"

#include <gtest/gtest.h>

using vsl::AmigaEmulator;
using namespace vsl::core;
using namespace vsl::core::copraster;

namespace {

// A grid of `lines` rows of `perLine` idle slots.
struct Grid {
    int perLine, lines;
    std::vector<AmigaEmulator::DmaSlotRecord> slots;
    Grid(int perLine_, int lines_) : perLine(perLine_), lines(lines_), slots(size_t(perLine_ * lines_)) {}
    AmigaEmulator::DmaSlotRecord& At(int row, int column) { return slots[size_t(row * perLine + column)]; }
};

AmigaEmulator::CopperExecEvent Copper(uint16_t line, uint16_t clock, uint16_t first, uint16_t second)
{
    AmigaEmulator::CopperExecEvent event;
    event.line = line;
    event.clock = clock;
    event.first = first;
    event.second = second;
    return event;
}

RasterFrameMap Map(int width, int height, int lineLength)
{
    RasterFrameMap map;
    map.width = width;
    map.height = height;
    map.lineLength = lineLength;
    map.valid = true;
    return map;
}

uint32_t Alpha(uint32_t colour)
{
    return colour >> 24;
}

}  // namespace

TEST(CopperRasterMap, ClassesHeightsAndBlending)
{
    const struct {
        uint16_t first, second;
        uint8_t cls;
    } classes[] = {{0x2C01, 0xFFFE, 1}, {0x2C01, 0xFFFF, 2}, {0x0096, 0, 7}, {0x0040, 0, 4}, {0x0076, 0, 4},
                   {0x00E0, 0, 5},      {0x0120, 0, 3},      {0x0180, 0, 6}, {0x01BE, 0, 6}, {0x01C0, 0, 7}};
    for (const auto& c : classes) EXPECT_EQ(Classify(c.first, c.second), c.cls) << std::hex << c.first;

    Grid grid(228, 313);
    EXPECT_EQ(DeriveFrameHeight(grid.slots.data(), 228, 313, 313), 313) << "an idle frame gives the fallback";
    EXPECT_EQ(DeriveFrameHeight(nullptr, 228, 313, 300), 300);
    grid.At(311, 100).channel = 2;
    grid.At(20, 0).flags = 1;
    EXPECT_EQ(DeriveFrameHeight(grid.slots.data(), 228, 313, 313), 312);
    grid.At(311, 100).channel = 0;
    EXPECT_EQ(DeriveFrameHeight(grid.slots.data(), 228, 313, 313), 21) << "a flag alone makes a row busy";

    EXPECT_EQ(BlendOver(0x80112233u, 0x00FFFFFFu), 0x80112233u);
    EXPECT_EQ(BlendOver(0x80112233u, 0xFF123456u), 0xFF123456u);
    // Half white over opaque black: alpha stays opaque, each channel (255 * 128) / 255.
    EXPECT_EQ(BlendOver(0xFF000000u, 0x80FFFFFFu), 0xFF808080u);
    // Half white over nothing: the colour itself at its own alpha.
    EXPECT_EQ(BlendOver(0x00000000u, 0x80FFFFFFu), 0x80FFFFFFu);
}

TEST(CopperRasterMap, CopperEventsAndTheirStallsPaintCellsThatNameThem)
{
    Grid grid(228, 20);
    grid.At(5, 30).flags = 1u << 4;  // the Copper runs again at line 5, clock 30
    const std::vector<AmigaEmulator::CopperExecEvent> events = {
        Copper(2, 10, 0x0180, 0x0F00),   // MOVE COLOR00
        Copper(2, 12, 0x0501, 0xFFFE),   // WAIT: stalls until the slot flag at 5/30
        Copper(6, 0, 0x0182, 0x00F0),    // MOVE COLOR01
        Copper(6, 2, 0x0701, 0xFFFE),    // WAIT with the next event at the same position: no stall
        Copper(6, 2, 0x00E0, 0x0001),    // MOVE BPL1PTH
        Copper(30, 5, 0x0096, 0x8000),   // beyond the frame's lines: not painted
        Copper(7, 300, 0x0096, 0x8000),  // beyond the line's length: not painted
    };
    Input input{grid.slots.data(), grid.perLine, grid.lines, events.data(), int32_t(events.size())};
    const Palette palette = Palette::Default();
    Options options;
    Result result;
    Build(input, Map(240, 25, 227), palette, options, result);
    ASSERT_EQ(result.width, 240);
    ASSERT_EQ(result.height, 25);
    EXPECT_EQ(result.lineLength, 227);
    EXPECT_EQ(result.copperCells, 5u);
    EXPECT_EQ(result.dmaCells, 0u);

    // Cells are read through the compaction: row r's cells 0..226 are its own.
    const auto cell = [&](int row, int column) { return result.cells[size_t(row * 240 + column)]; };
    const auto pixel = [&](int row, int column) { return result.pixels[size_t(row * 240 + column)]; };
    EXPECT_EQ(cell(2, 10).copperClass, kColourMove);
    EXPECT_EQ(cell(2, 10).copperEvent, 0);
    EXPECT_EQ(pixel(2, 10), palette.copper[kColourMove]);
    EXPECT_EQ(cell(2, 12).copperClass, kWait);
    EXPECT_FALSE(cell(2, 12).waitStall) << "the WAIT's own cell is not a stall";
    EXPECT_TRUE(cell(2, 13).waitStall);
    EXPECT_TRUE(cell(4, 100).waitStall);
    EXPECT_TRUE(cell(5, 30).waitStall) << "the cell where the Copper runs again is the last stalled";
    EXPECT_FALSE(cell(5, 31).waitStall);
    EXPECT_EQ(cell(6, 2).copperClass, kBitplanePointerMove);
    EXPECT_EQ(cell(6, 2).copperEvent, 4);
    EXPECT_FALSE(cell(6, 3).waitStall) << "a WAIT answered at once stalls nothing";
    EXPECT_EQ(pixel(4, 100), palette.waitStall);

    // Compaction: the tail of a 227-clock row shows the start of the next row; the last row's tail is
    // empty.
    for (int column = 227; column < 240; ++column) {
        EXPECT_EQ(pixel(2, column), pixel(3, column - 227)) << column;
    }
    EXPECT_EQ(cell(1, 227 + 10).copperEvent, 0) << "line 2's MOVE is seen at the end of row 1";
    EXPECT_EQ(pixel(24, 230), 0u);
    EXPECT_EQ(cell(24, 230).copperEvent, -1);

    // Without the copper layer nothing is painted; an invalid map empties the result.
    options.copper = false;
    Build(input, Map(240, 25, 227), palette, options, result);
    EXPECT_EQ(result.copperCells, 0u);
    EXPECT_TRUE(std::all_of(result.pixels.begin(), result.pixels.end(), [](uint32_t p) { return p == 0; }));
    RasterFrameMap invalid = Map(240, 25, 227);
    invalid.valid = false;
    Build(input, invalid, palette, options, result);
    EXPECT_EQ(result.width, 0);
    EXPECT_EQ(result.height, 0);
    EXPECT_EQ(result.lineLength, 0);
    EXPECT_TRUE(result.pixels.empty() && result.cells.empty() && result.rowLengths.empty());
}

TEST(CopperRasterMap, ChannelsSpansMarkersLongLinesAndDimming)
{
    Grid grid(228, 10);
    Palette palette = Palette::Default();
    palette.channel[5] = 0xFF6464C8u;  // blitter
    palette.channel[6] = 0xFF0000FFu;  // bitplanes
    grid.At(1, 50).channel = 6;
    grid.At(1, 51).channel = 5;
    grid.At(1, 51).detail = 2;         // blitter at 0.8
    grid.At(1, 52).channel = 2;        // CPU: not asked for
    grid.At(2, 200).flags = 1u << 20;  // blanking from 200 ...
    grid.At(2, 20).flags = 1u << 21;   // ... wrapping to 20
    grid.At(3, 7).flags = 1u << 7;     // bus refused
    grid.At(3, 8).flags = 1u << 13;    // data fetch
    grid.At(3, 9).flags = 1u << 22;    // display window
    grid.At(4, 3).flags = 1u << 19;    // a long line
    Input input{grid.slots.data(), grid.perLine, grid.lines, nullptr, 0};
    Options options;
    options.dmaChannels = (1u << 5) | (1u << 6);
    Result result;
    Build(input, Map(240, 10, 227), palette, options, result);
    const auto cell = [&](int row, int column) { return result.cells[size_t(row * 240 + column)]; };
    const auto pixel = [&](int row, int column) { return result.pixels[size_t(row * 240 + column)]; };

    EXPECT_EQ(result.dmaCells, 2u);
    EXPECT_EQ(pixel(1, 50), 0xFF0000FFu);
    EXPECT_EQ(cell(1, 50).dmaChannel, 6);
    EXPECT_EQ(cell(1, 50).dmaSlot, 228 + 50);
    EXPECT_EQ(pixel(1, 51), 0xFF5050A0u) << "the blitter's colour scaled by its detail";
    EXPECT_EQ(cell(1, 52).dmaChannel, 0);

    // Blanking wraps at the map's width: from 200 to 239, then 0 to 19 (before the compaction moved
    // row 3's start into row 2's tail).
    EXPECT_EQ(pixel(2, 200), palette.blank);
    EXPECT_EQ(pixel(2, 226), palette.blank);
    EXPECT_EQ(pixel(2, 0), palette.blank);
    EXPECT_EQ(pixel(2, 19), palette.blank);
    EXPECT_EQ(pixel(2, 20), 0u);
    EXPECT_EQ(pixel(2, 199), 0u);

    EXPECT_TRUE(cell(3, 7).busDenied);
    EXPECT_EQ(pixel(3, 7), palette.busDenied);
    EXPECT_EQ(pixel(3, 8), palette.ddf);
    EXPECT_EQ(pixel(3, 9), palette.diw);
    EXPECT_EQ(result.rowLengths[4], 228) << "bit 19 lengthens its line by one clock";
    EXPECT_EQ(result.rowLengths[3], 227);

    // Dimming from L-Ref 1000: row 4, column 87 keeps its alpha, column 88 has a quarter of it.
    grid.At(4, 87).channel = 6;
    grid.At(4, 88).channel = 6;
    options.dimFromLRef = 1000;
    Build(input, Map(240, 10, 227), palette, options, result);
    EXPECT_EQ(Alpha(pixel(4, 87)), 255u);
    EXPECT_EQ(Alpha(pixel(4, 88)), 255u >> 2);
    EXPECT_EQ(pixel(4, 88) & 0xFFFFFF, 0x0000FFu);

    // A map line length of 0 or of the whole width: every row is the map's width, nothing moves.
    options.dimFromLRef = -1;
    for (const int length : {0, 240, 500}) {
        Build(input, Map(240, 10, length), palette, options, result);
        EXPECT_EQ(result.lineLength, 240);
        EXPECT_EQ(result.rowLengths[4], 240) << "no long line without a fitting line length";
        EXPECT_EQ(pixel(2, 230), palette.blank) << "row 2's own cell " << length;
    }
}
