#pragma once
// One blocking GET over HTTP or HTTPS (libcurl) for the identifier's online look-ups.
//
// Only http:// and https:// addresses are fetched, redirects included; a body larger than the limit
// given is cut off and reported as an error; a raised cancel flag ends the transfer at curl's next
// progress call (several times a second). No headers of our own are sent.
//
// Threading: keeps no state; any thread may call it.

#include <atomic>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vsl::core {

struct HttpAnswer {
    bool transferred = false;  // false: no answer (error says why)
    long status = 0;           // the HTTP status when transferred
    std::string body;
    std::string error;
};

class HttpFetch {
public:
    HttpFetch() = delete;

    // The address followed by "?" (or "&" when it has a query already) and the parameters, each
    // name and value percent-encoded.
    static std::string WithQuery(const std::string& address,
                                 const std::vector<std::pair<std::string, std::string>>& parameters);
    // Fetches the address; timeoutMs bounds the whole transfer.
    static HttpAnswer Get(const std::string& address, long timeoutMs, uint64_t maxBytes,
                          const std::atomic<bool>* cancel);
    // Whether the address begins with "http://" or "https://" (any letter case).
    static bool IsWebAddress(const std::string& address);
};

}  // namespace vsl::core
