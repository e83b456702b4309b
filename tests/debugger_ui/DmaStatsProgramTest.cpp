// The DMA Stats window's counts: its edge rules on hand-made records, and on a program whose bus use
// is known from its source (chipwindows.s: four lores planes over a 256-line window, a 16 x 4-word
// copy blit every frame). The bitplane slots are worked out from the source's DIWSTRT/DIWSTOP,
// DDFSTRT/DDFSTOP and BPLCON0 and the blit's from its BLTSIZE and BLTCON0, never from our records; the
// counts of every channel also equal the frame scrubber's per-line DMA rows of the same frame. And the
// bus-slot recording stays on while any of its users wants it.

#include "core/debug/DebugFrameHarvest.h"
#include "core/debug/DmaChannelStats.h"
#include "core/debug/DmaDebugUsers.h"
#include "emulator/AmigaEmulator.h"
#include "tests/debugger_ui/ChipProgramMachine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace {

using vsl::AmigaEmulator;
using vsl::core::DmaChannelStats;
using vsl::core::DmaDebugUsers;
using vsl::core::FrameActivity;

std::vector<AmigaEmulator::DmaSlotRecord> DmaStatsGrid(int lines, std::initializer_list<std::array<int, 3>> slots)
{
    std::vector<AmigaEmulator::DmaSlotRecord> grid(static_cast<size_t>(lines) * 228);
    for (const auto& [line, slot, kind] : slots)
        grid[static_cast<size_t>(line) * 228 + size_t(slot)].channel = uint16_t(kind);
    return grid;
}

TEST(DmaChannelStats, TheFrameEndsAtTheLastCountedLineAndTheRestIsIdle)
{
    DmaChannelStats stats;
    // Only line 0 used: a frame of one line. Kinds 1 and 9 are "Other"; 0 and unknown kinds count nowhere.
    stats.Count(DmaStatsGrid(313, {{0, 0, 3}, {0, 1, 5}, {0, 2, 1}, {0, 3, 9}, {0, 4, 12}}), 228, 313);
    EXPECT_EQ(stats.TotalSlots(), 228u);
    EXPECT_EQ(stats.CountOf(DmaChannelStats::kCopper), 1u);
    EXPECT_EQ(stats.CountOf(DmaChannelStats::kBlitter), 1u);
    EXPECT_EQ(stats.CountOf(DmaChannelStats::kOther), 2u);
    EXPECT_EQ(stats.CountOf(DmaChannelStats::kIdle), 224u);
    EXPECT_EQ(stats.UsedSlots(), 4u);
    // Nothing counted: a whole PAL frame, all idle.
    stats.Count(DmaStatsGrid(313, {}), 228, 313);
    EXPECT_EQ(stats.TotalSlots(), 71364u);
    EXPECT_EQ(stats.CountOf(DmaChannelStats::kIdle), 71364u);
    EXPECT_DOUBLE_EQ(stats.Utilisation(), 0.0);
    // A record with no lines, or lines without slots, is the same.
    stats.Count({}, 0, 0);
    EXPECT_EQ(stats.TotalSlots(), 71364u);
    stats.Count({}, 228, 313);
    EXPECT_EQ(stats.CountOf(DmaChannelStats::kIdle), 71364u);
    // No machine: nothing at all.
    stats.ClearCounts();
    EXPECT_EQ(stats.TotalSlots(), 0u);
    EXPECT_DOUBLE_EQ(stats.Utilisation(), 0.0);
    // A record shorter than it claims is read only as far as it goes.
    stats.Count(DmaStatsGrid(2, {{1, 5, 6}}), 228, 313);
    EXPECT_EQ(stats.CountOf(DmaChannelStats::kBitplane), 1u);
    EXPECT_EQ(stats.TotalSlots(), 456u);
}

TEST(DmaChannelStats, HistoryKeepsTheLast256FramesOldestFirstAndPeaksDecay)
{
    DmaChannelStats stats;
    stats.Count(DmaStatsGrid(1, {{0, 0, 2}, {0, 1, 2}}), 228, 1);
    stats.PushHistory();
    EXPECT_FLOAT_EQ(stats.Peak(DmaChannelStats::kCpu), 2.0f);
    stats.Count(DmaStatsGrid(1, {}), 228, 1);
    for (int i = 0; i < 231; ++i) stats.PushHistory();
    // A single spike halves in about 231 pushes.
    EXPECT_NEAR(stats.Peak(DmaChannelStats::kCpu), 1.0f, 0.01f);
    EXPECT_EQ(stats.WriteIndex(), 232);
    // Newest last: the spike is 232 samples back.
    EXPECT_FLOAT_EQ(stats.Sample(DmaChannelStats::kCpu, DmaChannelStats::kHistory - 232), 2.0f);
    EXPECT_FLOAT_EQ(stats.Sample(DmaChannelStats::kCpu, DmaChannelStats::kHistory - 1), 0.0f);
    for (int i = 0; i < 24; ++i) stats.PushHistory();
    EXPECT_EQ(stats.WriteIndex(), 0);
    EXPECT_FLOAT_EQ(stats.Sample(DmaChannelStats::kCpu, 0), 2.0f);  // now the oldest
    stats.PushHistory();
    for (int j = 0; j < DmaChannelStats::kHistory; ++j) EXPECT_FLOAT_EQ(stats.Sample(DmaChannelStats::kCpu, j), 0.0f);
    // The scale covers the idle row too: the last samples are of a wholly idle frame.
    EXPECT_FLOAT_EQ(stats.GraphTop(), 1.1f * 71364.0f);
}

