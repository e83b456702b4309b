// Times what a user waits for when a disk opens: a floppy mounted from its bytes, its whole tree walked
// and every file read (warm: best of many passes in one process; cold: the first pass of a fresh
// process, taken in child processes), and the six-partition hard disk opened from its file with its
// first partition listed. Prints each figure beside its target.
//
// Usage: bench_disk_read [testdata folder]
//        bench_disk_read --cold-floppy <image>   (one cold pass; prints milliseconds; used by the bench)

#include "app/services/Logger.h"
#include "core/disk/AdfHandler.h"

#include <fmt/format.h>

#include <algorithm>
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

double Ms(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

std::vector<uint8_t> ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

size_t WalkAndRead(const vsl::core::AdfHandler& handler, const vsl::core::FileNode& node)
{
    size_t bytes = 0;
    for (const auto& child : node.children) {
        bytes += child.isDirectory ? WalkAndRead(handler, child) : handler.ReadFileContent(child.headerBlock).size();
    }
    return bytes;
}

// Mount, tree, every file's bytes. The handler is the caller's, so closing the disk is not timed.
size_t FloppyPass(vsl::core::AdfHandler& handler, std::vector<uint8_t> image)
{
    handler.Mount(std::move(image));
    return WalkAndRead(handler, handler.GetFileTree());
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs this program again for one cold pass; its printed milliseconds, or -1.
double ColdChild(const std::string& self, const fs::path& image)
{
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return -1;
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        execl(self.c_str(), self.c_str(), "--cold-floppy", image.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(pipeFds[1]);
    std::string out;
    char buffer[256];
    ssize_t n = 0;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) out.append(buffer, static_cast<size_t>(n));
    close(pipeFds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? std::atof(out.c_str()) : -1;
}

const char* Verdict(double value, double target)
{
    return value <= target ? "met" : "MISSED";
}

}  // namespace

int main(int argc, char** argv)
{
    // The mount messages would drown the figures (and cost more than the work).
    vsl::core::Logger::SetEnabled(false);
    if (argc == 3 && std::string(argv[1]) == "--cold-floppy") {
        std::vector<uint8_t> image = ReadAll(argv[2]);
        vsl::core::AdfHandler handler;
        const auto start = Clock::now();
        const size_t bytes = FloppyPass(handler, std::move(image));
        const double ms = Ms(start);
        std::printf("%.4f %zu\n", ms, bytes);
        return bytes != 0 ? 0 : 1;
    }
    const fs::path testdata = argc > 1 ? fs::path(argv[1]) : fs::path(VSL_TESTDATA_DIR);
    const fs::path adf = testdata / "adf";
    const std::string self = fs::read_symlink("/proc/self/exe").string();

    // Floppy, warm: the image copies are made before the clock starts.
    const fs::path floppy = adf / "testffs.adf";
    const std::vector<uint8_t> floppyImage = ReadAll(floppy);
    constexpr int kWarmRounds = 200;
    std::vector<std::vector<uint8_t>> copies(kWarmRounds, floppyImage);
    size_t bytes = 0;
    std::vector<double> warm;
    for (auto& copy : copies) {
        vsl::core::AdfHandler handler;
        const auto start = Clock::now();
        bytes = FloppyPass(handler, std::move(copy));
        warm.push_back(Ms(start));
    }
    fmt::print("floppy read warm (mount + tree + {} bytes of files)   median {:7.4f} ms  best {:7.4f} ms  target "
               "0.1 ms: {}\n",
               bytes, Median(warm), *std::min_element(warm.begin(), warm.end()), Verdict(Median(warm), 0.1));

    std::vector<double> cold;
    for (int i = 0; i < 15; ++i) {
        const double ms = ColdChild(self, floppy);
        if (ms >= 0) cold.push_back(ms);
    }
    if (cold.empty()) {
        fmt::print("floppy read cold: the child runs failed\n");
    } else {
        fmt::print("floppy read cold (first pass in a process)              median {:7.4f} ms  best {:7.4f} ms  target "
                   "2 ms: {}\n",
                   Median(cold), *std::min_element(cold.begin(), cold.end()), Verdict(Median(cold), 2.0));
    }

    // Hard disk: open the image file, list the first partition.
    std::string pattern = (fs::temp_directory_path() / "vsl_bench_disk_read_XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    const fs::path temp = pattern;
    const fs::path disk = temp / "disk.hdd";
    const std::string gunzip =
        fmt::format("gzip -dc '{}' > '{}'", (adf / "a590_WD93028XA_6parts.hdd.gz").string(), disk.string());
    if (std::system(gunzip.c_str()) != 0) {
        std::fprintf(stderr, "cannot unpack the hard-disk image\n");
        return 1;
    }
    std::vector<double> open;
    size_t entries = 0;
    for (int i = 0; i < 30; ++i) {
        const auto start = Clock::now();
        vsl::core::AdfHandler handler;
        if (!handler.Mount(disk.string())) {
            std::fprintf(stderr, "the hard-disk image does not mount\n");
            return 1;
        }
        entries = handler.GetFileTree().children.size();
        open.push_back(Ms(start));
    }
    fmt::print("hard disk open + list first partition ({} entries, {:.1f} MB) median {:7.3f} ms  best {:7.3f} ms  "
               "target 5 ms: {}\n",
               entries, static_cast<double>(fs::file_size(disk)) / 1e6, Median(open),
               *std::min_element(open.begin(), open.end()), Verdict(Median(open), 5.0));
    std::error_code ec;
    fs::remove_all(temp, ec);
    return 0;
}
