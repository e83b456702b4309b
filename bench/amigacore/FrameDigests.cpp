// Prints one line per emulated frame of an AROS boot from DF0: the CPU's cycles, instructions and
// registers, and digests of the frame's picture (every frame composed), its sound, and the whole RAM
// (chip, slow and fast), so that two builds of the core can be compared frame by frame: a change that
// is meant to leave everything the emulated machine does as it was (a faster interpreter, a faster
// chipset step) must give the same lines, byte for byte. frame_digests_compare.sh beside it runs two
// builds over the eight boots (A500, A1200, A4030 and A4040, shell and desktop) and compares them.
//   bench_frame_digests [--model A500|A1200|A4030|A4040] [--disk shell|desktop|FILE] [--save-disk FILE]
//                       [--frames N] [rom folder]
//     --model: the A500 (OCS, 68000, 512 KiB chip, the disk's slow RAM), the A1200 (AGA, 68EC020,
//       2 MiB chip, 8 MiB fast), or the A4000 with its 68030 (A4030) or 68040 (A4040) (AGA, 2 MiB
//       chip, 8 MiB fast on the motherboard); default A500
//     --disk: our bootable floppy (AROS's shell), the test data's g1a30c.adf (the desktop, with
//       1.5 MiB slow RAM on the A500), or an image file booted as the shell's (512 KiB slow RAM);
//       default shell
//     --save-disk: writes the image it boots to FILE first. Our bootable floppy holds the time it was
//       made (the volume's date), so two runs compared frame by frame boot one saved copy of it.
//     --frames: frames to run (default 3000, a minute of emulated time)

#include "amigacore/Machine.h"
#include "bench/BenchCommandLine.h"
#include "bench/OurBootableDisk.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

using vsl::builtin::Machine;
namespace fs = std::filesystem;

std::vector<uint8_t> ReadFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A digest of bytes, eight at a time (the tail byte by byte): fast enough for megabytes a frame, and
// any change of a byte changes it.
uint64_t Digest(const uint8_t* bytes, size_t length, uint64_t hash = 1469598103934665603ull)
{
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t word;
        std::memcpy(&word, bytes + i, 8);
        hash = (hash ^ word) * 0x9E3779B97F4A7C15ull;
        hash ^= hash >> 29;
    }
    for (; i < length; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

uint64_t BankDigest(const Machine::Bank& bank, uint64_t hash)
{
    return bank.host ? Digest(bank.host, bank.size, hash) : hash;
}

}  // namespace

