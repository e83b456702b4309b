// The frame history of a busy machine: AROS boots a game disk's Workbench (g1a30c.adf), reading the
// floppy and writing its memory frame after frame, and the frames are recorded as the timeline records
// them (the core's frame-start state read in place, with its list of the pages written). A frame limit
// lets the oldest groups go, so that the oldest keyframe held draws on the blocks of keyframes gone. A
// table of frames (the oldest held, the middle, the newest, and the keyframes and deltas around them)
// rebuilds byte for byte to the state the live run saved at that frame, and that state, loaded into
// the machine, gives back the RAM the live run had then; every other held frame rebuilds to the live
// state's digest.

#include "core/debug/FrameHistory.h"
#include "emulator/AmigaEmulator.h"
#include "tests/disk/TestImages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace vsl::core;
using Bytes = std::vector<uint8_t>;

// Every RAM region of the machine, one after the other.
Bytes MachineRam(const vsl::AmigaEmulator& emu)
{
    Bytes ram;
    for (const vsl::AmigaEmulator::MemoryRegion& region : emu.GetMemoryRegions()) {
        if (region.host == nullptr || !region.writable) continue;
        ram.insert(ram.end(), region.host, region.host + region.size);
    }
    return ram;
}

uint64_t BusyStateDigest(const Bytes& state)
{
    uint64_t hash = 14695981039346656037ull;
    for (uint8_t byte : state) hash = (hash ^ byte) * 1099511628211ull;
    return hash;
}

TEST(FrameHistoryBusyMachineTest, AWorkbenchBootRebuildsEveryFrameAsTheLiveRunSavedItAfterEviction)
{
    const std::string disk = std::string(VSL_TESTDATA_DIR) + "/adf/g1a30c.adf";
    ASSERT_TRUE(std::filesystem::exists(disk)) << disk;
    vsl::AmigaEmulator emu;
    emu.SetAudioOutput(vsl::EmulatorAudio::Output::Null);
    const std::string core =
        (std::filesystem::path(VSL_PROGRAM_DIR) / vsl::AmigaEmulator::GetDefaultCorePath()).lexically_normal();
    ASSERT_TRUE(emu.LoadCore(core) && emu.StartEmpty()) << core;
    ASSERT_TRUE(emu.InsertDisk(0, vsl::test::ReadFileBytes(disk), "adf"));
    // Into the boot: the floppy is being read and the system set up.
    for (int i = 0; i < 200; ++i) emu.StepOneFrame(false);
    emu.SetStateCaptureEnabled(true);
    emu.SetInputCaptureEnabled(true);
    emu.StepOneFrame(false);

    // Groups of 61 frames, at most 200 frames held: of 400 frames recorded the groups from index 244
    // on stay (the last 156 frames), those before go.
    constexpr size_t kFrames = 400, kLimit = 200, kOldest = 244;
    const std::vector<size_t> table = {kOldest, kOldest + 1, kOldest + 30, 305, 306, 320, 366, 367, 398, 399};
    FrameHistory history;
    history.SetEnabled(true);
    history.SetFrameLimit(kLimit);
    std::vector<uint64_t> frames, digests;
    std::map<size_t, Bytes> liveStates, liveRam;
    Bytes state;
    uint64_t listed = 0;
    for (size_t i = 0; i < kFrames; ++i) {
        emu.StepOneFrame(false);
        const uint8_t* data = nullptr;
        size_t size = 0;
        ASSERT_TRUE(emu.PeekFrameStartState(data, size)) << i;
        vsl::AmigaEmulator::FrameStartChanges changes;
        const bool numbered = emu.PeekFrameStartChanges(changes);
        if (numbered && changes.base != 0) ++listed;
        const FrameHistory::StateChanges given{changes.serial, changes.base, changes.ranges, changes.count};
        const uint64_t frame = emu.GetTotalFrames();
        ASSERT_TRUE(history.Record(frame, data, size, emu.GetLastFrameInput(), numbered ? &given : nullptr)) << i;
        ASSERT_TRUE(emu.SaveStateForRestoreInto(state)) << i;
        frames.push_back(frame);
        digests.push_back(BusyStateDigest(state));
        if (std::find(table.begin(), table.end(), i) != table.end()) {
            liveStates[i] = state;
            liveRam[i] = MachineRam(emu);
        }
        if (i % 8 == 0) history.FinishPacking();
    }
    history.FinishPacking();
    EXPECT_GT(listed, kFrames / 2) << "most deltas were taken from the core's list of written pages";

    // The premise: a busy machine, keyframes where the cadence puts them, the oldest groups gone.
    const FrameHistoryStats stats = history.Stats();
    ASSERT_EQ(stats.frameCount, kFrames - kOldest);
    ASSERT_EQ(stats.oldestFrame, frames[kOldest]);
    ASSERT_EQ(stats.newestFrame, frames.back());
    EXPECT_EQ(stats.evictedFrames, kOldest);
    for (size_t i = 0; i < history.Size(); ++i)
        ASSERT_EQ(history.At(i).keyframe, (kOldest + i) % 61 == 0) << "index " << kOldest + i;
    EXPECT_GT(stats.avgDeltaBytes, 256.0) << "the machine changes hundreds of bytes a frame";
    // Keyframes share what did not change: the held frames cost a small part of one state each.
    EXPECT_LT(history.BytesUsed(), stats.saveStateBytes) << "156 frames in less than one unpacked state";

    for (const size_t i : table) {
        SCOPED_TRACE("frame index " + std::to_string(i));
        const Bytes rebuilt = history.Reconstruct(frames[i]);
        ASSERT_EQ(rebuilt.size(), liveStates[i].size());
        EXPECT_TRUE(rebuilt == liveStates[i]) << "the state differs from the live run's";
        Bytes through;
        ASSERT_TRUE(history.ReconstructInto(frames[i], through));
        EXPECT_TRUE(through == liveStates[i]) << "through the cursor";
    }
    // The byte form holds them too.
    const Bytes stored = history.Serialize();
    FrameHistory read;
    ASSERT_TRUE(read.Deserialize(stored.data(), stored.size(), history.SaveStateBytes()));
    EXPECT_LT(read.BytesUsed(), 2 * history.BytesUsed()) << "read back, keyframes share their blocks again";
    for (size_t i = kOldest; i < kFrames; ++i) {
        ASSERT_EQ(BusyStateDigest(history.Reconstruct(frames[i])), digests[i]) << "frame index " << i;
        ASSERT_EQ(BusyStateDigest(read.Reconstruct(frames[i])), digests[i]) << "frame index " << i << " read back";
    }
    // Loaded into the machine, each state of the table gives back the live run's RAM.
    for (const size_t i : table) {
        SCOPED_TRACE("frame index " + std::to_string(i));
        ASSERT_TRUE(emu.LoadState(history.Reconstruct(frames[i]))) << emu.GetLastStateError();
        EXPECT_TRUE(MachineRam(emu) == liveRam[i]) << "the RAM differs from the live run's";
    }
    // The check can fail: the table's frames differ from one another.
    EXPECT_FALSE(liveRam[kOldest] == liveRam[399]);
    EXPECT_FALSE(liveStates[398] == liveStates[399]);
}

}  // namespace
