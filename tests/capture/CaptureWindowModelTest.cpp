// The capture window's logic without drawing: a GIF of N frames (read back by ImageMagick's
// identify), its resampling to the display aspect and its early stop, the video settings' output
// extension and preferences, the FFmpeg probe hand-over and the texts the window shows.

#include "ui/emulator/CaptureWindowModel.h"
#include "core/settings/UserPreferences.h"
#include "tests/amigacore/SoxMeasure.h"
#include "ui/emulator/PerfOverlayRows.h"

#include "tests/capture/MediaFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using vsl::core::VideoCaptureCodec;
using vsl::testing::CommandOutput;
using vsl::ui::CaptureWindowModel;

namespace {

using vsl::testing::ReadAll;

fs::path Folder(const std::string& name)
{
    return vsl::testing::FreshFolder("capture_model", name);
}

std::vector<uint8_t> Picture(int width, int height, int frame)
{
    std::vector<uint8_t> rgba(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = &rgba[(static_cast<std::size_t>(y) * width + x) * 4];
            p[0] = static_cast<uint8_t>(((x + frame) / 8 % 4) * 60);
            p[1] = static_cast<uint8_t>((y / 8 % 4) * 60);
            p[2] = static_cast<uint8_t>(frame * 10);
            p[3] = 255;
        }
    return rgba;
}

}  // namespace

TEST(CaptureWindowModelTest, AGifOfNFramesHasNFramesAtTheAspectsSizeAndPausesAtTheEnd)
{
    int w = 0;
    int h = 0;
    CaptureWindowModel::GetGifOutputSize(720, 284, 4.0 / 3.0, w, h);
    EXPECT_EQ(std::pair(w, h), std::pair(720, 540));
    CaptureWindowModel::GetGifOutputSize(720, 284, 0.0, w, h);
    EXPECT_EQ(std::pair(w, h), std::pair(720, 284));

    const fs::path folder = Folder("gif");
    CaptureWindowModel model;
    model.gifPath = (folder / "run.gif").string();
    model.gifFrameCount = 12;
    const std::vector<uint8_t> first = Picture(160, 64, 0);
    ASSERT_TRUE(model.BeginGif(first.data(), 160, 64, 4.0 / 3.0));
    EXPECT_EQ(model.gifStatus, "Recording...");
    bool finished = false;
    int steps = 0;
    while (!finished && steps < 100) {
        const std::vector<uint8_t> picture = Picture(160, 64, steps);
        finished = model.StepGif(picture.data(), 160, 64, 4.0 / 3.0, true);
        ++steps;
    }
    EXPECT_TRUE(finished);
    EXPECT_EQ(steps, 12);
    EXPECT_EQ(model.gifStatus, "Saved 12 frames to " + model.gifPath);
    const std::string frames = CommandOutput("identify -format '%w %h\\n' '" + model.gifPath + "'");
    std::string expected;
    for (int i = 0; i < 12; ++i) expected += "160 120\n";
    EXPECT_EQ(frames, expected);
    // The rows are the source rows repeated: the resampled GIF's row 119 is the picture's row 63.
    const std::string pixel = CommandOutput("convert '" + model.gifPath + "[11]' -format '%[pixel:p{3,119}]' info:");
    EXPECT_EQ(pixel, "srgb(60,180,110)") << pixel;

    // A taller picture mid-capture ends the GIF early, with a complete file.
    model.gifPath = (folder / "early.gif").string();
    model.gifFrameCount = 50;
    ASSERT_TRUE(model.BeginGif(first.data(), 160, 64, 4.0 / 3.0));
    EXPECT_FALSE(model.StepGif(first.data(), 160, 64, 4.0 / 3.0, true));
    const std::vector<uint8_t> tall = Picture(160, 128, 0);
    EXPECT_FALSE(model.StepGif(tall.data(), 160, 128, 0.0, true));
    EXPECT_FALSE(model.IsGifRecording());
    EXPECT_EQ(model.gifStatus, "Saved 1 frame(s) \u2014 stopped early (resolution changed): " + model.gifPath);
    EXPECT_EQ(CommandOutput("identify -format '%n\\n' '" + model.gifPath + "'").substr(0, 2), "1\n");

    // A file that cannot be opened, and a start that waits for a picture that never comes.
    model.gifPath = (folder / "missing" / "x.gif").string();
    EXPECT_FALSE(model.BeginGif(first.data(), 160, 64, 4.0 / 3.0));
    EXPECT_EQ(model.gifStatus, "Could not open '" + model.gifPath + "' for writing.");
    ASSERT_TRUE(model.BeginGif(nullptr, 0, 0, 4.0 / 3.0));
    EXPECT_TRUE(model.gifStartPending);
    EXPECT_FALSE(model.StepGif(nullptr, 0, 0, 4.0 / 3.0, false));
    EXPECT_EQ(model.gifStatus, "Could not start the emulator.");
}

