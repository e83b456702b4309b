// What the Frame Scrubber's drawing costs a frame: its window is built (ImGui's draw lists, no GL)
// over a whole frame of records: a CPU instruction every four colour clocks of all 313 lines across
// 64 functions, every bus slot of the frame recorded, 300 blits, 3000 Copper instructions and idle
// markers, with flat bands and with 10 levels of flame frames, zoomed out and zoomed in to single bus
// slots, the mouse over the canvas (so the tooltip is built too). The figure is the UI thread's CPU
// time per drawn frame; the target is under 1 ms.
//
//   bench_frame_scrubber [frames]     (default 500 per case)

#include "bench/BenchCommandLine.h"
#include "bench/BenchFrameTimes.h"
#include "core/debug/FrameActivity.h"
#include "ui/debugger/DebuggerFrameScrubberView.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: bench_frame_scrubber [frames]\n"
    "CPU time per frame of the Frame Scrubber window over a whole frame of records (ImGui draw lists\n"
    "built, nothing rendered). frames: per case, default 500. Target: under 1 ms.\n";

using vsl::AmigaEmulator;
using vsl::core::FrameActivity;

void FillFrame(FrameActivity& activity, std::vector<AmigaEmulator::CpuTraceEntry>& trace,
               std::vector<vsl::core::CallFrame>& flame)
{
    for (uint32_t lref = 0; lref + 4 <= FrameActivity::kFrameLRefs; lref += 4) {
        AmigaEmulator::CpuTraceEntry e;
        e.line = static_cast<uint16_t>(FrameActivity::LineOf(lref));
        e.clock = static_cast<uint16_t>(FrameActivity::ClockOf(lref));
        // A new function every 40 instructions, 64 of them round the frame.
        e.pc = 0x20000 + ((trace.size() / 40) % 64) * 0x100 + (trace.size() % 40) * 2;
        e.length = 2;
        e.bytes[0] = 0x4E;
        e.bytes[1] = 0x71;
        trace.push_back(e);
    }
    activity.SetFunctionResolver([](uint32_t pc) -> std::optional<std::pair<uint32_t, std::string>> {
        const uint32_t start = pc & ~0xFFu;
        return std::make_pair(start, "function_" + std::to_string((start - 0x20000) / 0x100));
    });
    activity.SetCpuTrace(trace.data(), static_cast<int>(trace.size()));
    std::vector<AmigaEmulator::DmaSlotRecord> slots(313 * 228);
    for (size_t i = 0; i < slots.size(); ++i) slots[i].channel = static_cast<uint16_t>(i * 7 % 10);
    activity.SetDmaSlots(slots, 228, 313);
    std::vector<vsl::core::BlitRecord> blits(300);
    for (size_t i = 0; i < blits.size(); ++i) {
        blits[i].id = blits[i].startLRef = static_cast<uint32_t>(i * 230);
        blits[i].endLRef = blits[i].startLRef + 150;
        blits[i].cycles = 150;
        blits[i].event.byCopper = i % 3 == 0;
    }
    activity.SetBlits(blits);
    std::vector<AmigaEmulator::CopperExecEvent> copper(3000);
    for (size_t i = 0; i < copper.size(); ++i) {
        copper[i].line = static_cast<uint16_t>(i / 10);
        copper[i].clock = static_cast<uint16_t>(i % 10 * 20);
        copper[i].first = 0x0180;
    }
    activity.SetCopperEvents(copper);
    std::vector<AmigaEmulator::IdleEvent> idle;
    for (uint16_t line = 0; line < 310; line += 20) {
        idle.push_back({0, line, 0, true});
        idle.push_back({0, static_cast<uint16_t>(line + 10), 0, false});
    }
    activity.SetIdleEvents(idle);
    // Ten levels of calls, each level's frames half as long as the one above.
    for (uint32_t depth = 0; depth < 10; ++depth) {
        const uint32_t length = std::max<uint32_t>(8, FrameActivity::kFrameLRefs >> (depth + 1));
        for (uint32_t start = 0; start < FrameActivity::kFrameLRefs; start += length)
            flame.push_back({start, start + length - 1, depth, 0, "level_" + std::to_string(depth)});
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (vsl::bench::PrintUsageIfAsked(argc, argv, kUsage)) return 0;
    const int frames = argc > 1 ? std::max(10, std::atoi(argv[1])) : 500;

    ImGuiIO& io = vsl::bench::StartHeadlessImGui(1600.0f, 1000.0f);

    FrameActivity activity;
    std::vector<AmigaEmulator::CpuTraceEntry> trace;
    std::vector<vsl::core::CallFrame> flame;
    FillFrame(activity, trace, flame);
    vsl::ui::DebuggerFrameScrubberView view(nullptr, &activity);
    view.flameFrames = &flame;
    view.Open();
    std::printf("records: %zu instructions, %zu flat bands, %zu flame frames, 300 blits, 3000 Copper\n",
                activity.CpuSpans().size(), activity.FlatBands().size(), flame.size());

    std::printf("case                      median ms  p95 ms\n");
    bool over = false;
    for (const bool flameMode : {false, true}) {
        for (const bool zoomed : {false, true}) {
            view.SetBands(flameMode ? vsl::ui::DebuggerFrameScrubberView::BandMode::Flame
                                    : vsl::ui::DebuggerFrameScrubberView::BandMode::Flat);
            view.Axis().Reset();
            std::vector<double> times;
            for (int i = 0; i < frames; ++i) {
                io.MousePos = ImVec2(700.0f, 120.0f);
                ImGui::NewFrame();
                ImGui::SetNextWindowPos(ImVec2(20, 20));
                ImGui::SetNextWindowSize(ImVec2(1400, 320));
                const double start = vsl::bench::ThreadCpuMs();
                view.Draw();
                times.push_back(vsl::bench::ThreadCpuMs() - start);
                ImGui::Render();
                if (zoomed && i == 2)
                    for (int step = 0; step < 40; ++step) view.Axis().ZoomAt(700.0f, true);
            }
            const vsl::bench::FrameFigures figures = vsl::bench::SummariseFrames(times);
            const double median = figures.median, p95 = figures.p95;
            over |= median >= 1.0;
            std::printf("%-6s %-18s %9.3f %7.3f\n", flameMode ? "flame" : "flat", zoomed ? "zoomed in" : "whole frame",
                        median, p95);
        }
    }
    std::printf("%s\n", over ? "OVER the 1 ms target" : "within the 1 ms target");
    ImGui::DestroyContext();
    return over ? 2 : 0;
}
