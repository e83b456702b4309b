// The walks' screenshots: a private X server's screen read in this process matches what ImageMagick's
// import reads from it, the PNG written is what ImageMagick reads back, and a walk's pictures reach
// their files when they are let go of.

#include "tests/app/ScreenShots.h"
#include "tests/app/ScreenGrab.h"
#include "tests/shell/PrivateXvfb.h"

#include <X11/Xlib.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using vsl::test::PixelColour;
using vsl::test::ScreenArea;
using vsl::test::ScreenGrab;

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 200;

// Paints the root window: a blue-grey ground, a red 30 x 40 block at (10, 20) and a green 60 x 10 one
// at (100, 50).
void PaintScreen(Display* server, uint8_t groundRed = 0x12)
{
    ASSERT_NE(server, nullptr);
    const Window root = DefaultRootWindow(server);
    GC gc = XCreateGC(server, root, 0, nullptr);
    const auto fill = [&](unsigned long rgb, int x, int y, unsigned width, unsigned height) {
        XSetForeground(server, gc, rgb);
        XFillRectangle(server, root, gc, x, y, width, height);
    };
    fill((static_cast<unsigned long>(groundRed) << 16) | 0x3456, 0, 0, kWidth, kHeight);
    fill(0xff0000, 10, 20, 30, 40);
    fill(0x00c864, 100, 50, 60, 10);
    XSync(server, False);
    XFreeGC(server, gc);
}

std::string ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string RgbOf(const ScreenGrab& grab)
{
    std::string rgb;
    grab.ForEach({0, 0, grab.Width(), grab.Height()}, [&](uint8_t r, uint8_t g, uint8_t b) {
        rgb.push_back(static_cast<char>(r));
        rgb.push_back(static_cast<char>(g));
        rgb.push_back(static_cast<char>(b));
    });
    return rgb;
}

class ScreenShotsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("vsl_screen_shots_" + std::to_string(getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        const std::string why = m_xvfb.Start(std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24");
        if (!why.empty()) GTEST_SKIP() << why;
        // Held open for the whole test: the server starts afresh, with a black screen, when its last
        // client leaves.
        m_server = XOpenDisplay(nullptr);
        ASSERT_NE(m_server, nullptr);
    }
    void TearDown() override
    {
        if (m_server != nullptr) XCloseDisplay(m_server);
        fs::remove_all(m_dir);
    }

    fs::path m_dir;
    Display* m_server = nullptr;
    vsl::test::PrivateXvfb m_xvfb;
};

TEST(ScreenGrabTest, AreasAreReadInImageMagicksFormAndClippedToThePicture)
{
    struct Case {
        const char* text;
        bool valid;
        ScreenArea area;
    };
    for (const Case& c : std::vector<Case>{{"10x20+3+4", true, {3, 4, 10, 20}},
                                           {"5x6-2+-3", true, {-2, -3, 5, 6}},
                                           {"1x1+0+0", true, {0, 0, 1, 1}},
                                           {"", false, {}},
                                           {"10x20", false, {}},
                                           {"10x20+3", false, {}},
                                           {"axb+1+2", false, {}},
                                           {"10x20+3+4 ", false, {}},
                                           {"-1x2+0+0", false, {}},
                                           {"10x20++3+4", false, {}}}) {
        const auto area = ScreenGrab::ParseArea(c.text);
        ASSERT_EQ(area.has_value(), c.valid) << c.text;
        if (!area) continue;
        EXPECT_EQ(area->x, c.area.x) << c.text;
        EXPECT_EQ(area->y, c.area.y) << c.text;
        EXPECT_EQ(area->width, c.area.width) << c.text;
        EXPECT_EQ(area->height, c.area.height) << c.text;
    }

    // A 4 x 3 picture, white but for a black middle column: areas count only what lies inside.
    std::vector<uint8_t> rgb(4 * 3 * 3, 255);
    for (int y = 0; y < 3; ++y) std::fill_n(rgb.begin() + (y * 4 + 1) * 3, 3, 0);
    const ScreenGrab grab(4, 3, rgb);
    const auto black = [](const PixelColour& p) { return p.r + p.g + p.b == 0; };
    EXPECT_EQ(grab.Count({0, 0, 4, 3}, black), 3);
    EXPECT_EQ(grab.Count({-5, -5, 7, 7}, black), 2);  // rows 0 and 1 of columns 0 and 1
    EXPECT_EQ(grab.Count({1, 2, 100, 100}, black), 1);
    EXPECT_EQ(grab.Count({4, 0, 2, 2}, black), 0);
    EXPECT_EQ(grab.Count({0, 0, 4, 3}, [](const PixelColour& p) { return p.r > 0.99; }), 9);
    // Pixel data of the wrong size makes an empty picture, not a read past its end.
    EXPECT_EQ(ScreenGrab(4, 3, std::vector<uint8_t>(5)).Width(), 0);
}

TEST_F(ScreenShotsTest, TheScreenReadHereIsWhatImportReadsAndThePngIsWhatConvertReads)
{
    PaintScreen(m_server);
    std::string error;
    const auto grab = ScreenGrab::OfRoot(nullptr, error);
    ASSERT_TRUE(grab) << error;
    ASSERT_EQ(grab->Width(), kWidth);
    ASSERT_EQ(grab->Height(), kHeight);
    uint8_t r = 0, g = 0, b = 0;
    grab->At(15, 25, r, g, b);
    EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{255, 0, 0}));
    grab->At(0, 0, r, g, b);
    EXPECT_EQ((std::vector<int>{r, g, b}), (std::vector<int>{0x12, 0x34, 0x56}));
    EXPECT_EQ(grab->Count({0, 0, kWidth, kHeight}, [](const PixelColour& p) { return p.r > 0.9; }), 30 * 40);
    EXPECT_EQ(grab->Count({0, 0, kWidth, kHeight}, [](const PixelColour& p) { return p.g > 0.7; }), 60 * 10);

    if (std::system("command -v import >/dev/null && command -v convert >/dev/null") != 0) {
        GTEST_SKIP() << "ImageMagick, the independent reader, is not installed";
    }
    // ImageMagick's import of the same screen, read back here: the same pixels.
    const fs::path imported = m_dir / "imported.png";
    ASSERT_EQ(std::system(("import -window root '" + imported.string() + "'").c_str()), 0);
    const auto back = ScreenGrab::FromPng(imported, error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(RgbOf(*back), RgbOf(*grab));

    // The PNG written here, read by convert: the same pixels, and the file's mode is the usual one.
    const fs::path saved = m_dir / "saved.png";
    ASSERT_TRUE(grab->SavePng(saved, error)) << error;
    EXPECT_EQ(fs::status(saved).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    ASSERT_EQ(
        std::system(("convert '" + saved.string() + "' -depth 8 'rgb:" + (m_dir / "saved.rgb").string() + "'").c_str()),
        0);
    EXPECT_EQ(ReadBytes(m_dir / "saved.rgb"), RgbOf(*grab));

    // A server that is not there: no picture, and a reason naming it.
    EXPECT_FALSE(ScreenGrab::OfRoot(":98765", error));
    EXPECT_NE(error.find(":98765"), std::string::npos) << error;
}

TEST_F(ScreenShotsTest, APictureReachesItsFileWhenLetGoAndIsReadBackFromIt)
{
    PaintScreen(m_server);
    const fs::path first = m_dir / "first.png";
    {
        vsl::test::ScreenShots shots;
        // Taken again and again under one name (a wait polling the screen): held, not yet written.
        ASSERT_TRUE(shots.Take(first, nullptr));
        PaintScreen(m_server, 0x40);
        ASSERT_TRUE(shots.Take(first, nullptr));
        const vsl::test::ScreenGrab* held = shots.Find(first);
        ASSERT_NE(held, nullptr);
        uint8_t r = 0, g = 0, b = 0;
        held->At(0, 0, r, g, b);
        EXPECT_EQ(r, 0x40) << "the picture held is not the last one taken";
        const std::string lastTaken = RgbOf(*held);

        // A server that cannot be read takes nothing and keeps what was held.
        EXPECT_FALSE(shots.Take(first, ":98765"));
        EXPECT_NE(shots.Find(first), nullptr);
        ASSERT_TRUE(shots.Take(m_dir / "second.png", nullptr));
        EXPECT_FALSE(fs::exists(first));

        // Many pictures later the first is let go of: its file holds the last picture taken under its
        // name, and it is read back from there. The newest are still only held.
        for (int n = 0; n < 30; ++n) ASSERT_TRUE(shots.Take(m_dir / ("many_" + std::to_string(n) + ".png"), nullptr));
        ASSERT_TRUE(fs::exists(first));
        EXPECT_FALSE(fs::exists(m_dir / "many_29.png"));
        std::string error;
        const auto written = ScreenGrab::FromPng(first, error);
        ASSERT_TRUE(written) << error;
        EXPECT_EQ(RgbOf(*written), lastTaken);
        held = shots.Find(first);
        ASSERT_NE(held, nullptr);
        EXPECT_EQ(RgbOf(*held), lastTaken);
        EXPECT_EQ(shots.Find(m_dir / "never.png"), nullptr);

        // Pictures for a scratch folder are dropped unwritten; the rest are written at Flush().
        fs::create_directories(m_dir / "scratch");
        ASSERT_TRUE(shots.Take(m_dir / "scratch" / "before.png", nullptr));
        shots.Discard(m_dir / "scratch");
        shots.Flush();
        EXPECT_FALSE(fs::exists(m_dir / "scratch" / "before.png"));
        EXPECT_TRUE(fs::exists(m_dir / "many_29.png"));

        // A picture whose folder is missing fails the test when it is written, and nothing is left.
        ASSERT_TRUE(shots.Take(m_dir / "missing" / "third.png", nullptr));
        EXPECT_NONFATAL_FAILURE(shots.Flush(), "third.png");
        EXPECT_FALSE(fs::exists(m_dir / "missing"));

        // One taken and not yet written reaches its file when the holder ends.
        ASSERT_TRUE(shots.Take(m_dir / "last.png", nullptr));
    }
    EXPECT_TRUE(fs::exists(m_dir / "last.png"));
}

}  // namespace
