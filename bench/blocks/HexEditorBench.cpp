// Measures the hex view as the block window draws it: one 512-byte root block of testofs.adf with
// its structure definition's coloured ranges, the per-byte hook that tints changed bytes, and the
// DejaVu Sans Mono font the program ships. 2,000 frames without a screen; reports the median and
// 99th percentile of the CPU time spent in the view (BeginHexEditor to EndHexEditor) per frame.
//
// Target: under 0.3 ms a frame.

#include "bench/BenchCommandLine.h"
#include "core/disk/AdfHandler.h"
#include "core/disk/DefinitionManager.h"
#include "ui/disk/BlockEditorView.h"

#include <imgui.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <vector>

namespace {

double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double Percentile(std::vector<double> values, double p)
{
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(p * (values.size() - 1))];
}

}  // namespace

int main(int argc, char** argv)
{
    if (vsl::bench::PrintUsageIfAsked(
            argc, argv,
            "usage: bench_hex_editor\n"
            "  CPU time per frame of the block window's hex view, 2,000 frames without a screen.\n")) {
        return 0;
    }
    const std::filesystem::path image = std::filesystem::path(VSL_TESTDATA_DIR) / "adf" / "testofs.adf";
    vsl::core::AdfHandler handler;
    if (!handler.Mount(image.string())) {
        std::fprintf(stderr, "cannot mount %s\n", image.c_str());
        return 1;
    }
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1600, 1000);
    const char* mono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
    if (std::filesystem::exists(mono)) io.Fonts->AddFontFromFileTTF(mono, 15.0f);
    io.Fonts->Build();
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);

    vsl::core::DefinitionManager definitions;
    vsl::ui::BlockEditorView view;
    view.SetDefinitionManager(&definitions);
    view.SetOnReadBlock([&](uint32_t b) { return handler.ReadBlock(b); });
    view.SetOnAnalyzeBlock([&](uint32_t b, std::span<const uint8_t> d) { return handler.AnalyzeBlock(b, d); });
    // A few changed bytes, so the per-byte hook's tint is part of the cost.
    view.SetOnReadOriginalBlock([&](uint32_t b) {
        auto bytes = handler.ReadBlockFromDisk(b);
        for (size_t i = 0; i < bytes.size(); i += 61) bytes[i] ^= 0xFF;
        return bytes;
    });
    view.GoToBlock(880);
    std::printf("definition %s, %d ranges\n", view.GetDefinitionName().c_str(), view.GetDefinitionRangeCount());

    constexpr int kFrames = 2000;
    std::vector<double> cpu;
    cpu.reserve(kFrames);
    for (int frame = 0; frame < kFrames + 20; ++frame) {
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = ImVec2(200.0f + frame % 300, 150.0f);
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(900, 900));
        ImGui::Begin("Block");
        view.ApplyHoverHighlight();
        const double start = ThreadCpuMs();
        view.DrawBlockData(ImVec2(880, 860));
        const double spent = ThreadCpuMs() - start;
        ImGui::End();
        ImGui::Render();
        if (frame >= 20) cpu.push_back(spent);
    }
    const double median = Percentile(cpu, 0.5), p99 = Percentile(cpu, 0.99);
    std::printf("hex view of a 512-byte block, %d frames: median %.3f ms, p99 %.3f ms (target < 0.3 ms) %s\n", kFrames,
                median, p99, median < 0.3 ? "PASS" : "FAIL");
    ImGui::DestroyContext();
    return median < 0.3 ? 0 : 2;
}
