// Recordings of the running built-in core through the frontend: video of a booting disk in every
// codec (checked with ffprobe and decoded by ffmpeg against the pictures the core delivered), the
// core tap's WAV of a test program's tones (soxi, sox, and the same samples the AVI holds), and
// screenshots to PNG and to the X clipboard (xclip and ImageMagick read them back).

#include "core/capture/ClipboardImage.h"
#include "core/capture/PngImage.h"
#include "core/capture/VideoCaptureCodec.h"
#include "core/capture/VideoCaptureSink.h"
#include "emulator/AmigaEmulator.h"
#include "tests/amigacore/SoxMeasure.h"
#include "tests/amigacore/TestDisks.h"
#include "tests/capture/MediaFiles.h"
#include "tests/shell/PrivateXvfb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;
using vsl::AmigaEmulator;
using vsl::core::VideoCaptureCodec;
using vsl::testing::CommandOutput;
using vsl::testing::Decode;
using vsl::testing::Probe;
using vsl::testing::Quote;
using vsl::testing::ReadAll;

namespace {

fs::path Folder(const std::string& name)
{
    return vsl::testing::FreshFolder("emulator_capture", name);
}

std::string BuiltInCore()
{
    return (fs::path(VSL_PROGRAM_DIR) / AmigaEmulator::GetDefaultCorePath()).lexically_normal().string();
}

// Runs frames one by one and keeps the picture the core delivered in each, as packed RGB.
std::vector<uint8_t> RunAndCollect(AmigaEmulator& emulator, int frames)
{
    std::vector<uint8_t> rgb;
    std::vector<uint8_t> rgba;
    for (int i = 0; i < frames; ++i) {
        emulator.StepOneFrame(true);
        emulator.DrainAudioRecorders();
        int w = 0;
        int h = 0;
        EXPECT_TRUE(emulator.CaptureFrameRGBA(rgba, w, h));
        for (std::size_t p = 0; p < rgba.size(); p += 4) rgb.insert(rgb.end(), rgba.begin() + p, rgba.begin() + p + 3);
    }
    return rgb;
}

void WaitUntilFinished(AmigaEmulator& emulator)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (emulator.IsVideoFinishing() && std::chrono::steady_clock::now() < deadline) {
        emulator.PollVideoCapture();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    emulator.PollVideoCapture();
    ASSERT_FALSE(emulator.IsVideoFinishing()) << "still finishing after 120 s: " << emulator.GetVideoPath();
}

// Records the next 150 frames of the running machine to `video` with the core tap beside it in
// `wav` (both started between the same two frames, so they hold the same samples), waits until the
// film is finished and decodes its sound with ffmpeg into `decoded` as 16-bit PCM.
void RecordWithCoreTap(AmigaEmulator& emulator, const std::string& video,
                       const AmigaEmulator::VideoCaptureOptions& options, const std::string& wav,
                       const std::string& decoded)
{
    std::string error;
    ASSERT_TRUE(emulator.StartAudioRecording(AmigaEmulator::AudioTap::Core, wav, 0.0, error)) << error;
    ASSERT_TRUE(emulator.StartVideoRecording(video, options, error)) << error;
    RunAndCollect(emulator, 150);
    emulator.StopAllAudioRecording();
    ASSERT_TRUE(emulator.StopVideoRecording());
    ASSERT_NO_FATAL_FAILURE(WaitUntilFinished(emulator));
    ASSERT_TRUE(fs::exists(video)) << emulator.GetVideoResultMessage();
    CommandOutput("ffmpeg -v error -y -i " + Quote(video) + " -map 0:a -c:a pcm_s16le " + Quote(decoded));
}

class EmulatorCaptureTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        emulator_ = std::make_unique<AmigaEmulator>();
        emulator_->SetAudioOutput(vsl::EmulatorAudio::Output::Null);
        ASSERT_TRUE(emulator_->LoadCore(BuiltInCore()));
    }
    std::unique_ptr<AmigaEmulator> emulator_;
};

}  // namespace

