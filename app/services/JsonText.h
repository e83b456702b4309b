#pragma once
// The one way the program turns JSON text from a file or a peer into a value. The text's nesting is
// counted on its bytes first, so a document nested tens of thousands deep is refused with a sentence
// before the parser, a copy, a comparison or a print of the value can run out of stack.
//
// Threading: stateless functions, callable from any thread.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <istream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vsl::core {

// Deeper JSON is refused before it is parsed: no file the program reads and no tool argument needs
// more, and building, copying or printing a value nested tens of thousands deep runs out of stack.
constexpr size_t kMaxJsonDepth = 64;

// How deeply the arrays and objects of a JSON text nest, counted on its bytes before any parser
// builds a value of it (brackets inside strings do not count). Exact for valid JSON; a text that is
// not JSON gets some number and is refused by the parser after.
size_t JsonNestingDepth(std::string_view text);

// Why text is refused before any parser sees it (nested deeper than kMaxJsonDepth, or a NUL byte);
// empty when a parser may have it. For readers that walk the text with a parser of their own.
std::string JsonTextRefusal(std::string_view text);

// The JSON value of text; none, with the reason in error (the parser's message, or the depth
// limit's), when it nests deeper than kMaxJsonDepth, holds a NUL byte (never valid in JSON) or does
// not parse. Comments are taken as blanks when ignoreComments is set. Never throws for bad input.
// Json is nlohmann::json or nlohmann::ordered_json.
template <typename Json = nlohmann::json>
std::optional<Json> ParseJsonText(std::string_view text, std::string& error, bool ignoreComments = false);

// The same for bytes read from a file.
template <typename Json = nlohmann::json>
std::optional<Json> ParseJsonText(const std::vector<uint8_t>& bytes, std::string& error, bool ignoreComments = false)
{
    return ParseJsonText<Json>(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), error,
                               ignoreComments);
}

// The value of text, or a discarded value (is_discarded()) when ParseJsonText refuses it: for readers
// that only need to know whether a usable value came out.
template <typename Json = nlohmann::json>
Json ParseJsonOrDiscarded(std::string_view text, bool ignoreComments = false)
{
    std::string unused;
    std::optional<Json> value = ParseJsonText<Json>(text, unused, ignoreComments);
    return value ? std::move(*value) : Json(Json::value_t::discarded);
}

// The value of text; a refusal throws nlohmann::json::parse_error, as the library's own parse does, for
// readers written around one try block. The limits are those of ParseJsonText.
template <typename Json = nlohmann::json>
Json ParseJsonOrThrow(std::string_view text, bool ignoreComments = false);

// The same for the rest of a stream (a file opened by the caller).
template <typename Json = nlohmann::json>
Json ParseJsonOrThrow(std::istream& in, bool ignoreComments = false)
{
    return ParseJsonOrThrow<Json>(std::string(std::istreambuf_iterator<char>(in), {}), ignoreComments);
}
template <typename Json = nlohmann::json>
Json ParseJsonOrDiscarded(std::istream& in, bool ignoreComments = false)
{
    return ParseJsonOrDiscarded<Json>(std::string(std::istreambuf_iterator<char>(in), {}), ignoreComments);
}

}  // namespace vsl::core
