// The emulator as the user runs it: the whole program (interface shell, "Amiga Emulator" window,
// picture through the display filter, software OpenGL under Xvfb) with the built-in core booting
// AROS, displayed frames paced at 60 Hz. Reports the host CPU per displayed frame (the whole
// process: interface, core, sound thread, OpenGL) against the target of under 25 % of one core,
// then the emulated frames per second in turbo with the window drawn. Under Xvfb, OpenGL is Mesa's
// software renderer, whose rasterising dominates; LP_NUM_THREADS=0 keeps it on the main thread so
// the split below shows it. bench_emulator measures the frontend and core without drawing.
//
// Usage: bench_emulator_window [seconds of real time, default 10] [seconds of turbo, default 3]
// Needs Xvfb (started by the program when DISPLAY is not set).

#include "app/Application.h"
#include "app/HostFrame.h"
#include "app/ImGuiSession.h"
#include "bench/BenchCommandLine.h"
#include "bench/shell/BenchHost.h"
#include "core/settings/ProfilePath.h"
#include "ui/emulator/EmulatorView.h"

#include <GLFW/glfw3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    if (vsl::bench::PrintUsageIfAsked(
            argc, argv,
            "usage: bench_emulator_window [seconds of real time, default 10] [seconds of turbo, default 3]\n"
            "  Host CPU per displayed frame of the whole program with the emulator window, then turbo speed.\n"
            "  Without DISPLAY it runs under a private Xvfb, which ends with it.\n")) {
        return 0;
    }
    const double realSeconds = argc > 1 ? std::atof(argv[1]) : 10.0;
    const double turboSeconds = argc > 2 ? std::atof(argv[2]) : 3.0;
    const pid_t xvfb = vsl::bench::StartXvfbIfNeeded();
    std::error_code ec;
    fs::current_path(fs::read_symlink("/proc/self/exe", ec).parent_path(), ec);
    const fs::path profile = fs::temp_directory_path() / ("vsl_bench_emulator_" + std::to_string(getpid()));
    fs::create_directories(profile);
    fs::permissions(profile, fs::perms::owner_all, fs::perm_options::replace, ec);
    std::ofstream(profile / "user_prefs.json") << "{ \"screenProfile\": \"hires\" }\n";
    vsl::core::SetProfileFolder(profile);

    int status = 1;
    if (glfwInit()) {
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        {
            vsl::core::Application app;
            GLFWwindow* window = glfwCreateWindow(1280, 900, "bench_emulator_window", nullptr, nullptr);
            if (window) {
                glfwMakeContextCurrent(window);
                glfwSwapInterval(0);
                ImGuiIO& io = vsl::core::ImGuiSession::Start(window);
                app.Initialize(io, window, 1.0f);
                vsl::core::HostFrame hostFrame(app, false);
                vsl::ui::EmulatorView* view = app.GetEmulatorView();
                double previousTime = glfwGetTime();
                if (view != nullptr && view->PowerOn()) {
                    using Clock = std::chrono::steady_clock;
                    const auto period = std::chrono::microseconds(16667);
                    // Settle: the window appears, the core produces its first pictures.
                    for (int i = 0; i < 30; ++i) vsl::bench::Frame(window, hostFrame, previousTime);

                    vsl::AmigaEmulator& emulator = view->GetEmulator();
                    emulator.GetAudioStats(true);
                    std::vector<double> mainThread;
                    std::vector<double> interfacePart;
                    std::vector<double> drawingPart;
                    const double cpuStart = vsl::bench::ProcessCpuMs();
                    const uint64_t framesStart = emulator.GetTotalFrames();
                    const auto wallStart = Clock::now();
                    auto due = wallStart;
                    int displayed = 0;
                    while (Clock::now() - wallStart < std::chrono::duration<double>(realSeconds)) {
                        const vsl::bench::FrameCost cost = vsl::bench::Frame(window, hostFrame, previousTime);
                        mainThread.push_back(cost.interfaceMs + cost.driverMs + cost.presentMs);
                        interfacePart.push_back(cost.interfaceMs);
                        drawingPart.push_back(cost.driverMs + cost.presentMs);
                        ++displayed;
                        due += period;
                        std::this_thread::sleep_until(due);
                    }
                    const double cpu = vsl::bench::ProcessCpuMs() - cpuStart;
                    const double wall = std::chrono::duration<double>(Clock::now() - wallStart).count();
                    const uint64_t emulated = emulator.GetTotalFrames() - framesStart;
                    const vsl::AmigaEmulator::AudioStats stats = emulator.GetAudioStats(false);
                    std::printf(
                        "real time in the window: %d displayed frames in %.2f s, %.2f emulated frames per second\n",
                        displayed, wall, static_cast<double>(emulated) / wall);
                    std::printf("host CPU per displayed frame (whole process): %.3f ms, %.1f %% of one core "
                                "(target under 25 %%)\n",
                                cpu / displayed, 100.0 * cpu / 1000.0 / wall);
                    std::printf("  main thread per frame: median %.3f ms, p99 %.3f ms\n",
                                vsl::bench::Percentile(mainThread, 0.5), vsl::bench::Percentile(mainThread, 0.99));
                    std::printf(
                        "    interface and machine (ImGui frame, emulated frames, picture upload): median %.3f ms\n",
                        vsl::bench::Percentile(interfacePart, 0.5));
                    std::printf("    OpenGL drawing and presenting (a software renderer rasterises here or in its own "
                                "threads): median %.3f ms\n",
                                vsl::bench::Percentile(drawingPart, 0.5));
                    std::printf(
                        "  sound (%s): target %u, mean fill %.0f, underruns %llu, largest producer gap %.1f ms\n",
                        stats.backend.c_str(), stats.audio.ringTarget, stats.audio.levelMean,
                        static_cast<unsigned long long>(stats.audio.underrunCallbacks), stats.gapMaxMs);

                    view->SetTurbo(true);
                    const uint64_t turboStart = emulator.GetTotalFrames();
                    const auto turboWall = Clock::now();
                    while (Clock::now() - turboWall < std::chrono::duration<double>(turboSeconds)) {
                        vsl::bench::Frame(window, hostFrame, previousTime);
                    }
                    const double turboTime = std::chrono::duration<double>(Clock::now() - turboWall).count();
                    const uint64_t turboFrames = emulator.GetTotalFrames() - turboStart;
                    std::printf("turbo in the window: %.1f emulated frames per second (%.2f x real time)\n",
                                static_cast<double>(turboFrames) / turboTime,
                                static_cast<double>(turboFrames) / turboTime / emulator.GetCoreFps());
                    status = 0;
                } else {
                    std::fprintf(stderr, "The emulator could not start.\n");
                }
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
