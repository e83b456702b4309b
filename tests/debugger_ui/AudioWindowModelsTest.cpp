// What the Audio window computes, driven without a frame: the scopes' rings and level meters from
// made-up trace records, and the window's settings as stored and as the core's variables take them.

#include "emulator/DebugRecords.h"
#include "ui/debugger/AudioWindowSettings.h"
#include "ui/debugger/PaulaChannelCapture.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

using vsl::ui::AudioWindowSettings;
using vsl::ui::PaulaChannelCapture;

// Records of one voice: sample, volume and flags per entry (period 400).
std::vector<uint8_t> Records(const std::vector<std::array<int, 3>>& entries)
{
    std::vector<uint8_t> bytes;
    for (const auto& [sample, volume, flags] : entries) {
        const uint8_t record[16] = {static_cast<uint8_t>(sample), 2,    static_cast<uint8_t>(volume),
                                    static_cast<uint8_t>(flags),  0x90, 0x01};
        bytes.insert(bytes.end(), record, record + 16);
    }
    return bytes;
}

void PushVoiceTwo(PaulaChannelCapture& capture, const std::vector<uint8_t>& records)
{
    capture.Take({nullptr, nullptr, records.data(), nullptr}, {0, 0, static_cast<int>(records.size() / 16), 0});
}

TEST(PaulaChannelCapture, LevelsScaleBySampleAndVolumeWithLoudVolumesCountingAsFull)
{
    struct Case {
        int sample, volume;
        float level;
    } cases[] = {{-128, 64, -1.0f}, {100, 64, 100 / 128.0f}, {100, 80, 100 / 128.0f},
                 {64, 32, 0.25f},   {127, 0, 0.0f},          {-64, 16, -0.125f}};
    for (const Case& c : cases) {
        PaulaChannelCapture capture;
        PushVoiceTwo(capture, Records({{c.sample, c.volume, 1}}));
        const auto& voice = capture.Voices()[2];
        ASSERT_EQ(voice.levels.size(), 1u);
        EXPECT_FLOAT_EQ(voice.levels[0], c.level) << c.sample << " at " << c.volume;
        EXPECT_FLOAT_EQ(voice.peak, std::abs(c.level));
        EXPECT_EQ(voice.volume, std::min(c.volume, 64));
        EXPECT_EQ(voice.period, 400);
    }
}

TEST(PaulaChannelCapture, TheRingScrollsOldestFirstAndQuietFramesKeepItMoving)
{
    PaulaChannelCapture capture;
    // Three frames of 2000 records (+64, -64, ...) overflow the 4096-slot ring.
    std::vector<std::array<int, 3>> entries;
    for (int i = 0; i < 2000; ++i) entries.push_back({i % 2 ? -64 : 64, 64, 1});
    for (int frame = 0; frame < 3; ++frame) PushVoiceTwo(capture, Records(entries));
    const auto& two = capture.Voices()[2];
    EXPECT_EQ(two.filled, PaulaChannelCapture::kRingSize);
    EXPECT_EQ(two.head, 6000 % PaulaChannelCapture::kRingSize);
    EXPECT_TRUE(two.dmaOn);
    // The newest level is the last record's (-0.5); the one before it +0.5.
    const std::vector<float> newest = capture.Newest(2, 3);
    ASSERT_EQ(newest.size(), 3u);
    EXPECT_FLOAT_EQ(newest[2], -0.5f);
    EXPECT_FLOAT_EQ(newest[1], 0.5f);
    EXPECT_EQ(capture.Newest(2, 100000).size(), static_cast<size_t>(PaulaChannelCapture::kRingSize));
    // Voices without records got a stretch of silence each frame, and no DMA.
    EXPECT_EQ(capture.Voices()[0].filled, 3 * PaulaChannelCapture::kSilentFrameSamples);
    EXPECT_TRUE(capture.Voices()[0].levels.empty());
    EXPECT_FALSE(capture.Voices()[0].dmaOn);

    // A quiet frame: the meter's hold falls by its factor, the peak is 0, the scope shows the zeros.
    EXPECT_FLOAT_EQ(two.peakHold, 0.5f);
    PushVoiceTwo(capture, {});
    EXPECT_FLOAT_EQ(two.peak, 0.0f);
    EXPECT_FLOAT_EQ(two.peakHold, 0.5f * PaulaChannelCapture::kPeakHoldFall);
    EXPECT_FLOAT_EQ(capture.Newest(2, 1)[0], 0.0f);
    // A louder frame lifts the hold at once; a quieter one leaves it falling.
    PushVoiceTwo(capture, Records({{-128, 64, 1}}));
    EXPECT_FLOAT_EQ(two.peakHold, 1.0f);
    PushVoiceTwo(capture, Records({{32, 64, 0}}));
    EXPECT_FLOAT_EQ(two.peakHold, PaulaChannelCapture::kPeakHoldFall);
    EXPECT_FALSE(two.dmaOn);

    capture.Clear();
    EXPECT_EQ(capture.Voices()[2].filled, 0);
    EXPECT_TRUE(capture.Newest(2, 10).empty());
    EXPECT_FLOAT_EQ(capture.Voices()[2].peakHold, 0.0f);
}