TEST_F(EmulatorCaptureTest, ABootingDiskRecordsInEveryCodecAsTheCoreDrewIt)
{
    const std::string missing = vsl::testing::ArosProgramsMissing();
    if (!missing.empty()) GTEST_SKIP() << missing;
    std::string error;
    const std::vector<uint8_t> image = vsl::testing::MakeBootableImage({}, error);
    ASSERT_FALSE(image.empty()) << error;
    const fs::path folder = Folder("boot");
    AmigaEmulator::VideoCaptureOptions options;
    EXPECT_FALSE(emulator_->StartVideoRecording((folder / "early.avi").string(), options, error));
    EXPECT_EQ(error, "the emulator is not running");
    ASSERT_TRUE(emulator_->LoadADF(image, "adf"));
    for (int i = 0; i < 60; ++i) emulator_->StepOneFrame(true);
    const std::string rate = std::to_string(static_cast<int>(emulator_->GetAudioStats(false).coreSampleRate));

    // The built-in codecs: decoded by ffmpeg, every frame equals the one the core delivered.
    for (VideoCaptureCodec codec : {VideoCaptureCodec::Uncompressed, VideoCaptureCodec::Zmbv}) {
        const fs::path path = folder / (codec == VideoCaptureCodec::Zmbv ? "zmbv.avi" : "raw.avi");
        options.codec = codec;
        ASSERT_TRUE(emulator_->StartVideoRecording(path.string(), options, error)) << error;
        EXPECT_FALSE(emulator_->StartVideoRecording(path.string(), options, error));
        EXPECT_EQ(error, "a recording is already running");
        const std::vector<uint8_t> delivered = RunAndCollect(*emulator_, 75);
        ASSERT_TRUE(emulator_->StopVideoRecording());
        EXPECT_EQ(emulator_->GetVideoResultMessage(), "Saved 75 frames to " + path.string());
        EXPECT_EQ(emulator_->GetVideoFramesRecorded(), 75u);
        EXPECT_EQ(Probe(path, "v:0", "codec_name"), codec == VideoCaptureCodec::Zmbv ? "zmbv" : "rawvideo");
        EXPECT_EQ(Probe(path, "v:0", "width"), "720");
        EXPECT_EQ(Probe(path, "v:0", "height"), "576");
        EXPECT_EQ(Probe(path, "v:0", "r_frame_rate"), "50/1");
        EXPECT_EQ(Probe(path, "a:0", "sample_rate"), rate);
        const std::vector<uint8_t> decoded = Decode(path, "0:v", "-f rawvideo -pix_fmt rgb24");
        ASSERT_EQ(decoded.size(), delivered.size()) << path;
        EXPECT_TRUE(decoded == delivered) << path;
        // ffmpeg's frame hashes of the file equal those of the pictures the core delivered.
        const fs::path raw = folder / "delivered.rgb";
        std::ofstream(raw, std::ios::binary)
            .write(reinterpret_cast<const char*>(delivered.data()), static_cast<std::streamsize>(delivered.size()));
        auto hashes = [](const std::string& input) {
            std::string out;
            for (const std::string& line :
                 {CommandOutput("ffmpeg -v error " + input + " -map 0:v -pix_fmt rgb24 -f framemd5 -")}) {
                std::size_t start = 0;
                while (start < line.size()) {
                    const std::size_t end = line.find('\n', start);
                    const std::string row = line.substr(start, end - start);
                    if (!row.empty() && row[0] != '#') out += row.substr(row.rfind(',') + 1) + "\n";
                    if (end == std::string::npos) break;
                    start = end + 1;
                }
            }
            return out;
        };
        const std::string fromFile = hashes("-i " + Quote(path));
        EXPECT_EQ(std::count(fromFile.begin(), fromFile.end(), '\n'), 75);
        EXPECT_EQ(fromFile, hashes("-f rawvideo -pix_fmt rgb24 -s 720x576 -r 50 -i " + Quote(raw)));
    }

    // FFmpeg's codecs: the right codec, size, rate and sound.
    struct Case {
        VideoCaptureCodec codec;
        const char* name;
        const char* audio;
        const char* extension;
    };
    for (const Case& c :
         {Case{VideoCaptureCodec::H264, "h264", "aac", ".mp4"}, Case{VideoCaptureCodec::H265, "hevc", "aac", ".mp4"},
          Case{VideoCaptureCodec::Ffv1, "ffv1", "flac", ".mkv"}}) {
        options.codec = c.codec;
        options.ffmpegPath = "ffmpeg";
        const fs::path output = folder / (std::string(c.name) + c.extension);
        ASSERT_TRUE(emulator_->StartVideoRecording((folder / c.name).string(), options, error)) << error;
        RunAndCollect(*emulator_, 75);
        ASSERT_TRUE(emulator_->StopVideoRecording());
        WaitUntilFinished(*emulator_);
        EXPECT_EQ(emulator_->GetVideoResultMessage(), "Saved 75 frames to " + output.string());
        EXPECT_EQ(Probe(output, "v:0", "codec_name"), c.name);
        EXPECT_EQ(Probe(output, "v:0", "width"), "720");
        EXPECT_EQ(Probe(output, "v:0", "height"), "576");
        EXPECT_EQ(Probe(output, "v:0", "r_frame_rate"), "50/1");
        EXPECT_EQ(Probe(output, "a:0", "codec_name"), c.audio);
        EXPECT_EQ(Probe(output, "a:0", "sample_rate"), rate);
    }
}

