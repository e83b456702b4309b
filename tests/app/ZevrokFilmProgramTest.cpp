// The tracker's 4K film in the real program under its own Xvfb, over the running test demo: the
// capture window's size list offers "Zevrok film (3840x2160)", its layer choices under it, and the
// recording made from there; ffprobe and ffmpeg say what the file holds.

#include "tests/app/ShellOutput.h"
#include "tests/app/ZevrokDemoWalk.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Json = nlohmann::json;

namespace {

class ZevrokFilmProgramTest : public vsl::test::ZevrokDemoWalk {
protected:
    ZevrokFilmProgramTest() : ZevrokDemoWalk("vsl_zevrok_film_walk") {}

    std::string Missing() const override
    {
        if (const std::string missing = DemoMissing(); !missing.empty()) return missing;
        return std::system("command -v ffmpeg >/dev/null && command -v ffprobe >/dev/null") == 0
                   ? std::string()
                   : "ffmpeg and ffprobe are needed";
    }

    // The screen point of a line of the capture window's dump whose first cells are key, the centre
    // following them; (-1, -1) when it is not drawn.
    std::pair<int, int> CapturePoint(const std::vector<std::string>& key) const
    {
        const std::vector<std::string> cells = vsl::test::ZevrokDumpLine(m_dir / "dump" / "capture.txt", key);
        if (cells.size() < key.size() + 2) return {-1, -1};
        return {vsl::test::kWindowX + std::stoi(cells[key.size()]),
                vsl::test::kWindowY + std::stoi(cells[key.size() + 1])};
    }
    std::string CaptureDump() const { return ReadText(m_dir / "dump" / "capture.txt"); }
    // Clicks a point of the capture window again until the condition holds (a starved program can
    // miss a click); a toggle's condition must hold as soon as the click took, or a retry undoes it.
    bool ClickUntil(const std::vector<std::string>& key, const std::function<bool()>& done,
                    std::chrono::milliseconds eachTry = 10s)
    {
        for (int attempt = 0; attempt < 4; ++attempt) {
            const auto [x, y] = CapturePoint(key);
            if (x < 0) return false;
            SlowClick(x, y);
            if (PollUntil(done, eachTry)) return true;
        }
        return false;
    }
};

// The capture window over the running demo: the film is a checkbox beside the size, ticked by the pointer;
// choosing it enables the layer choices (the defaults ticked: palette strip, sprite scanlines,
// bitplanes, frame scrubber), a click ticks the sprite boxes as well, and Record then Stop make a
// film that ffprobe reads as 3840x2160 FFV1 of as many frames as were recorded. A decoded frame of it
// is kept and looked at.
TEST_F(ZevrokFilmProgramTest, TheCaptureWindowRecordsTheDemoAsA4KFilmUnderRealInput)
{
    const fs::path film = m_dir / "film.mkv";
    ASSERT_NO_FATAL_FAILURE(LaunchDemo(R"(,"videoCapture":{"codec":"ffv1","path":")" + film.string() + R"("})"));
    ASSERT_NO_FATAL_FAILURE(BootDemo());
    ASSERT_FALSE(Tool("open_window", Json{{"window", "GIF & Video Capture"}}).contains("error"));
    ASSERT_TRUE(PollUntil([&] { return CapturePoint({"capturesize"}).first >= 0; }, 30s)) << CaptureDump();
    ASSERT_TRUE(RaiseWindow(m_dir / "dump", "GIF Capture")) << ReadText(m_dir / "dump" / "windows.txt");

    // Before the film is chosen its layer choices are there but shut.
    ASSERT_TRUE(PollUntil(
        [&] {
            return CapturePoint({"capturelayer", "Palette strip"}).first >= 0;
        },
        10s))
        << CaptureDump();
    // The film is a choice of its own beside the size, ticked by the pointer.
    ASSERT_TRUE(PollUntil([&] { return CapturePoint({"capturezevrok"}).first >= 0; }, 10s)) << CaptureDump();
    ASSERT_TRUE(ClickUntil({"capturezevrok"}, [&] {
        const std::vector<std::string> box =
            vsl::test::ZevrokDumpLine(m_dir / "dump" / "capture.txt", {"capturezevrok"});
        return box.size() >= 4 && box[3] == "1";
    })) << CaptureDump();
    ASSERT_TRUE(Screenshot("zevrok_film_ticked.png"));
    // The size says why it offers no 4K of its own now.
    const std::vector<std::string> size = vsl::test::ZevrokDumpLine(m_dir / "dump" / "capture.txt", {"capturesize"});
    ASSERT_GE(size.size(), 4u) << CaptureDump();
    EXPECT_EQ(size[3].rfind("Machine's size", 0), 0u) << CaptureDump();
    const auto ticked = [&](const std::string& layer) {
        const std::vector<std::string> cells =
            vsl::test::ZevrokDumpLine(m_dir / "dump" / "capture.txt", {"capturelayer", layer});
        return cells.size() >= 5 && cells[4] == "1";
    };
    for (const char* layer : {"Palette strip", "Sprite scanlines", "Bitplanes", "Frame scrubber"})
        EXPECT_TRUE(ticked(layer)) << layer << " is not ticked by default:\n" << CaptureDump();
    for (const char* layer : {"Sprite boxes", "Blitter fill", "Geometry", "Copper raster"})
        EXPECT_FALSE(ticked(layer)) << layer << " is ticked by default";
    ASSERT_TRUE(ClickUntil({"capturelayer", "Sprite boxes"}, [&] { return ticked("Sprite boxes"); })) << CaptureDump();
    ASSERT_TRUE(Screenshot("zevrok_film_chosen.png"));

    // Record; once the window counts 20 recorded frames, Stop.
    const auto recorded = [&] {
        const std::vector<std::string> cells =
            vsl::test::ZevrokDumpLine(m_dir / "dump" / "capture.txt", {"capturerecording"});
        return cells.size() >= 2 ? std::stoi(cells[1]) : -1;
    };
    // Record turns into Stop once the film runs: a second click then would stop the film. The
    // program says so in its log in the frame that took the click; the window's own lines follow a
    // frame later, and a frame that composes a 4K picture on a starved machine takes seconds, so a
    // click is made again only after a long try.
    const auto recordTaken = [&] {
        const std::vector<std::string> button =
            vsl::test::ZevrokDumpLine(m_dir / "dump" / "capture.txt", {"capturerecord"});
        return recorded() >= 0 || (button.size() >= 4 && button[3] == "Stop") ||
               ReadText(m_dir / "stdout.txt").find("Capture: recording ") != std::string::npos;
    };
    ASSERT_TRUE(ClickUntil({"capturerecord"}, recordTaken, 60s) || PollUntil([&] { return recorded() >= 0; }, 10s))
        << "the film did not start:\n"
        << CaptureDump() << "\n"
        << ReadText(m_dir / "stdout.txt");
    ASSERT_TRUE(PollUntil([&] { return recorded() >= 20; }, 120s)) << CaptureDump();
    ASSERT_TRUE(Screenshot("zevrok_film_recording.png"));
    const auto saved = [&] { return ReadText(m_dir / "stdout.txt").find("Capture: Saved ") != std::string::npos; };
    // Stop turns into "Writing the file..." (no button of its own) while the film is finished: a
    // click counts as taken once the button no longer says Stop.
    const auto stopTaken = [&] {
        const std::vector<std::string> button =
            vsl::test::ZevrokDumpLine(m_dir / "dump" / "capture.txt", {"capturerecord"});
        return recorded() < 0 || button.size() < 4 || button[3] != "Stop";
    };
    ASSERT_TRUE(ClickUntil({"capturerecord"}, stopTaken, 60s)) << CaptureDump();
    ASSERT_TRUE(PollUntil(saved, 120s)) << ReadText(m_dir / "stdout.txt");
    ASSERT_TRUE(PollUntil([&] { return recorded() < 0; }, 30s)) << CaptureDump();
    EXPECT_EQ(ReadText(m_dir / "stdout.txt").find("Zevrok video: "), std::string::npos)
        << "a composition failed:\n"
        << ReadText(m_dir / "stdout.txt");

    EXPECT_EQ(vsl::testing::CommandOutput("ffprobe -v error -select_streams v:0 -show_entries "
                                          "stream=codec_name,width,height -of csv=p=0 '" +
                                          film.string() + "'"),
              "ffv1,3840,2160\n");
    const std::string counted = vsl::testing::CommandOutput(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames "
        "-of default=noprint_wrappers=1:nokey=1 '" +
        film.string() + "'");
    EXPECT_GE(std::atoi(counted.c_str()), 20) << counted;
    // The film's tenth frame, at half size, as a user would look at it.
    const fs::path frame = vsl::test::WalkFixture::Screenshots() / "zevrok_film_frame.png";
    vsl::testing::CommandOutput("ffmpeg -v error -y -i '" + film.string() +
                                "' -vf 'select=eq(n\\,9),scale=1920:1080' -frames:v 1 '" + frame.string() + "'");
    EXPECT_TRUE(fs::exists(frame));
}

}  // namespace
