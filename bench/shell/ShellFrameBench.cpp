// Measures the interface shell as the program runs it: the time from start to the first frame on
// screen, then 600 idle frames (log window open with 5,000 lines) with vertical sync off. Reports
// the median and 99th percentile of the main thread's CPU time per frame, and of the wall time.
//
// Targets: idle frame under 2 ms of CPU, first frame under 1 s.

#include "app/Application.h"
#include "app/services/Logger.h"
#include "core/settings/ProfilePath.h"

#include <epoxy/gl.h>
#include <GLFW/glfw3.h>
#include <imgui.h>
#include <imgui_impl_glfw.h>
#include <imgui_impl_opengl3.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;

namespace {

constexpr int kFrames = 600;

double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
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
    const char* argv[] = {"/usr/bin/Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1600x1000x24", "-nolisten",
                          "tcp", nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ) != 0) pid = -1;
    close(fds[1]);
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (!number.empty()) setenv("DISPLAY", (":" + number).c_str(), 1);
    return pid;
}

void Frame(GLFWwindow* window, vsl::core::Application& app)
{
    glfwPollEvents();
    ImGui_ImplOpenGL3_NewFrame();
    if (app.ApplyPendingFontSettings()) {
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui_ImplOpenGL3_CreateFontsTexture();
    }
    ImGui_ImplGlfw_NewFrame();
    ImGui::NewFrame();
    if (ImGui::BeginMainMenuBar()) ImGui::EndMainMenuBar();
    app.RunFrame();
    ImGui::Render();
    int width = 0, height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    glViewport(0, 0, width, height);
    glClearColor(0.45f, 0.55f, 0.60f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
    glfwSwapBuffers(window);
}

}  // namespace

int main()
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t xvfb = StartXvfbIfNeeded();
    const auto xReady = std::chrono::steady_clock::now();

    std::error_code ec;
    fs::current_path(fs::read_symlink("/proc/self/exe", ec).parent_path(), ec);
    const fs::path profile = fs::temp_directory_path() / ("vsl_bench_shell_" + std::to_string(getpid()));
    fs::create_directories(profile);
    vsl::core::SetProfileFolder(profile);

    int status = 1;
    using Clock = std::chrono::steady_clock;
    auto since = [&](Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); };
    if (glfwInit()) {
        std::printf("  glfwInit: %.1f ms\n", since(xReady));
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        {
            vsl::core::Application app;
            GLFWwindow* window = glfwCreateWindow(1280, 720, "bench_shell", nullptr, nullptr);
            std::printf("  application and window: %.1f ms\n", since(xReady));
            if (window) {
                glfwMakeContextCurrent(window);
                glfwSwapInterval(0);
                ImGui::CreateContext();
                ImGuiIO& io = ImGui::GetIO();
                io.IniFilename = nullptr;
                ImGui::StyleColorsDark();
                ImGui_ImplGlfw_InitForOpenGL(window, true);
                ImGui_ImplOpenGL3_Init("#version 330");
                std::printf("  ImGui and back ends: %.1f ms\n", since(xReady));
                app.Initialize(io, window, 1.0f);
                std::printf("  Initialize (fonts, logo): %.1f ms\n", since(xReady));
                app.GetLogView().Open();
                Frame(window, app);
                glFinish();
                const auto firstFrame = std::chrono::steady_clock::now();

                for (int i = 0; i < 5000; ++i) {
                    vsl::core::Logger::Log(vsl::core::LogLevel::Info, "Bench: line {} of the session log", i);
                }
                std::vector<double> cpu;
                std::vector<double> wall;
                for (int i = 0; i < kFrames + 30; ++i) {
                    const double c0 = ThreadCpuMs();
                    const auto w0 = std::chrono::steady_clock::now();
                    Frame(window, app);
                    if (i < 30) continue;  // settle: windows appear, the list clipper measures
                    cpu.push_back(ThreadCpuMs() - c0);
                    wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - w0).count());
                }
                const double toFirst = std::chrono::duration<double, std::milli>(firstFrame - xReady).count();
                std::printf("start-up to first frame: %.1f ms (target < 1000 ms; X server start %.1f ms not counted)\n",
                            toFirst, std::chrono::duration<double, std::milli>(xReady - start).count());
                std::printf("idle frame CPU (main thread, %d frames): median %.3f ms, p99 %.3f ms (target < 2 ms)\n",
                            kFrames, Percentile(cpu, 0.5), Percentile(cpu, 0.99));
                std::printf("idle frame wall time (software OpenGL included): median %.3f ms, p99 %.3f ms\n",
                            Percentile(wall, 0.5), Percentile(wall, 0.99));
                status = 0;

                app.Shutdown();
                ImGui_ImplOpenGL3_Shutdown();
                ImGui_ImplGlfw_Shutdown();
                ImGui::DestroyContext();
                glfwDestroyWindow(window);
            }
        }
        glfwTerminate();
    }
    fs::remove_all(profile, ec);
    if (xvfb > 0) {
        kill(xvfb, SIGTERM);
        waitpid(xvfb, nullptr, 0);
    }
    return status;
}
