#include "bench/shell/BenchHost.h"

#include "app/FrameCanvas.h"
#include "app/FrameTime.h"
#include "app/WindowPresenter.h"
#include "bench/BenchCommandLine.h"

#include <epoxy/gl.h>  // before GLFW, which would bring the system GL header

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace vsl::bench {

double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double ProcessCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double Percentile(std::vector<double> values, double p)
{
    // A run too short to sample a single frame has no figure to give, not a crash.
    if (values.empty()) return std::numeric_limits<double>::quiet_NaN();
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

double ProcessCpuSeconds(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos) return -1.0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long long utime = 0;
    unsigned long long stime = 0;
    // Fields after the name start at 3 (state); utime and stime are 14 and 15.
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double CoreShare(pid_t pid, double seconds)
{
    const double before = ProcessCpuSeconds(pid);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const double after = ProcessCpuSeconds(pid);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return before < 0 || after < 0 ? -1.0 : 100.0 * (after - before) / wall;
}

pid_t StartXvfb(const char* screen, std::string& display)
{
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"/usr/bin/Xvfb", "-displayfd", fd.c_str(), "-screen",  "0",
                          screen,          "-nolisten",  "tcp",      "-noreset", nullptr};
    pid_t pid = -1;
    // Its complaints about display numbers already taken are not the benchmark's output.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // A benchmark told to end takes its X server with it.
    if (pid > 0) EndWithBenchmark(pid);
    close(fds[1]);
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    display = number.empty() ? std::string() : ":" + number;
    return pid;
}

// A private X server when none is given; its pid, or -1.
pid_t StartXvfbIfNeeded()
{
    if (std::getenv("DISPLAY")) return -1;
    std::string display;
    const pid_t pid = StartXvfb("1600x1000x24", display);
    if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
    return pid;
}

void StopXvfb(pid_t pid)
{
    if (pid <= 0) return;
    ForgetChild(pid);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

namespace {

// One iteration of the host loop; `draw` draws the finished frame and says whether it needs showing,
// `show` shows it.
template <class Draw, class Show>
FrameCost TimedFrame(core::HostFrame& hostFrame, double& previousTime, const Draw& draw, const Show& show)
{
    FrameCost cost;
    const double c0 = ThreadCpuMs();
    glfwPollEvents();
    const double now = glfwGetTime();
    hostFrame.NewFrame(vsl::core::FrameTime::Clamp(now - previousTime));
    previousTime = now;
    hostFrame.Draw();
    ImGui::Render();
    const double c1 = ThreadCpuMs();
    cost.drawn = draw();
    const double c2 = ThreadCpuMs();
    if (cost.drawn) show();
    cost.interfaceMs = c1 - c0;
    cost.driverMs = c2 - c1;
    cost.presentMs = ThreadCpuMs() - c2;
    return cost;
}

}  // namespace

FrameCost Frame(GLFWwindow* window, core::HostFrame& hostFrame, double& previousTime)
{
    return TimedFrame(
        hostFrame, previousTime,
        [window] {
            int width = 0, height = 0;
            glfwGetFramebufferSize(window, &width, &height);
            glViewport(0, 0, width, height);
            glClearColor(0.45f, 0.55f, 0.60f, 1.0f);
            glClear(GL_COLOR_BUFFER_BIT);
            ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
            return true;
        },
        [window] { glfwSwapBuffers(window); });
}

FrameCost Frame(GLFWwindow* window, core::HostFrame& hostFrame, double& previousTime, core::FrameCanvas& canvas,
                core::FrameDamage::Picture (*picture)(void*), void* context)
{
    // A benchmark drawing what changed has one window: made at its first frame, with its context
    // current, as the program makes its own.
    static core::WindowPresenter presenter(window);
    return TimedFrame(
        hostFrame, previousTime,
        [&] { return canvas.Present(ImGui::GetDrawData(), picture(context), 0, presenter.BackBufferAge()); },
        [&] { presenter.Present(canvas.CopiedRects(), canvas.CopiedWhole()); });
}

}  // namespace vsl::bench
