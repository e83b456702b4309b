// The debug snapshot builders and their JSON: SR flags, DMA slot counts, timeline spans cut to the
// frame with hit tests and conversions, demo timing, register tables and the copper listing.

#include "core/debug/CiaRegisterSnapshotBuilder.h"
#include "core/debug/CopperTraceSnapshotBuilder.h"
#include "core/debug/CpuRegisterSnapshotBuilder.h"
#include "core/debug/CustomRegisterSnapshotBuilder.h"
#include "core/debug/DemoTimingCalculator.h"
#include "core/debug/DmaStatsCalculator.h"
#include "core/debug/FrameTimelineBuilder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace vsl::core::debug;

// Only the user stack pointer is set in the raw state, so the JSON must show a number for one
// stack and null for the other instead of a made-up zero.
TEST(DebugSnapshots, CpuFlagsComeFromSrAndEncodeWithNullStacks)
{
    CpuRawState raw;
    // 0x2015 sets bit 13 (supervisor), bit 4 (X), bit 2 (Z) and bit 0 (C). Bits 15 (trace), 3 (N)
    // and 1 (V) stay clear, so each flag is checked against a known bit.
    raw.sr = 0x2015;
    raw.d[3] = 7;
    raw.usp = 0x1000;
    const CpuRegisterSnapshot s = CpuRegisterSnapshotBuilder::Build(raw, false);
    EXPECT_TRUE(s.supervisor && s.x && s.z && s.c);
    EXPECT_FALSE(s.n || s.v || s.trace);
    const nlohmann::json j = s;
    EXPECT_EQ(j["d"][3], 7);
    EXPECT_EQ(j["usp"], 0x1000);
    EXPECT_TRUE(j["ssp"].is_null());
    EXPECT_EQ(j["sr"], 0x2015);
}

TEST(DebugSnapshots, DmaSlotsCountOnlyInsideTheFrameAndBeforeTheLastSlot)
{
    const std::vector<DmaRawSlot> slots = {{0, 0, 2}, {0, 1, 6}, {1, 5, 6}, {0, 2, 10}, {2, 0, 1}, {0, 227, 1}};
    DmaStatsSnapshot s = DmaStatsCalculator::Build(slots, 227, 2, std::nullopt);
    EXPECT_EQ(s.maxSlots, 454u);
    EXPECT_FALSE(s.partial);
    EXPECT_EQ(s.recordedSlots, 3u) << "kind 10, line 2 and slot 227 are outside";
    EXPECT_EQ(s.counts[6], 2u);
    EXPECT_EQ(s.scanlines[1][6], 1);
    s = DmaStatsCalculator::Build(slots, 227, 2, 0u);
    EXPECT_TRUE(s.partial);
    EXPECT_EQ(s.recordedSlots, 1u);
    EXPECT_EQ(s.counts[2], 1u);
    const nlohmann::json j = s;
    EXPECT_EQ(j["scanlines"].size(), 2u);
    EXPECT_EQ(j["counts"].size(), 10u);
}

