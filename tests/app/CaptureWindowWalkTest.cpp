// The GIF & Video Capture window of the real program under its own Xvfb, with real input, over a chip
// test program booted as the Kickstart (tests/amigacore/programs/tone.s: a square wave of +-100 at
// volume 64 on the left, at volume 32 on the right, which the core plays at +-6400 and +-3200). The
// Amiga window fills the room beside the Documents panel, as on a small screen, so the capture window
// opens over it. The window is opened from the Emulator menu while the machine is off; then the
// machine is started from the same menu, and its window takes the front: the capture window stays
// over it, and its Record button takes the next click. The H.265 film carries the tone at the
// program's level: ffprobe reads its streams, ffmpeg decodes the sound and sox measures it. Then
// Shift+F12 brings the Debugger Console forward from under the capture window before it closes it.
// The program writes what it drew (VSL_FILE_LIST_DUMP); screenshots are kept (the Size list's tooltip among
// them), also with the window resized.

#include "tests/amigacore/SoxMeasure.h"
#include "tests/app/WalkFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using vsl::test::kWindowX;
using vsl::test::kWindowY;

// Places on the screen in the program's window at (50, 50): the Emulator menu's title, its Run and
// "Screenshots & Capture" rows, and the submenu's "GIF & Video Capture" row.
constexpr int kEmulatorMenuX = kWindowX + 211, kMenuTitleY = kWindowY + 10;
constexpr int kRunRowX = kWindowX + 217, kRunRowY = kWindowY + 61;
constexpr int kCaptureRowX = kWindowX + 291, kCaptureRowY = kWindowY + 413;
constexpr int kSubmenuRowX = kWindowX + 632, kSubmenuRowY = kWindowY + 457;

class CaptureWindowWalkTest : public vsl::test::WalkFixture {
protected:
    CaptureWindowWalkTest() : WalkFixture("vsl_capture_walk", {"profile", "dump", "roms"}) {}

    std::string Missing() const override
    {
        for (const char* tool : {"/usr/bin/ffmpeg", "/usr/bin/ffprobe", "/usr/bin/sox"})
            if (!fs::exists(tool)) return std::string(tool) + " is missing";
        return {};
    }
    // The cells of the capture window's dump line of one kind ("capturerecord", ...).
    std::vector<std::string> Capture(const std::string& kind) const { return Line("capture.txt", kind); }
    // How many frames the program has drawn (its frames dump); -1 before it wrote one.
    long long FramesDrawn() const
    {
        const std::vector<std::string> cells = Line("frames.txt", "frames");
        return cells.size() >= 2 ? std::atoll(cells[1].c_str()) : -1;
    }
    // Opens the Emulator menu and clicks the row at x, y of it; with a submenu row, first rests on
    // the row that opens it and goes along it into the submenu. Each step waits for the menus the
    // program drew; a try that stops short closes the menus before the next.
    bool MenuRow(int x, int y, const std::function<bool()>& done, bool submenu = false)
    {
        for (int attempt = 0; attempt < 4 && !done(); ++attempt) {
            if (attempt > 0) {
                Input("key Escape");
                PollUntil([&] { return PopupsDrawn(m_dir / "dump") == 0; }, 30s);
            }
            SlowClick(kEmulatorMenuX, kMenuTitleY);
            if (!PollUntil([&] { return PopupsDrawn(m_dir / "dump") >= 1; }, 60s)) continue;
            if (submenu) {
                SlowMove(kCaptureRowX, kCaptureRowY);
                SlowMove(kCaptureRowX + 150, kCaptureRowY);
                if (!PollUntil([&] { return PopupsDrawn(m_dir / "dump") >= 2; }, 60s)) continue;
                SlowMove(x, kCaptureRowY);
            }
            SlowMove(x, y);
            SlowClick(x, y);
            PollUntil(done, 60s);
        }
        return done();
    }
};

