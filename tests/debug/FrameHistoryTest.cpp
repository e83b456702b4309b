// The frame history and the thumbnail store over made-up states: keyframe cadence, refusals that leave
// the history as it was (its byte form compared before and after), the budget and whole-group
// eviction, buffer recycling, neighbours, the cursor, trimming, and the "VLFH" byte form read back, shown
// by xxd and refused when damaged.

#include "core/debug/FrameHistory.h"
#include "core/debug/FrameThumbnails.h"
#include "tests/disk/TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>

namespace {

using namespace vsl::core;
using Bytes = std::vector<uint8_t>;

constexpr size_t kState = 4096;

// A state that drifts a little every frame, as a running machine's does.
Bytes StateOf(uint64_t frame)
{
    Bytes state(kState, 0);
    for (size_t i = 0; i < kState; i += 64) state[i] = static_cast<uint8_t>(i / 64);
    for (uint64_t k = 0; k < 8; ++k) state[(frame * 131 + k * 509) % kState] = static_cast<uint8_t>(frame + k);
    state[kState - 1] = static_cast<uint8_t>(frame);
    return state;
}

FrameInput InputOf(uint64_t frame)
{
    FrameInput input;
    input.joypad0 = static_cast<uint16_t>(frame);
    input.mouseDx = static_cast<int16_t>(-static_cast<int>(frame % 7));
    if (frame % 3 == 0) input.heldKeys = {static_cast<uint16_t>(frame % 100), 200};
    if (frame % 5 == 0) input.keyEvents = {{static_cast<uint16_t>(frame % 50), 1, 0}};
    return input;
}

FrameHistory Recorded(uint64_t first, uint64_t count, int interval = 60)
{
    FrameHistory history;
    history.SetEnabled(true);
    history.SetKeyframeInterval(interval);
    for (uint64_t frame = first; frame < first + count; ++frame)
        EXPECT_TRUE(history.Record(frame, StateOf(frame), InputOf(frame))) << frame;
    return history;
}

TEST(FrameHistoryTest, KeyframesFallEverySixtyOneFramesAndEveryFrameRebuilds)
{
    FrameHistory history = Recorded(100, 130);
    for (size_t i = 0; i < history.Size(); ++i) EXPECT_EQ(history.At(i).keyframe, i % 61 == 0) << "index " << i;
    for (uint64_t frame = 100; frame < 230; ++frame) {
        EXPECT_EQ(history.Reconstruct(frame), StateOf(frame)) << frame;
        FrameInput input;
        ASSERT_TRUE(history.GetInput(frame, input));
        EXPECT_EQ(input.heldKeys, InputOf(frame).heldKeys);
        EXPECT_EQ(input.keyEvents, InputOf(frame).keyEvents);
    }
    const FrameHistoryStats stats = history.Stats();
    EXPECT_EQ(stats.frameCount, 130u);
    EXPECT_EQ(stats.keyframeCount, 3u);
    EXPECT_EQ(stats.gapCount, 0u);
    EXPECT_GT(stats.avgDeltaBytes, 0.0);
    EXPECT_LT(stats.avgDeltaBytes, kState / 20.0);
}

// The 1 KiB pieces in which two states differ, listed as the core lists its pages (offset, length pairs).
std::vector<uint64_t> PagesBetween(const Bytes& a, const Bytes& b)
{
    std::vector<uint64_t> ranges;
    for (size_t page = 0; page < a.size(); page += 1024) {
        if (!std::equal(a.begin() + long(page), a.begin() + long(std::min(a.size(), page + 1024)),
                        b.begin() + long(page)))
            ranges.insert(ranges.end(), {page, 1024});
    }
    return ranges;
}

// States numbered and listed with the pages they changed: the deltas are taken from the list while
// each state builds on the newest entry, and from the whole comparison after a state is missed or
// the history trimmed; every frame rebuilds. A list that misses a change is caught by the check,
// which keeps the whole comparison's delta.
TEST(FrameHistoryTest, ListedChangesGiveTheSameHistoryAndTheCheckCatchesAShortList)
{
    for (const bool shortList : {false, true}) {
        SCOPED_TRACE(shortList ? "the list misses a change every ninth frame" : "the lists are right");
        FrameHistory history;
        history.SetEnabled(true);
        history.SetCheckRanges(true);
        for (uint64_t frame = 1; frame <= 130; ++frame) {
            if (frame == 50) continue;  // a state the history never saw: the next lists against it
            std::vector<uint64_t> ranges = PagesBetween(StateOf(frame - 1), StateOf(frame));
            if (shortList && frame % 9 == 0 && !ranges.empty()) ranges.erase(ranges.begin(), ranges.begin() + 2);
            const FrameHistory::StateChanges changes{frame, frame - 1, ranges.data(), ranges.size() / 2};
            const Bytes state = StateOf(frame);
            ASSERT_TRUE(history.Record(frame, state.data(), state.size(), InputOf(frame), &changes));
            if (frame == 100) history.TrimAfter(98);  // the newest entry is rebuilt: its number is unknown
        }
        for (uint64_t frame = 1; frame <= 130; ++frame) {
            if (frame == 50 || frame == 99 || frame == 100) continue;
            EXPECT_EQ(history.Reconstruct(frame), StateOf(frame)) << frame;
        }
        const FrameHistory::RangeCheck& check = history.RangeChecks();
        // Keyframes, the frame after the missed one and the one after the trim compare whole.
        EXPECT_GT(check.deltas, 110u);
        EXPECT_LT(check.deltas, 126u);
        EXPECT_EQ(check.compared, check.deltas);
        if (shortList) {
            EXPECT_GE(check.mismatches, 10u);
        } else {
            EXPECT_EQ(check.mismatches, 0u);
        }
    }
}

TEST(FrameHistoryTest, TheCursorAgreesWithAFullRebuildInAnyOrder)
{
    FrameHistory history = Recorded(0, 90, 20);
    const uint64_t order[] = {5, 6, 7, 8, 21, 20, 19, 89, 0, 1, 40, 41, 42, 42, 60, 61};
    Bytes out;
    for (uint64_t frame : order) {
        ASSERT_TRUE(history.ReconstructInto(frame, out)) << frame;
        EXPECT_EQ(out, StateOf(frame)) << frame;
    }
    out = {1, 2, 3};
    EXPECT_FALSE(history.ReconstructInto(500, out));
    EXPECT_EQ(out, Bytes({1, 2, 3}));
}

// The states lent in place are the frames' own, checked after every frame recorded: the newest two
// (kept whole as frames are recorded, over keyframes, a missed frame and a trim) and older ones rebuilt;
// a frame not held lends nothing.
TEST(FrameHistoryTest, StatesLentInPlaceAreTheFramesOwnAsFramesAreRecorded)
{
    FrameHistory history;
    history.SetEnabled(true);
    history.SetKeyframeInterval(4);
    const auto lent = [&history](uint64_t frame) {
        const Bytes* state = history.ReconstructInPlace(frame);
        return state != nullptr ? *state : Bytes();
    };
    for (uint64_t frame = 1; frame <= 40; ++frame) {
        if (frame == 17) continue;  // a frame never recorded
        ASSERT_TRUE(history.Record(frame, StateOf(frame), InputOf(frame))) << frame;
        if (frame == 30) history.TrimAfter(28);
        uint64_t newest = 0, first = 0;
        ASSERT_TRUE(history.Range(first, newest));
        uint64_t previous = 0;
        EXPECT_EQ(lent(newest), StateOf(newest)) << frame;
        if (history.PreviousFrame(newest, previous)) {
            EXPECT_EQ(lent(previous), StateOf(previous)) << frame;
            // Read back in turn after an older frame, whose rebuild uses the cursor.
            EXPECT_EQ(lent(first), StateOf(first)) << frame;
            EXPECT_EQ(lent(previous), StateOf(previous)) << frame;
            EXPECT_EQ(lent(newest), StateOf(newest)) << frame;
        }
    }
    EXPECT_EQ(history.ReconstructInPlace(17), nullptr);
    EXPECT_EQ(history.ReconstructInPlace(29), nullptr);
    EXPECT_EQ(history.ReconstructInPlace(500), nullptr);
    history.Clear();
    EXPECT_EQ(history.ReconstructInPlace(40), nullptr);
}

TEST(FrameHistoryTest, RefusalsChangeNothing)
{
    FrameHistory history = Recorded(10, 5);
    const Bytes before = history.Serialize();
    struct Case {
        const char* name;
        uint64_t frame;
        Bytes state;
    };
    const Case cases[] = {
        {"the newest frame again", 14, StateOf(14)},
        {"an older frame", 3, StateOf(3)},
        {"an empty state", 20, {}},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(history.Record(c.frame, c.state, FrameInput{})) << c.name;
        EXPECT_EQ(history.Serialize(), before) << c.name;
    }
    FrameHistory off;
    EXPECT_FALSE(off.Record(1, StateOf(1), FrameInput{}));
    EXPECT_EQ(off.Size(), 0u);
}

TEST(FrameHistoryTest, AnEqualStateIsAnEmptyDeltaAndANoisyOneAKeyframe)
{
    FrameHistory history = Recorded(1, 3);
    ASSERT_TRUE(history.Record(4, StateOf(3), FrameInput{}));
    EXPECT_FALSE(history.At(3).keyframe);
    EXPECT_TRUE(history.At(3).data.empty());
    EXPECT_EQ(history.Reconstruct(4), StateOf(3));
    Bytes noise(kState);
    for (size_t i = 0; i < kState; ++i) noise[i] = static_cast<uint8_t>(~StateOf(3)[i]);
    ASSERT_TRUE(history.Record(5, noise, FrameInput{}));
    EXPECT_TRUE(history.At(4).keyframe);
    ASSERT_TRUE(history.Record(6, noise, FrameInput{}));
    EXPECT_FALSE(history.At(5).keyframe);
    EXPECT_EQ(history.Reconstruct(6), noise);
}

// States of mostly equal bytes, as a machine's memory is: a frame is stored as it is and charged so
// until the worker's packing is swapped in; then keyframes and deltas are stored packed, the budget
// charges the packed bytes, and every frame rebuilds to exactly the state recorded, through a full
// rebuild, the cursor and the byte form (which holds them unpacked). A state that does not pack
// smaller is stored as it is.
TEST(FrameHistoryTest, EntriesAreStoredPackedAndRebuildByteForByte)
{
    FrameHistory fresh;
    fresh.SetEnabled(true);
    ASSERT_TRUE(fresh.Record(1, StateOf(1), FrameInput{}));
    EXPECT_FALSE(fresh.At(0).packed) << "packed on the worker, swapped in later";
    EXPECT_EQ(fresh.At(0).data, StateOf(1));
    const uint64_t unpackedCharge = fresh.BytesUsed();
    fresh.FinishPacking();
    EXPECT_TRUE(fresh.At(0).packed);
    EXPECT_LT(fresh.BytesUsed(), unpackedCharge);
    EXPECT_EQ(fresh.Reconstruct(1), StateOf(1));

    FrameHistory history = Recorded(1, 130, 60);
    Bytes out;
    for (uint64_t frame : {1u, 2u, 70u, 130u}) {
        EXPECT_EQ(history.Reconstruct(frame), StateOf(frame)) << frame << " before packing is swapped in";
        ASSERT_TRUE(history.ReconstructInto(frame, out)) << frame;
        EXPECT_EQ(out, StateOf(frame)) << frame;
    }
    history.FinishPacking();
    ASSERT_TRUE(history.At(0).keyframe);
    EXPECT_TRUE(history.At(0).packed);
    EXPECT_EQ(history.At(0).rawSize, kState);
    EXPECT_LT(history.At(0).data.size(), kState / 4);
    uint64_t raw = 0, stored = 0, charged = 0;
    for (size_t i = 0; i < history.Size(); ++i) {
        raw += history.At(i).packed ? history.At(i).rawSize : history.At(i).data.size();
        stored += history.At(i).data.size();
        charged += history.EntryBytes(history.At(i));
    }
    EXPECT_EQ(history.UnpackedBytes(), raw);
    EXPECT_EQ(history.Stats().unpackedBytes, raw);
    EXPECT_LT(stored * 2, raw);
    EXPECT_EQ(history.BytesUsed(), charged) << "the budget is charged the packed bytes";
    for (uint64_t frame = 1; frame <= 130; ++frame) {
        EXPECT_EQ(history.Reconstruct(frame), StateOf(frame)) << frame;
        ASSERT_TRUE(history.ReconstructInto(frame, out)) << frame;
        EXPECT_EQ(out, StateOf(frame)) << frame;
    }
    FrameHistory read;
    const Bytes bytes = history.Serialize();
    ASSERT_TRUE(read.Deserialize(bytes.data(), bytes.size(), kState));
    EXPECT_EQ(read.BytesUsed(), history.BytesUsed());
    for (uint64_t frame = 1; frame <= 130; ++frame) EXPECT_EQ(read.Reconstruct(frame), StateOf(frame)) << frame;

    Bytes noise(kState);
    uint32_t seed = 12345;
    for (uint8_t& byte : noise) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(seed >> 24);
    }
    FrameHistory noisy;
    noisy.SetEnabled(true);
    ASSERT_TRUE(noisy.Record(1, noise, FrameInput{}));
    noisy.FinishPacking();
    EXPECT_FALSE(noisy.At(0).packed);
    EXPECT_EQ(noisy.At(0).data, noise);
    EXPECT_EQ(noisy.Reconstruct(1), noise);
}

