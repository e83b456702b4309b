// The CPU trace history over made-up traced frames: numbering, capacity, repeated frames, the three
// query modes with their filters, limits and notes, and registers by name.

#include "core/debug/CpuTraceHistory.h"

#include <gtest/gtest.h>

using vsl::AmigaEmulator;
using vsl::core::CpuTraceHistory;
using vsl::core::CpuTraceQuery;
using vsl::core::CpuTraceQueryMode;
using vsl::core::CpuTraceRecord;
using vsl::core::CpuTraceSnapshot;

namespace {

// Builds CPU trace entries by hand, appends them as frames to a CpuTraceHistory and checks the
// records and query answers that come back. AppendFrame turns entries into numbered records, and
// Query filters those into a snapshot with matches, counts and a note. A history has to be enabled
// before it accepts frames. Each test owns its history, but the steps inside a test build on the
// sequence numbers and last frame left by earlier steps, so their order matters.
AmigaEmulator::CpuTraceEntry Entry(uint32_t pc, std::vector<uint8_t> bytes, uint32_t a0 = 0x1000, int32_t cycle = 500)
{
    AmigaEmulator::CpuTraceEntry entry;
    entry.pc = pc;
    entry.length = uint8_t(bytes.size());
    for (size_t i = 0; i < bytes.size() && i < 10; ++i) entry.bytes[i] = bytes[i];
    entry.a[0] = a0;
    entry.a[7] = 0x8000;
    // A different value per instruction lets a filter on d3 pick out one record, while a7 is the
    // same everywhere and matches them all.
    entry.d[3] = pc;
    entry.cycle = cycle;
    entry.line = 10;
    entry.clock = 20;
    return entry;
}

const std::vector<uint8_t> kNop{0x4E, 0x71};
// Writes four bytes starting at a0, so with a0 = 0x1000 it covers 0x1000 to 0x1003.
const std::vector<uint8_t> kMoveLongToA0{0x20, 0x81};    // move.l d1,(a0)
const std::vector<uint8_t> kMoveByteFromA0{0x10, 0x10};  // move.b (a0),d0

// The frame start is fixed at cycle 100, and a count of 0 offers an empty frame.
void AppendNops(CpuTraceHistory& history, uint64_t frame, int count)
{
    std::vector<AmigaEmulator::CpuTraceEntry> entries;
    for (int i = 0; i < count; ++i) entries.push_back(Entry(0x100 + 2 * uint32_t(i), kNop));
    history.AppendFrame(entries.data(), count, frame, 100);
}

}  // namespace

TEST(CpuTraceHistory, AppendsNumberedRecordsAndKeepsWithinItsCapacity)
{
    CpuTraceHistory history;
    AppendNops(history, 1, 3);
    EXPECT_EQ(history.Size(), 0u) << "a disabled history takes nothing";
    history.SetEnabled(true);
    AppendNops(history, 1, 3);
    AppendNops(history, 1, 3);  // the same frame again is ignored
    ASSERT_EQ(history.Size(), 3u);
    EXPECT_EQ(history.Records().front().seq, 1u);
    EXPECT_EQ(history.Records().back().seq, 3u);
    // Neither a null pointer nor a count of 0 may be remembered as frame 2, or the real frame 2
    // appended below would be refused as a repeat.
    history.AppendFrame(nullptr, 3, 2, 0);
    AppendNops(history, 2, 0);
    AppendNops(history, 1, 3);  // lastFrame stayed 1 through the empty offers
    EXPECT_EQ(history.Size(), 3u);
    AppendNops(history, 2, 2);
    EXPECT_EQ(history.Size(), 5u);
    EXPECT_EQ(history.Records().back().seq, 5u);
    EXPECT_EQ(history.Records().back().frame, 2u);

    // Shrinking trims at once: of records 1 to 5 only 4 and 5 stay, and the snapshot reports the
    // loss through dropped.
    history.SetCapacity(2);
    EXPECT_EQ(history.Size(), 2u);
    EXPECT_EQ(history.Records().front().seq, 4u) << "the oldest go first";
    EXPECT_TRUE(history.Query({}).dropped);
    // A capacity of 0 is raised to 1, so the newest record survives.
    history.SetCapacity(0);
    EXPECT_EQ(history.Size(), 1u);
    EXPECT_EQ(history.Capacity(), 1u);
    // Clear also forgets the last frame and restarts the numbering, which is why frame 2 is taken
    // again below and its record gets number 1.
    history.Clear();
    EXPECT_FALSE(history.Query({}).dropped);
    history.SetCapacity(100);
    AppendNops(history, 2, 1);  // accepted again after Clear
    EXPECT_EQ(history.Records().front().seq, 1u);

    // Switching off keeps the records; switching on again starts afresh.
    history.SetEnabled(false);
    EXPECT_EQ(history.Size(), 1u);
    EXPECT_FALSE(history.Query({}).recording);
    history.SetEnabled(true);
    EXPECT_EQ(history.Size(), 0u);
}

