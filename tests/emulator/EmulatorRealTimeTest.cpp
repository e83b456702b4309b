// The frontend at real-time pacing with the built-in core, playing into the null sound output and
// into SDL's dummy sound device (a real-time consumer without sound hardware). These tests measure
// time, so they run alone.

#include "app/services/Logger.h"
#include "emulator/AmigaEmulator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string BuiltInCore()
{
    return (fs::path(VSL_PROGRAM_DIR) / vsl::AmigaEmulator::GetDefaultCorePath()).lexically_normal().string();
}

// How late this thread woke from its sleeps, at worst: a busy machine holds back the sound thread as
// it holds back this one.
struct Lateness {
    double worstMs = 0;
    void Sleep(std::chrono::microseconds duration)
    {
        const auto due = std::chrono::steady_clock::now() + duration;
        std::this_thread::sleep_until(due);
        worstMs = std::max(worstMs,
                           std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - due).count());
    }
};

void RunFor(vsl::AmigaEmulator& emulator, std::chrono::milliseconds duration, Lateness* lateness = nullptr)
{
    // One Update per displayed frame at 60 Hz, as the window calls it.
    Lateness ignored;
    Lateness& into = lateness != nullptr ? *lateness : ignored;
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < duration) {
        emulator.Update();
        into.Sleep(std::chrono::microseconds(16667));
    }
}

// Three-second runs at real-time pacing after half a second of settling, each one's sound figures
// (from its start) handed to `judge` with its number and how late this thread woke at worst, until
// `judge` says the run came through undisturbed (true) or ten have run; false when none did. A run on
// a machine so busy that the threads wake late or the frames stall can only be judged by what holds
// however late they are.
bool RunUntilUndisturbed(vsl::AmigaEmulator& emulator,
                         const std::function<bool(int, const vsl::AmigaEmulator::AudioStats&, double)>& judge)
{
    RunFor(emulator, std::chrono::milliseconds(500));
    for (int run = 0; run < 10; ++run) {
        emulator.GetAudioStats(true);
        Lateness lateness;
        RunFor(emulator, std::chrono::milliseconds(3000), &lateness);
        if (judge(run, emulator.GetAudioStats(false), lateness.worstMs)) return true;
    }
    return false;
}

TEST(EmulatorRealTimeTest, SoundRingStaysAtItsTargetWithoutUnderrunsAtRealTimePacing)
{
    // Three seconds: the ring reaches its target within two emulated frames and the trim window is
    // one second, so three seconds see the fill settle and two full windows pass. The program's
    // benchmark runs the same loop for ten seconds. Runs follow until one comes through undisturbed
    // (RunUntilUndisturbed).
    auto emulator = std::make_unique<vsl::AmigaEmulator>();
    emulator->SetAudioOutput(vsl::EmulatorAudio::Output::Null);
    ASSERT_TRUE(emulator->LoadCore(BuiltInCore()));
    ASSERT_TRUE(emulator->StartEmpty());
    std::string seen;
    const bool undisturbed =
        RunUntilUndisturbed(*emulator, [&](int run, const vsl::AmigaEmulator::AudioStats& stats, double worstMs) {
            const std::string summary =
                "run " + std::to_string(run) + ": woke up to " + std::to_string(worstMs) + " ms late, largest gap " +
                std::to_string(stats.gapMaxMs) + " ms, underruns " + std::to_string(stats.audio.underrunCallbacks) +
                ", stalls " + std::to_string(stats.audio.stalls) + ", mean fill " +
                std::to_string(stats.audio.levelMean) + ", consumed " + std::to_string(stats.audio.framesConsumed);
            seen += summary + "\n";
            SCOPED_TRACE(summary);
            // However busy the machine: nothing is lost to a full ring, the target and the pace stay.
            EXPECT_EQ(stats.backend, "null");
            EXPECT_EQ(stats.audio.framesDroppedOverrun, 0u);
            EXPECT_EQ(stats.audio.ringTarget, 2048u);
            EXPECT_LT(std::abs(stats.pacePpm), 6001.0);
            // The cushion covers a displayed frame that comes up to about 20 ms late. An underrun must
            // come with such a gap between the core's sound blocks, never from the pacing itself; a
            // sound thread woken late makes up its periods at once and may drain the ring besides.
            const bool wokeLate = worstMs > 10.0;
            if (stats.audio.underrunCallbacks > 0) {
                EXPECT_GT(stats.gapMaxMs, 20.0) << "underruns without a late producer";
                if (!wokeLate) {
                    EXPECT_LE(stats.audio.underrunCallbacks, 2 * stats.audio.stalls + 2);
                }
            }
            if (wokeLate || stats.audio.stalls > 0) return false;
            EXPECT_GT(stats.audio.framesConsumed, 44100u * 5 / 2);
            // The fill hovers around the target: within about one emulated frame of it.
            EXPECT_NEAR(stats.audio.levelMean, 2048.0, 1100.0);
            return true;
        });
    // A machine that never gives this test real time cannot show how the ring holds at real time;
    // what holds however late the threads are was checked on every run above.
    if (!undisturbed) GTEST_SKIP() << "no run came through without late wake-ups or stalls:\n" << seen;
}

