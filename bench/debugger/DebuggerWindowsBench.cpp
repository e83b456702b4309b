// What the debugger's CPU and Disassembly windows add to a frame: the built-in core boots AROS, then
// the same frames are built (ImGui's draw lists, no GL) without the windows and with both open over
// the running machine, and again over a paused machine stepped one instruction a frame (the
// Disassembly window follows the program counter there). The figure is the UI thread's CPU time per
// frame beside the machine's own frame, which is not counted.
//
//   bench_debugger_windows [frames]     (default 600 per case)

#include "app/services/Logger.h"
#include "bench/BenchCommandLine.h"
#include "bench/BenchFrameTimes.h"
#include "core/debug/BreakpointMachineLink.h"
#include "core/debug/BreakpointRegistry.h"
#include "ui/debugger/DebuggerView.h"
#include "ui/emulator/EmulatorView.h"
#include "ui/shell/ViewRegistry.h"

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
    "usage: bench_debugger_windows [frames]\n"
    "CPU time per frame that the debugger's CPU and Disassembly windows add over a running and over a\n"
    "stepped AROS machine (ImGui draw lists built, nothing rendered). frames: per case, default 600.\n";

}  // namespace

int main(int argc, char** argv)
{
    if (vsl::bench::PrintUsageIfAsked(argc, argv, kUsage)) return 0;
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 600;

    vsl::core::Logger::SetEnabled(false);  // the boot's serial log would bury the table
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

    // One case: `frames` frames, each the machine's step (not timed) and the interface's frame (timed).
    const auto run = [&](bool windows, bool stepped) {
        debugger.RestoreWindows(windows, windows);
        if (view.IsPaused() != stepped) view.TogglePause();
        std::vector<double> times;
        times.reserve(static_cast<size_t>(frames));
        for (int i = 0; i < frames; ++i) {
            if (stepped)
                view.StepInstruction();
            else
                view.GetEmulator().StepOneFrame(true);
            const double start = vsl::bench::ThreadCpuMs();
            ImGui::NewFrame();
            views.DrawWindows();
            debugger.Draw();
            ImGui::Render();
            times.push_back(vsl::bench::ThreadCpuMs() - start);
        }
        return vsl::bench::SummariseFrames(times);
    };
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
    ImGui::DestroyContext();
    return 0;
}
