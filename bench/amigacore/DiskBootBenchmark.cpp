// How fast the built-in core boots AROS from a disk in DF0, headless on one host core: the frames per
// second until the picture AROS settles on is up (against real time, 49.92 frames a second), and the
// emulated seconds that takes. The disks: a floppy made by our own file-system library with the
// standard boot block (AROS opens its shell), and the test data's g1a30c.adf with 1.5 MiB of slow
// RAM (its startup-sequence starts the Workbench: the desktop with the disk's icon).
// With --peer, Debian's fs-uae boots the same disks (bench/amigacore/peer_boot_seconds.sh) and its
// time is printed beside ours: in real time beside the run that looks at every picture, and in its warp
// mode (no frame limit) beside the run that looks at one in 25, with how many times faster ours was.
// Those screenshots take the whole screen, fs-uae's own notices and start-up included, so a last
// section measures fs-uae again on the emulated screen alone (bench/amigacore/peer_boot_span.sh):
// its speed is its real-time span over its warp span, from the first emulated picture to the picture
// the boot settles on, set beside our every-frame and one-in-25 speeds; its start-up is a line of its
// own. That whole-screen time of fs-uae is mostly how long its notices stay up, and is marked so; the
// crop-and-span figure is the one our speed is set against. The processes of the peer run on the cores
// the benchmark was given (its own affinity, as from taskset), never on more.
// Last, the same figure read finely and in pairs: each of the N pairs boots ours once (every frame
// composed) and fs-uae once in real time and once in warp, its spans read by bench_peer_look (the crop
// read from the X server every millisecond or two, each change stamped to the millisecond; the watch ends
// 20 s of real time, or 5 s in warp, after the last change), and the ratio of each pair is printed as
// min/median/max over the pairs, with the spans' spreads beside; the sections before stay as they were.
// The fine pairs give the verdict: their median at the model's target, and no pair under its floor where
// it has one; the section on fs-uae's single spans prints its ratios beside, marked as such readings.
// Beside our every-frame boots (in the first section and in the pairs) a line gives the same speed by
// the thread's own CPU time, with the involuntary context switches and minor page faults within the
// timed spans: on a loaded host a wall-clock speed well under the CPU-time one, switches beside it, is
// other processes taking the cores given (a pair's boot of ours that read a fifth slower than the first
// section's did so with the thread switched out), not the machine's own work. Then the pairs by CPU time
// on both sides: fs-uae's warp swings on a loaded host (its emulation thread shares the cores given with
// its own GL rendering threads, its input thread, the X server, the looks and other processes, and waits
// for a core much of its span), so the looker also reads its emulation thread's CPU time and run-queue
// wait and its process's CPU time from /proc, and fs-uae's speed is its real-time span over that CPU time
// of the warp span; the ratio to ours by our thread's CPU time has a verdict of its own, beside the fine
// pairs' (which stays the benchmark's). Each disk's pairs end with the host's load averages before and
// after them.
//   bench_amiga_disk [--peer] [--model NAME] [--runs N] [rom folder]
//     rom folder: default the emulation folder beside this program
//     --model: the machine by the program's model names (A500, A1200, ...; default A500), fs-uae
//       booting its own counterpart with the same memory
//     --runs: each of our boots is timed N times (default 5): the first run's line as before, with the
//       fastest, the median and the slowest of the N beside it; the peer section sets the median
//       beside fs-uae as well as the first run
//
// "Up" is the first frame whose picture equals the one the machine shows after a minute of emulated
// time (3000 frames), measured the same way on fs-uae from screenshots every half second. Each disk
// is booted twice: with every frame's picture composed and looked at, and with only every 25th
// frame's looked at (the machine composes a picture only when it is asked for), "up" then being
// found among those.

#include "amigacore/Machine.h"
#include "bench/BenchCommandLine.h"
#include "bench/OurBootableDisk.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace {

using vsl::builtin::Machine;
namespace fs = std::filesystem;

