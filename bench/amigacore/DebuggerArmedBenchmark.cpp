// The built-in core's speed with the debugger armed against its speed without: AROS booting (its
// first 600 frames, the 68000 at its busiest) on one machine with nothing armed, on one with 20 PC
// breakpoints and 4 memory watches in chip RAM pages AROS does not run from (a program's breakpoints
// while the system runs), and on one with the same breakpoints placed in the Kickstart's own pages.
// A stop (none is expected) is counted and the frame finished.
//   bench_amiga_debugger [rom folder]   (default: the emulation folder beside this program)

#include "amigacore/Machine.h"
#include "bench/BenchCommandLine.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using vsl::builtin::Machine;

std::vector<uint8_t> ReadFile(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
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
    const auto start = std::chrono::steady_clock::now();
    for (int frame = 0; frame < 600; ++frame) {
        while (!machine.RunFrame()) {
            ++figure.stops;
            machine.Debug().Arm();
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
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
    const Figure bare = Boot(config, 0, 0);
    const Figure program = Boot(config, 1, 0x40000);
    const Figure rom = Boot(config, 1, 0xF80000);
    std::printf("Built-in core, AROS booting on an Amiga 500, 600 frames (target with the debugger armed: 80 %%)\n");
    std::printf("%-52s %8.0f frames/s\n", "nothing armed", bare.framesPerSecond);
    std::printf("%-52s %8.0f frames/s  %5.1f %%  stops %d\n", "20 breakpoints + 4 watches in a program's pages",
                program.framesPerSecond, 100 * program.framesPerSecond / bare.framesPerSecond, program.stops);
    std::printf("%-52s %8.0f frames/s  %5.1f %%  stops %d\n", "20 breakpoints in the Kickstart's pages + 4 watches",
                rom.framesPerSecond, 100 * rom.framesPerSecond / bare.framesPerSecond, rom.stops);
    return 0;
}
