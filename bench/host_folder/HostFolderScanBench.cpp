// Lists a folder of 10,000 files (100 folders of 100) and reports the scan time (target: under
// 100 ms) and the longest time the UI thread spends in one refresh call while scans run beside it.

#include "bench/BenchCommandLine.h"
#include "core/disk/HostDirectoryDocument.h"

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

static double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

int main(int argc, char** argv)
{
    if (vsl::bench::PrintUsageIfAsked(
            argc, argv,
            "usage: bench_host_folder\n"
            "  Listing a folder of 10,000 files, and the UI thread's longest refresh beside the scans.\n")) {
        return 0;
    }
    std::string pattern = (fs::temp_directory_path() / "vsl-scanbench-XXXXXX").string();
    if (!mkdtemp(pattern.data())) return 1;
    const fs::path root = pattern;
    for (int d = 0; d < 100; ++d) {
        const fs::path folder = root / ("folder" + std::to_string(d));
        fs::create_directory(folder);
        for (int f = 0; f < 100; ++f) std::ofstream(folder / ("file" + std::to_string(f) + ".bin")) << "data " << f;
    }

    std::vector<double> times;
    size_t entries = 0;
    for (int run = 0; run < 15; ++run) {
        const auto start = Clock::now();
        const auto scan = vsl::core::HostDirectoryDocument::ScanDirectory(root, static_cast<uint64_t>(run));
        times.push_back(Ms(Clock::now() - start));
        entries = scan.entries.size();
    }
    std::sort(times.begin(), times.end());
    std::printf("scan of %zu entries: best %.1f ms, median %.1f ms, worst %.1f ms (target < 100 ms)\n", entries,
                times.front(), times[times.size() / 2], times.back());

    vsl::core::HostDirectoryDocument document;
    std::string error;
    if (!document.Open(root, true, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    double longestCall = 0;
    int applied = 0;
    const auto end = Clock::now() + std::chrono::seconds(2);
    for (int frame = 0; Clock::now() < end; ++frame) {
        const auto start = Clock::now();
        if (frame % 5 == 0) document.RequestRefresh();
        applied += document.ApplyPendingRefresh();
        longestCall = std::max(longestCall, Ms(Clock::now() - start));
        std::this_thread::sleep_for(std::chrono::milliseconds(16));
    }
    std::printf("periodic refresh: %d listings installed, longest UI-thread call %.2f ms\n", applied, longestCall);
    fs::remove_all(root);
    return 0;
}