TEST(CpuTraceHistory, RecordsCopyTheEntryAndPlaceItInTheFrame)
{
    CpuTraceHistory history;
    history.SetEnabled(true);
    // With the frame starting at cycle 100, the first entry lies 500 - 100 = 400 cycles into it,
    // while the second, at cycle 50, would come out negative and falls back to line and clock.
    AmigaEmulator::CpuTraceEntry entries[2] = {Entry(0x200, kNop, 0x1000, 500), Entry(0x202, kNop, 0x1000, 50)};
    // The stored length must be cut to the ten bytes a record holds, or readers of the record
    // would run past its array.
    entries[0].length = 12;  // more than a record holds
    for (size_t i = 0; i < 10; ++i) entries[0].bytes[i] = uint8_t(i + 1);
    entries[0].sr = 0x2704;
    history.AppendFrame(entries, 2, 7, 100);
    const CpuTraceRecord& first = history.Records()[0];
    EXPECT_EQ(first.length, 10);
    EXPECT_EQ(first.bytes[9], 10);
    EXPECT_EQ(first.lRef, 400u);
    EXPECT_EQ(first.sr, 0x2704);
    EXPECT_EQ(first.frame, 7u);
    EXPECT_EQ(history.Records()[1].lRef, 10u * 228 + 20) << "a cycle before the frame start uses the beam";
}

TEST(CpuTraceHistory, QueriesFilterLimitAndFindTheLastWriter)
{
    CpuTraceHistory history;
    // An empty history answers with a note on what to do next; the text differs between a history
    // that is off and one that is on without records.
    CpuTraceSnapshot empty = history.Query({});
    EXPECT_FALSE(empty.available);
    EXPECT_FALSE(empty.recording);
    EXPECT_EQ(empty.note, "CPU trace history is off - turn it on with configure_cpu_trace_history, enable "
                          "set_cpu_trace, then run a frame.");
    history.SetEnabled(true);
    EXPECT_EQ(history.Query({}).note,
              "History is on but empty - enable the CPU trace (set_cpu_trace) and run at least one frame.");

    // Frames 5, 5, 6, 5: writes of a long at 0x1000 at seq 2 and 4, a byte read at 0x1003 at seq 3.
    std::vector<AmigaEmulator::CpuTraceEntry> five{Entry(0x300, kNop), Entry(0x302, kMoveLongToA0),
                                                   Entry(0x304, kMoveByteFromA0, 0x1003)};
    history.AppendFrame(five.data(), 3, 5, 0);
    AmigaEmulator::CpuTraceEntry six = Entry(0x306, kMoveLongToA0, 0x0FFE);
    history.AppendFrame(&six, 1, 6, 0);
    AmigaEmulator::CpuTraceEntry again = Entry(0x308, kNop);
    // Only a repeat of the frame appended last is refused, so frame 5 is accepted again after
    // frame 6. It counts as a new frame, which makes historyFrames 3 with just two distinct
    // numbers.
    history.AppendFrame(&again, 1, 5, 0);
    CpuTraceSnapshot all = history.Query({});
    EXPECT_TRUE(all.available);
    EXPECT_EQ(all.historyRecords, 5u);
    EXPECT_EQ(all.historyFrames, 3);
    EXPECT_EQ(all.oldestSeq, 1u);
    EXPECT_EQ(all.newestSeq, 5u);
    EXPECT_EQ(all.totalMatches, 5u);
    EXPECT_FALSE(all.matches[0].hasAccess);

    // The limit caps the returned matches, while totalMatches still counts all five; a limit of 0
    // means no cap.
    CpuTraceQuery limited;
    limited.limit = 2;
    CpuTraceSnapshot two = history.Query(limited);
    EXPECT_EQ(two.matches.size(), 2u);
    EXPECT_EQ(two.totalMatches, 5u);
    EXPECT_TRUE(two.truncated);
    limited.limit = 0;
    EXPECT_FALSE(history.Query(limited).truncated);
    limited.newestFirst = true;
    EXPECT_EQ(history.Query(limited).matches.front().record.seq, 5u);

    struct FilterCase {
        const char* what;
        CpuTraceQuery query;
        std::vector<uint64_t> seqs;
    };
    CpuTraceQuery q;
    std::vector<FilterCase> cases;
    // Resetting q before every case keeps one filter from leaking into the next.
    q = {}, q.hasFrame = true, q.frame = 5, cases.push_back({"frame 5", q, {1, 2, 3, 5}});
    // The upper end is exclusive, so the instruction at 0x306, record 4, is left out.
    q = {}, q.hasPcRange = true, q.pcLo = 0x302, q.pcHi = 0x306, cases.push_back({"pc range", q, {2, 3}});
    q = {}, q.startSeq = 4, cases.push_back({"since seq 4", q, {4, 5}});
    // startSeq includes its own number but beforeSeq does not, so nothing lies before 1.
    q = {}, q.beforeSeq = 1, cases.push_back({"before the oldest", q, {}});
    q = {}, q.reg = "d3", q.regValue = 0x304, cases.push_back({"d3", q, {3}});
    q = {}, q.reg = "PC", q.regValue = 0x308, cases.push_back({"PC", q, {5}});
    q = {}, q.reg = "sp", q.regValue = 0x8000, cases.push_back({"sp", q, {1, 2, 3, 4, 5}});
    // An unknown register name matches nothing; it does not switch the filter off.
    q = {}, q.reg = "Sp", q.regValue = 0x8000, cases.push_back({"Sp is no name", q, {}});
    // A length of 0 still tests one byte. Record 2 writes 0x1000 to 0x1003 and record 4 writes
    // 0x0FFE to 0x1001, so both touch 0x1000, but only record 2 reaches 0x1003.
    q = {}, q.mode = CpuTraceQueryMode::Accesses, q.addr = 0x1000, q.len = 0,
    cases.push_back({"touching 0x1000", q, {2, 4}});
    q = {}, q.mode = CpuTraceQueryMode::Accesses, q.addr = 0x1003, cases.push_back({"touching 0x1003", q, {2, 3}});
    q = {}, q.mode = CpuTraceQueryMode::Accesses, q.addr = 0x1003, q.writesOnly = true,
    cases.push_back({"writes of 0x1003", q, {2}});
    q = {}, q.mode = CpuTraceQueryMode::Accesses, q.addr = 0x1003, q.readsOnly = true,
    cases.push_back({"reads of 0x1003", q, {3}});
    // The range 0x1004 to 0x1007 begins right behind the last byte of record 2, so it must not
    // overlap.
    q = {}, q.mode = CpuTraceQueryMode::Accesses, q.addr = 0x1004, q.len = 4, cases.push_back({"past the long", q, {}});
    for (const FilterCase& c : cases) {
        CpuTraceSnapshot answer = history.Query(c.query);
        std::vector<uint64_t> seqs;
        for (const auto& match : answer.matches) seqs.push_back(match.record.seq);
        EXPECT_EQ(seqs, c.seqs) << c.what;
        EXPECT_EQ(answer.totalMatches, c.seqs.size()) << c.what;
    }

    CpuTraceQuery writer;
    writer.mode = CpuTraceQueryMode::LastWriter;
    writer.addr = 0x1001;
    writer.startSeq = 100;  // ignored, as are limit and newestFirst
    writer.limit = 1;
    CpuTraceSnapshot last = history.Query(writer);
    ASSERT_EQ(last.matches.size(), 1u);
    EXPECT_EQ(last.matches[0].record.seq, 4u) << "the long written from 0x0FFE covers 0x1001";
    EXPECT_TRUE(last.matches[0].hasAccess);
    EXPECT_EQ(last.matches[0].access.address, 0x0FFEu);
    EXPECT_EQ(last.totalMatches, 1u);
    // Unlike startSeq, beforeSeq does count in this mode: record 4 is excluded and the search goes
    // back to record 2, which also covers 0x1001.
    writer.beforeSeq = 4;
    EXPECT_EQ(history.Query(writer).matches.at(0).record.seq, 2u);
    writer.addr = 0x2000;
    CpuTraceSnapshot none = history.Query(writer);
    EXPECT_TRUE(none.matches.empty());
    EXPECT_EQ(none.totalMatches, 0u);
}