TEST(DmaChannelStats, AFullBusLeavesNoIdleSlot)
{
    DmaChannelStats stats;
    std::vector<AmigaEmulator::DmaSlotRecord> grid(228);
    for (auto& slot : grid) slot.channel = 6;
    stats.Count(grid, 228, 1);
    EXPECT_EQ(stats.CountOf(DmaChannelStats::kIdle), 0u);
    EXPECT_DOUBLE_EQ(stats.Utilisation(), 100.0);
}

// What chipwindows.s sets up, read from its text.
struct DmaFixtureSource {
    std::map<std::string, uint32_t> registers;  // DIWSTRT, DIWSTOP, DDFSTRT, DDFSTOP, BPLCON0, BLTCON0
    uint32_t blitRows = 0, blitWords = 0;
};

DmaFixtureSource ReadDmaFixtureSource()
{
    DmaFixtureSource source;
    std::ifstream in(std::string(VSL_SOURCE_DIR) + "/tests/amigacore/programs/chipwindows.s");
    const std::regex cpuWrite(R"(move\.w\s+#0x([0-9A-Fa-f]+),(DIWSTRT|DIWSTOP|DDFSTRT|DDFSTOP|BPLCON0)\(%a6\))");
    const std::regex copperWrite(R"(BLTCON0,0x([0-9A-Fa-f]+))");
    const std::regex size(R"(BLTSIZE,(\d+)\*64\+(\d+))");
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, m, cpuWrite)) source.registers[m[2]] = uint32_t(std::stoul(m[1], nullptr, 16));
        if (std::regex_search(line, m, copperWrite))
            source.registers["BLTCON0"] = uint32_t(std::stoul(m[1], nullptr, 16));
        if (std::regex_search(line, m, size)) {
            source.blitRows = uint32_t(std::stoul(m[1]));
            source.blitWords = uint32_t(std::stoul(m[2]));
        }
    }
    return source;
}

class DmaStatsProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        source = ReadDmaFixtureSource();
        ASSERT_EQ(source.registers.size(), 6u) << "chipwindows.s was not read";
        ASSERT_GT(source.blitRows * source.blitWords, 0u);
        emulator = vsl::test::StartChipProgram("chipwindows", 5);
        ASSERT_NE(emulator, nullptr);
    }
    void RunFrames(int frames)
    {
        for (int i = 0; i < frames; ++i) {
            emulator->StepOneFrame(true);
            harvest.Harvest(emulator.get());
        }
    }

    DmaFixtureSource source;
    std::unique_ptr<AmigaEmulator> emulator;
    vsl::core::DebugFrameHarvest harvest;
};