// The byte form holds states unpacked, so it keeps to the budget apart: a history whose unpacked
// bytes pass the budget writes its newest keyframe groups that fit, and always its newest group.
TEST(FrameHistoryTest, TheByteFormHoldsTheNewestGroupsWhoseUnpackedBytesFitTheBudget)
{
    FrameHistory history;
    history.SetEnabled(true);
    history.SetKeyframeInterval(9);
    history.SetBudgetBytes(1u << 20);
    for (uint64_t frame = 0; frame < 100; ++frame) ASSERT_TRUE(history.Record(frame, StateOf(frame), InputOf(frame)));
    history.FinishPacking();
    history.SetBudgetBytes(5 * kState);
    ASSERT_EQ(history.Size(), 100u) << "packed, all of it fits";
    ASSERT_GT(history.UnpackedBytes(), 5 * kState);
    const Bytes bytes = history.Serialize();
    FrameHistory read;
    read.SetBudgetBytes(1u << 30);
    ASSERT_TRUE(read.Deserialize(bytes.data(), bytes.size(), kState));
    ASSERT_GE(read.Size(), 10u);
    EXPECT_LT(read.Size(), 100u);
    EXPECT_LE(read.UnpackedBytes(), 5 * kState);
    uint64_t first = 0, last = 0;
    ASSERT_TRUE(read.Range(first, last));
    EXPECT_EQ(last, 99u);
    EXPECT_EQ(first % 10, 0u) << "a group's keyframe comes first";
    for (uint64_t frame = first; frame <= last; ++frame) EXPECT_EQ(read.Reconstruct(frame), StateOf(frame)) << frame;

    history.SetBudgetBytes(kState);  // below one group: the newest group alone
    const Bytes newest = history.Serialize();
    ASSERT_TRUE(read.Deserialize(newest.data(), newest.size(), kState));
    ASSERT_TRUE(read.Range(first, last));
    EXPECT_EQ(first, 90u);
    EXPECT_EQ(last, 99u);
}

