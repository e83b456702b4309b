// The program's X error handlers against a private X server: a request the server refuses is reported
// as one line naming the error and the request (by the extension's own name for an extension's
// request, as the MIT-SHM copy a software renderer makes) and the process goes on; a lost connection
// runs the caller's last rites, and the process ends when they return.

// GoogleTest comes before Xlib, whose macros (None, Bool) would break its templates.
#include <gtest/gtest.h>

#include "platform/X11ErrorHandlers.h"
#include "tests/shell/PrivateXvfb.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

using vsl::platform::X11ErrorHandlers;

namespace {

class X11ErrorHandlersOnX : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (std::string why = m_xvfb.Start(); !why.empty()) GTEST_SKIP() << why;
        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(m_display, nullptr);
        X11ErrorHandlers::Install([this](const std::string& line) { m_lines.push_back(line); }, [] { std::_Exit(3); },
                                  m_display);
    }

    void TearDown() override
    {
        if (m_display != nullptr) XCloseDisplay(m_display);
        m_xvfb.Stop();
    }

    vsl::test::PrivateXvfb m_xvfb;
    Display* m_display = nullptr;
    std::vector<std::string> m_lines;
};

TEST_F(X11ErrorHandlersOnX, ARefusedCoreRequestIsReportedAndTheProcessGoesOn)
{
    const unsigned long before = X11ErrorHandlers::ErrorCount();
    XMapWindow(m_display, 0x7654321);
    XSync(m_display, False);
    ASSERT_EQ(m_lines.size(), 1u);
    EXPECT_EQ(X11ErrorHandlers::ErrorCount(), before + 1);
    EXPECT_NE(m_lines[0].find("BadWindow"), std::string::npos) << m_lines[0];
    EXPECT_NE(m_lines[0].find("request 8 (X_MapWindow)"), std::string::npos) << m_lines[0];
    EXPECT_NE(m_lines[0].find("resource 0x7654321"), std::string::npos) << m_lines[0];
    // The connection still works.
    EXPECT_NE(XDefaultRootWindow(m_display), 0u);
    XWindowAttributes attributes{};
    EXPECT_NE(XGetWindowAttributes(m_display, DefaultRootWindow(m_display), &attributes), 0);
}

// What a software renderer's copy to a window does when it names a rectangle its image does not have.
TEST_F(X11ErrorHandlersOnX, AnShmCopyOutsideItsImageIsReportedByTheExtensionsName)
{
    ASSERT_TRUE(XShmQueryExtension(m_display));
    const int screen = DefaultScreen(m_display);
    XShmSegmentInfo segment{};
    XImage* image = XShmCreateImage(m_display, DefaultVisual(m_display, screen), DefaultDepth(m_display, screen),
                                    ZPixmap, nullptr, &segment, 64, 64);
    ASSERT_NE(image, nullptr);
    segment.shmid = shmget(IPC_PRIVATE, image->bytes_per_line * image->height, IPC_CREAT | 0600);
    ASSERT_GE(segment.shmid, 0);
    segment.shmaddr = image->data = static_cast<char*>(shmat(segment.shmid, nullptr, 0));
    segment.readOnly = False;
    ASSERT_TRUE(XShmAttach(m_display, &segment));
    XSync(m_display, False);
    shmctl(segment.shmid, IPC_RMID, nullptr);

    const Window window = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 200, 200, 0, 0, 0);
    const GC gc = XCreateGC(m_display, window, 0, nullptr);
    XShmPutImage(m_display, window, gc, image, 0, 0, 0, 0, 128, 128, False);
    XSync(m_display, False);
    ASSERT_EQ(m_lines.size(), 1u);
    EXPECT_NE(m_lines[0].find("BadValue"), std::string::npos) << m_lines[0];
    EXPECT_NE(m_lines[0].find("(MIT-SHM), minor 3 (X_ShmPutImage)"), std::string::npos) << m_lines[0];

    // Within the image the same copy goes through.
    XShmPutImage(m_display, window, gc, image, 0, 0, 0, 0, 64, 64, False);
    XSync(m_display, False);
    EXPECT_EQ(m_lines.size(), 1u);
    XFreeGC(m_display, gc);
    XDestroyWindow(m_display, window);
    XShmDetach(m_display, &segment);
    XDestroyImage(image);
    shmdt(segment.shmaddr);
}

TEST_F(X11ErrorHandlersOnX, ALostConnectionRunsTheLastRitesThenEnds)
{
    // The rites end the process themselves.
    EXPECT_EXIT(
        {
            Display* display = XOpenDisplay(nullptr);
            X11ErrorHandlers::Install([](const std::string&) {},
                                      [] {
                                          std::fputs("last rites\n", stderr);
                                          std::_Exit(3);
                                      },
                                      display);
            ::shutdown(ConnectionNumber(display), SHUT_RDWR);
            XSync(display, False);
        },
        ::testing::ExitedWithCode(3), "last rites");
    // Rites that return: the process ends with status 1, as Xlib's own would.
    EXPECT_EXIT(
        {
            Display* display = XOpenDisplay(nullptr);
            X11ErrorHandlers::Install([](const std::string&) {}, [] { std::fputs("returned\n", stderr); }, display);
            ::shutdown(ConnectionNumber(display), SHUT_RDWR);
            XSync(display, False);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(1), "returned");
}

}  // namespace