constexpr int kFrames = 3000;
constexpr int kLookEvery = 25;

std::vector<uint8_t> ReadFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

uint64_t PictureHash(const uint32_t* pixels)
{
    uint64_t hash = 1469598103934665603ull;
    for (int i = 0; i < Machine::kPictureWidth * Machine::kPictureHeight; ++i) {
        hash ^= pixels[i] & 0xFFFFFF;
        hash *= 1099511628211ull;
    }
    return hash;
}

struct Disk {
    const char* name;
    fs::path path;
    uint32_t slowKilobytes;
};

// A machine by the program's model name, and fs-uae's counterpart with the same memory. The A500 takes
// each disk's slow RAM; the others have the memory of the program's presets.
struct Model {
    const char* name;
    const char* peer;
    vsl::builtin::Chipset chipset;
    int chipKilobytes;
    int slowKilobytes;  // -1: the disk's
    int fastKilobytes;
    double peerTarget;  // the times fs-uae's warp speed ours should reach with every frame composed
    double pairFloor;   // no fine pair may read below this (0: no floor)
    // The A4000s' processor (their fast RAM is on the motherboard); the 68000: the chipset's own.
    vsl::builtin::M68000Model cpu = vsl::builtin::M68000Model::MC68000;
};

constexpr Model kModels[] = {
    {"A500", "A500", vsl::builtin::Chipset::Ocs, 512, -1, 0, 12.0, 10.0},
    {"A500PLUS", "A500+", vsl::builtin::Chipset::Ecs, 1024, 0, 0, 6.0, 0},
    {"A600", "A600", vsl::builtin::Chipset::Ecs, 2048, 0, 8192, 6.0, 0},
    {"A2000", "A500+", vsl::builtin::Chipset::Ecs, 1024, 0, 0, 6.0, 0},
    {"A1200OG", "A1200", vsl::builtin::Chipset::Aga, 2048, 0, 0, 16.0, 0},
    {"A1200", "A1200", vsl::builtin::Chipset::Aga, 2048, 0, 8192, 16.0, 0},
    {"A4030", "A4000", vsl::builtin::Chipset::Aga, 2048, 0, 8192, 8.0, 0, vsl::builtin::M68000Model::MC68030},
    {"A4040", "A4000/040", vsl::builtin::Chipset::Aga, 2048, 0, 8192, 8.0, 0, vsl::builtin::M68000Model::MC68040},
};

const Model* FindModel(const char* name)
{
    for (const Model& model : kModels) {
        if (std::strcmp(model.name, name) == 0) return &model;
    }
    return nullptr;
}

uint32_t SlowKilobytes(const Model& model, const Disk& disk)
{
    return model.slowKilobytes < 0 ? disk.slowKilobytes : static_cast<uint32_t>(model.slowKilobytes);
}

// The fastest, the median and the slowest of a set of figures.
struct Spread {
    double min = 0, median = 0, max = 0;
};

Spread SpreadOf(std::vector<double> values)
{
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {values.front(), median, values.back()};
}

// The thread's CPU seconds, involuntary context switches and minor page faults (so far, or within a span).
struct ThreadUse {
    double cpuSeconds = 0;
    long involuntary = 0;
    long faults = 0;
};

struct Result {
    int upFrame = -1;
    double secondsToUp = 0;  // wall-clock seconds the machine took to get there
    // What the thread used over the same span, and what the host did to it meanwhile: the times it was
    // taken off its core for another process (involuntary switches) and the pages it touched for the
    // first time (minor faults).
    ThreadUse usedToUp;
};

// The thread's use so far.
ThreadUse ThreadUseNow()
{
    ThreadUse use;
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    use.cpuSeconds = static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    use.involuntary = usage.ru_nivcsw;
    use.faults = usage.ru_minflt;
    return use;
}

