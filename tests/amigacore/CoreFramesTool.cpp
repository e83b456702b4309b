// Runs the built core headless and writes chosen frames as PNG pictures, with the serial output and
// the CPU's PC at each: a look at what the machine shows without a window.
//   core_frames <core.so> <out-prefix> <frame> [<frame> ...]   (ascending frame numbers)
//   Environment: VSL_KICKSTART sets "puae_kickstart", VSL_DISK names the disk for DF0, and
//   VSL_SLOW_MEMORY / VSL_CHIP_MEMORY / VSL_FAST_MEMORY set "puae_slow_memory" / "puae_chip_memory" /
//   "puae_fast_memory" (KiB), VSL_MODEL "puae_model" and VSL_CHIPSET "vsl_chipset".

#include "tests/amigacore/HeadlessCore.h"

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: core_frames <core.so> <out-prefix> <frame>...\n");
        return 2;
    }
    vsl::testing::HeadlessCore core(argv[1]);
    if (!core.Loaded()) {
        std::fprintf(stderr, "cannot load %s\n", argv[1]);
        return 1;
    }
    if (const char* kick = std::getenv("VSL_KICKSTART")) core.Variables()["puae_kickstart"] = kick;
    if (const char* slow = std::getenv("VSL_SLOW_MEMORY")) core.Variables()["puae_slow_memory"] = slow;
    if (const char* chip = std::getenv("VSL_CHIP_MEMORY")) core.Variables()["puae_chip_memory"] = chip;
    if (const char* fast = std::getenv("VSL_FAST_MEMORY")) core.Variables()["puae_fast_memory"] = fast;
    if (const char* model = std::getenv("VSL_MODEL")) core.Variables()["puae_model"] = model;
    if (const char* chipset = std::getenv("VSL_CHIPSET")) core.Variables()["vsl_chipset"] = chipset;
    const char* disk = std::getenv("VSL_DISK");
    if (!core.Start(disk ? disk : "")) {
        std::fprintf(stderr, "the core did not start\n");
        return 1;
    }
    auto cpu = core.Get<int (*)(uint32_t*, uint32_t*, uint16_t*)>("vsl_get_cpu_state");
    int done = 0;
    for (int i = 3; i < argc; ++i) {
        const int frame = std::atoi(argv[i]);
        if (frame > done) core.RunFrames(frame - done);
        done = std::max(done, frame);
        uint32_t regs[16] = {};
        uint32_t pc = 0;
        uint16_t sr = 0;
        cpu(regs, &pc, &sr);
        const std::string path = std::string(argv[2]) + std::to_string(frame) + ".png";
        core.Picture().SavePng(path);
        std::printf("frame %d: pc=%06X sr=%04X -> %s\n", frame, pc, sr, path.c_str());
        if (std::getenv("VSL_DUMP_REGS")) {
            const auto* custom = core.Get<const vsl::builtin::CustomStorageEntry*>("custom_storage");
            for (int r = 0; r < 256; ++r) {
                if (custom[r].value) std::printf("  $%03X=%04X", r * 2, custom[r].value);
            }
            std::printf("\n");
        }
        const std::string serial = core.DrainSerial();
        if (!serial.empty()) std::printf("serial: %s\n", serial.c_str());
    }
    return 0;
}
