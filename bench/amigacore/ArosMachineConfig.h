#pragma once
// The machine the core's benchmarks run: an Amiga 500 with the AROS ROM pair from the folder named
// on the command line, or the emulation folder beside the benchmark.

#include "amigacore/Machine.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace vsl::bench {

inline std::vector<uint8_t> ReadRom(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// False (with a line on stderr naming the program) when the folder has no AROS ROM.
inline bool ArosMachineConfig(int argc, char** argv, const char* program, vsl::builtin::MachineConfig& config)
{
    const std::filesystem::path folder =
        argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::absolute(argv[0]).parent_path() / "emulation";
    config.kickstart = ReadRom(folder / "aros-amiga-m68k-rom.bin");
    config.extended = ReadRom(folder / "aros-amiga-m68k-ext.bin");
    if (config.kickstart.size() == vsl::builtin::Machine::kRomSize) return true;
    std::fprintf(stderr, "%s: no AROS ROM in %s\n", program, folder.c_str());
    return false;
}

}  // namespace vsl::bench
