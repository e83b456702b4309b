// While no channel plays, Paula passes the output frames of a silence a stretch at a time instead of
// one by one. Both roads must give the same frames at the same clocks: under a table of clock runs
// (from the machine's start, around the clocks where a double's unit grows, far out, in long and in
// short steps) two Paulas, one on each road, must leave the same samples and the same output clocks
// after every call, and the same sound once a channel plays after the silence; and AROS's three
// boots, silent as they are, must leave the same samples and the same saved state every frame.

#include "amigacore/Machine.h"
#include "amigacore/chips/paula/Paula.h"
#include "amigacore/state/MachineState.h"
#include "tests/amigacore/RoadBoot.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using namespace vsl::builtin;
using vsl::testing::Fnv;
using vsl::testing::RoadBoot;

// The output clocks as bits: the roads must agree to the last one.
std::array<uint64_t, 2> ClockBits(const Paula& paula)
{
    const std::array<double, 2> clocks = paula.OutputClocks();
    return {std::bit_cast<uint64_t>(clocks[0]), std::bit_cast<uint64_t>(clocks[1])};
}

struct SilenceRun {
    const char* what;
    uint64_t start;  // the first clock rendered to
    uint64_t step;   // the clocks from one call to the next
    int calls;
};

TEST(PaulaSilence, FramesPassedAStretchAtATimeComeAtTheClocksOfFramesPassedOneByOne)
{
    constexpr uint64_t kFrame = 313 * 227;  // a PAL frame's colour clocks
    const SilenceRun runs[] = {
        // The first frames' clocks pass the one binade where the step is a tie, rounded to even clocks.
        {"a frame at a time from the machine's start", 0, kFrame, 500},
        {"a few clocks at a time from the start", 0, 7, 600},
        {"one output frame's worth at a time from the start", 0, 80, 400},
        {"a frame at a time across 2^26", (uint64_t{1} << 26) - 40 * kFrame, kFrame, 80},
        {"an output frame at a time across 2^32", (uint64_t{1} << 32) - 700 * 80, 81, 1400},
        {"silences of nearly the mixer's catch-up length", uint64_t{1} << 30, 4000 * 80, 60},
        {"jumps past the mixer's catch-up length", 12345, 10'000'000, 40},
        {"far out, across 2^44", (uint64_t{1} << 44) - 30 * 1'234'567, 1'234'567, 60},
    };
    for (const SilenceRun& run : runs) {
        SCOPED_TRACE(run.what);
        Paula plain, skipping;
        plain.SetPlainSilence(true);
        uint64_t now = run.start;
        for (int call = 0; call < run.calls; ++call, now += run.step) {
            plain.RenderAudio(now);
            skipping.RenderAudio(now);
            ASSERT_EQ(plain.AudioOut(), skipping.AudioOut()) << "call " << call << ", clock " << now;
            ASSERT_EQ(ClockBits(plain), ClockBits(skipping)) << "call " << call << ", clock " << now;
        }
        // A tone played by hand after the silence: its samples are means over the frames' clock spans.
        for (Paula* paula : {&plain, &skipping}) {
            paula->WriteAudio(0xA8, 64, now);   // AUD0VOL
            paula->WriteAudio(0xA6, 217, now);  // AUD0PER
            paula->WriteAudio(0xAA, 0x7F81, now);
            paula->RenderAudio(now + 2000);
        }
        ASSERT_GT(plain.AudioOut().size(), 0u);
        EXPECT_EQ(plain.AudioOut(), skipping.AudioOut());
        EXPECT_EQ(ClockBits(plain), ClockBits(skipping));
    }
}

// Every frame: the samples it made and the saved state without its memory and pictures (the mixer's
// clocks and sums among it).
std::vector<uint64_t> RunPaulaBoot(const RoadBoot& boot, const std::vector<uint8_t>& disk, bool plain)
{
    std::unique_ptr<CustomStorageEntry[]> shadow;
    const std::unique_ptr<Machine> started = boot.Start(disk, shadow);
    if (!started) return {};
    Machine& machine = *started;
    machine.SetPlainSilence(plain);
    std::vector<uint64_t> marks;
    std::vector<uint8_t> head;
    std::vector<ChunkWriter::Hole> holes;
    for (int frame = 0; frame < boot.frames; ++frame) {
        machine.RunFrame();
        std::vector<int16_t>& audio = machine.AudioOut();
        uint64_t mark = Fnv(reinterpret_cast<const uint8_t*>(audio.data()), audio.size() * sizeof(int16_t));
        audio.clear();
        MachineState::SaveHead(machine, "test", head, holes);
        marks.push_back(Fnv(head.data(), head.size(), mark));
    }
    return marks;
}

TEST(PaulaSilence, BootsTheSameWithSilencesPassedAStretchAtATimeAsFrameByFrame)
{
    if (!RoadBoot::RomPresent()) GTEST_SKIP() << "no AROS ROM";
    RoadBoot::EachBoot(1000, 1800, 1200, [](const RoadBoot& boot, const std::vector<uint8_t>& disk) {
        const std::vector<uint64_t> plain = RunPaulaBoot(boot, disk, true), skipping = RunPaulaBoot(boot, disk, false);
        ASSERT_EQ(plain.size(), skipping.size());
        for (size_t frame = 0; frame < plain.size(); ++frame) {
            ASSERT_EQ(plain[frame], skipping[frame]) << "frame " << frame;
        }
    });
}

}  // namespace
