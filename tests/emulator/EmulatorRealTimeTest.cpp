// The frontend at real-time pacing with the built-in core and the null sound output. These tests
// measure time, so they run alone.

#include "emulator/AmigaEmulator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::string BuiltInCore()
{
    return (fs::path(VSL_PROGRAM_DIR) / vsl::AmigaEmulator::GetDefaultCorePath()).lexically_normal().string();
}

TEST(EmulatorRealTimeTest, SoundRingStaysAtItsTargetWithoutUnderrunsAtRealTimePacing)
{
    // Three seconds: the ring reaches its target within two emulated frames and the trim window is
    // one second, so three seconds see the fill settle and two full windows pass. The program's
    // benchmark runs the same loop for ten seconds.
    auto emulator = std::make_unique<vsl::AmigaEmulator>();
    ASSERT_TRUE(emulator->LoadCore(BuiltInCore()));
    ASSERT_TRUE(emulator->StartEmpty());
    auto runFor = [&](std::chrono::milliseconds duration) {
        const auto start = std::chrono::steady_clock::now();
        while (std::chrono::steady_clock::now() - start < duration) {
            emulator->Update();
            std::this_thread::sleep_for(std::chrono::microseconds(16667));
        }
    };
    runFor(std::chrono::milliseconds(500));
    emulator->GetAudioStats(true);
    runFor(std::chrono::milliseconds(3000));
    const vsl::AmigaEmulator::AudioStats stats = emulator->GetAudioStats(false);
    EXPECT_EQ(stats.backend, "null");
    // The cushion covers a displayed frame that comes up to about 20 ms late. A busy test machine
    // can hold the producing thread back longer than that; an underrun then must come with such a
    // gap between the core's sound blocks, never from the pacing itself.
    if (stats.audio.underrunCallbacks > 0) {
        EXPECT_GT(stats.gapMaxMs, 20.0) << "underruns without a late producer";
        EXPECT_LE(stats.audio.underrunCallbacks, 2 * stats.audio.stalls + 2) << "largest gap " << stats.gapMaxMs << " ms";
    }
    EXPECT_EQ(stats.audio.framesDroppedOverrun, 0u);
    EXPECT_GT(stats.audio.framesConsumed, 44100u * 5 / 2);
    EXPECT_EQ(stats.audio.ringTarget, 2048u);
    // The fill hovers around the target: within about one emulated frame of it.
    EXPECT_NEAR(stats.audio.levelMean, 2048.0, 1100.0);
    EXPECT_LT(std::abs(stats.pacePpm), 6001.0);
}

}  // namespace
