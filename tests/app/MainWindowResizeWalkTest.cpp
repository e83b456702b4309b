// Floating debugger windows when the program's window is made smaller and then as large as before, in
// steps as a window manager does it (through the X server), with the windows placed by a saved layout
// and by real drags of their title bars: the small window keeps every window's title bar inside it,
// and grown back each window is where it was, also those that reached past the right or the bottom
// edge and that the small window had pushed back in. A window dragged while the program's window is
// small keeps the place it was dragged to (its share of the area) when it grows. The places are read
// from what the program drew (its dump) and from screenshots: the title bars of the windows not moved
// show the same pixels before the shrink and after the grow.

#include "tests/app/WalkFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using vsl::test::kWindowX;
using vsl::test::kWindowY;

class MainWindowResizeWalkTest : public vsl::test::WalkFixture {
protected:
    MainWindowResizeWalkTest() : WalkFixture("vsl_resize_walk", {"profile", "dump"}) {}

    DrawnWindow Drawn(const std::string& name) const { return WindowDrawn(m_dir / "dump", name); }
    // The program's window made width x height by the X server, and the frame that drew at that size.
    void ResizeProgramWindow(int width, int height)
    {
        Input("search --name VISLanto windowsize %1 " + std::to_string(width) + " " + std::to_string(height));
        ASSERT_TRUE(PollUntil([&] { return Drawn("##MainMenuBar").width == width; }, 60s)) << Dump("windows.txt");
    }
    // The main area: under the menu bar and the toolbar, to the program window's edges.
    struct Area {
        double x, y, width, height;
    };
    Area MainArea(int windowWidth, int windowHeight) const
    {
        const DrawnWindow toolbar = Drawn("Toolbar");
        const double top = toolbar.width > 0 ? toolbar.y + toolbar.height : Drawn("##MainMenuBar").height;
        return {0, top, double(windowWidth), windowHeight - top};
    }
    static std::string Describe(const DrawnWindow& w)
    {
        return std::to_string(w.x) + "," + std::to_string(w.y) + " " + std::to_string(w.width) + "x" +
               std::to_string(w.height);
    }
};