// lookEvery: the frames whose picture is looked at (composed): 1 is every frame; with more, the
// machine runs the frames between unwatched, and "up" is found among the frames looked at.
Result Boot(const fs::path& roms, const Model& model, const Disk& disk, int lookEvery)
{
    vsl::builtin::MachineConfig config;
    config.kickstart = ReadFile(roms / "aros-amiga-m68k-rom.bin");
    config.extended = ReadFile(roms / "aros-amiga-m68k-ext.bin");
    config.chipset = model.chipset;
    config.chipBytes = static_cast<uint32_t>(model.chipKilobytes) * 1024;
    config.slowBytes = SlowKilobytes(model, disk) * 1024;
    config.fastBytes = static_cast<uint32_t>(model.fastKilobytes) * 1024;
    config.cpu = model.cpu;
    config.a4000 = model.cpu != vsl::builtin::M68000Model::MC68000;
    auto shadow = std::make_unique<vsl::builtin::CustomStorageEntry[]>(vsl::builtin::kCustomRegisterCount);
    Machine machine(config, shadow.get());
    std::string error;
    if (!machine.Drive(0).Insert(ReadFile(disk.path), false, error)) {
        std::fprintf(stderr, "bench_amiga_disk: %s\n", error.c_str());
        return {};
    }
    std::vector<uint64_t> hashes(kFrames);
    std::vector<double> elapsed(kFrames);
    std::vector<ThreadUse> used(kFrames);
    // Only the machine's own time counts (its frame and the compose of the picture looked at); the
    // hash that finds the frame is left out. The thread's use is read around that same span, outside it.
    double running = 0;
    ThreadUse use;
    for (int frame = 0; frame < kFrames; ++frame) {
        const bool look = (frame + 1) % lookEvery == 0 || frame + 1 == kFrames;
        const ThreadUse start = ThreadUseNow();
        const auto before = std::chrono::steady_clock::now();
        machine.RunFrame();
        const uint32_t* picture = look ? machine.Picture() : nullptr;
        running += std::chrono::duration<double>(std::chrono::steady_clock::now() - before).count();
        const ThreadUse end = ThreadUseNow();
        use.cpuSeconds += end.cpuSeconds - start.cpuSeconds;
        use.involuntary += end.involuntary - start.involuntary;
        use.faults += end.faults - start.faults;
        elapsed[static_cast<size_t>(frame)] = running;
        used[static_cast<size_t>(frame)] = use;
        hashes[static_cast<size_t>(frame)] = look ? PictureHash(picture) : 0;
    }
    Result result;
    for (int frame = 0; frame < kFrames; ++frame) {
        if (hashes[static_cast<size_t>(frame)] == hashes.back()) {
            result.upFrame = frame + 1;
            result.secondsToUp = elapsed[static_cast<size_t>(frame)];
            result.usedToUp = used[static_cast<size_t>(frame)];
            break;
        }
    }
    return result;
}

// How the host treated a set of our boots: their speed by the thread's own CPU time (what a wall-clock
// speed would be with the core the thread's alone), and the involuntary switches and minor faults
// within their timed spans, each as min/median/max. A wall-clock speed well under the CPU-time one,
// with switches beside it, is other processes' load on the cores given, not the machine's own work.
void PrintHostUse(const char* indent, const std::vector<Result>& boots)
{
    std::vector<double> speeds, switches, faults;
    for (const Result& boot : boots) {
        if (boot.upFrame <= 0 || boot.usedToUp.cpuSeconds <= 0) continue;
        speeds.push_back(boot.upFrame / boot.usedToUp.cpuSeconds / Machine::kFramesPerSecond);
        switches.push_back(static_cast<double>(boot.usedToUp.involuntary));
        faults.push_back(static_cast<double>(boot.usedToUp.faults));
    }
    if (speeds.empty()) return;
    const Spread speed = SpreadOf(speeds), switched = SpreadOf(switches), faulted = SpreadOf(faults);
    std::printf("%sby the thread's CPU time: ours %.1f/%.1f/%.1fx real time; in the timed spans %.0f/%.0f/%.0f "
                "involuntary switches, %.0f/%.0f/%.0f minor faults (min/median/max of %zu boots)\n",
                indent, speed.min, speed.median, speed.max, switched.min, switched.median, switched.max, faulted.min,
                faulted.median, faulted.max, speeds.size());
}

