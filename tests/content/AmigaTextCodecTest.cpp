#include "core/disk/content/AmigaTextCodec.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vsl::core {
namespace {

std::vector<uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

TEST(AmigaTextCodec, EveryByteSurvivesTheRoundTrip)
{
    std::vector<uint8_t> all;
    for (int i = 0; i < 256; ++i) all.push_back(uint8_t(i));
    all.push_back('\r');  // a lone CR at the end stays a character
    const AmigaText text = AmigaTextCodec::Decode(all);
    EXPECT_EQ(text.ending, LineEnding::Lf);
    std::vector<uint8_t> back;
    std::string error;
    ASSERT_TRUE(AmigaTextCodec::Encode(text.utf8, text.ending, back, error)) << error;
    EXPECT_EQ(back, all);
    // Latin-1 letters become their Unicode characters.
    EXPECT_EQ(AmigaTextCodec::Decode(Bytes("Gr\xFC\xDF")).utf8, "Gr\xC3\xBC\xC3\x9F");
}

TEST(AmigaTextCodec, LineEndsAreKept)
{
    struct Case {
        std::string bytes;
        LineEnding ending;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"one\r\ntwo\r\n", LineEnding::CrLf, "one\ntwo\n"},
        {"one\ntwo", LineEnding::Lf, "one\ntwo"},
        {"mixed\r\nends\nhere\r", LineEnding::Lf, "mixed\r\nends\nhere\r"},
        {"no line end", LineEnding::Lf, "no line end"},
    };
    for (const Case& c : cases) {
        const AmigaText text = AmigaTextCodec::Decode(Bytes(c.bytes));
        EXPECT_EQ(text.ending, c.ending) << c.bytes;
        EXPECT_EQ(text.utf8, c.shown) << c.bytes;
        std::vector<uint8_t> back;
        std::string error;
        ASSERT_TRUE(AmigaTextCodec::Encode(text.utf8, text.ending, back, error));
        EXPECT_EQ(back, Bytes(c.bytes));
    }
    // A line added in the editor of a CR LF file gets CR LF too.
    std::vector<uint8_t> out;
    std::string error;
    ASSERT_TRUE(AmigaTextCodec::Encode("a\nb\nc", LineEnding::CrLf, out, error));
    EXPECT_EQ(out, Bytes("a\r\nb\r\nc"));
}

TEST(AmigaTextCodec, CharactersAnAmigaCannotStoreAreRefused)
{
    std::vector<uint8_t> out = {1, 2, 3};
    std::string error;
    EXPECT_FALSE(AmigaTextCodec::Encode("fine\nEuro \xE2\x82\xAC sign", LineEnding::Lf, out, error));
    EXPECT_NE(error.find("Line 2"), std::string::npos) << error;
    EXPECT_NE(error.find("U+20AC"), std::string::npos) << error;
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_FALSE(AmigaTextCodec::Encode("bad \xC3", LineEnding::Lf, out, error));
    EXPECT_FALSE(AmigaTextCodec::Encode("bad \xFF\xFF", LineEnding::Lf, out, error));
}

// A host name's two conversions: the strict one refuses what ISO 8859-1 cannot spell; the one that
// must give a name writes the replacement there and keeps a byte that is no UTF-8; both agree on every
// name the strict one takes.
TEST(AmigaTextCodec, HostNamesConvertAlikeOnEveryRoad)
{
    const struct {
        std::string utf8;
        std::optional<std::string> strict;
        std::string replaced;
    } cases[] = {
        {"plain.txt", "plain.txt", "plain.txt"},
        {"caf\xC3\xA9", "caf\xE9", "caf\xE9"},
        {"\xC2\xA0\xC3\xBF", "\xA0\xFF", "\xA0\xFF"},
        {"\xE2\x82\xAC"
         "uro",
         std::nullopt, "-uro"},
        {"\xF0\x9F\x98\x80!", std::nullopt, "-!"},
        {"caf\xE9", std::nullopt, "caf\xE9"},
        {"cut \xC3", std::nullopt, "cut \xC3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AmigaTextCodec::NameFromUtf8(c.utf8), c.strict) << c.utf8;
        EXPECT_EQ(AmigaTextCodec::NameFromUtf8(c.utf8, '-'), c.replaced) << c.utf8;
        if (c.strict) {
            EXPECT_EQ(AmigaTextCodec::NameToUtf8(*c.strict), c.utf8);
        }
    }
}

TEST(AmigaTextCodec, BinaryRule)
{
    EXPECT_FALSE(AmigaTextCodec::IsBinary({}));
    EXPECT_TRUE(AmigaTextCodec::IsBinary(Bytes(std::string("AB\0CD", 5))));
    // Latin-1 letters and ANSI escape sequences are text.
    EXPECT_FALSE(AmigaTextCodec::IsBinary(Bytes("\xC4\xC4\xC4\xC4 text \x1B[1mbold\x1B[0m\f\x9B"
                                                "0m")));
    // 3 control bytes in 10 are not more than 30 %; 4 are.
    EXPECT_FALSE(AmigaTextCodec::IsBinary(Bytes("\x01\x02\x03"
                                                "abcdefg")));
    EXPECT_TRUE(AmigaTextCodec::IsBinary(Bytes("\x01\x02\x03\x04"
                                               "abcdef")));
}

}  // namespace
}  // namespace vsl::core
