#include "platform/X11ErrorHandlers.h"

#define GLFW_INCLUDE_NONE
#include "platform/GlfwX11.h"
#include <GLFW/glfw3.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <utility>

namespace vsl::platform {

namespace {

std::atomic<unsigned long> g_errors{0};
std::mutex g_mutex;
std::function<void(const std::string&)> g_report;
std::function<void()> g_displayLost;
// Major opcode -> extension name, read at install time.
std::map<int, std::string> g_extensions;
// Set once the lost connection is being dealt with.
std::atomic<bool> g_ending{false};
// The window whose loss ends the program (0: none), and whether a failed request showed it gone.
std::atomic<unsigned long> g_watched{0};
std::atomic<bool> g_windowLost{false};

// A request that failed because the watched window no longer exists.
bool NamesLostWindow(const XErrorEvent& error)
{
    const unsigned long watched = g_watched.load();
    return watched != 0 && error.resourceid == watched &&
           (error.error_code == BadWindow || error.error_code == BadDrawable);
}

// Text from Xlib's error database, or `fallback` when it has none.
std::string DatabaseText(Display* display, const char* name, const std::string& message, const char* fallback)
{
    char buffer[256] = {};
    XGetErrorDatabaseText(display, name, message.c_str(), fallback, buffer, sizeof buffer);
    return buffer;
}

// The line for a failed request: the error's name, the request by number and name (with its
// extension's name for an extension's request), its resource and serial.
std::string Describe(Display* display, const XErrorEvent& error, bool windowGone)
{
    char text[256] = {};
    XGetErrorText(display, error.error_code, text, sizeof text);
    const int major = error.request_code;
    std::string request;
    if (major < 128) {
        request = std::to_string(major) + " (" + DatabaseText(display, "XRequest", std::to_string(major), "?") + ")";
    } else {
        // Read without the lock: the table is written only at install, before any handler runs.
        const auto found = g_extensions.find(major);
        const std::string extension = found != g_extensions.end() ? found->second : std::string();
        request = std::to_string(major);
        if (!extension.empty()) {
            request += " (" + extension + ")";
            const std::string name =
                DatabaseText(display, "XRequest", extension + "." + std::to_string(error.minor_code), "");
            request += ", minor " + std::to_string(error.minor_code) + (name.empty() ? "" : " (" + name + ")");
        } else {
            request += ", minor " + std::to_string(error.minor_code);
        }
    }
    char tail[96] = {};
    std::snprintf(tail, sizeof tail, ", resource 0x%lx, serial %lu", error.resourceid, error.serial);
    return std::string("X error: ") + text + " in request " + request + tail +
           (windowGone ? "; the program's window is gone" : "; the program goes on");
}

int OnError(Display* display, XErrorEvent* error)
{
    g_errors.fetch_add(1);
    const bool windowGone = NamesLostWindow(*error);
    if (windowGone) g_windowLost.store(true);
    const std::string line = Describe(display, *error, windowGone);
    std::lock_guard<std::mutex> lock(g_mutex);
    if (g_report)
        g_report(line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
    // The return value is ignored by Xlib; the program goes on.
    return 0;
}

int OnIoError(Display*)
{
    // The last rites' own calls on the dead display fail again: those calls return, and the rites go on.
    if (g_ending.exchange(true)) return 0;
    std::function<void()> lost;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        lost = std::exchange(g_displayLost, {});
    }
    if (lost) lost();
    std::exit(1);
}

// Reached only when OnIoError returned, for a failure inside the last rites: Xlib's call then fails
// instead of ending the process half-way through them.
void OnIoErrorExit(Display*, void*)
{
    if (!g_ending.load()) std::exit(1);
}

}  // namespace

void X11ErrorHandlers::Install(std::function<void(const std::string&)> report, std::function<void()> displayLost,
                               _XDisplay* display)
{
    if (display == nullptr) display = glfwGetX11Display();
    std::map<int, std::string> extensions;
    if (display != nullptr) {
        int count = 0;
        if (char** names = XListExtensions(display, &count); names != nullptr) {
            for (int i = 0; i < count; ++i) {
                int major = 0;
                int event = 0;
                int error = 0;
                if (XQueryExtension(display, names[i], &major, &event, &error)) extensions[major] = names[i];
            }
            XFreeExtensionList(names);
        }
    }
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_report = std::move(report);
        g_displayLost = std::move(displayLost);
        g_extensions = std::move(extensions);
    }
    XSetErrorHandler(OnError);
    XSetIOErrorHandler(OnIoError);
    if (display != nullptr) XSetIOErrorExitHandler(display, OnIoErrorExit, nullptr);
}

unsigned long X11ErrorHandlers::ErrorCount()
{
    return g_errors.load();
}

void X11ErrorHandlers::WatchWindow(GLFWwindow* window)
{
    g_watched.store(window != nullptr ? glfwGetX11Window(window) : 0);
}

bool X11ErrorHandlers::WindowGone()
{
    if (g_windowLost.load()) return true;
    Display* display = glfwGetX11Display();
    const unsigned long window = g_watched.load();
    if (display == nullptr || window == 0) return false;
    XSetErrorHandler(OnError);
    // A request naming a destroyed window fails: the handler notes it before this returns.
    Window root = 0;
    int x = 0;
    int y = 0;
    unsigned int width = 0;
    unsigned int height = 0;
    unsigned int border = 0;
    unsigned int depth = 0;
    if (XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth) == 0) g_windowLost.store(true);
    return g_windowLost.load();
}

bool X11ErrorHandlers::WindowLost()
{
    return g_windowLost.load();
}

}  // namespace vsl::platform
