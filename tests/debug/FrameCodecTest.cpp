// The delta codec and the frame input codec against byte streams written out by hand from their
// formats (LEB128 skip and length before each literal; the input's little-endian fields and counts),
// and the refusals of damaged streams.

#include "core/debug/ByteReader.h"
#include "core/debug/FrameDelta.h"
#include "core/debug/FrameInputCodec.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace vsl::core;
using Bytes = std::vector<uint8_t>;

Bytes Encode(const Bytes& base, const Bytes& target)
{
    Bytes out;
    EncodeDelta(base.data(), target.data(), base.size(), out);
    return out;
}

// A base of zeros with the given bytes changed.
Bytes Changed(size_t size, std::initializer_list<std::pair<size_t, uint8_t>> changes)
{
    Bytes target(size, 0);
    for (const auto& [at, value] : changes) target[at] = value;
    return target;
}

TEST(FrameDeltaTest, EncodesTheRecordsItsFormatPrescribes)
{
    struct Case {
        const char* name;
        size_t size;
        Bytes target;
        Bytes expected;
    };
    const Case cases[] = {
        {"equal buffers", 64, Bytes(64, 0), {}},
        {"size zero", 0, {}, {}},
        {"last byte only", 40, Changed(40, {{39, 7}}), {39, 1, 7}},
        {"seven equal bytes ride inside the literal",
         40,
         Changed(40, {{2, 1}, {10, 2}}),
         {2, 9, 1, 0, 0, 0, 0, 0, 0, 0, 2}},
        {"eight equal bytes end it", 40, Changed(40, {{2, 1}, {11, 2}}), {2, 1, 1, 8, 1, 2}},
        {"a skip of 128 takes two bytes", 200, Changed(200, {{128, 9}}), {0x80, 0x01, 1, 9}},
        {"a trailing equal run gets no record", 300, Changed(300, {{0, 5}, {1, 6}}), {0, 2, 5, 6}},
        {"a difference inside a whole word after equal words",
         33,
         Changed(33, {{21, 3}, {32, 4}}),
         {21, 1, 3, 10, 1, 4}},
    };
    for (const Case& c : cases) {
        const Bytes base(c.size, 0);
        const Bytes delta = Encode(base, c.target);
        EXPECT_EQ(delta, c.expected) << c.name;
        Bytes rebuilt = base;
        EXPECT_TRUE(DecodeDelta(delta.data(), delta.size(), rebuilt.data(), rebuilt.size())) << c.name;
        EXPECT_EQ(rebuilt, c.target) << c.name;
        // Taken while the base is brought up to the target: the same records, and the base is the target.
        Bytes updated = base, records;
        EncodeDeltaUpdating(updated.data(), c.target.data(), c.size, records);
        EXPECT_EQ(records, c.expected) << c.name;
        EXPECT_EQ(updated, c.target) << c.name;
    }
}

TEST(FrameDeltaTest, EncodeAppendsWithoutClearing)
{
    Bytes out = {0xAA};
    const Bytes base(16, 0);
    const Bytes target = Changed(16, {{3, 1}});
    EncodeDelta(base.data(), target.data(), 16, out);
    EXPECT_EQ(out, Bytes({0xAA, 3, 1, 1}));
}

TEST(FrameDeltaTest, RoundTripsLargeBuffersWithScatteredChanges)
{
    Bytes base(100003), target;
    uint32_t seed = 12345;
    for (uint8_t& byte : base) byte = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
    target = base;
    for (size_t at = 5; at < target.size(); at += 997 + (at % 13)) target[at] ^= 0x5A;
    target.back() ^= 1;
    const Bytes delta = Encode(base, target);
    EXPECT_LT(delta.size(), target.size() / 20);
    Bytes rebuilt = base;
    ASSERT_TRUE(DecodeDelta(delta.data(), delta.size(), rebuilt.data(), rebuilt.size()));
    EXPECT_EQ(rebuilt, target);
    // Long equal stretches, a change at a block's first and last byte, and a whole block changed.
    Bytes far = base;
    far[4096] ^= 1;
    far[8191] ^= 1;
    for (size_t at = 20480; at < 21504; ++at) far[at] ^= 0xFF;
    Bytes updated = base, records;
    EncodeDeltaUpdating(updated.data(), far.data(), far.size(), records);
    EXPECT_EQ(updated, far);
    rebuilt = base;
    ASSERT_TRUE(DecodeDelta(records.data(), records.size(), rebuilt.data(), rebuilt.size()));
    EXPECT_EQ(rebuilt, far);
    // Two-byte skips before each; the last record's length takes two bytes too.
    EXPECT_EQ(records.size(), size_t(4 + 4 + (2 + 2 + 1024))) << "one record for each change, nothing for the rest";
}

