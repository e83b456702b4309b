// The walks' slow clicks as the program under test takes them, under its own Xvfb: two presses in
// one place are two clicks, however little the program's clock moved between them (it runs by its
// frames' times, which an idle or starved program counts short). Judged by the screen.

#include "tests/app/WalkFixture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A namespace of its own: the walks of this test binary are compiled as one unit.
namespace paced_clicks_walk {
namespace {

class PacedClicksWalk : public vsl::test::WalkFixture {
protected:
    PacedClicksWalk() : WalkFixture("vsl_paced_clicks", {"dump", "profile"}) {}
};

// Two slow clicks at one place of a window's title bar are two clicks, not a double click (which
// would fold the window up): however few frames the program drew between them.
TEST_F(PacedClicksWalk, TwoSlowClicksInOnePlaceAreNoDoubleClick)
{
    LaunchWithDump(R"(,"showEmulator":true)",
                   {Program().string(), "--profile", (m_dir / "profile").string(), "--mute"});
    const fs::path dump = m_dir / "dump";
    ASSERT_TRUE(WaitFor([&] { return WindowDrawn(dump, "Amiga Emulator").height > 600; }, 120s))
        << ReadText(dump / "windows.txt");
    const DrawnWindow before = WindowDrawn(dump, "Amiga Emulator");
    const int x = vsl::test::kWindowX + before.x + before.width / 2;
    const int y = vsl::test::kWindowY + before.y + 8;
    // The window's body on the screen, under its title bar, dark as the window's own background: not
    // the desktop's blue-grey a folded window leaves there.
    const int bodyWidth = before.width - 40;
    const std::string body = std::to_string(bodyWidth) + "x300+" + std::to_string(vsl::test::kWindowX + before.x + 20) +
                             "+" + std::to_string(vsl::test::kWindowY + before.y + 200);
    const auto bodyShown = [&](const char* name) {
        return Screenshot(name) && PixelsWhere(Screenshots() / name, body, [](const vsl::test::PixelColour& c) {
                                       return c.r < 0.15 && c.g < 0.15 && c.b < 0.15;
                                   }) > bodyWidth * 300 * 9 / 10;
    };
    ASSERT_TRUE(PollUntil([&] { return bodyShown("paced_clicks_before.png"); }, 60s));
    for (int click = 0; click < 4; ++click) SlowClick(x, y);
    NudgePointer();
    EXPECT_GT(WindowDrawn(dump, "Amiga Emulator").height, 600) << ReadText(dump / "windows.txt");
    EXPECT_TRUE(bodyShown("paced_clicks_after.png")) << "the window's body is gone from the screen";
}

}  // namespace
}  // namespace paced_clicks_walk
