// The display regions of a frame rebuilt from made-up logs of the copper's MOVEs and the bitplane
// pointer writes: where regions start, which pointers and colours each gets, which one is shown first
// and the width a region's fetch gives.

#include "ui/debugger/BitplaneTraceRegions.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using vsl::AmigaEmulator;
using vsl::ui::BitplaneTraceRegions;

AmigaEmulator::CopperExecEvent Move(uint16_t line, uint16_t offset, uint16_t value)
{
    AmigaEmulator::CopperExecEvent event;
    event.line = line;
    event.first = offset;
    event.second = value;
    return event;
}

AmigaEmulator::BplptEvent Pointer(uint16_t line, uint8_t plane, uint32_t pointer, uint16_t bplcon0 = 0x4200)
{
    AmigaEmulator::BplptEvent event;
    event.line = line;
    event.plane = plane;
    event.pointer = pointer;
    event.bplcon0 = bplcon0;
    event.ddfstrt = 0x38;
    event.ddfstop = 0xD0;
    return event;
}

std::vector<uint16_t> FirstLines(const BitplaneTraceRegions& regions)
{
    std::vector<uint16_t> lines;
    for (const auto& region : regions.Regions()) lines.push_back(region.firstLine);
    return lines;
}

TEST(BitplaneTraceRegions, RegionsStartWhereTheCopperChangesTheModeOrReloadsThePointers)
{
    vsl::core::Custom lowres{};
    lowres.regs[0x100 / 2] = 0x4200;
    struct Case {
        const char* what;
        std::vector<AmigaEmulator::CopperExecEvent> copper;
        const vsl::core::Custom* snapshot;
        std::vector<uint16_t> firstLines;
    } cases[] = {
        {"mode and pointer on one line",
         {Move(44, 0x100, 0x4200), Move(44, 0xE0, 1), Move(44, 0xE2, 0)},
         nullptr,
         {44}},
        {"the pointer 16 lines later",
         {Move(44, 0x100, 0x4200), Move(60, 0xE0, 1), Move(60, 0xE2, 0)},
         nullptr,
         {44, 60}},
        {"the pointer 8 lines later", {Move(44, 0x100, 0x4200), Move(52, 0xE2, 0)}, nullptr, {44}},
        {"only interlace and ECS bits change", {Move(30, 0x100, 0x4205)}, &lowres, {}},
        {"a high pointer word alone", {Move(30, 0xE0, 2)}, &lowres, {}},
        {"pointer reloads without a mode change", {Move(20, 0xE2, 0), Move(150, 0xE2, 0x2800)}, &lowres, {20, 150}},
        {"a WAIT is no MOVE", {Move(30, 0x101, 0x4200)}, nullptr, {}},
    };
    for (const Case& c : cases) {
        BitplaneTraceRegions regions;
        regions.Build({}, c.copper, c.snapshot);
        EXPECT_EQ(FirstLines(regions), c.firstLines) << c.what;
        if (!regions.Regions().empty()) {
            EXPECT_EQ(regions.Regions().back().endLine, 312) << c.what;
        }
    }
    // Two splits on one line: the later state stays.
    BitplaneTraceRegions regions;
    regions.Build({}, {Move(50, 0x100, 0x2200), Move(50, 0x100, 0x5200)}, nullptr);
    ASSERT_EQ(regions.Regions().size(), 1u);
    EXPECT_EQ(regions.Regions()[0].planes, 5);
    // Without copper MOVEs, each BPL1PT write starts a region in the state it recorded.
    regions.Build({Pointer(40, 0, 0x10000, 0xC200), Pointer(40, 1, 0x20000), Pointer(200, 0, 0x30000, 0x6A00)}, {},
                  nullptr);
    ASSERT_EQ(FirstLines(regions), (std::vector<uint16_t>{40, 200}));
    EXPECT_EQ(regions.Regions()[0].resolution, 1);
    EXPECT_EQ(regions.Regions()[0].planes, 4);
    EXPECT_TRUE(regions.Regions()[1].ham);
    EXPECT_EQ(regions.Regions()[1].planes, 6);
    EXPECT_EQ(regions.Regions()[1].pointers[1], 0x20000u) << "pointers carry over";
    EXPECT_EQ(regions.Regions()[1].pointers[0], 0x30000u);
}

TEST(BitplaneTraceRegions, PointersAndColoursBelongToTheRegionTheyStartWith)
{
    const std::vector<AmigaEmulator::CopperExecEvent> copper = {Move(10, 0x180, 0x0F00), Move(44, 0x100, 0x2200),
                                                                Move(44, 0x180, 0x00F0), Move(45, 0x182, 0x000F),
                                                                Move(100, 0x100, 0x1200)};
    // Pointers written on the region's first line and 15 lines below are its own; 16 lines below not.
    const std::vector<AmigaEmulator::BplptEvent> writes = {Pointer(44, 0, 0x1000), Pointer(59, 1, 0x2000),
                                                           Pointer(60, 2, 0x3000)};
    BitplaneTraceRegions regions;
    regions.Build(writes, copper, nullptr);
    ASSERT_EQ(FirstLines(regions), (std::vector<uint16_t>{44, 100}));
    const auto& first = regions.Regions()[0];
    EXPECT_EQ(first.pointers[0], 0x1000u);
    EXPECT_EQ(first.pointers[1], 0x2000u);
    EXPECT_EQ(first.pointers[2], 0u);
    EXPECT_EQ(first.endLine, 100);
    // COLOR00 written on line 44 is the first region's; COLOR01 on line 45 only the second's.
    EXPECT_TRUE(first.paletteValid);
    EXPECT_EQ(first.palette[0], 0xFF00FF00u);
    EXPECT_EQ(first.palette[1], 0xFF000000u);
    EXPECT_EQ(regions.Regions()[1].palette[1], 0xFFFF0000u);
}

