// The sound ring between the core and the device, with the device's part played by the test.

#include "emulator/EmulatorAudio.h"
#include "core/capture/AudioRecorder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::vector<int16_t> Frames(size_t count, int16_t value)
{
    return std::vector<int16_t>(count * 2, value);
}

TEST(EmulatorAudioTest, PacingTargetsFollowTheRatesAndFrameRate)
{
    struct Case {
        int rate;
        double fps;
        uint32_t frameSpan;
        uint32_t target;
    };
    const Case cases[] = {
        {44100, 50.0, 882, 2048}, {48000, 50.0, 960, 2048}, {44100, 10.0, 4410, 8192}, {44100, 0.5, 882, 2048}};
    for (const Case& c : cases) {
        vsl::EmulatorAudio audio;
        audio.OpenWithoutDevice(c.rate, c.fps, static_cast<uint32_t>(c.rate), 441);
        EXPECT_EQ(audio.FrameSpan(), c.frameSpan) << c.rate << "/" << c.fps;
        EXPECT_EQ(audio.TargetFill(), c.target) << c.rate << "/" << c.fps;
    }
}

TEST(EmulatorAudioTest, PlaysOnlyAfterPreRollFadesOnUnderrunAndDropsWhatDoesNotFit)
{
    vsl::EmulatorAudio audio;
    audio.OpenWithoutDevice(44100, 50.0, 44100, 441);
    std::vector<float> out(441 * 2, 1.0f);

    audio.Write(Frames(1000, 16384).data(), 1000);
    audio.DeviceCallback(out.data(), 441);
    EXPECT_FALSE(audio.Primed());
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(audio.Fill(), 1000u) << "the pre-roll consumes nothing";

    audio.Write(Frames(1500, 16384).data(), 1500);
    audio.DeviceCallback(out.data(), 441);
    EXPECT_TRUE(audio.Primed());
    EXPECT_FLOAT_EQ(out[0], 0.5f);
    // The first playing callback trims the fill down to the target at once.
    EXPECT_EQ(audio.Snapshot().framesTrimmed, 2500u - 2048u);
    EXPECT_EQ(audio.Fill(), 2048u - 441u);

    // Drain it dry: the last callback fades the last frame to zero and falls back to pre-roll.
    for (int i = 0; i < 4; ++i) audio.DeviceCallback(out.data(), 441);
    const vsl::EmulatorAudio::Counters counters = audio.Snapshot();
    EXPECT_EQ(counters.underrunCallbacks, 1u);
    EXPECT_EQ(counters.framesHeld, 441u * 5 - 2048u);
    EXPECT_FALSE(audio.Primed());
    EXPECT_EQ(out[440 * 2], 0.0f);

    // A batch bigger than the free space stores what fits; the ring never holds 32768 frames.
    audio.Write(Frames(40000, 1).data(), 40000);
    EXPECT_EQ(audio.Fill(), 32767u);
    EXPECT_EQ(audio.Snapshot().framesDroppedOverrun, 40000u - 32767u);
}

// sox's count of the sample frames in a sound file; -1 when it cannot read it.
long SoxFrames(const std::string& path)
{
    std::FILE* pipe = ::popen(("soxi -s '" + path + "' 2>/dev/null").c_str(), "r");
    if (pipe == nullptr) return -1;
    long frames = -1;
    if (std::fscanf(pipe, "%ld", &frames) != 1) frames = -1;
    ::pclose(pipe);
    return frames;
}

