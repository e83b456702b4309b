// Whole-disk search time over 1 MB (2,048 blocks) of a hard-disk partition: the first partition of
// the six-partition test disk, read through its mounted handler as the program reads it. Measures
// a text and a hex FindAll, a case-folding FindAll, a FindNext that tries every position (no hit),
// and a FindAll over a block snapshot (the find window's road). Target: each under 20 ms.

#include "bench/BenchCommandLine.h"
#include "core/disk/AdfHandler.h"
#include "core/disk/DiskSearcher.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using vsl::core::DiskSearcher;

namespace {

double MedianMs(const std::function<void()>& run, int rounds)
{
    std::vector<double> times;
    for (int i = 0; i < rounds; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv)
{
    if (vsl::bench::PrintUsageIfAsked(argc, argv,
                                      "usage: bench_disk_search\n"
                                      "  Whole-disk search times over 1 MB of a hard-disk partition.\n")) {
        return 0;
    }
    const fs::path gz = fs::path(VSL_TESTDATA_DIR) / "adf" / "a590_WD93028XA_6parts.hdd.gz";
    char folder[] = "/tmp/vsl-bench-search-XXXXXX";
    if (mkdtemp(folder) == nullptr) return 1;
    const fs::path image = fs::path(folder) / "disk.hdd";
    const std::string command = "gzip -dc '" + gz.string() + "' > '" + image.string() + "'";
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "cannot unpack %s\n", gz.c_str());
        return 1;
    }
    vsl::core::AdfHandler handler;
    const bool mounted = handler.Mount(image.string());
    fs::remove_all(folder);
    if (!mounted || !handler.SelectPartition(0)) {
        std::fprintf(stderr, "cannot mount the first partition\n");
        return 1;
    }
    const uint32_t blocks = std::min<uint32_t>(2048, handler.GetTotalBlocks());
    DiskSearcher searcher;
    searcher.SetDiskInfo(blocks, [&handler](uint32_t block) { return handler.ReadBlock(block); });
    std::printf("partition 0: %u blocks, searching the first %u (%.2f MB)\n", handler.GetTotalBlocks(), blocks,
                blocks * 512.0 / (1024 * 1024));

    const std::vector<uint8_t> text = {'n', 'o', ' ', 's', 'u', 'c', 'h', ' ', 't', 'e', 'x', 't'};
    const std::vector<uint8_t> hex = DiskSearcher::ParseHex("44 4F 53 01");
    size_t hits = 0;
    const int rounds = 15;
    struct Row {
        const char* what;
        std::function<void()> run;
    } rows[] = {
        {"FindAll text, case-sensitive",
         [&] { hits = searcher.FindAll(text, true, DiskSearcher::SearchType::Ascii).size(); }},
        {"FindAll text, case-folding",
         [&] { hits = searcher.FindAll(text, false, DiskSearcher::SearchType::Ascii).size(); }},
        {"FindAll hex 44 4F 53 01", [&] { hits = searcher.FindAll(hex, true, DiskSearcher::SearchType::Hex).size(); }},
        {"FindNext, every position",
         [&] {
             uint32_t b = 0;
             uint64_t o = 0;
             hits = searcher.FindNext(text, true, false, 0, 0, b, o) ? 1 : 0;
         }},
        {"Snapshot + FindAll text",
         [&] {
             auto snapshot = std::make_shared<std::vector<std::vector<uint8_t>>>(searcher.SnapshotBlocks());
             DiskSearcher copy;
             copy.SetDiskInfo(blocks, [snapshot](uint32_t block) { return (*snapshot)[block]; });
             hits = copy.FindAll(text, true, DiskSearcher::SearchType::Ascii).size();
         }},
    };
    bool ok = true;
    for (const Row& row : rows) {
        const double ms = MedianMs(row.run, rounds);
        std::printf("%-32s median %7.2f ms  (%zu hits)%s\n", row.what, ms, hits, ms < 20.0 ? "" : "  OVER 20 ms");
        ok = ok && ms < 20.0;
    }
    std::printf("target: each under 20 ms: %s\n", ok ? "met" : "NOT met");
    return ok ? 0 : 2;
}
