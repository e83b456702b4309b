// The frame history on the real machine, checked against the live run: AROS runs framectr, which
// prints a line a frame with its RAM checksum and beam position and paints its background from the
// checksum. 300 frames are recorded; a frame sought back (the state of the frame before it loaded, the
// frame re-run with its recorded input) prints the live line and shows the live picture (compare -metric
// AE gives 0), and the machine then runs on to print exactly the live run's next line.

#include "core/debug/FrameHistory.h"
#include "tests/debug/FrameCounterMachine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

namespace fs = std::filesystem;
using namespace vsl::core;

class FrameHistoryMachineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const std::string failure = machine.Start(VSL_DISK_PROGRAMS, VSL_PROGRAM_DIR);
        if (failure.rfind("skip: ", 0) == 0) GTEST_SKIP() << failure;
        ASSERT_EQ(failure, "");
        vsl::AmigaEmulator& emu = machine.Emu();
        emu.SetStateCaptureEnabled(true);
        emu.SetInputCaptureEnabled(true);
        emu.SetFrameCopyEnabled(true);
        machine.view.StepFrame();
        history.SetEnabled(true);
    }

    // Runs and records count frames; keeps the live picture of the frames asked for.
    void Record(int count, const std::vector<uint64_t>& pictures)
    {
        std::vector<uint8_t> state;
        for (int i = 0; i < count; ++i) {
            machine.view.StepFrame();
            const uint64_t frame = machine.Emu().GetTotalFrames();
            ASSERT_TRUE(machine.Emu().SaveStateForRestoreInto(state));
            ASSERT_TRUE(history.Record(frame, state, machine.Emu().GetLastFrameInput())) << frame;
            ASSERT_FALSE(machine.LineOf(frame).empty()) << "frame " << frame << " printed nothing";
            for (uint64_t wanted : pictures) {
                if (wanted == frame - first()) {
                    ASSERT_TRUE(machine.SavePicture(Live(frame)));
                }
            }
        }
    }
    uint64_t first() const { return history.Size() ? history.At(0).frame : 0; }
    fs::path Live(uint64_t frame) const { return dir.Path() / ("live-" + std::to_string(frame) + ".png"); }

    // The state of the frame before loaded, the frame re-run with its recorded input.
    void Seek(uint64_t frame)
    {
        vsl::AmigaEmulator& emu = machine.Emu();
        std::vector<uint8_t> state;
        ASSERT_TRUE(history.ReconstructInto(frame - 1, state)) << frame - 1;
        ASSERT_TRUE(emu.LoadState(state));
        emu.SetTotalFrameCount(frame - 1);
        FrameInput input;
        ASSERT_TRUE(history.GetInput(frame, input));
        emu.BeginInputReplay();
        emu.SetReplayInput(input);
        machine.view.StepFrame();
        emu.EndInputReplay();
        ASSERT_EQ(emu.GetTotalFrames(), frame);
    }

    vsl::testing::FrameCounterMachine machine;
    FrameHistory history;
    vsl::test::TempDir dir;
};

TEST_F(FrameHistoryMachineTest, ASoughtFrameRunsOnAsTheLiveRunDid)
{
    // Offsets into the recording: early, a keyframe's neighbours (keyframes at 0, 61, 122 ...), late.
    const std::vector<uint64_t> offsets = {1, 60, 61, 62, 150, 298};
    ASSERT_NO_FATAL_FAILURE(Record(300, offsets));
    std::map<uint64_t, std::string> live = machine.lines;
    for (uint64_t offset : offsets) {
        const uint64_t frame = first() + offset;
        SCOPED_TRACE("frame " + std::to_string(frame));
        machine.lines.clear();
        ASSERT_NO_FATAL_FAILURE(Seek(frame));
        EXPECT_EQ(machine.LineOf(frame), live[frame]) << "the re-run frame printed another line";
        const fs::path sought = dir.Path() / ("sought-" + std::to_string(frame) + ".png");
        ASSERT_TRUE(machine.SavePicture(sought));
        EXPECT_EQ(vsl::testing::DifferingPixels(Live(frame), sought), "0");
        machine.view.StepFrame();
        EXPECT_EQ(machine.LineOf(frame + 1), live[frame + 1]) << "the next frame ran otherwise than live";
    }
    // The check can fail: two neighbouring live frames differ in line and picture.
    const uint64_t a = first() + 61, b = first() + 62;
    EXPECT_NE(live[a], live[b]);
    EXPECT_NE(vsl::testing::DifferingPixels(Live(a), Live(b)), "0");
}