// A GIF ended before its count keeps the frames it has: the Stop button says where they went, and
// a stop of the machine says that it was the machine's stop that ended it.
TEST(CaptureWindowModelTest, AGifEndedEarlySaysWhatEndedItAndKeepsItsFrames)
{
    const fs::path folder = Folder("stopped");
    struct Case {
        const char* name;
        void (CaptureWindowModel::*stop)();
        std::string status;  // before the path
    };
    const Case cases[] = {
        {"button", &CaptureWindowModel::StopGif, "Saved 3 frames to "},
        {"machine", &CaptureWindowModel::StopGifAsMachineStops, "Saved 3 frame(s) \u2014 stopped (emulator stopped): "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CaptureWindowModel model;
        model.gifPath = (folder / (std::string(c.name) + ".gif")).string();
        model.gifFrameCount = 50;
        const std::vector<uint8_t> first = Picture(96, 48, 0);
        ASSERT_TRUE(model.BeginGif(first.data(), 96, 48, 0.0));
        for (int frame = 0; frame < 3; ++frame) {
            const std::vector<uint8_t> picture = Picture(96, 48, frame);
            EXPECT_FALSE(model.StepGif(picture.data(), 96, 48, 0.0, true));
        }
        (model.*c.stop)();
        EXPECT_FALSE(model.IsGifRecording());
        EXPECT_EQ(model.gifStatus, c.status + model.gifPath);
        EXPECT_EQ(CommandOutput("identify -format '%w %h\\n' '" + model.gifPath + "'"), "96 48\n96 48\n96 48\n");
        // Nothing runs any more: a second stop leaves the line alone.
        (model.*c.stop)();
        EXPECT_EQ(model.gifStatus, c.status + model.gifPath);
    }
}

TEST(CaptureWindowModelTest, VideoSettingsExtensionsProbeAndTexts)
{
    CaptureWindowModel model;
    model.videoOutputPath = "C:\\films\\demo.avi";
    model.videoCodec = VideoCaptureCodec::H265;
    model.FixOutputExtension();
    EXPECT_EQ(model.videoOutputPath, "C:/films/demo.mp4");
    model.videoOutputPath = "/films/demo";
    model.videoCodec = VideoCaptureCodec::Ffv1;
    model.FixOutputExtension();
    EXPECT_EQ(model.videoOutputPath, "/films/demo.mkv");

    model.videoCodec = VideoCaptureCodec::Uncompressed;
    EXPECT_EQ(model.Description(0, 0, 0, 0, 0.0),
              "Uncompressed: about 62 MB a second, and it stops itself at the 4 GB AVI limit, after about 62 seconds.");
    model.videoCodec = VideoCaptureCodec::Zmbv;
    EXPECT_EQ(model.Description(640, 512, 640, 256, 4.0 / 3.0),
              "Records 640x512 - the machine's 640x256, enlarged without blurring. Lossless, usually well under a "
              "megabyte a second. Plays in VLC or mpv.");

    // Before the probe answers, FFmpeg's codecs wait; a missing FFmpeg keeps ZMBV.
    model.videoCodec = VideoCaptureCodec::H264;
    EXPECT_EQ(model.StartReason(true), "Looking for FFmpeg...");
    model.ffmpegPath = "/no/such/ffmpeg";
    model.StartFfmpegProbe();
    model.StartFfmpegProbe();  // marks one more probe while the first may still run
    model.videoCodecChosen = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!model.ffmpegProbed && std::chrono::steady_clock::now() < deadline) {
        model.PollFfmpegProbe();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(model.ffmpegProbed);
    EXPECT_EQ(model.videoCodec, VideoCaptureCodec::Zmbv);
    bool warning = false;
    EXPECT_EQ(model.FfmpegStatus(warning),
              "FFmpeg was not found at /no/such/ffmpeg. H.264, H.265 and FFV1 need it; ZMBV does not.");
    EXPECT_TRUE(warning);
    EXPECT_EQ(model.CodecReason(VideoCaptureCodec::Ffv1), "FFmpeg was not found at /no/such/ffmpeg.");
    model.videoOutputPath.clear();
    EXPECT_EQ(model.StartReason(true), "Choose an output file first.");
    model.videoOutputPath = "/tmp/x.avi";
    EXPECT_EQ(model.StartReason(false), "Start the emulator first.");

    // With Debian's ffmpeg on PATH, a user who never chose gets H.264.
    model.ffmpegPath.clear();
    model.StartFfmpegProbe();
    while (!model.ffmpegProbed && std::chrono::steady_clock::now() < deadline + std::chrono::seconds(30)) {
        model.PollFfmpegProbe();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(model.ffmpegProbed);
    EXPECT_EQ(model.videoCodec, VideoCaptureCodec::H264);
    EXPECT_EQ(model.StartReason(true), "");
    const std::string status = model.FfmpegStatus(warning);
    EXPECT_FALSE(warning);
    EXPECT_EQ(status.rfind("FFmpeg ", 0), 0u) << status;
    EXPECT_NE(status.find(" (on PATH)"), std::string::npos) << status;

    // The settings go to the preferences and come back.
    const fs::path folder = Folder("prefs");
    {
        vsl::core::UserPreferences prefs(folder / "user_prefs.json");
        model.videoCodecChosen = true;
        model.videoQuality = 23;
        model.SaveSettings(&prefs);
    }
    vsl::core::UserPreferences prefs(folder / "user_prefs.json");
    CaptureWindowModel loaded;
    loaded.LoadSettings(&prefs);
    EXPECT_EQ(loaded.videoCodec, VideoCaptureCodec::H264);
    EXPECT_TRUE(loaded.videoCodecChosen);
    EXPECT_EQ(loaded.videoQuality, 23);
    EXPECT_EQ(loaded.videoOutputPath, "/tmp/x.avi");
}

TEST(PerfOverlayRowsTest, RowsColoursAndGraphScales)
{
    struct Case {
        float fps;
        uint32_t colour;
    };
    for (const Case& c :
         {Case{48.0f, vsl::ui::PerfColour(80, 220, 80)}, Case{47.9f, vsl::ui::PerfColour(240, 200, 60)},
          Case{40.0f, vsl::ui::PerfColour(240, 200, 60)}, Case{39.9f, vsl::ui::PerfColour(220, 60, 60)}})
        EXPECT_EQ(vsl::ui::PerfRateColour(c.fps), c.colour) << c.fps;
    vsl::ui::PerfOverlayFigures figures;
    figures.emulatorFps = 49.92f;
    figures.coreMs = 3.25f;
    const std::vector<vsl::ui::PerfOverlayRow> rows = vsl::ui::BuildPerfOverlayRows(figures, {});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].text, "Emu  49.9 fps");
    EXPECT_EQ(rows[1].text, "Core  3.2 ms");
    EXPECT_FLOAT_EQ(vsl::ui::PerfGraphFpsHeight(50.0f), 83.333333f);
    EXPECT_EQ(vsl::ui::PerfGraphFpsHeight(75.0f), 100.0f);
    EXPECT_EQ(vsl::ui::PerfGraphCoreHeight(20.0f), 50.0f);
    EXPECT_EQ(vsl::ui::PerfGraphCoreHeight(-1.0f), 0.0f);
}

