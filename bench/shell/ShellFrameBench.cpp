// Measures the interface shell as the program runs it: the time from start to the first frame on
// screen, then 600 idle frames (main menu, toolbar and log window open with 5,000 lines) with
// vertical sync off. Reports the median and 99th percentile of the main thread's CPU time per
// frame, split into the interface's own share (ImGui frame up to Render) and the share spent in the
// OpenGL driver (drawing, and presenting, which a software renderer does on the CPU), and of the
// wall time.
//
// Targets: idle frame under 2 ms of CPU, first frame under 1 s.

#include "bench/BenchCommandLine.h"
#include <epoxy/gl.h>  // before GLFW, which would bring the system GL header

#include "app/Application.h"
#include "app/FrameTime.h"
#include "app/HostFrame.h"
#include "app/ImGuiSession.h"
#include "app/services/Logger.h"
#include "bench/shell/BenchHost.h"
#include "core/settings/ProfilePath.h"

#include <epoxy/gl.h>  // before GLFW, which would bring the system GL header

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
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
using vsl::bench::Frame;
using vsl::bench::FrameCost;
using vsl::bench::Percentile;

namespace {

constexpr int kFrames = 600;

// The time since the kernel started this process, from its start time in /proc (10 ms steps).
double MsSinceProcessStart()
{
    std::ifstream stat("/proc/self/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0.0;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    // Field 22 of the line; the text after ") " starts at field 3.
    for (int i = 3; i < 22 && fields >> field; ++i) {}
    unsigned long long startTicks = 0;
    if (!(fields >> startTicks)) return 0.0;
    timespec boot{};
    clock_gettime(CLOCK_BOOTTIME, &boot);
    const double nowMs = static_cast<double>(boot.tv_sec) * 1e3 + static_cast<double>(boot.tv_nsec) / 1e6;
    return nowMs - static_cast<double>(startTicks) * 1e3 / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Logs many lines without printing them: the console copy of each line is not what is measured.
void FillTheLog(int lines)
{
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    for (int i = 0; i < lines; ++i)
        vsl::core::Logger::Log(vsl::core::LogLevel::Info, "Bench: line {} of the session log", i);
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(null);
    close(saved);
}

}  // namespace

int main(int argc, char** argv)
{
    if (vsl::bench::PrintUsageIfAsked(argc, argv,
                                      "usage: bench_shell\n"
                                      "  Time to the first frame and CPU per idle frame of the interface shell.\n"
                                      "  Without DISPLAY it runs under a private Xvfb, which ends with it.\n")) {
        return 0;
    }
    // Loading the program and its libraries, before main: counted, in the kernel's 10 ms steps.
    const double beforeMain = MsSinceProcessStart();
    const auto start = std::chrono::steady_clock::now();
    const pid_t xvfb = vsl::bench::StartXvfbIfNeeded();
    const auto xReady = std::chrono::steady_clock::now();

    std::error_code ec;
    fs::current_path(fs::read_symlink("/proc/self/exe", ec).parent_path(), ec);
    const fs::path profile = fs::temp_directory_path() / ("vsl_bench_shell_" + std::to_string(getpid()));
    fs::create_directories(profile);
    fs::permissions(profile, fs::perms::owner_all, fs::perm_options::replace, ec);
    // A screen profile already chosen, so the first-start question does not open.
    std::ofstream(profile / "user_prefs.json") << "{ \"screenProfile\": \"hires\" }\n";
    vsl::core::SetProfileFolder(profile);

    int status = 1;
    using Clock = std::chrono::steady_clock;
    auto since = [&](Clock::time_point t) {
        return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
    };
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
                ImGuiIO& io = vsl::core::ImGuiSession::Start(window);
                std::printf("  ImGui and back ends: %.1f ms\n", since(xReady));
                app.Initialize(io, window, 1.0f);
                std::printf("  Initialize (fonts, logo): %.1f ms\n", since(xReady));
                app.GetLogView().Open();
                vsl::core::HostFrame hostFrame(app, false);
                double previousTime = glfwGetTime();
                Frame(window, hostFrame, previousTime);
                glFinish();
                const auto firstFrame = std::chrono::steady_clock::now();

                FillTheLog(5000);
                std::vector<double> cpu;
                std::vector<double> interfaceCpu;
                std::vector<double> driverCpu;
                std::vector<double> presentCpu;
                std::vector<double> wall;
                for (int i = 0; i < kFrames + 30; ++i) {
                    const auto w0 = std::chrono::steady_clock::now();
                    const FrameCost cost = Frame(window, hostFrame, previousTime);
                    if (i < 30) continue;  // settle: windows appear, the list clipper measures
                    cpu.push_back(cost.interfaceMs + cost.driverMs + cost.presentMs);
                    interfaceCpu.push_back(cost.interfaceMs);
                    driverCpu.push_back(cost.driverMs);
                    presentCpu.push_back(cost.presentMs);
                    wall.push_back(
                        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - w0).count());
                }
                int commands = 0;
                const ImDrawData* drawData = ImGui::GetDrawData();
                for (int i = 0; i < drawData->CmdListsCount; ++i) commands += drawData->CmdLists[i]->CmdBuffer.Size;
                const double toFirst =
                    beforeMain + std::chrono::duration<double, std::milli>(firstFrame - xReady).count();
                std::printf("start-up to first frame: %.1f ms (target < 1000 ms; %.0f ms before main included, "
                            "X server start %.1f ms not counted)\n",
                            toFirst, beforeMain, std::chrono::duration<double, std::milli>(xReady - start).count());
                std::printf("idle frame CPU (main thread, %d frames): median %.3f ms, p99 %.3f ms (target < 2 ms)\n",
                            kFrames, Percentile(cpu, 0.5), Percentile(cpu, 0.99));
                std::printf("  interface (ImGui frame): median %.3f ms, p99 %.3f ms\n", Percentile(interfaceCpu, 0.5),
                            Percentile(interfaceCpu, 0.99));
                std::printf("  OpenGL driver, drawing: median %.3f ms, p99 %.3f ms\n", Percentile(driverCpu, 0.5),
                            Percentile(driverCpu, 0.99));
                std::printf("  OpenGL driver, presenting: median %.3f ms, p99 %.3f ms\n", Percentile(presentCpu, 0.5),
                            Percentile(presentCpu, 0.99));
                std::printf("  each frame draws %d lists, %d commands, %d vertices\n", drawData->CmdListsCount,
                            commands, drawData->TotalVtxCount);
                std::printf("idle frame wall time (software OpenGL included): median %.3f ms, p99 %.3f ms\n",
                            Percentile(wall, 0.5), Percentile(wall, 0.99));
                status = 0;

                app.Shutdown();
                vsl::core::ImGuiSession::Stop();
                glfwDestroyWindow(window);
            }
        }
        glfwTerminate();
    }
    fs::remove_all(profile, ec);
    vsl::bench::StopXvfb(xvfb);
    return status;
}