// Frames no one looks at (a batch's frames before its last, in turbo or catching up) are run without
// their picture; a screenshot taken at any of them is still the live run's picture of that frame
// (compare -metric AE gives 0), and the machine prints the same lines.
TEST_F(FrameHistoryMachineTest, AScreenshotOfAnUnwatchedFrameIsTheLivePicture)
{
    vsl::AmigaEmulator& emu = machine.Emu();
    const std::vector<uint8_t> start = emu.SaveState();
    ASSERT_FALSE(start.empty());
    const uint64_t first = emu.GetTotalFrames();
    const std::vector<uint64_t> shots = {1, 2, 3, 9, 10, 17, 40};
    for (uint64_t i = 1; i <= shots.back(); ++i) {
        machine.view.StepFrame();
        if (std::find(shots.begin(), shots.end(), i) != shots.end()) {
            ASSERT_TRUE(machine.SavePicture(Live(first + i)));
        }
    }
    const std::map<uint64_t, std::string> live = machine.lines;
    machine.lines.clear();

    ASSERT_TRUE(emu.LoadState(start));
    emu.SetTotalFrameCount(first);
    for (uint64_t i = 1; i <= shots.back(); ++i) {
        const uint64_t delivered = emu.GetPicturesDelivered();
        emu.StepOneFrame(false);
        ASSERT_EQ(emu.GetPicturesDelivered(), delivered) << "frame " << first + i << " was composed unwatched";
        EXPECT_EQ(machine.LineOf(first + i), live.at(first + i));
        if (std::find(shots.begin(), shots.end(), i) == shots.end()) continue;
        const fs::path shot = dir.Path() / ("unwatched-" + std::to_string(first + i) + ".png");
        ASSERT_TRUE(machine.SavePicture(shot));
        EXPECT_EQ(emu.GetPicturesDelivered(), delivered + 1) << "the screenshot composed the frame once";
        EXPECT_EQ(vsl::testing::DifferingPixels(Live(first + i), shot), "0") << "frame " << first + i;
    }
    // The check can fail: neighbouring frames show other pictures.
    EXPECT_NE(vsl::testing::DifferingPixels(Live(first + 9), Live(first + 10)), "0");
}

// 64-bit FNV-1a of a state: every frame's state is compared by it, the chosen frames' byte for byte.
uint64_t StateHash(const std::vector<uint8_t>& state)
{
    uint64_t hash = 14695981039346656037ull;
    for (uint8_t byte : state) hash = (hash ^ byte) * 1099511628211ull;
    return hash;
}

// The machine's states are stored packed (keyframes and deltas); each frame rebuilds to exactly the
// state the live run saved, by a full rebuild and through the cursor, and the packed history costs
// its budget a small part of the unpacked bytes.
TEST_F(FrameHistoryMachineTest, EveryFrameRebuildsFromPackedEntriesAsTheLiveRunSavedIt)
{
    const std::vector<size_t> kept = {0, 1, 2, 59, 60, 61, 62, 121, 122, 129};
    std::vector<uint64_t> hashes;
    std::map<size_t, std::vector<uint8_t>> states;
    std::vector<uint8_t> state;
    for (size_t i = 0; i < 130; ++i) {
        machine.view.StepFrame();
        ASSERT_TRUE(machine.Emu().SaveStateForRestoreInto(state));
        ASSERT_TRUE(history.Record(machine.Emu().GetTotalFrames(), state, machine.Emu().GetLastFrameInput()));
        hashes.push_back(StateHash(state));
        if (std::find(kept.begin(), kept.end(), i) != kept.end()) states[i] = state;
    }
    ASSERT_EQ(history.Size(), 130u);
    history.FinishPacking();
    size_t packedKeyframes = 0, keyframes = 0;
    for (size_t i = 0; i < history.Size(); ++i) {
        if (!history.At(i).keyframe) continue;
        ++keyframes;
        if (history.At(i).packed) ++packedKeyframes;
    }
    EXPECT_EQ(keyframes, 3u);
    EXPECT_EQ(packedKeyframes, keyframes);
    EXPECT_LT(history.BytesUsed() * 4, history.UnpackedBytes());
    for (size_t i = 0; i < 130; ++i) {
        const uint64_t frame = first() + i;
        const std::vector<uint8_t> rebuilt = history.Reconstruct(frame);
        ASSERT_EQ(StateHash(rebuilt), hashes[i]) << "frame " << frame;
        ASSERT_TRUE(history.ReconstructInto(frame, state)) << frame;
        ASSERT_EQ(StateHash(state), hashes[i]) << "frame " << frame << " through the cursor";
        if (states.count(i)) {
            EXPECT_EQ(rebuilt, states[i]) << "frame " << frame;
        }
    }
    // The check can fail: neighbouring frames' states differ.
    EXPECT_NE(hashes[60], hashes[61]);
}

