// Times the open road of a document from the request to its first drawn file list (a 3,520-block
// HD floppy and the six-partition hard disk), and one frame of an idle file list of 2,000 entries.
// Budgets: 50 ms an open, 1 ms a frame; the program exits with status 1 when a best time is over.
//
// Usage: bench_documents [testdata folder]

#include "app/Application.h"
#include "app/services/Logger.h"
#include "bench/BenchCommandLine.h"
#include "core/disk/DiskDocument.h"
#include "core/settings/ProfilePath.h"
#include "tests/shell/HeadlessImGui.h"
#include "ui/disk/FileListView.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr double kOpenBudgetMs = 50.0;
constexpr double kFrameBudgetMs = 1.0;
constexpr int kRuns = 5;

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

void DrawList(vsl::test::HeadlessImGui& imgui, vsl::core::Application& app, vsl::core::DiskDocument& document)
{
    imgui.Frame([&] {
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(1200, 700));
        app.FileListOf(document.id)->Draw(document.adf.GetDiskInfo(), false, 1.0f);
    });
}

}  // namespace

int main(int argc, char** argv)
{
    if (vsl::bench::PrintUsageIfAsked(
            argc, argv,
            "usage: bench_documents [testdata folder]\n"
            "  Opening documents up to their first drawn file list, and an idle file list's frame.\n")) {
        return 0;
    }
    const fs::path data = argc > 1 ? fs::path(argv[1]) : fs::path(VSL_TESTDATA_DIR);
    const fs::path work = fs::temp_directory_path() / ("vsl_bench_documents_" + std::to_string(getpid()));
    fs::create_directories(work / "profile");
    vsl::core::SetProfileFolder(work / "profile");
    const fs::path hdf = work / "hd6.hdf";
    const std::string gunzip =
        "gzip -dc '" + (data / "adf" / "a590_WD93028XA_6parts.hdd.gz").string() + "' > '" + hdf.string() + "'";
    if (std::system(gunzip.c_str()) != 0) {
        std::fprintf(stderr, "cannot unpack the hard-disk image\n");
        return 2;
    }
    vsl::test::HeadlessImGui imgui;
    bool over = false;
    {
        vsl::core::Application app;
        vsl::core::Logger::SetCallback([](vsl::core::LogLevel, const std::string&) {});
        for (const fs::path& image : {data / "adf" / "testhd.adf", hdf}) {
            double best = 1e9;
            for (int run = 0; run < kRuns; ++run) {
                const auto start = Clock::now();
                if (!app.LoadAdf(image.string())) {
                    std::fprintf(stderr, "cannot open %s\n", image.string().c_str());
                    return 2;
                }
                DrawList(imgui, app, *app.GetActiveDocument());
                best = std::min(best, Ms(Clock::now() - start));
                app.ProcessPendingCloses();
            }
            std::printf("open to first drawn list  %-14s best %7.2f ms (budget %.0f ms)\n",
                        image.filename().string().c_str(), best, kOpenBudgetMs);
            over = over || best > kOpenBudgetMs;
        }

        // An idle list of 2,000 entries: every frame after the first.
        vsl::core::DiskDocument& document = *app.GetActiveDocument();
        vsl::core::FileNode root;
        root.name = "Root";
        for (uint32_t i = 0; i < 2000; ++i) {
            vsl::core::FileNode file;
            file.name = "file" + std::to_string(i);
            file.headerBlock = 100 + i;
            file.size = i * 13;
            root.children.push_back(file);
        }
        app.FileListOf(document.id)->SetRoot(root);
        DrawList(imgui, app, document);
        double best = 1e9;
        for (int frame = 0; frame < 200; ++frame) {
            const auto start = Clock::now();
            DrawList(imgui, app, document);
            best = std::min(best, Ms(Clock::now() - start));
        }
        std::printf("idle frame, 2000 entries                 best %7.3f ms (budget %.0f ms)\n", best, kFrameBudgetMs);
        over = over || best > kFrameBudgetMs;
        vsl::core::Logger::SetCallback({});
    }
    vsl::core::SetProfileFolder({});
    fs::remove_all(work);
    return over ? 1 : 0;
}
