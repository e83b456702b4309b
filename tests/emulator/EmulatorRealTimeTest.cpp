// The frontend at real-time pacing with the built-in core, playing into the null sound output and
// into SDL's dummy sound device (a real-time consumer without sound hardware). These tests measure
// time, so they run alone.

#include "app/services/Logger.h"
#include "emulator/AmigaEmulator.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string BuiltInCore()
{
    return (fs::path(VSL_PROGRAM_DIR) / vsl::AmigaEmulator::GetDefaultCorePath()).lexically_normal().string();
}

void RunFor(vsl::AmigaEmulator& emulator, std::chrono::milliseconds duration)
{
    // One Update per displayed frame at 60 Hz, as the window calls it.
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < duration) {
        emulator.Update();
        std::this_thread::sleep_for(std::chrono::microseconds(16667));
    }
}

TEST(EmulatorRealTimeTest, SoundRingStaysAtItsTargetWithoutUnderrunsAtRealTimePacing)
{
    // Three seconds: the ring reaches its target within two emulated frames and the trim window is
    // one second, so three seconds see the fill settle and two full windows pass. The program's
    // benchmark runs the same loop for ten seconds.
    auto emulator = std::make_unique<vsl::AmigaEmulator>();
    emulator->SetAudioOutput(vsl::EmulatorAudio::Output::Null);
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
        EXPECT_LE(stats.audio.underrunCallbacks, 2 * stats.audio.stalls + 2)
            << "largest gap " << stats.gapMaxMs << " ms";
    }
    EXPECT_EQ(stats.audio.framesDroppedOverrun, 0u);
    EXPECT_GT(stats.audio.framesConsumed, 44100u * 5 / 2);
    EXPECT_EQ(stats.audio.ringTarget, 2048u);
    // The fill hovers around the target: within about one emulated frame of it.
    EXPECT_NEAR(stats.audio.levelMean, 2048.0, 1100.0);
    EXPECT_LT(std::abs(stats.pacePpm), 6001.0);
}

TEST(EmulatorRealTimeTest, SoundDeviceQueueHoldsItsCushionWithoutUnderrunsAtRealTimePacing)
{
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto emulator = std::make_unique<vsl::AmigaEmulator>();
    ASSERT_TRUE(emulator->LoadCore(BuiltInCore()));
    ASSERT_TRUE(emulator->StartEmpty());
    RunFor(*emulator, std::chrono::milliseconds(500));
    emulator->GetAudioStats(true);
    RunFor(*emulator, std::chrono::milliseconds(3000));
    const vsl::AmigaEmulator::AudioStats stats = emulator->GetAudioStats(false);
    ::unsetenv("SDL_AUDIODRIVER");
    SCOPED_TRACE("cushion " + std::to_string(stats.audio.ringTarget) + ", mean queue " +
                 std::to_string(stats.audio.levelMean) + ", underruns " +
                 std::to_string(stats.audio.underrunCallbacks) + ", stalls " + std::to_string(stats.audio.stalls) +
                 ", largest gap " + std::to_string(stats.gapMaxMs) + " ms, consumed " +
                 std::to_string(stats.audio.framesConsumed));
    EXPECT_EQ(stats.backend, "SDL dummy");
    // Everything the core made went into the device's queue and was played at real time.
    EXPECT_EQ(stats.audio.framesDroppedOverrun, 0u);
    EXPECT_GT(stats.audio.framesConsumed, 44100u * 5 / 2);
    EXPECT_LT(stats.audio.framesConsumed, 44100u * 7 / 2);
    // A starve only with a producer held back beyond the cushion (a displayed frame that runs no
    // emulated frame already leaves a 33 ms gap); each starve grows the cushion by a device
    // period, so at most cushion / period of them come from the pacing itself before it stops.
    if (stats.audio.underrunCallbacks > 0) {
        EXPECT_GT(stats.gapMaxMs, 20.0) << "underruns without a late producer";
        const uint64_t growth = stats.audio.periodFrames ? stats.audio.ringTarget / stats.audio.periodFrames : 0;
        EXPECT_LE(stats.audio.underrunCallbacks, growth + 2 * stats.audio.stalls + 2);
    }
    // The queue hovers around the cushion (one emulated frame plus one device period); a starve
    // grows the cushion up to twice that, and the overfill guard keeps the queue within two frames
    // of sound above it.
    const double cushion = stats.audio.ringTarget;
    EXPECT_GT(cushion, 882.0);
    EXPECT_GT(stats.audio.levelMean, 300.0);
    EXPECT_LT(stats.audio.levelMean, 2.0 * cushion + 2.0 * 882.0);
    EXPECT_LT(std::abs(stats.pacePpm), 6001.0);
    EXPECT_LT(stats.latencyMs, 100.0);
}

