// What a background memory search costs the frames the user sees: the built-in core boots AROS, then
// frames run on this thread as the program's UI thread runs them, first alone, then while searches of
// the machine's memory (its RAM and ROM, topped up with a made-up region when under 2 MiB) run one
// after the other on a worker thread, as Advanced Find runs them on the task queue. Each search starts
// with the copy of memory the UI thread makes (MemorySearchJob::Prepare) inside a frame, so that copy
// is counted in its frame; its buffers are made on a worker beforehand and kept, as the find window
// keeps them. Target: every frame's search share (its CPU time beyond the plain frames'
// median) under 5 ms. Figures are milliseconds per frame, wall clock and this thread's CPU time.
//
//   bench_memory_search [frames]     (default 500 per case)

#include "app/services/Logger.h"
#include "bench/BenchCommandLine.h"
#include "bench/BuiltInAros.h"
#include "core/debug/MemorySearchJob.h"
#include "core/debug/MemorySearcher.h"
#include "emulator/AmigaEmulator.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <thread>
#include <vector>

namespace {

constexpr const char* kUsage =
    "usage: bench_memory_search [frames]\n"
    "Wall and CPU time per emulated AROS frame, alone and while searches of the machine's memory (2 MiB\n"
    "or more: text, case folded, and module images) run back to back on a worker thread; the memory\n"
    "copy each search starts with is made inside a frame, into buffers made ahead on a worker.\n"
    "frames: per case, default 500. Target: no frame's CPU time more than 5 ms above the plain median.\n";
constexpr uint32_t kSearchBytes = 2u << 20;
constexpr double kTargetMs = 5.0;

double NowMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// This thread's CPU time: what a frame costs apart from waiting for a core on a busy machine.
double ThreadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

struct Figures {
    double median = 0, p99 = 0, max = 0;
};

Figures Summarise(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times[times.size() * 99 / 100], times.back()};
}

}  // namespace

int main(int argc, char** argv)
{
    if (vsl::bench::PrintUsageIfAsked(argc, argv, kUsage)) return 0;
    const int frames = argc > 1 ? std::max(20, std::atoi(argv[1])) : 500;
    vsl::core::Logger::SetEnabled(false);

    vsl::AmigaEmulator emulator;
    if (!vsl::bench::BootBuiltInAros(emulator, VSL_PROGRAM_DIR, "bench_memory_search")) return 1;

    // The machine's memory as the program's searcher sees it, topped up to 2 MiB.
    std::vector<vsl::core::MemorySearcher::Region> regions;
    uint64_t machineBytes = 0;
    uint32_t top = 0;
    for (const vsl::AmigaEmulator::MemoryRegion& region : emulator.GetMemoryRegions()) {
        if (region.host == nullptr || region.size == 0) continue;
        regions.push_back({region.host, region.base, region.size, region.name});
        machineBytes += region.size;
        top = std::max(top, region.base + region.size);
    }
    std::vector<uint8_t> padding;
    if (machineBytes < kSearchBytes) {
        padding.resize(kSearchBytes - machineBytes);
        uint32_t seed = 12345;
        for (uint8_t& byte : padding) {
            seed = seed * 1103515245u + 12345u;
            byte = uint8_t(seed >> 24);
        }
        regions.push_back({padding.data(), std::max<uint32_t>(top, 0x01000000), uint32_t(padding.size()), "padding"});
    }
    vsl::core::MemorySearcher searcher;
    searcher.SetRegions(regions);
    std::printf("searched: %llu bytes of machine memory + %zu made-up = %u bytes\n",
                static_cast<unsigned long long>(machineBytes), padding.size(), uint32_t(machineBytes + padding.size()));

    std::vector<double> plain, plainCpu;
    for (int i = 0; i < frames; ++i) {
        const double start = NowMs();
        const double cpuStart = ThreadCpuMs();
        emulator.StepOneFrame(false);
        plain.push_back(NowMs() - start);
        plainCpu.push_back(ThreadCpuMs() - cpuStart);
    }

    struct Search {
        const char* text;
        bool caseSensitive;
        vsl::core::DiskSearcher::SearchType type;
    };
    const Search searches[] = {{"exec.library", true, vsl::core::DiskSearcher::SearchType::Ascii},
                               {"aros", false, vsl::core::DiskSearcher::SearchType::Ascii},
                               {"", false, vsl::core::DiskSearcher::SearchType::ModFile}};
    std::vector<double> busy, busyCpu, prepare, prepareCpu, searchTimes;
    // Made on a worker before the first search and reused from search to search, as the find window
    // does.
    vsl::core::MemorySearchJob::Buffers buffers;
    std::vector<uint32_t> sizes;
    for (const vsl::core::MemorySearcher::Region& region : regions) sizes.push_back(region.size);
    std::thread([&buffers, &sizes] { buffers = vsl::core::MemorySearchJob::Reserve(sizes); }).join();
    std::atomic<bool> running{false};
    std::thread worker;
    size_t started = 0, hits = 0;
    double searchStart = 0;
    for (int i = 0; i < frames; ++i) {
        const double start = NowMs();
        const double cpuStart = ThreadCpuMs();
        if (!running.load()) {
            if (worker.joinable()) {
                worker.join();
                searchTimes.push_back(NowMs() - searchStart);
            }
            const Search& s = searches[started++ % std::size(searches)];
            const double copyStart = NowMs();
            const double copyCpuStart = ThreadCpuMs();
            vsl::core::MemorySearchJob::Work work = vsl::core::MemorySearchJob::Prepare(
                searcher, std::vector<uint8_t>(s.text, s.text + std::strlen(s.text)), s.caseSensitive, s.type,
                &buffers);
            prepare.push_back(NowMs() - copyStart);
            prepareCpu.push_back(ThreadCpuMs() - copyCpuStart);
            running = true;
            searchStart = NowMs();
            worker = std::thread([&running, &hits, work = std::move(work)] {
                hits += work ? work().size() : 0;
                running = false;
            });
        }
        emulator.StepOneFrame(false);
        busy.push_back(NowMs() - start);
        busyCpu.push_back(ThreadCpuMs() - cpuStart);
    }
    if (worker.joinable()) worker.join();

    const Figures alone = Summarise(plain);
    const Figures during = Summarise(busy);
    const Figures copies = Summarise(prepare);
    const auto row = [](const char* name, const Figures& f) {
        std::printf("%-28s%8.3f %8.3f %8.3f\n", name, f.median, f.p99, f.max);
    };
    std::printf("case                          median      p99      max  (ms per frame)\n");
    row("frames alone, wall", alone);
    row("frames alone, CPU", Summarise(plainCpu));
    row("frames while searching, wall", during);
    row("frames while searching, CPU", Summarise(busyCpu));
    row("memory copy in its frame, wall", copies);
    row("memory copy in its frame, CPU", Summarise(prepareCpu));
    std::printf("first copy                  %8.3f ms wall, %.3f ms CPU\n", prepare.front(), prepareCpu.front());
    if (!searchTimes.empty()) {
        const Figures whole = Summarise(searchTimes);
        std::printf("one search on the worker    %8.3f %8.3f %8.3f  (%zu searches, %zu hits)\n", whole.median,
                    whole.p99, whole.max, searchTimes.size(), hits);
    }
    // CPU time, so that a busy machine's waits for a core do not count against the search.
    const double share = Summarise(busyCpu).max - Summarise(plainCpu).median;
    std::printf("slowest frame's search share %7.3f ms CPU (target under %.0f ms): %s\n", share, kTargetMs,
                share < kTargetMs ? "met" : "MISSED");
    return 0;
}
