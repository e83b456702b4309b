// The one JSON parse every file and peer reader uses: what it refuses before the parser runs (too
// deep, a NUL byte) and how each of its three forms reports a refusal, for both kinds of value.

#include "app/services/JsonText.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using vsl::core::ParseJsonOrDiscarded;
using vsl::core::ParseJsonOrThrow;
using vsl::core::ParseJsonText;

TEST(JsonTextTest, RefusesTextsTooDeepOrWithANulByteBeforeTheyAreParsed)
{
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    const std::string commentedDeep = "/* \" */ " + std::string(65, '[') + std::string(65, ']');
    const struct {
        const char* what;
        std::string text;
        bool comments;
        std::string error;  // empty: parses
    } cases[] = {
        {"100,000 deep", deep, false, "arrays and objects nested more than 64 deep"},
        {"65 deep", std::string(65, '[') + std::string(65, ']'), false, "arrays and objects nested more than 64 deep"},
        {"64 deep", std::string(64, '[') + std::string(64, ']'), false, ""},
        {"65 deep behind a comment's quote", commentedDeep, true, "arrays and objects nested more than 64 deep"},
        {"a NUL byte", std::string("{\"a\": 1}\0{", 10), false, "a NUL byte at offset 8"},
        {"a comment allowed", "{\"a\": 1} // note", true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        const auto value = ParseJsonText(c.text, error, c.comments);
        const auto ordered = ParseJsonText<nlohmann::ordered_json>(c.text, error, c.comments);
        EXPECT_EQ(value.has_value(), c.error.empty());
        EXPECT_EQ(ordered.has_value(), c.error.empty());
        if (!c.error.empty()) {
            EXPECT_EQ(error, c.error);
        }
        EXPECT_EQ(ParseJsonOrDiscarded(c.text, c.comments).is_discarded(), !c.error.empty());
        std::istringstream stream(c.text);
        if (c.error.empty()) {
            EXPECT_NO_THROW(ParseJsonOrThrow(stream, c.comments));
        } else {
            try {
                ParseJsonOrThrow(stream, c.comments);
                ADD_FAILURE() << "no refusal";
            } catch (const nlohmann::json::parse_error& refusal) {
                EXPECT_NE(std::string(refusal.what()).find(c.error), std::string::npos) << refusal.what();
            }
        }
    }
    std::string error;
    EXPECT_FALSE(ParseJsonText("{\"a\": 1} // note", error).has_value()) << "comments only when asked";
    EXPECT_FALSE(ParseJsonText("[1e999]", error).has_value()) << "a number beyond a double";
}

}  // namespace
