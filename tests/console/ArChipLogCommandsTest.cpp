// BLIT and REGLOG over made-up snapshots: the limit each line asks for, the rows and the channel and
// "was" texts, the truncation notes, and the refusals that ask for nothing.

#include "console/ArCommandInterpreter.h"
#include "core/debug/DebugFrameHarvest.h"
#include "core/debug/LogSnapshots.h"
#include "emulator/AmigaEmulator.h"
#include "tests/console/RecordingConsole.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vsl::core::ArHost;
using vsl::core::BlitLogSnapshot;
using vsl::core::LogSnapshots;
using vsl::core::RegLogSnapshot;

class ChipLogCommandsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ArHost host;
        host.getBlitLog = [this](size_t limit) {
            limits.push_back(limit);
            return blits;
        };
        host.getRegLog = [this](size_t limit) {
            limits.push_back(limit);
            return writes;
        };
        host.getDiskLog = [this](const vsl::core::DiskLogQuery& query) {
            queries.push_back(query);
            return disk;
        };
        console.Start(&memory, std::move(host));
    }

    vsl::core::ArMemoryAccess memory;
    vsl::test::RecordingConsole console;
    BlitLogSnapshot blits;
    RegLogSnapshot writes;
    vsl::core::DiskLogSnapshot disk;
    std::vector<vsl::core::DiskLogQuery> queries;
    std::vector<size_t> limits;
};

TEST_F(ChipLogCommandsTest, BlitAsksForItsLimitAndPrintsEachBlit)
{
    EXPECT_EQ(console.One("BLIT"), "No blitter data - start the emulator and run a frame.");
    blits.available = true;
    EXPECT_EQ(console.One("BLITLOG"), "No blits this frame.");
    for (const char* line : {"BLIT ALL", "BLIT *", "BLIT 0", "BLIT 10", "BLIT !7"}) console.Run(line);
    EXPECT_EQ(limits, (std::vector<size_t>{16, 16, 0, 0, 0, 16, 7}));
    limits.clear();
    EXPECT_EQ(console.One("BLIT x"), "Error: usage BLIT (<count> | ALL)");
    EXPECT_TRUE(limits.empty());

    blits.totalBlits = 20;
    blits.cpuBlits = 19;
    blits.copperBlits = 1;
    blits.totalDmaCycles = 7136;
    blits.busPercent = 10.0f;
    blits.truncated = true;
    vsl::core::BlitLogEntry entry;
    entry.startCycle = 0x1234;
    entry.line = 20;
    entry.clock = 100;
    entry.op = "copy";
    entry.width = 32;
    entry.rows = 8;
    entry.minterm = 0xF0;
    entry.cycles = 99;
    entry.channels[0] = {true, 0x012345, 0};
    entry.channels[3] = {true, 0x023456, -40};
    blits.blits.assign(16, entry);
    blits.blits[1].copper = true;
    const std::vector<std::string> rows = console.Run("BLIT");
    ASSERT_EQ(rows.size(), 3u + 16u + 1u);
    EXPECT_EQ(rows[0], "Blitter log - 20 blits (CPU 19, Copper 1) | Bus 10.0% (7136/71,364 CCK)");
    EXPECT_EQ(rows[3], "  1  L0001234   20  100  CPU     copy        32x8  $F0     99  A:$012345 D:$023456(-40)");
    EXPECT_EQ(rows[4].substr(0, 29), "  2  L0001234   20  100  Copp");
    EXPECT_EQ(console.out[3].spans.at(0).start, 5u);
    EXPECT_EQ(rows.back(), "... 16 of 20 blits shown - use BLIT ALL for the full log.");

    // The operation names of the exact control-word pairs. The fills are named by BLTCON1's own bits:
    // IFE (bit 3) with DESC (bit 1) is the inclusive fill, EFE (bit 4) with DESC the exclusive one; a
    // fill bit without descending mode fills nothing, and the cookie-cut has no name in the lists.
    const struct {
        uint16_t con0, con1;
        const char* op;
    } ops[] = {{0x0100, 0, "clear"},   {0x09F0, 0, "copy"}, {0x09F0, 0x0A, "fill"}, {0x09F0, 0x12, "xfill"},
               {0x09F0, 0x08, "-"},    {0x0FCA, 0, "-"},    {0x0DC0, 0, "mask"},    {0x0FEA, 0, "bob"},
               {0x0BCA, 0x01, "line"}, {0x19F0, 0, "-"}};
    for (const auto& op : ops) EXPECT_EQ(LogSnapshots::BlitOperation(op.con0, op.con1), op.op) << op.op;
    EXPECT_FALSE(LogSnapshots::MakeBlitLogSnapshot(nullptr, 0).available);
}