// The tone program plays 1108.4 Hz on the left and 554.2 Hz on the right. The core tap's WAV holds
// them, and holds exactly the samples the AVI's sound stream got straight from the core.
TEST_F(EmulatorCaptureTest, TheCoreTapRecordsTheCoresSamplesUnchanged)
{
    emulator_->SetUserVariable("puae_kickstart", std::string(VSL_CHIP_PROGRAMS) + "/tone.rom");
    ASSERT_TRUE(emulator_->StartEmpty());
    for (int i = 0; i < 5; ++i) emulator_->StepOneFrame(true);
    const fs::path folder = Folder("tone");
    const std::string wav = (folder / "core.wav").string();
    std::string error;
    // The device tap records what goes to the host output (here the null output) as float.
    const std::string device = (folder / "device.wav").string();
    ASSERT_TRUE(emulator_->StartAudioRecording(AmigaEmulator::AudioTap::Device, device, 0.0, error)) << error;
    ASSERT_TRUE(emulator_->StartAudioRecording(AmigaEmulator::AudioTap::Core, wav, 0.0, error)) << error;
    EXPECT_FALSE(emulator_->StartAudioRecording(AmigaEmulator::AudioTap::Core, wav, 0.0, error));
    EXPECT_EQ(error, "already recording to " + wav);
    AmigaEmulator::VideoCaptureOptions options;
    options.codec = VideoCaptureCodec::Uncompressed;
    const fs::path avi = folder / "tone.avi";
    ASSERT_TRUE(emulator_->StartVideoRecording(avi.string(), options, error)) << error;
    RunAndCollect(*emulator_, 100);
    emulator_->StopAllAudioRecording();
    ASSERT_TRUE(emulator_->StopVideoRecording());
    EXPECT_NE(CommandOutput("soxi " + Quote(device)).find("Sample Encoding: 32-bit Floating Point PCM"),
              std::string::npos);
    EXPECT_FALSE(emulator_->IsAudioRecording(AmigaEmulator::AudioTap::Core));

    const std::string soxi = CommandOutput("soxi " + Quote(wav));
    EXPECT_NE(soxi.find("Channels       : 2"), std::string::npos) << soxi;
    EXPECT_NE(soxi.find("Sample Rate    : 44100"), std::string::npos) << soxi;
    EXPECT_NE(soxi.find("Precision      : 16-bit"), std::string::npos) << soxi;
    EXPECT_NE(soxi.find("Sample Encoding: 16-bit Signed Integer PCM"), std::string::npos) << soxi;
    EXPECT_NEAR(vsl::testing::SoxPeakFrequency(wav, 1, "trim 0 1"), 3546895.0 / 200 / 16, 11);
    EXPECT_NEAR(vsl::testing::SoxPeakFrequency(wav, 2, "trim 0 1"), 3546895.0 / 400 / 16, 11);

    const std::vector<uint8_t> file = ReadAll(wav);
    ASSERT_GT(file.size(), 44u);
    const std::vector<uint8_t> samples(file.begin() + 44, file.end());
    const std::vector<uint8_t> fromAvi = Decode(avi, "0:a", "-f s16le");
    // Two emulated seconds of 16-bit stereo at 44.1 kHz.
    EXPECT_NEAR(static_cast<double>(samples.size()) / 4.0, 100 * 44100 / 49.92, 3.0);
    ASSERT_EQ(samples.size(), fromAvi.size());
    EXPECT_TRUE(samples == fromAvi);
    bool positive = false;
    for (std::size_t i = 0; i + 1 < samples.size(); i += 2) positive |= (samples[i + 1] & 0x80) == 0 && samples[i] != 0;
    EXPECT_TRUE(positive);
    const std::vector<uint8_t> json = ReadAll(wav + ".json");
    const std::string sidecar(json.begin(), json.end());
    EXPECT_NE(sidecar.find("\"format\": \"s16\""), std::string::npos);
}

