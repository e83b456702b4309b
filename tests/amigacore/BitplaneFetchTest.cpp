// The fetched row width every bitplane picture of the debugger uses, against the chip: a table of
// data-fetch windows whose widths the hardware is known to fetch (the standard lores and hires
// screens, the hires window AROS sets, scrolled and overscan windows, the limits), and every pair of
// DDFSTRT/DDFSTOP values against the emulated Agnus, whose fetch makes the picture on the screen.

#include "emulator/BitplaneFetch.h"
#include "amigacore/chips/agnus/Agnus.h"
#include "amigacore/chips/agnus/DmaSlots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

namespace {

using vsl::core::BitplaneFetch;

constexpr uint16_t kLores = 0x2200, kHires = 0xA200, kSuperHires = 0x2240;

TEST(BitplaneFetch, KnownWindowsFetchWhatTheChipFetches)
{
    struct Case {
        const char* what;
        uint16_t bplcon0, ddfstrt, ddfstop;
        int pixels;
    };
    const Case cases[] = {
        {"standard lores", kLores, 0x38, 0xD0, 320},
        {"lores scrolled one word left", kLores, 0x30, 0xD0, 336},
        {"lores one word narrower", kLores, 0x38, 0xC8, 304},
        {"widest lores", kLores, 0x18, 0xD8, 400},
        {"lores past the limits", kLores, 0x08, 0xF0, 400},
        {"standard hires", kHires, 0x3C, 0xD4, 640},
        // Fetches come in blocks of eight colour clocks: the block DDFSTOP $D0 falls into still runs.
        {"hires as AROS sets it", kHires, 0x3C, 0xD0, 640},
        {"hires from $38", kHires, 0x38, 0xD0, 640},
        {"hires one block narrower", kHires, 0x3C, 0xCC, 608},
        {"hires stop inside a block", kHires, 0x3C, 0xC8, 608},
        {"hires overscan", kHires, 0x28, 0xD8, 736},
        {"super-hires", kSuperHires, 0x38, 0xD0, 1280},
        {"stop before start", kLores, 0xD0, 0x38, 0},
        {"stop at start", kHires, 0x3C, 0x3C, 0},
        {"window below the first slot", kLores, 0x00, 0x10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(BitplaneFetch::Pixels(c.bplcon0, c.ddfstrt, c.ddfstop), c.pixels);
        EXPECT_EQ(BitplaneFetch::Words(c.bplcon0, c.ddfstrt, c.ddfstop) * 16, c.pixels);
    }
}

TEST(BitplaneFetch, EveryWindowMatchesTheEmulatedAgnus)
{
    vsl::builtin::Agnus agnus;
    agnus.Reset();
    agnus.WriteDmacon(0x8300);  // master and bitplane DMA
    agnus.WriteRegister(0x08E, 0x2C81);
    agnus.WriteRegister(0x090, 0x2CC1);
    int compared = 0;
    for (const uint16_t bplcon0 : {kLores, kHires}) {
        for (int start = 0; start < 0x100; ++start) {
            for (int stop = start + 1; stop < 0x100; ++stop) {
                agnus.WriteRegister(0x092, uint16_t(start));
                agnus.WriteRegister(0x094, uint16_t(stop));
                const auto fetch = agnus.BitplaneFetch(100, bplcon0);
                const int words = BitplaneFetch::Words(bplcon0, uint16_t(start), uint16_t(stop));
                // The chip fetches one block where the masked window closes on itself; the pictures
                // call that window unset.
                if (fetch.planes != 0 && words == 0) {
                    EXPECT_EQ(fetch.words, bplcon0 & 0x8000 ? 2 : 1)
                        << std::hex << "BPLCON0 $" << bplcon0 << " DDF $" << start << "-$" << stop;
                    continue;
                }
                ASSERT_EQ(fetch.planes != 0 ? fetch.words : 0, words)
                    << std::hex << "BPLCON0 $" << bplcon0 << " DDF $" << start << "-$" << stop;
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 50000);
}

// Alice's wider fetches: the words per plane and the first slot of four lores (and hires) planes for
// each fetch width and window, as fs-uae's A1200 fetches them (read off its picture of programs/fetch64.s: the
// colour each line starts with names the words the line before fetched); one slot per plane for
// every two or four words in the grid. The original Agnus takes no FMODE: the same windows fetch
// as before.
TEST(BitplaneFetch, AliceFetchesWiderUnitsAsFsUaeDoes)
{
    constexpr uint16_t kFourLores = 0x4200;
    const struct {
        uint16_t fmode, ddfstrt, ddfstop;
        int start, words;
    } cases[] = {
        {0, 0x38, 0xD0, 0x38, 20}, {3, 0x38, 0xD0, 0x38, 24}, {3, 0x38, 0xA0, 0x38, 20}, {3, 0x38, 0xA8, 0x38, 20},
        {3, 0x38, 0xB8, 0x38, 20}, {3, 0x38, 0x98, 0x38, 16}, {3, 0x30, 0xA0, 0x38, 20}, {3, 0x20, 0xA0, 0x38, 20},
        {3, 0x40, 0xA0, 0x58, 16}, {3, 0x48, 0xA0, 0x58, 16}, {1, 0x38, 0xC0, 0x38, 20}, {2, 0x38, 0xC0, 0x38, 20},
        {1, 0x38, 0xC8, 0x38, 20},
    };
    // Alice alone: four hires planes (units of 8 or 16 colour clocks), and DDFSTRT off the units (bit
    // 1 or, in lores, bit 2 set, or between two units), where the fetch starts at the next unit and
    // counts its units from DDFSTRT, as fs-uae's A1200 fetches programs/fetch64.s assembled with
    // STARTS.
    constexpr uint16_t kFourHires = 0xC200;
    const struct {
        uint16_t bplcon0, fmode, ddfstrt, ddfstop;
        int start, words;
    } aliceCases[] = {
        {kFourHires, 3, 0x38, 0xD0, 0x38, 44}, {kFourHires, 3, 0x38, 0xD4, 0x38, 44},
        {kFourHires, 3, 0x38, 0xB0, 0x38, 36}, {kFourHires, 3, 0x38, 0xC8, 0x38, 40},
        {kFourHires, 3, 0x48, 0xD0, 0x48, 40}, {kFourHires, 1, 0x38, 0xD0, 0x38, 40},
        {kFourHires, 1, 0x3C, 0xD4, 0x40, 40}, {kFourLores, 3, 0x3C, 0xA0, 0x58, 20},
        {kFourLores, 3, 0x44, 0xA0, 0x58, 16}, {kFourLores, 1, 0x3C, 0xA0, 0x48, 16},
        {kFourLores, 2, 0x4C, 0xA0, 0x58, 14}, {kFourLores, 0, 0x3C, 0xA0, 0x40, 14},
        {kFourLores, 0, 0x3A, 0xA0, 0x40, 14}, {kFourHires, 3, 0x3A, 0xA0, 0x48, 32},
        {kFourHires, 3, 0x40, 0xA0, 0x48, 28}, {kFourHires, 3, 0x4C, 0xA0, 0x58, 28},
        {kFourHires, 2, 0x3E, 0xA0, 0x40, 28}, {kFourHires, 0, 0x3E, 0xA0, 0x40, 28},
        {kFourHires, 0, 0x3A, 0xA0, 0x3C, 28},
    };
    for (const bool aga : {true, false}) {
        vsl::builtin::Agnus agnus;
        agnus.SetAga(aga);
        agnus.Reset();
        agnus.WriteDmacon(0x8300);
        agnus.WriteRegister(0x08E, 0x2C81);
        agnus.WriteRegister(0x090, 0x2CC1);
        for (const auto& c : cases) {
            SCOPED_TRACE(testing::Message() << (aga ? "Alice" : "original Agnus") << std::hex << " FMODE " << c.fmode
                                            << " DDF $" << c.ddfstrt << "-$" << c.ddfstop);
            EXPECT_EQ(agnus.WriteRegister(0x1FC, c.fmode), aga);
            agnus.WriteRegister(0x092, c.ddfstrt);
            agnus.WriteRegister(0x094, c.ddfstop);
            const auto fetch = agnus.BitplaneFetch(100, kFourLores);
            const int width = aga ? (c.fmode == 3 ? 4 : c.fmode ? 2 : 1) : 1;
            ASSERT_EQ(fetch.planes, 4);
            EXPECT_EQ(fetch.width, width);
            if (aga) {
                EXPECT_EQ(fetch.start, c.start);
                EXPECT_EQ(fetch.words, c.words);
            } else {
                EXPECT_EQ(fetch.start, c.ddfstrt);
                EXPECT_EQ(fetch.words, BitplaneFetch::Words(kFourLores, c.ddfstrt, c.ddfstop));
            }
            vsl::builtin::DmaSlots::LineDma dma;
            dma.planes = fetch.planes;
            dma.fetchStart = fetch.start;
            dma.fetchWords = fetch.words;
            dma.fetchWidth = fetch.width;
            vsl::builtin::DmaSlots::Line line{};
            vsl::builtin::DmaSlots::Build(dma, line);
            const auto slots = std::count(line.begin(), line.end(), uint8_t{vsl::builtin::kSlotBitplane});
            EXPECT_EQ(slots, 4 * fetch.words / width);
            EXPECT_EQ(line[static_cast<size_t>(fetch.start + 7)], vsl::builtin::kSlotBitplane)
                << "plane 1 of the first unit";
        }
        if (!aga) continue;
        for (const auto& c : aliceCases) {
            SCOPED_TRACE(testing::Message() << std::hex << "BPLCON0 $" << c.bplcon0 << " FMODE " << c.fmode << " DDF $"
                                            << c.ddfstrt << "-$" << c.ddfstop);
            agnus.WriteRegister(0x1FC, c.fmode);
            agnus.WriteRegister(0x092, c.ddfstrt);
            agnus.WriteRegister(0x094, c.ddfstop);
            const auto fetch = agnus.BitplaneFetch(100, c.bplcon0);
            ASSERT_EQ(fetch.planes, 4);
            EXPECT_EQ(fetch.hires, c.bplcon0 == kFourHires);
            EXPECT_EQ(fetch.start, c.start);
            EXPECT_EQ(fetch.words, c.words);
        }
    }
}

// Eight planes on Alice (BPU3), with BPL7PT and BPL8PT; the original Agnus fetches four for seven
// and knows neither pointer.
TEST(BitplaneFetch, AliceFetchesEightPlanes)
{
    for (const bool aga : {true, false}) {
        SCOPED_TRACE(aga ? "Alice" : "original Agnus");
        std::vector<uint8_t> memory(0x80000, 0);
        memory[0x30000] = 0x12;
        memory[0x30001] = 0x34;
        vsl::builtin::Agnus agnus;
        agnus.SetAga(aga);
        agnus.Reset();
        agnus.chipRam = vsl::builtin::ChipRam(memory.data(), static_cast<uint32_t>(memory.size()));
        agnus.WriteDmacon(0x8300);
        agnus.WriteRegister(0x08E, 0x2C81);
        agnus.WriteRegister(0x090, 0x2CC1);
        agnus.WriteRegister(0x092, 0x38);
        agnus.WriteRegister(0x094, 0xD0);
        EXPECT_EQ(agnus.WriteRegister(0x0FC, 0x0003), aga);  // BPL8PTH
        EXPECT_EQ(agnus.WriteRegister(0x0FE, 0x0000), aga);  // BPL8PTL
        EXPECT_EQ(agnus.BitplaneFetch(100, 0x0210).planes, aga ? 8 : 0);
        EXPECT_EQ(agnus.BitplaneFetch(100, 0x7200).planes, aga ? 7 : 4);
        vsl::builtin::Agnus::LineFetch fetch;
        agnus.FetchBitplanes(100, 0x0210, fetch);
        if (aga) {
            EXPECT_EQ(fetch.data[7][0], 0x1234);
        }
    }
}

}  // namespace

// The fetch geometry an Agnus keeps from line to line against a fresh Agnus set to the same registers:
// each step changes one register the geometry follows (BPLCON0's planes, resolution and Alice's bits,
// DDFSTRT, DDFSTOP, FMODE, the bitplane DMA, the display window), and every line of the frame must
// fetch as the fresh chip says.
TEST(BitplaneFetch, TheGeometryKeptFromLineToLineFollowsEveryRegisterItDependsOn)
{
    constexpr uint32_t kLoaded = 0x10000;
    struct Step {
        const char* what;
        // 0: BPLCON0 (Denise's, handed to the fetch), 0x096: DMACON; with kLoaded, the register is
        // written as a load of a saved state writes it (through a visit of the fields), not by the bus.
        uint32_t offset;
        uint16_t value;
    };
    const Step steps[] = {
        {"lores two planes", 0, 0x2200},
        {"data fetch start", 0x092, 0x30},
        {"data fetch stop", 0x094, 0xC8},
        {"four planes", 0, 0x4200},
        {"hires", 0, 0xC200},
        {"hires start inside a block", 0x092, 0x3C},
        {"window lines", 0x08E, 0x4081},
        {"window end", 0x090, 0x10C1},
        {"bitplane DMA off", 0x096, 0x0100},
        {"bitplane DMA on", 0x096, 0x8100},
        {"wide fetch", 0x1FC, 0x0003},
        {"eight planes", 0, 0x0210},
        {"super-hires", 0, 0x2240},
        {"no planes", 0, 0x0200},
        {"fetch width two", 0x1FC, 0x0001},
        {"lores again", 0, 0x3200},
        {"data fetch start, loaded", kLoaded | 0x092, 0x40},
        {"data fetch stop, loaded", kLoaded | 0x094, 0xB0},
    };
    for (const bool aga : {false, true}) {
        SCOPED_TRACE(aga ? "Alice" : "original Agnus");
        vsl::builtin::Agnus kept;
        kept.SetAga(aga);
        kept.Reset();
        std::vector<Step> applied = {{"DMA", 0x096, 0x8300},
                                     {"window", 0x08E, 0x2C81},
                                     {"window", 0x090, 0x2CC1},
                                     {"start", 0x092, 0x38},
                                     {"stop", 0x094, 0xD0}};
        uint16_t bplcon0 = 0;
        auto apply = [&](vsl::builtin::Agnus& agnus, const Step& step) {
            if (step.offset & kLoaded) {
                const char* name = (step.offset & 0xFFF) == 0x092 ? "DDFSTRT" : "DDFSTOP";
                agnus.VisitFields([&](const char* field, auto& value) {
                    if constexpr (std::is_same_v<std::remove_reference_t<decltype(value)>, uint16_t>) {
                        if (std::string(field) == name) value = step.value;
                    }
                });
            } else if (step.offset == 0x096) {
                agnus.WriteDmacon(step.value);
            } else if (step.offset != 0) {
                agnus.WriteRegister(step.offset, step.value);
            }
        };
        for (const Step& step : applied) apply(kept, step);
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            applied.push_back(step);
            apply(kept, step);
            if (step.offset == 0) bplcon0 = step.value;
            vsl::builtin::Agnus fresh;
            fresh.SetAga(aga);
            fresh.Reset();
            for (const Step& s : applied) apply(fresh, s);
            for (int line = 0; line < 313; ++line) {
                const auto a = kept.BitplaneFetch(line, bplcon0);
                const auto b = fresh.BitplaneFetch(line, bplcon0);
                ASSERT_EQ(std::tie(a.planes, a.hires, a.shres, a.start, a.words, a.width),
                          std::tie(b.planes, b.hires, b.shres, b.start, b.words, b.width))
                    << "line " << line;
            }
        }
    }
}
