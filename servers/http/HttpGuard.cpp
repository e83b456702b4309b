/*
 * Judges request header text by plain string comparison and digit parsing, with no name lookup and
 * no URL parsing.
 */
#include "servers/http/HttpGuard.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace vsl::core {

bool IsLoopbackHost(std::string_view host)
{
    std::string name(host);
    // An IPv6 literal has colons of its own, so its port is sought only after the bracket:
    // "[::1]:80" becomes "[::1]".
    if (!name.empty() && name.front() == '[') {
        const size_t close = name.find(']');
        if (close == std::string::npos) return false;
        const std::string rest = name.substr(close + 1);
        if (!rest.empty() && (rest.front() != ':' || rest.size() == 1)) return false;
        name = name.substr(0, close + 1);
    } else if (const size_t colon = name.find(':'); colon != std::string::npos) {
        // A bare "::1" splits at its first colon, leaving ":1", which is refused as a port.
        const std::string port = name.substr(colon + 1);
        if (port.empty() || !std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); }))
            return false;
        name.resize(colon);
    }
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name == "127.0.0.1" || name == "localhost" || name == "[::1]";
}

bool IsAllowedOrigin(std::string_view origin, const std::vector<std::string>& allowed)
{
    return !origin.empty() && std::find(allowed.begin(), allowed.end(), origin) != allowed.end();
}

bool BodyTooLarge(std::string_view contentLength)
{
    if (contentLength.empty()) return false;
    uint64_t length = 0;
    for (char c : contentLength) {
        // Testing the limit before multiplying keeps length at 8388608 or less here, so no run of
        // digits can wrap it.
        if (c < '0' || c > '9' || length > kMaxRequestBodyBytes) return true;
        length = length * 10 + static_cast<uint64_t>(c - '0');
    }
    return length > kMaxRequestBodyBytes;
}

bool TokenMatches(std::string_view presented, std::string_view expected)
{
    if (expected.empty()) return false;
    // Every byte of the expected token is looked at whatever the presented one holds.
    unsigned difference = presented.size() == expected.size() ? 0u : 1u;
    // A short token is padded with zeros and a long one's tail ignored; unequal sizes have already
    // set a bit that nothing clears.
    for (size_t i = 0; i < expected.size(); ++i) {
        const unsigned char theirs = i < presented.size() ? static_cast<unsigned char>(presented[i]) : 0u;
        difference |= theirs ^ static_cast<unsigned char>(expected[i]);
    }
    return difference == 0;
}

}  // namespace vsl::core