TEST(EmulatorRealTimeTest, WithoutASoundDeviceTheMachinePlaysIntoTheNullOutputAndSaysSo)
{
    std::mutex mutex;
    std::vector<std::string> lines;
    vsl::core::Logger::SetCallback([&](vsl::core::LogLevel, const std::string& text) {
        std::lock_guard lock(mutex);
        lines.push_back(text);
    });
    ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    auto emulator = std::make_unique<vsl::AmigaEmulator>();
    ASSERT_TRUE(emulator->LoadCore(BuiltInCore()));
    ASSERT_TRUE(emulator->StartEmpty());
    ::unsetenv("SDL_AUDIODRIVER");
    vsl::core::Logger::SetCallback(nullptr);
    RunFor(*emulator, std::chrono::milliseconds(500));
    const vsl::AmigaEmulator::AudioStats stats = emulator->GetAudioStats(false);
    EXPECT_EQ(stats.backend, "null");
    EXPECT_GT(stats.audio.framesConsumed, 0u) << "the null output keeps pacing the machine";
    bool said = false;
    for (const std::string& line : lines) said = said || line.find("using the null output") != std::string::npos;
    EXPECT_TRUE(said);
}

TEST(EmulatorRealTimeTest, MuteStopsWhatReachesTheDeviceAndSilentOpensNoDevice)
{
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    {
        // --mute: the device stays open, nothing reaches it until unmuted.
        auto emulator = std::make_unique<vsl::AmigaEmulator>();
        ASSERT_TRUE(emulator->LoadCore(BuiltInCore()));
        emulator->SetHostMuted(true);
        ASSERT_TRUE(emulator->StartEmpty());
        RunFor(*emulator, std::chrono::milliseconds(400));
        vsl::AmigaEmulator::AudioStats stats = emulator->GetAudioStats(true);
        EXPECT_EQ(stats.backend, "SDL dummy");
        EXPECT_GT(stats.audio.blockCount, 0u) << "the core went on making sound";
        EXPECT_EQ(stats.audio.framesProduced, 0u);
        emulator->SetHostMuted(false);
        RunFor(*emulator, std::chrono::milliseconds(400));
        stats = emulator->GetAudioStats(false);
        EXPECT_GT(stats.audio.framesProduced, 44100u / 5);
    }
    {
        // --silent: no device at all, and the host output muted from the first frame.
        auto emulator = std::make_unique<vsl::AmigaEmulator>();
        ASSERT_TRUE(emulator->LoadCore(BuiltInCore()));
        emulator->SetForceSilent(true);
        ASSERT_TRUE(emulator->StartEmpty());
        RunFor(*emulator, std::chrono::milliseconds(300));
        const vsl::AmigaEmulator::AudioStats stats = emulator->GetAudioStats(false);
        EXPECT_EQ(stats.backend, "null");
        EXPECT_TRUE(stats.audio.muted);
        EXPECT_GT(emulator->GetTotalFrames(), 5u);
    }
    ::unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
