// What the debugger's windows add to a frame: the built-in core boots AROS, then the same frames are
// built (ImGui's draw lists, not rendered) without the windows and with the CPU and Disassembly
// windows open over the running machine, and again over a paused machine stepped one instruction a
// frame (the Disassembly window follows the program counter there); then with every debugger and
// chipset window open at once over the running machine, each frame's logs harvested as the program
// does (the harvest counts as the windows' cost; its target is 2 ms a frame). The figure is the UI
// thread's CPU time per frame beside the machine's own frame, which is not counted. The picture
// windows make textures, so it runs with an OpenGL context of a hidden window (under a private Xvfb
// when DISPLAY is not set).
//
//   bench_debugger_windows [frames] [window]     (default 600 per case)
//
// With a window's name (as the per-window table prints it) only that window is measured, alone over
// the running machine: what a profiler is pointed at.

#include "app/services/Logger.h"
#include "bench/BenchCommandLine.h"
#include "bench/BenchFrameTimes.h"
#include "bench/shell/BenchHost.h"
#include "core/debug/BreakpointMachineLink.h"
#include "core/debug/BreakpointRegistry.h"
#include "core/debug/DebugFrameHarvest.h"
#include "ui/debugger/DebuggerView.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/shell/TextureManager.h"
#include "ui/shell/ViewRegistry.h"

#include <epoxy/gl.h>  // before GLFW, which would bring the system GL header

#include <GLFW/glfw3.h>
#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: bench_debugger_windows [frames] [window]\n"
    "CPU time per frame that the debugger's CPU and Disassembly windows add over a running and over a\n"
    "stepped AROS machine, and every debugger and chipset window open at once over the running machine\n"
    "(ImGui draw lists built, nothing rendered; target 2 ms). frames: per case, default 600.\n"
    "window: only that window (its name as the per-window table prints it), alone over the running machine.\n"
    "Without DISPLAY it runs under a private Xvfb, which ends with it.\n";

}  // namespace