// A composed recording draws from Paula's channel record, so the audio trace runs for it whatever the
// user's own switch says, and goes off with the recording; an ordinary recording leaves it off.
TEST_F(EmulatorCaptureTest, AComposedRecordingRunsTheAudioTraceWhileItLasts)
{
    emulator_->SetUserVariable("puae_kickstart", std::string(VSL_CHIP_PROGRAMS) + "/tone.rom");
    ASSERT_TRUE(emulator_->StartEmpty());
    for (int i = 0; i < 5; ++i) emulator_->StepOneFrame(true);
    const auto traced = [&] {
        int count = 0;
        emulator_->GetAudioTrace(0, count);
        return count;
    };
    const fs::path folder = Folder("composed");
    std::string error;
    AmigaEmulator::VideoCaptureOptions plain;
    plain.codec = VideoCaptureCodec::Uncompressed;
    ASSERT_TRUE(emulator_->StartVideoRecording((folder / "plain.avi").string(), plain, error)) << error;
    for (int i = 0; i < 5; ++i) emulator_->StepOneFrame(true);
    EXPECT_EQ(traced(), 0);
    ASSERT_TRUE(emulator_->StopVideoRecording());

    AmigaEmulator::VideoCaptureOptions composed = plain;
    composed.composeWidth = 64;
    composed.composeHeight = 32;
    composed.compose = [](const AmigaEmulator::VideoCaptureOptions::ComposeSource&, std::vector<uint8_t>& picture) {
        picture.assign(size_t(64 * 32 * 4), 0x80);
        return true;
    };
    ASSERT_TRUE(emulator_->StartVideoRecording((folder / "composed.avi").string(), composed, error)) << error;
    for (int i = 0; i < 5; ++i) emulator_->StepOneFrame(true);
    EXPECT_GT(traced(), 0) << "the tone program's channel 0 was not traced for the composed recording";
    ASSERT_TRUE(emulator_->StopVideoRecording());
    EXPECT_EQ(traced(), 0);
    for (int i = 0; i < 2; ++i) emulator_->StepOneFrame(true);
    EXPECT_EQ(traced(), 0);
}

