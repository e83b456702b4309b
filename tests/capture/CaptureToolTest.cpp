// The recorders against Debian's ffmpeg and ffprobe: what they write decodes to the pictures and
// sound that went in, the FFmpeg probe reads real and stand-in programs, and every failure (no
// FFmpeg, FFmpeg dying or hanging mid-recording, a full disk) ends with a clear message, within a
// bounded time, keeping what can be kept.

#include "core/capture/AudioRecorder.h"
#include "core/capture/AviRecorder.h"
#include "core/capture/FfmpegRecorder.h"
#include "core/capture/FfmpegTools.h"
#include "core/capture/GifRecorder.h"
#include "core/settings/AtomicFile.h"
#include "tests/amigacore/SoxMeasure.h"
#include "tests/capture/MediaFiles.h"
#include "tests/capture/SmallDisk.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace vsl::core;
using vsl::testing::CommandOutput;
using vsl::testing::Decode;
using vsl::testing::Probe;
using vsl::testing::Quote;
using vsl::testing::ReadAll;
using vsl::testing::SmallDisk;

namespace {

fs::path Folder(const std::string& name)
{
    return vsl::testing::FreshFolder("capture_tool", name);
}

// Frames in the capture input format that change every time: a moving pattern over a still band.
std::vector<std::vector<uint8_t>> Frames(int width, int height, int count)
{
    std::vector<std::vector<uint8_t>> frames;
    for (int f = 0; f < count; ++f) {
        std::vector<uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
                const bool still = y < height / 4;
                const unsigned v = still ? static_cast<unsigned>(x * 3 + y * 5)
                                         : static_cast<unsigned>((x + f * 3) * 7919 + (y + f) * 104729);
                p[0] = static_cast<uint8_t>(v), p[1] = static_cast<uint8_t>(v >> 7),
                p[2] = static_cast<uint8_t>(v >> 13);
                p[3] = 0;
            }
        }
        frames.push_back(std::move(rgba));
    }
    return frames;
}

std::vector<uint8_t> AsRgb(const std::vector<std::vector<uint8_t>>& frames)
{
    std::vector<uint8_t> rgb;
    for (const std::vector<uint8_t>& f : frames) {
        for (std::size_t i = 0; i < f.size(); i += 4) rgb.insert(rgb.end(), f.begin() + i, f.begin() + i + 3);
    }
    return rgb;
}

// 882 stereo frames per picture (44.1 kHz at 50 pictures a second), a ramp that covers both signs.
std::vector<int16_t> Sound(int frame)
{
    std::vector<int16_t> s(882 * 2);
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<int16_t>((frame * 1000 + static_cast<int>(i) * 37) % 60000 - 30000);
    return s;
}

// Waits for a sink that finishes in the background, at most a minute; says what it last saw.
void WaitFinished(const VideoCaptureSink& sink)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (sink.IsFinishing() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_FALSE(sink.IsFinishing()) << "still finishing after 60 s; frames " << sink.FramesWritten();
}

fs::path Script(const fs::path& folder, const std::string& name, const std::string& body)
{
    const fs::path path = folder / name;
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

}  // namespace

TEST(AviToolTest, UncompressedAndZmbvDecodeThroughFfmpegToTheFramesAndSoundThatWentIn)
{
    const fs::path folder = Folder("avi");
    const int width = 320;
    const int height = 256;
    const auto frames = Frames(width, height, 30);
    std::vector<int16_t> allSound;
    for (VideoCaptureCodec codec : {VideoCaptureCodec::Uncompressed, VideoCaptureCodec::Zmbv}) {
        AviRecorder::Config config;
        config.path = (folder / (codec == VideoCaptureCodec::Zmbv ? "zmbv.avi" : "raw.avi")).string();
        config.width = width;
        config.height = height;
        config.aspectNum = 13333;
        config.aspectDen = 10000;
        config.codec = codec;
        config.sampleRate = 44100;
        AviRecorder recorder;
        std::string error;
        ASSERT_TRUE(recorder.Begin(config, error)) << error;
        allSound.clear();
        for (int f = 0; f < static_cast<int>(frames.size()); ++f) {
            const std::vector<int16_t> sound = Sound(f);
            recorder.WriteAudio(sound.data(), 882);
            allSound.insert(allSound.end(), sound.begin(), sound.end());
            ASSERT_TRUE(recorder.WriteVideoFrame(frames[static_cast<std::size_t>(f)].data(), width, height));
        }
        ASSERT_TRUE(recorder.End());
        EXPECT_EQ(Probe(config.path, "v:0", "codec_name"), codec == VideoCaptureCodec::Zmbv ? "zmbv" : "rawvideo");
        EXPECT_EQ(Probe(config.path, "v:0", "width"), "320");
        EXPECT_EQ(Probe(config.path, "v:0", "height"), "256");
        EXPECT_EQ(Probe(config.path, "v:0", "r_frame_rate"), "50/1");
        EXPECT_EQ(Probe(config.path, "a:0", "codec_name"), "pcm_s16le");
        EXPECT_EQ(Probe(config.path, "a:0", "sample_rate"), "44100");
        const std::vector<uint8_t> pictures = Decode(config.path, "0:v", "-f rawvideo -pix_fmt rgb24");
        EXPECT_TRUE(pictures == AsRgb(frames)) << config.path << ": " << pictures.size() << " bytes decoded";
        const std::vector<uint8_t> sound = Decode(config.path, "0:a", "-f s16le");
        ASSERT_EQ(sound.size(), allSound.size() * 2);
        EXPECT_EQ(std::memcmp(sound.data(), allSound.data(), sound.size()), 0);
    }
}

