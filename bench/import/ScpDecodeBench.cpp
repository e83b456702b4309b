// Time to turn a whole-disk SCP flux image (two revolutions per track) into ADF bytes.
// The flux comes from a known ADF through the MFM encoder, with a little timing jitter.
// Target: under 0.5 s per disk.

#include "bench/BenchCommandLine.h"
#include "core/disk/import/ScpConverter.h"
#include "tests/disk_import/TestImages.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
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

    std::vector<double> seconds;
    bool identical = true;
    for (int i = 0; i < runs; ++i) {
        const auto start = std::chrono::steady_clock::now();
        const auto image = vsl::core::ScpConverter::ConvertToBuffer(scp, nullptr);
        seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        identical = identical && image && *image == adf;
    }
    std::sort(seconds.begin(), seconds.end());
    const double median = seconds[seconds.size() / 2];
    std::printf("scp_to_adf: %.1f MB flux, %d runs, min %.3f s, median %.3f s, target 0.500 s: %s%s\n",
                double(scp.size()) / 1e6, runs, seconds.front(), median, median < 0.5 ? "met" : "MISSED",
                identical ? "" : " (output differs from the source ADF!)");
    return identical ? 0 : 1;
}