TEST_F(MainWindowResizeWalkTest, FloatingWindowsPushedInByAShrinkGoBackWhenTheWindowGrowsAgain)
{
    // Apart from each other, so that raising one covers none of the others' title bars. The Memory
    // window reaches past the right edge, the Call Stack past the bottom; the Memory Map keeps its
    // width whatever the area; the CPU window is dragged past the right edge below.
    SaveWindowLayout({
        {"Disassembly##debugger", 20, 90, 600, 480},
        {"CPU##debugger", 1000, 90, 420, 360},
        {"Memory##debugger", 1150, 500, 500, 300},
        {"Memory Map", 1170, 840, 320, 230},
        {"Call Stack", 560, 880, 420, 300},
    });
    const std::vector<std::string> names = {"Disassembly##debugger", "CPU##debugger", "Memory##debugger", "Memory Map",
                                            "Call Stack"};
    ASSERT_NO_FATAL_FAILURE(LaunchWithDump(
        R"(,"onboardingDone":true,"showDebugDisassembly":true,"showDebugCpu":true,"showDebugMemory":true,)"
        R"("showMemoryMap":true,"showDebugCallStack":true)",
        {Program().string(), "--profile", (m_dir / "profile").string(), "--mute"}));
    ASSERT_TRUE(PollUntil(
        [&] {
            for (const std::string& name : names)
                if (Drawn(name).width == 0) return false;
            return true;
        },
        120s))
        << Dump("windows.txt");

    // The CPU window dragged by its title bar until it reaches past the right edge.
    const DrawnWindow cpu = Drawn("CPU##debugger");
    const int grabX = kWindowX + cpu.x + 60, grabY = kWindowY + cpu.y + 8;
    SlowDrag(grabX, grabY, grabX + 200, grabY + 20);
    ASSERT_TRUE(PollUntil([&] { return Drawn("CPU##debugger").x == cpu.x + 200; }, 20s)) << Dump("windows.txt");
    ASSERT_GT(Drawn("CPU##debugger").x + Drawn("CPU##debugger").width, 1500) << Dump("windows.txt");
    std::map<std::string, DrawnWindow> before;
    for (const std::string& name : names) before[name] = Drawn(name);
    const Area large = MainArea(1500, 1100);
    ASSERT_TRUE(Screenshot("resize_walk_before.png"));

    // Made smaller in two steps, and grown again in two, as a border dragged by hand goes.
    ASSERT_NO_FATAL_FAILURE(ResizeProgramWindow(1100, 850));
    ASSERT_NO_FATAL_FAILURE(ResizeProgramWindow(800, 600));
    // Each window's top left in the small window, its title bar on the screen.
    const auto inside = [&](const std::string& name) {
        const DrawnWindow w = Drawn(name);
        return w.width > 0 && w.x >= 0 && w.x < 800 - 30 && w.y >= 0 && w.y < 600 - 20;
    };
    ASSERT_TRUE(PollUntil(
        [&] {
            for (const std::string& name : names)
                if (!inside(name)) return false;
            return true;
        },
        30s))
        << Dump("windows.txt");
    // The frame the dump speaks of is on the screen once frames after it are drawn: on a busy host
    // the picture of the larger window may still be there when the dump already says the small one.
    NudgePointer();
    ASSERT_TRUE(Screenshot("resize_walk_small.png"));
    const Area small = MainArea(800, 600);

    // The Call Stack dragged while the window is small.
    const DrawnWindow stack = Drawn("Call Stack");
    const int stackX = kWindowX + stack.x + 40, stackY = kWindowY + stack.y + 8;
    SlowDrag(stackX, stackY, stackX - 120, stackY - 60);
    ASSERT_TRUE(PollUntil([&] { return Drawn("Call Stack").x == stack.x - 120; }, 20s)) << Dump("windows.txt");
    const DrawnWindow dragged = Drawn("Call Stack");

    ASSERT_NO_FATAL_FAILURE(ResizeProgramWindow(1150, 900));
    ASSERT_NO_FATAL_FAILURE(ResizeProgramWindow(1500, 1100));
    const auto home = [&](const std::string& name) {
        const DrawnWindow now = Drawn(name), was = before[name];
        return now.x == was.x && now.y == was.y && now.width == was.width && now.height == was.height;
    };
    // The dragged one at its share of the area from where it was dragged to.
    const double draggedX = large.x + (dragged.x - small.x) * large.width / small.width;
    const double draggedY = large.y + (dragged.y - small.y) * large.height / small.height;
    const auto draggedKept = [&] {
        const DrawnWindow now = Drawn("Call Stack");
        return std::abs(now.x - draggedX) <= 2 && std::abs(now.y - draggedY) <= 2;
    };
    PollUntil(
        [&] {
            for (const std::string& name : names)
                if (name != "Call Stack" && !home(name)) return false;
            return draggedKept();
        },
        30s);
    NudgePointer();
    ASSERT_TRUE(Screenshot("resize_walk_after.png"));
    for (const std::string& name : names) {
        if (name == "Call Stack") continue;
        EXPECT_TRUE(home(name)) << name << " was at " << Describe(before[name]) << " before the shrink and is at "
                                << Describe(Drawn(name)) << " after the grow:\n"
                                << Dump("windows.txt");
    }
    EXPECT_TRUE(draggedKept()) << "the Call Stack dragged to " << Describe(dragged) << " in the small window is at "
                               << Describe(Drawn("Call Stack")) << ", not near " << draggedX << "," << draggedY << ":\n"
                               << Dump("windows.txt");
    EXPECT_NE(Drawn("Call Stack").x, before["Call Stack"].x) << Dump("windows.txt");

    // On the screen: the title bars of the windows that kept their place and did not change focus
    // (all but the two dragged) show the same pixels as before the shrink, where they were.
    for (const std::string name : {"Disassembly##debugger", "Memory##debugger", "Memory Map"}) {
        const DrawnWindow was = before[name];
        const int visible = std::min(was.width, 1500 - was.x) - 60;
        ASSERT_GT(visible, 40) << name;
        const std::string strip = std::to_string(visible) + "x14+" + std::to_string(kWindowX + was.x + 30) + "+" +
                                  std::to_string(kWindowY + was.y + 2);
        EXPECT_EQ(
            PixelsDiffering(Screenshots() / "resize_walk_before.png", Screenshots() / "resize_walk_after.png", strip),
            0)
            << name << "'s title bar at " << strip << " is not as it was before the shrink";
    }
}

}  // namespace
