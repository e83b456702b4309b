// PAULA, AUDIO and AUDREC over made-up snapshots: the rows and colours each prints, the request each
// AUDREC line hands the recorder, and every refusal sending nothing. The recorder's own answers come
// from the real LogSnapshots without an emulator.

#include "console/ArCommandInterpreter.h"
#include "core/debug/AudioRecordingFiles.h"
#include "core/debug/LogSnapshots.h"
#include "tests/console/RecordingConsole.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using vsl::core::ArColor;
using vsl::core::ArHost;
using vsl::core::AudioLogSnapshot;
using vsl::core::AudioRecordingFiles;
using vsl::core::AudioRecordRequest;
using vsl::core::AudioRecordResult;
using vsl::core::LogSnapshots;
using vsl::core::PaulaStateSnapshot;
namespace fs = std::filesystem;

class AudioCommandsTest : public vsl::test::ScratchFolderTest {
protected:
    AudioCommandsTest() : ScratchFolderTest("vsl_console_audio", {"files"}) {}
    void SetUp() override
    {
        ScratchFolderTest::SetUp();
        ArHost host;
        host.getPaulaState = [this] { return paula; };
        host.getAudioStats = [this] { return audio; };
        host.recordAudio = [this](const AudioRecordRequest& request) {
            requests.push_back(request);
            return answer;
        };
        host.getFileFolder = [this] { return m_dir / "files"; };
        console.Start(&memory, std::move(host));
    }

    vsl::core::ArMemoryAccess memory;
    vsl::test::RecordingConsole console;
    PaulaStateSnapshot paula;
    AudioLogSnapshot audio;
    std::vector<AudioRecordRequest> requests;
    AudioRecordResult answer{true, "Audio recording started: core -> x"};
};

TEST_F(AudioCommandsTest, PaulaShowsEachVoiceWithItsMaskNoteAndAttachBits)
{
    EXPECT_EQ(console.One("PAULA"), "No Paula data - start the emulator.");
    vsl::core::Custom custom;
    const auto set = [&custom](uint32_t offset, uint16_t value) { custom.regs[offset / 2] = value; };
    set(0x002, 0x0205);           // DMAEN, channels 0 and 2
    set(0x010, 0x0011 | 0x0040);  // channel 0 attaches volume and period, channel 2 period
    set(0x01C, 0x0100);           // channel 1's interrupt enabled
    set(0x01E, 0x0080 | 0x0200);  // channels 0 and 2 request
    set(0x0A0, 0x0001);           // AUD0LC $012345
    set(0x0A2, 0x2345);
    set(0x0A4, 0x0100);  // 256 words
    set(0x0A6, 856);     // C-1
    set(0x0A8, 0x7F);    // volume capped at 64
    set(0x0B6, 1);       // channel 1: period 1 plays no note
    paula = LogSnapshots::MakePaulaState(custom, 5);
    paula.ledFilterOn = true;
    paula.filterModel = 2;
    paula.channels[0].peak = 0.5f;
    paula.channels[0].rms = 0.25f;
    const std::vector<std::string> rows = console.Run("paula anything");
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[0], "Paula - audio DMA ON, low-pass ON (A1200)");
    EXPECT_EQ(vsl::test::LineColor(console.out[0]), ArColor::Heading);
    EXPECT_EQ(rows[1], "Channel mask $5 (-2-0)");
    EXPECT_EQ(rows[2], "Core has no Paula tap - peak/rms columns read 0 (rebuild PuAE).");
    EXPECT_EQ(rows[3], "Ch  AUDxLC   LEN   PER    Hz  Note  VOL  DMA  INT  Att   Peak    RMS");
    EXPECT_EQ(rows[4], " 0  $012345   256   856  4143   C-1   64   on  req  VP  0.500  0.250");
    EXPECT_EQ(rows[5], "*1  $000000     0     1     0    --    0  off  ena   -  0.000  0.000");
    EXPECT_EQ(rows[6], " 2  $000000     0     0     0    --    0   on  req   P  0.000  0.000");
    EXPECT_EQ(rows[7].substr(0, 2), "*3");
    EXPECT_EQ(rows[8], "* = muted by the Audio window's channel mask.");

    // All four audible and the tap present: no notes; DMA off masks every channel's DMA.
    set(0x002, 0x000F);
    paula = LogSnapshots::MakePaulaState(custom, 15);
    paula.traceAvailable = true;
    paula.hostMuted = true;
    // The tap is there but recorded nothing this frame (the Audio window is closed): said so.
    const std::vector<std::string> untraced = console.Run("PAULA");
    ASSERT_EQ(untraced.size(), 8u);
    EXPECT_EQ(untraced[2], "No samples recorded this frame - peak/rms read 0 until the Audio window is open.");
    paula.channels[2].sampleCount = 882;
    const std::vector<std::string> plain = console.Run("PAULA");
    ASSERT_EQ(plain.size(), 7u);
    EXPECT_EQ(plain[0], "Paula - audio DMA OFF, low-pass off (none) [HOST MUTED]");
    EXPECT_EQ(plain[1], "Channel mask $F (3210)");
    EXPECT_EQ(plain[3].substr(0, 2), " 0");
    EXPECT_NE(plain[3].find(" off "), std::string::npos) << plain[3];
}

