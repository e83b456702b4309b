// The one reading of a whole number from a file or a tool: a table of hostile values, as JSON text the
// parser reads (so a 40-digit count is the floating-point number the parser makes of it) and as plain
// text, each taken as the number it writes or refused, with the sentence every reader answers with.

#include "app/services/WholeNumber.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>

namespace {

using vsl::core::WholeNumber;

TEST(WholeNumber, JsonValuesAreWholeNumbersInTheirRangeOrRefused)
{
    struct Case {
        std::string json;
        std::optional<uint64_t> asU32;  // read as 0 to 2^32 - 1
        std::optional<int64_t> asI32;   // read as -2^31 to 2^31 - 1
        std::optional<uint64_t> asU64;  // read as 0 to 2^64 - 1
    };
    const std::optional<uint64_t> none;
    const std::optional<int64_t> noneSigned;
    const Case cases[] = {
        {"0", 0u, 0, 0u},
        {"150", 150u, 150, 150u},
        {"-0", 0u, 0, 0u},
        {"4294967295", 4294967295u, noneSigned, 4294967295u},
        {"4294967296", none, noneSigned, 4294967296u},
        {"2147483647", 2147483647u, 2147483647, 2147483647u},
        {"2147483648", 2147483648u, noneSigned, 2147483648u},
        {"-1", none, -1, none},
        {"-2147483648", none, INT32_MIN, none},
        {"-2147483649", none, noneSigned, none},
        {"18446744073709551615", none, noneSigned, UINT64_MAX},
        {"18446744073709551616", none, noneSigned, none},
        {"1234567890123456789012345678901234567890", none, noneSigned, none},
        {"-1234567890123456789012345678901234567890", none, noneSigned, none},
        {"0.5", none, noneSigned, none},
        {"1.0", none, noneSigned, none},
        {"1e3", none, noneSigned, none},
        {"1E+40", none, noneSigned, none},
        {"\"12\"", none, noneSigned, none},
        {"\"0x10\"", none, noneSigned, none},
        {"true", none, noneSigned, none},
        {"null", none, noneSigned, none},
        {"[1]", none, noneSigned, none},
        {"{\"n\":1}", none, noneSigned, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const nlohmann::json value = nlohmann::json::parse(c.json);
        EXPECT_EQ(WholeNumber::Unsigned(value, 0, UINT32_MAX), c.asU32);
        EXPECT_EQ(WholeNumber::Signed(value, INT32_MIN, INT32_MAX), c.asI32);
        EXPECT_EQ(WholeNumber::Unsigned(value, 0, UINT64_MAX), c.asU64);
        if (c.asU64) {
            EXPECT_EQ(WholeNumber::Signed(value, 0, INT64_MAX).has_value(), *c.asU64 <= uint64_t(INT64_MAX));
        }
    }
    // A range that starts above 0 refuses what lies below it, also given as an unsigned number.
    EXPECT_EQ(WholeNumber::Unsigned(nlohmann::json(0u), 1, 10), std::nullopt);
    EXPECT_EQ(WholeNumber::Signed(nlohmann::json(0u), 1, 10), std::nullopt);
    EXPECT_EQ(WholeNumber::Signed(nlohmann::json(10u), 1, 10), std::optional<int64_t>(10));
    EXPECT_EQ(WholeNumber::Signed(nlohmann::json(5u), -10, -1), std::nullopt);

    // The refusal says what, the range, and the value as written (a long one cut).
    EXPECT_EQ(WholeNumber::Refusal("manifest: frameCount", uint64_t{0}, uint64_t{UINT64_MAX},
                                   nlohmann::json::parse("1234567890123456789012345678901234567890")),
              "manifest: frameCount must be a whole number from 0 to 18446744073709551615, not "
              "1.2345678901234568e+39");
    EXPECT_EQ(WholeNumber::Refusal("`len` of read_memory", int64_t{0}, int64_t{UINT32_MAX}, nlohmann::json(-1)),
              "`len` of read_memory must be a whole number from 0 to 4294967295, not -1");
    EXPECT_EQ(WholeNumber::Refusal("`id`", int64_t{0}, int64_t{9}, nlohmann::json(std::string(60, '7'))),
              "`id` must be a whole number from 0 to 9, not \"" + std::string(36, '7') + "...");
}

TEST(WholeNumber, TextIsAllDigitsInTheRangeOrRefused)
{
    struct Case {
        std::string text;
        std::optional<uint64_t> asU32;
        std::optional<int64_t> asI32;
    };
    const std::optional<uint64_t> none;
    const std::optional<int64_t> noneSigned;
    const Case cases[] = {
        {"0", 0u, 0},
        {"007", 7u, 7},
        {"4294967295", 4294967295u, noneSigned},
        {"4294967296", none, noneSigned},
        {"-1", none, -1},
        {"-2147483648", none, INT32_MIN},
        {"-2147483649", none, noneSigned},
        {"1234567890123456789012345678901234567890", none, noneSigned},
        {"", none, noneSigned},
        {"-", none, noneSigned},
        {"+1", none, noneSigned},
        {" 1", none, noneSigned},
        {"1 ", none, noneSigned},
        {"1.0", none, noneSigned},
        {"1e3", none, noneSigned},
        {"0x10", none, noneSigned},
        {"12a", none, noneSigned},
        {"--1", none, noneSigned},
        {"-+1", none, noneSigned},
        {std::string("1\0", 2), none, noneSigned},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("\"" + c.text + "\"");
        EXPECT_EQ(WholeNumber::UnsignedText(c.text, 0, UINT32_MAX), c.asU32);
        EXPECT_EQ(WholeNumber::SignedText(c.text, INT32_MIN, INT32_MAX), c.asI32);
    }
    EXPECT_EQ(WholeNumber::UnsignedText("18446744073709551615", 0, UINT64_MAX), std::optional<uint64_t>(UINT64_MAX));
    EXPECT_EQ(WholeNumber::UnsignedText("18446744073709551616", 0, UINT64_MAX), std::nullopt);
}

TEST(WholeNumber, HexAndBinaryTextAreOnlyDigitsOfTheirBase)
{
    const std::pair<std::string, std::optional<uint64_t>> hex[] = {
        {"fFfFfFfF", 0xFFFFFFFFu},
        {"0000000012345678", 0x12345678u},
        {"100000000", std::nullopt},
        {"123456789", std::nullopt},
        {std::string(40, 'F'), std::nullopt},
        {"0x10", std::nullopt},
        {"$10", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"1G", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, want] : hex) EXPECT_EQ(WholeNumber::UnsignedText(text, 0, UINT32_MAX, 16), want) << text;
    EXPECT_EQ(WholeNumber::UnsignedText("101", 0, UINT32_MAX, 2), std::optional<uint64_t>(5));
    EXPECT_EQ(WholeNumber::UnsignedText("102", 0, UINT32_MAX, 2), std::nullopt);
    EXPECT_EQ(WholeNumber::UnsignedText(std::string(33, '1'), 0, UINT32_MAX, 2), std::nullopt);
    EXPECT_EQ(WholeNumber::UnsignedText("17", 0, UINT32_MAX, 8), std::optional<uint64_t>(15));
    EXPECT_EQ(WholeNumber::UnsignedText("18", 0, UINT32_MAX, 8), std::nullopt);
    EXPECT_EQ(WholeNumber::UnsignedText("40000000000", 0, UINT32_MAX, 8), std::nullopt);
    EXPECT_EQ(WholeNumber::UnsignedText("10", 0, UINT32_MAX, 7), std::nullopt);
}

}  // namespace