// A budget of 256 KiB, a fourteenth of one of the machine's states: packed, and its keyframes sharing
// the blocks that did not change, it holds a few keyframe groups, and as the machine runs on the oldest
// group goes, one at a time and in order, each frame packed before the next is run, the history
// holding within a group of the most it held since the first went. Every frame held rebuilds to the
// state the live run saved.
TEST_F(FrameHistoryMachineTest, ABudgetBelowOneStateHoldsPackedGroupsOfTheLiveRunAndLetsThemGoInOrder)
{
    constexpr uint64_t kBudget = 262144;
    history.SetBudgetBytes(kBudget);
    std::map<uint64_t, uint64_t> hashes;
    std::vector<uint8_t> state;
    // The most held in all, and once a group went: from then on the oldest entry also carries the
    // blocks of the keyframes gone that later ones still draw on, so fewer frames fit than at first.
    size_t held = 0, mostHeld = 0, mostHeldAfterEviction = 0;
    uint64_t oldest = 0;
    for (int i = 0; i < 600; ++i) {
        machine.view.StepFrame();
        const uint64_t frame = machine.Emu().GetTotalFrames();
        ASSERT_TRUE(machine.Emu().SaveStateForRestoreInto(state));
        if (i == 0) {
            ASSERT_GT(state.size(), kBudget) << "the premise: a state is larger than the budget";
        }
        ASSERT_TRUE(history.Record(frame, state, machine.Emu().GetLastFrameInput())) << frame;
        history.FinishPacking();
        hashes[frame] = StateHash(state);
        const FrameHistoryStats stats = history.Stats();
        ASSERT_TRUE(stats.bytesUsed <= kBudget || stats.keyframeCount == 1) << frame;
        ASSERT_TRUE(history.At(0).keyframe) << frame;
        ASSERT_GE(stats.oldestFrame, oldest) << frame;
        ASSERT_GE(history.Size() + 61, held + 1) << "frame " << frame << " let more than one group go";
        oldest = stats.oldestFrame;
        held = history.Size();
        mostHeld = std::max(mostHeld, held);
        if (stats.evictedFrames > 0) mostHeldAfterEviction = std::max(mostHeldAfterEviction, held);
    }
    const FrameHistoryStats stats = history.Stats();
    EXPECT_GE(stats.evictedFrames, 61u);
    EXPECT_GE(mostHeld, 122u) << "at least two groups of 61";
    EXPECT_GE(history.Size() + 61, mostHeldAfterEviction);
    for (uint64_t frame = stats.oldestFrame; frame <= stats.newestFrame; ++frame) {
        ASSERT_TRUE(history.ReconstructInto(frame, state)) << frame;
        ASSERT_EQ(StateHash(state), hashes[frame]) << "frame " << frame;
    }
}

TEST_F(FrameHistoryMachineTest, AStoredHistoryLoadsBackAndSeeksAsTheOriginal)
{
    ASSERT_NO_FATAL_FAILURE(Record(80, {70}));
    const std::map<uint64_t, std::string> live = machine.lines;
    const std::vector<uint8_t> bytes = history.Serialize();
    FrameHistory original = std::move(history);
    history = FrameHistory();
    ASSERT_TRUE(history.Deserialize(bytes.data(), bytes.size(), machine.Emu().GetStateSize()));
    EXPECT_FALSE(FrameHistory().Deserialize(bytes.data(), bytes.size(), machine.Emu().GetStateSize() + 1))
        << "a history of another machine size is refused";
    const uint64_t frame = first() + 70;
    machine.lines.clear();
    ASSERT_NO_FATAL_FAILURE(Seek(frame));
    EXPECT_EQ(machine.LineOf(frame), live.at(frame));
    machine.view.StepFrame();
    EXPECT_EQ(machine.LineOf(frame + 1), live.at(frame + 1));
}

}  // namespace
