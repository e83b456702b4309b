#include "bench/shell/BenchHost.h"

#include "app/FrameTime.h"
#include "bench/BenchCommandLine.h"

#include <epoxy/gl.h>  // before GLFW, which would bring the system GL header

#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <string>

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
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// A private X server when none is given; its pid, or -1.
pid_t StartXvfbIfNeeded()
{
    if (std::getenv("DISPLAY")) return -1;
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"/usr/bin/Xvfb", "-displayfd", fd.c_str(), "-screen", "0",
                          "1600x1000x24",  "-nolisten",  "tcp",      nullptr};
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
    if (!number.empty()) setenv("DISPLAY", (":" + number).c_str(), 1);
    return pid;
}

void StopXvfb(pid_t pid)
{
    if (pid <= 0) return;
    ForgetChild(pid);
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

// One iteration of the program's host loop, as main runs it.
FrameCost Frame(GLFWwindow* window, core::HostFrame& hostFrame, double& previousTime)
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
    int width = 0, height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    glViewport(0, 0, width, height);
    glClearColor(0.45f, 0.55f, 0.60f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    const double c2 = ThreadCpuMs();
    glfwSwapBuffers(window);
    cost.interfaceMs = c1 - c0;
    cost.driverMs = c2 - c1;
    cost.presentMs = ThreadCpuMs() - c2;
    return cost;
}

}  // namespace vsl::bench