TEST_F(AudioCommandsTest, AudioColoursOnlyTheAlarmsThatCount)
{
    EXPECT_EQ(console.One("AUDIO"), "No audio data - start the emulator.");
    audio.available = true;
    audio.initialized = true;
    audio.coreSampleRate = 44100;
    audio.deviceSampleRate = 48000;
    audio.resampling = true;
    audio.backend = "miniaudio";
    audio.gapCounts = {1, 2, 0, 0, 0, 0, 0, 3};
    std::vector<std::string> rows = console.Run("AUD");
    ASSERT_EQ(rows.size(), 20u);
    EXPECT_EQ(rows[0], "Audio path - core 44100 Hz -> device 48000 Hz (resampling) via miniaudio");
    EXPECT_EQ(rows[12], "  Gaps (ms)       <8:1 <16:2 <24:0 <32:0 <40:0 <60:0 <100:0 >=100:3");
    EXPECT_EQ(rows[18], "  Core   tap     idle");
    for (size_t i = 1; i < console.out.size(); ++i)
        EXPECT_EQ(vsl::test::LineColor(console.out[i]), ArColor::Default) << rows[i];

    // One held frame: its line turns red and the closing note appears; a recording tap shows its file.
    audio.framesHeld = 1;
    audio.initialized = false;
    audio.coreTap = {true, "/tmp/take.wav", 44100, 88200, 3, 2.0, ""};
    rows = console.Run("AUDIO");
    ASSERT_EQ(rows.size(), 22u);
    EXPECT_EQ(rows[1], "Host audio device is not open - only the core tap can capture.");
    EXPECT_EQ(rows[17], "  Held (underrun) 1 frames");
    EXPECT_EQ(vsl::test::LineColor(console.out[17]), ArColor::Error);
    EXPECT_EQ(vsl::test::LineColor(console.out[18]), ArColor::Default);
    EXPECT_EQ(rows[20], "  Device tap     idle");
    EXPECT_EQ(rows[19], "  Core   tap     REC 44100 Hz, 2.00s, 88200 frames (3 LOST) -> /tmp/take.wav");
    EXPECT_EQ(rows[21].rfind("Non-zero held/dropped counts", 0), 0u);

    // A tap whose last recording failed says why, in red, under its idle line.
    audio.deviceTap.failure =
        "could not write /tmp/dev.wav after 5.94s (is the disk full?); the recording was not saved";
    rows = console.Run("AUDIO");
    ASSERT_EQ(rows.size(), 23u);
    EXPECT_EQ(rows[20], "  Device tap     idle");
    EXPECT_EQ(rows[21], "  Device tap     FAILED: " + audio.deviceTap.failure);
    EXPECT_EQ(vsl::test::LineColor(console.out[21]), ArColor::Error);
}

TEST_F(AudioCommandsTest, AudrecHandsOverWhatWasTypedAndRefusesBadLines)
{
    const fs::path folder = fs::canonical(m_dir / "files");
    EXPECT_EQ(console.One("AUDREC both take.wav 2.5"), "Audio recording started: core -> x");
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].core && requests[0].device && !requests[0].stop);
    EXPECT_EQ(requests[0].path, (folder / "take.wav").string());
    EXPECT_DOUBLE_EQ(requests[0].seconds, 2.5);
    console.Run("AUDREC DEV \"my take.wav\"");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(!requests[1].core && requests[1].device);
    EXPECT_EQ(requests[1].path, (folder / "my take.wav").string());
    EXPECT_DOUBLE_EQ(requests[1].seconds, 0);
    console.Run("audrec stop now");
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_TRUE(requests[2].stop && requests[2].path.empty() && !requests[2].core);

    const std::string usage = "Error: usage AUDREC (CORE | DEVICE | BOTH) <file.wav> [seconds] | AUDREC STOP";
    const struct {
        const char* line;
        std::string error;
    } refusals[] = {
        {"AUDREC", usage},
        {"AUDREC LOUD x.wav", usage},
        {"AUDREC CORE", "Error: AUDREC needs an output .wav path"},
        {"AUDREC CORE x.wav -1", "Error: seconds must not be negative"},
        {"AUDREC CORE x.wav abc", "Error: seconds must be a number"},
        {"AUDREC CORE x.wav 1e999", "Error: seconds must be a number"},
        {"AUDREC CORE x.wav 5abc", "Error: seconds must be a number"},
        {"AUDREC CORE x.wav \"5 \"", "Error: seconds must be a number"},
        {"AUDREC CORE x.wav nan", "Error: seconds must be a number"},
        {"AUDREC CORE ../x.wav",
         fmt::format("Error: ../x.wav is outside the console's file folder {}", folder.string())},
    };
    for (const auto& refusal : refusals) {
        EXPECT_EQ(console.One(refusal.line), refusal.error) << refusal.line;
        EXPECT_EQ(vsl::test::LineColor(console.out.at(0)), ArColor::Error) << refusal.line;
    }
    EXPECT_EQ(requests.size(), 3u) << "a refused line reached the recorder";

    answer = {false, "no audio recording in progress"};
    EXPECT_EQ(console.One("AUDREC STOP"), "Error: no audio recording in progress");

    // The recorder's own refusals without a machine, and the device file beside the core file.
    EXPECT_EQ(LogSnapshots::ApplyAudioRecordRequest(nullptr, {false, true, false, "a.wav", 0}).message,
              "emulator unavailable");
    EXPECT_EQ(AudioRecordingFiles::DeviceTapPath("/x/take.wav"), "/x/take.device.wav");
    EXPECT_EQ(AudioRecordingFiles::DeviceTapPath("take"), "take.device");
    EXPECT_FALSE(LogSnapshots::MakeAudioLogSnapshot(nullptr).available);

    // Without the hooks each command says so.
    vsl::test::RecordingConsole bare;
    bare.Start(&memory, ArHost{});
    EXPECT_EQ(bare.One("PAULA"), "Error: Paula state unavailable");
    EXPECT_EQ(bare.One("AUDIO"), "Error: audio statistics unavailable");
    EXPECT_EQ(bare.One("AUDREC CORE x.wav"), "Error: audio recording unavailable");
}

}  // namespace
