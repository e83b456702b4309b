#pragma once
// The checks both local HTTP servers make before a request reaches a route: the Host header names
// this machine's loopback (so a web page whose host name was re-pointed at 127.0.0.1 is refused),
// a browser Origin is one the program allows, and a presented token equals the expected one in a
// time that does not depend on where the two first differ.
//
// Threading: stateless functions; the allowed origins are read-only once a server runs.

#include "app/services/JsonText.h"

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

// The content type of every answer the servers give.
constexpr const char* kJsonContentType = "application/json";

// Limits of every request the servers take.
constexpr size_t kMaxRequestBodyBytes = 8u * 1024u * 1024u;
constexpr size_t kKeepAliveMaxCount = 100;
constexpr int kKeepAliveSeconds = 5;
constexpr int kReadWriteTimeoutSeconds = 5;

}  // namespace vsl::core
