// The emulator picture's pixel pick, the renderer's palette view and the speed panel's demo rows in
// the real program under its own Xvfb, with real input, on a chip test program booted as the
// Kickstart whose picture is known from its source (tests/amigacore/programs/displayopts.s): a red
// window from line $2C, white from line $80. The Display window's Pick Pixel button starts a pick, a
// click on the picture takes the pixel under the pointer (and never gives the machine the mouse),
// Esc cancels and leaves the last pick as it was; Palette Vis turns every line into its pens and the
// preferences keep it; with the CPU trace on, the speed panel gives the program's own frame rate (it
// goes round once a field). The program writes what it drew (VSL_FILE_LIST_DUMP); screenshots are kept.

#include "tests/app/WalkFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using vsl::test::kWindowX;
using vsl::test::kWindowY;
using vsl::test::PixelColour;

class PixelPickWalkTest : public vsl::test::WalkFixture {
protected:
    PixelPickWalkTest() : WalkFixture("vsl_pixel_pick_walk", {"profile", "dump", "roms"}) {}

    std::string Cell(const char* file, const std::string& key, size_t index) const
    {
        const auto cells = Line(file, key);
        return cells.size() > index ? cells[index] : std::string();
    }
    // The line of the Display window's part of chipset.txt that starts with key (the window's rows
    // follow its "[display]" header).
    std::vector<std::string> DisplayLine(const std::string& key, const std::string& second = {}) const
    {
        const std::string text = Dump("chipset.txt");
        const size_t at = text.find("[display]");
        if (at == std::string::npos) return {};
        std::istringstream lines(text.substr(at));
        for (std::string line; std::getline(lines, line);) {
            const auto cells = Cells(line);
            if (cells.size() >= 2 && cells[0] == key && (second.empty() || cells[1] == second)) return cells;
        }
        return {};
    }
    // Where on the screen the picture shows frame pixel (x, y), from the program's picture rectangle.
    bool ScreenOf(int x, int y, int& sx, int& sy) const
    {
        const auto p = Line("emulator.txt", "picture");
        if (p.size() < 7) return false;
        const float minX = std::stof(p[1]), minY = std::stof(p[2]), maxX = std::stof(p[3]), maxY = std::stof(p[4]);
        const float w = std::stof(p[5]), h = std::stof(p[6]);
        if (maxX <= minX || maxY <= minY || w <= 0 || h <= 0) return false;
        sx = kWindowX + static_cast<int>(std::floor(minX + (x + 0.5f) * (maxX - minX) / w));
        sy = kWindowY + static_cast<int>(std::floor(minY + (y + 0.5f) * (maxY - minY) / h));
        return true;
    }
    void ClickDisplayCell(const std::vector<std::string>& cells, size_t xIndex)
    {
        ASSERT_GT(cells.size(), xIndex + 1) << Dump("chipset.txt");
        SlowClick(kWindowX + static_cast<int>(std::stof(cells[xIndex])),
                  kWindowY + static_cast<int>(std::stof(cells[xIndex + 1])));
    }
    // Moves the pointer off the program's window, to the screen's corner, and waits until a frame of
    // the program took that and another followed (its pointer dump): no hover shows in the next
    // screenshot. Without the focus the program sees no pointer at all, which counts the same.
    void MoveAway() const
    {
        Input("mousemove 5 5");
        ASSERT_TRUE(PollUntil(
            [&] {
                const auto cells = Line("pointer.txt", "pointer");
                return cells.size() == 5 && (cells[1] == "none" || (cells[1] == "5" && cells[2] == "5")) &&
                       std::stoi(cells[4]) >= 1;
            },
            30s))
            << Dump("pointer.txt");
    }
    // The key presses and releases the program's frames have taken (its keys dump); -1 before its
    // first frame.
    long long KeysTaken() const
    {
        const auto cells = Line("keys.txt", "keys");
        return cells.size() == 3 ? std::stoll(cells[1]) : -1;
    }
    // Starts a pick with the Display window's button and takes frame pixel (x, y); the dump's pick.
    std::vector<std::string> PickAt(int x, int y, const std::string& screenshot)
    {
        for (int attempt = 0; attempt < 3 && Cell("emulator.txt", "pick", 1) != "pending"; ++attempt) {
            ClickDisplayCell(DisplayLine("pickbutton"), 2);
            PollUntil([&] { return Cell("emulator.txt", "pick", 1) == "pending"; }, 5s);
        }
        EXPECT_EQ(Cell("emulator.txt", "pick", 1), "pending") << Dump("emulator.txt") << Dump("chipset.txt");
        int sx = 0, sy = 0;
        EXPECT_TRUE(ScreenOf(x, y, sx, sy)) << Dump("emulator.txt");
        // The pointer over the pixel, taken by a frame and another after it: the pick's tooltip shows.
        SlowMove(sx, sy);
        if (!screenshot.empty()) Screenshot(screenshot);
        SlowClick(sx, sy);
        PollUntil([&] { return Cell("emulator.txt", "pick", 1) == "idle"; }, 5s);
        return Line("emulator.txt", "picked");
    }
};

