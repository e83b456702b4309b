/*
 * Plays a small song built in memory through the audio module and engine, first by pulling frames
 * by hand and then through a device. The bytes from the module writer go into Load, the loaded
 * module is handed to Play, and each Pull then advances its position. The engine is initialised
 * first because its sample rate has to reach the module before loading. Expected lengths, rows and
 * notes follow from the writer's 64 rows of 60 ms.
 */
#include "app/services/Logger.h"
#include "core/audio/AudioEngine.h"
#include "core/audio/AudioModule.h"

#include "tests/audio/ModuleWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>
#include <vector>

namespace vsl::core {
namespace {

TEST(AudioModule, LoadsOurModuleAndDescribesIt)
{
    AudioModule module;
    EXPECT_FALSE(module.IsLoaded());
    EXPECT_EQ(module.GetInfo().channels, 0);
    EXPECT_TRUE(module.GetChannelNames().empty());
    EXPECT_FALSE(module.Load({}, "empty.mod"));
    EXPECT_FALSE(module.Load(std::vector<uint8_t>(100, 0x41), "text.mod"));
    EXPECT_FALSE(module.IsLoaded());

    std::vector<std::string> logged;
    vsl::core::Logger::SetCallback([&logged](vsl::core::LogLevel, const std::string& line) { logged.push_back(line); });
    // The song's 3.84 seconds appear in the log line rounded to one decimal, as 3.8s.
    ASSERT_TRUE(module.Load(test::WriteTestModule("our song"), "test.mod"));
    vsl::core::Logger::SetCallback({});
    // The log names the module by its own title, not by its file.
    EXPECT_NE(std::find(logged.begin(), logged.end(), "AudioModule: Loaded 'our song' (3.8s)"), logged.end())
        << (logged.empty() ? "" : logged.back());
    const AudioModuleInfo info = module.GetInfo();
    EXPECT_EQ(info.title, "our song");
    EXPECT_EQ(info.channels, 4);
    EXPECT_EQ(info.patterns, 1);
    EXPECT_GE(info.samples, 1);
    EXPECT_NEAR(info.duration, test::kTestModuleSeconds, 0.05);
    ASSERT_FALSE(module.GetSampleNames().empty());
    EXPECT_EQ(module.GetSampleNames()[0], "square");
    EXPECT_EQ(module.GetChannelNames(), (std::vector<std::string>{"Ch 1", "Ch 2", "Ch 3", "Ch 4"}));
    // Characters 0 to 2 of the cell text are the note and 4 to 5 the instrument. The writer puts
    // period 428 with instrument 1 in this cell.
    const std::string cell = module.GetPatternRowChannel(0, 0, 0);
    EXPECT_EQ(cell.substr(0, 3), "C-5") << cell;  // the library names ProTracker's C-2 an octave up
    EXPECT_EQ(cell.substr(4, 2), "01") << cell;
    const auto position = module.GetPlaybackPosition();
    EXPECT_EQ(position.orderCount, 1);
    EXPECT_EQ(position.rowCount, 64);
    EXPECT_EQ(module.GetOrderPattern(0), 0);
    EXPECT_EQ(module.GetPatternNumRows(0), 64);
    EXPECT_EQ(module.GetPatternNumRows(5), 0);  // no such pattern
}

// The null output renders the whole song and then stops by itself, with the song's length in frames.
TEST(AudioEngine, NullOutputRendersTheWholeSongAtItsLength)
{
    AudioModule module;
    AudioEngine engine;
    engine.InitNull(48000);
    module.SetSampleRate(engine.GetSampleRate());
    ASSERT_TRUE(module.Load(test::WriteTestModule(), "test.mod"));
    engine.Play(&module);
    ASSERT_TRUE(engine.IsPlaying());

    // Two floats per frame, so 1024 frames fill 2048 floats.
    std::vector<float> buffer(1024 * 2);
    size_t total = 0;
    double peak = 0.0;
    float maxLevel = 0.0f;
    // 184320 frames take about 180 pulls of 1024. The guard only keeps an engine that never stops
    // from hanging the test.
    for (int guard = 0; guard < 10000 && engine.IsPlaying(); ++guard) {
        total += engine.Pull(buffer.data(), 1024);
        for (float s : buffer) peak = std::max(peak, double(std::fabs(s)));
        // Levels are read after every pull and only the highest is kept, because three of the four
        // channels have no note until row 16, 32 or 48.
        for (float level : module.GetChannelVULevels()) maxLevel = std::max(maxLevel, level);
    }
    EXPECT_FALSE(engine.IsPlaying());
    // The library renders the song's length and a few ticks more (the last notes' release), never less.
    const double expected = test::kTestModuleSeconds * 48000;
    // The bounds around 184320 frames are 183360 (20 ms less) and 191520 (150 ms more).
    EXPECT_GE(double(total), expected - 48000 * 0.02) << "frames";
    EXPECT_LE(double(total), expected + 48000 * 0.15) << "frames";
    EXPECT_EQ(engine.FramesPlayed(), total);
    EXPECT_GT(peak, 0.05);
    EXPECT_GT(maxLevel, 0.0f);
    // After the end the output is silence.
    EXPECT_EQ(engine.Pull(buffer.data(), 1024), 0u);
    // Pull reported no frames, yet the whole buffer must hold zeros, so the count alone does not
    // tell whether the buffer was written.
    for (float s : buffer) EXPECT_EQ(s, 0.0f);
}

TEST(AudioEngine, PauseResumeSeekStopAndMute)
{
    AudioModule module;
    AudioEngine engine;
    engine.InitNull(44100);
    module.SetSampleRate(engine.GetSampleRate());
    ASSERT_TRUE(module.Load(test::WriteTestModule(), "test.mod"));
    // 441 frames are 10 ms at 44100 Hz.
    std::vector<float> buffer(441 * 2);

    engine.Play(&module);
    EXPECT_EQ(engine.Pull(buffer.data(), 441), 441u);
    engine.Pause();
    // Pausing does not end playback: both flags are true until Resume or Stop.
    EXPECT_TRUE(engine.IsPlaying());
    EXPECT_TRUE(engine.IsPaused());
    const double pausedAt = module.GetPositionSeconds();
    // A paused engine hands out no frames and leaves the module's position where it was.
    EXPECT_EQ(engine.Pull(buffer.data(), 441), 0u);
    EXPECT_DOUBLE_EQ(module.GetPositionSeconds(), pausedAt);
    engine.Resume();
    EXPECT_FALSE(engine.IsPaused());
    EXPECT_EQ(engine.Pull(buffer.data(), 441), 441u);

    module.SetPositionSeconds(2.0);
    // A row lasts 60 ms, so 2.0 seconds falls in row 33, which begins at 1.98. The tolerance is a
    // little more than one row.
    EXPECT_NEAR(module.GetPositionSeconds(), 2.0, 0.07);
    EXPECT_GE(module.GetPlaybackPosition().row, 32);
    module.SetPositionOrderRow(0, 16);
    EXPECT_EQ(module.GetPlaybackPosition().row, 16);

    module.SetChannelMute(1, true);
    EXPECT_TRUE(module.IsChannelMuted(1));
    EXPECT_FALSE(module.IsChannelMuted(0));
    // A channel number beyond the four counts as not muted.
    EXPECT_FALSE(module.IsChannelMuted(99));
    module.SetChannelMute(1, false);
    EXPECT_FALSE(module.IsChannelMuted(1));

    engine.Pull(buffer.data(), 441);
    const auto wave = module.GetCurrentWaveform(256);
    ASSERT_EQ(wave.size(), 256u);

    engine.Stop();
    EXPECT_FALSE(engine.IsPlaying());
    EXPECT_FALSE(engine.IsPaused());
    EXPECT_EQ(engine.Pull(buffer.data(), 441), 0u);
}

// SDL's dummy driver runs the device callback in real time without sound hardware.
TEST(AudioEngine, DummyDeviceTakesSamplesInRealTime)
{
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    std::vector<std::string> logged;
    vsl::core::Logger::SetCallback([&logged](vsl::core::LogLevel, const std::string& line) { logged.push_back(line); });
    const auto saw = [&logged](const std::string& line) {
        return std::find(logged.begin(), logged.end(), line) != logged.end();
    };
    AudioEngine engine;
    std::string error;
    ASSERT_TRUE(engine.Init(error)) << error;
    EXPECT_TRUE(engine.HasDevice());
    EXPECT_TRUE(saw("Audio engine initialized (sample rate: " + std::to_string(engine.GetSampleRate()) + " Hz)"));
    AudioModule module;
    module.SetSampleRate(engine.GetSampleRate());
    ASSERT_TRUE(module.Load(test::WriteTestModule(), "test.mod"));
    engine.Play(&module);
    const auto start = std::chrono::steady_clock::now();
    // Polls because the device callback moves the position on its own; the ten seconds only limit
    // a failing run.
    while (module.GetPositionSeconds() < 0.3 && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_GE(module.GetPositionSeconds(), 0.3);
    engine.Pause();
    // Read right after Pause, so the position must already stand still when Pause returns.
    const double paused = module.GetPositionSeconds();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_DOUBLE_EQ(module.GetPositionSeconds(), paused);
    // The module is declared after the engine and is destroyed first, so playback has to end
    // before the scope does.
    engine.Stop();
    engine.Shutdown();
    EXPECT_FALSE(engine.IsInitialised());
    EXPECT_TRUE(saw("Audio engine shutdown"));
    vsl::core::Logger::SetCallback({});
}

}  // namespace
}  // namespace vsl::core
