// Times a whole validation run on each partition of the six-partition hard disk (and on the floppies),
// in-process, the way the validate command runs it. The budget is 100 ms a partition; the program
// exits with status 1 when a partition's best time is over it.
//
// Usage: bench_validation [testdata folder]   (the validator's log lines go to standard output)

#include "bench/BenchCommandLine.h"
#include "core/disk/AdfHandler.h"
#include "core/validation/DiskValidator.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr double kBudgetMs = 100.0;
constexpr int kRuns = 5;

std::vector<uint8_t> ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The hard disk is stored gzipped; unpack it with gzip into a private temporary folder.
std::vector<uint8_t> HardDisk(const fs::path& testdata)
{
    char pattern[] = "/tmp/vsl_bench_validation_XXXXXX";
    const char* dir = ::mkdtemp(pattern);
    if (!dir) return {};
    const fs::path copy = fs::path(dir) / "disk.hdd.gz";
    std::error_code ec;
    fs::copy_file(testdata / "adf" / "a590_WD93028XA_6parts.hdd.gz", copy, ec);
    std::vector<uint8_t> bytes;
    if (!ec) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::execlp("gzip", "gzip", "-d", copy.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        vsl::bench::EndWithBenchmark(pid);
        int status = 0;
        ::waitpid(pid, &status, 0);
        vsl::bench::ForgetChild(pid);
        bytes = ReadAll(fs::path(dir) / "disk.hdd");
    }
    fs::remove_all(dir, ec);
    return bytes;
}

// Best of several runs, in milliseconds.
double TimeValidation(const vsl::core::AdfHandler& handler, size_t& issues)
{
    double best = 1e9;
    for (int i = 0; i < kRuns; ++i) {
        const auto start = Clock::now();
        const vsl::core::ValidationResult result = vsl::core::DiskValidator::Validate(handler);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        best = std::min(best, ms);
        issues = result.issues.size();
    }
    return best;
}

}  // namespace

int main(int argc, char** argv)
{
    if (vsl::bench::PrintUsageIfAsked(
            argc, argv,
            "usage: bench_validation [testdata folder]\n"
            "  A whole validation run on each partition of the six-partition hard disk and on the floppies.\n")) {
        return 0;
    }
    const fs::path testdata = argc > 1 ? fs::path(argv[1]) : fs::path(VSL_TESTDATA_DIR);
    std::vector<std::string> report;
    bool overBudget = false;

    vsl::core::AdfHandler disk;
    if (!disk.Mount(HardDisk(testdata))) {
        std::fprintf(stderr, "bench_validation: cannot read the hard-disk image under %s\n", testdata.c_str());
        return 2;
    }
    const auto parts = disk.GetPartitions();
    for (size_t i = 0; i < parts.size(); ++i) {
        if (!disk.SelectPartition(static_cast<int>(i))) continue;
        size_t issues = 0;
        const double ms = TimeValidation(disk, issues);
        overBudget = overBudget || ms > kBudgetMs;
        char line[160];
        std::snprintf(line, sizeof line, "partition %zu (%s, %u blocks): %.2f ms, %zu findings%s", i,
                      parts[i].dosType.c_str(), disk.GetTotalBlocks(), ms, issues,
                      ms > kBudgetMs ? "  OVER BUDGET" : "");
        report.push_back(line);
    }
    for (const char* name : {"testofs.adf", "testffs.adf", "testhd.adf"}) {
        vsl::core::AdfHandler floppy;
        if (!floppy.Mount(ReadAll(testdata / "adf" / name))) continue;
        size_t issues = 0;
        const double ms = TimeValidation(floppy, issues);
        char line[160];
        std::snprintf(line, sizeof line, "%s (%u blocks): %.2f ms, %zu findings", name, floppy.GetTotalBlocks(), ms,
                      issues);
        report.push_back(line);
    }
    std::fflush(stdout);
    std::fprintf(stderr, "\nValidation, best of %d runs (budget %.0f ms a partition):\n", kRuns, kBudgetMs);
    for (const auto& line : report) std::fprintf(stderr, "  %s\n", line.c_str());
    return overBudget ? 1 : 0;
}