// The device tap records what the machine gave: nothing while it stands still (the device's
// silence of a paused machine is not its sound), every callback while it delivers blocks, and the
// rest the ring still plays once it stopped, then nothing again. sox reads the WAV's length.
TEST(EmulatorAudioTest, TheDeviceTapFollowsTheMachineNotTheDevicesClock)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("vsl_device_tap_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    vsl::EmulatorAudio audio;
    vsl::core::AudioRecorder tap;
    audio.SetTap(&tap);
    audio.OpenWithoutDevice(44100, 50.0, 44100, 441);
    vsl::core::AudioRecorder::Config config;
    config.path = (folder / "device.wav").string();
    config.sampleRate = audio.TapSampleRate();
    config.isFloat = true;
    std::string error;
    ASSERT_TRUE(tap.Start(config, error)) << error;
    std::vector<float> out(441 * 2, 0.0f);

    // Paused: a second of device callbacks, the displayed frames ending the stream each time.
    for (int i = 0; i < 100; ++i) {
        audio.EndPushStream();
        audio.DeviceCallback(out.data(), 441);
    }
    tap.Drain();
    EXPECT_EQ(tap.GetStats().framesWritten, 0u) << "the paused machine's silence was recorded";

    // Running: ten emulated frames of sound, a device period after each.
    for (int i = 0; i < 10; ++i) {
        audio.Write(Frames(882, 8000).data(), 882);
        audio.DeviceCallback(out.data(), 441);
    }
    tap.Drain();
    EXPECT_EQ(tap.GetStats().framesWritten, 10u * 441u);

    // Paused again: the ring plays out what it holds, then the tap stays quiet.
    const uint32_t held = audio.Fill();
    ASSERT_GT(held, 0u);
    for (int i = 0; i < 100; ++i) {
        audio.EndPushStream();
        audio.DeviceCallback(out.data(), 441);
    }
    tap.Drain();
    const uint64_t written = tap.GetStats().framesWritten;
    EXPECT_GT(written, 10u * 441u);
    EXPECT_LT(written, 10u * 441u + held + 441u);
    EXPECT_EQ(audio.Fill(), 0u);
    for (int i = 0; i < 100; ++i) {
        audio.EndPushStream();
        audio.DeviceCallback(out.data(), 441);
    }
    tap.Drain();
    EXPECT_EQ(tap.GetStats().framesWritten, written) << "the emptied ring's silence was recorded";
    ASSERT_TRUE(tap.Stop());
    EXPECT_EQ(SoxFrames(config.path), static_cast<long>(written));
    std::filesystem::remove_all(folder);
}

TEST(EmulatorAudioTest, VolumeClampsAndMutingDiscardsTheRing)
{
    vsl::EmulatorAudio audio;
    audio.SetVolume(150);
    EXPECT_EQ(audio.Volume(), 100);
    EXPECT_FLOAT_EQ(audio.VolumeGain(), 1.0f);
    audio.SetVolume(-5);
    EXPECT_EQ(audio.Volume(), 0);
    audio.SetVolume(50);
    EXPECT_FLOAT_EQ(audio.VolumeGain(), 0.25f);

    audio.OpenWithoutDevice(44100, 50.0, 44100, 441);
    audio.Write(Frames(3000, 100).data(), 3000);
    audio.hostMuted = true;
    std::vector<float> out(441 * 2, 1.0f);
    audio.DeviceCallback(out.data(), 441);
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(audio.Fill(), 0u);
    EXPECT_EQ(audio.PacingFactor(), 1.0);
}

}  // namespace

// --- The push road, with the sound card's queue played by the test ------------------------------

namespace {

struct StandInQueue {
    uint32_t queued = 0;          // what the device reports as still waiting
    std::vector<int16_t> pushed;  // everything written, silence as zeros
    bool lost = false;

    void Open(vsl::EmulatorAudio& audio, uint32_t periodFrames, int rate = 44100)
    {
        audio.OpenPushWithoutDevice(
            rate, 50.0, periodFrames,
            [this](uint32_t& frames) {
                frames = queued;
                return !lost;
            },
            [this](const int16_t* frames, uint32_t count, uint32_t& written) {
                written = 0;
                if (lost) return false;
                for (uint32_t i = 0; i < count * 2; ++i) pushed.push_back(frames ? frames[i] : 0);
                written = count;
                queued += count;
                return true;
            });
    }
};

}  // namespace