TEST_F(ChipLogCommandsTest, ReglogShowsFirstChangedAndSameWrites)
{
    writes.available = true;
    writes.coreSupported = false;
    EXPECT_EQ(console.One("REGLOG"), "Error: the loaded PuAE core predates the register-log patch - rebuild it.");
    writes.coreSupported = true;
    EXPECT_EQ(console.One("REGS"), "No register writes this frame.");
    writes.totalWrites = 3;
    writes.cpuWrites = 2;
    writes.copperWrites = 1;
    writes.changedWrites = 1;
    writes.distinctRegisters = 1;
    writes.writes = {{0x10, 0, 16, 0x0200, 0x0200, false, true, true, 0, "COLOR00"},
                     {0x20, 0, 32, 0x0F00, 0x0200, true, false, false, 0xC01234, "COLOR00"},
                     {0x30, 0, 48, 0x0F00, 0x0F00, false, false, false, 0xC01238, "COLOR00"}};
    const std::vector<std::string> rows = console.Run("REGLOG ALL");
    EXPECT_EQ(limits.back(), 0u);
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0], "Register log - 3 writes (CPU 2, Copper 1) | 1 changed | 1 registers");
    EXPECT_EQ(rows[3], "  1  L0000010    0   16  Copper  COLOR00   $0200  first   $000000");
    EXPECT_EQ(rows[4], "  2  L0000020    0   32  CPU     COLOR00   $0F00  $0200   $C01234");
    EXPECT_EQ(rows[5], "  3  L0000030    0   48  CPU     COLOR00   $0F00  same    $C01238");
    console.Run("REGLOG");
    EXPECT_EQ(limits.back(), 32u);
    EXPECT_EQ(console.One("REGLOG many"), "Error: usage REGLOG (<count> | ALL)");

    vsl::test::RecordingConsole bare;
    bare.Start(&memory, ArHost{});
    EXPECT_EQ(bare.One("BLIT"), "Error: blitter log unavailable");
    EXPECT_EQ(bare.One("REGLOG"), "Error: register log unavailable");
}

