// The chip bus slot grid of a line and the blitter's cycles, against the hardware manual's tables:
// the fixed slots, the bitplane fetch order in lores and hires for every plane count (and how many
// even slots each takes: five and six lores planes and three or four hires ones reach into them),
// and the blitter's bus cycles per word for every channel mix.

#include "amigacore/chips/agnus/DmaSlots.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using vsl::builtin::DmaSlots;

std::vector<int> SlotsOf(const DmaSlots::Line& line, uint8_t user)
{
    std::vector<int> slots;
    for (int i = 0; i < DmaSlots::kSlotsPerLine; ++i) {
        if (line[static_cast<size_t>(i)] == user) slots.push_back(i);
    }
    return slots;
}

TEST(DmaSlotsTest, FixedSlotsFollowTheChannelsThatAreOn)
{
    DmaSlots::Line line{};
    DmaSlots::Build({}, line);
    EXPECT_EQ(SlotsOf(line, vsl::builtin::kSlotRefresh), (std::vector<int>{0x01, 0x03, 0x05, 0xE2}));
    EXPECT_TRUE(SlotsOf(line, vsl::builtin::kSlotDisk).empty());
    EXPECT_TRUE(SlotsOf(line, vsl::builtin::kSlotAudio).empty());
    EXPECT_TRUE(SlotsOf(line, vsl::builtin::kSlotSprite).empty());
    EXPECT_EQ(SlotsOf(line, vsl::builtin::kSlotFree).size(), 227u - 4u + 1u);  // slot 227 is never used

    DmaSlots::LineDma dma;
    dma.disk = true;
    dma.audio = 0b1010;  // channels 1 and 3
    dma.sprites = 0x81;  // sprites 0 and 7
    DmaSlots::Build(dma, line);
    EXPECT_EQ(SlotsOf(line, vsl::builtin::kSlotDisk), (std::vector<int>{0x07, 0x09, 0x0B}));
    EXPECT_EQ(SlotsOf(line, vsl::builtin::kSlotAudio), (std::vector<int>{0x0F, 0x13}));
    EXPECT_EQ(SlotsOf(line, vsl::builtin::kSlotSprite), (std::vector<int>{0x15, 0x17, 0x31, 0x33}));
}

TEST(DmaSlotsTest, BitplanesFetchInTheManualsOrder)
{
    // A standard display: DDFSTRT $38, 20 lores words (40 hires) per plane.
    const struct {
        bool hires;
        int planes;
        int words;
        const char* firstBlock;  // the planes (1-6) fetched in the first block, '.' for a free slot
        int evenSlotsTaken;      // of the slots $38-$D7
    } cases[] = {
        {false, 1, 20, ".......1", 0}, {false, 2, 20, "...2...1", 0},  {false, 3, 20, "...2.3.1", 0},
        {false, 4, 20, ".4.2.3.1", 0}, {false, 5, 20, ".4.2.351", 20}, {false, 6, 20, ".462.351", 40},
        {true, 1, 40, "...1", 0},      {true, 2, 40, ".2.1", 0},       {true, 3, 40, ".231", 40},
        {true, 4, 40, "4231", 80},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.hires ? "hires " : "lores ") + std::to_string(c.planes));
        DmaSlots::LineDma dma;
        dma.planes = c.planes;
        dma.hires = c.hires;
        dma.fetchStart = 0x38;
        dma.fetchWords = c.words;
        DmaSlots::Line line{};
        DmaSlots::Build(dma, line);
        const std::vector<int> slots = SlotsOf(line, vsl::builtin::kSlotBitplane);
        EXPECT_EQ(static_cast<int>(slots.size()), c.planes * 20 * (c.hires ? 2 : 1));
        EXPECT_EQ(slots.front() >= 0x38 && slots.back() <= 0xD7, true);
        const std::string block = c.firstBlock;
        for (size_t i = 0; i < block.size(); ++i) {
            EXPECT_EQ(line[0x38 + i] == vsl::builtin::kSlotBitplane, block[i] != '.') << "slot " << i;
        }
        int even = 0;
        for (int slot : slots) even += (slot & 1) == 0;
        EXPECT_EQ(even, c.evenSlotsTaken);
    }
    // A fetch that starts early takes the sprites' slots.
    DmaSlots::LineDma wide;
    wide.sprites = 0xFF;
    wide.planes = 4;
    wide.fetchStart = 0x28;
    wide.fetchWords = 22;
    DmaSlots::Line line{};
    DmaSlots::Build(wide, line);
    EXPECT_EQ(line[0x29], vsl::builtin::kSlotBitplane);
    EXPECT_EQ(line[0x27], vsl::builtin::kSlotSprite);
}