// A screenshot is the delivered picture with its rows resampled to the display aspect; the PNG and
// the clipboard's copy (read back by xclip) hold exactly those pixels.
// A host that falls behind runs several emulated frames for each one it shows and looks at the last
// one only; that frame's Paula records are all there however many the frames before it left. The
// tone program plays a byte every 200 colour clocks on channel 0 and every 400 on channel 1, so a
// PAL frame (313 lines of 227) holds 355 and 177-178 of them.
TEST_F(EmulatorCaptureTest, TheAudioTraceOfABatchsLastFrameHoldsThatWholeFrame)
{
    emulator_->SetUserVariable("puae_kickstart", std::string(VSL_CHIP_PROGRAMS) + "/tone.rom");
    ASSERT_TRUE(emulator_->StartEmpty());
    emulator_->SetAudioTraceEnabled(true);
    for (int i = 0; i < 5; ++i) emulator_->StepOneFrame(true);
    const auto expectOneFrame = [&](const std::string& when) {
        for (const auto& [channel, least, most] : {std::tuple{0, 355, 356}, std::tuple{1, 177, 178}}) {
            int count = 0;
            const uint8_t* records = emulator_->GetAudioTrace(channel, count);
            EXPECT_GE(count, least) << when << ", channel " << channel;
            EXPECT_LE(count, most) << when << ", channel " << channel;
            for (int i = 0; records && i < count; ++i) {
                const auto sample = static_cast<int8_t>(records[static_cast<size_t>(i) * 16]);
                ASSERT_EQ(std::abs(sample), 100) << when << ", channel " << channel << ", record " << i;
            }
        }
    };
    expectOneFrame("a frame run alone");
    for (int batch : {2, 12, 40}) {
        for (int i = 1; i < batch; ++i) ASSERT_TRUE(emulator_->RunOneRetroFrame(true, false, false));
        ASSERT_TRUE(emulator_->RunOneRetroFrame(true, true, true));
        expectOneFrame("the last of " + std::to_string(batch) + " frames");
    }
    emulator_->SetAudioTraceEnabled(false);
}

TEST_F(EmulatorCaptureTest, ScreenshotsToPngAndTheClipboardHoldTheDeliveredPicture)
{
    std::string error;
    std::vector<uint8_t> rgb;
    int width = 0;
    int height = 0;
    EXPECT_FALSE(emulator_->CaptureScreenshotRGB(rgb, width, height, error));
    EXPECT_EQ(error, "the emulator is not running");
    EXPECT_TRUE(rgb.empty());
    emulator_->SetUserVariable("puae_kickstart", std::string(VSL_CHIP_PROGRAMS) + "/copperbars.rom");
    emulator_->SetFrameCopyEnabled(true);
    ASSERT_TRUE(emulator_->StartEmpty());
    for (int i = 0; i < 10; ++i) emulator_->StepOneFrame(true);
    std::vector<uint8_t> rgba;
    int w = 0;
    int h = 0;
    ASSERT_TRUE(emulator_->CaptureFrameRGBA(rgba, w, h));
    ASSERT_TRUE(emulator_->CaptureScreenshotRGB(rgb, width, height, error)) << error;
    const double aspect = emulator_->GetDisplayAspect();
    EXPECT_EQ(width, w);
    EXPECT_EQ(height, static_cast<int>(std::lround(w / aspect)));
    std::vector<uint8_t> expected;
    for (int row = 0; row < height; ++row) {
        const int source = std::min(row * h / height, h - 1);
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = &rgba[(static_cast<std::size_t>(source) * w + x) * 4];
            expected.insert(expected.end(), p, p + 3);
        }
    }
    ASSERT_TRUE(rgb == expected);

    const fs::path folder = Folder("screenshot");
    std::vector<uint8_t> png;
    ASSERT_TRUE(vsl::core::EncodePng(rgb.data(), width, height, png));
    const fs::path file = folder / "shot.png";
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    CommandOutput("convert " + Quote(file) + " -depth 8 rgb:" + Quote(folder / "shot.rgb"));
    EXPECT_TRUE(ReadAll(folder / "shot.rgb") == rgb);

    EXPECT_FALSE(vsl::core::CopyImageToClipboard(nullptr, width, height, error));
    EXPECT_EQ(error, "no image to copy");
    vsl::test::PrivateXvfb x;
    const std::string why = x.Start("640x480x24");
    if (!why.empty()) GTEST_SKIP() << why;
    ASSERT_TRUE(vsl::core::CopyImageToClipboard(rgb.data(), width, height, error)) << error;
    const fs::path pasted = folder / "pasted.png";
    CommandOutput("xclip -o -selection clipboard -t image/png > " + Quote(pasted));
    const std::vector<uint8_t> back = ReadAll(pasted);
    ASSERT_GT(back.size(), 8u);
    EXPECT_EQ(std::string(back.begin() + 1, back.begin() + 4), "PNG");
    CommandOutput("convert " + Quote(pasted) + " -depth 8 rgb:" + Quote(folder / "pasted.rgb"));
    EXPECT_TRUE(ReadAll(folder / "pasted.rgb") == rgb);

    // Without xclip the reason is said.
    vsl::core::SetClipboardProgram((folder / "no-xclip").string());
    EXPECT_FALSE(vsl::core::CopyImageToClipboard(rgb.data(), width, height, error));
    EXPECT_EQ(error.rfind("xclip is needed to put pictures on the clipboard", 0), 0u) << error;
    vsl::core::SetClipboardProgram("");
}