// The host's load averages over 1, 5 and 15 minutes as the kernel gives them, or "unknown".
std::string LoadAverages()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    if (!(file >> one >> five >> fifteen)) return "unknown";
    return one + " " + five + " " + fifteen;
}

// The first line a peer script prints for the disk, or "" when it cannot measure.
std::string RunPeerScript(const char* name, const fs::path& roms, const Model& model, const Disk& disk, bool warp,
                          const std::string& looker = "", const std::string& settle = "")
{
    const std::string script = std::string(VSL_SOURCE_DIR) + "/bench/amigacore/" + name;
    const std::string slow = std::to_string(SlowKilobytes(model, disk));
    // The A500 as fs-uae's own A500 with the disk's slow RAM (as always); other models with their memory.
    const bool a500 = model.slowKilobytes < 0;
    const std::string chip = a500 ? "" : std::to_string(model.chipKilobytes);
    // The A4000s' fast RAM is fs-uae's own (its A4000 has 8 MiB on the motherboard, as ours): a size
    // given would add a board beside it.
    const bool a4000 = model.cpu != vsl::builtin::M68000Model::MC68000;
    const std::string fast = a500 || a4000 ? "" : std::to_string(model.fastKilobytes);
    const char* argv[] = {"/bin/bash",    script.c_str(),     roms.c_str(), disk.path.c_str(), slow.c_str(),
                          "60",           warp ? "warp" : "", model.peer,   chip.c_str(),      fast.c_str(),
                          looker.c_str(), settle.c_str(),     nullptr};
    // The peer runs on the cores this benchmark was given (a taskset before it), as our machine does:
    // the child keeps the benchmark's own affinity.
    int fds[2];
    if (::pipe(fds) != 0) return "";
    // The script and the fs-uae it starts form a process group of their own, ended with the benchmark.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, &attributes, const_cast<char**>(argv), environ) != 0) pid = -1;
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (pid <= 0) {
        ::close(fds[0]);
        return "";
    }
    vsl::bench::EndWithBenchmark(-pid);
    std::string line;
    char c = 0;
    while (line.size() < 128 && ::read(fds[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    vsl::bench::ForgetChild(-pid);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? line : "";
}

// fs-uae's seconds for the same disk (whole screen, start-up included), or a negative number when it
// cannot be measured.
double PeerSeconds(const fs::path& roms, const Model& model, const Disk& disk, bool warp)
{
    const std::string line = RunPeerScript("peer_boot_seconds.sh", roms, model, disk, warp);
    return line.empty() ? -1 : std::atof(line.c_str());
}

// fs-uae on the emulated screen alone: its start-up to the first emulated picture, and the span from
// there to the picture the boot settles on, in seconds.
struct PeerSpan {
    double startup = -1;
    double span = -1;
    // Read finely (with the looker) the span's use of the host too, in seconds, negative when not read:
    // the CPU time of fs-uae's emulation thread, the time it waited for a core while it could run, and the
    // CPU time of its whole process.
    double emulationCpu = -1;
    double emulationWait = -1;
    double processCpu = -1;
    bool Measured() const { return startup >= 0 && span > 0; }
    bool UseMeasured() const { return emulationCpu > 0 && emulationWait >= 0 && processCpu > 0; }
};

PeerSpan MeasurePeerSpan(const fs::path& roms, const Model& model, const Disk& disk, bool warp,
                         const std::string& looker = "", const std::string& settle = "")
{
    PeerSpan result;
    const std::string line = RunPeerScript("peer_boot_span.sh", roms, model, disk, warp, looker, settle);
    if (std::sscanf(line.c_str(), "%lf %lf", &result.startup, &result.span) != 2) return {};
    // The use of the host follows, finely read ("-" where it was not).
    if (std::sscanf(line.c_str(), "%*f %*f %lf %lf %lf", &result.emulationCpu, &result.emulationWait,
                    &result.processCpu) != 3) {
        result.emulationCpu = result.emulationWait = result.processCpu = -1;
    }
    return result;
}

// What one fine pair used of the host: our boot's speed by its thread's CPU time, fs-uae's real-time span
// (its emulated seconds) and its warp span with what it used.
struct PairUse {
    double ours = 0;
    double realSpan = 0;
    PeerSpan warp;
};

// The fine pairs by CPU time on both sides: fs-uae's speed as its real-time span over the CPU time its
// emulation thread (or its whole process) took for the warp span, against ours by our thread's CPU time.
// What a loaded host takes from fs-uae's warp (its emulation thread waiting for a core while its other
// threads, the looks, the X server and other processes have them) drops out; the share of the warp span
// it waited says how much there was. A reading beside the wall-clock verdict, with a verdict of its own.
void PrintPairsByCpuTime(const char* indent, const Model& model, const std::vector<PairUse>& uses)
{
    if (uses.empty()) {
        std::printf("%sby CPU time on both sides: not measured (fs-uae's emulation thread not read)\n", indent);
        return;
    }
    std::vector<double> peerThread, peerProcess, byThread, byProcess, waited, ran;
    for (const PairUse& use : uses) {
        const double thread = use.realSpan / use.warp.emulationCpu, process = use.realSpan / use.warp.processCpu;
        peerThread.push_back(thread);
        peerProcess.push_back(process);
        byThread.push_back(use.ours / thread);
        byProcess.push_back(use.ours / process);
        waited.push_back(100.0 * use.warp.emulationWait / use.warp.span);
        ran.push_back(100.0 * use.warp.emulationCpu / use.warp.span);
    }
    const Spread thread = SpreadOf(peerThread), process = SpreadOf(peerProcess), ratio = SpreadOf(byThread),
                 whole = SpreadOf(byProcess), wait = SpreadOf(waited), run = SpreadOf(ran);
    const bool met = ratio.median >= model.peerTarget && (model.pairFloor <= 0 || ratio.min >= model.pairFloor);
    std::printf("%sby CPU time on both sides (%zu pairs): ours / fs-uae's emulation thread %.2f/%.2f/%.2fx "
                "(min/median/max; CPU-time verdict, beside the one above: %s), ours / fs-uae's whole process "
                "%.2f/%.2f/%.2fx\n",
                indent, uses.size(), ratio.min, ratio.median, ratio.max, met ? "met" : "not met", whole.min,
                whole.median, whole.max);
    std::printf("%s  fs-uae by CPU time: its emulation thread %.1f/%.1f/%.1fx real time, its process "
                "%.1f/%.1f/%.1fx; in the warp spans its emulation thread ran %.0f/%.0f/%.0f%% of the span and "
                "waited for a core %.0f/%.0f/%.0f%%\n",
                indent, thread.min, thread.median, thread.max, process.min, process.median, process.max, run.min,
                run.median, run.max, wait.min, wait.median, wait.max);
}

// Our boot with every frame composed against fs-uae's warp, in pairs run one after the other: ours, then
// fs-uae in real time and in warp, both spans read to the millisecond.
void PrintFinePairs(const fs::path& roms, const Model& model, const std::vector<Disk>& disks, int runs,
                    const fs::path& looker)
{
    std::printf("the same, read finely and in %d pairs (each: ours once, fs-uae once in real time and once in warp,\n"
                "the crop read every millisecond or two by bench_peer_look, the spans to the millisecond):\n",
                runs);
    if (!fs::exists(looker)) {
        std::printf("  not measured: no %s\n", looker.c_str());
        return;
    }
    for (const Disk& disk : disks) {
        // Every process on the machine shares its cores with the pairs: the load says how many.
        const std::string loadBefore = LoadAverages();
        std::vector<double> ours, reals, warps, peers, ratios;
        std::vector<Result> boots;
        std::vector<PairUse> uses;
        for (int run = 0; run < runs; ++run) {
            const Result result = Boot(roms, model, disk, 1);
            boots.push_back(result);
            const PeerSpan real = MeasurePeerSpan(roms, model, disk, false, looker.string(), "20");
            const PeerSpan warp = MeasurePeerSpan(roms, model, disk, true, looker.string(), "5");
            if (result.upFrame <= 0 || !real.Measured() || !warp.Measured()) continue;
            const double speed = result.upFrame / result.secondsToUp / Machine::kFramesPerSecond;
            ours.push_back(speed);
            reals.push_back(real.span);
            warps.push_back(warp.span);
            peers.push_back(real.span / warp.span);
            ratios.push_back(speed / (real.span / warp.span));
            if (warp.UseMeasured() && result.usedToUp.cpuSeconds > 0) {
                uses.push_back(
                    {result.upFrame / result.usedToUp.cpuSeconds / Machine::kFramesPerSecond, real.span, warp});
            }
        }
        std::printf("%-38s", disk.name);
        if (ratios.empty()) {
            std::printf(" not measured\n");
            continue;
        }
        const Spread ratio = SpreadOf(ratios), mine = SpreadOf(ours), peer = SpreadOf(peers);
        const Spread real = SpreadOf(reals), warp = SpreadOf(warps);
        // The verdict of the whole benchmark: the median of the pairs, and no pair below the floor.
        const bool met = ratio.median >= model.peerTarget && (model.pairFloor <= 0 || ratio.min >= model.pairFloor);
        std::printf(" %zu pairs: ours / fs-uae warp %.2f/%.2f/%.2fx (min/median/max; target %.0fx", ratios.size(),
                    ratio.min, ratio.median, ratio.max, model.peerTarget);
        if (model.pairFloor > 0) std::printf(", no pair under %.0fx", model.pairFloor);
        std::printf("): verdict %s\n", met ? "met" : "not met");
        std::printf("  ours %.1f/%.1f/%.1fx real time; fs-uae warp %.2f/%.2f/%.2fx real time (span %.3f/%.3f/%.3f s "
                    "real time, %.3f/%.3f/%.3f s warp)\n",
                    mine.min, mine.median, mine.max, peer.min, peer.median, peer.max, real.min, real.median, real.max,
                    warp.min, warp.median, warp.max);
        PrintHostUse("  ", boots);
        PrintPairsByCpuTime("  ", model, uses);
        std::printf("  the host's load averages (1, 5, 15 min): %s before the pairs, %s after\n", loadBefore.c_str(),
                    LoadAverages().c_str());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (vsl::bench::PrintUsageIfAsked(
            argc, argv,
            "usage: bench_amiga_disk [--peer] [--model NAME] [--runs N] [rom folder]\n"
            "  How fast the built-in core boots AROS from a disk in DF0.\n"
            "  --peer: time Debian's fs-uae on the same disks beside it\n"
            "  --model NAME: A500 (default), A500PLUS, A600, A2000, A1200OG, A1200, A4030 or A4040; fs-uae boots its "
            "own\n"
            "    counterpart with the same memory\n"
            "  --runs N: time each of our boots N times (default 5) and print the fastest, median and slowest\n"
            "  rom folder: where aros-amiga-m68k-rom.bin is (default: the emulation folder beside this program)\n")) {
        return 0;
    }
    bool peer = false;
    const Model* model = &kModels[0];
    int runs = 5;
    fs::path roms = fs::absolute(argv[0]).parent_path() / "emulation";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--peer") == 0) {
            peer = true;
        } else if (std::strcmp(argv[i], "--model") == 0 && i + 1 < argc) {
            model = FindModel(argv[++i]);
            if (!model) {
                std::fprintf(
                    stderr,
                    "bench_amiga_disk: no model %s (A500, A500PLUS, A600, A2000, A1200OG, A1200, A4030, A4040)\n",
                    argv[i]);
                return 2;
            }
        } else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc) {
            runs = std::atoi(argv[++i]);
            if (runs < 1 || runs > 100) {
                std::fprintf(stderr, "bench_amiga_disk: --runs takes 1 to 100\n");
                return 2;
            }
        } else {
            roms = argv[i];
        }
    }
    if (ReadFile(roms / "aros-amiga-m68k-rom.bin").size() != Machine::kRomSize) {
        std::fprintf(stderr, "bench_amiga_disk: no AROS ROM in %s\n", roms.c_str());
        return 1;
    }

    // Our bootable disk, in a private folder of this process.
    const fs::path folder = fs::temp_directory_path() / ("vsl_bench_disk_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    std::string error;
    const std::vector<uint8_t> image = vsl::bench::OurBootableDisk(error);
    if (image.empty()) {
        std::fprintf(stderr, "bench_amiga_disk: the bootable disk could not be made. %s\n", error.c_str());
        return 1;
    }
    const fs::path ours = folder / "our-bootable.adf";
    std::ofstream(ours, std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));

    std::vector<Disk> disks = {{"our bootable disk (shell)", ours, 512}};
    const fs::path g1a30c = fs::path(VSL_TESTDATA_DIR) / "adf" / "g1a30c.adf";
    // The A500 gives it 1.5 MiB of slow RAM; the other models have their own memory.
    if (fs::exists(g1a30c)) {
        disks.push_back(
            {model->slowKilobytes < 0 ? "g1a30c.adf, 1.5 MiB slow (desktop)" : "g1a30c.adf (desktop)", g1a30c, 1536});
    }

    constexpr double kRealTimeTarget = 10.0;
    std::printf("Built-in core booting AROS from DF0 as an %s, headless on one core (target: ten times real time)\n",
                model->name);
    // Every frame's picture composed and looked at, then only every 25th frame's (twice an emulated
    // second, as the peer's screenshots): the machine composes no picture no one asks for.
    // The speeds of both runs of each disk, against real time, for the last section: the first run's
    // and the median of all runs.
    std::vector<double> everyFrame(disks.size(), 0), oneIn25(disks.size(), 0);
    std::vector<Spread> everyFrameRuns(disks.size()), oneIn25Runs(disks.size());
    for (const int lookEvery : {1, kLookEvery}) {
        if (lookEvery == 1) {
            std::printf("every frame's picture looked at:\n");
        } else {
            std::printf("one picture in %d looked at (the frames between run unwatched):\n", lookEvery);
        }
        for (size_t d = 0; d < disks.size(); ++d) {
            const Disk& disk = disks[d];
            const Result result = Boot(roms, *model, disk, lookEvery);
            if (result.upFrame <= 0) continue;
            const double fps = result.upFrame / result.secondsToUp;
            (lookEvery == 1 ? everyFrame : oneIn25)[d] = fps / Machine::kFramesPerSecond;
            std::printf("%-38s up at frame %4d = %5.1f s emulated  %6.0f frames/s  %5.1fx real time", disk.name,
                        result.upFrame, result.upFrame / Machine::kFramesPerSecond, fps,
                        fps / Machine::kFramesPerSecond);
            // The same boot again: one run's time of a boot this short is at the mercy of the host.
            std::vector<double> speeds = {fps / Machine::kFramesPerSecond};
            std::vector<Result> boots = {result};
            for (int run = 1; run < runs; ++run) {
                const Result again = Boot(roms, *model, disk, lookEvery);
                boots.push_back(again);
                if (again.upFrame > 0) speeds.push_back(again.upFrame / again.secondsToUp / Machine::kFramesPerSecond);
            }
            const Spread spread = SpreadOf(speeds);
            (lookEvery == 1 ? everyFrameRuns : oneIn25Runs)[d] = spread;
            std::printf("  %zu runs: %.1f/%.1f/%.1fx (min/median/max), median %s", speeds.size(), spread.min,
                        spread.median, spread.max, spread.median >= kRealTimeTarget ? "met" : "not met");
            if (peer && lookEvery == 1) {
                const double seconds = PeerSeconds(roms, *model, disk, false);
                if (seconds >= 0) {
                    std::printf("  fs-uae: %.1f s (real time, with its start-up; whole screen: mostly how long "
                                "its notices stay up)",
                                seconds);
                } else {
                    std::printf("  fs-uae: not measured");
                }
            } else if (peer) {
                // Screenshots every half second: fs-uae's warp time is known to half a second.
                const double seconds = PeerSeconds(roms, *model, disk, true);
                if (seconds > 0) {
                    std::printf("  fs-uae warp: %.1f s (with its start-up; whole screen: mostly how long its "
                                "notices stay up), ours %.2fx faster",
                                seconds, seconds / result.secondsToUp);
                } else {
                    std::printf("  fs-uae warp: not measured");
                }
            }
            std::printf("\n");
            if (lookEvery == 1) PrintHostUse("  ", boots);
        }
    }
    if (peer) {
        // Target: with every frame's picture composed, this many times fs-uae's warp speed.
        const double kTarget = model->peerTarget;
        std::printf("fs-uae (%s) on the emulated screen alone (a crop below the title bar, its notices left out, a\n"
                    "look every 0.1 s; its speed = real-time span / warp span from the first emulated picture):\n",
                    model->peer);
        for (size_t d = 0; d < disks.size(); ++d) {
            const PeerSpan real = MeasurePeerSpan(roms, *model, disks[d], false);
            const PeerSpan warp = MeasurePeerSpan(roms, *model, disks[d], true);
            std::printf("%-38s", disks[d].name);
            if (!real.Measured() || !warp.Measured() || everyFrame[d] <= 0 || oneIn25[d] <= 0) {
                std::printf(" not measured\n");
                continue;
            }
            const double peerSpeed = real.span / warp.span;
            std::printf(" fs-uae warp %.2fx real time (span %.1f s real time, %.1f s warp)\n", peerSpeed, real.span,
                        warp.span);
            // A single span of fs-uae's against our runs: a reading beside the fine pairs below, whose line
            // gives the verdict.
            std::printf("  every frame composed: ours %5.1fx real time = %.2fx fs-uae warp (single-span reading; "
                        "target %.0fx, the verdict follows the fine pairs)\n",
                        everyFrame[d], everyFrame[d] / peerSpeed, kTarget);
            const Spread& all = everyFrameRuns[d];
            std::printf("    median of %d runs: ours %5.1fx real time = %.2fx fs-uae warp (min %.2fx, max %.2fx; "
                        "single-span reading)\n",
                        runs, all.median, all.median / peerSpeed, all.min / peerSpeed, all.max / peerSpeed);
            std::printf("  one picture in %d:    ours %5.1fx real time = %.2fx fs-uae warp\n", kLookEvery, oneIn25[d],
                        oneIn25[d] / peerSpeed);
            const Spread& some = oneIn25Runs[d];
            std::printf("    median of %d runs: ours %5.1fx real time = %.2fx fs-uae warp (min %.2fx, max %.2fx)\n",
                        runs, some.median, some.median / peerSpeed, some.min / peerSpeed, some.max / peerSpeed);
            std::printf("  fs-uae start-up to its first emulated picture: %.1f s real time, %.1f s warp\n",
                        real.startup, warp.startup);
        }
        PrintFinePairs(roms, *model, disks, runs, fs::absolute(argv[0]).parent_path() / "bench_peer_look");
    }
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return 0;
}