TEST(EmulatorAudioPushTest, CushionIsOneFramePlusOneDevicePeriod)
{
    struct Case {
        int rate;
        uint32_t period;
        uint32_t cushion;
    };
    // Without a period from the device, a hundredth of a second stands in for it.
    const Case cases[] = {{44100, 441, 1323}, {44100, 0, 1323}, {44100, 512, 1394}, {48000, 512, 1472}};
    for (const Case& c : cases) {
        vsl::EmulatorAudio audio;
        StandInQueue device;
        device.Open(audio, c.period, c.rate);
        EXPECT_TRUE(audio.IsPushMode());
        EXPECT_EQ(audio.PushTarget(), c.cushion) << c.rate << "/" << c.period;
        EXPECT_EQ(audio.CushionFloor(), c.cushion);
        EXPECT_EQ(audio.CushionCeiling(), 2 * c.cushion);
    }
}

TEST(EmulatorAudioPushTest, FirstBlockComesAfterSilenceStarvesGrowTheCushionToItsCeiling)
{
    vsl::EmulatorAudio audio;
    StandInQueue device;
    device.Open(audio, 441);

    audio.Write(Frames(882, 1000).data(), 882);
    // 1323 - 882 frames of silence, then the block; the first block is no starve.
    ASSERT_EQ(device.pushed.size(), 1323u * 2);
    EXPECT_EQ(device.pushed[440 * 2], 0);
    EXPECT_EQ(device.pushed[441 * 2], 1000);
    EXPECT_EQ(audio.Snapshot().underrunCallbacks, 0u);

    // The queue ran dry while playing: a starve, silence up to the grown cushion, one period more.
    const uint32_t expected[] = {1764, 2205, 2646, 2646};
    uint64_t held = 0;
    for (uint32_t target : expected) {
        device.queued = 0;
        device.pushed.clear();
        audio.Write(Frames(882, 1000).data(), 882);
        EXPECT_EQ(audio.PushTarget(), target);
        EXPECT_EQ(device.pushed.size(), size_t(target) * 2) << "silence + block fill the cushion";
        held += target - 882;
    }
    const vsl::EmulatorAudio::Counters counters = audio.Snapshot();
    EXPECT_EQ(counters.underrunCallbacks, 4u);
    EXPECT_EQ(counters.framesHeld, held);
    EXPECT_EQ(counters.framesDroppedOverrun, 0u);
}

TEST(EmulatorAudioPushTest, OverfullQueueLosesOldestFramesWithACrossFade)
{
    vsl::EmulatorAudio audio;
    StandInQueue device;
    device.Open(audio, 441);
    audio.Write(Frames(882, 0).data(), 882);

    // A block that would take the queue beyond the cushion plus two frames is dropped whole.
    device.queued = 1323 + 2 * 882;
    device.pushed.clear();
    audio.Write(Frames(882, 5).data(), 882);
    EXPECT_TRUE(device.pushed.empty());
    EXPECT_EQ(audio.Snapshot().framesTrimmed, 882u);

    // A queue that stays above the cushion for a whole second is trimmed by its excess, at most
    // half a block at a time, the first kept frames fading in from the dropped ones.
    audio.ResetCounters();
    int blocks = 0;
    for (; blocks < 60 && audio.PendingDrop() == 0; ++blocks) {
        device.queued = 2000;
        audio.Write(Frames(882, 0).data(), 882);
    }
    EXPECT_EQ(blocks, 49) << "a second of blocks passes before the window closes";
    // The block that closed the window already dropped half of itself.
    const uint32_t excess = 2000u - 1323u + 882u;
    EXPECT_EQ(audio.PendingDrop(), excess - 441u);
    std::vector<int16_t> block(882 * 2);
    for (size_t i = 0; i < 882; ++i) block[i * 2] = block[i * 2 + 1] = i < 441 ? 0 : 6500;
    device.queued = 2000;
    device.pushed.clear();
    audio.Write(block.data(), 882);
    ASSERT_EQ(device.pushed.size(), 441u * 2);
    EXPECT_EQ(device.pushed[0], static_cast<int16_t>(6500.0f * (1.0f / 65.0f)));
    EXPECT_EQ(device.pushed[63 * 2], static_cast<int16_t>(6500.0f * (64.0f / 65.0f)));
    EXPECT_EQ(device.pushed[64 * 2], 6500);
    EXPECT_EQ(audio.PendingDrop(), excess - 882u);
    EXPECT_EQ(audio.Snapshot().framesTrimmed, 882u);
}

