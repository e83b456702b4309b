#pragma once
// The checks both local HTTP servers make before a request reaches a route: the Host header names
// this machine's loopback (so a web page whose host name was re-pointed at 127.0.0.1 is refused),
// a browser Origin is one the program allows, and a presented token equals the expected one in a
// time that does not depend on where the two first differ.
//
// Threading: stateless functions; the allowed origins are read-only once a server runs.

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vsl::core {

// True when host (the Host header, with or without ":port") is "127.0.0.1", "localhost" or
// "[::1]", letters in any case. An empty or other host is refused.
bool IsLoopbackHost(std::string_view host);

// True when origin equals one of allowed exactly (scheme, host and port, byte for byte).
bool IsAllowedOrigin(std::string_view origin, const std::vector<std::string>& allowed);

// Compares presented with expected without an early exit; an empty expected token matches nothing.
bool TokenMatches(std::string_view presented, std::string_view expected);

// True when a Content-Length header announces more than kMaxRequestBodyBytes (or is not a number).
bool BodyTooLarge(std::string_view contentLength);

// How deeply the arrays and objects of a JSON text nest, counted on its bytes before any parser
// builds a value of it (brackets inside strings do not count). Exact for valid JSON; a text that is
// not JSON gets some number and is refused by the parser after.
size_t JsonNestingDepth(std::string_view text);

// A request body's JSON value; none, with the reason in error (the parser's message, or the depth
// limit's), when it nests deeper than kMaxJsonDepth, holds a NUL byte (never valid in JSON) or does
// not parse.
std::optional<nlohmann::json> ParseRequestJson(std::string_view text, std::string& error);

// The content type of every answer the servers give.
constexpr const char* kJsonContentType = "application/json";

// Limits of every request the servers take.
constexpr size_t kMaxRequestBodyBytes = 8u * 1024u * 1024u;
// Deeper JSON is refused before it is parsed: no tool argument needs more, and building, copying or
// printing a value nested tens of thousands deep runs out of stack.
constexpr size_t kMaxJsonDepth = 64;
constexpr size_t kKeepAliveMaxCount = 100;
constexpr int kKeepAliveSeconds = 5;
constexpr int kReadWriteTimeoutSeconds = 5;

}  // namespace vsl::core