// Every recorder's sound stands at the level of its source: the tone program recorded by the core
// tap and, at the same time, by each road a video with sound is made by (the two AVI codecs, each
// FFmpeg codec at the machine's size, H.264 and H.265 at 4K, and H.265 of a composed picture as the
// tracker's film makes it); ffmpeg decodes each file's sound to a WAV and sox reads the peak and RMS
// of both sides. The RMS agrees with the core tap's within a tenth; the peak within a third, as AAC
// rings on the square edges of the tone by up to a quarter (PCM and FLAC not at all).
TEST_F(EmulatorCaptureTest, EveryRecordersSoundIsAtTheLevelOfItsSource)
{
    emulator_->SetUserVariable("puae_kickstart", std::string(VSL_CHIP_PROGRAMS) + "/tone.rom");
    ASSERT_TRUE(emulator_->StartEmpty());
    for (int i = 0; i < 5; ++i) emulator_->StepOneFrame(true);
    const fs::path folder = Folder("levels");
    struct Road {
        const char* name;
        VideoCaptureCodec codec;
        bool fourK;
        bool composed;
    };
    for (const Road& road :
         {Road{"uncompressed", VideoCaptureCodec::Uncompressed, false, false},
          Road{"zmbv", VideoCaptureCodec::Zmbv, false, false}, Road{"h264", VideoCaptureCodec::H264, false, false},
          Road{"h265", VideoCaptureCodec::H265, false, false}, Road{"ffv1", VideoCaptureCodec::Ffv1, false, false},
          Road{"h264-4k", VideoCaptureCodec::H264, true, false}, Road{"h265-4k", VideoCaptureCodec::H265, true, false},
          Road{"h265-composed", VideoCaptureCodec::H265, false, true}}) {
        const std::string name = road.name;
        const std::string stem = (folder / ("tone-" + name)).string();
        const std::string wav = stem + "-core.wav";
        const std::string video = stem + vsl::core::GetVideoCaptureCodecInfo(road.codec).extension;
        AmigaEmulator::VideoCaptureOptions options;
        options.codec = road.codec;
        options.ffmpegPath = "ffmpeg";
        options.fourK = road.fourK;
        if (road.composed) {
            options.composeWidth = 64;
            options.composeHeight = 32;
            options.compose = [](const AmigaEmulator::VideoCaptureOptions::ComposeSource&,
                                 std::vector<uint8_t>& picture) {
                picture.assign(size_t(64 * 32 * 4), 0x80);
                return true;
            };
        }
        const std::string decoded = stem + "-decoded.wav";
        ASSERT_NO_FATAL_FAILURE(RecordWithCoreTap(*emulator_, video, options, wav, decoded));
        for (int channel : {1, 2}) {
            // The first and last tenth of a second left out: the coder's start and end.
            const std::string source = vsl::testing::SoxStat(wav, channel, "trim 0.1 2.5");
            const std::string recorded = vsl::testing::SoxStat(decoded, channel, "trim 0.1 2.5");
            const double peak = vsl::testing::SoxField(source, "Maximum amplitude");
            const double rms = vsl::testing::SoxField(source, "RMS     amplitude");
            ASSERT_GT(peak, 0.05) << source;
            EXPECT_NEAR(vsl::testing::SoxField(recorded, "Maximum amplitude"), peak, peak * 0.35)
                << name << " channel " << channel << "\n"
                << recorded;
            EXPECT_NEAR(vsl::testing::SoxField(recorded, "RMS     amplitude"), rms, rms * 0.1)
                << name << " channel " << channel << "\n"
                << recorded;
        }
    }
}

