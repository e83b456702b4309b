// GoogleTest comes before Xlib, whose macros (None, Bool) would break its templates.
#include <gtest/gtest.h>

#include "platform/CursorClip.h"
#include "tests/shell/PrivateXvfb.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "platform/GlfwX11.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>

using namespace vsl::ui;

TEST(CursorClip, RemoteDisplayNames)
{
    struct Case {
        const char* display;
        bool remote;
    };
    const Case cases[] = {
        {":0", false},
        {":1.0", false},
        {"unix:0", false},
        {"", false},
        {"/tmp/.X11-unix/X0:0", false},
        {"localhost:10.0", true},
        {"build-box:0", true},
        {"192.168.1.5:0.0", true},
        {"[::1]:0", true},
    };
    for (const Case& c : cases) EXPECT_EQ(IsRemoteDisplayName(c.display), c.remote) << c.display;

    const char* saved = std::getenv("DISPLAY");
    const std::string keep = saved != nullptr ? saved : "";
    setenv("DISPLAY", "localhost:10.0", 1);
    unsetenv("XRDP_SESSION");
    EXPECT_TRUE(IsRemoteSession());
    setenv("DISPLAY", ":0", 1);
    EXPECT_FALSE(IsRemoteSession());
    setenv("XRDP_SESSION", "1", 1);
    EXPECT_TRUE(IsRemoteSession());
    unsetenv("XRDP_SESSION");
    if (saved != nullptr)
        setenv("DISPLAY", keep.c_str(), 1);
    else
        unsetenv("DISPLAY");
}

namespace {

// A private X server for the test, so the pointer grab cannot disturb anyone's desktop.
class CursorClipOnX : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::string why = m_xvfb.Start(); !why.empty()) GTEST_SKIP() << why;
        ASSERT_EQ(glfwInit(), GLFW_TRUE);
        glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
        m_window = glfwCreateWindow(200, 150, "clip", nullptr, nullptr);
        ASSERT_NE(m_window, nullptr);
        m_display = glfwGetX11Display();
        glfwSetWindowPos(m_window, 100, 100);
        WaitUntil([&] { return Mapped(); });
    }

    void TearDown() override
    {
        ReleaseCursorClip();
        if (m_window != nullptr) glfwDestroyWindow(m_window);
        glfwTerminate();
        m_xvfb.Stop();
    }

    template <typename Condition>
    static bool WaitUntil(Condition condition)
    {
        // A guard against a hang only: a busy X server answers late, never wrongly.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            glfwPollEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    bool Mapped()
    {
        XWindowAttributes attributes{};
        return XGetWindowAttributes(m_display, glfwGetX11Window(m_window), &attributes) != 0 &&
               attributes.map_state == IsViewable;
    }

    // Asks for the pointer at (x, y) on the screen and returns where it ended up.
    std::pair<int, int> WarpTo(int x, int y)
    {
        XWarpPointer(m_display, None, DefaultRootWindow(m_display), 0, 0, 0, 0, x, y);
        XSync(m_display, False);
        Window root = 0;
        Window child = 0;
        int rootX = -1;
        int rootY = -1;
        int winX = 0;
        int winY = 0;
        unsigned mask = 0;
        XQueryPointer(m_display, DefaultRootWindow(m_display), &root, &child, &rootX, &rootY, &winX, &winY, &mask);
        return {rootX, rootY};
    }

    // The client area in screen coordinates: left, top, right, bottom (exclusive).
    std::array<int, 4> ClientRect()
    {
        int x = 0;
        int y = 0;
        Window child = 0;
        XTranslateCoordinates(m_display, glfwGetX11Window(m_window), DefaultRootWindow(m_display), 0, 0, &x, &y,
                              &child);
        int w = 0;
        int h = 0;
        glfwGetWindowSize(m_window, &w, &h);
        return {x, y, x + w, y + h};
    }

    bool Inside(std::pair<int, int> p)
    {
        const auto r = ClientRect();
        return p.first >= r[0] && p.first < r[2] && p.second >= r[1] && p.second < r[3];
    }

    vsl::test::PrivateXvfb m_xvfb;
    GLFWwindow* m_window = nullptr;
    Display* m_display = nullptr;
};

}  // namespace

TEST_F(CursorClipOnX, ConfinesToTheClientAreaUntilReleased)
{
    ReleaseCursorClip();  // nothing confined yet: harmless
    ClipCursorToWindow(nullptr);
    EXPECT_EQ(WarpTo(900, 700), std::make_pair(900, 700));

    ClipCursorToWindow(m_window);
    EXPECT_TRUE(Inside(WarpTo(900, 700)));
    EXPECT_TRUE(Inside(WarpTo(0, 0)));

    // The confinement follows the window to its new place and size.
    glfwSetWindowPos(m_window, 500, 400);
    glfwSetWindowSize(m_window, 300, 200);
    ASSERT_TRUE(WaitUntil([&] { return ClientRect()[0] == 500 && ClientRect()[2] == 800; }));
    ClipCursorToWindow(m_window);
    const auto corner = WarpTo(0, 0);
    EXPECT_EQ(corner, std::make_pair(500, 400));
    EXPECT_EQ(WarpTo(1000, 760), std::make_pair(799, 599));

    ReleaseCursorClip();
    EXPECT_EQ(WarpTo(900, 700), std::make_pair(900, 700));
    ReleaseCursorClip();
}
