// The fetched row width every bitplane picture of the debugger uses, against the chip: a table of
// data-fetch windows whose widths the hardware is known to fetch (the standard lores and hires
// screens, the hires window AROS sets, scrolled and overscan windows, the limits), and every pair of
// DDFSTRT/DDFSTOP values against the emulated Agnus, whose fetch makes the picture on the screen.

#include "emulator/BitplaneFetch.h"
#include "amigacore/chips/agnus/Agnus.h"

#include <gtest/gtest.h>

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

}  // namespace