TEST(CpuTraceHistory, RegistersByName)
{
    CpuTraceRecord record;
    // Every register gets its own value, so reading the wrong one shows up.
    for (uint32_t i = 0; i < 8; ++i) {
        record.d[i] = 0xD0 + i;
        record.a[i] = 0xA0 + i;
    }
    record.pc = 0x1234;
    record.sr = 0x2700;
    // Register letters, pc and sr may mix upper and lower case, but sp is known only as "sp" or
    // "SP" and yields a7.
    const std::pair<const char*, uint32_t> good[] = {{"d0", 0xD0},   {"D7", 0xD7},   {"a3", 0xA3},
                                                     {"A7", 0xA7},   {"pc", 0x1234}, {"Pc", 0x1234},
                                                     {"sR", 0x2700}, {"sp", 0xA7},   {"SP", 0xA7}};
    for (const auto& [name, value] : good) {
        uint32_t out = 0;
        EXPECT_TRUE(CpuTraceHistory::ReadRegister(record, name, out)) << name;
        EXPECT_EQ(out, value) << name;
    }
    for (const char* name : {"d8", "a", "d01", "Sp", "sP", "xx", "", "usp"}) {
        // The 77 shows that a refused name leaves the output untouched.
        uint32_t out = 77;
        EXPECT_FALSE(CpuTraceHistory::ReadRegister(record, name, out)) << name;
        EXPECT_EQ(out, 77u) << name;
    }
}