// The volume slider is the host's: a film keeps the machine's own level whatever it says, while
// the device tap records what the sound card is given, at the volume's gain (its square, 0.49 at
// 70 %). A user who takes the device tap's WAV as the source of a film recorded at 75 % finds the
// film's sound 1.78 times as loud. SDL's "disk" driver stands in for the sound card and writes
// what it was given to a file of its own; sox reads the core tap, the device tap, that file and
// ffmpeg's decoding of the H.265 film.
TEST_F(EmulatorCaptureTest, AFilmKeepsTheMachinesLevelWhateverTheVolumeAndTheDeviceTapHasTheVolume)
{
    const fs::path folder = Folder("volume");
    const fs::path played = folder / "device.raw";
    ::setenv("SDL_AUDIODRIVER", "disk", 1);
    ::setenv("SDL_DISKAUDIOFILE", played.c_str(), 1);
    emulator_ = std::make_unique<AmigaEmulator>();
    emulator_->SetUserVariable("puae_kickstart", std::string(VSL_CHIP_PROGRAMS) + "/tone.rom");
    // The sound device opens with the machine.
    const bool started = emulator_->LoadCore(BuiltInCore()) && emulator_->StartEmpty();
    ::unsetenv("SDL_AUDIODRIVER");
    ::unsetenv("SDL_DISKAUDIOFILE");
    ASSERT_TRUE(started);
    ASSERT_FALSE(emulator_->HasNoSoundDevice()) << "SDL's disk driver gave no device";
    emulator_->SetVolume(70);
    for (int i = 0; i < 5; ++i) emulator_->StepOneFrame(true);
    const std::string core = (folder / "core.wav").string();
    const std::string device = (folder / "device.wav").string();
    const std::string film = (folder / "tone.mp4").string();
    std::string error;
    ASSERT_TRUE(emulator_->StartAudioRecording(AmigaEmulator::AudioTap::Device, device, 0.0, error)) << error;
    AmigaEmulator::VideoCaptureOptions options;
    options.codec = VideoCaptureCodec::H265;
    options.ffmpegPath = "ffmpeg";
    const std::string decoded = (folder / "film.wav").string();
    ASSERT_NO_FATAL_FAILURE(RecordWithCoreTap(*emulator_, film, options, core, decoded));
    // What SDL was given: float frames at the device's rate, made from the core's by SDL's resampler.
    const uint32_t deviceRate = emulator_->GetAudioStats(false).audio.deviceSampleRate;
    ASSERT_GT(deviceRate, 0u);
    const std::string heard = (folder / "heard.wav").string();
    CommandOutput("sox -t f32 -r " + std::to_string(deviceRate) + " -c 2 " + Quote(played.string()) + " " +
                  Quote(heard));
    constexpr double kGain = 0.7 * 0.7;
    for (int channel : {1, 2}) {
        const std::string source = vsl::testing::SoxStat(core, channel, "trim 0.1 2.5");
        const double peak = vsl::testing::SoxField(source, "Maximum amplitude");
        const double rms = vsl::testing::SoxField(source, "RMS     amplitude");
        ASSERT_GT(peak, 0.05) << source;
        const std::string recorded = vsl::testing::SoxStat(decoded, channel, "trim 0.1 2.5");
        EXPECT_NEAR(vsl::testing::SoxField(recorded, "RMS     amplitude"), rms, rms * 0.02)
            << "channel " << channel << "\n"
            << recorded;
        // The device tap takes the core's samples scaled by the gain: the tone's height times it.
        const std::string tapped = vsl::testing::SoxStat(device, channel);
        EXPECT_NEAR(vsl::testing::SoxField(tapped, "Maximum amplitude"), peak * kGain, peak * 0.01)
            << "channel " << channel << "\n"
            << tapped;
        // The device's own output, after SDL's resampler, which rings on the edges as AAC does: its
        // peak, which a gap the device filled with silence leaves as it is, stands at the gain's
        // height, well under the machine's.
        const double heardPeak = vsl::testing::SoxField(vsl::testing::SoxStat(heard, channel), "Maximum amplitude");
        EXPECT_GE(heardPeak, peak * kGain * 0.95) << "channel " << channel;
        EXPECT_LE(heardPeak, peak * kGain * 1.35) << "channel " << channel;
    }
}