TEST(DmaSlotsTest, FreeAheadFindsTheSlotAWalkSlotBySlotFinds)
{
    // Lines with every kind of DMA, fetches that take every slot up to the line's end, and Alice's
    // wider fetch units: from each slot, the first free one a walk finds (the line's end when none).
    const struct {
        const char* what;
        DmaSlots::LineDma dma;
    } cases[] = {
        {"nothing but refresh", {}},
        {"disk, audio and all sprites", {.disk = true, .audio = 0xF, .sprites = 0xFF}},
        {"six lores planes", {.sprites = 0x0F, .planes = 6, .fetchStart = 0x38, .fetchWords = 20}},
        {"four hires planes to the line's end",
         {.audio = 0x5, .planes = 4, .hires = true, .fetchStart = 0x18, .fetchWords = 60}},
        {"four hires planes over the sprites",
         {.sprites = 0xFF, .planes = 4, .hires = true, .fetchStart = 0x10, .fetchWords = 48}},
        {"two hires planes", {.planes = 2, .hires = true, .fetchStart = 0x3C, .fetchWords = 40}},
        {"eight planes, fetch width 4",
         {.disk = true, .planes = 8, .fetchStart = 0x18, .fetchWords = 24, .fetchWidth = 4}},
        {"seven planes, fetch width 2, to the end",
         {.planes = 7, .fetchStart = 0x20, .fetchWords = 60, .fetchWidth = 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DmaSlots::Line slots{}, ahead{};
        DmaSlots::Build(c.dma, slots);
        DmaSlots::FreeAhead(slots, ahead);
        int tailTaken = 0;
        for (int from = 0; from < DmaSlots::kClocksPerLine; ++from) {
            int walk = from;
            while (walk < DmaSlots::kClocksPerLine && slots[static_cast<size_t>(walk)] != vsl::builtin::kSlotFree)
                ++walk;
            EXPECT_EQ(from + ahead[static_cast<size_t>(from)], walk) << "from slot " << from;
            tailTaken += walk == DmaSlots::kClocksPerLine;
        }
        // The refresh slot at the line's end is never free: the search goes on on the next line.
        EXPECT_GE(tailTaken, 1);
    }
}

TEST(DmaSlotsTest, BlitterCyclesPerWordByChannelMix)
{
    // The manual's cycle table, steady state: cycles per word and how many of them use the bus.
    const struct {
        uint16_t channels;  // USEA USEB USEC USED
        int length;
        int bus;
    } cases[] = {
        {0x0, 2, 0}, {0x1, 2, 1}, {0x2, 2, 1}, {0x3, 3, 2}, {0x4, 3, 1}, {0x5, 3, 2}, {0x6, 3, 2}, {0x7, 4, 3},
        {0x8, 2, 1}, {0x9, 2, 2}, {0xA, 2, 2}, {0xB, 3, 3}, {0xC, 3, 2}, {0xD, 3, 3}, {0xE, 3, 3}, {0xF, 4, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channels);
        const DmaSlots::BlitterCycle cycle = DmaSlots::BlitterCycleOf(static_cast<uint16_t>(c.channels << 8), false);
        EXPECT_EQ(cycle.length, c.length);
        EXPECT_EQ(__builtin_popcount(cycle.bus), c.bus);
        EXPECT_LT(cycle.bus, 1u << cycle.length);
        // Minterm and shift bits do not change the cycle.
        const DmaSlots::BlitterCycle same =
            DmaSlots::BlitterCycleOf(static_cast<uint16_t>(c.channels << 8 | 0xF0FF), false);
        EXPECT_EQ(same.length, cycle.length);
        EXPECT_EQ(same.bus, cycle.bus);
    }
    const DmaSlots::BlitterCycle line = DmaSlots::BlitterCycleOf(0x0BCA, true);
    EXPECT_EQ(line.length, 4);
    EXPECT_EQ(__builtin_popcount(line.bus), 2);
}

}  // namespace