int main(int argc, char** argv)
{
    if (vsl::bench::PrintUsageIfAsked(argc, argv, kUsage)) return 0;
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 600;
    const std::string onlyWindow = argc > 2 ? argv[2] : "";

    vsl::core::Logger::SetEnabled(false);  // the boot's serial log would bury the table
    // The picture windows' textures need a GL context: a hidden window's.
    const pid_t xvfb = vsl::bench::StartXvfbIfNeeded();
    GLFWwindow* glWindow = nullptr;
    if (glfwInit()) {
        glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
        glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
        glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
        glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
        glWindow = glfwCreateWindow(64, 64, "bench_debugger_windows", nullptr, nullptr);
        if (glWindow != nullptr) glfwMakeContextCurrent(glWindow);
    }
    if (glWindow == nullptr) {
        std::fprintf(stderr, "bench_debugger_windows: no OpenGL context (is an X server there?)\n");
        vsl::bench::StopXvfb(xvfb);
        return 1;
    }
    vsl::bench::StartHeadlessImGui(1600.0f, 1000.0f);

    vsl::ui::EmulatorView view;
    view.SetCorePath(
        (std::filesystem::path(VSL_PROGRAM_DIR) / vsl::AmigaEmulator::GetDefaultCorePath()).lexically_normal());
    if (!view.PowerOn()) {
        std::fprintf(stderr, "bench_debugger_windows: the built-in core did not start\n");
        return 1;
    }
    // Whole frames, not paced to real time: into AROS's boot.
    for (int i = 0; i < 300; ++i) view.GetEmulator().StepOneFrame(true);

    vsl::ui::ViewRegistry views;
    vsl::core::BreakpointRegistry breakpoints(
        vsl::MakeBreakpointMachine([&view]() -> vsl::AmigaEmulator* { return &view.GetEmulator(); }));
    vsl::ui::DebuggerView debugger(&view, views, breakpoints, nullptr, nullptr);
    // Every window the program builds into the container, each with the frame harvest it reads.
    vsl::ui::TextureManager textures;
    vsl::core::DebugFrameHarvest harvest;
    debugger.AddChipsetWindows(nullptr, nullptr, nullptr);
    debugger.AddPictureWindows(&textures, nullptr, nullptr, nullptr, nullptr, nullptr);
    debugger.AddDebugBitmapsWindow(&textures, nullptr);
    debugger.AddBlitterMintermWindow(&textures, nullptr);
    debugger.AddBlitterWindow(&harvest.Blits(), &textures, nullptr);
    debugger.AddDiskIoWindow(&harvest.Disk(), nullptr);
    debugger.AddRegisterOpsWindow(&harvest.RegisterWrites(), nullptr, nullptr, nullptr);
    debugger.AddProfileWindows(nullptr, nullptr);
    debugger.AddFrameScrubber(nullptr, &harvest.Activity(), &textures);
    debugger.AddDmaStatsWindow(&harvest.Activity(), &harvest.DmaRecordUsers(), nullptr);
    const auto windows = views.RowsNotIn([](std::string_view) { return false; });
    const auto openAll = [&](bool open) {
        for (const vsl::ui::WindowState& row : windows)
            if (row.open != nullptr) *row.open = open;
    };

    // One case: `frames` frames, each the machine's step (not timed) and the interface's frame (timed);
    // only: the one window open (with the harvest), else all of them when `all` is set.
    const auto run = [&](bool cpuAndDisassembly, bool stepped, bool all = false, bool* only = nullptr) {
        openAll(false);
        debugger.RestoreWindows(cpuAndDisassembly, cpuAndDisassembly);
        if (all) openAll(only == nullptr);
        if (only != nullptr) *only = true;
        if (view.IsPaused() != stepped) view.TogglePause();
        std::vector<double> times;
        times.reserve(static_cast<size_t>(frames));
        for (int i = 0; i < frames; ++i) {
            if (stepped)
                view.StepInstruction();
            else
                view.GetEmulator().StepOneFrame(true);
            const double start = vsl::bench::ThreadCpuMs();
            if (all) harvest.Harvest(&view.GetEmulator());
            ImGui::NewFrame();
            views.DrawWindows();
            debugger.Draw();
            ImGui::Render();
            times.push_back(vsl::bench::ThreadCpuMs() - start);
        }
        return vsl::bench::SummariseFrames(times);
    };
    // One window alone, named on the command line; false when there is none of that name.
    const auto measureOne = [&]() {
        const auto row = std::find_if(windows.begin(), windows.end(), [&](const vsl::ui::WindowState& w) {
            return w.open != nullptr && w.name == onlyWindow;
        });
        if (row == windows.end()) {
            std::fprintf(stderr, "bench_debugger_windows: no window named \"%s\"\n", onlyWindow.c_str());
            return false;
        }
        // As in the whole run, the machine was stopped and stepped first: the windows that follow a
        // stopped machine have its code to show.
        run(true, true);
        const vsl::bench::FrameFigures without = run(false, false);
        const vsl::bench::FrameFigures one = run(false, false, true, row->open);
        std::printf("running  %-22s added median %8.3f ms  p95 %8.3f ms\n", onlyWindow.c_str(),
                    one.median - without.median, one.p95 - without.p95);
        return true;
    };
    const auto measureAll = [&]() {
        std::printf("case                       median ms  p95 ms\n");
        for (const bool stepped : {false, true}) {
            const vsl::bench::FrameFigures without = run(false, stepped);
            const vsl::bench::FrameFigures with = run(true, stepped);
            const char* name = stepped ? "stepped" : "running";
            std::printf("%-8s without windows    %8.3f %7.3f\n", name, without.median, without.p95);
            std::printf("%-8s CPU + Disassembly  %8.3f %7.3f\n", name, with.median, with.p95);
            std::printf("%-8s added by windows   %8.3f %7.3f\n", name, with.median - without.median,
                        with.p95 - without.p95);
        }
        const vsl::bench::FrameFigures without = run(false, false);
        const vsl::bench::FrameFigures all = run(false, false, true);
        size_t open = 0;
        for (const vsl::ui::WindowState& row : windows) open += row.open != nullptr && *row.open ? 1 : 0;
        std::printf("running  without windows    %8.3f %7.3f\n", without.median, without.p95);
        std::printf("running  all %2zu windows     %8.3f %7.3f\n", open, all.median, all.p95);
        const double added = all.median - without.median;
        std::printf("running  added by windows   %8.3f %7.3f  (%s the 2 ms target)\n", added, all.p95 - without.p95,
                    added < 2.0 ? "within" : "OVER");
        // Where the time goes: each window alone (its share of the harvest included).
        bool noWindow = false;
        const vsl::bench::FrameFigures harvestOnly = run(false, false, true, &noWindow);
        std::printf("each window alone, added median ms:\n");
        std::printf("  %-22s %8.3f\n", "(the harvest alone)", harvestOnly.median - without.median);
        for (const vsl::ui::WindowState& row : windows) {
            if (row.open == nullptr) continue;
            const vsl::bench::FrameFigures one = run(false, false, true, row.open);
            std::printf("  %-22s %8.3f\n", row.name.c_str(), one.median - without.median);
        }
    };
    const bool measured = onlyWindow.empty() ? (measureAll(), true) : measureOne();
    openAll(false);
    ImGui::DestroyContext();
    views.Clear();
    textures.ReleaseAll();
    glfwDestroyWindow(glWindow);
    glfwTerminate();
    vsl::bench::StopXvfb(xvfb);
    return measured ? 0 : 1;
}
