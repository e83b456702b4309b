// The texts of the details table: raw values by format, lookups, links, dates and checksum state.

#include "core/disk/BlockFieldDecoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

using nlohmann::json;
using vsl::core::BlockDetails;
using vsl::core::BlockFieldDecoder;
using Kind = BlockFieldDecoder::ValueKind;

namespace {

// Builds a block of size bytes with head at the front and zeros after it. The copy has no bounds
// check, so head must not be longer than size.
std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> head, size_t size = 512)
{
    std::vector<uint8_t> data(size, 0);
    std::copy(head.begin(), head.end(), data.begin());
    return data;
}

TEST(BlockFieldDecoder, RawTextByTypeAndFormat)
{
    // Multi-byte values are big-endian, so {0, 0, 0, 42} reads as 42. With no format, or an empty
    // one, ulong and a single uchar come out as zero-padded hex, while long, short, ushort and
    // char come out in decimal. The number after "hex:" is the digit count: 42 with hex:2 gives
    // 0x2A, and 200 with hex:4 gives 0x00C8. A uchar field of size 5 becomes quoted text with a
    // dot for each unprintable byte, here 0 and 0x7F.
    struct Case {
        const char* field;
        std::vector<uint8_t> bytes;
        uint32_t size;
        const char* expected;
    } cases[] = {
        {R"({"type":"ulong"})", {0, 0, 0, 42}, 4, "0x0000002A"},
        {R"({"type":"ulong","format":"decimal"})", {0, 0, 0, 42}, 4, "42"},
        {R"({"type":"ulong","format":"hex:2"})", {0, 0, 0, 42}, 4, "0x2A"},
        {R"({"type":"ulong","format":""})", {0, 0, 0, 42}, 4, "0x0000002A"},
        {R"({"type":"long"})", {0xFF, 0xFF, 0xFF, 0xFF}, 4, "-1"},
        {R"({"type":"long","format":"hex"})", {0xFF, 0xFF, 0xFF, 0xFF}, 4, "0xFFFFFFFF"},
        {R"({"type":"short"})", {0xFF, 0xFE}, 2, "-2"},
        {R"({"type":"ushort"})", {0xFF, 0xFE}, 2, "65534"},
        {R"({"type":"ushort","format":"hex"})", {0x01, 0x02}, 2, "0x0102"},
        {R"({"type":"uchar"})", {200}, 1, "0xC8"},
        {R"({"type":"uchar","format":"decimal"})", {200}, 1, "200"},
        {R"({"type":"char"})", {200}, 1, "200"},
        {R"({"type":"char","format":"hex:4"})", {200}, 1, "0x00C8"},
        {R"({"type":"uchar","size":5})", {'D', 'O', 'S', 0, 0x7F}, 5, "\"DOS..\""},
        {R"({"type":"float"})", {1}, 1, "Unknown"},
    };
    for (const auto& c : cases) {
        const json field = json::parse(c.field);
        const json root = json::object();
        std::vector<uint8_t> data(c.bytes);
        data.resize(512);
        BlockFieldDecoder decoder(root, data, 0, nullptr);
        // RawText returns an optional. The "OOB" fallback makes a missing value fail as a readable
        // mismatch instead of being dereferenced.
        EXPECT_EQ(decoder.RawText(field, field.value("type", "uchar"), c.size, 0).value_or("OOB"), c.expected)
            << c.field;
    }
}

TEST(BlockFieldDecoder, ParseFormatSplitsNameAndWidth)
{
    // A width of -1 means that none was given or that it could not be read, as with "hex:",
    // "hex:x" and a number too large for an int. Blanks before the digits and text after them are
    // ignored, so "hex: 3x" gives 3. A negative number passes through unchanged.
    struct Case {
        const char* text;
        const char* name;
        int width;
    } cases[] = {{"", "hex", -1},       {"default", "default", -1},    {"hex:4", "hex", 4},
                 {"hex: 3x", "hex", 3}, {"hex:x", "hex", -1},          {"hex:", "hex", -1},
                 {"dec:-2", "dec", -2}, {"hex:99999999999", "hex", -1}};
    for (const auto& c : cases) {
        std::string name;
        // Starts at a value that no case expects, so a ParseFormat that left width unwritten would
        // fail.
        int width = 0;
        BlockFieldDecoder::ParseFormat(c.text, name, width);
        EXPECT_EQ(name, c.name) << c.text;
        EXPECT_EQ(width, c.width) << c.text;
    }
}

