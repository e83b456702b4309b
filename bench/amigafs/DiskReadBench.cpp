// Times what a user waits for when a disk opens: a floppy mounted from its bytes, its whole tree walked
// and every file read (warm: many passes in one process, each on bytes just read; cold: the first pass of a fresh
// process, taken in child processes), for the FFS test floppy and for an OFS floppy filled with files
// (made here from the test floppy's files: OFS keeps a header in every data block, which the walk
// checks), and the six-partition hard disk opened from its file with its first partition listed.
// Prints each figure beside its target.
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

void CollectFiles(const vsl::core::AdfHandler& handler, const vsl::core::FileNode& node,
                  std::vector<std::vector<uint8_t>>& files)
{
    for (const auto& child : node.children) {
        if (child.isDirectory) {
            CollectFiles(handler, child, files);
        } else {
            const std::string bytes = handler.ReadFileContent(child.headerBlock);
            if (!bytes.empty()) files.emplace_back(bytes.begin(), bytes.end());
        }
    }
}

// An OFS floppy with the test floppy's files copied into folders until no more fit; empty on failure.
std::vector<uint8_t> FullOfsFloppy(const std::vector<uint8_t>& source)
{
    vsl::core::AdfHandler from;
    if (!from.Mount(source)) return {};
    std::vector<std::vector<uint8_t>> files;
    CollectFiles(from, from.GetFileTree(), files);
    if (files.empty()) return {};
    vsl::core::AdfHandler to;
    if (!to.Mount(std::vector<uint8_t>(901120, 0))) return {};
    to.SetWriteProtected(false);
    if (!to.Format("FullOfs", true)) return {};
    const uint32_t root = to.GetFileTree().headerBlock;
    bool room = true;
    for (int folder = 0; room && folder < 64; ++folder) {
        const std::string name = fmt::format("dir{}", folder);
        if (!to.CreateDirectory(root, name)) break;
        uint32_t dir = 0;
        for (const auto& child : to.GetFileTree().children) {
            if (child.name == name) dir = child.headerBlock;
        }
        for (size_t i = 0; room && i < files.size(); ++i) room = to.ImportFile(dir, fmt::format("file{}", i), files[i]);
    }
    return to.GetImageContent();
}

// Warm passes of one floppy image. An open has just read the image's bytes when it mounts them, so they
// are in the processor's cache: each pass's copy is made just before its clock starts, and is not timed.
// With outOfCache, every copy is made first, so each pass meets bytes long evicted (the memory's
// bandwidth, not the walk, then sets the figure). The bytes read, the median and the best, in milliseconds.
struct WarmFigures {
    size_t bytes = 0;
    double median = 0;
    double best = 0;
};

WarmFigures WarmPasses(const std::vector<uint8_t>& image, int rounds, bool outOfCache = false)
{
    std::vector<std::vector<uint8_t>> copies(outOfCache ? static_cast<size_t>(rounds) : 0, image);
    WarmFigures figures;
    std::vector<double> warm;
    for (int round = 0; round < rounds; ++round) {
        std::vector<uint8_t> copy = outOfCache ? std::move(copies[static_cast<size_t>(round)]) : image;
        vsl::core::AdfHandler handler;
        const auto start = Clock::now();
        figures.bytes = FloppyPass(handler, std::move(copy));
        warm.push_back(Ms(start));
    }
    figures.median = Median(warm);
    figures.best = *std::min_element(warm.begin(), warm.end());
    return figures;
}

// Cold passes in child processes: the median and the best, or a negative median when none ran.
WarmFigures ColdPasses(const std::string& self, const fs::path& image)
{
    std::vector<double> cold;
    for (int i = 0; i < 15; ++i) {
        const double ms = ColdChild(self, image);
        if (ms >= 0) cold.push_back(ms);
    }
    if (cold.empty()) return {0, -1, -1};
    return {0, Median(cold), *std::min_element(cold.begin(), cold.end())};
}

void PrintFloppy(const char* name, const WarmFigures& warm, const WarmFigures& cold, double coldTarget)
{
    fmt::print("{} floppy read warm (mount + tree + {} bytes of files)   median {:7.4f} ms  best {:7.4f} ms  target "
               "0.1 ms: {}\n",
               name, warm.bytes, warm.median, warm.best, Verdict(warm.median, 0.1));
    if (cold.median < 0) {
        fmt::print("{} floppy read cold: the child runs failed\n", name);
        return;
    }
    fmt::print("{} floppy read cold (first pass in a process)              median {:7.4f} ms  best {:7.4f} ms  target "
               "{} ms: {}\n",
               name, cold.median, cold.best, coldTarget, Verdict(cold.median, coldTarget));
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

    // Floppies: the FFS test floppy, then an OFS one full of files, written to a temporary folder so the
    // cold passes can read it.
    const fs::path floppy = adf / "testffs.adf";
    const std::vector<uint8_t> floppyImage = ReadAll(floppy);
    constexpr int kWarmRounds = 200;
    PrintFloppy("FFS", WarmPasses(floppyImage, kWarmRounds), ColdPasses(self, floppy), 2.0);

    std::string pattern = (fs::temp_directory_path() / "vsl_bench_disk_read_XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        std::fprintf(stderr, "cannot create a temporary folder\n");
        return 1;
    }
    const fs::path temp = pattern;
    const std::vector<uint8_t> ofsImage = FullOfsFloppy(floppyImage);
    if (ofsImage.empty()) {
        std::fprintf(stderr, "cannot make the OFS floppy\n");
        return 1;
    }
    const fs::path ofsFloppy = temp / "full_ofs.adf";
    {
        std::ofstream out(ofsFloppy, std::ios::binary);
        out.write(reinterpret_cast<const char*>(ofsImage.data()), static_cast<std::streamsize>(ofsImage.size()));
    }
    PrintFloppy("OFS", WarmPasses(ofsImage, kWarmRounds), ColdPasses(self, ofsFloppy), 1.5);
    const WarmFigures evicted = WarmPasses(ofsImage, kWarmRounds, true);
    fmt::print("OFS floppy read, image out of the processor's cache          median {:7.4f} ms  best {:7.4f} ms  (no "
               "target)\n",
               evicted.median, evicted.best);

    // Hard disk: open the image file, list the first partition.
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
