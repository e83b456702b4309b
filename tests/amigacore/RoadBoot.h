#pragma once
// AROS booted twice, with a shortcut of the core's and with the road it replaces, by the tests that
// hold the one to the other: what a boot is (the shell from our floppy or the desktop from
// g1a30c.adf, on which machine, for how many frames), the machine it starts, the floppies, and the
// hash the tests keep of memory and pictures.

#include "amigacore/Machine.h"
#include "tests/amigacore/TestDisks.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vsl::testing {

inline uint64_t Fnv(const uint8_t* bytes, size_t size, uint64_t hash = 1469598103934665603ull)
{
    for (size_t i = 0; i < size; ++i) {
        hash ^= bytes[i];
        hash *= 1099511628211ull;
    }
    return hash;
}

struct RoadBoot {
    const char* what;
    builtin::Chipset chipset;
    uint32_t chipKilobytes;
    uint32_t slowKilobytes;
    bool ourDisk;  // our bootable floppy (AROS's shell); else g1a30c.adf (its desktop)
    int frames;

    static std::string EmulationDir() { return std::string(VSL_BINARY_DIR) + "/bin/emulation"; }
    // Whether the build holds the AROS ROM the boots start from.
    static bool RomPresent() { return std::filesystem::exists(EmulationDir() + "/aros-amiga-m68k-rom.bin"); }

    // The two floppies: ours, made here, and g1a30c.adf from the test data; false with `error` said.
    static bool ReadDisks(std::vector<uint8_t>& ours, std::vector<uint8_t>& desktop, std::string& error)
    {
        ours = MakeBootableImage({}, error);
        if (ours.empty()) return false;
        desktop = ReadFile(std::string(VSL_TESTDATA_DIR) + "/adf/g1a30c.adf");
        if (desktop.empty()) error = "g1a30c.adf is not in the test data";
        return !desktop.empty();
    }

    // Runs `compare(boot, disk)` over the three boots, AROS's shell on an A500, its desktop on an A500
    // with slow RAM and on an A1200, each for its count of frames; it stops at the first that fails.
    template <typename Compare>
    static void EachBoot(int shellFrames, int desktopFrames, int a1200Frames, Compare compare)
    {
        const RoadBoot boots[] = {
            {"A500, AROS's shell from our floppy", builtin::Chipset::Ocs, 512, 512, true, shellFrames},
            {"A500, the desktop from g1a30c.adf", builtin::Chipset::Ocs, 512, 1536, false, desktopFrames},
            {"A1200, the desktop from g1a30c.adf", builtin::Chipset::Aga, 2048, 0, false, a1200Frames},
        };
        std::vector<uint8_t> ours, desktop;
        std::string error;
        ASSERT_TRUE(ReadDisks(ours, desktop, error)) << error;
        for (const RoadBoot& boot : boots) {
            SCOPED_TRACE(boot.what);
            compare(boot, boot.ourDisk ? ours : desktop);
            if (::testing::Test::HasFailure()) return;
        }
    }

    // The machine of this boot with `disk` in DF0, not yet run; `shadow` gets the custom registers'
    // storage it writes to, which must outlive it. Null, the test failed, when the drive refuses the disk.
    std::unique_ptr<builtin::Machine> Start(const std::vector<uint8_t>& disk,
                                            std::unique_ptr<builtin::CustomStorageEntry[]>& shadow) const
    {
        builtin::MachineConfig config;
        config.kickstart = ReadFile(EmulationDir() + "/aros-amiga-m68k-rom.bin");
        config.extended = ReadFile(EmulationDir() + "/aros-amiga-m68k-ext.bin");
        config.chipset = chipset;
        config.chipBytes = chipKilobytes * 1024;
        config.slowBytes = slowKilobytes * 1024;
        shadow = std::make_unique<builtin::CustomStorageEntry[]>(builtin::kCustomRegisterCount);
        auto machine = std::make_unique<builtin::Machine>(config, shadow.get());
        std::string error;
        if (machine->Drive(0).Insert(disk, false, error)) return machine;
        ADD_FAILURE() << what << ": DF0 refuses the disk: " << error;
        return nullptr;
    }
};

}  // namespace vsl::testing
