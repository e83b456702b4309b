// The blitter's area loops made for each mix of channels and direction against its plain road (one
// general loop, word by word): every kind of blit, with minterms, shifts, masks, modulos (negative
// ones too), fills and sources that overlap the destination, must leave the same chip RAM, the same
// registers, flags and last word, and take the same time on both; so must the loops writing channel D
// straight into the RAM a line at a time, which also tell the same words as written.

#include "amigacore/chips/blitter/Blitter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using vsl::builtin::Blitter;
using vsl::builtin::ChipRam;

constexpr uint32_t kRamBytes = 64 * 1024;

// A blitter on RAM of its own, its writes landing in that RAM: through writeChip a word at a time,
// or (`direct`) straight into the RAM a line at a time. Both note the words written.
struct Bench {
    std::vector<uint8_t> ram;
    std::vector<uint8_t> noted = std::vector<uint8_t>(kRamBytes / 2);  // per word: told it was written
    Blitter blitter;

    Bench(const std::vector<uint8_t>& start, bool plain, bool direct = false) : ram(start)
    {
        blitter.chipRam = ChipRam(ram.data(), kRamBytes);
        blitter.writeChip = [](void* context, uint32_t address, uint16_t value) {
            auto& bench = *static_cast<Bench*>(context);
            const uint32_t at = address & (kRamBytes - 2);
            bench.ram[at] = static_cast<uint8_t>(value >> 8);
            bench.ram[at + 1] = static_cast<uint8_t>(value);
            bench.noted[at / 2] = 1;
        };
        blitter.writeChipContext = this;
        blitter.plainRoad = plain;
        if (direct) {
            blitter.writeBytes = ram.data();
            blitter.writeMask = kRamBytes - 2;
            blitter.rowWritten = [](void* context, uint32_t address, uint32_t bytes) {
                auto& bench = *static_cast<Bench*>(context);
                ASSERT_EQ(address % 2, 0u);
                ASSERT_LE(address + bytes, kRamBytes);
                for (uint32_t at = address; at < address + bytes; at += 2) bench.noted[at / 2] = 1;
            };
        }
    }
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    // Every register and flag the blitter keeps, as text.
    std::string State()
    {
        std::string out;
        blitter.VisitFields([&](const char* name, const auto& field) {
            out += name;
            out += '=';
            if constexpr (std::is_integral_v<std::decay_t<decltype(field)>>) {
                out += std::to_string(static_cast<uint64_t>(field));
            } else {
                for (const auto& v : field) out += std::to_string(static_cast<uint64_t>(v)) + ',';
            }
            out += ' ';
        });
        return out;
    }
};

struct Kind {
    int channels;  // BLTCON0 bits 11-8: A, B, C, D
    bool descending;
    uint16_t fill;  // BLTCON1 bits 4-2: exclusive, inclusive, fill carry in
};

std::vector<Kind> Kinds()
{
    std::vector<Kind> kinds;
    for (int channels = 0; channels < 16; ++channels) {
        for (const bool descending : {false, true}) {
            for (const uint16_t fill : {0x00, 0x08, 0x0C, 0x10, 0x14}) kinds.push_back({channels, descending, fill});
        }
    }
    return kinds;
}

TEST(BlitterRoadsTest, AreaLoopsOfEveryChannelMixDirectionAndFillMatchThePlainRoad)
{
    std::mt19937 random(1234);
    std::vector<uint8_t> start(kRamBytes);
    for (auto& b : start) b = static_cast<uint8_t>(random());
    // Minterms software uses most (copy, cookie cut, or, and-not, xor, clear, set) and random ones.
    const std::vector<uint8_t> minterms = {0xF0, 0xCA, 0xEA, 0x0A, 0x3C, 0x5A, 0x00, 0xFF, 0xCC, 0x96, 0x1E, 0x2A};
    int blits = 0;
    for (const Kind& kind : Kinds()) {
        for (int round = 0; round < 20; ++round) {
            const uint8_t lf = round < static_cast<int>(minterms.size()) ? minterms[static_cast<size_t>(round)]
                                                                         : static_cast<uint8_t>(random());
            const uint16_t ash = static_cast<uint16_t>(random() % 16), bsh = static_cast<uint16_t>(random() % 16);
            const int width = 1 + static_cast<int>(random() % 12), height = 1 + static_cast<int>(random() % 9);
            std::vector<std::pair<uint32_t, uint16_t>> writes = {
                {0x040, static_cast<uint16_t>(ash << 12 | kind.channels << 8 | lf)},
                {0x042, static_cast<uint16_t>(bsh << 12 | kind.fill | (kind.descending ? 2 : 0))},
                {0x044, static_cast<uint16_t>(random())},
                {0x046, static_cast<uint16_t>(random())},
                {0x070, static_cast<uint16_t>(random())},
                {0x072, static_cast<uint16_t>(random())},
                {0x074, static_cast<uint16_t>(random())},
            };
            // Pointers near each other (sources overlapping the destination, as in a scroll) or apart,
            // and modulos that skip forward or step back.
            // The last rounds start at the RAM's end or its start, so that lines wrap round it.
            const uint32_t base = round >= 16 ? (round % 2 ? kRamBytes - 64 : 0) + static_cast<uint32_t>(random() % 64)
                                              : 0x4000 + static_cast<uint32_t>(random() % 0x8000);
            for (int ch = 0; ch < 4; ++ch) {
                const uint32_t pointer = (base + static_cast<uint32_t>(random() % (round % 2 ? 64 : 8192))) % kRamBytes;
                writes.push_back({0x048u + 4u * static_cast<uint32_t>(ch), static_cast<uint16_t>(pointer >> 16)});
                writes.push_back({0x04Au + 4u * static_cast<uint32_t>(ch), static_cast<uint16_t>(pointer)});
                writes.push_back({0x060u + 2u * static_cast<uint32_t>(ch),
                                  static_cast<uint16_t>(static_cast<int>(random() % 81) - 40)});
            }
            writes.push_back({0x058, static_cast<uint16_t>(height << 6 | width)});
            Bench fast(start, false), plain(start, true), direct(start, false, true);
            for (const auto& [offset, value] : writes) {
                ASSERT_TRUE(fast.blitter.WriteRegister(offset, value));
                ASSERT_TRUE(plain.blitter.WriteRegister(offset, value));
                ASSERT_TRUE(direct.blitter.WriteRegister(offset, value));
            }
            ASSERT_TRUE(fast.blitter.StartPending());
            const uint32_t plainTime = plain.blitter.Run();
            SCOPED_TRACE("channels " + std::to_string(kind.channels) + (kind.descending ? " descending" : "") +
                         " fill " + std::to_string(kind.fill) + " minterm " + std::to_string(lf) + " round " +
                         std::to_string(round));
            // The loop made for the blit, and the same writing channel D straight into the RAM: the same
            // words, told as written, in the same time.
            for (Bench* road : {&fast, &direct}) {
                SCOPED_TRACE(road == &fast ? "through writeChip" : "straight into the RAM");
                EXPECT_EQ(road->blitter.Run(), plainTime);
                EXPECT_EQ(road->State(), plain.State());
                EXPECT_EQ(road->blitter.Zero(), plain.blitter.Zero());
                EXPECT_EQ(road->blitter.LastD(), plain.blitter.LastD());
                EXPECT_TRUE(road->ram == plain.ram);
                EXPECT_TRUE(road->noted == plain.noted);
            }
            if (kind.channels & 1) blits += fast.ram != start;
            if (HasFailure()) return;
        }
    }
    // The blits with channel D wrote (the comparison above is about something).
    EXPECT_GT(blits, 400);
}

}  // namespace