// A state of another size starts afresh: once packed, the charge and the packed keyframe's size are
// the new state's alone.
TEST(FrameHistoryTest, AStateOfAnotherSizeStartsAfresh)
{
    FrameHistory history = Recorded(1, 10);
    ASSERT_TRUE(history.Record(11, Bytes(100, 7), FrameInput{}));
    EXPECT_EQ(history.Size(), 1u);
    EXPECT_TRUE(history.At(0).keyframe);
    EXPECT_EQ(history.SaveStateBytes(), 100u);
    history.FinishPacking();
    EXPECT_LT(history.StoredKeyframeBytes(), 100u);
    EXPECT_EQ(history.BytesUsed(), history.EntryBytes(history.At(0)));
    EXPECT_EQ(history.Reconstruct(11), Bytes(100, 7));
}

TEST(FrameHistoryTest, TheBudgetEvictsWholeGroupsAndNeverTheLast)
{
    FrameHistory history;
    history.SetEnabled(true);
    history.SetKeyframeInterval(9);
    // Room for a few groups of ten.
    history.SetBudgetBytes(3 * kState + 40 * 700);
    for (uint64_t frame = 0; frame < 200; ++frame) {
        ASSERT_TRUE(history.Record(frame, StateOf(frame), InputOf(frame)));
        const FrameHistoryStats stats = history.Stats();
        ASSERT_TRUE(history.At(0).keyframe) << frame;
        const bool onlyOneGroup = stats.keyframeCount == 1;
        ASSERT_TRUE(stats.bytesUsed <= stats.bytesBudget || onlyOneGroup) << frame;
        ASSERT_LE(history.SpareBytes(), history.SpareLimit());
        ASSERT_EQ(stats.evictedFrames + stats.frameCount, frame + 1);
    }
    uint64_t first = 0, last = 0;
    ASSERT_TRUE(history.Range(first, last));
    EXPECT_EQ(last, 199u);
    EXPECT_EQ(first % 10, 0u) << "a group's keyframe comes first";
    for (uint64_t frame = first; frame <= last; ++frame) EXPECT_EQ(history.Reconstruct(frame), StateOf(frame));

    // A budget below one packed keyframe: refused, with the warning; raising it records again.
    history.FinishPacking();
    ASSERT_GT(history.StoredKeyframeBytes(), 0u);
    history.SetBudgetBytes(history.StoredKeyframeBytes() - 1);
    const FrameHistoryStats starved = history.Stats();
    EXPECT_NE(starved.warning.find("larger than the whole frame-history budget"), std::string::npos);
    EXPECT_GE(starved.frameCount, 1u) << "the last group stays even over budget";
    EXPECT_FALSE(history.Record(500, StateOf(500), FrameInput{}));
    history.SetBudgetBytes(1u << 24);
    EXPECT_TRUE(history.Record(501, StateOf(501), FrameInput{}));
    EXPECT_TRUE(history.Stats().warning.empty());
}