TEST_F(DmaStatsProgramTest, CountsAreTheSourcesBusUseAndTheScrubbersRows)
{
    DmaDebugUsers& users = harvest.DmaRecordUsers();
    users.Claim(*emulator, DmaDebugUsers::kDmaStats);
    RunFrames(3);
    DmaChannelStats stats;
    std::vector<AmigaEmulator::DmaSlotRecord> slots;
    int slotsPerLine = 0, lines = 0;
    ASSERT_TRUE(emulator->GetDmaSlots(slots, slotsPerLine, lines));
    stats.Count(slots, slotsPerLine, lines);

    // Four lores planes: one word a plane every 8 colour clocks from DDFSTRT to DDFSTOP, on every line
    // of the display window (a DIWSTOP line below $80 lies past line 255).
    const auto& r = source.registers;
    const uint32_t planes = (r.at("BPLCON0") >> 12) & 7u;
    const uint32_t fetchWords = (r.at("DDFSTOP") - r.at("DDFSTRT")) / 8u + 1u;
    const uint32_t firstLine = r.at("DIWSTRT") >> 8, stop = r.at("DIWSTOP") >> 8;
    const uint32_t lastLine = stop < 0x80 ? stop + 0x100 : stop;
    EXPECT_EQ(stats.CountOf(DmaChannelStats::kBitplane), planes * fetchWords * (lastLine - firstLine))
        << planes << " planes of " << fetchWords << " words on lines " << firstLine << "-" << lastLine;
    // The copy reads A and writes D once a word: at least two slots for each word of BLTSIZE, some of
    // them shared with the Copper still fetching its list (the record calls a slot two users want a
    // conflict); never one of the display's, which the counts of the planes above show whole.
    const uint32_t channels = ((r.at("BLTCON0") >> 11) & 1u) + ((r.at("BLTCON0") >> 8) & 1u);
    EXPECT_EQ(channels, 2u);
    const auto conflicts = std::count_if(slots.begin(), slots.end(), [](const auto& s) { return s.channel == 9; });
    EXPECT_GE(stats.CountOf(DmaChannelStats::kBlitter) + uint32_t(conflicts),
              channels * source.blitRows * source.blitWords);
    EXPECT_GE(stats.CountOf(DmaChannelStats::kBlitter), source.blitRows * source.blitWords);
    EXPECT_GT(stats.CountOf(DmaChannelStats::kCopper), 0u);
    EXPECT_GT(stats.CountOf(DmaChannelStats::kSprite), 0u);
    EXPECT_GT(stats.CountOf(DmaChannelStats::kAudio), 0u);
    EXPECT_EQ(stats.CountOf(DmaChannelStats::kDisk), 0u);

    // The scrubber's DMA rows of the same frame, summed into the same channels.
    const FrameActivity& activity = harvest.Activity();
    ASSERT_TRUE(activity.HasDma());
    std::array<uint32_t, DmaChannelStats::kChannels> rows{};
    for (int line = 0; line < std::min(activity.DmaLines(), FrameActivity::kLines); ++line)
        for (int kind = 0; kind < FrameActivity::kSlotKinds; ++kind) {
            const int channel = DmaChannelStats::ChannelOfKind(uint32_t(kind));
            if (channel >= 0) rows[size_t(channel)] += activity.LineDma()[size_t(line)][size_t(kind)];
        }
    uint32_t used = 0;
    for (int c = 0; c < DmaChannelStats::kIdle; ++c) {
        EXPECT_EQ(stats.CountOf(c), rows[size_t(c)]) << DmaChannelStats::Label(c);
        used += rows[size_t(c)];
    }
    EXPECT_EQ(stats.UsedSlots(), used);
    // What the window counts, from those rows, is the record's count.
    DmaChannelStats window;
    window.Count(activity);
    for (int c = 0; c < DmaChannelStats::kChannels; ++c)
        EXPECT_EQ(window.CountOf(c), stats.CountOf(c)) << DmaChannelStats::Label(c);
    EXPECT_EQ(window.TotalSlots(), stats.TotalSlots());
}

// The window opened while the machine is paused (the recording was off for the frames before): the
// next frame stepped is counted whole, its bitplane slots those of the source's display window.
TEST_F(DmaStatsProgramTest, AFrameSteppedRightAfterTheRecordingIsClaimedIsCountedWhole)
{
    RunFrames(3);
    ASSERT_FALSE(harvest.Activity().HasDma());
    DmaDebugUsers& users = harvest.DmaRecordUsers();
    users.Claim(*emulator, DmaDebugUsers::kDmaStats);
    RunFrames(1);
    ASSERT_TRUE(harvest.Activity().HasDma()) << "the frame stepped after the claim left no record";
    DmaChannelStats stats;
    stats.Count(harvest.Activity());
    const auto& r = source.registers;
    const uint32_t planes = (r.at("BPLCON0") >> 12) & 7u;
    const uint32_t fetchWords = (r.at("DDFSTOP") - r.at("DDFSTRT")) / 8u + 1u;
    const uint32_t firstLine = r.at("DIWSTRT") >> 8, stop = r.at("DIWSTOP") >> 8;
    const uint32_t lastLine = stop < 0x80 ? stop + 0x100 : stop;
    EXPECT_EQ(stats.CountOf(DmaChannelStats::kBitplane), planes * fetchWords * (lastLine - firstLine));
    EXPECT_EQ(stats.TotalSlots(), DmaChannelStats::kFrameSlots);
}