TEST_F(PixelPickWalkTest, APickedPixelAndThePaletteViewShowWhatTheProgramsSourceDraws)
{
    fs::copy_file(fs::path(VSL_CHIP_PROGRAMS) / "displayopts.rom", m_dir / "roms" / "kick34005.A500");
    // The emulator, the Display window and the Frame Scrubber side by side, none over the picture.
    {
        std::ofstream layout(m_dir / "profile" / "window_layout.ini");
        layout << "[Window][###Amiga Emulator]\nPos=60,60\nSize=736,670\nCollapsed=0\n\n"
               << "[Window][###Display##debugger]\nPos=810,60\nSize=620,640\nCollapsed=0\n\n"
               << "[Window][###Frame Scrubber##debugger]\nPos=40,740\nSize=980,300\nCollapsed=0\n\n";
    }
    ASSERT_NO_FATAL_FAILURE(
        LaunchWithDump(R"(,"kickstartRomDir":")" + (m_dir / "roms").string() +
                           R"(","showDebugDisplay":true,"showFrameScrubber":true,)"
                           R"("showPerfOverlay":true,"orlimarDebugEnabled":true)",
                       {Program().string(), "--profile", (m_dir / "profile").string(), "--run", "--mute"}));
    ASSERT_TRUE(PollUntil(
        [&] {
            int sx = 0, sy = 0;
            return ScreenOf(0, 0, sx, sy) && Cell("emulator.txt", "picture", 5) == "720" &&
                   !DisplayLine("pickbutton").empty();
        },
        120s))
        << Dump("emulator.txt") << Dump("chipset.txt");

    // With the CPU trace on, the speed panel adds the program's own rate: one round a field.
    ASSERT_TRUE(SwitchOnInDump("scrubber.txt", "trace")) << Dump("scrubber.txt");
    const auto demoRow = [&] {
        std::istringstream lines(Dump("emulator.txt"));
        for (std::string line; std::getline(lines, line);) {
            const auto cells = Cells(line);
            if (cells.size() == 2 && cells[0] == "perfrow" && cells[1].rfind("Demo ", 0) == 0) return cells[1];
        }
        return std::string();
    };
    ASSERT_TRUE(PollUntil([&] { return !demoRow().empty(); }, 30s)) << Dump("emulator.txt");
    const float demoFps = std::stof(demoRow().substr(5));
    EXPECT_NEAR(demoFps, 49.9f, 0.3f) << demoRow();
    EXPECT_NE(Dump("emulator.txt").find("perfrow\tIdle "), std::string::npos) << Dump("emulator.txt");
    ASSERT_NO_FATAL_FAILURE(MoveAway());
    Screenshot("pixel_pick_speed_panel.png");

    // Frame pixel (114, 148) lies in the window on line 100, red in the source; (114, 228) on line 140, white.
    const auto red = PickAt(114, 148, "pixel_pick_tooltip.png");
    ASSERT_EQ(red.size(), 6u) << Dump("emulator.txt");
    EXPECT_EQ(red[1], "114");
    EXPECT_EQ(red[2], "148");
    EXPECT_EQ(red[3], "FF0000");
    EXPECT_EQ(red[4], "100") << "beam line";
    EXPECT_EQ(Cell("emulator.txt", "captured", 1), "0") << "the click that picked gave the machine the mouse";
    const auto white = PickAt(114, 228, "");
    ASSERT_EQ(white.size(), 6u) << Dump("emulator.txt");
    EXPECT_EQ(white[3], "FFFFFF");
    EXPECT_EQ(white[4], "140");
    ASSERT_TRUE(PollUntil([&] { return DisplayLine("picked").size() >= 2; }, 5s)) << Dump("chipset.txt");
    EXPECT_EQ(DisplayLine("picked")[1].rfind("#FFFFFF ($FFF) at 114,228", 0), 0u) << Dump("chipset.txt");
    EXPECT_EQ(Cell("emulator.txt", "captured", 1), "0");

    // Esc cancels a pick and leaves the last one as it was.
    ClickDisplayCell(DisplayLine("pickbutton"), 2);
    ASSERT_TRUE(PollUntil([&] { return Cell("emulator.txt", "pick", 1) == "pending"; }, 5s)) << Dump("emulator.txt");
    for (int attempt = 0; attempt < 3 && Cell("emulator.txt", "pick", 1) != "idle"; ++attempt) {
        // The press let go once a frame has taken it.
        const long long before = KeysTaken();
        Input("keydown Escape");
        PollUntil([&] { return KeysTaken() > before; }, 10s);
        Input("keyup Escape");
        PollUntil([&] { return Cell("emulator.txt", "pick", 1) == "idle"; }, 3s);
    }
    ASSERT_EQ(Cell("emulator.txt", "pick", 1), "idle") << Dump("emulator.txt");
    EXPECT_EQ(DisplayLine("picked")[1].rfind("#FFFFFF ($FFF) at 114,228", 0), 0u) << Dump("chipset.txt");

    // The blit overlay colours the pixels the frame's second blit wrote (plane 1's words 2 and 3) on
    // each of the 116 lines from $2C to $9F that show them.
    const auto switchOverlay = [&](const char* id, const char* state) {
        for (int attempt = 0;
             attempt < 3 && DisplayLine("overlaycheck", id).size() == 5 && DisplayLine("overlaycheck", id)[4] != state;
             ++attempt) {
            ClickDisplayCell(DisplayLine("overlaycheck", id), 2);
            PollUntil([&] { return DisplayLine("overlaycheck", id)[4] == state; }, 5s);
        }
        ASSERT_EQ(DisplayLine("overlaycheck", id).at(4), state) << Dump("chipset.txt");
    };
    ASSERT_NO_FATAL_FAILURE(switchOverlay("Blit Overlay##blitovlist", "1"));
    const auto spans = [&] {
        const std::string text = Dump("chipset.txt");
        const size_t at = text.find("overlayblitspans\t");
        return at == std::string::npos ? std::string() : text.substr(at + 17, text.find('\n', at) - at - 17);
    };
    EXPECT_TRUE(PollUntil([&] { return spans() == "116"; }, 10s)) << spans() << "\n" << Dump("chipset.txt");
    ASSERT_NO_FATAL_FAILURE(MoveAway());
    Screenshot("pixel_pick_blit_provenance.png");
    ASSERT_NO_FATAL_FAILURE(switchOverlay("Blit Overlay##blitovlist", "0"));

    // Palette Vis: line 100 shows its four pens side by side (black, red, green, blue).
    for (int attempt = 0; attempt < 3 && DisplayLine("overlaycheck", "Palette Vis##palvis").size() == 5 &&
                          DisplayLine("overlaycheck", "Palette Vis##palvis")[4] != "1";
         ++attempt) {
        ClickDisplayCell(DisplayLine("overlaycheck", "Palette Vis##palvis"), 2);
        PollUntil([&] { return DisplayLine("overlaycheck", "Palette Vis##palvis")[4] == "1"; }, 5s);
    }
    ASSERT_EQ(DisplayLine("overlaycheck", "Palette Vis##palvis").at(4), "1") << Dump("chipset.txt");
    Input("mousemove 5 5");
    const fs::path shot = Screenshots() / "pixel_pick_palette_view.png";
    const auto colourAt = [&](int pen) {
        int sx = 0, sy = 0;
        ScreenOf((2 * pen + 1) * 720 / 8, 148, sx, sy);
        return std::to_string(5) + "x5+" + std::to_string(sx - 2) + "+" + std::to_string(sy - 2);
    };
    const std::function<bool(const PixelColour&)> pens[4] = {
        [](const PixelColour& c) { return c.r < 0.1 && c.g < 0.1 && c.b < 0.1; },
        [](const PixelColour& c) { return c.r > 0.9 && c.g < 0.1 && c.b < 0.1; },
        [](const PixelColour& c) { return c.r < 0.1 && c.g > 0.9 && c.b < 0.1; },
        [](const PixelColour& c) { return c.r < 0.1 && c.g < 0.1 && c.b > 0.9; },
    };
    const bool bars = PollUntil(
        [&] {
            if (!Screenshot(shot.filename().string())) return false;
            for (int pen = 0; pen < 4; ++pen)
                if (PixelsWhere(shot, colourAt(pen), pens[pen]) != 25) return false;
            return true;
        },
        10s);
    EXPECT_TRUE(bars) << "the palette view's bars are not on line 100";
    // The preferences keep the switch.
    const auto savedPaletteVis = [&] {
        const std::string prefs = ReadText(m_dir / "profile" / "user_prefs.json");
        return prefs.find("\"paletteVis\": true") != std::string::npos ||
               prefs.find("\"paletteVis\":true") != std::string::npos;
    };
    ASSERT_TRUE(PollUntil(savedPaletteVis, 5s)) << ReadText(m_dir / "profile" / "user_prefs.json");

    // Started again with the saved switch and a copper block over every line: both reach the renderer
    // from the first frame, so line 140's pen 1 stays the red the copper would have made white.
    m_program.Kill();
    m_program.Reap();
    fs::remove_all(m_dir / "dump");
    fs::create_directories(m_dir / "dump");
    ASSERT_NO_FATAL_FAILURE(
        LaunchWithDump(R"(,"kickstartRomDir":")" + (m_dir / "roms").string() +
                           R"(","showDebugDisplay":true,"paletteVis":true,)"
                           R"("blocks":{"copperEnabled":true,"copperStart":0,"copperEnd":2047})",
                       {Program().string(), "--profile", (m_dir / "profile").string(), "--run", "--mute"}));
    ASSERT_TRUE(PollUntil(
        [&] {
            const auto check = DisplayLine("overlaycheck", "Palette Vis##palvis");
            return check.size() == 5 && check[4] == "1" && Cell("emulator.txt", "picture", 5) == "720";
        },
        120s))
        << Dump("chipset.txt") << Dump("emulator.txt");
    Input("mousemove 5 5");
    const fs::path again = Screenshots() / "pixel_pick_palette_view_restored.png";
    const auto penAt = [&](int pen, int row) {
        int sx = 0, sy = 0;
        ScreenOf((2 * pen + 1) * 720 / 8, row, sx, sy);
        return std::to_string(5) + "x5+" + std::to_string(sx - 2) + "+" + std::to_string(sy - 2);
    };
    EXPECT_TRUE(PollUntil(
        [&] {
            return Screenshot(again.filename().string()) && PixelsWhere(again, penAt(1, 148), pens[1]) == 25 &&
                   PixelsWhere(again, penAt(1, 228), pens[1]) == 25 && PixelsWhere(again, penAt(2, 228), pens[2]) == 25;
        },
        20s))
        << "the restored palette view and copper block do not show on lines 100 and 140";
}

}  // namespace