TEST(DebugSnapshots, TimelineSpansAreCutToTheFrameAndHitTestedInnermostFirst)
{
    // Start and end are absolute cycles, given out of order. The frame covers 1000 up to 1000 +
    // 313 * 227 = 72051, so "before" and "after" each cross one edge. Despite their labels,
    // "outer" and "inner" do not overlap here; nesting is tested further down.
    const std::vector<TimelineRawEvent> events = {
        {4, 1100, 1200, 1, "outer"},
        {4, 1040, 1060, 2, "inner"},
        {2, 1500, 1500, 3, "point"},
        {0, 900, 1010, 4, "before"},
        {1, 1000 + 313 * 227 - 5, 1000 + 313 * 227 + 50, 5, "after"},
    };
    FrameTimelineSnapshot s = FrameTimelineBuilder::Build(1000, 313, 227, events, std::nullopt);
    ASSERT_EQ(s.spans.size(), 5u);
    EXPECT_EQ(s.frameCycles, 313u * 227);
    // Spans come out by start, relative to the frame: "before" is cut from 900..1010 to 0..10,
    // then "inner" at 40 precedes "outer" at 100.
    EXPECT_EQ(s.spans[0].label, "before");
    EXPECT_TRUE(s.spans[0].openStart);
    EXPECT_EQ(s.spans[0].startLRef, 0u);
    EXPECT_EQ(s.spans[0].endLRef, 10u);
    EXPECT_EQ(s.spans[1].label, "inner");
    const auto point = std::find_if(s.spans.begin(), s.spans.end(), [](const auto& x) { return x.id == 3; });
    EXPECT_EQ(point->endLRef - point->startLRef, 1u) << "an event with end <= start is one cycle";
    EXPECT_TRUE(s.spans.back().openEnd);
    EXPECT_EQ(s.spans.back().endLRef, s.frameCycles);

    // Nested spans [10, 100) and [40, 60).
    FrameTimelineSnapshot nested;
    nested.frameCycles = 1000;
    nested.spans = {{4, 10, 100, 1, "outer", false, false}, {4, 40, 60, 2, "inner", false, false}};
    // Cycle 50 lies in both spans and the inner one wins. The end is exclusive, so cycle 100 hits
    // nothing, and a span of another kind is never returned.
    EXPECT_EQ(FrameTimelineBuilder::HitTest(nested, TimelineKind::Blit, 50)->id, 2u);
    EXPECT_EQ(FrameTimelineBuilder::HitTest(nested, TimelineKind::Blit, 20)->id, 1u);
    EXPECT_EQ(FrameTimelineBuilder::HitTest(nested, TimelineKind::Blit, 100), nullptr);
    EXPECT_EQ(FrameTimelineBuilder::HitTest(nested, TimelineKind::Cpu, 50), nullptr);
    EXPECT_DOUBLE_EQ(FrameTimelineBuilder::Percent(nested, 250), 25.0);
    // A position past the frame is held at 100 percent; a frame of zero cycles or a clock of zero
    // gives 0 instead of a division by zero.
    EXPECT_DOUBLE_EQ(FrameTimelineBuilder::Percent(nested, 5000), 100.0);
    EXPECT_DOUBLE_EQ(FrameTimelineBuilder::Percent(FrameTimelineSnapshot{}, 5), 0.0);
    EXPECT_DOUBLE_EQ(FrameTimelineBuilder::Microseconds(nested, 500, 1000000.0), 500.0);
    EXPECT_DOUBLE_EQ(FrameTimelineBuilder::Microseconds(nested, 500, 0.0), 0.0);

    // A frame being drawn: the current cycle before the frame start shows nothing but open spans.
    s = FrameTimelineBuilder::Build(1000, 313, 227, events, 500u);
    EXPECT_TRUE(s.partial);
    EXPECT_EQ(s.visibleCycles, 0u);
    // With no visible cycles, events starting inside the frame are dropped. The one that began at
    // 900 stays as an empty span at 0, open at both ends because its end at 1010 lies beyond what
    // is visible.
    ASSERT_EQ(s.spans.size(), 1u);
    EXPECT_EQ(s.spans[0].id, 4u);
    EXPECT_TRUE(s.spans[0].openStart && s.spans[0].openEnd);
    EXPECT_EQ(s.spans[0].startLRef, s.spans[0].endLRef);

    TimelineSpan odd;
    odd.kind = 7;
    EXPECT_EQ(nlohmann::json(odd)["kind"], "unknown");
    EXPECT_EQ(nlohmann::json(s)["spans"][0]["kind"], "cpu");
}

TEST(DebugSnapshots, DemoTimingNeedsMatchingFramesAndAClock)
{
    // Timing is unavailable when the two lists differ in length, when there are no frames, or when
    // the clock is zero.
    EXPECT_FALSE(DemoTimingCalculator::Build({1, 2, 3}, {1, 2}, 1.0).available);
    EXPECT_FALSE(DemoTimingCalculator::Build({}, {}, 1.0).available);
    EXPECT_FALSE(DemoTimingCalculator::Build({100}, {10}, 0.0).available);
    // Idle time is 250 plus 5000 capped to 1000, so 1250 of 2000 cycles, or 62.5 percent. Two
    // frames in 2000 cycles at 50000 cycles a second make 50 frames a second.
    const DemoTimingSnapshot s = DemoTimingCalculator::Build({1000, 1000}, {250, 5000}, 50000.0);
    EXPECT_TRUE(s.available);
    EXPECT_EQ(s.totalCycles, 2000u);
    EXPECT_EQ(s.idleCycles, 1250u) << "idle is capped at the frame's length";
    EXPECT_DOUBLE_EQ(s.fps, 50.0);
    EXPECT_DOUBLE_EQ(s.idlePercent, 62.5);
    EXPECT_DOUBLE_EQ(nlohmann::json(s)["fps"].get<double>(), 50.0);
}