TEST(BlockFieldDecoder, OutOfBoundsFieldsOfTheOtherBootBlockHalf)
{
    const json root = json::object();
    const auto data = Bytes({0x11, 0x22, 0x33, 0x44});
    // The third argument is the offset of the first byte held: these 512 bytes stand for offsets
    // 512 to 1023. Offset 4 therefore lies before the data, 512 maps to index 0, and a four-byte
    // read at 1022 would run past the end.
    BlockFieldDecoder second(root, data, 512, nullptr);
    const json field = json::parse(R"({"type":"ulong"})");
    EXPECT_FALSE(second.RawText(field, "ulong", 4, 4));
    EXPECT_FALSE(second.Decode(field, "ulong", 4, 4));
    EXPECT_EQ(second.RawText(field, "ulong", 4, 512), "0x11223344");
    EXPECT_FALSE(second.RawText(field, "ulong", 4, 1022));
}

TEST(BlockFieldDecoder, LookupsLinksAndChecksumState)
{
    // Lookup keys are decimal text matched after the value is read with its own signedness: FF FF
    // is "-1" as a short but "65535" as a ushort. In the flag string, 0x80 sets h, leaves the
    // inverted r bit clear so that r shows, and drops the unset x, giving "hr". 0x0A clears h,
    // sets the r bit and sets x, giving "--x". The entries of "broken" have a key that is no
    // number and a value that is no string, and both are skipped.
    const json root = json::parse(R"({
      "lookups": {
        "types": {"values": {"-1": "minus one", "4294967295": "all ones", "65535": "short ones"}},
        "bits": {"type": "bitfield", "values": {"1": "one", "4": "four"}},
        "flags": {"type": "flag_string", "values": [
           {"mask": 128, "char": "h"}, {"mask": 8, "char": "r", "inverted": true},
           {"mask": 2, "char": "x", "ignoreIfUnset": true}]},
        "odd": {"type": "other", "values": {}},
        "broken": {"type": "bitfield", "values": {"x": "never", "2": 5}}
      }})");
    // Kind::Empty is still a decoded result, used when a lookup finds nothing to show. A link
    // carries its target in block instead of text: 0x0370 is 880. Only the exact string "true"
    // makes a link, not "True" or a JSON boolean.
    struct Case {
        const char* field;
        std::vector<uint8_t> bytes;
        uint32_t size;
        Kind kind;
        const char* text;
        uint32_t block;
    } cases[] = {
        {R"({"type":"long","lookup":"types"})", {0xFF, 0xFF, 0xFF, 0xFF}, 4, Kind::Text, "minus one", 0},
        {R"({"type":"ulong","lookup":"types"})", {0xFF, 0xFF, 0xFF, 0xFF}, 4, Kind::Text, "all ones", 0},
        {R"({"type":"short","lookup":"types"})", {0xFF, 0xFF}, 2, Kind::Text, "minus one", 0},
        {R"({"type":"ushort","lookup":"types"})", {0xFF, 0xFF}, 2, Kind::Text, "short ones", 0},
        {R"({"type":"ulong","lookup":"types"})", {0, 0, 0, 7}, 4, Kind::Empty, "", 0},
        {R"({"type":"uchar","lookup":"bits"})", {5}, 1, Kind::Text, "one | four", 0},
        {R"({"type":"uchar","lookup":"bits"})", {2}, 1, Kind::Empty, "", 0},
        {R"({"type":"uchar","lookup":"flags"})", {0x80}, 1, Kind::Text, "hr", 0},
        {R"({"type":"uchar","lookup":"flags"})", {0x0A}, 1, Kind::Text, "--x", 0},
        {R"({"type":"uchar","lookup":"odd"})", {1}, 1, Kind::Empty, "", 0},
        {R"({"type":"uchar","lookup":"broken"})", {3}, 1, Kind::Empty, "", 0},
        {R"({"type":"uchar","lookup":"missing"})", {3}, 1, Kind::Empty, "", 0},
        {R"({"type":"ulong","blocktarget":"true"})", {0, 0, 3, 0x70}, 4, Kind::Link, "", 880},
        {R"({"type":"ulong","blocktarget":"True"})", {0, 0, 3, 0x70}, 4, Kind::Empty, "", 0},
        {R"({"type":"ulong","blocktarget":true})", {0, 0, 3, 0x70}, 4, Kind::Empty, "", 0},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> data(c.bytes);
        data.resize(512);
        BlockFieldDecoder decoder(root, data, 0, nullptr);
        const json field = json::parse(c.field);
        const auto decoded = decoder.Decode(field, field["type"], c.size, 0);
        // Stops the test here on an empty optional, because the next lines dereference it.
        ASSERT_TRUE(decoded) << c.field;
        EXPECT_EQ(decoded->kind, c.kind) << c.field;
        EXPECT_EQ(decoded->text, c.text) << c.field;
        EXPECT_EQ(decoded->block, c.block) << c.field;
    }

    // The stored checksum is zero throughout, so the kinds expected below come from the flags in
    // details and not from the field's bytes.
    const auto data = Bytes({});
    const json standard = json::parse(R"({"type":"ulong","checksumType":"standard"})");
    const json boot = json::parse(R"({"type":"ulong","checksumType":"bootblock"})");
    BlockDetails details;
    details.checksumValid = true;
    EXPECT_EQ(BlockFieldDecoder(root, data, 0, &details).Decode(standard, "ulong", 4, 0)->kind, Kind::ChecksumOk);
    EXPECT_EQ(BlockFieldDecoder(root, data, 0, &details).Decode(boot, "ulong", 4, 0)->kind, Kind::Empty);
    // The same boot field gave Empty while this flag was unset. With it set, the field reports the
    // checksum state, and with no details at all even a standard field stays Empty.
    details.isBootBlock = true;
    details.checksumValid = false;
    EXPECT_EQ(BlockFieldDecoder(root, data, 0, &details).Decode(boot, "ulong", 4, 0)->kind, Kind::ChecksumError);
    EXPECT_EQ(BlockFieldDecoder(root, data, 0, nullptr).Decode(standard, "ulong", 4, 0)->kind, Kind::Empty);
}

