#pragma once
// AROS booted twice, with a shortcut of the core's and with the road it replaces, by the tests that
// hold the one to the other: what a boot is (the shell from our floppy or the desktop from
// g1a30c.adf, on which machine, for how many frames), the machine it starts, the floppies, the
// hashes the tests keep of memory and pictures, and what a frame leaves to compare.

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

inline uint64_t PictureHash(const uint32_t* pixels)
{
    uint64_t hash = 1469598103934665603ull;
    for (int i = 0; i < builtin::Machine::kPictureWidth * builtin::Machine::kPictureHeight; ++i) {
        hash ^= pixels[i] & 0xFFFFFF;
        hash *= 1099511628211ull;
    }
    return hash;
}

// What a frame leaves, for two roads to compare: the CPU's state, its cycles and the clock, and when
// looked at, hashes of chip RAM and of the frame's picture (else 0).
struct FrameMark {
    uint32_t pc = 0;
    uint16_t sr = 0;
    uint64_t cycles = 0;
    uint64_t clock = 0;
    uint64_t chip = 0;
    uint64_t picture = 0;
    bool operator==(const FrameMark&) const = default;

    static FrameMark Of(builtin::Machine& machine, bool look)
    {
        builtin::M68000& cpu = machine.Cpu();
        FrameMark mark{cpu.Pc(), cpu.Sr(), cpu.Cycles(), machine.Clock(), 0, 0};
        if (look) {
            mark.chip = Fnv(machine.HostByte(0), machine.Config().chipBytes);
            mark.picture = PictureHash(machine.Picture());
        }
        return mark;
    }
};

// The frames of the plain road against those of the shortcut, frame by frame: the first that differs fails.
inline void ExpectSameFrames(const std::vector<FrameMark>& plain, const std::vector<FrameMark>& other)
{
    ASSERT_EQ(plain.size(), other.size());
    for (size_t frame = 0; frame < plain.size(); ++frame) {
        const FrameMark& a = plain[frame];
        const FrameMark& b = other[frame];
        ASSERT_EQ(a, b) << "frame " << frame << ": pc " << std::hex << a.pc << " / " << b.pc << ", sr " << a.sr << " / "
                        << b.sr << ", cycles " << std::dec << a.cycles << " / " << b.cycles << ", clock " << a.clock
                        << " / " << b.clock << ", chip RAM " << std::hex << a.chip << " / " << b.chip << ", picture "
                        << a.picture << " / " << b.picture;
    }
}

struct RoadBoot {
    const char* what;
    builtin::Chipset chipset;
    uint32_t chipKilobytes;
    uint32_t slowKilobytes;
    bool ourDisk;  // our bootable floppy (AROS's shell); else g1a30c.adf (its desktop)
    int frames;
    // The boots above run the 68000 with no fast RAM; an A1200 as sold has its 68EC020, and fast RAM.
    builtin::M68000Model cpu = builtin::M68000Model::MC68000;
    uint32_t fastKilobytes = 0;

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
        config.fastBytes = fastKilobytes * 1024;
        config.cpu = cpu;
        shadow = std::make_unique<builtin::CustomStorageEntry[]>(builtin::kCustomRegisterCount);
        auto machine = std::make_unique<builtin::Machine>(config, shadow.get());
        std::string error;
        if (machine->Drive(0).Insert(disk, false, error)) return machine;
        ADD_FAILURE() << what << ": DF0 refuses the disk: " << error;
        return nullptr;
    }

    // This boot's frames with `disk` in DF0 on the road `choose(machine)` sets before the first: every
    // frame marked, chip RAM and the picture looked at every 25th. None when the drive refuses the disk.
    template <typename Choose>
    std::vector<FrameMark> MarkedFrames(const std::vector<uint8_t>& disk, Choose choose) const
    {
        std::unique_ptr<builtin::CustomStorageEntry[]> shadow;
        const std::unique_ptr<builtin::Machine> machine = Start(disk, shadow);
        if (!machine) return {};
        choose(*machine);
        std::vector<FrameMark> marks;
        for (int frame = 0; frame < frames; ++frame) {
            machine->RunFrame();
            marks.push_back(FrameMark::Of(*machine, frame % 25 == 24));
        }
        return marks;
    }
};

}  // namespace vsl::testing
