// Bytes from a local HTTP client are untrusted: the connection handling and the library's parsing
// behind it must take any of them (requests pipelined on one connection, any framing, any headers)
// without reading outside a buffer, keeping more than the limits allow or hanging; a JSON body that
// parses must nest no deeper than the limit, and the depth counted on its bytes must be the real one.
#include "servers/http/HttpGuard.h"
#include "servers/http/LoopbackHttpServer.h"
#include "servers/http/LoopbackServerSetup.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

using vsl::core::kMaxJsonDepth;
using vsl::core::LoopbackHttpServer;

// The depth of a parsed value, walked without recursion.
size_t DepthOf(const nlohmann::json& value)
{
    size_t deepest = 0;
    std::vector<std::pair<const nlohmann::json*, size_t>> pending{{&value, 0}};
    while (!pending.empty()) {
        const auto [node, above] = pending.back();
        pending.pop_back();
        if (!node->is_structured()) continue;
        deepest = std::max(deepest, above + 1);
        for (const nlohmann::json& child : *node) pending.emplace_back(&child, above + 1);
    }
    return deepest;
}

void CheckJson(std::string_view text)
{
    std::string error;
    const std::optional<nlohmann::json> parsed = vsl::core::ParseJsonText(text, error);
    if (!parsed) {
        if (error.empty()) __builtin_trap();
        return;
    }
    const size_t depth = DepthOf(*parsed);
    if (depth > kMaxJsonDepth || depth != vsl::core::JsonNestingDepth(text)) __builtin_trap();
}

LoopbackHttpServer& Server()
{
    static LoopbackHttpServer* server = [] {
        auto* made = new LoopbackHttpServer();
        vsl::core::ConfigureLoopbackServer(*made, [](const httplib::Request& request) {
            return request.get_header_value("Origin").empty() ? std::string() : std::string("origin not allowed");
        });
        made->Post("/tool",
                   [](const httplib::Request&, httplib::Response& response, const httplib::ContentReader& reader) {
                       vsl::core::RequestBody body;
                       if (!vsl::core::ReadRequestBody(reader, response, body)) return;
                       if (body.size() > vsl::core::kMaxRequestBodyBytes) __builtin_trap();
                       CheckJson(body);
                       response.set_content("{}", vsl::core::kJsonContentType);
                   });
        made->Get("/tools", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("[]", vsl::core::kJsonContentType);
        });
        // Bound, so that the connection loop sees a running server; nothing ever accepts on it.
        if (made->BindLoopback(0) <= 0) __builtin_trap();
        return made;
    }();
    return *server;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    CheckJson(bytes);
    // The bytes as one client's whole stream: it sends them, ends its side and reads the answers.
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return 0;
    const int buffer = 1 << 20;
    ::setsockopt(ends[0], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    ::setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    for (size_t at = 0; at < size;) {
        const ssize_t sent = ::send(ends[0], data + at, size - at, MSG_NOSIGNAL);
        if (sent <= 0) break;
        at += size_t(sent);
    }
    ::shutdown(ends[0], SHUT_WR);
    Server().ServeConnection(ends[1]);
    char area[4096];
    while (::recv(ends[0], area, sizeof area, MSG_DONTWAIT) > 0) {}
    ::close(ends[0]);
    return 0;
}