TEST(BitplaneTraceRegions, TheBestRegionIsTheTallestThenTheDeepestAndArrowsWrap)
{
    vsl::core::Custom registers{};
    registers.regs[0x100 / 2] = 0x4200;
    BitplaneTraceRegions regions;
    // 100 lines of 4 planes, 100 lines of 5, 112 lines without pointers.
    regions.Build(
        {Pointer(0, 0, 0x1000), Pointer(100, 0, 0x2000), Pointer(200, 0, 0)},
        {Move(0, 0xE2, 0), Move(100, 0x100, 0x5200), Move(100, 0xE2, 0), Move(200, 0x100, 0x6200), Move(200, 0xE2, 0)},
        &registers);
    ASSERT_EQ(regions.Regions().size(), 3u);
    EXPECT_TRUE(regions.Usable(0));
    EXPECT_TRUE(regions.Usable(1));
    EXPECT_FALSE(regions.Usable(2)) << "a region whose pointers are all 0";
    EXPECT_FALSE(regions.Usable(3));
    EXPECT_EQ(regions.Best(), 1);
    EXPECT_EQ(regions.Adjacent(0, -1), 1);
    EXPECT_EQ(regions.Adjacent(1, +1), 0);
    EXPECT_EQ(regions.Adjacent(2, +1), 0) << "from an unusable region, the best one's neighbour";
    // Two identical regions: the first.
    regions.Build({Pointer(0, 0, 0x1000), Pointer(100, 0, 0x2000)}, {Move(0, 0xE2, 0), Move(100, 0xE2, 0)}, &registers);
    regions.Build({Pointer(0, 0, 0x1000), Pointer(156, 0, 0x2000)}, {Move(0, 0xE2, 0), Move(156, 0xE2, 0)}, &registers);
    EXPECT_EQ(regions.Best(), 0);
    EXPECT_EQ(BitplaneTraceRegions().Adjacent(0, 1), -1);
}

TEST(BitplaneTraceRegions, TheFetchGivesThePreviewWidth)
{
    struct Case {
        int resolution;
        uint16_t ddfstrt, ddfstop;
        int width, rowBytes;
    } cases[] = {// The chip sees bits 7-3 of a lores DDFSTOP: $210 stops at $10, before the start.
                 {0, 0x38, 0xD0, 320, 40},  {1, 0x3C, 0xD4, 640, 80},  {0, 0x50, 0x50, 320, 40},
                 {0, 0x18, 0x210, 320, 40}, {0, 0x18, 0x218, 320, 40}, {2, 0x38, 0x88, 704, 88},
                 {1, 0x3C, 0xD0, 640, 80},  {0, 0x18, 0xD8, 400, 50},  {2, 0x18, 0x218, 320, 40}};
    for (const Case& c : cases) {
        BitplaneTraceRegions::Region region;
        region.resolution = c.resolution;
        region.ddfstrt = c.ddfstrt;
        region.ddfstop = c.ddfstop;
        int width = 0, rowBytes = 0;
        BitplaneTraceRegions::FetchWidth(region, 1024, width, rowBytes);
        EXPECT_EQ(width, c.width) << std::hex << c.ddfstrt << "-" << c.ddfstop;
        EXPECT_EQ(rowBytes, c.rowBytes) << std::hex << c.ddfstrt << "-" << c.ddfstop;
    }
}

TEST(BitplaneTraceRegions, APreviewDecodesTheRegionsPlanesInItsColours)
{
    std::vector<uint8_t> memory(0x4000, 0);
    memory[0x1000] = 0x80;       // plane 1, row 0, pixel 0
    memory[0x2000 + 40] = 0x40;  // plane 2, row 1, pixel 1
    const std::vector<AmigaEmulator::MemoryRegion> regions = {{memory.data(), 0, 0x4000, "chip", true}};
    BitplaneTraceRegions trace;
    trace.Build({Pointer(300, 0, 0x1000, 0x2200), Pointer(300, 1, 0x2000, 0x2200)},
                {Move(300, 0x182, 0x0F00), Move(300, 0x184, 0x00F0)}, nullptr);
    ASSERT_EQ(trace.Regions().size(), 1u);
    int width = 0, height = 0;
    const auto rgba = trace.Preview(0, regions, 0, 0, width, height);
    ASSERT_EQ(width, 320);
    ASSERT_EQ(height, 12);
    EXPECT_EQ(rgba[0], 255);  // colour 1 red
    EXPECT_EQ(rgba[1], 0);
    EXPECT_EQ(rgba[(320 + 1) * 4 + 1], 255);  // colour 2 green
    EXPECT_EQ(rgba[4], 0);                    // colour 0 black
    EXPECT_EQ(rgba[3], 255);
}

}  // namespace