TEST(EmulatorRealTimeTest, SoundDeviceQueueHoldsItsCushionWithoutUnderrunsAtRealTimePacing)
{
    // Judged as the ring's test above.
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    auto emulator = std::make_unique<vsl::AmigaEmulator>();
    ASSERT_TRUE(emulator->LoadCore(BuiltInCore()));
    ASSERT_TRUE(emulator->StartEmpty());
    std::string seen;
    const bool undisturbed =
        RunUntilUndisturbed(*emulator, [&](int run, const vsl::AmigaEmulator::AudioStats& stats, double worstMs) {
            const std::string summary =
                "run " + std::to_string(run) + ": woke up to " + std::to_string(worstMs) + " ms late, cushion " +
                std::to_string(stats.audio.ringTarget) + ", mean queue " + std::to_string(stats.audio.levelMean) +
                ", underruns " + std::to_string(stats.audio.underrunCallbacks) + ", stalls " +
                std::to_string(stats.audio.stalls) + ", largest gap " + std::to_string(stats.gapMaxMs) +
                " ms, consumed " + std::to_string(stats.audio.framesConsumed);
            seen += summary + "\n";
            SCOPED_TRACE(summary);
            // However busy the machine: everything the core made went into the device's queue, and a
            // starve comes only with a producer held back beyond the cushion (a displayed frame that runs
            // no emulated frame already leaves a 33 ms gap).
            EXPECT_EQ(stats.backend, "SDL dummy");
            EXPECT_EQ(stats.audio.framesDroppedOverrun, 0u);
            if (stats.audio.underrunCallbacks > 0) {
                EXPECT_GT(stats.gapMaxMs, 20.0) << "underruns without a late producer";
            }
            // The device's own thread, which the test cannot watch, is held back by a busy host before
            // this one wakes late: a run is judged undisturbed only if this thread woke within 2 ms.
            if (worstMs > 2.0 || stats.audio.stalls > 0) return false;
            // Played at real time. Each starve grows the cushion by a device period, so at most cushion /
            // period of them come from the pacing itself before it stops.
            EXPECT_GT(stats.audio.framesConsumed, 44100u * 5 / 2);
            EXPECT_LT(stats.audio.framesConsumed, 44100u * 7 / 2);
            const uint64_t growth = stats.audio.periodFrames ? stats.audio.ringTarget / stats.audio.periodFrames : 0;
            EXPECT_LE(stats.audio.underrunCallbacks, growth + 2);
            // The queue hovers around the cushion (one emulated frame plus one device period); a starve
            // grows the cushion up to twice that, and the overfill guard keeps the queue within two frames
            // of sound above it.
            const double cushion = stats.audio.ringTarget;
            EXPECT_GT(cushion, 882.0);
            EXPECT_GT(stats.audio.levelMean, 300.0);
            EXPECT_LT(stats.audio.levelMean, 2.0 * cushion + 2.0 * 882.0);
            EXPECT_LT(std::abs(stats.pacePpm), 6001.0);
            EXPECT_LT(stats.latencyMs, 100.0);
            return true;
        });
    ::unsetenv("SDL_AUDIODRIVER");
    // A machine that never gives this test real time cannot show how the queue holds at real time;
    // what holds however late the threads are was checked on every run above.
    if (!undisturbed) GTEST_SKIP() << "no run came through without late wake-ups or stalls:\n" << seen;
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
    // One line says so, and the window can ask.
    size_t said = 0;
    for (const std::string& line : lines) said += line.find("the machine runs silent") != std::string::npos ? 1 : 0;
    EXPECT_EQ(said, 1u);
    EXPECT_TRUE(emulator->HasNoSoundDevice());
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