TEST_F(CaptureWindowWalkTest, TheCaptureWindowStaysOverTheMachineItStartsAndRecordsItsToneAtItsLevel)
{
    const fs::path roms = m_dir / "roms";
    fs::copy_file(fs::path(VSL_CHIP_PROGRAMS) / "tone.rom", roms / "kick34005.A500");
    // The Amiga window fills the main area beside the Documents panel.
    std::ofstream(m_dir / "profile" / "window_layout.ini")
        << "[Window][###Amiga Emulator]\nPos=455,75\nSize=1040,1020\nCollapsed=0\n\n";
    const fs::path film = m_dir / "tone.mp4";
    ASSERT_NO_FATAL_FAILURE(LaunchWithDump(R"(,"showEmulator":true,"kickstartRomDir":")" + roms.string() +
                                               R"(","videoCapture":{"codec":"h265","path":")" + film.string() + R"("})",
                                           {Program().string(), "--profile", (m_dir / "profile").string()}));
    const fs::path dump = m_dir / "dump";
    ASSERT_TRUE(PollUntil([&] { return WindowDrawn(dump, "Amiga Emulator").width > 0; }, 120s)) << Dump("windows.txt");

    // Opened while the machine is off: over the Amiga window, with Record waiting for the machine.
    ASSERT_TRUE(MenuRow(
        kSubmenuRowX, kSubmenuRowY, [&] { return WindowDrawn(dump, "GIF Capture").width > 0; }, true))
        << Dump("windows.txt");
    const auto reason = [&] {
        const std::vector<std::string> cells = Capture("capturereason");
        if (cells.empty()) return std::string("(no line)");
        return cells.size() >= 2 ? cells[1] : std::string();
    };
    ASSERT_TRUE(PollUntil([&] { return reason() == "Start the emulator first."; }, 60s)) << Dump("capture.txt");
    const std::vector<std::string> record = Capture("capturerecord");
    ASSERT_GE(record.size(), 4u) << Dump("capture.txt");
    const int recordX = std::stoi(record[1]), recordY = std::stoi(record[2]);
    const DrawnWindow amiga = WindowDrawn(dump, "Amiga Emulator");
    ASSERT_TRUE(recordX > amiga.x && recordX < amiga.x + amiga.width && recordY > amiga.y &&
                recordY < amiga.y + amiga.height)
        << "the capture window did not open over the Amiga window:\n"
        << Dump("windows.txt");
    EXPECT_EQ(WindowAt(dump, recordX, recordY), "GIF Capture") << Dump("windows.txt");
    ASSERT_TRUE(Screenshot("capture_walk_opened.png"));
    // The Size list's long tooltip wraps beside the window instead of running off the screen.
    const std::vector<std::string> size = Capture("capturesize");
    ASSERT_GE(size.size(), 3u) << Dump("capture.txt");
    SlowMove(kWindowX + std::stoi(size[1]) - 40, kWindowY + std::stoi(size[2]));
    // A tooltip shows from its second frame: the moves of a nudge draw two more.
    NudgePointer();
    ASSERT_TRUE(Screenshot("capture_walk_size_tooltip.png"));

    // Run: the machine's window takes the front and the keys, and the capture window stays over it
    // all the frames it keeps the front for.
    ASSERT_TRUE(MenuRow(kRunRowX, kRunRowY, [&] { return reason().empty(); })) << Dump("capture.txt");
    ASSERT_TRUE(PollUntil([&] { return WindowDrawn(dump, "Amiga Emulator").focused; }, 30s)) << Dump("windows.txt");
    const long long started = FramesDrawn();
    ASSERT_TRUE(PollUntil([&] { return FramesDrawn() >= started + 40; }, 120s)) << Dump("frames.txt");
    EXPECT_TRUE(WindowDrawn(dump, "Amiga Emulator").focused) << Dump("windows.txt");
    EXPECT_EQ(WindowAt(dump, recordX, recordY), "GIF Capture") << Dump("windows.txt");
    ASSERT_TRUE(Screenshot("capture_walk_machine_started.png"));

    // Record, where the button stands: no click to raise the window first.
    const auto button = [&] {
        const std::vector<std::string> cells = Capture("capturerecord");
        return cells.size() >= 4 ? cells[3] : std::string();
    };
    SlowClick(kWindowX + recordX, kWindowY + recordY);
    ASSERT_TRUE(PollUntil([&] { return button() == "Stop"; }, 60s))
        << "Record took no click: " << Dump("windows.txt") << Dump("capture.txt");
    EXPECT_EQ(Line("emulator.txt", "captured"), std::vector<std::string>({"captured", "0"}))
        << "the click went to the machine";
    // Three seconds of the machine's frames.
    ASSERT_TRUE(PollUntil(
        [&] {
            const std::vector<std::string> cells = Capture("capturerecording");
            return cells.size() >= 2 && std::atoi(cells[1].c_str()) >= 150;
        },
        180s))
        << Dump("capture.txt");
    ASSERT_TRUE(Screenshot("capture_walk_recording.png"));
    SlowClick(kWindowX + recordX, kWindowY + recordY);
    const auto saved = [&] { return ReadText(m_dir / "stdout.txt").find("Capture: Saved ") != std::string::npos; };
    ASSERT_TRUE(PollUntil(saved, 120s)) << ReadText(m_dir / "stdout.txt");
    ASSERT_TRUE(Screenshot("capture_walk_saved.png"));

    // The film: H.265 with AAC sound at the core's rate, two channels.
    EXPECT_EQ(vsl::testing::CommandOutput("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels "
                                          "-of csv=p=0 '" +
                                          film.string() + "'"),
              "hevc\naac,44100,2\n");
    // The sound, decoded, at the tone's level: the same RMS on each side (a square wave's RMS is its
    // height), and peaks no more than the coder's ringing lifts a square wave's edges.
    const fs::path decoded = m_dir / "tone-decoded.wav";
    vsl::testing::CommandOutput("ffmpeg -v error -y -i '" + film.string() + "' -map 0:a -c:a pcm_s16le '" +
                                decoded.string() + "'");
    for (const auto& [channel, height] : {std::pair{1, 6400.0}, std::pair{2, 3200.0}}) {
        const std::string report = vsl::testing::SoxStat(decoded.string(), channel, "trim 0.5 2");
        EXPECT_NEAR(32768.0 * vsl::testing::SoxField(report, "RMS     amplitude"), height, height * 0.05)
            << "channel " << channel << "\n"
            << report;
        const double peak = 32768.0 * vsl::testing::SoxField(report, "Maximum amplitude");
        EXPECT_GE(peak, height * 0.95) << "channel " << channel << "\n" << report;
        EXPECT_LE(peak, height * 1.35) << "channel " << channel << "\n" << report;
    }

    // Shift+F12 opens the Debugger Console in front; with the capture window raised over a part of it,
    // the key brings the console back to the front instead of closing it unseen, and only then closes it.
    const std::string console = "Debugger Console##debugger";
    PacedKeys("key shift+F12", 4);
    ASSERT_TRUE(PollUntil([&] { return WindowDrawn(dump, console).focused; }, 60s)) << Dump("windows.txt");
    ASSERT_TRUE(RaiseWindow(dump, "GIF Capture")) << Dump("windows.txt");
    const DrawnWindow shown = WindowDrawn(dump, console), over = WindowDrawn(dump, "GIF Capture");
    ASSERT_TRUE(shown.x < over.x + over.width && over.x < shown.x + shown.width && shown.y < over.y + over.height &&
                over.y < shown.y + shown.height)
        << "the console does not lie under the capture window:\n"
        << Dump("windows.txt");
    ASSERT_TRUE(Screenshot("capture_walk_console_behind.png"));
    PacedKeys("key shift+F12", 4);
    ASSERT_TRUE(PollUntil([&] { return WindowDrawn(dump, console).focused; }, 60s)) << Dump("windows.txt");
    ASSERT_TRUE(Screenshot("capture_walk_console_forward.png"));
    PacedKeys("key shift+F12", 4);
    ASSERT_TRUE(PollUntil([&] { return WindowDrawn(dump, console).width == 0; }, 60s)) << Dump("windows.txt");

    // The program's window made smaller: the capture window is still drawn, whole, over the machine.
    Input("search --name VISLanto windowsize %1 1100 800");
    ASSERT_TRUE(PollUntil([&] { return WindowDrawn(dump, "##MainMenuBar").width == 1100; }, 60s))
        << Dump("windows.txt");
    ASSERT_TRUE(PollUntil(
        [&] {
            const DrawnWindow capture = WindowDrawn(dump, "GIF Capture");
            return capture.width > 0 && capture.x + capture.width <= 1100 && capture.y + capture.height <= 800 &&
                   WindowAt(dump, capture.x + capture.width / 2, capture.y + 8) == "GIF Capture";
        },
        60s))
        << Dump("windows.txt");
    ASSERT_TRUE(Screenshot("capture_walk_resized.png"));
}

}  // namespace
