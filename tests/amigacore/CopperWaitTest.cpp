// When a copper WAIT wakes, against a judge that walks the frame clock by clock and compares the beam
// with the instruction's position under its enable masks: every masking the instruction can ask for,
// from starts early and late in the frame, on lines past 255 too.

#include "amigacore/chips/copper/Copper.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using vsl::builtin::ChipRam;
using vsl::builtin::Copper;

constexpr uint64_t kFrameStart = 1000 * Copper::kClocksPerLine * Copper::kLinesPerFrame;

// The first clock from `at` on whose beam position reaches the WAIT's (the hardware manual's
// comparison: vertical bits 7-0 and horizontal bits 8-1, each under the instruction's enable bits,
// vertical bit 7 always compared), or kNever before the frame ends.
uint64_t JudgeWake(uint16_t first, uint16_t second, uint64_t at)
{
    const uint32_t vmask = 0x80u | ((second >> 8) & 0x7F);
    const uint32_t hmask = second & 0xFE;
    const uint32_t target = (((first >> 8) & vmask) << 8) | (first & hmask);
    const uint64_t end = kFrameStart + static_cast<uint64_t>(Copper::kClocksPerLine) * Copper::kLinesPerFrame;
    for (uint64_t t = at; t < end; ++t) {
        const uint64_t position = t - kFrameStart;
        const uint32_t line = static_cast<uint32_t>(position / Copper::kClocksPerLine) & 0xFF;
        const uint32_t h = static_cast<uint32_t>(position % Copper::kClocksPerLine);
        if ((((line & vmask) << 8) | (h & hmask)) >= target) return t;
    }
    return Copper::kNever;
}

TEST(CopperWaitTest, WaitsWakeAtTheFirstClockTheirMaskedBeamPositionIsReached)
{
    std::vector<uint8_t> ram(64 * 1024);
    std::mt19937 random(99);
    std::vector<std::pair<uint16_t, uint16_t>> waits = {
        {0x2C01, 0xFFFE}, {0xFFDF, 0xFFFE}, {0x0001, 0xFFFE}, {0x00E1, 0xFFFE}, {0xFFFF, 0xFFFE},
        {0x3807, 0x80FE}, {0x0F01, 0x8F00}, {0x8001, 0x8000}, {0x40E3, 0x7F00}, {0x2C41, 0xFF80},
    };
    for (int i = 0; i < 300; ++i) {
        const uint16_t mask = (random() % 2) ? 0xFFFE : static_cast<uint16_t>(random() | 0x8000);
        waits.push_back({static_cast<uint16_t>(random() | 1), static_cast<uint16_t>(mask & 0xFFFE)});
    }
    int woke = 0;
    for (size_t i = 0; i < waits.size(); ++i) {
        const auto [first, second] = waits[i];
        ram[0x100] = static_cast<uint8_t>(first >> 8);
        ram[0x101] = static_cast<uint8_t>(first);
        ram[0x102] = static_cast<uint8_t>(second >> 8);
        ram[0x103] = static_cast<uint8_t>(second);
        Copper copper;
        copper.chipRam = ChipRam(ram.data(), static_cast<uint32_t>(ram.size()));
        copper.writeRegister = [](void*, uint32_t, uint16_t) {};
        copper.blitterDoneClock = [](void*) { return uint64_t{0}; };
        copper.WriteRegister(0x082, 0x100, 0);
        copper.SetEnabled(true, kFrameStart);
        copper.VerticalBlank(kFrameStart);
        // Started from COPJMP1 at a clock of the frame: the WAIT's words are fetched two and four
        // clocks later, and it compares from the clock after its second word.
        const uint64_t jump = kFrameStart + random() % (Copper::kClocksPerLine * Copper::kLinesPerFrame - 8);
        copper.WriteRegister(0x088, 0, jump);
        copper.Run(jump + 2);
        const uint64_t expected = JudgeWake(first, second, jump + 6);
        SCOPED_TRACE("WAIT " + std::to_string(first) + "," + std::to_string(second) + " from " +
                     std::to_string(jump - kFrameStart));
        EXPECT_EQ(copper.NextTime(), expected);
        woke += expected != Copper::kNever;
        if (HasFailure()) return;
    }
    // Most of them wake within the frame (and some do not).
    EXPECT_GT(woke, 100);
    EXPECT_LT(woke, static_cast<int>(waits.size()));
}

}  // namespace