TEST_F(ChipLogCommandsTest, DsklogFiltersByDirectionAndMarksSectorsAndFlags)
{
    const struct {
        const char* line;
        int limit;
        int direction;
    } asks[] = {{"DSKLOG", 16, 0},   {"DSKLOG READ 5", 5, 2},      {"DSKLOG 5 READ", 5, 2},
                {"DSKLOG W", 16, 3}, {"dsklog write read", 16, 2}, {"DSKLOG ALL", 0, 0}};
    for (const auto& ask : asks) {
        queries.clear();
        EXPECT_EQ(console.One(ask.line),
                  "No disk data - start the emulator (a core older than PuAE 1.19.0 has no disk log).");
        ASSERT_EQ(queries.size(), 1u) << ask.line;
        EXPECT_EQ(queries[0].limit, ask.limit) << ask.line;
        EXPECT_EQ(queries[0].direction, ask.direction) << ask.line;
        EXPECT_TRUE(queries[0].includeSectors);
    }
    queries.clear();
    EXPECT_EQ(console.One("DSKLOG lots"), "Error: usage DSKLOG (<count> | ALL) (READ | WRITE)");
    EXPECT_TRUE(queries.empty());

    disk.available = true;
    EXPECT_EQ(console.One("DSKLOG"), "No disk transfers recorded.");
    disk.totalTransfers = 3;
    disk.matched = 3;
    disk.reads = 2;
    disk.writes = 1;
    disk.bytesRead = 24000;
    disk.bytesWritten = 12000;
    disk.anyWrites = true;
    disk.droppedEvents = true;
    disk.truncated = true;
    vsl::core::DiskLogEntry read;
    read.seq = 1;
    read.frame = 300;
    read.direction = "read";
    read.trigger = "cpu";
    read.pc = 0xFC1234;
    read.cyl = 40;
    read.side = 1;
    read.dskpt = 0x012000;
    read.bytes = 12000;
    read.sha1 = "0123456789abcdef";
    read.sectorCount = 11;
    read.sectorsChecksumOk = 11;
    vsl::core::DiskLogEntry bad = read;
    bad.sectorsChecksumOk = 10;
    bad.aborted = true;
    bad.turbo = true;
    vsl::core::DiskLogEntry write = read;
    write.direction = "write";
    write.sectorCount = 0;
    disk.transfers = {read, bad, write};
    const std::vector<std::string> rows = console.Run("DSKLOG");
    ASSERT_EQ(rows.size(), 9u);
    EXPECT_EQ(rows[0], "Disk log - 3 transfers (2 read / 1 write) | 24000 B read, 12000 B written");
    EXPECT_EQ(rows[1], "*** 1 WRITE transfer(s) - this program wrote back to the disk ***");
    EXPECT_EQ(rows[2], "Warning: the core event ring overflowed - some transfers are missing.");
    EXPECT_EQ(rows[5], "  1    1    300  read   cpu     FC1234    0  40/1    $012000  12000  11 ok    0123456789ab");
    const auto endsWith = [](const std::string& row, const std::string& end) {
        return row.size() >= end.size() && row.compare(row.size() - end.size(), end.size(), end) == 0;
    };
    EXPECT_TRUE(endsWith(rows[6], "  11?      0123456789ab ABORTED turbo")) << rows[6];
    EXPECT_TRUE(endsWith(rows[7], "  -        0123456789ab (not persisted)")) << rows[7];
    EXPECT_EQ(console.out[5].spans.at(0).start, 32u);
    EXPECT_EQ(rows[8], "... 3 of 3 matching transfers shown - use DSKLOG ALL for the full log.");
    EXPECT_FALSE(LogSnapshots::MakeDiskLogSnapshot(nullptr, {}).available);
}