TEST_F(DmaStatsProgramTest, TheRecordingStaysOnWhileAnyUserWantsIt)
{
    DmaDebugUsers users;
    ASSERT_TRUE(DmaDebugUsers::CoreOffersRecord(*emulator));
    ASSERT_EQ(emulator->GetDebugDma(), 0);
    users.Claim(*emulator, DmaDebugUsers::kScrubber);
    EXPECT_EQ(emulator->GetDebugDma(), 1);
    users.Claim(*emulator, DmaDebugUsers::kDmaStats);
    users.Claim(*emulator, DmaDebugUsers::kDmaStats);  // a claim each frame counts once
    EXPECT_EQ(users.Count(), 2);
    // The DMA Stats window closes: the scrubber's rows keep their record.
    users.Release(*emulator, DmaDebugUsers::kDmaStats);
    EXPECT_EQ(emulator->GetDebugDma(), 1);
    RunFrames(2);
    EXPECT_TRUE(harvest.Activity().HasDma());
    // A release by one that holds nothing takes nothing.
    users.Release(*emulator, DmaDebugUsers::kRaster);
    EXPECT_EQ(emulator->GetDebugDma(), 1);
    users.Release(*emulator, DmaDebugUsers::kScrubber);
    EXPECT_EQ(emulator->GetDebugDma(), 0);
    RunFrames(2);
    EXPECT_FALSE(harvest.Activity().HasDma());
    // A core whose recording went off behind a holder's back gets it back.
    users.Want(*emulator, DmaDebugUsers::kRaster, true);
    emulator->SetDebugDma(0);
    users.Reassert(*emulator);
    EXPECT_EQ(emulator->GetDebugDma(), 1);
}

// Alice's wider fetches in the record the window counts (fetch64.s: nineteen bands of four lines of
// four lores or hires planes, each with its own FMODE and data-fetch window): on the A1200 a slot brings two
// or four words of a plane, so each band takes its words per plane (as fs-uae's A1200 fetches them,
// read off its picture of the same program) divided by the fetch width; on the A500, which has no
// FMODE, every band is a 16-bit fetch of the window's words. The window names the fetch width FMODE
// last set: the last band's 64 bits on the A1200, 16 on the A500.
TEST(DmaStatsWideFetch, BitplaneSlotsFollowTheFetchWidthOfEachBand)
{
    struct Band {
        int fmode, ddfstrt, ddfstop, words;  // words per plane and line on fs-uae's A1200
    };
    constexpr Band kBands[] = {
        {0, 0x38, 0xD0, 20}, {3, 0x38, 0xD0, 24}, {3, 0x38, 0xA0, 20}, {3, 0x38, 0xB8, 20},
        {3, 0x30, 0xA0, 20}, {3, 0x40, 0xA0, 16}, {1, 0x38, 0xC0, 20}, {3, 0x38, 0xA0, 20},
        {3, 0x38, 0xA0, 20}, {3, 0x38, 0xA0, 20}, {3, 0x20, 0xA0, 20}, {3, 0x48, 0xA0, 16},
        {3, 0x38, 0x98, 16}, {3, 0x38, 0xA8, 20}, {2, 0x38, 0xC0, 20}, {1, 0x38, 0xC8, 20},
    };
    // Then three of four hires planes.
    constexpr Band kHiresBands[] = {{3, 0x38, 0xB0, 36}, {1, 0x3C, 0xD4, 40}, {3, 0x48, 0xD0, 40}};
    for (const bool a1200 : {true, false}) {
        SCOPED_TRACE(a1200 ? "A1200" : "A500");
        AmigaEmulator emulator;
        emulator.SetUserVariable("puae_model", a1200 ? "A1200" : "A500");
        ASSERT_TRUE(vsl::test::StartChipProgramIn(emulator, "fetch64"));
        vsl::core::DebugFrameHarvest harvest;
        harvest.DmaRecordUsers().Claim(emulator, DmaDebugUsers::kDmaStats);
        // The program fills its planes for some frames before the copper shows them.
        for (int frame = 0; frame < 15; ++frame) {
            emulator.StepOneFrame(true);
            harvest.Harvest(&emulator);
        }
        DmaChannelStats stats;
        stats.Follow(harvest.Activity(), emulator, true);
        uint32_t expected = 0;
        for (const Band& band : kBands) {
            const int width = band.fmode == 3 ? 4 : band.fmode ? 2 : 1;
            const int words = a1200 ? band.words / width : (band.ddfstop - (band.ddfstrt & 0xF8)) / 8 + 1;
            expected += uint32_t(4 * 4 * words);
        }
        for (const Band& band : kHiresBands) {
            const int width = band.fmode == 3 ? 4 : band.fmode ? 2 : 1;
            const int words = a1200 ? band.words / width : 2 * ((band.ddfstop - band.ddfstrt + 4) / 8 + 1);
            expected += uint32_t(4 * 4 * words);
        }
        EXPECT_EQ(stats.CountOf(DmaChannelStats::kBitplane), expected);
        EXPECT_EQ(stats.BitplaneFetchBits(), a1200 ? 64 : 16);
    }
}

}  // namespace