TEST(EmulatorAudioPushTest, VolumeScalesSamplesAndMutingWritesNothing)
{
    const struct {
        int volume;
        int16_t written;
    } cases[] = {{100, 16000}, {50, 4000}, {0, 0}};
    for (const auto& c : cases) {
        vsl::EmulatorAudio audio;
        StandInQueue device;
        device.Open(audio, 441);
        audio.SetVolume(c.volume);
        device.queued = 1000;  // no silence before the block
        audio.Write(Frames(882, 16000).data(), 882);
        ASSERT_EQ(device.pushed.size(), 882u * 2);
        EXPECT_EQ(device.pushed[0], c.written) << "volume " << c.volume;
    }
    vsl::EmulatorAudio audio;
    StandInQueue device;
    device.Open(audio, 441);
    audio.hostMuted = true;
    audio.Write(Frames(882, 16000).data(), 882);
    EXPECT_TRUE(device.pushed.empty());
}

TEST(EmulatorAudioPushTest, EndingTheStreamRampsOnceAndRestartsWithoutAStarve)
{
    vsl::EmulatorAudio audio;
    StandInQueue device;
    device.Open(audio, 441);
    device.queued = 1000;
    audio.Write(Frames(882, 6500).data(), 882);
    device.pushed.clear();
    audio.EndPushStream();
    audio.EndPushStream();
    ASSERT_EQ(device.pushed.size(), 64u * 2) << "one ramp of 64 frames";
    EXPECT_EQ(device.pushed[0], 6500 * 64 / 65);
    EXPECT_EQ(device.pushed[63 * 2], 6500 * 1 / 65);
    EXPECT_DOUBLE_EQ(audio.PacingFactor(), 1.0) << "no pacing while the stream stands";

    // The next block finds the queue empty: silence before it, but no starve.
    device.queued = 0;
    audio.Write(Frames(882, 6500).data(), 882);
    EXPECT_EQ(audio.Snapshot().underrunCallbacks, 0u);

    // Nothing is written at the end of a muted stream.
    audio.hostMuted = true;
    device.pushed.clear();
    audio.EndPushStream();
    EXPECT_TRUE(device.pushed.empty());
}

TEST(EmulatorAudioPushTest, PacingSlowsAFullQueueAndSpeedsAnEmptyOneByAtMostSixPerMille)
{
    vsl::EmulatorAudio audio;
    StandInQueue device;
    device.Open(audio, 441);
    device.queued = 1000;
    audio.Write(Frames(882, 0).data(), 882);
    for (int i = 0; i < 200; ++i) {
        device.queued = 3000;
        audio.Write(Frames(10, 0).data(), 10);
    }
    EXPECT_LT(audio.PacingFactor(), 1.0);
    EXPECT_GE(audio.PacingFactor(), 0.994 - 1e-9);
    for (int i = 0; i < 400; ++i) {
        device.queued = 1;
        audio.Write(Frames(10, 0).data(), 10);
    }
    EXPECT_GT(audio.PacingFactor(), 1.0);
    EXPECT_LE(audio.PacingFactor(), 1.006 + 1e-9);
}

TEST(EmulatorAudioPushTest, ALostDeviceLosesTheBlockAndNothingElse)
{
    vsl::EmulatorAudio audio;
    StandInQueue device;
    device.Open(audio, 441);
    device.lost = true;
    audio.Write(Frames(882, 100).data(), 882);
    EXPECT_TRUE(device.pushed.empty());
    EXPECT_EQ(audio.Snapshot().framesProduced, 0u);
    device.lost = false;
    device.queued = 1000;
    audio.Write(Frames(882, 100).data(), 882);
    EXPECT_EQ(device.pushed.size(), 882u * 2);
}