TEST(FfmpegToolTest, ProbeReadsTheRealToolAndExplainsEveryStandIn)
{
    const FfmpegTools real = FfmpegTools::Probe("", 20000);
    ASSERT_TRUE(real.found) << real.error;
    EXPECT_EQ(real.path, "ffmpeg");
    EXPECT_EQ(real.version.rfind("FfMPEG", 0), std::string::npos);
    EXPECT_EQ(real.version.rfind("FFmpeg ", 0), 0u) << real.version;
    for (VideoCaptureCodec codec : {VideoCaptureCodec::H264, VideoCaptureCodec::H265, VideoCaptureCodec::Ffv1})
        EXPECT_EQ(real.UnavailableReason(codec), "") << static_cast<int>(codec);

    const fs::path folder = Folder("probe");
    EXPECT_EQ(FfmpegTools::Probe(folder.string(), 5000).error, "FFmpeg was not found at " + folder.string() + ".");
    EXPECT_EQ(FfmpegTools::Probe((folder / "none").string(), 5000).error,
              "FFmpeg was not found at " + (folder / "none").string() + ".");
    const fs::path hang = Script(folder, "hang", "sleep 600");
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(FfmpegTools::Probe(hang.string(), 1000).error,
              hang.string() + " did not answer within 1 s; it may not be FFmpeg.");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(FfmpegTools::Probe(Script(folder, "three", "exit 3").string(), 5000).error,
              "FFmpeg would not list its encoders (exit code 3).");
    const FfmpegTools silent = FfmpegTools::Probe(Script(folder, "silent", "exit 0").string(), 5000);
    EXPECT_FALSE(silent.found);
    EXPECT_EQ(silent.error, "FFmpeg listed no encoders.");
    const FfmpegTools listing =
        FfmpegTools::Probe(Script(folder, "listing",
                                  "if [ \"$1\" = -version ]; then echo 'not a version line'; exit 0; fi\n"
                                  "echo ' V....D libx264  H.264'; echo ' ------'; echo ' .V.... = Video'")
                               .string(),
                           5000);
    EXPECT_TRUE(listing.found);
    EXPECT_EQ(listing.encoders, (std::set<std::string>{"libx264"}));
    EXPECT_EQ(listing.version, "not a version line");
    EXPECT_EQ(listing.UnavailableReason(VideoCaptureCodec::H265), "This FFmpeg was built without the libx265 encoder.");
    EXPECT_EQ(listing.UnavailableReason(VideoCaptureCodec::Zmbv), "");
    FfmpegTools missing;
    missing.error = "FFmpeg is not installed, or not on PATH. Set its location below.";
    EXPECT_EQ(missing.UnavailableReason(VideoCaptureCodec::Uncompressed), "");
    EXPECT_EQ(missing.UnavailableReason(VideoCaptureCodec::Ffv1), missing.error);
}

