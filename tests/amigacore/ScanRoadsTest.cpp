// The loops that look through memory for a word (the ROM's search for resident tags), fill it with a
// long (its memset and pattern fills: on the 68000 into memory shared with DMA, on the 68EC020 anywhere)
// or sum its longs (its checksum), their rounds taken in one step, against every round run instruction
// by instruction (SetPlainScans): AROS boots from floppies both ways, on the 68000 and on the A1200's
// 68EC020 with fast RAM, and every frame the CPU's state and the cycles, every 25 frames the chip RAM and
// the picture, must agree.

#include "amigacore/Machine.h"
#include "tests/amigacore/RoadBoot.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using namespace vsl::builtin;
using vsl::testing::ExpectSameFrames;
using vsl::testing::FrameMark;
using vsl::testing::RoadBoot;

std::vector<FrameMark> RunScanBoot(const RoadBoot& boot, const std::vector<uint8_t>& disk, bool plain)
{
    return boot.MarkedFrames(disk, [plain](Machine& machine) { machine.Cpu().SetPlainScans(plain); });
}

TEST(ScanRoadsTest, BootsTheSameWithTheSearchLoopsInOneStepAsRoundByRound)
{
    if (!RoadBoot::RomPresent()) GTEST_SKIP() << "no AROS ROM";
    RoadBoot::EachBoot(1000, 2000, 1400, [](const RoadBoot& boot, const std::vector<uint8_t>& disk) {
        ExpectSameFrames(RunScanBoot(boot, disk, true), RunScanBoot(boot, disk, false));
    });
}

TEST(ScanRoadsTest, The68020BootsTheSameWithTheLoopsInOneStepAsRoundByRound)
{
    if (!RoadBoot::RomPresent()) GTEST_SKIP() << "no AROS ROM";
    std::vector<uint8_t> ours, desktop;
    std::string error;
    ASSERT_TRUE(RoadBoot::ReadDisks(ours, desktop, error)) << error;
    const RoadBoot boots[] = {
        {"A1200 with 8 MiB fast RAM, AROS's shell from our floppy", Chipset::Aga, 2048, 0, true, 1000,
         M68000Model::MC68EC020, 8192},
        {"A1200 with 8 MiB fast RAM, the desktop from g1a30c.adf", Chipset::Aga, 2048, 0, false, 1400,
         M68000Model::MC68EC020, 8192},
    };
    for (const RoadBoot& boot : boots) {
        SCOPED_TRACE(boot.what);
        ExpectSameFrames(RunScanBoot(boot, boot.ourDisk ? ours : desktop, true),
                         RunScanBoot(boot, boot.ourDisk ? ours : desktop, false));
    }
}

}  // namespace