// Buffers known equal outside a list of ranges: the delta taken inside them alone is the whole
// comparison's, byte for byte, wherever the changes sit against the ranges' edges (a record running
// out of one range into the gap, ranges a few bytes apart, a range reaching past the end, changes
// closer than eight bytes across a gap, no ranges at all).
TEST(FrameDeltaTest, RangesGiveTheWholeComparisonsDelta)
{
    struct Case {
        const char* name;
        std::vector<uint64_t> ranges;  // offset, length pairs
        std::vector<size_t> changes;   // bytes flipped, all inside the ranges
    };
    const Case cases[] = {
        {"no ranges, nothing changed", {}, {}},
        {"one change in one page", {4096, 4096}, {5000}},
        {"changes at both edges of a range", {8192, 4096}, {8192, 12287}},
        {"a change three bytes before a range's end and one three after the next's start",
         {0, 4096, 4099, 100},
         {4093, 4101}},
        {"ranges that meet, changes seven bytes apart across them", {100, 50, 150, 50}, {145, 152}},
        {"many scattered pages", {0, 4096, 40960, 8192, 90000, 10003}, {1, 4095, 40960, 45000, 49151, 90001, 100002}},
        {"a range reaching past the end", {99000, 5000}, {100002}},
        {"a range listed with nothing changed in it", {20000, 4096}, {}},
    };
    Bytes base(100003);
    uint32_t seed = 777;
    for (uint8_t& byte : base) byte = static_cast<uint8_t>((seed = seed * 1103515245u + 12345u) >> 24);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes target = base;
        for (size_t at : c.changes) target[at] ^= 0xA5;
        const Bytes whole = Encode(base, target);
        Bytes updated = base, ranged;
        EncodeDeltaUpdatingRanges(updated.data(), target.data(), target.size(), c.ranges.data(), c.ranges.size() / 2,
                                  ranged);
        EXPECT_EQ(ranged, whole);
        EXPECT_EQ(updated, target);
    }
}

TEST(FrameDeltaTest, RefusesDamagedStreams)
{
    struct Case {
        const char* name;
        Bytes delta;
        size_t bufferSize;
    };
    const Case cases[] = {
        {"a literal past the buffer's end", {39, 2, 7, 7}, 40},
        {"a skip past the buffer's end", {41, 0}, 40},
        {"a last literal cut short", {0, 3, 1, 2}, 40},
        {"a stream ending after a skip", {5}, 40},
        {"a number cut off", {0x80}, 40},
        {"an over-long number", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0x00, 0}, 40},
        {"a skip near 2^64 that wraps", {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01, 1, 9}, 40},
    };
    for (const Case& c : cases) {
        Bytes buffer(c.bufferSize, 0);
        EXPECT_FALSE(DecodeDelta(c.delta.data(), c.delta.size(), buffer.data(), buffer.size())) << c.name;
    }
    Bytes untouched(8, 3);
    EXPECT_TRUE(DecodeDelta(nullptr, 0, untouched.data(), untouched.size()));
    EXPECT_EQ(untouched, Bytes(8, 3));
}

FrameInput Busy()
{
    FrameInput input;
    input.joypad0 = 0x1234;
    input.joypad1 = 0x8001;
    input.mouseDx = -1;
    input.mouseDy = 300;
    input.mouseButtons = 0xFF;
    input.heldKeys = {97, 0x1FF};
    input.keyEvents = {{13, 1, 0}, {97, 0, 0}};
    return input;
}

