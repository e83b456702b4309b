// Address arguments as the tools read them, and their two refusal texts.

#include "mcp_tools/McpToolArgs.h"
#include "mcp_tools/Base64Encode.h"

#include <gtest/gtest.h>

using namespace vsl::core::mcp;

TEST(McpToolArgs, AddressesComeAsIntegersOrHexStrings)
{
    // Strings are read as hex even without a prefix: "1000" is 0x1000, not 1000. The limit is on
    // the value and not the digit count, so leading zeros pass while "100000000", 2^32 in hex, is
    // refused. One prefix at most, blanks only at the ends, no sign. A JSON float is refused even
    // when whole, as 4096.0 is.
    const struct {
        Json value;
        bool accepted;
        uint32_t address;
    } cases[] = {
        {4096, true, 0x1000},
        {4294967295ull, true, 0xFFFFFFFF},
        {-1, false, 0},
        {4294967296ull, false, 0},
        {4294967297ull, false, 0},
        {UINT64_MAX, false, 0},
        {Json::parse("1234567890123456789012345678901234567890"), false, 0},
        {1e3, false, 0},
        {"FFFFFFFF", true, 0xFFFFFFFF},
        {"$00000000FFFFFFFF", true, 0xFFFFFFFF},
        {"100000000", false, 0},
        {std::string(40, '1'), false, 0},
        {"12abcg", false, 0},
        {"$-1", false, 0},
        {"$+1", false, 0},
        {"$ 10", false, 0},
        {"1000", true, 0x1000},
        {"$fc0000", true, 0xFC0000},
        {"0xFC0000", true, 0xFC0000},
        {"0XfC0000", true, 0xFC0000},
        {" \t0xFC0000\r\n", true, 0xFC0000},
        {"123456789", false, 0},
        {"$", false, 0},
        {"0x", false, 0},
        {"", false, 0},
        {"   ", false, 0},
        {"$0x10", false, 0},
        {"0x$10", false, 0},
        {"-10", false, 0},
        {"12 34", false, 0},
        {"ghi", false, 0},
        {4096.5, false, 0},
        {4096.0, false, 0},
        {true, false, 0},
        {nullptr, false, 0},
        {Json::array({1, 2}), false, 0},
    };
    for (const auto& c : cases) {
        // A marker value: a refused argument must leave the output as it was, so the marker has to
        // survive.
        uint32_t address = 0xDEADBEEF;
        EXPECT_EQ(ParseAddr(c.value, address), c.accepted) << c.value.dump();
        EXPECT_EQ(address, c.accepted ? c.address : 0xDEADBEEF) << c.value.dump();
    }
}

TEST(McpToolArgs, RefusedAddressesNameTheArgumentAndTheValue)
{
    const std::string expected = " \xE2\x80\x94 expected an integer or a hex string like \"0x1234\" / \"$1234\"";
    EXPECT_EQ(AddrArgError(Json::object(), "addr"), Err("addr required"));
    EXPECT_EQ(AddrArgError(Json{{"addr", nullptr}}, "addr"), Err("addr required"));
    // Arguments that are not an object count as lacking the name, just like an absent or null one.
    EXPECT_EQ(AddrArgError(Json::array(), "addr"), Err("addr required"));
    EXPECT_EQ(AddrArgError(Json{{"addr", "12 34"}}, "addr"), Err("could not parse addr \"12 34\"" + expected));
    EXPECT_EQ(AddrArgError(Json{{"addr", 4096.5}}, "addr"), Err("could not parse addr 4096.5" + expected));
    // An integer outside the range gets a text of its own; a fraction such as 4096.5 gets the
    // parse text above.
    EXPECT_EQ(AddrArgError(Json{{"addr", -1}}, "addr"),
              Err("addr must be a whole number from 0 to 4294967295, not -1"));
    EXPECT_EQ(AddrArgError(Json{{"addr", 4294967296ull}}, "addr"),
              Err("addr must be a whole number from 0 to 4294967295, not 4294967296"));
    EXPECT_EQ(AddrArgError(Json{{"start", Json::array({1, 2})}}, "start"),
              Err("could not parse start [1,2]" + expected));
    // The width is a minimum: shorter numbers are padded with zeros, longer ones keep all their
    // digits, and zero at width 0 still gives one digit.
    EXPECT_EQ(ToHex(0x12345, 4), "12345");
    EXPECT_EQ(ToHex(0xFF, 8), "000000FF");
    EXPECT_EQ(ToHex(0, 2), "00");
    EXPECT_EQ(ToHex(0, 0), "0");
    EXPECT_EQ(ToHex(0xA, 1), "A");
    EXPECT_EQ(ToHex(0xDEADBEEF, 8), "DEADBEEF");
    EXPECT_EQ(ToHex(0xDEADBEEF, 2), "DEADBEEF");
    EXPECT_EQ(ToHex(0x7F, 12), "00000000007F");
    EXPECT_TRUE(BeamJson(nullptr).is_null());
}

TEST(McpToolArgs, Base64FollowsTheStandardAlphabetAndPadding)
{
    // Three bytes give four characters; one byte left over ends in "==", two in "=". The last row
    // reaches the two symbols of the alphabet: fb ff bf splits into the six-bit values 62, 63, 62,
    // 63, which are "+/+/".
    const std::pair<std::string, std::string> vectors[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xfb\xff\xbf", "+/+/"},
    };
    // Converting to uint8_t keeps bytes above 0x7F intact even where char is signed.
    for (const auto& [plain, encoded] : vectors)
        EXPECT_EQ(vsl::core::Base64Encode(std::vector<uint8_t>(plain.begin(), plain.end())), encoded) << plain;
}
