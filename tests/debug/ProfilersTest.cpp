// The per-frame profilers over made-up events: disk transfers with sessions, gaps, payload eviction and
// write-backs (their hashes checked against sha1sum); register writes with their previous values and the
// palette per line; blits with their derived beam positions and pooled word buffers.

#include "core/debug/BlitProfiler.h"
#include "core/debug/DiskProfiler.h"
#include "core/debug/RegWriteProfiler.h"
#include "core/disk/Sha1.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using vsl::AmigaEmulator;
using vsl::core::BlitProfiler;
using vsl::core::DiskProfiler;
using vsl::core::RegWriteProfiler;

namespace {

// Gives the tests a digest from outside the project: the bytes go to a temporary file, the sha1sum
// tool runs on it through a pipe, and the file is removed. The text is empty when no temporary
// file can be made or the tool prints nothing, so a comparison with a real digest then fails.
std::string SystemSha1(const std::string& bytes)
{
    // mkstemp writes the chosen name over the X characters, so this must be a writable array;
    // afterwards it holds the real path for the calls below.
    char name[] = "/tmp/vsl-sha1-XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) return {};
    ::close(fd);
    if (FILE* file = std::fopen(name, "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
    std::string out;
    if (FILE* pipe = ::popen((std::string("sha1sum ") + name).c_str(), "r")) {
        char line[128] = {};
        // The line starts with 40 hex digits and goes on with the file name, so only the first 40
        // characters are kept.
        if (std::fgets(line, sizeof line, pipe)) out.assign(line, 40);
        ::pclose(pipe);
    }
    std::remove(name);
    return out;
}

// By default a 16-byte read of cylinder 40, side 1. The sequence number also sets the armed cycle
// and the payload handle, so transfer 10 is armed at cycle 1010 and its bytes differ from those of
// transfer 11.
AmigaEmulator::DiskDmaEvent Transfer(uint32_t sequence, uint8_t direction = 0, uint8_t cylinder = 40, uint8_t side = 1,
                                     uint32_t bytes = 16)
{
    AmigaEmulator::DiskDmaEvent event;
    event.sequence = sequence;
    event.armedCycle = 1000 + sequence;
    event.direction = direction;
    event.cylinder = cylinder;
    event.side = side;
    event.payloadHandle = sequence;
    event.payloadSize = bytes;
    return event;
}

// Payload bytes: the handle repeated.
const DiskProfiler::PayloadReader kPayload = [](unsigned handle, unsigned length, unsigned char* out) {
    // Byte i is handle + i cut to eight bits: handle 10 gives 10, 11, 12 and so on.
    for (unsigned i = 0; i < length; ++i) out[i] = (unsigned char)(handle + i);
    return int(length);
};

}  // namespace

TEST(Sha1, DigestsMatchSha1sum)
{
    // The lengths sit at the edges of SHA-1's padding: 55 bytes still fit one 64-byte block with
    // the end mark and the length, 56 need a second block, and 64 fill a block exactly. The \x81
    // bytes have their top bit set, which would show a sign extension.
    for (const std::string& text : {std::string(""), std::string("abc"), std::string(55, 'x'), std::string(56, 'y'),
                                    std::string(64, 'z'), std::string(1000, '\x81')}) {
        const std::string ours = vsl::core::sha1::SHA1::Hex(reinterpret_cast<const uint8_t*>(text.data()), text.size());
        EXPECT_EQ(ours, SystemSha1(text)) << text.size() << " bytes";
    }
    // No pointer or no bytes gives an empty text, not the digest of the empty message that the
    // loop above checks.
    EXPECT_EQ(DiskProfiler::HashBytes(nullptr, 4), "");
    const unsigned char byte = 1;
    EXPECT_EQ(DiskProfiler::HashBytes(&byte, 0), "");
}

TEST(DiskProfiler, BatchesAreRecordedOnceWithGapsSessionsAndEviction)
{
    DiskProfiler profiler;
    AmigaEmulator::DiskDmaEvent batch[] = {Transfer(10), Transfer(13)};
    // Frame 5 starts at cycle 900, so the transfer armed at 1010 lies 110 colour clocks into it,
    // the lRef expected below.
    profiler.Update(batch, 2, kPayload, 5, 900);
    profiler.Update(batch, 2, kPayload, 5, 900);  // the same batch again only skips
    ASSERT_EQ(profiler.Records().size(), 2u);
    EXPECT_TRUE(profiler.HasGap()) << "11 and 12 are missing";
    AmigaEmulator::DiskDmaEvent next[] = {Transfer(14)};
    profiler.Update(next, 1, kPayload, 6, 0);
    const vsl::core::DiskRecord& first = profiler.Records()[0];
    EXPECT_EQ(first.frame, 5u);
    EXPECT_EQ(first.lRef, 110u);
    EXPECT_EQ(first.ordinal, 0u);
    EXPECT_EQ(first.payload.size(), 16u);
    EXPECT_EQ(first.sha1, SystemSha1(std::string(first.payload.begin(), first.payload.end())));
    // Sixteen counting bytes are not recognised as a standard track, and so no sectors are listed.
    EXPECT_FALSE(first.standardTrack);
    EXPECT_TRUE(first.sectors.empty());
    EXPECT_EQ(profiler.Records()[2].lRef, 0u) << "no frame start given";

    // The core starts counting again: a second session beside the first.
    AmigaEmulator::DiskDmaEvent restart[] = {Transfer(0, 3), Transfer(1, 3, 40, 1, 0)};
    // Sequence 0 after 14 is a step back, which is taken as a restart, not as a repeat to skip.
    // The gap flag starts afresh with the new session, while ordinals run on across both: three
    // earlier records make these two 3 and 4.
    profiler.Update(restart, 2, kPayload, 1, 0);
    EXPECT_EQ(profiler.Session(), 1);
    EXPECT_EQ(profiler.SessionCount(), 2);
    EXPECT_FALSE(profiler.HasGap());
    EXPECT_EQ(profiler.Records().back().ordinal, 4u);
    EXPECT_TRUE(profiler.Records().back().payload.empty()) << "a transfer of no bytes";
    // An empty payload has two meanings, and this flag tells them apart: set when the bytes were
    // dropped later, clear when there were none.
    EXPECT_FALSE(profiler.Records().back().payloadEvicted);

    // Track 81 is cylinder 40 * 2 + side 1. One call marks one write that is still unmarked,
    // newest first, so record 4 goes before record 3 and a further call finds no write left.
    profiler.MarkPersisted(0, 81);
    EXPECT_TRUE(profiler.Records()[4].persisted) << "the newest write of cylinder 40 side 1";
    EXPECT_FALSE(profiler.Records()[3].persisted);
    profiler.MarkPersisted(0, 81);
    EXPECT_TRUE(profiler.Records()[3].persisted);
    profiler.MarkPersisted(0, 81);
    profiler.MarkPersisted(1, 81);
    for (size_t i = 0; i < 3; ++i) EXPECT_FALSE(profiler.Records()[i].persisted) << "reads stay unmarked";

    // The sums cover both sessions: three reads of 16 bytes make 48, and the writes are 16 and 0
    // bytes.
    const DiskProfiler::Stats stats = profiler.ComputeStats();
    EXPECT_EQ(stats.transfers, 5);
    EXPECT_EQ(stats.reads, 3);
    EXPECT_EQ(stats.writes, 2);
    EXPECT_EQ(stats.bytesRead, 48u);
    EXPECT_EQ(stats.bytesWritten, 16u);

    // A reader that answers nothing, or less than nothing.
    DiskProfiler none;
    AmigaEmulator::DiskDmaEvent one[] = {Transfer(1)};
    // A negative answer counts as no bytes: the record is still kept, with neither payload nor
    // hash.
    none.Update(
        one, 1, [](unsigned, unsigned, unsigned char*) { return -1; }, 1, 0);
    EXPECT_TRUE(none.Records()[0].payload.empty());
    EXPECT_TRUE(none.Records()[0].sha1.empty());
    none.Clear();
    EXPECT_TRUE(none.Records().empty());
    EXPECT_EQ(none.SessionCount(), 0);
}

TEST(DiskProfiler, OldPayloadsAreDroppedAndTheLogIsBounded)
{
    DiskProfiler profiler;
    // The 65th payload pushes out the oldest one. Only the bytes go; the record and its hash
    // remain, so record 0 can still be compared with other transfers.
    for (uint32_t i = 0; i < 65; ++i) {
        AmigaEmulator::DiskDmaEvent event = Transfer(i);
        profiler.Update(&event, 1, kPayload, i, 0);
    }
    EXPECT_TRUE(profiler.Records()[0].payloadEvicted);
    EXPECT_TRUE(profiler.Records()[0].payload.empty());
    EXPECT_FALSE(profiler.Records()[0].sha1.empty()) << "the hash stays";
    EXPECT_FALSE(profiler.Records()[1].payloadEvicted);
    EXPECT_EQ(profiler.Records()[1].payload.size(), 16u);
    // These transfers carry no bytes and just fill the log. With 4097 in all, one more than it
    // holds, the oldest record leaves, and from then on a record's index is no longer its ordinal.
    for (uint32_t i = 65; i < 4097; ++i) {
        AmigaEmulator::DiskDmaEvent event = Transfer(i, 0, 0, 0, 0);
        profiler.Update(&event, 1, kPayload, i, 0);
    }
    EXPECT_EQ(profiler.Records().size(), 4096u);
    EXPECT_EQ(profiler.Records().front().ordinal, 1u);
    EXPECT_EQ(profiler.Records().back().ordinal, 4096u);
}

TEST(RegWriteProfiler, RecordsKnowThePreviousValueAndStatsSumTheFrame)
{
    AmigaEmulator::RegWriteEvent events[] = {
        {44, 7, 0x180, 0x0F00, 0x1000, false, 0},
        {50, 0, 0x180, 0x0F00, 0, true, 0},
        {60, 0, 0x182, 0x00F0, 0, true, 0},
        {61, 0, 0x382, 0x0001, 0, false, 0},  // the same word index as 0x182
    };
    RegWriteProfiler profiler;
    profiler.UpdateFromEvents(events, 4);
    const auto& r = profiler.Records();
    ASSERT_EQ(r.size(), 4u);
    // 44 lines of 228 colour clocks plus clock 7 is 10039.
    EXPECT_EQ(r[0].lRef, 10039u);
    EXPECT_TRUE(r[0].firstWrite && r[0].changed);
    // Nothing was written before, so the previous value is the write's own value; it still counts
    // as changed.
    EXPECT_EQ(r[0].prevValue, 0x0F00);
    EXPECT_FALSE(r[1].firstWrite || r[1].changed);
    EXPECT_EQ(r[1].prevValue, 0x0F00);
    EXPECT_FALSE(r[3].firstWrite);
    // $382 and $182 share a slot, so the previous value comes from the write to $182 before it.
    EXPECT_EQ(r[3].prevValue, 0x00F0);
    const RegWriteProfiler::FrameStats stats = profiler.ComputeStats();
    EXPECT_EQ(stats.totalWrites, 4);
    EXPECT_EQ(stats.cpuWrites, 2);
    EXPECT_EQ(stats.copperWrites, 2);
    // Records 0 and 2 are first writes and record 3 goes from $00F0 to $0001; only record 1
    // repeats its value. The shared slot is also why four writes make two distinct registers.
    EXPECT_EQ(stats.changedWrites, 3);
    EXPECT_EQ(stats.distinctRegisters, 2);
    // An update replaces the frame's records instead of adding to them, so no events leaves none.
    profiler.UpdateFromEvents(events, 0);
    EXPECT_TRUE(profiler.Records().empty());
    EXPECT_EQ(profiler.ComputeStats().totalWrites, 0);
}

TEST(RegWriteProfiler, PalettePerLineFollowsTheSplitClock)
{
    std::array<uint16_t, 32> start{};
    start.fill(0x111);
    AmigaEmulator::RegWriteEvent events[] = {
        {10, 99, 0x182, 0x0ABC, 0, true, 0},
        {10, 100, 0x184, 0x0DEF, 0, true, 0},
        {12, 0, 0x1BE, 0xFFFF, 0, true, 0},
        {12, 1, 0x1C0, 0x0123, 0, true, 0},
    };
    std::vector<std::array<uint16_t, 32>> out;
    // The split clock is 100 and 14 lines are asked for. A write before the split shows on its own
    // line, one at or after it from the next line, and both last until overwritten.
    vsl::core::PaletteByLine(start, events, 4, 100, 14, out);
    ASSERT_EQ(out.size(), 14u);
    EXPECT_EQ(out[9][1], 0x111);
    EXPECT_EQ(out[10][1], 0xABC) << "written before the split on its own line";
    EXPECT_EQ(out[10][2], 0x111);
    EXPECT_EQ(out[11][2], 0xDEF) << "written at the split: from the next line";
    // $1BE is colour (0x1BE - 0x180) / 2 = 31, and the value is cut to its 12 colour bits.
    EXPECT_EQ(out[13][31], 0xFFF);
    for (const auto& palette : out) EXPECT_EQ(palette[0], 0x111) << "$1C0 is no colour";

    vsl::core::PaletteByLine(start, events, 4, 600, 11, out);
    EXPECT_EQ(out[10][2], 0xDEF) << "a clock past 511 is 511";
    vsl::core::PaletteByLine(start, events, 4, -5, 11, out);
    EXPECT_EQ(out[10][1], 0x111) << "a negative clock is 0";
    // The vector still holds the last result here; asking for no lines must empty it.
    vsl::core::PaletteByLine(start, events, 4, 100, 0, out);
    EXPECT_TRUE(out.empty());
    vsl::core::PaletteByLine(start, nullptr, 0, 100, 3, out);
    EXPECT_EQ(out, (std::vector<std::array<uint16_t, 32>>(3, start)));
}

// The blit a beam position or a blit's id names, for the windows that follow one: by its start, by
// the span holding the position, else the last one begun before it; none before the first.
TEST(BlitProfiler, ABeamPositionNamesTheBlitStartingRunningOrLastBegunThere)
{
    const auto blit = [](uint16_t line, uint16_t clock, uint32_t length, uint16_t bltcon0) {
        AmigaEmulator::BlitEvent event;
        event.line = line;
        event.clock = clock;
        event.bltcon0 = bltcon0;
        event.startCycle = 1000;
        event.endCycle = 1000 + length;  // the core counts colour clocks
        return BlitProfiler::Enrich(event);
    };
    // At line 10 for 300 colour clocks, at line 20 for 10, and a second one at line 20 too.
    const std::vector<vsl::core::BlitRecord> records = {blit(10, 0, 300, 0x0100), blit(20, 0, 10, 0x0200),
                                                        blit(20, 0, 10, 0x0300)};
    // The positions in the table below rely on one cycle being one beam position: the first blit
    // spans 2280 to 2580.
    ASSERT_EQ(records[0].endLRef - records[0].startLRef, 300u);
    const struct {
        uint32_t value;
        int expected;  // index into records, -1 none
    } cases[] = {
        {10 * 228, 0}, {10 * 228 + 150, 0}, {10 * 228 + 300, 0}, {10 * 228 + 301, 0},
        {20 * 228, 1}, {20 * 228 + 5, 1},   {25 * 228, 1},       {10 * 228 - 1, -1},
        {0, -1},       {~0u - 1, 1},
    };
    for (const auto& c : cases) {
        const vsl::core::BlitRecord* found = BlitProfiler::ForBeamPosition(records, c.value);
        if (c.expected < 0) {
            EXPECT_EQ(found, nullptr) << c.value;
        } else {
            // Addresses are compared: the result points into the caller's vector and is valid only
            // as long as that is.
            EXPECT_EQ(found, &records[size_t(c.expected)]) << c.value;
        }
    }
    EXPECT_EQ(BlitProfiler::ForBeamPosition({}, 100), nullptr);
}

TEST(BlitProfiler, RecordsDeriveTheirPositionsAndStatsSumTheBus)
{
    AmigaEmulator::BlitEvent event;
    event.line = 300;
    event.clock = 200;
    event.bltcon0 = 0x09F0;
    event.bltcon1 = 0x0001;
    event.startCycle = 5000;
    event.endCycle = 6000;
    const vsl::core::BlitRecord record = BlitProfiler::Enrich(event);
    EXPECT_EQ(record.startLRef, 68600u);
    EXPECT_EQ(record.id, 68600u);
    EXPECT_EQ(record.endLRef, 69600u);
    EXPECT_EQ(record.endLine, 305);
    EXPECT_EQ(record.endClock, 60);
    // The event was given no size here, yet the record has one row of one word.
    EXPECT_EQ(record.rows, 1);
    EXPECT_EQ(record.words, 1);
    // In $09F0 the bits 11 to 8 switch on channels A, B, C and D in that order, here 1001, and the
    // low byte is the minterm.
    EXPECT_TRUE(record.useA && record.useD && !record.useB && !record.useC);
    EXPECT_EQ(record.minterm, 0xF0);
    EXPECT_TRUE(record.lineMode);
    EXPECT_EQ(record.destWords, nullptr);

    BlitProfiler profiler;
    // Without blits the share is plainly 0.
    EXPECT_EQ(profiler.ComputeStats().busPercent, 0.0f);
    profiler.Update(nullptr);
    EXPECT_TRUE(profiler.Records().empty());
}

TEST(BlitProfiler, WordBuffersHeldElsewhereAreNotReused)
{
    BlitProfiler profiler;
    auto first = profiler.AcquireWordBuffer(4);
    (*first)[0].value = 0x1234;
    auto second = profiler.AcquireWordBuffer(2);
    EXPECT_NE(first, second) << "a buffer still held is not handed out again";
    EXPECT_EQ((*first)[0].value, 0x1234);
    // The address is only compared after the reset, not read through.
    const auto* address = second.get();
    // This drops the last holder outside the pool, which is what frees the buffer for the next
    // request.
    second.reset();
    auto third = profiler.AcquireWordBuffer(3);
    EXPECT_EQ(third.get(), address) << "a buffer let go is reused";
    EXPECT_EQ(third->size(), 3u);
    EXPECT_EQ((*third)[0].value, 0);

    std::vector<std::shared_ptr<std::vector<AmigaEmulator::BlitWord>>> held;
    // Keeping all 600 holders alive prevents reuse, so each request needs a new buffer and the
    // pool reaches its limit.
    for (int i = 0; i < 600; ++i) held.push_back(profiler.AcquireWordBuffer(1));
    EXPECT_EQ(profiler.PooledBuffers(), BlitProfiler::kMaxPooledBuffers);
    // A weak pointer watches the buffer without holding it. The last one handed out is beyond the
    // limit, so the vector is its only owner and pop_back must free it.
    std::weak_ptr<std::vector<AmigaEmulator::BlitWord>> outside = held.back();
    held.pop_back();
    EXPECT_TRUE(outside.expired()) << "a buffer beyond the pool is freed by its last holder";
}