// Noise, which does not pack smaller: the same as StateOf's states bar a few bytes a frame.
Bytes NoisyStateOf(uint64_t frame)
{
    Bytes state(kState);
    uint32_t seed = 12345;
    for (uint8_t& byte : state) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(seed >> 24);
    }
    state[frame % kState] ^= 0x5A;
    return state;
}

// The budget counts stored bytes. A budget of a few packed groups, each frame's packing done before
// the next frame comes (as at 50 frames a second): as frames are recorded the oldest group goes, one
// at a time and in order, and the history keeps the frames the budget holds; a keyframe just
// recorded, not packed yet, does not push the groups before it out. Without waiting for the packing
// the budget and the group order still hold, and every frame rebuilds.
TEST(FrameHistoryTest, ASmallBudgetOfPackedBytesEvictsOneGroupAtATimeAsFramesAreRecorded)
{
    for (const bool packedBeforeTheNextFrame : {true, false}) {
        SCOPED_TRACE(packedBeforeTheNextFrame ? "packed before the next frame" : "packing as it comes");
        FrameHistory history;
        history.SetEnabled(true);
        history.SetKeyframeInterval(9);
        history.SetBudgetBytes(3 * kState);  // a few packed groups of ten, less than one unpacked state
        size_t held = 0, mostHeld = 0;
        uint64_t oldest = 0;
        for (uint64_t frame = 0; frame < 400; ++frame) {
            ASSERT_TRUE(history.Record(frame, StateOf(frame), InputOf(frame))) << frame;
            if (packedBeforeTheNextFrame) history.FinishPacking();
            const FrameHistoryStats stats = history.Stats();
            ASSERT_TRUE(history.At(0).keyframe) << frame;
            ASSERT_TRUE(stats.bytesUsed <= stats.bytesBudget || stats.keyframeCount == 1) << frame;
            ASSERT_EQ(stats.evictedFrames + stats.frameCount, frame + 1);
            ASSERT_EQ(stats.newestFrame, frame);
            ASSERT_GE(stats.oldestFrame, oldest) << frame;
            ASSERT_EQ(stats.oldestFrame % 10, 0u) << frame;
            oldest = stats.oldestFrame;
            if (packedBeforeTheNextFrame) {
                // One frame in, at most one group of ten out; once full, what is held fills the budget
                // but for less than the group that went and the frame that came.
                ASSERT_GE(history.Size() + 10, held + 1) << "frame " << frame << " dropped more than one group";
                uint64_t oldestGroup = history.EntryBytes(history.At(0));
                for (size_t i = 1; i < history.Size() && !history.At(i).keyframe; ++i)
                    oldestGroup += history.EntryBytes(history.At(i));
                if (frame >= 100) {
                    ASSERT_LT(stats.bytesBudget - stats.bytesUsed, 2 * oldestGroup) << "frame " << frame;
                }
            }
            held = history.Size();
            mostHeld = std::max(mostHeld, held);
        }
        // Three unpacked states' worth of bytes holds more than three packed groups.
        if (packedBeforeTheNextFrame) {
            EXPECT_GE(mostHeld, 40u);
        }
        history.FinishPacking();
        uint64_t charged = 0;
        for (size_t i = 0; i < history.Size(); ++i) charged += history.EntryBytes(history.At(i));
        EXPECT_EQ(history.BytesUsed(), charged);
        EXPECT_LE(history.BytesUsed(), 3 * kState);
        uint64_t first = 0, last = 0;
        ASSERT_TRUE(history.Range(first, last));
        EXPECT_EQ(last, 399u);
        for (uint64_t frame = first; frame <= last; ++frame) EXPECT_EQ(history.Reconstruct(frame), StateOf(frame));
    }
}

