// The frame's activity along beam time from hand-made records: the spans and per-line counts of a
// trace, the idle spans of the markers, the bus slots by kind and the flat function bands.

#include "core/debug/FrameActivity.h"
#include "core/debug/CpuSpanReport.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

namespace {

using vsl::AmigaEmulator;
using vsl::core::FrameActivity;

AmigaEmulator::CpuTraceEntry TraceEntryAt(uint16_t line, uint16_t clock, uint32_t pc, uint8_t length = 2,
                                          uint16_t opcode = 0x4E71)  // NOP
{
    AmigaEmulator::CpuTraceEntry e;
    e.line = line;
    e.clock = clock;
    e.pc = pc;
    e.length = length;
    e.bytes[0] = static_cast<uint8_t>(opcode >> 8);
    e.bytes[1] = static_cast<uint8_t>(opcode);
    return e;
}

TEST(FrameActivityTest, TraceSpansAndPerLineCounts)
{
    FrameActivity a;
    // Line 4 clock 88 is L-Ref 1000; the NOP there takes 4 clocks (8 cycles, 4 of them the bus's).
    const std::vector<AmigaEmulator::CpuTraceEntry> two = {TraceEntryAt(4, 88, 0x100), TraceEntryAt(4, 92, 0x102)};
    a.SetCpuTrace(two.data(), 2);
    ASSERT_EQ(a.CpuSpans().size(), 2u);
    EXPECT_EQ(a.CpuSpans()[0].start, 1000u);
    EXPECT_EQ(a.CpuSpans()[0].end, 1004u);
    EXPECT_EQ(a.CpuSpans()[1].end, 1006u);  // the last runs two clocks
    EXPECT_EQ(a.LineCpuCycles()[4], 8u);
    EXPECT_EQ(a.LineStallCycles()[4], 4u);
    EXPECT_EQ(a.LineTakenBranches()[4], 0u);
    EXPECT_EQ(a.LineInstructions()[4], 2u);
    EXPECT_EQ(a.CpuSpans()[0].expected, 4);
    EXPECT_EQ(a.CpuSpans()[1].expected, -1);  // the last: nothing tells its time
    EXPECT_EQ(a.FindCpuSpan(999), nullptr);
    EXPECT_EQ(a.FindCpuSpan(1003)->pc, 0x100u);
    EXPECT_EQ(a.FindCpuSpan(1004)->pc, 0x102u);
    EXPECT_EQ(a.FindCpuSpan(1006), nullptr);

    // One entry: one span of two clocks and no cycles.
    a.SetCpuTrace(two.data(), 1);
    ASSERT_EQ(a.CpuSpans().size(), 1u);
    EXPECT_EQ(a.CpuSpans()[0].end - a.CpuSpans()[0].start, 2u);
    EXPECT_EQ(a.LineCpuCycles()[4], 0u);
    // Two entries at one L-Ref: the first still spans two clocks. A jump elsewhere is a taken branch.
    const std::vector<AmigaEmulator::CpuTraceEntry> same = {TraceEntryAt(7, 10, 0x200), TraceEntryAt(7, 10, 0x300)};
    a.SetCpuTrace(same.data(), 2);
    EXPECT_EQ(a.CpuSpans()[0].end, FrameActivity::LRef(7, 12));
    EXPECT_EQ(a.LineTakenBranches()[7], 1u);
    // Lines past the tables get spans but no counts; a null trace empties the spans, not HadTrace.
    const std::vector<AmigaEmulator::CpuTraceEntry> late = {TraceEntryAt(330, 0, 0x400)};
    a.SetCpuTrace(late.data(), 1);
    EXPECT_EQ(a.CpuSpans().size(), 1u);
    a.SetCpuTrace(nullptr, 0);
    EXPECT_FALSE(a.HasTrace());
    EXPECT_TRUE(a.HadTrace());
}

TEST(FrameActivityTest, IdleMarkersMakeSpans)
{
    const auto marker = [](uint16_t line, bool start) {
        AmigaEmulator::IdleEvent e;
        e.line = line;
        e.start = start;
        return e;
    };
    // A span: start, end, and whether it was cut at the frame's start or end.
    using Span = std::tuple<uint32_t, uint32_t, bool, bool>;
    struct Case {
        std::vector<AmigaEmulator::IdleEvent> events;
        std::vector<Span> spans;
    } cases[] = {
        {{marker(10, true), marker(20, false)}, {{10 * 228, 20 * 228, false, false}}},
        // Asleep as the frame began, woken at line 5, asleep again from line 100 to the frame's end.
        {{marker(5, false), marker(100, true)},
         {{0, 5 * 228, true, false}, {100 * 228, FrameActivity::kFrameLRefs, false, true}}},
        // Stop, start, stop, start: cut at both edges, whole in between.
        {{marker(5, false), marker(50, true), marker(60, false), marker(200, true)},
         {{0, 5 * 228, true, false},
          {50 * 228, 60 * 228, false, false},
          {200 * 228, FrameActivity::kFrameLRefs, false, true}}},
        // Two starts, one stop: the first start counts.
        {{marker(10, true), marker(30, true), marker(40, false)}, {{10 * 228, 40 * 228, false, false}}},
        // A marker past the frame's last line stands at the frame's end.
        {{marker(10, true), marker(400, false)}, {{10 * 228, FrameActivity::kFrameLRefs, false, false}}},
        // Reported out of beam order: read in beam order, so the stop at line 60 closes the start at 50.
        {{marker(60, false), marker(50, true)}, {{50 * 228, 60 * 228, false, false}}},
        {{marker(200, true), marker(5, false), marker(100, true), marker(150, false)},
         {{0, 5 * 228, true, false},
          {100 * 228, 150 * 228, false, false},
          {200 * 228, FrameActivity::kFrameLRefs, false, true}}},
        // Markers at one position keep the order they came in: a stop then a start there.
        {{marker(40, false), marker(40, true)},
         {{0, 40 * 228, true, false}, {40 * 228, FrameActivity::kFrameLRefs, false, true}}},
        {{}, {}},
    };
    FrameActivity a;
    for (const Case& c : cases) {
        a.SetIdleEvents(c.events);
        std::vector<Span> spans;
        for (const auto& span : a.IdleSpans())
            spans.emplace_back(span.start, span.end, span.clampedStart, span.clampedEnd);
        EXPECT_EQ(spans, c.spans);
    }
    // An empty frame after markers keeps the row.
    EXPECT_TRUE(a.IdleMarkersSeen());
    EXPECT_EQ(a.GetTotals().idleClocks, 0u);
}

TEST(FrameActivityTest, BusSlotsCountedByKind)
{
    FrameActivity a;
    std::vector<AmigaEmulator::DmaSlotRecord> slots(3 * 4);
    slots[0].channel = 5;   // line 0: a blitter slot
    slots[1].channel = 12;  // counted as a conflict
    slots[4].channel = 2;   // line 1: the CPU
    a.SetDmaSlots(slots, 4, 3);
    ASSERT_TRUE(a.HasDma());
    EXPECT_EQ(a.LineDma()[0][5], 1u);
    EXPECT_EQ(a.LineDma()[0][9], 1u);
    EXPECT_EQ(a.LineDma()[0][0], 2u);
    EXPECT_EQ(a.LineDma()[0][FrameActivity::kSlotKinds], 2u);
    EXPECT_EQ(a.LineDma()[1][2], 1u);
    EXPECT_EQ(a.SlotKind(0, 0), 5);
    EXPECT_EQ(a.SlotKind(0, 1), 9);
    EXPECT_EQ(a.SlotKind(1, 0), 2);
    EXPECT_EQ(a.SlotKind(3, 0), 0);  // past the record
    EXPECT_EQ(a.SlotKind(0, 4), 0);
    // A grid smaller than its dimensions, or none, is no record; HadDma stays.
    a.SetDmaSlots(slots, 4, 4);
    EXPECT_FALSE(a.HasDma());
    EXPECT_TRUE(a.HadDma());
    EXPECT_EQ(a.LineDma()[0][5], 0u);
}

TEST(FrameActivityTest, FlatBandsAreRunsInsideOneFunction)
{
    // F at $1000-$10FF, G at $2000-$20FF; $3000 is in no function.
    const std::map<uint32_t, std::string> functions = {{0x1000, "F"}, {0x2000, "G"}};
    FrameActivity a;
    a.SetFunctionResolver([&](uint32_t pc) -> std::optional<std::pair<uint32_t, std::string>> {
        for (const auto& [start, name] : functions)
            if (pc >= start && pc < start + 0x100) return std::make_pair(start, name);
        return std::nullopt;
    });
    const std::vector<AmigaEmulator::CpuTraceEntry> trace = {TraceEntryAt(1, 0, 0x1000),  TraceEntryAt(1, 4, 0x1002),
                                                             TraceEntryAt(1, 8, 0x2000),  TraceEntryAt(1, 12, 0x1004),
                                                             TraceEntryAt(1, 16, 0x3000), TraceEntryAt(1, 20, 0x1006)};
    a.SetCpuTrace(trace.data(), static_cast<int>(trace.size()));
    std::vector<std::string> names;
    for (const auto& band : a.FlatBands()) names.push_back(band.name);
    EXPECT_EQ(names, (std::vector<std::string>{"F", "G", "F", "F"}));
    EXPECT_EQ(a.FlatBands()[0].startLRef, FrameActivity::LRef(1, 0));
    EXPECT_EQ(a.FlatBands()[0].endLRef, FrameActivity::LRef(1, 8));
    EXPECT_EQ(a.FlatBands()[1].address, 0x2000u);
    // Without a resolver there are none.
    a.SetFunctionResolver(nullptr);
    EXPECT_TRUE(a.FlatBands().empty());
}

// An instruction's window in a frame of which no slot record was taken: how many of its slots were
// stolen or idle is not known, and the report does not make it up as all free.
TEST(FrameActivityTest, ASpanWithoutASlotRecordKnowsNothingOfItsSlots)
{
    FrameActivity a;
    const std::vector<AmigaEmulator::CpuTraceEntry> two = {TraceEntryAt(4, 0, 0x100), TraceEntryAt(4, 6, 0x102)};
    a.SetCpuTrace(two.data(), 2);
    ASSERT_FALSE(a.HasDma());
    const vsl::core::CpuSpanReport none = vsl::core::CpuSpanReport::For(a, 0, 4);
    EXPECT_FALSE(none.haveSlots);
    EXPECT_EQ(none.measuredClocks, 6u);
    EXPECT_EQ(none.used, 0);
    EXPECT_EQ(none.idle, -1);
    EXPECT_EQ(none.stolen, -1);
    // With a record, the same window's free slots are its idle clocks.
    std::vector<AmigaEmulator::DmaSlotRecord> slots(8 * 227);
    slots[4 * 227 + 1].channel = 2;
    slots[4 * 227 + 2].channel = 6;
    a.SetDmaSlots(slots, 227, 8);
    ASSERT_TRUE(a.HasDma());
    const vsl::core::CpuSpanReport seen = vsl::core::CpuSpanReport::For(a, 0, 4);
    EXPECT_TRUE(seen.haveSlots);
    EXPECT_EQ(seen.used, 2);
    EXPECT_EQ(seen.stolen, 1);
    EXPECT_EQ(seen.idle, 4);
}

}  // namespace
