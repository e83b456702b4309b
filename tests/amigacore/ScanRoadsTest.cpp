// The 68000's loops that look through memory for a word (the ROM's search for resident tags), fill it
// with a long (its memset and pattern fills, into memory shared with DMA) or sum its longs (its
// checksum), their rounds taken in one step, against every round run instruction by instruction
// (SetPlainScans): AROS boots from floppies both ways, and every frame the CPU's state and the cycles,
// every 25 frames the chip RAM and the picture, must agree.

#include "amigacore/Machine.h"
#include "tests/amigacore/RoadBoot.h"

#include <gtest/gtest.h>

#include <cstdint>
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

}  // namespace
