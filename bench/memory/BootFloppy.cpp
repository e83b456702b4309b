// Writes the benchmarks' bootable floppy (a blank FFS floppy with the standard boot block, on which
// AROS boots into its shell) to the path given, for the scripts that hand it to both programs.
//   bench_boot_floppy <path>

#include "bench/OurBootableDisk.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_boot_floppy <path>\n");
        return 2;
    }
    std::string error;
    const std::vector<uint8_t> image = vsl::bench::OurBootableDisk(error);
    if (image.empty()) {
        std::fprintf(stderr, "bench_boot_floppy: the floppy could not be made: %s\n", error.c_str());
        return 1;
    }
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    out.close();
    if (!out) {
        std::fprintf(stderr, "bench_boot_floppy: %s could not be written\n", argv[1]);
        return 1;
    }
    return 0;
}