TEST(FfmpegToolTest, H264H265AndFfv1RecordingsHaveTheirCodecSizeRateAndSound)
{
    const fs::path folder = Folder("ffmpeg");
    const int width = 320;
    const int height = 256;
    const auto frames = Frames(width, height, 30);
    struct Case {
        VideoCaptureCodec codec;
        const char* video;
        const char* audio;
        const char* extension;
    };
    for (const Case& c :
         {Case{VideoCaptureCodec::H264, "h264", "aac", ".mp4"}, Case{VideoCaptureCodec::H265, "hevc", "aac", ".mp4"},
          Case{VideoCaptureCodec::Ffv1, "ffv1", "flac", ".mkv"}}) {
        FfmpegRecorder::Config config;
        config.path = (folder / (std::string(c.video) + ".avi")).string();
        config.ffmpegPath = "ffmpeg";
        config.codec = c.codec;
        config.quality = GetVideoCaptureCodecInfo(c.codec).defaultCrf;
        config.width = width;
        config.height = height;
        config.aspectNum = 13333;
        config.aspectDen = 10000;
        config.sampleRate = 44100;
        FfmpegRecorder recorder;
        std::string error;
        ASSERT_TRUE(recorder.Begin(config, error)) << error;
        const fs::path output = folder / (std::string(c.video) + c.extension);
        EXPECT_EQ(recorder.Path(), output.string());
        for (int f = 0; f < static_cast<int>(frames.size()); ++f) {
            const std::vector<int16_t> sound = Sound(f);
            recorder.WriteAudio(sound.data(), 882);
            ASSERT_TRUE(recorder.WriteVideoFrame(frames[static_cast<std::size_t>(f)].data(), width, height));
        }
        ASSERT_TRUE(recorder.End());
        EXPECT_FALSE(recorder.End());
        WaitFinished(recorder);
        EXPECT_EQ(recorder.ResultMessage(), "Saved 30 frames to " + output.string());
        EXPECT_EQ(Probe(output, "v:0", "codec_name"), c.video);
        EXPECT_EQ(Probe(output, "v:0", "width"), "320");
        EXPECT_EQ(Probe(output, "v:0", "height"), "256");
        EXPECT_EQ(Probe(output, "v:0", "r_frame_rate"), "50/1");
        EXPECT_EQ(Probe(output, "a:0", "codec_name"), c.audio);
        EXPECT_EQ(Probe(output, "a:0", "sample_rate"), "44100");
        for (const char* tmp : {".capture-video.tmp.mkv", ".capture-audio.tmp.pcm", ".capture-ffmpeg.log"})
            EXPECT_FALSE(fs::exists(folder / (std::string(c.video) + tmp))) << tmp;
        if (c.codec == VideoCaptureCodec::Ffv1) {
            EXPECT_TRUE(Decode(output, "0:v", "-f rawvideo -pix_fmt rgb24") == AsRgb(frames));
        }
        EXPECT_GT(recorder.BytesWritten(), 0u);
    }
}

