// The sound ring between the core and the device, with the device's part played by the test.

#include "emulator/EmulatorAudio.h"

#include <gtest/gtest.h>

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
    const Case cases[] = {{44100, 50.0, 882, 2048}, {48000, 50.0, 960, 2048}, {44100, 10.0, 4410, 8192}, {44100, 0.5, 882, 2048}};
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