int main(int argc, char** argv)
{
    if (vsl::bench::PrintUsageIfAsked(argc, argv,
                                      "usage: bench_frame_digests [--model A500|A1200|A4030|A4040] "
                                      "[--disk shell|desktop] "
                                      "[--frames N] [rom folder]\n"
                                      "  One line per frame of an AROS boot: CPU state and digests of picture, "
                                      "sound and RAM.\n")) {
        return 0;
    }
    std::string model = "A500";
    bool desktop = false;
    std::string diskFile;
    std::string saveDisk;
    int frames = 3000;
    fs::path roms = fs::absolute(argv[0]).parent_path() / "emulation";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--model") == 0 && i + 1 < argc) {
            model = argv[++i];
            if (model != "A500" && model != "A1200" && model != "A4030" && model != "A4040") {
                std::fprintf(stderr, "bench_frame_digests: --model takes A500, A1200, A4030 or A4040\n");
                return 2;
            }
        } else if (std::strcmp(argv[i], "--disk") == 0 && i + 1 < argc) {
            const std::string disk = argv[++i];
            desktop = disk == "desktop";
            if (disk != "shell" && !desktop) diskFile = disk;
        } else if (std::strcmp(argv[i], "--save-disk") == 0 && i + 1 < argc) {
            saveDisk = argv[++i];
        } else if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) {
            frames = std::atoi(argv[++i]);
            if (frames <= 0) {
                std::fprintf(stderr, "bench_frame_digests: --frames takes a positive number\n");
                return 2;
            }
        } else {
            roms = argv[i];
        }
    }

    vsl::builtin::MachineConfig config;
    config.kickstart = ReadFile(roms / "aros-amiga-m68k-rom.bin");
    config.extended = ReadFile(roms / "aros-amiga-m68k-ext.bin");
    if (config.kickstart.size() != Machine::kRomSize) {
        std::fprintf(stderr, "bench_frame_digests: no AROS ROM in %s\n", roms.c_str());
        return 1;
    }
    const bool aga = model != "A500";
    config.chipset = aga ? vsl::builtin::Chipset::Aga : vsl::builtin::Chipset::Ocs;
    config.chipBytes = (aga ? 2048u : 512u) * 1024;
    config.slowBytes = aga ? 0 : (desktop ? 1536u : 512u) * 1024;
    config.fastBytes = aga ? 8192u * 1024 : 0;
    if (model == "A4030" || model == "A4040") {
        config.a4000 = true;
        config.cpu = model == "A4030" ? vsl::builtin::M68000Model::MC68030 : vsl::builtin::M68000Model::MC68040;
    }

    std::vector<uint8_t> image;
    std::string error;
    if (desktop) {
        image = ReadFile(fs::path(VSL_TESTDATA_DIR) / "adf" / "g1a30c.adf");
    } else if (!diskFile.empty()) {
        image = ReadFile(diskFile);
    } else {
        image = vsl::bench::OurBootableDisk(error);
    }
    if (image.empty()) {
        std::fprintf(stderr, "bench_frame_digests: no disk. %s\n", error.c_str());
        return 1;
    }
    if (!saveDisk.empty()) {
        std::ofstream out(saveDisk, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        if (!out) {
            std::fprintf(stderr, "bench_frame_digests: cannot write %s\n", saveDisk.c_str());
            return 1;
        }
    }
    auto shadow = std::make_unique<vsl::builtin::CustomStorageEntry[]>(vsl::builtin::kCustomRegisterCount);
    Machine machine(config, shadow.get());
    if (!machine.Drive(0).Insert(image, false, error)) {
        std::fprintf(stderr, "bench_frame_digests: %s\n", error.c_str());
        return 1;
    }
    for (int frame = 1; frame <= frames; ++frame) {
        machine.RunFrame();
        const uint32_t* picture = machine.Picture();
        const uint64_t pictureDigest =
            Digest(reinterpret_cast<const uint8_t*>(picture),
                   sizeof(uint32_t) * size_t(Machine::kPictureWidth) * size_t(Machine::kPictureHeight));
        std::vector<int16_t>& sound = machine.AudioOut();
        const uint64_t soundDigest = Digest(reinterpret_cast<const uint8_t*>(sound.data()), sound.size() * 2);
        sound.clear();
        uint64_t ram = BankDigest(machine.ChipBank(), 1469598103934665603ull);
        ram = BankDigest(machine.SlowBank(), ram);
        ram = BankDigest(machine.FastBank(), ram);
        ram = BankDigest(machine.RangerBank(), ram);
        const vsl::builtin::M68000State state = machine.Cpu().State();
        std::printf("%d clock %08X cycles %" PRIu64 " instructions %" PRIu64 " pc %08X sr %04X usp %08X ssp %08X",
                    frame, machine.Clock(), state.cycles, machine.Cpu().Instructions(), state.regs.pc, state.regs.sr,
                    state.regs.usp, state.regs.ssp);
        for (uint32_t d : state.regs.d) std::printf(" %08X", d);
        for (uint32_t a : state.regs.a) std::printf(" %08X", a);
        std::printf(" prefetch %04X%04X%s picture %016" PRIX64 " sound %016" PRIX64 " ram %016" PRIX64 "\n",
                    state.prefetch[0], state.prefetch[1], state.stopped ? " stopped" : "", pictureDigest, soundDigest,
                    ram);
    }
    return 0;
}