// A name typed without a folder writes into the home folder, never the program's own (the working
// folder); a path chosen for the GIF gets its ".gif".
TEST(CaptureWindowModelPaths, TypedNamesGoHomeAndChosenGifsEndInGif)
{
    using vsl::ui::CaptureWindowModel;
    struct Case {
        const char* typed;
        const char* placed;
    };
    for (const Case& c :
         {Case{"walk.gif", "/home/amiga/walk.gif"}, Case{"films/demo.mp4", "/home/amiga/films/demo.mp4"},
          Case{"../shared/x.avi", "/home/shared/x.avi"}, Case{"/tmp/abs.gif", "/tmp/abs.gif"}, Case{"", ""}})
        EXPECT_EQ(CaptureWindowModel::PlacedPath(c.typed, "/home/amiga"), c.placed) << c.typed;
    EXPECT_EQ(CaptureWindowModel::GifPathOf("/tmp/a.gif"), "/tmp/a.gif");
    EXPECT_EQ(CaptureWindowModel::GifPathOf("/tmp/a.GIF"), "/tmp/a.GIF");
    EXPECT_EQ(CaptureWindowModel::GifPathOf("/tmp/a"), "/tmp/a.gif");
    EXPECT_EQ(CaptureWindowModel::GifPathOf("/tmp/a.png"), "/tmp/a.png.gif");
}
