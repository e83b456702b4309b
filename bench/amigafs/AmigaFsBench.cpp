// Times mounting an image, walking its whole tree and reading every file, in-process, beside the time
// Debian's unadf takes to list the same image (`unadf -r -l`, a whole process). The hard disk is timed
// over all six partitions; unadf cannot read its RDB, so it lists each partition cut out as a hardfile.
//
// Usage: bench_amigafs [testdata folder]

#include "app/services/Logger.h"
#include "bench/BenchCommandLine.h"
#include "core/disk/AdfHandler.h"

#include <fmt/format.h>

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

std::vector<uint8_t> ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Runs a program with its output discarded; the exit status, or -1.
int Run(const std::vector<std::string>& args, const fs::path& stdoutFile = "/dev/null")
{
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        FILE* out = std::freopen(stdoutFile.c_str(), "w", stdout);
        FILE* err = std::freopen("/dev/null", "w", stderr);
        (void)out;
        (void)err;
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    vsl::bench::EndWithBenchmark(pid);
    int status = 0;
    waitpid(pid, &status, 0);
    vsl::bench::ForgetChild(pid);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

size_t WalkAndRead(const vsl::core::AdfHandler& handler, const vsl::core::FileNode& node)
{
    size_t bytes = 0;
    for (const auto& child : node.children) {
        if (child.isDirectory)
            bytes += WalkAndRead(handler, child);
        else
            bytes += handler.ReadFileContent(child.headerBlock).size();
    }
    return bytes;
}

// One full pass: mount, then for every partition (or the one volume) walk and read everything.
size_t OnePass(std::vector<uint8_t> image)
{
    vsl::core::AdfHandler handler;
    handler.Mount(std::move(image));
    size_t bytes = WalkAndRead(handler, handler.GetFileTree());
    const auto parts = handler.GetPartitions();
    for (size_t i = 1; i < parts.size(); ++i) {
        if (handler.SelectPartition(static_cast<int>(i))) bytes += WalkAndRead(handler, handler.GetFileTree());
    }
    return bytes;
}

// The image arrives as bytes (as every importer hands it over); the copies are made before the clock
// starts, so the figure is the mount, the walk and the reads.
double MeasureOurs(const std::vector<uint8_t>& image, size_t& bytes)
{
    constexpr int kRounds = 10;
    std::vector<std::vector<uint8_t>> copies(kRounds + 1, image);
    OnePass(std::move(copies[kRounds]));
    const auto start = Clock::now();
    for (int i = 0; i < kRounds; ++i) bytes = OnePass(std::move(copies[static_cast<size_t>(i)]));
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kRounds;
}

double MeasureUnadf(const std::vector<fs::path>& images)
{
    constexpr int kRounds = 10;
    const auto start = Clock::now();
    for (int i = 0; i < kRounds; ++i) {
        for (const auto& image : images) Run({"unadf", "-r", "-l", image.string()});
    }
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / kRounds;
}

void Report(const std::string& name, double ours, double unadf, size_t bytes)
{
    fmt::print("{:<34} ours {:8.3f} ms ({} bytes read)   unadf -r -l {:8.3f} ms   ratio {:6.1f}x {}\n", name, ours,
               bytes, unadf, unadf / ours, unadf / ours >= 10.0 ? "ok" : "BELOW TARGET");
}

}  // namespace

int main(int argc, char** argv)
{
    if (vsl::bench::PrintUsageIfAsked(argc, argv,
                                      "usage: bench_amigafs [testdata folder]\n"
                                      "  Mounting, walking and reading whole images, beside unadf listing them.\n")) {
        return 0;
    }
    // The mount messages would drown the figures.
    vsl::core::Logger::SetCallback({});
    const fs::path testdata = argc > 1 ? fs::path(argv[1]) : fs::path(VSL_TESTDATA_DIR);
    const fs::path adf = testdata / "adf";
    const bool haveUnadf = Run({"sh", "-c", "command -v unadf"}) == 0;

    std::string pattern = (fs::temp_directory_path() / "vsl_bench_amigafs_XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    const fs::path temp = pattern;

    const fs::path floppy = adf / "testffs.adf";
    const std::vector<uint8_t> floppyImage = ReadAll(floppy);
    size_t bytes = 0;
    const double oursFloppy = MeasureOurs(floppyImage, bytes);
    Report("testffs.adf", oursFloppy, haveUnadf ? MeasureUnadf({floppy}) : 0.0, bytes);

    const fs::path disk = temp / "disk.hdd";
    Run({"gzip", "-dc", (adf / "a590_WD93028XA_6parts.hdd.gz").string()}, disk);
    const std::vector<uint8_t> diskImage = ReadAll(disk);
    const double oursDisk = MeasureOurs(diskImage, bytes);
    std::vector<fs::path> slices;
    {
        vsl::core::AdfHandler handler;
        handler.Mount(std::vector<uint8_t>(diskImage));
        for (const auto& p : handler.GetPartitions()) {
            const fs::path slice = temp / fmt::format("part{}.hdf", p.index);
            std::ofstream out(slice, std::ios::binary);
            out.write(reinterpret_cast<const char*>(diskImage.data()) + int64_t{p.firstBlock} * 512,
                      (int64_t{p.lastBlock} - p.firstBlock + 1) * 512);
            slices.push_back(slice);
        }
    }
    Report("a590 hard disk, six partitions", oursDisk, haveUnadf ? MeasureUnadf(slices) : 0.0, bytes);
    std::error_code ec;
    fs::remove_all(temp, ec);
    if (!haveUnadf) fmt::print("unadf is not installed; its column is 0\n");
    return 0;
}
