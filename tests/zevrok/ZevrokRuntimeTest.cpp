// The host-side timeline: continuous tracks follow their keys, event keys fire once as the position
// passes them, a jump backward rebuilds the event tracks and the director's cuts, and the clock
// turns song frames into positions through the spans.

#include "zevrok/ZevrokRuntime.h"

#include <gtest/gtest.h>

namespace {

using namespace vsl::core;

// Builds the small song the tests share: 40 rows in two spans, and three tracks whose groups are
// 0, 3 and 1. Track order is the index into `run.values`, so reordering them breaks the
// expectations.
ZevrokBin Table()
{
    ZevrokBin bin;
    bin.rows = 40;
    // Ten rows of 6 frames and thirty of 3 make 150, which must agree with the spans below.
    bin.frames = 6 * 10 + 3 * 30;
    ZevrokBinTrack level{uint8_t(ZevrokType::Int), 0, 7, {{2, 1, 0, 0}, {4, 0, 100, 0}}};
    // Two keys share row 5 so a test can tell firing one per update from firing both at once.
    ZevrokBinTrack flash{uint8_t(ZevrokType::Event), 3, 0, {{5, 0, 11, 0}, {5, 0, 12, 0}, {8, 0, 13, 128}}};
    ZevrokBinTrack director{uint8_t(ZevrokType::Event), 1, 0, {{1, 0, 4, 0}, {10, 0, 5, 0}}};
    bin.tracks = {level, flash, director};
    bin.spans = {{0, 0, 6}, {10, 60, 3}};
    return bin;
}

TEST(ZevrokRuntimeTest, ValuesEventsAndCuts)
{
    ZevrokRuntime run(Table());
    // The argument is a track index, not a group: track 2 is switched on through its group 1
    // below.
    run.SetDirector(2);
    EXPECT_EQ(run.values, (std::vector<uint32_t>{7, 0, 0}));
    run.Update(3, 0);
    EXPECT_EQ(run.values[0], 7u) << "no group enabled yet";
    EXPECT_TRUE(run.CutReached(9)) << "a group no director key names";
    EXPECT_FALSE(run.CutReached(4));
    run.Enable(0, true);
    run.Enable(1, true);
    run.Enable(3, true);
    run.Update(3, 0);
    // Row 3 is halfway between the keys at row 2 (0) and row 4 (100).
    EXPECT_EQ(run.values[0], 50u);
    EXPECT_TRUE(run.CutReached(4)) << "passed before the groups were on";
    run.Update(5, 0);
    EXPECT_EQ(run.values[1], 11u) << "the first of two keys on one place";
    run.Update(5, 0);
    EXPECT_EQ(run.values[1], 12u) << "the second fires on the next update";
    run.Update(5, 0);
    EXPECT_EQ(run.values[1], 0u) << "nothing more to fire";
    // Skips over row 8, whose key must still fire.
    run.Update(10, 0);
    EXPECT_EQ(run.values[1], 13u);
    EXPECT_EQ(run.values[2], 5u) << "the director's key exactly on the position";
    EXPECT_TRUE(run.CutReached(5));
    run.Update(4, 0);  // back: everything passed before row 4 counts, nothing fires late
    EXPECT_EQ(run.values[1], 0u);
    EXPECT_TRUE(run.CutReached(4));
    EXPECT_FALSE(run.CutReached(5));
    EXPECT_EQ(run.values[0], 100u);
    run.Enable(3, false);
    // Passes rows 5 and 8 again, now with the group off.
    run.Update(20, 0);
    EXPECT_EQ(run.values[1], 0u) << "a group switched off keeps its last value";
}

TEST(ZevrokRuntimeTest, EnablingAGroupLateFiresOnlyKeysOnThePosition)
{
    ZevrokRuntime run(Table());
    run.Enable(0, true);
    run.Update(5, 0);
    run.Update(6, 0);
    run.Enable(3, true);
    run.Update(6, 0);
    EXPECT_EQ(run.values[1], 0u) << "keys of row 5 were passed before the group was on";
    ZevrokRuntime exact(Table());
    // Puts the position on row 5 before the group is on; unlike above, it has not moved past the
    // keys when enabled.
    exact.Update(5, 0);
    exact.Enable(3, true);
    exact.Update(5, 0);
    EXPECT_EQ(exact.values[1], 11u);
}

TEST(ZevrokRuntimeTest, ClockAndRowFrames)
{
    ZevrokRuntime run(Table());
    EXPECT_EQ(run.Clock(0), (std::pair<uint32_t, uint16_t>{0, 0}));
    // The second number is the part of the row in 65536ths: 5 of 6 frames is 54613, rounded down.
    EXPECT_EQ(run.Clock(5), (std::pair<uint32_t, uint16_t>{0, 54613}));
    EXPECT_EQ(run.Clock(59), (std::pair<uint32_t, uint16_t>{9, 54613}));
    // Frame 61 is one of 3 frames into row 10.
    EXPECT_EQ(run.Clock(61), (std::pair<uint32_t, uint16_t>{10, 21845}));
    EXPECT_EQ(run.Clock(2), (std::pair<uint32_t, uint16_t>{0, 21845})) << "back to the first span";
    EXPECT_EQ(run.Clock(150), (std::pair<uint32_t, uint16_t>{40, 0}));
    EXPECT_EQ(run.RowFrame(40), 150u);
    EXPECT_EQ(run.RowFrame(3), 18u);
    // Two rows into the second span: 60 + 2 * 3.
    EXPECT_EQ(run.RowFrame(12), 66u);
}

}  // namespace
