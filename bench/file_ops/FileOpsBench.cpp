// Times copying 500 small files and one 800 KB file from one high-density disk document to another
// through the application (space check, unique names, the copies and the refresh of the destination's
// views), best of several runs. Budget: 200 ms; the program exits with status 1 when the best run is
// over it.
//
// Usage: bench_file_ops

#include "app/Application.h"
#include "app/services/Logger.h"
#include "bench/BenchCommandLine.h"
#include "core/disk/DiskDocument.h"
#include "core/disk/DiskTemplates.h"
#include "core/settings/ProfilePath.h"

#include <fmt/format.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr double kBudgetMs = 200.0;
constexpr int kRuns = 5;
constexpr int kSmallFiles = 500;

std::vector<uint8_t> HdTemplate()
{
    for (const auto& blank : vsl::core::DiskTemplates::Blanks())
        if (blank.highDensity && !blank.ofs) return vsl::core::DiskTemplates::MakeBlank(blank);
    return {};
}

}  // namespace

int main(int argc, char** argv)
{
    if (vsl::bench::PrintUsageIfAsked(argc, argv,
                                      "usage: bench_file_ops\n"
                                      "  Copying 500 small files and one 800 KB file between two disk documents.\n")) {
        return 0;
    }
    const fs::path work = fs::temp_directory_path() / ("vsl_bench_file_ops_" + std::to_string(getpid()));
    fs::create_directories(work / "profile");
    vsl::core::SetProfileFolder(work / "profile");
    vsl::core::Logger::SetEnabled(false);
    vsl::core::Application app;
    const std::vector<uint8_t> blank = HdTemplate();
    double best = 1e9;
    for (int run = 0; run < kRuns; ++run) {
        vsl::core::DiskDocument* source = app.CreateInMemoryDiskDocument(blank, "source.adf");
        vsl::core::DiskDocument* destination = app.CreateInMemoryDiskDocument(blank, "destination.adf");
        if (source == nullptr || destination == nullptr) {
            std::fprintf(stderr, "cannot make the documents\n");
            return 2;
        }
        std::vector<uint32_t> blocks;
        for (int i = 0; i < kSmallFiles; ++i) {
            const std::string name = fmt::format("file{:03}.txt", i);
            source->adf.ImportFile(0, name, std::vector<uint8_t>(100 + (i * 37) % 1500, static_cast<uint8_t>(i)));
            blocks.push_back(source->adf.FindFile(0, name));
        }
        source->adf.ImportFile(0, "big.bin", std::vector<uint8_t>(800 * 1024, 0x5a));
        blocks.push_back(source->adf.FindFile(0, "big.bin"));
        const Clock::time_point start = Clock::now();
        const int copied = app.GetDocumentTransfer().TransferEntries(source->id, blocks, destination, 0, true);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        if (copied != kSmallFiles + 1) {
            std::fprintf(stderr, "copied %d of %d entries\n", copied, kSmallFiles + 1);
            return 2;
        }
        best = std::min(best, ms);
        std::printf("run %d: %.1f ms\n", run + 1, ms);
        app.CloseDocument(source);
        app.CloseDocument(destination);
    }
    fs::remove_all(work);
    std::printf("copy 500 small files + one 800 KB file between HD documents: best %.1f ms (budget %.0f ms)\n", best,
                kBudgetMs);
    return best <= kBudgetMs ? 0 : 1;
}
