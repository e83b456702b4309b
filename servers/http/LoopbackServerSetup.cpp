#include "servers/http/LoopbackServerSetup.h"

#include "servers/http/HttpGuard.h"
#include "servers/http/LoopbackHttpServer.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <memory>

namespace vsl::core {

namespace {

void Refuse(httplib::Response& response, int status, const std::string& sentence)
{
    response.status = status;
    response.set_content(nlohmann::json{{"error", sentence}}.dump(), "application/json");
}

}  // namespace

void ConfigureLoopbackServer(LoopbackHttpServer& server, std::function<std::string(const httplib::Request&)> refuse)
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
    server.set_expect_100_continue_handler([](const httplib::Request& request, httplib::Response& response) {
        LoopbackHttpServer::HeadersRead();
        if (!BodyTooLarge(request.get_header_value("Content-Length"))) return 100;
        Refuse(response, 413, "request body too large");
        return 413;
    });
    // Runs once the headers are in and before the library reads any of the body.
    server.set_pre_routing_handler(
        [refuse = std::move(refuse)](const httplib::Request& request, httplib::Response& response) {
            LoopbackHttpServer::HeadersRead();
            // A page whose host name was pointed at 127.0.0.1 still sends its own name.
            if (!IsLoopbackHost(request.get_header_value("Host"))) {
                Refuse(response, 403, "host not allowed");
                return httplib::Server::HandlerResponse::Handled;
            }
            // Announced too large: refused before a byte of it is read (the library would read it
            // all to skip it).
            if (BodyTooLarge(request.get_header_value("Content-Length"))) {
                Refuse(response, 413, "request body too large");
                return httplib::Server::HandlerResponse::Handled;
            }
            if (refuse) {
                if (const std::string sentence = refuse(request); !sentence.empty()) {
                    Refuse(response, 403, sentence);
                    return httplib::Server::HandlerResponse::Handled;
                }
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });
}

bool ReadRequestBody(const httplib::ContentReader& reader, httplib::Response& response, RequestBody& body)
{
    switch (LoopbackHttpServer::ReadBody(reader, body, kMaxRequestBodyBytes)) {
    case LoopbackHttpServer::BodyRead::Complete: return true;
    case LoopbackHttpServer::BodyRead::TooLarge: Refuse(response, 413, "request body too large"); break;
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
