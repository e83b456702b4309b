#include "servers/http/LoopbackServerSetup.h"

#include "servers/http/HttpGuard.h"
#include "servers/http/LoopbackHttpServer.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

namespace vsl::core {

namespace {

void Refuse(httplib::Response& response, int status, const std::string& sentence)
{
    response.status = status;
    response.set_content(nlohmann::json{{"error", sentence}}.dump(), "application/json");
}

struct Refusal {
    int status;
    std::string sentence;
};

// What the headers alone refuse a request for, if anything.
std::optional<Refusal> RefusalOnHeaders(const httplib::Request& request,
                                        const std::function<std::string(const httplib::Request&)>& refuse)
{
    // A page whose host name was pointed at 127.0.0.1 still sends its own name.
    if (!IsLoopbackHost(request.get_header_value("Host"))) return Refusal{403, "host not allowed"};
    // Announced too large: refused before a byte of it is read (the library would read it all to
    // skip it).
    if (BodyTooLarge(request.get_header_value("Content-Length"))) return Refusal{413, "request body too large"};
    if (refuse)
        if (std::string sentence = refuse(request); !sentence.empty()) return Refusal{403, std::move(sentence)};
    return std::nullopt;
}

}  // namespace

void ConfigureLoopbackServer(LoopbackHttpServer& server, std::function<std::string(const httplib::Request&)> refuse,
                             std::function<bool(const httplib::Request&)> authorised)
{
    // The library's own options also let a second process bind the same port (SO_REUSEPORT) and
    // take half of the connections; a restarted program still binds at once (SO_REUSEADDR).
    server.set_socket_options([](socket_t socket) {
        const int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    server.set_keep_alive_max_count(kKeepAliveMaxCount);
    server.set_keep_alive_timeout(kKeepAliveSeconds);
    server.set_read_timeout(kReadWriteTimeoutSeconds, 0);
    server.set_write_timeout(kReadWriteTimeoutSeconds, 0);
    server.set_payload_max_length(kMaxRequestBodyBytes);
    auto screen = std::make_shared<std::function<std::string(const httplib::Request&)>>(std::move(refuse));
    server.set_expect_100_continue_handler(
        [screen, authorised = std::move(authorised)](const httplib::Request& request, httplib::Response& response) {
            LoopbackHttpServer::HeadersRead();
            if (const std::optional<Refusal> refusal = RefusalOnHeaders(request, *screen)) {
                Refuse(response, refusal->status, refusal->sentence);
                return refusal->status;
            }
            if (authorised && !authorised(request)) {
                Refuse(response, 401, "unauthorized");
                return 401;
            }
            return 100;
        });
    // Runs once the headers are in and before the library reads any of the body.
    server.set_pre_routing_handler([screen](const httplib::Request& request, httplib::Response& response) {
        LoopbackHttpServer::HeadersRead();
        const std::optional<Refusal> refusal = RefusalOnHeaders(request, *screen);
        if (!refusal) return httplib::Server::HandlerResponse::Unhandled;
        Refuse(response, refusal->status, refusal->sentence);
        return httplib::Server::HandlerResponse::Handled;
    });
}

bool ReadRequestBody(const httplib::ContentReader& reader, httplib::Response& response, RequestBody& body)
{
    switch (LoopbackHttpServer::ReadBody(reader, body, kMaxRequestBodyBytes)) {
    case LoopbackHttpServer::BodyRead::Complete: return true;
    case LoopbackHttpServer::BodyRead::TooLarge: Refuse(response, 413, "request body too large"); break;
    case LoopbackHttpServer::BodyRead::Busy: Refuse(response, 503, LoopbackHttpServer::kBusySentence); break;
    case LoopbackHttpServer::BodyRead::Failed: Refuse(response, 400, "request body incomplete"); break;
    }
    LoopbackHttpServer::CloseAfterAnswer();
    return false;
}

std::thread ServeOnThread(httplib::Server& server, std::function<void(bool ok)> ended)
{
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([&server, finished, ended = std::move(ended)] {
        const bool ok = server.listen_after_bind();
        *finished = true;
        if (ended) ended(ok);
    });
    while (!server.is_running() && !*finished) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return thread;
}

}  // namespace vsl::core