TEST(FrameInputCodecTest, WritesTheLittleEndianRecord)
{
    Bytes out;
    WriteFrameInput(out, FrameInput{});
    EXPECT_EQ(out, Bytes(17, 0));
    out.clear();
    WriteFrameInput(out, Busy());
    const Bytes expected = {0x34, 0x12, 0x01, 0x80, 0xFF, 0xFF, 0x2C, 0x01, 0xFF, 2, 0,  0, 0, 97,
                            0,    0xFF, 0x01, 2,    0,    0,    0,    13,   0,    1, 97, 0, 0};
    EXPECT_EQ(out, expected);
}

TEST(FrameInputCodecTest, ReadsRecordsBackToBack)
{
    Bytes out;
    WriteFrameInput(out, Busy());
    const size_t first = out.size();
    WriteFrameInput(out, FrameInput{});
    ByteReader reader(out.data(), out.size());
    FrameInput read;
    ASSERT_TRUE(ReadFrameInput(reader, read));
    EXPECT_EQ(reader.Cursor(), out.data() + first);
    const FrameInput busy = Busy();
    EXPECT_EQ(read.joypad0, busy.joypad0);
    EXPECT_EQ(read.joypad1, busy.joypad1);
    EXPECT_EQ(read.mouseDx, -1);
    EXPECT_EQ(read.mouseDy, 300);
    EXPECT_EQ(read.mouseButtons, 0xFF);
    EXPECT_EQ(read.heldKeys, busy.heldKeys);
    EXPECT_EQ(read.keyEvents, busy.keyEvents);
    ASSERT_TRUE(ReadFrameInput(reader, read));
    EXPECT_TRUE(read.heldKeys.empty());
    EXPECT_TRUE(read.keyEvents.empty());
    EXPECT_EQ(reader.Left(), 0u);
}

TEST(FrameInputCodecTest, RefusesShortAndOverPromisingRecords)
{
    const Bytes head(9, 0);
    auto With = [&](Bytes tail) {
        Bytes bytes = head;
        bytes.insert(bytes.end(), tail.begin(), tail.end());
        return bytes;
    };
    struct Case {
        const char* name;
        Bytes bytes;
        bool reads;
    };
    Bytes whole;
    WriteFrameInput(whole, Busy());
    const Case cases[] = {
        {"the last byte cut off", Bytes(whole.begin(), whole.end() - 1), false},
        {"twelve bytes: the held-key count incomplete", Bytes(12, 0), false},
        {"three keys promised, five bytes after the count", With({3, 0, 0, 0, 1, 0, 2, 0, 3}), false},
        {"three keys, six bytes, no event count", With({3, 0, 0, 0, 1, 0, 2, 0, 3, 0}), false},
        {"three keys, six bytes and an empty event list", With({3, 0, 0, 0, 1, 0, 2, 0, 3, 0, 0, 0, 0, 0}), true},
        {"two events promised, five bytes", With({0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 1, 2, 0}), false},
        {"two events, six bytes", With({0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 1, 2, 0, 0}), true},
        {"a count of four thousand million", With({0xFF, 0xFF, 0xFF, 0xFF, 0, 0}), false},
    };
    for (const Case& c : cases) {
        ByteReader reader(c.bytes.data(), c.bytes.size());
        FrameInput input;
        EXPECT_EQ(ReadFrameInput(reader, input), c.reads) << c.name;
    }
    // A down byte of 2 reads as pressed and is written back as 1.
    const Bytes two = With({0, 0, 0, 0, 1, 0, 0, 0, 5, 0, 2});
    ByteReader reader(two.data(), two.size());
    FrameInput input;
    ASSERT_TRUE(ReadFrameInput(reader, input));
    Bytes again;
    WriteFrameInput(again, input);
    EXPECT_EQ(again.back(), 1);
    // A reader that already failed refuses even a complete record.
    ByteReader failed(whole.data(), whole.size());
    failed.Fail();
    EXPECT_FALSE(ReadFrameInput(failed, input));
}

TEST(ByteReaderTest, ShortReadsAnswerZeroAndStay)
{
    const Bytes bytes = {1, 2, 3};
    ByteReader reader(bytes.data(), bytes.size());
    EXPECT_EQ(reader.U16(), 0x0201);
    EXPECT_EQ(reader.U32(), 0u);
    EXPECT_FALSE(reader.Ok());
    EXPECT_EQ(reader.Left(), 1u);
    EXPECT_EQ(reader.U8(), 3);
    EXPECT_FALSE(reader.Ok());
}

}  // namespace
