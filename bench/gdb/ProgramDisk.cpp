// A bootable floppy whose startup-sequence runs one Amiga program, for the benchmarks that time the real
// program with a program running on its Amiga (program_steps.sh). The floppy is formatted as FFS by our
// own file-system library and given the standard boot block.
//
// Usage: bench_program_disk <Amiga program file> <floppy image to write>

#include "bench/BenchCommandLine.h"
#include "core/bootblock/StandardBootBlock.h"
#include "core/disk/AdfHandler.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

int main(int argc, char** argv)
{
    if (vsl::bench::PrintUsageIfAsked(argc, argv,
                                      "usage: bench_program_disk <Amiga program file> <floppy image to write>\n"
                                      "  A bootable floppy whose startup-sequence runs the program.\n"))
        return 0;
    if (argc != 3) {
        std::fprintf(stderr, "usage: bench_program_disk <Amiga program file> <floppy image to write>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::vector<uint8_t> program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (program.empty()) {
        std::fprintf(stderr, "%s could not be read.\n", argv[1]);
        return 1;
    }
    const std::string name = std::filesystem::path(argv[1]).filename().string();
    const std::string text = "Stack 20000\nDF0:" + name + "\n";
    const std::vector<uint8_t> startup(text.begin(), text.end());
    vsl::core::AdfHandler handler;
    bool made = handler.Mount(std::vector<uint8_t>(901120, 0));
    handler.SetWriteProtected(false);
    made = made && handler.Format("Vislanto", true) && handler.CreateDirectory(0, "S");
    const uint32_t folder = made ? handler.FindFile(0, "S") : 0;
    made = made && folder != 0 && handler.ImportFile(folder, "startup-sequence", startup) &&
           handler.ImportFile(0, name, program);
    std::vector<uint8_t> image = made ? handler.GetImageContent() : std::vector<uint8_t>();
    std::string error = "our file-system library refused a step";
    if (!made || !vsl::core::InstallStandardBootBlock(image, error)) {
        std::fprintf(stderr, "The floppy could not be made: %s\n", error.c_str());
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
    return out ? 0 : 1;
}
