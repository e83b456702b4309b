// The built-in core's speed with the debugger armed against its speed without: AROS booting (its
// first 600 frames, the 68000 at its busiest) on one machine with nothing armed, on one with 20 PC
// breakpoints and 4 memory watches in chip RAM pages AROS does not run from (a program's breakpoints
// while the system runs), and on one with the same breakpoints placed in the Kickstart's own pages.
// A stop is counted and the frame finished (AROS runs through some of the Kickstart breakpoints). Speed is
// frames per second of the machine thread's processor time, so other programs on the machine do not
// count; each case runs five times, interleaved with the others, and its best run is the figure.
//   bench_amiga_debugger [rom folder]   (default: the emulation folder beside this program)

#include "amigacore/Machine.h"
#include "bench/BenchCommandLine.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace {

using vsl::builtin::Machine;

std::vector<uint8_t> ReadFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The thread's processor time: what other programs on the machine take from it is not counted.
double ThreadCpuSeconds()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

struct Figure {
    double framesPerSecond = 0;
    int stops = 0;
};

// Arms 20 breakpoints from `codeBase` on (one every 0x1000 bytes) and 4 watches with value filters.
void Arm(Machine& machine, uint32_t codeBase)
{
    std::string out;
    for (int slot = 0; slot < 20; ++slot) {
        char command[64];
        std::snprintf(command, sizeof command, "fo %d PC == %08X FFFFFFFF 0", slot, codeBase + 0x1001u * 2 * slot);
        machine.DebugCommand(command, out);
    }
    for (int slot = 0; slot < 4; ++slot) {
        char command[64];
        std::snprintf(command, sizeof command, "w %d %08X 4 CPU RW V 5A5A5A5A", slot, 0x7E000u + 0x100u * slot);
        machine.DebugCommand(command, out);
    }
}

Figure Boot(const vsl::builtin::MachineConfig& config, int armed, uint32_t codeBase)
{
    auto shadow = std::make_unique<vsl::builtin::CustomStorageEntry[]>(vsl::builtin::kCustomRegisterCount);
    Machine machine(config, shadow.get());
    if (armed) Arm(machine, codeBase);
    Figure figure;
    const double start = ThreadCpuSeconds();
    for (int frame = 0; frame < 600; ++frame) {
        while (!machine.RunFrame()) {
            ++figure.stops;
            machine.Debug().Arm();
        }
    }
    const double seconds = ThreadCpuSeconds() - start;
    figure.framesPerSecond = 600 / seconds;
    return figure;
}

}  // namespace

int main(int argc, char** argv)
{
    if (vsl::bench::PrintUsageIfAsked(
            argc, argv,
            "usage: bench_amiga_debugger [rom folder]\n"
            "  The built-in core booting AROS with and without breakpoints and watches armed.\n"
            "  rom folder: where aros-amiga-m68k-rom.bin is (default: the emulation folder beside this program)\n")) {
        return 0;
    }
    const std::filesystem::path folder =
        argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::absolute(argv[0]).parent_path() / "emulation";
    vsl::builtin::MachineConfig config;
    config.kickstart = ReadFile(folder / "aros-amiga-m68k-rom.bin");
    config.extended = ReadFile(folder / "aros-amiga-m68k-ext.bin");
    config.rangerBytes = Machine::kRangerSize;
    if (config.kickstart.size() != Machine::kRomSize) {
        std::fprintf(stderr, "bench_amiga_debugger: no AROS ROM in %s\n", folder.c_str());
        return 1;
    }
    // Each case five times, interleaved, keeping its best: a busy machine slows single runs by tens of per
    // cent, which would swamp the few per cent the debugger costs.
    Figure bare;
    Figure program;
    Figure rom;
    for (int round = 0; round < 5; ++round) {
        for (auto [figure, armed, base] :
             {std::tuple{&bare, 0, 0u}, std::tuple{&program, 1, 0x40000u}, std::tuple{&rom, 1, 0xF80000u}}) {
            const Figure run = Boot(config, armed, base);
            if (run.framesPerSecond > figure->framesPerSecond) *figure = run;
        }
    }
    std::printf("Built-in core, AROS booting on an Amiga 500, 600 frames (target with the debugger armed: 90 %%)\n");
    std::printf("%-52s %8.0f frames/CPU s\n", "nothing armed", bare.framesPerSecond);
    std::printf("%-52s %8.0f frames/CPU s  %5.1f %%  stops %d\n", "20 breakpoints + 4 watches in a program's pages",
                program.framesPerSecond, 100 * program.framesPerSecond / bare.framesPerSecond, program.stops);
    std::printf("%-52s %8.0f frames/CPU s  %5.1f %%  stops %d\n", "20 breakpoints in the Kickstart's pages + 4 watches",
                rom.framesPerSecond, 100 * rom.framesPerSecond / bare.framesPerSecond, rom.stops);
    return 0;
}