// A voice that left no record in a frame (its output did not change, or the core keeps no trace)
// shows what its registers say: DMA on only with both DMAEN and its own enable bit, the period as
// written, the volume's seven bits capped at 64. A voice with records goes by its records.
TEST(PaulaChannelCapture, AVoiceWithoutRecordsTakesDmaPeriodAndVolumeFromTheRegisters)
{
    struct Case {
        const char* what;
        uint16_t dmacon, period, volume;
        bool dmaOn;
        uint16_t shownVolume;
    } cases[] = {
        {"DMAEN and AUD1EN", 0x0202, 428, 0x30, true, 48},
        {"AUD1EN without DMAEN", 0x0002, 428, 0x30, false, 48},
        {"DMAEN without AUD1EN", 0x020D, 254, 0x40, false, 64},
        {"volume over 64 counts as 64", 0x0202, 113, 0x50, true, 64},
        {"bit 7 of the volume is not part of it", 0x0202, 113, 0x90, true, 16},
    };
    for (const Case& c : cases) {
        vsl::core::Custom registers{};
        registers.regs[0x002 / 2] = c.dmacon;
        registers.regs[(0x0B0 + 6) / 2] = c.period;
        registers.regs[(0x0B0 + 8) / 2] = c.volume;
        registers.regs[(0x0C0 + 6) / 2] = 300;  // voice 2's, which its records override
        registers.regs[(0x0C0 + 8) / 2] = 10;
        PaulaChannelCapture capture;
        const std::vector<uint8_t> records = Records({{50, 40, 1}});
        capture.Take({nullptr, nullptr, records.data(), nullptr}, {0, 0, 1, 0}, &registers);
        const auto& one = capture.Voices()[1];
        EXPECT_EQ(one.dmaOn, c.dmaOn) << c.what;
        EXPECT_EQ(one.period, c.period) << c.what;
        EXPECT_EQ(one.volume, c.shownVolume) << c.what;
        EXPECT_EQ(one.filled, PaulaChannelCapture::kSilentFrameSamples) << c.what;
        const auto& two = capture.Voices()[2];
        EXPECT_EQ(two.period, 400) << c.what;
        EXPECT_EQ(two.volume, 40) << c.what;
        EXPECT_TRUE(two.dmaOn) << c.what;
    }
    // Without registers (none could be read) a quiet voice's DMA counts as off and its period and
    // volume stay as the last frame left them.
    vsl::core::Custom registers{};
    registers.regs[0x002 / 2] = 0x0201;
    registers.regs[(0x0A0 + 6) / 2] = 200;
    registers.regs[(0x0A0 + 8) / 2] = 33;
    PaulaChannelCapture capture;
    capture.Take({nullptr, nullptr, nullptr, nullptr}, {0, 0, 0, 0}, &registers);
    EXPECT_TRUE(capture.Voices()[0].dmaOn);
    capture.Take({nullptr, nullptr, nullptr, nullptr}, {0, 0, 0, 0});
    EXPECT_FALSE(capture.Voices()[0].dmaOn);
    EXPECT_EQ(capture.Voices()[0].period, 200);
    EXPECT_EQ(capture.Voices()[0].volume, 33);
}

TEST(AudioWindowSettings, StoredValuesAreBroughtIntoRangeAndSavedOnlyWhenChanged)
{
    struct Case {
        int timeBase;
        float yZoom;
        int loadedTimeBase;
        float loadedYZoom;
    } cases[] = {{20, 20.0f, 64, 8.0f}, {9000, 0.1f, 4096, 0.25f}, {512, 1.0f, 512, 1.0f}, {100, 2.5f, 100, 2.5f}};
    for (const Case& c : cases) {
        vsl::core::UserPreferences::Preferences::AudioPrefs stored;
        stored.timeBaseSamples = c.timeBase;
        stored.yZoom = c.yZoom;
        stored.filterMode = 2;
        stored.showRegisters = false;
        AudioWindowSettings settings;
        settings.Load(stored);
        EXPECT_EQ(settings.timeBaseSamples, c.loadedTimeBase) << c.timeBase;
        EXPECT_FLOAT_EQ(settings.yZoom, c.loadedYZoom) << c.yZoom;
        EXPECT_EQ(settings.filterMode, 2);
        EXPECT_FALSE(settings.showRegisters);
    }
    vsl::core::UserPreferences::Preferences::AudioPrefs stored;
    AudioWindowSettings settings;
    settings.Load(stored);
    settings.freeze = true;  // not kept
    EXPECT_FALSE(settings.Store(stored));
    settings.filterModel = 2;
    EXPECT_TRUE(settings.Store(stored));
    EXPECT_EQ(stored.filterModel, 2);
    EXPECT_FALSE(settings.Store(stored));
}

TEST(AudioWindowSettings, FilterChoicesBecomeTheCoresValuesAndModelsAreNamed)
{
    struct Case {
        int choice;
        const char* mode;
        const char* model;
    } cases[] = {{-1, "off", "auto"},
                 {0, "off", "auto"},
                 {1, "emulated", "standard"},
                 {2, "on", "enhanced"},
                 {7, "on", "enhanced"}};
    for (const Case& c : cases) {
        AudioWindowSettings settings;
        settings.filterMode = settings.filterModel = c.choice;
        EXPECT_EQ(settings.FilterModeValue(), c.mode) << c.choice;
        EXPECT_EQ(settings.FilterModelValue(), c.model) << c.choice;
    }
    const std::pair<int, const char*> names[] = {
        {0, "none"}, {1, "A500"}, {2, "A1200"}, {3, "A500 fixed"}, {9, "none"}};
    for (const auto& [model, name] : names) EXPECT_STREQ(AudioWindowSettings::ModelInUseName(model), name);
}

}  // namespace