// DSKLOG over the snapshot of a real disk profiler: a transfer the machine aborted, or ran in turbo,
// says so in its row, and the snapshot's filters pick sessions, ordinals and the newest transfers.
TEST_F(ChipLogCommandsTest, DiskLogOfARealProfilerKeepsEachTransfersFlagsAndFilters)
{
    vsl::core::DebugFrameHarvest harvest;
    const auto event = [](uint32_t sequence, uint8_t direction, bool aborted, bool turbo) {
        vsl::AmigaEmulator::DiskDmaEvent e;
        e.sequence = sequence;
        e.direction = direction;
        e.aborted = aborted;
        e.turbo = turbo;
        e.cylinder = uint8_t(sequence);
        e.words = 6000;
        e.startPointer = 0x10000;
        e.endPointer = 0x10000 + 12000;
        return e;
    };
    // Session 0: three transfers, the second aborted, the third in turbo; then the machine restarts
    // (its numbering begins again) and session 1 reads once more.
    const vsl::AmigaEmulator::DiskDmaEvent first[] = {event(0, 2, false, false), event(1, 2, true, false),
                                                      event(2, 3, false, true)};
    harvest.Disk().Update(first, 3, {}, 10, 0);
    const vsl::AmigaEmulator::DiskDmaEvent second[] = {event(0, 2, false, false)};
    harvest.Disk().Update(second, 1, {}, 5, 0);
    ArHost host;
    host.getDiskLog = [&harvest](const vsl::core::DiskLogQuery& query) {
        return LogSnapshots::MakeDiskLogSnapshot(&harvest, query);
    };
    vsl::core::ArMemoryAccess realMemory;
    vsl::test::RecordingConsole real;
    real.Start(&realMemory, std::move(host));
    const std::vector<std::string> rows = real.Run("DSKLOG");
    ASSERT_GE(rows.size(), 4u);
    const auto endsWith = [](const std::string& row, const std::string& end) {
        return row.size() >= end.size() && row.compare(row.size() - end.size(), end.size(), end) == 0;
    };
    // The four transfers are the last rows, oldest first.
    const size_t row = rows.size() - 4;
    EXPECT_TRUE(endsWith(rows[row], "-        ")) << rows[row];
    EXPECT_TRUE(endsWith(rows[row + 1], " ABORTED")) << rows[row + 1];
    EXPECT_TRUE(endsWith(rows[row + 2], " turbo (not persisted)")) << rows[row + 2];
    EXPECT_TRUE(endsWith(rows[row + 3], "-        ")) << rows[row + 3];

    struct Case {
        const char* name;
        vsl::core::DiskLogQuery query;
        std::vector<uint64_t> ordinals;
        bool truncated;
    };
    const auto query = [](auto&& fill) {
        vsl::core::DiskLogQuery q;
        q.limit = 0;
        fill(q);
        return q;
    };
    const Case cases[] = {
        {"everything, oldest first", query([](auto&) {}), {0, 1, 2, 3}, false},
        {"newest first", query([](auto& q) { q.newestFirst = true; }), {3, 2, 1, 0}, false},
        {"a limit keeps the newest", query([](auto& q) { q.limit = 2; }), {2, 3}, true},
        {"writes", query([](auto& q) { q.direction = 3; }), {2}, false},
        {"the current session", query([](auto& q) { q.sessionCurrent = true; }), {3}, false},
        {"after ordinal 1", query([](auto& q) { q.sinceOrdinal = 1; }), {2, 3}, false},
    };
    for (const Case& c : cases) {
        const vsl::core::DiskLogSnapshot log = LogSnapshots::MakeDiskLogSnapshot(&harvest, c.query);
        std::vector<uint64_t> ordinals;
        for (const auto& t : log.transfers) ordinals.push_back(t.ordinal);
        EXPECT_EQ(ordinals, c.ordinals) << c.name;
        EXPECT_EQ(log.truncated, c.truncated) << c.name;
        EXPECT_EQ(log.order, c.query.newestFirst ? "newestFirst" : "oldestFirst") << c.name;
        EXPECT_EQ(log.currentSession, 1u) << c.name;
        EXPECT_EQ(log.sessionCount, 2u) << c.name;
        EXPECT_EQ(log.totalTransfers, 4) << c.name;
    }
    vsl::core::DiskLogQuery sessionOne;
    sessionOne.limit = 0;
    sessionOne.session = 1;
    const vsl::core::DiskLogSnapshot one = LogSnapshots::MakeDiskLogSnapshot(&harvest, sessionOne);
    ASSERT_EQ(one.transfers.size(), 1u);
    EXPECT_EQ(one.transfers[0].session, 1u);
    EXPECT_EQ(one.transfers[0].dskptEnd, 0x10000u + 12000u);
    vsl::core::DiskLogQuery fromSeqOne;
    fromSeqOne.limit = 0;
    fromSeqOne.sinceSeq = 1;
    fromSeqOne.sinceSession = 1;
    EXPECT_TRUE(LogSnapshots::MakeDiskLogSnapshot(&harvest, fromSeqOne).transfers.empty())
        << "session 1 has only seq 0";
    fromSeqOne.sinceSeq = 0;
    EXPECT_EQ(LogSnapshots::MakeDiskLogSnapshot(&harvest, fromSeqOne).transfers.size(), 4u);
}

}  // namespace
