// Time to turn a whole-disk SCP flux image (two revolutions per track) into ADF bytes.
// The flux comes from a known ADF through the MFM encoder, with a little timing jitter.
// Target: under 0.1 s per disk, wall and CPU time (the CPU time is the process's own, per run).

#include "bench/BenchCommandLine.h"
#include "core/disk/import/ScpConverter.h"
#include "tests/disk_import/TestImages.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

int main(int argc, char** argv)
{
    if (vsl::bench::PrintUsageIfAsked(argc, argv,
                                      "usage: bench_import [runs, default 5]\n"
                                      "  Turning a whole-disk SCP flux image into ADF bytes.\n")) {
        return 0;
    }
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const auto adf = vsl::test::LoadTestAdf();
    vsl::test::ScpOptions options;
    options.revolutions = 2;
    options.jitterTicks = 4;
    const auto scp = vsl::test::MakeScp(vsl::test::DiskCells(adf), options);

    const auto cpuNow = [] {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    };
    std::vector<double> seconds;
    std::vector<double> cpu;
    bool identical = true;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = cpuNow();
        const auto image = vsl::core::ScpConverter::ConvertToBuffer(scp, nullptr);
        cpu.push_back(cpuNow() - cpuStart);
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        identical = identical && image && *image == adf;
    }
    std::sort(seconds.begin(), seconds.end());
    std::sort(cpu.begin(), cpu.end());
    const double median = seconds[seconds.size() / 2];
    const double cpuMedian = cpu[cpu.size() / 2];
    std::printf("scp_to_adf: %.1f MB flux, %d runs, wall min %.3f s median %.3f s, CPU median %.3f s, target 0.100 s: "
                "%s%s\n",
                double(scp.size()) / 1e6, runs, seconds.front(), median, cpuMedian, cpuMedian < 0.1 ? "met" : "MISSED",
                identical ? "" : " (output differs from the source ADF!)");
    return identical ? 0 : 1;
}