// The failure table: every road ends with a message and within a bounded time.
TEST(FfmpegToolTest, MissingDyingAndHangingFfmpegEndWithAMessageAndNeverBlock)
{
    const fs::path folder = Folder("failures");
    const int width = 320;
    const int height = 256;
    const auto frames = Frames(width, height, 2);
    FfmpegRecorder::Config config;
    config.width = width;
    config.height = height;
    config.codec = VideoCaptureCodec::Ffv1;
    config.sampleRate = 44100;
    std::string error;
    {
        FfmpegRecorder recorder;
        config.path = (folder / "none.mkv").string();
        EXPECT_FALSE(recorder.Begin(config, error));
        EXPECT_EQ(error, "FFmpeg was not found");
        config.ffmpegPath = (folder / "no-such-ffmpeg").string();
        EXPECT_FALSE(recorder.Begin(config, error));
        EXPECT_EQ(error.rfind("could not start " + config.ffmpegPath, 0), 0u) << error;
        EXPECT_FALSE(recorder.IsActive());
    }
    const auto start = std::chrono::steady_clock::now();
    {
        // Reads a little, complains and dies.
        config.ffmpegPath =
            Script(folder, "dying", "head -c 1000000 >/dev/null; echo 'encoder crashed' >&2; exit 1").string();
        config.path = (folder / "dying.mkv").string();
        FfmpegRecorder recorder;
        ASSERT_TRUE(recorder.Begin(config, error)) << error;
        int written = 0;
        for (int i = 0;
             i < 400 && recorder.WriteVideoFrame(frames[static_cast<std::size_t>(i % 2)].data(), width, height); ++i)
            ++written;
        EXPECT_TRUE(recorder.HasFailed());
        EXPECT_LT(written, 400);
        EXPECT_FALSE(recorder.WriteVideoFrame(frames[0].data(), width, height));
        ASSERT_TRUE(recorder.End());
        WaitFinished(recorder);
        EXPECT_EQ(recorder.ResultMessage(), "FFmpeg stopped taking frames: encoder crashed");
        EXPECT_FALSE(fs::exists(folder / "dying.capture-video.tmp.mkv"));
        EXPECT_TRUE(fs::exists(folder / "dying.capture-ffmpeg.log"));
    }
    {
        // Takes nothing and never ends: the stalled write gives up, and the child is killed.
        config.ffmpegPath = Script(folder, "stuck", "exec sleep 600").string();
        config.path = (folder / "stuck.mkv").string();
        FfmpegRecorder recorder;
        recorder.SetWaitLimits(1500, 1500, 1500);
        ASSERT_TRUE(recorder.Begin(config, error)) << error;
        int written = 0;
        for (int i = 0; i < 400 && recorder.WriteVideoFrame(frames[0].data(), width, height); ++i) ++written;
        EXPECT_TRUE(recorder.HasFailed());
        ASSERT_TRUE(recorder.End());
        WaitFinished(recorder);
        EXPECT_EQ(recorder.ResultMessage(), "FFmpeg stopped taking frames.");
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

// A full disk: the sound side file on a device that takes nothing keeps the video (and says the
// sound is missing); a tmpfs too small for the picture ends AVI and FFmpeg recordings with a
// message naming the full disk.
TEST(FfmpegToolTest, AFullDiskEndsWithAMessageAndAFailedSoundFileKeepsTheVideo)
{
    const fs::path folder = Folder("full");
    const int width = 160;
    const int height = 128;
    const auto frames = Frames(width, height, 20);
    FfmpegRecorder::Config config;
    config.width = width;
    config.height = height;
    config.codec = VideoCaptureCodec::Ffv1;
    config.sampleRate = 44100;
    config.ffmpegPath = "ffmpeg";
    config.path = (folder / "film.mkv").string();
    fs::create_symlink("/dev/full", folder / "film.capture-audio.tmp.pcm");
    std::string error;
    FfmpegRecorder recorder;
    ASSERT_TRUE(recorder.Begin(config, error)) << error;
    for (int f = 0; f < 20; ++f) {
        const std::vector<int16_t> sound = Sound(f);
        recorder.WriteAudio(sound.data(), 882);
        ASSERT_TRUE(recorder.WriteVideoFrame(frames[static_cast<std::size_t>(f)].data(), width, height)) << f;
    }
    EXPECT_FALSE(recorder.HasFailed());
    ASSERT_TRUE(recorder.End());
    WaitFinished(recorder);
    const std::string audioPath = (folder / "film.capture-audio.tmp.pcm").string();
    EXPECT_EQ(recorder.ResultMessage(), "Saved 20 frames to " + config.path +
                                            " without sound: could not write the sound to " + audioPath +
                                            " (is the disk full?).");
    EXPECT_EQ(Probe(config.path, "v:0", "codec_name"), "ffv1");
    EXPECT_EQ(Probe(config.path, "a:0", "codec_name"), "");
    EXPECT_TRUE(Decode(config.path, "0:v", "-f rawvideo -pix_fmt rgb24") == AsRgb(frames));

    SmallDisk disk(folder / "small", "256k");
    if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here; the full device case above ran";
    AviRecorder avi;
    AviRecorder::Config aviConfig;
    aviConfig.path = (folder / "small" / "raw.avi").string();
    aviConfig.width = width;
    aviConfig.height = height;
    ASSERT_TRUE(avi.Begin(aviConfig, error)) << error;
    int written = 0;
    while (written < 100 && avi.WriteVideoFrame(frames[0].data(), width, height)) ++written;
    EXPECT_LT(written, 10);
    EXPECT_TRUE(avi.HasFailed());
    EXPECT_FALSE(avi.End());
    EXPECT_EQ(avi.ResultMessage(), "Could not write " + aviConfig.path + " after " + std::to_string(written) +
                                       " frames - is the disk full? The recording was not saved.");
    EXPECT_FALSE(fs::exists(aviConfig.path)) << "nothing half written is left on the full disk";

    config.path = (folder / "small" / "film.mkv").string();
    config.codec = VideoCaptureCodec::Ffv1;
    FfmpegRecorder small;
    ASSERT_TRUE(small.Begin(config, error)) << error;
    for (int f = 0; f < 200 && small.WriteVideoFrame(frames[static_cast<std::size_t>(f % 20)].data(), width, height);
         ++f) {}
    ASSERT_TRUE(small.End());
    WaitFinished(small);
    const std::string message = small.ResultMessage();
    EXPECT_EQ(message, "FFmpeg stopped taking frames. The disk holding " + (folder / "small").string() + " is full.");
    EXPECT_FALSE(fs::exists(folder / "small" / "film.capture-video.tmp.mkv"));
    EXPECT_EQ(message.rfind("Saved", 0), std::string::npos) << message;
}

// A recording into a folder whose disk fills ends as a failure that says so, and leaves nothing half
// written under its name: a new name stays absent, an old file keeps its bytes. One that fits is put
// in place whole, as sox reads it.
TEST(AudioRecorderToolTest, AFullDiskEndsTheRecordingAsAFailureAndLeavesNoPartUnderItsName)
{
    const fs::path folder = Folder("wav_full");
    SmallDisk disk(folder / "small", "1m");
    if (!disk.Mounted()) GTEST_SKIP() << "no tmpfs can be mounted here";
    const fs::path old = folder / "small" / "old.wav";
    std::ofstream(old) << "the user's old take";
    const struct {
        const char* name;
        fs::path path;
        double seconds;  // pushed
        bool fits;
    } cases[] = {
        {"a new name, 20 s", folder / "small" / "take.wav", 20, false},
        {"over an old file, 20 s", old, 20, false},
        {"a new name, 2 s", folder / "small" / "short.wav", 2, true},
    };
    for (const auto& c : cases) {
        AudioRecorder recorder;
        AudioRecorder::Config config;
        config.path = c.path.string();
        config.sampleRate = 44100;
        std::string error;
        ASSERT_TRUE(recorder.Start(config, error)) << c.name << ": " << error;
        int pictures = 0;
        for (; pictures < int(c.seconds * 50) && recorder.IsActive(); ++pictures) {
            const std::vector<int16_t> sound = Sound(pictures);
            recorder.PushInt16(sound.data(), 882);
            recorder.Drain();
        }
        const bool saved = recorder.Stop();
        const AudioRecorder::Stats stats = recorder.GetStats();
        EXPECT_EQ(saved, c.fits) << c.name << ": " << stats.failure;
        if (c.fits) {
            EXPECT_EQ(stats.failure, "") << c.name;
            EXPECT_EQ(CommandOutput("sox --i -D " + Quote(c.path)), "2.000000\n") << c.name;
            EXPECT_TRUE(fs::is_regular_file(c.path.string() + ".json")) << c.name;
            continue;
        }
        // 1 MiB holds about 5.9 s of 44.1 kHz stereo; the recording ended there on its own.
        EXPECT_LT(pictures, 6 * 50) << c.name;
        EXPECT_EQ(stats.failure.rfind("could not write " + c.path.string() + " after ", 0), 0u) << stats.failure;
        EXPECT_NE(stats.failure.find("(is the disk full?); the recording was not saved"), std::string::npos)
            << stats.failure;
        EXPECT_FALSE(fs::exists(c.path.string() + ".json")) << c.name;
    }
    EXPECT_FALSE(fs::exists(folder / "small" / "take.wav"));
    EXPECT_EQ(CommandOutput("cat " + Quote(old)), "the user's old take");
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder / "small"))
        names.insert(entry.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"old.wav", "short.wav", "short.wav.json"}));

    // A GIF and a screenshot that do not fit say so, and leave the old file as it was.
    const fs::path gifPath = folder / "small" / "old.gif";
    std::ofstream(gifPath) << "the user's old picture";
    vsl::GifRecorder gif;
    ASSERT_TRUE(gif.Begin(gifPath.string(), 320, 256, 2)) << gif.Error();
    const auto noise = Frames(320, 256, 40);
    for (const std::vector<uint8_t>& frame : noise) gif.WriteFrame(frame.data(), 320, 256);
    EXPECT_FALSE(gif.End());
    EXPECT_NE(gif.Error().find(gifPath.string()), std::string::npos) << gif.Error();
    EXPECT_EQ(CommandOutput("cat " + Quote(gifPath)), "the user's old picture");
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(folder / "small" / "shot.png", std::string(2u << 20, 'p'), 0644, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(fs::exists(folder / "small" / "shot.png"));
}
