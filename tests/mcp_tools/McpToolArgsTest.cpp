// Address arguments as the tools read them, and their two refusal texts.

#include "mcp_tools/McpToolArgs.h"
#include "mcp_tools/Base64Encode.h"

#include <gtest/gtest.h>

using namespace vsl::core::mcp;

TEST(McpToolArgs, AddressesComeAsIntegersOrHexStrings)
{
    const struct {
        Json value;
        bool accepted;
        uint32_t address;
    } cases[] = {
        {4096, true, 0x1000},
        {-1, true, 0xFFFFFFFF},
        {4294967297ull, true, 1},
        {"1000", true, 0x1000},
        {"$fc0000", true, 0xFC0000},
        {"0xFC0000", true, 0xFC0000},
        {"0XfC0000", true, 0xFC0000},
        {" \t0xFC0000\r\n", true, 0xFC0000},
        {"123456789", true, 0x23456789},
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
    EXPECT_EQ(AddrArgError(Json::array(), "addr"), Err("addr required"));
    EXPECT_EQ(AddrArgError(Json{{"addr", "12 34"}}, "addr"), Err("could not parse addr \"12 34\"" + expected));
    EXPECT_EQ(AddrArgError(Json{{"addr", 4096.5}}, "addr"), Err("could not parse addr 4096.5" + expected));
    EXPECT_EQ(AddrArgError(Json{{"start", Json::array({1, 2})}}, "start"),
              Err("could not parse start [1,2]" + expected));
    EXPECT_EQ(ToHex(0x12345, 4), "12345");
    EXPECT_EQ(ToHex(0xFF, 8), "000000FF");
    EXPECT_TRUE(BeamJson(nullptr).is_null());
}

TEST(McpToolArgs, Base64FollowsTheStandardAlphabetAndPadding)
{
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
    for (const auto& [plain, encoded] : vectors)
        EXPECT_EQ(vsl::core::Base64Encode(std::vector<uint8_t>(plain.begin(), plain.end())), encoded) << plain;
}