TEST(DebugSnapshots, RegisterTablesAndTheCopperListing)
{
    std::array<uint16_t, 256> registers{};
    // The array holds 16-bit words, so a register's byte offset is halved to index it.
    registers[0x180 / 2] = 0x0F00;
    // Only the first definition gives a row: 0x1FF is odd and so names no word, and 0x200 would be
    // index 256, one past the array.
    const std::vector<RegisterDefinition> definitions = {
        {0x180, "COLOR00", "w", "colour 0", 0x0FFF}, {0x1FF, "ODD", "w", "", 0}, {0x200, "PAST", "w", "", 0}};
    const std::vector<RegisterRow> rows = CustomRegisterSnapshotBuilder::Build(registers, definitions, 0xDFF000);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].address, 0xDFF180u);
    EXPECT_EQ(rows[0].value, 0x0F00);
    EXPECT_EQ(rows[0].size, 2);
    EXPECT_EQ(nlohmann::json(rows[0])["name"], "COLOR00");

    CiaRawState cia;
    cia.a[15] = 0x11;
    cia.b[8] = 0x22;
    const CiaRegisterSnapshot ciaRows = CiaRegisterSnapshotBuilder::Build(cia);
    ASSERT_EQ(ciaRows.a.size(), 16u);
    // CIA registers are 0x100 bytes apart: A's register 15 is 0xBFE001 + 0xF00, and B's register 8
    // is 0xBFD000 + 0x800.
    EXPECT_EQ(ciaRows.a[15].address, 0xBFEF01u);
    EXPECT_EQ(ciaRows.a[15].name, "CRB");
    EXPECT_EQ(ciaRows.a[15].value, 0x11);
    EXPECT_EQ(ciaRows.b[8].address, 0xBFD800u);
    EXPECT_EQ(ciaRows.b[8].name, "TODLO");
    EXPECT_EQ(ciaRows.b[11].name, "UNUSED");
    EXPECT_EQ(ciaRows.b[0].description, "CIA-B register");
    EXPECT_EQ(nlohmann::json(ciaRows)["a"].size(), 16u);

    // Each event starts with its cycle, its address and the two instruction words. The cycles are
    // out of order, and those at 99 and 400 fall just outside and well outside the range asked
    // for.
    const std::vector<CopperRawEvent> events = {
        {300, 0x1008, 0x0180, 0x0F00, 1}, {100, 0x1000, 0x2C01, 0xFFFE, 1}, {200, 0x1004, 0x2C01, 0xFFFF, 1},
        {400, 0x100C, 0x0182, 0x00F0, 1}, {99, 0x0FFC, 0x0096, 0x8000, 1},
    };
    const std::vector<CopperRow> copper = CopperTraceSnapshotBuilder::Build(events, 100, 300);
    ASSERT_EQ(copper.size(), 3u);
    // An even first word is a MOVE. An odd one is a WAIT or a SKIP, told apart by bit 0 of the
    // second word: 0xFFFE waits, 0xFFFF skips.
    EXPECT_EQ(copper[0].operation, "WAIT");
    EXPECT_EQ(copper[0].lRef, 0u);
    EXPECT_EQ(copper[1].operation, "SKIP");
    // Only a MOVE has a target register, so the offset stays 0 here although the first word is
    // 0x2C01.
    EXPECT_EQ(copper[1].registerOffset, 0);
    EXPECT_EQ(copper[2].operation, "MOVE");
    EXPECT_EQ(copper[2].registerOffset, 0x180);
    EXPECT_EQ(copper[2].lRef, 200u) << "the event at toLRef is listed";
    EXPECT_EQ(nlohmann::json(copper[2])["operation"], "MOVE");
}