TEST(BlockFieldDecoder, DatesAreAmigaWallClockTimeWhateverTheHostZone)
{
    // Days count from 1978-01-01 and a second has 50 ticks, so 49 ticks still show second 0 and
    // 2999 show 59. Minutes past the end of a day carry over: 1440 gives the next date. Day 789 is
    // 730 days for 1978 and 1979 plus 59, which lands on the leap day of 1980.
    struct Case {
        uint32_t days, minutes, ticks;
        const char* text;
    } cases[] = {
        {0, 0, 0, "1978-01-01 00:00:00"},      {0, 0, 49, "1978-01-01 00:00:00"},
        {0, 0, 50, "1978-01-01 00:00:01"},     {0, 1439, 2999, "1978-01-01 23:59:59"},
        {0, 1440, 0, "1978-01-02 00:00:00"},   {789, 60, 0, "1980-02-29 01:00:00"},
        {5092, 592, 0, "1991-12-11 09:52:00"}, {8000, 0, 0, "1999-11-27 00:00:00"},
        {2921, 0, 0, "1985-12-31 00:00:00"},   {0xFFFFFFFFu, 0, 0, "Invalid Date"},
    };
    const char* previous = std::getenv("TZ");
    // Copied before the first setenv, which may invalidate the text that getenv returned.
    // Afterwards previous is only compared with null.
    const std::string saved = previous ? previous : "";
    // Zones with daylight saving at opposite ends of the year and far from UTC.
    for (const char* zone : {"UTC", "America/Los_Angeles", "Pacific/Kiritimati", "Australia/Lord_Howe"}) {
        setenv("TZ", zone, 1);
        // Makes the C library take up the new TZ value before any date is formatted.
        tzset();
        for (const auto& c : cases)
            EXPECT_EQ(BlockFieldDecoder::FormatDate(c.days, c.minutes, c.ticks), c.text) << zone << " " << c.days;
    }
    // The zone belongs to the whole process, so later tests would inherit the last one tried. An
    // unset TZ is removed again, since an empty value would select UTC rather than the system's
    // zone.
    if (previous)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(BlockFieldDecoder, DateStructsReadTheirFirstThreeLongs)
{
    const json root = json::object();
    // The three longs are 0x13E4 = 5092 days, 0x0250 = 592 minutes and 100 ticks, hence 09:52 and
    // 2 seconds.
    auto data = Bytes({0, 0, 0x13, 0xE4, 0, 0, 0x02, 0x50, 0, 0, 0, 100});
    BlockFieldDecoder decoder(root, data, 0, nullptr);
    EXPECT_EQ(decoder.DateText(json::parse(R"({"type":"struct","struct_type":"date","fields":[
        {"type":"ulong"},{"type":"ulong"},{"type":"ulong"}]})"),
                               0),
              "1991-12-11 09:52:02");
    EXPECT_EQ(decoder.DateText(json::parse(R"({"fields":[{"type":"ulong"},{"type":"ulong"}]})"), 0),
              "Invalid Date Struct");
    // Three members are not enough: fields must be an array, and an object is rejected like a list
    // that is too short.
    EXPECT_EQ(decoder.DateText(json::parse(R"({"fields":{"a":1,"b":2,"c":3}})"), 0), "Invalid Date Struct");
    // A long whose bytes are outside the data counts as 0.
    EXPECT_EQ(decoder.DateText(json::parse(R"({"fields":[{},{},{}]})"), 508), "1978-01-01 00:00:00");
}

}  // namespace