// A budget below a whole state but above its packed keyframe records (the keyframe packed on the spot
// the first time, to know), keeps to the budget in stored bytes and rebuilds every frame; a budget
// below the packed keyframe, or states that do not pack, are refused with the warning and nothing stored.
TEST(FrameHistoryTest, ABudgetBelowTheStateRecordsWhatPacksIntoItAndRefusesWhatDoesNot)
{
    struct Case {
        const char* name;
        std::function<Bytes(uint64_t)> state;
        uint64_t budget;
        bool records;
    };
    const Case cases[] = {
        {"packed keyframes of a few hundred bytes in a quarter state", StateOf, kState / 4, true},
        {"a budget below the packed keyframe", StateOf, 64, false},
        {"noise in a budget one byte below the state", NoisyStateOf, kState - 1, false},
        {"noise in a budget of the state and a half", NoisyStateOf, kState * 3 / 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameHistory history;
        history.SetEnabled(true);
        history.SetKeyframeInterval(4);
        history.SetBudgetBytes(c.budget);
        for (uint64_t frame = 1; frame <= 40; ++frame) {
            EXPECT_EQ(history.Record(frame, c.state(frame), InputOf(frame)), c.records) << frame;
            history.FinishPacking();
        }
        const FrameHistoryStats stats = history.Stats();
        if (!c.records) {
            EXPECT_EQ(history.Size(), 0u);
            EXPECT_EQ(history.BytesUsed(), 0u);
            EXPECT_NE(stats.warning.find("larger than the whole frame-history budget"), std::string::npos);
            continue;
        }
        EXPECT_TRUE(stats.warning.empty()) << stats.warning;
        EXPECT_TRUE(stats.bytesUsed <= c.budget || stats.keyframeCount == 1) << stats.bytesUsed;
        EXPECT_GE(history.Size(), 5u);
        EXPECT_EQ(stats.newestFrame, 40u);
        for (uint64_t frame = stats.oldestFrame; frame <= 40; ++frame)
            EXPECT_EQ(history.Reconstruct(frame), c.state(frame)) << frame;
    }
}

// States of 64 blocks and a tail, as a machine's memory: the first block changes every frame, the tail's
// last byte too, and the others as the case says.
constexpr size_t kBlocks = 64;
Bytes BlockyState(uint64_t frame, const std::function<uint64_t(size_t block, uint64_t frame)>& era)
{
    Bytes state(kBlocks * FrameHistory::kBlockBytes + 100, 0);
    for (size_t block = 0; block < kBlocks; ++block) {
        const uint64_t of = block == 0 ? frame : era(block, frame);
        uint8_t* at = state.data() + block * FrameHistory::kBlockBytes;
        for (size_t i = 0; i < FrameHistory::kBlockBytes; i += 16)
            at[i] = static_cast<uint8_t>(of * 7 + block + i / 16);
    }
    state.back() = static_cast<uint8_t>(frame);
    return state;
}

// Block b every (b % 16) * 3 + 2 frames, and a run of eight every 200 frames.
Bytes RatesStateOf(uint64_t frame)
{
    return BlockyState(frame, [](size_t block, uint64_t at) {
        return block >= 40 && block < 48 ? at / 200 : at / ((block % 16) * 3 + 2);
    });
}

// In the g-th group of ten frames block g % 64 alone, then left alone for 64 groups: each keyframe's
// segment stays half used until the blocks of 64 keyframes are drawn on.
Bytes OneBlockAGroupStateOf(uint64_t frame)
{
    return BlockyState(frame, [](size_t block, uint64_t at) {
        const uint64_t group = at / 10;
        return group >= block ? (group - block) / kBlocks + 1 : 0;
    });
}

// Keyframes made of the blocks that changed: later keyframes store a small part of a state and draw
// the rest from the segments of earlier ones, which outlive their keyframes while used, a few at most
// a keyframe; under a budget the oldest groups go and what they made and others still use stays.
// Every frame held rebuilds exactly, through the cursor, after a trim and from the byte form.
TEST(FrameHistoryTest, KeyframesShareTheBlocksThatDidNotChangeAndRebuildExactlyAfterEviction)
{
    struct Case {
        const char* name;
        Bytes (*state)(uint64_t);
        bool reachesTheMost;  // keyframes come to draw on as many segments as they may
    };
    const Case cases[] = {
        {"blocks changing at rates of their own", RatesStateOf, false},
        {"one block a group, then left alone", OneBlockAGroupStateOf, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FrameHistory history;
        history.SetEnabled(true);
        history.SetKeyframeInterval(9);
        const size_t stateBytes = c.state(0).size();
        history.SetBudgetBytes(stateBytes);
        size_t mostSources = 0, shared = 0, carriedAtTheFront = 0;
        for (uint64_t frame = 0; frame < 1500; ++frame) {
            ASSERT_TRUE(history.Record(frame, c.state(frame), InputOf(frame))) << frame;
            if (frame % 3 == 0) history.FinishPacking();
            ASSERT_TRUE(history.At(0).keyframe) << frame;
            ASSERT_LE(history.BytesUsed(), history.BudgetBytes()) << frame;
            const FrameHistory::Entry& newest = history.At(history.Size() - 1);
            if (!newest.keyframe || frame == 0) continue;
            ASSERT_TRUE(newest.blocks) << frame;
            mostSources = std::max(mostSources, newest.blocks->segments.size());
            if (newest.blocks->segments.size() > 1) ++shared;
            if (newest.data.size() < stateBytes / 8 && history.EntryBytes(history.At(0)) > stateBytes / 8)
                ++carriedAtTheFront;
        }
        history.FinishPacking();
        const FrameHistoryStats stats = history.Stats();
        EXPECT_GT(stats.evictedFrames, 1000u);
        EXPECT_GT(shared, 100u) << "keyframes draw on the segments of keyframes before";
        EXPECT_LE(mostSources, 24u) << "a few segments at most";
        if (c.reachesTheMost) {
            EXPECT_EQ(mostSources, 24u);
        }
        EXPECT_GT(carriedAtTheFront, 0u) << "the first whole state outlived its keyframe, charged to the oldest entry";
        uint64_t charged = 0;
        for (size_t i = 0; i < history.Size(); ++i) charged += history.EntryBytes(history.At(i));
        EXPECT_EQ(history.BytesUsed(), charged);
        uint64_t first = 0, last = 0;
        ASSERT_TRUE(history.Range(first, last));
        EXPECT_GT(last - first, 100u) << "one state's bytes hold more than a hundred frames";
        Bytes out;
        for (uint64_t frame = first; frame <= last; ++frame) {
            ASSERT_EQ(history.Reconstruct(frame), c.state(frame)) << frame;
            ASSERT_TRUE(history.ReconstructInto(frame, out)) << frame;
            ASSERT_EQ(out, c.state(frame)) << frame << " through the cursor";
        }

        // Read back, keyframes share their blocks again, and every frame rebuilds (the byte form holds
        // whole states: a budget of their size lets it hold every group).
        history.SetBudgetBytes(1u << 30);
        const Bytes bytes = history.Serialize();
        history.SetBudgetBytes(stateBytes);
        FrameHistory read;
        ASSERT_TRUE(read.Deserialize(bytes.data(), bytes.size(), stateBytes));
        EXPECT_EQ(read.Size(), history.Size());
        EXPECT_LT(read.BytesUsed(), 2 * history.BytesUsed());
        for (uint64_t frame = first; frame <= last; ++frame)
            ASSERT_EQ(read.Reconstruct(frame), c.state(frame)) << frame << " read back";

        // Trimmed in the middle of a group and recorded on, from the frame after the trim.
        const uint64_t trim = first + (last - first) / 2;
        history.TrimAfter(trim);
        ASSERT_TRUE(history.Range(first, last));
        ASSERT_EQ(last, trim);
        for (uint64_t frame = trim + 1; frame < trim + 200; ++frame)
            ASSERT_TRUE(history.Record(frame, c.state(frame), InputOf(frame))) << frame;
        history.FinishPacking();
        ASSERT_TRUE(history.Range(first, last));
        EXPECT_EQ(last, trim + 199);
        for (uint64_t frame = first; frame <= last; ++frame)
            ASSERT_EQ(history.Reconstruct(frame), c.state(frame)) << frame << " after the trim";
        charged = 0;
        for (size_t i = 0; i < history.Size(); ++i) charged += history.EntryBytes(history.At(i));
        EXPECT_EQ(history.BytesUsed(), charged);
    }
}

// A frame limit evicts whole groups past it as frames come, whatever the budget holds; lowering it
// evicts at once, and without it the history grows again. The frames the budget reaches are the limit.
TEST(FrameHistoryTest, AFrameLimitKeepsTheNewestWholeGroupsWithinIt)
{
    FrameHistory history;
    history.SetEnabled(true);
    history.SetKeyframeInterval(9);
    history.SetFrameLimit(35);
    for (uint64_t frame = 0; frame < 200; ++frame) {
        ASSERT_TRUE(history.Record(frame, StateOf(frame), InputOf(frame)));
        ASSERT_LE(history.Size(), 35u) << frame;
        if (frame >= 40) {
            ASSERT_GE(history.Size(), 26u) << frame;
        }
        ASSERT_TRUE(history.At(0).keyframe);
        ASSERT_EQ(history.Stats().evictedFrames + history.Size(), frame + 1);
    }
    EXPECT_EQ(history.Stats().estimatedCapacityFrames, 35u);
    uint64_t first = 0, last = 0;
    ASSERT_TRUE(history.Range(first, last));
    EXPECT_EQ(last, 199u);
    EXPECT_EQ(first % 10, 0u);
    for (uint64_t frame = first; frame <= last; ++frame) EXPECT_EQ(history.Reconstruct(frame), StateOf(frame));

    history.SetFrameLimit(12);
    ASSERT_TRUE(history.Range(first, last));
    EXPECT_EQ(first, 190u) << "the newest group alone";
    EXPECT_EQ(last, 199u);
    history.SetFrameLimit(0);
    for (uint64_t frame = 200; frame < 300; ++frame) ASSERT_TRUE(history.Record(frame, StateOf(frame), InputOf(frame)));
    EXPECT_EQ(history.Size(), 110u);
    EXPECT_GT(history.Stats().estimatedCapacityFrames, 35u);
}

TEST(FrameHistoryTest, SparesAreChosenByTheSmallestFit)
{
    FrameHistory history;
    history.SetBudgetBytes(1u << 20);
    for (size_t capacity : {250u, 180u, 120u}) {
        Bytes buffer;
        buffer.reserve(capacity);
        history.GiveBack(std::move(buffer));
    }
    EXPECT_EQ(history.SpareBytes(), 550u);
    const Bytes taken = history.TakeBuffer(100);
    EXPECT_EQ(taken.capacity(), 120u);
    EXPECT_EQ(taken.size(), 100u);
    EXPECT_EQ(history.SpareBytes(), 430u);
    EXPECT_EQ(history.TakeBuffer(100).capacity(), 180u);
    EXPECT_EQ(history.TakeBuffer(100).capacity(), 100u) << "250 is more than twice the size: a new buffer";
    Bytes huge;
    huge.reserve(history.SpareLimit() + 1);
    history.GiveBack(std::move(huge));
    EXPECT_EQ(history.SpareBytes(), 250u);
}

TEST(FrameHistoryTest, NeighboursAndTheNearestFrame)
{
    FrameHistory history;
    history.SetEnabled(true);
    uint64_t out = 0;
    EXPECT_FALSE(history.NearestFrame(5, out));
    ASSERT_TRUE(history.Record(10, StateOf(10), FrameInput{}));
    EXPECT_FALSE(history.FirstSeekable(out));
    ASSERT_TRUE(history.Record(20, StateOf(20), FrameInput{}));
    ASSERT_TRUE(history.FirstSeekable(out));
    EXPECT_EQ(out, 20u);
    const std::pair<uint64_t, uint64_t> nearest[] = {{15, 10}, {16, 20}, {5, 10}, {25, 20}, {10, 10}, {20, 20}};
    for (const auto& [asked, answer] : nearest) {
        ASSERT_TRUE(history.NearestFrame(asked, out));
        EXPECT_EQ(out, answer) << asked;
    }
    EXPECT_FALSE(history.PreviousFrame(15, out));
    EXPECT_FALSE(history.NextFrame(15, out));
    EXPECT_FALSE(history.PreviousFrame(10, out));
    EXPECT_FALSE(history.NextFrame(20, out));
    ASSERT_TRUE(history.NextFrame(10, out));
    EXPECT_EQ(out, 20u);
    EXPECT_EQ(history.Stats().gapCount, 1u);
}

TEST(FrameHistoryTest, TrimmingRewritesTheFutureFromTheRightBase)
{
    FrameHistory history = Recorded(0, 50, 30);
    history.TrimAfter(40);
    uint64_t first = 0, last = 0;
    ASSERT_TRUE(history.Range(first, last));
    EXPECT_EQ(last, 40u);
    // A different future: frame 41 now holds frame 90's state.
    ASSERT_TRUE(history.Record(41, StateOf(90), FrameInput{}));
    EXPECT_FALSE(history.At(41).keyframe);
    EXPECT_EQ(history.Reconstruct(41), StateOf(90));
    EXPECT_EQ(history.Reconstruct(40), StateOf(40));
    history.TrimAfter(0);
    EXPECT_EQ(history.Size(), 1u);
    history.SetEnabled(false);
    EXPECT_EQ(history.Size(), 0u);
}

void PutU64(Bytes& bytes, size_t at, uint64_t value)
{
    for (int i = 0; i < 8; ++i) bytes[at + static_cast<size_t>(i)] = static_cast<uint8_t>(value >> (8 * i));
}

TEST(FrameHistoryTest, TheByteFormReadsBackAndXxdShowsItsHeader)
{
    const FrameHistory written = Recorded(7, 70, 30);
    const Bytes bytes = written.Serialize();
    vsl::test::TempDir dir;
    const auto path = dir.Path() / "history.vlfh";
    vsl::test::WriteFileBytes(path, bytes);
    // "VLFH", version 1, the state size (4096), the interval (30), the count (70), the first frame (7).
    const std::string dump = vsl::test::RunProgram({"xxd", "-l", "36", "-c", "36", "-p", path.string()});
    EXPECT_EQ(dump, "564c4648"
                    "01000000"
                    "0010000000000000"
                    "1e000000"
                    "4600000000000000"
                    "0700000000000000\n");

    FrameHistory read;
    ASSERT_TRUE(read.Deserialize(bytes.data(), bytes.size(), kState));
    ASSERT_EQ(read.Size(), 70u);
    for (uint64_t frame = 7; frame < 77; ++frame) {
        ASSERT_EQ(read.Reconstruct(frame), StateOf(frame)) << frame;
        FrameInput input;
        ASSERT_TRUE(read.GetInput(frame, input));
        EXPECT_EQ(input.joypad0, InputOf(frame).joypad0);
        EXPECT_EQ(input.keyEvents, InputOf(frame).keyEvents);
    }
    EXPECT_EQ(read.Serialize(), bytes);
    // The reader's budget holds, not the writer's.
    FrameHistory small;
    small.SetBudgetBytes(2 * kState);
    ASSERT_TRUE(small.Deserialize(bytes.data(), bytes.size(), 0));
    EXPECT_LT(small.Size(), 70u);
    EXPECT_TRUE(small.At(0).keyframe);

    FrameHistory none;
    none.SetEnabled(true);
    none.Record(1, StateOf(1), FrameInput{});
    none.TrimAfter(0);
    const Bytes empty = none.Serialize();
    FrameHistory emptyRead;
    ASSERT_TRUE(emptyRead.Deserialize(empty.data(), empty.size(), 0));
    EXPECT_EQ(emptyRead.Size(), 0u);
    EXPECT_EQ(emptyRead.SaveStateBytes(), kState);
}

// A stored history written by Python from the byte form's layout (the fuzzing harness's seed):
// a keyframe, a delta of one record and an empty delta, with key input in the second entry.
TEST(FrameHistoryTest, AHistoryWrittenElsewhereFromTheLayoutReads)
{
    std::string path = vsl::test::RunProgram({"bash", std::string(VSL_SOURCE_DIR) + "/fuzz/history/seed.sh"});
    while (!path.empty() && path.back() == '\n') path.pop_back();
    ASSERT_FALSE(path.empty()) << "the seed script wrote nothing (python3 missing?)";
    const Bytes bytes = vsl::test::ReadFileBytes(path);
    std::filesystem::remove_all(std::filesystem::path(path).parent_path());
    FrameHistory history;
    ASSERT_TRUE(history.Deserialize(bytes.data(), bytes.size(), 8));
    ASSERT_EQ(history.Size(), 3u);
    EXPECT_EQ(history.Reconstruct(10), Bytes({0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(history.Reconstruct(11), Bytes({0, 1, 2, 0x77, 4, 5, 6, 7}));
    EXPECT_EQ(history.Reconstruct(12), Bytes({0, 1, 2, 0x77, 4, 5, 6, 7}));
    FrameInput input;
    ASSERT_TRUE(history.GetInput(11, input));
    EXPECT_EQ(input.joypad0, 1);
    EXPECT_EQ(input.mouseDx, -1);
    EXPECT_EQ(input.mouseDy, 2);
    EXPECT_EQ(input.mouseButtons, 1);
    EXPECT_EQ(input.heldKeys, std::vector<uint16_t>({97}));
    ASSERT_EQ(input.keyEvents.size(), 1u);
    EXPECT_EQ(input.keyEvents[0].key, 13);
    EXPECT_EQ(input.keyEvents[0].down, 1);
    EXPECT_EQ(history.Serialize(), bytes) << "written back byte for byte";
}

TEST(FrameHistoryTest, DamagedByteFormsLeaveTheHistoryEmpty)
{
    const Bytes good = Recorded(7, 5, 30).Serialize();
    const size_t firstEntry = 28;
    const size_t secondEntry = firstEntry + 8 + 1 + 8 + kState + 17 + 0;  // frame 7 holds no keys
    struct Case {
        const char* name;
        std::function<void(Bytes&)> damage;
        size_t expected;
    };
    const Case cases[] = {
        {"a wrong magic", [](Bytes& b) { b[0] = 'X'; }, 0},
        {"version 2", [](Bytes& b) { b[4] = 2; }, 0},
        {"a state size of zero", [](Bytes& b) { PutU64(b, 8, 0); }, 0},
        {"another machine's state size", [](Bytes&) {}, kState + 1},
        {"a first entry that is a delta", [&](Bytes& b) { b[firstEntry + 8] = 0; }, 0},
        {"frames that do not increase", [&](Bytes& b) { PutU64(b, secondEntry, 7); }, 0},
        {"a keyframe of the wrong length", [&](Bytes& b) { PutU64(b, firstEntry + 9, kState - 1); }, 0},
        {"a data length past the end", [&](Bytes& b) { PutU64(b, firstEntry + 9, uint64_t(1) << 62); }, 0},
        {"more entries than present", [](Bytes& b) { PutU64(b, 20, 6); }, 0},
        {"a truncated input record", [](Bytes& b) { b.resize(b.size() - 1); }, 0},
        {"only a header's worth", [](Bytes& b) { b.resize(27); }, 0},
    };
    for (const Case& c : cases) {
        Bytes bytes = good;
        c.damage(bytes);
        FrameHistory history = Recorded(1, 3);
        EXPECT_FALSE(history.Deserialize(bytes.data(), bytes.size(), c.expected ? c.expected : kState)) << c.name;
        EXPECT_EQ(history.Size(), 0u) << c.name;
        EXPECT_EQ(history.BytesUsed(), 0u) << c.name;
    }
}

Bytes Picture(int width, int height, int shade)
{
    Bytes pixels(static_cast<size_t>(width * height * 3), 0x40);
    pixels[static_cast<size_t>(shade) * 5 % pixels.size()] = static_cast<uint8_t>(shade + 1);
    return pixels;
}

TEST(FrameThumbnailsTest, GroupsOfSeventeenAndNearestPictures)
{
    FrameThumbnails thumbs;
    EXPECT_FALSE(thumbs.Record(1, nullptr, 4, 4));
    const Bytes small = Picture(4, 4, 1);
    EXPECT_FALSE(thumbs.Record(1, small.data(), 0, 4));
    EXPECT_FALSE(thumbs.Record(1, small.data(), 4, -1));
    EXPECT_EQ(thumbs.Stats().shotCount, 0u);
    for (int i = 0; i < 40; ++i) {
        const Bytes picture = Picture(16, 8, i);
        ASSERT_TRUE(thumbs.Record(static_cast<uint64_t>(10 * i + 10), picture.data(), 16, 8));
    }
    const FrameThumbnailsStats stats = thumbs.Stats();
    EXPECT_EQ(stats.shotCount, 40u);
    EXPECT_EQ(stats.keyframeCount, 3u);  // shots 0, 17 and 34
    Bytes out;
    int w = 0, h = 0;
    uint64_t actual = 0;
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(thumbs.Get(static_cast<uint64_t>(10 * i + 10), out, w, h));
        EXPECT_EQ(out, Picture(16, 8, i));
    }
    EXPECT_FALSE(thumbs.Get(15, out, w, h));
    ASSERT_TRUE(thumbs.GetNearest(3, out, w, h, actual));
    EXPECT_EQ(actual, 10u);
    ASSERT_TRUE(thumbs.GetNearest(999, out, w, h, actual));
    EXPECT_EQ(actual, 400u);
    ASSERT_TRUE(thumbs.GetNearest(255, out, w, h, actual));
    EXPECT_EQ(actual, 250u);
    EXPECT_EQ(out, Picture(16, 8, 24));

    // Pruning inside the first group keeps it; inside the second it drops the first.
    thumbs.PruneBefore(100);
    EXPECT_EQ(thumbs.Stats().oldestFrame, 10u);
    thumbs.PruneBefore(200);
    EXPECT_EQ(thumbs.Stats().oldestFrame, 180u);
    thumbs.TrimAfter(300);
    EXPECT_EQ(thumbs.Stats().newestFrame, 300u);
    const Bytes next = Picture(16, 8, 33);
    ASSERT_TRUE(thumbs.Record(301, next.data(), 16, 8));
    ASSERT_TRUE(thumbs.Get(301, out, w, h));
    EXPECT_EQ(out, next);

    // Another size starts afresh; a picture larger than the budget is refused.
    ASSERT_TRUE(thumbs.Record(302, small.data(), 4, 4));
    EXPECT_EQ(thumbs.Stats().shotCount, 1u);
    thumbs.SetBudgetBytes(10);
    EXPECT_FALSE(thumbs.Record(303, small.data(), 4, 4));
    EXPECT_EQ(thumbs.Stats().shotCount, 1u) << "the last group stays over budget";
}

}  // namespace
