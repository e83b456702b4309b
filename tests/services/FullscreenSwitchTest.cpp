// The main window's full-screen switch on a private X server. A small stand-in for a window manager
// advertises the EWMH maximised states (as every desktop's does) and listens on the root window for
// the requests a program sends its window manager; the window is marked maximised as a window
// manager marks it. Going full screen from there first asks for the maximised states to be
// removed, then covers the screen; coming back, the window stands at its windowed place and size.
// A switch to the state the window is already in does nothing.

// GoogleTest comes before Xlib, whose macros (None, Bool) would break its templates.
#include <gtest/gtest.h>

#include "platform/FullscreenSwitch.h"
#include "tests/shell/PrivateXvfb.h"

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

#include "platform/GlfwX11.h"

#include <X11/Xatom.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace {

class FullscreenSwitchOnX : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::string why = m_xvfb.Start("1024x768x24"); !why.empty()) GTEST_SKIP() << why;
        // The stand-in window manager's connection, set up before GLFW looks for one.
        m_wm = XOpenDisplay(nullptr);
        ASSERT_NE(m_wm, nullptr);
        const Window root = DefaultRootWindow(m_wm);
        m_state = XInternAtom(m_wm, "_NET_WM_STATE", False);
        m_vert = XInternAtom(m_wm, "_NET_WM_STATE_MAXIMIZED_VERT", False);
        m_horz = XInternAtom(m_wm, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
        const Atom check = XInternAtom(m_wm, "_NET_SUPPORTING_WM_CHECK", False);
        const Atom supported = XInternAtom(m_wm, "_NET_SUPPORTED", False);
        const Window self = XCreateSimpleWindow(m_wm, root, 0, 0, 1, 1, 0, 0, 0);
        for (const Window on : {root, self})
            XChangeProperty(m_wm, on, check, XA_WINDOW, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&self), 1);
        const Atom list[] = {supported, check, m_state, m_vert, m_horz};
        XChangeProperty(m_wm, root, supported, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(list), 5);
        XSelectInput(m_wm, root, SubstructureNotifyMask);
        XSync(m_wm, False);

        ASSERT_EQ(glfwInit(), GLFW_TRUE);
        glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
        m_window = glfwCreateWindow(400, 300, "fullscreen", nullptr, nullptr);
        ASSERT_NE(m_window, nullptr);
        glfwSetWindowPos(m_window, 150, 120);
        ASSERT_TRUE(WaitUntil([&] {
            XWindowAttributes attributes{};
            return XGetWindowAttributes(m_wm, glfwGetX11Window(m_window), &attributes) != 0 &&
                   attributes.map_state == IsViewable;
        }));
    }

    void TearDown() override
    {
        if (m_window != nullptr) glfwDestroyWindow(m_window);
        glfwTerminate();
        if (m_wm != nullptr) XCloseDisplay(m_wm);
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

    // The window marked maximised over the whole screen, as a window manager does it.
    void Maximise()
    {
        const Window window = glfwGetX11Window(m_window);
        const Atom states[] = {m_vert, m_horz};
        XChangeProperty(m_wm, window, m_state, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(states), 2);
        XMoveResizeWindow(m_wm, window, 0, 0, 1024, 768);
        XSync(m_wm, False);
    }

    // The state changes asked of the window manager since the last call: "remove" or "add" and the
    // first state named, one entry each.
    std::vector<std::string> Requests()
    {
        std::vector<std::string> seen;
        XSync(m_wm, False);
        while (XPending(m_wm) > 0) {
            XEvent event{};
            XNextEvent(m_wm, &event);
            if (event.type != ClientMessage || event.xclient.message_type != m_state) continue;
            const long action = event.xclient.data.l[0];
            const Atom first = Atom(event.xclient.data.l[1]);
            seen.push_back(std::string(action == 0   ? "remove"
                                       : action == 1 ? "add"
                                                     : "toggle") +
                           " " + (first == m_vert || first == m_horz ? "maximised" : "other"));
        }
        return seen;
    }

    // The window's place and size on the screen.
    std::vector<int> Place()
    {
        const Window window = glfwGetX11Window(m_window);
        Window root = 0, child = 0;
        int x = 0, y = 0;
        unsigned width = 0, height = 0, border = 0, depth = 0;
        XGetGeometry(m_wm, window, &root, &x, &y, &width, &height, &border, &depth);
        XTranslateCoordinates(m_wm, window, root, 0, 0, &x, &y, &child);
        return {x, y, int(width), int(height)};
    }

    vsl::test::PrivateXvfb m_xvfb;
    Display* m_wm = nullptr;
    Atom m_state = 0, m_vert = 0, m_horz = 0;
    GLFWwindow* m_window = nullptr;
};

TEST_F(FullscreenSwitchOnX, AMaximisedWindowIsRestoredBeforeItTakesTheScreenAndComesBackToItsPlace)
{
    const vsl::ui::WindowedPlace windowed{150, 120, 400, 300};
    Requests();
    Maximise();
    ASSERT_TRUE(WaitUntil([&] { return glfwGetWindowAttrib(m_window, GLFW_MAXIMIZED) == GLFW_TRUE; }));
    EXPECT_FALSE(vsl::ui::SetWindowFullscreen(m_window, false, windowed)) << "not full screen: nothing to leave";

    ASSERT_TRUE(vsl::ui::SetWindowFullscreen(m_window, true, windowed));
    EXPECT_EQ(Requests(), (std::vector<std::string>{"remove maximised"}));
    EXPECT_NE(glfwGetWindowMonitor(m_window), nullptr);
    ASSERT_TRUE(WaitUntil([&] { return Place() == std::vector<int>{0, 0, 1024, 768}; })) << Place()[2];
    EXPECT_FALSE(vsl::ui::SetWindowFullscreen(m_window, true, windowed)) << "already full screen";

    ASSERT_TRUE(vsl::ui::SetWindowFullscreen(m_window, false, windowed));
    EXPECT_EQ(glfwGetWindowMonitor(m_window), nullptr);
    ASSERT_TRUE(WaitUntil([&] {
        return Place() == std::vector<int>{150, 120, 400, 300};
    })) << Place()[0]
        << "," << Place()[1] << " " << Place()[2] << "x" << Place()[3];

    // A window that is not maximised asks for nothing on the way in.
    const Window window = glfwGetX11Window(m_window);
    XDeleteProperty(m_wm, window, m_state);
    XSync(m_wm, False);
    ASSERT_TRUE(WaitUntil([&] { return glfwGetWindowAttrib(m_window, GLFW_MAXIMIZED) == GLFW_FALSE; }));
    Requests();
    ASSERT_TRUE(vsl::ui::SetWindowFullscreen(m_window, true, windowed));
    EXPECT_EQ(Requests(), std::vector<std::string>{});
    EXPECT_NE(glfwGetWindowMonitor(m_window), nullptr);
    ASSERT_TRUE(vsl::ui::SetWindowFullscreen(m_window, false, windowed));
}

}  // namespace
