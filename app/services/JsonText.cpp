#include "app/services/JsonText.h"

#include <algorithm>

namespace vsl::core {

size_t JsonNestingDepth(std::string_view text)
{
    size_t depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        } else if (c == '/' && i + 1 < text.size() && (text[i + 1] == '/' || text[i + 1] == '*')) {
            // A comment (valid JSON has no '/' outside strings, so this changes nothing for it): a quote
            // inside one must not hide the brackets after it from the count.
            const bool line = text[i + 1] == '/';
            const size_t end = line ? text.find('\n', i + 2) : text.find("*/", i + 2);
            if (end == std::string_view::npos) break;
            i = line ? end : end + 1;
        }
    }
    return deepest;
}

std::string JsonTextRefusal(std::string_view text)
{
    if (JsonNestingDepth(text) > kMaxJsonDepth)
        return "arrays and objects nested more than " + std::to_string(kMaxJsonDepth) + " deep";
    // The parser takes a NUL byte for the end of the text and would accept whatever follows it.
    if (const size_t nul = text.find('\0'); nul != std::string_view::npos)
        return "a NUL byte at offset " + std::to_string(nul);
    return {};
}

template <typename Json>
std::optional<Json> ParseJsonText(std::string_view text, std::string& error, bool ignoreComments)
{
    if (std::string refusal = JsonTextRefusal(text); !refusal.empty()) {
        error = std::move(refusal);
        return std::nullopt;
    }
    try {
        return Json::parse(text, nullptr, true, ignoreComments);
    } catch (const nlohmann::json::exception& failure) {
        // A syntax error, or a number beyond a double's range ("1e999") that the parser throws
        // out_of_range for.
        error = failure.what();
        return std::nullopt;
    }
}

template <typename Json>
Json ParseJsonOrThrow(std::string_view text, bool ignoreComments)
{
    if (const std::string refusal = JsonTextRefusal(text); !refusal.empty())
        throw nlohmann::json::parse_error::create(101, 0, refusal, nullptr);
    return Json::parse(text, nullptr, true, ignoreComments);
}

template std::optional<nlohmann::json> ParseJsonText<nlohmann::json>(std::string_view, std::string&, bool);
template std::optional<nlohmann::ordered_json> ParseJsonText<nlohmann::ordered_json>(std::string_view, std::string&,
                                                                                     bool);
template nlohmann::json ParseJsonOrThrow<nlohmann::json>(std::string_view, bool);
template nlohmann::ordered_json ParseJsonOrThrow<nlohmann::ordered_json>(std::string_view, bool);

}  // namespace vsl::core