// Paula at its loudest (the tone's LOUD build: four full channels, two a side, peaks of 16256) with
// the low-pass filter on, which rings on each edge: recorded by the core tap and, one after another,
// to an uncompressed AVI, FFV1, H.264 and H.265. The lossless files hold the source's own peak and
// RMS. The MP4s hold its RMS, while AAC's band limit and quantisation lift the peaks of the hard
// edges by an amount that depends on where the coder's frames fall (a few per cent in one film,
// three quarters in the next); ffmpeg's AAC of the core tap's own WAV lifts them just as much,
// so the lift is the coder's and the recorder adds none.
TEST_F(EmulatorCaptureTest, PaulaAtItsLoudestKeepsItsLevelInEveryFilm)
{
    emulator_->SetUserVariable("puae_kickstart", std::string(VSL_CHIP_PROGRAMS) + "/toneloud.rom");
    emulator_->SetUserVariable("puae_sound_filter", "on");
    ASSERT_TRUE(emulator_->StartEmpty());
    for (int i = 0; i < 5; ++i) emulator_->StepOneFrame(true);
    const fs::path folder = Folder("loudest");
    for (VideoCaptureCodec codec :
         {VideoCaptureCodec::Uncompressed, VideoCaptureCodec::Ffv1, VideoCaptureCodec::H264, VideoCaptureCodec::H265}) {
        const vsl::core::VideoCaptureCodecInfo& info = vsl::core::GetVideoCaptureCodecInfo(codec);
        const std::string stem = (folder / info.key).string();
        const std::string wav = stem + "-core.wav";
        const std::string video = stem + info.extension;
        AmigaEmulator::VideoCaptureOptions options;
        options.codec = codec;
        options.ffmpegPath = "ffmpeg";
        const std::string decoded = stem + "-decoded.wav";
        ASSERT_NO_FATAL_FAILURE(RecordWithCoreTap(*emulator_, video, options, wav, decoded));
        const std::string coded = stem + "-aac.wav";
        if (info.extension == std::string(".mp4")) {
            CommandOutput("ffmpeg -v error -y -i " + Quote(wav) + " -c:a aac -b:a 192k " + Quote(stem + "-aac.m4a"));
            CommandOutput("ffmpeg -v error -y -i " + Quote(stem + "-aac.m4a") + " -c:a pcm_s16le " + Quote(coded));
        }
        for (int channel : {1, 2}) {
            const std::string source = vsl::testing::SoxStat(wav, channel, "trim 0.1 2.5");
            const double peak = vsl::testing::SoxField(source, "Maximum amplitude");
            const double rms = vsl::testing::SoxField(source, "RMS     amplitude");
            ASSERT_GT(peak, 16000.0 / 32768.0) << source;
            const std::string recorded = vsl::testing::SoxStat(decoded, channel, "trim 0.1 2.5");
            const double recordedPeak = vsl::testing::SoxField(recorded, "Maximum amplitude");
            const std::string where = std::string(info.key) + " channel " + std::to_string(channel) + "\n" + recorded;
            EXPECT_NEAR(vsl::testing::SoxField(recorded, "RMS     amplitude"), rms, rms * 0.02) << where;
            if (info.extension != std::string(".mp4")) {
                EXPECT_NEAR(recordedPeak, peak, 1.5 / 32768.0) << where;
                continue;
            }
            EXPECT_GE(recordedPeak, peak * 0.98) << where;
            EXPECT_LT(recordedPeak, 1.0) << where;
            const double codedPeak =
                vsl::testing::SoxField(vsl::testing::SoxStat(coded, channel, "trim 0.1 2.5"), "Maximum amplitude");
            EXPECT_NEAR(recordedPeak, codedPeak, peak * 0.01) << where;
        }
    }
}
