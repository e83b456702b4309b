// Where a save state's parts lie: AROS boots the desktop from g1a30c.adf, and every frame's state holds
// the disk and RAM images at the same offsets while the pictures' part changes its size (its lists of
// colour writes); a state saved after such a change, loaded into a second machine, runs on as the
// first did. A history's deltas and the frame-start capture compare states where their bytes lie: an
// image that moved would differ in every byte.

#include "amigacore/Machine.h"
#include "amigacore/state/MachineState.h"
#include "amigacore/state/StateChunks.h"
#include "tests/amigacore/RoadBoot.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using namespace vsl::builtin;
using vsl::testing::ExpectSameFrames;
using vsl::testing::FrameMark;
using vsl::testing::RoadBoot;

TEST(StateLayoutTest, TheImagesStayWhereTheyLieWhileThePicturesPartChangesItsSize)
{
    if (!RoadBoot::RomPresent()) GTEST_SKIP() << "no AROS ROM";
    std::vector<uint8_t> ours, desktop;
    std::string error;
    ASSERT_TRUE(RoadBoot::ReadDisks(ours, desktop, error)) << error;
    const RoadBoot boot{"A500, the desktop from g1a30c.adf", Chipset::Ocs, 512, 1536, false, 1000};
    std::unique_ptr<CustomStorageEntry[]> shadow;
    const std::unique_ptr<Machine> machine = boot.Start(desktop, shadow);
    ASSERT_TRUE(machine);
    const std::set<std::string> images = {"VDR0", "VDR1", "VDR2", "VDR3", "CRAM", "BRAM", "FRAM"};
    std::map<std::string, size_t> where;
    std::set<size_t> pictureSizes;
    std::vector<uint8_t> state, moved;
    int movedAt = -1;
    for (int frame = 0; frame < boot.frames; ++frame) {
        machine->RunFrame();
        MachineState::Save(*machine, "layout", state);
        std::vector<StateChunk> chunks;
        ASSERT_TRUE(WalkChunks(state.data(), state.size(), chunks, nullptr)) << "frame " << frame;
        std::map<std::string, int> seen;
        for (const StateChunk& chunk : chunks) {
            const std::string tag = chunk.tag + std::to_string(seen[chunk.tag]++);
            if (chunk.tag == "VPIC") {
                if (!pictureSizes.empty() && !pictureSizes.count(chunk.size) && movedAt < 0) {
                    movedAt = frame;
                    moved = state;
                }
                pictureSizes.insert(chunk.size);
            }
            if (!images.count(chunk.tag)) continue;
            const auto [at, first] = where.emplace(tag, chunk.offset);
            ASSERT_EQ(at->second, chunk.offset) << tag << " moved at frame " << frame;
        }
    }
    ASSERT_GE(pictureSizes.size(), 2u) << "the premise: the pictures' part changed its size";
    ASSERT_GE(movedAt, 0);

    // The state saved as the pictures' part changed its size, loaded into another machine: the frames
    // after it are the first machine's.
    const std::unique_ptr<Machine> live = boot.Start(desktop, shadow);
    std::unique_ptr<CustomStorageEntry[]> otherShadow;
    const std::unique_ptr<Machine> loaded = boot.Start(desktop, otherShadow);
    ASSERT_TRUE(live && loaded);
    for (int frame = 0; frame <= movedAt; ++frame) live->RunFrame();
    ASSERT_TRUE(MachineState::Load(*loaded, "layout", moved.data(), moved.size(), error, nullptr)) << error;
    std::vector<FrameMark> after[2];
    for (int frame = 0; frame < 100; ++frame) {
        live->RunFrame();
        loaded->RunFrame();
        after[0].push_back(FrameMark::Of(*live, true));
        after[1].push_back(FrameMark::Of(*loaded, true));
    }
    ExpectSameFrames(after[0], after[1]);
}

}  // namespace
