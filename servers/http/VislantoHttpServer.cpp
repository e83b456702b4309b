#include "servers/http/VislantoHttpServer.h"

#include "app/services/Logger.h"
#include "app/services/WholeNumber.h"
#include "servers/http/HttpGuard.h"
#include "servers/http/LoopbackHttpServer.h"
#include "servers/http/LoopbackServerSetup.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <array>
#include <filesystem>
#include <string_view>

namespace vsl::core {

namespace {

using Json = nlohmann::json;

constexpr const char* kTokenHeader = "X-Vislanto-Token";
// The production databases whose ids a load request may carry; their pages may ask for a load.
const std::vector<std::string> kWebOrigins{"https://demozoo.org", "https://www.pouet.net",
                                           "https://janeway.exotica.org.uk"};

void Reply(httplib::Response& response, int status, std::string_view body)
{
    response.status = status;
    response.set_content(std::string(body), kJsonContentType);
}

void ReplyError(httplib::Response& response, int status, const std::string& text)
{
    Reply(response, status, Json{{"error", text}}.dump(-1, ' ', false, Json::error_handler_t::replace));
}

void AddCorsHeaders(const httplib::Request& request, httplib::Response& response)
{
    const std::string origin = request.get_header_value("Origin");
    if (IsAllowedOrigin(origin, kWebOrigins)) {
        response.set_header("Access-Control-Allow-Origin", origin);
        response.set_header("Vary", "Origin");
    }
    response.set_header("Access-Control-Allow-Methods", "POST, OPTIONS");
    response.set_header("Access-Control-Allow-Headers", "Content-Type, X-Vislanto-Token");
}

// What a load and a run both check after their origin rule: the token and the content type on the
// headers, then a JSON body read only once those passed; no value once the refusal has been answered.
std::optional<Json> AuthorisedJsonBody(const httplib::Request& request, httplib::Response& response,
                                       const httplib::ContentReader& reader, const std::string& token,
                                       const char* whatFailed)
{
    if (!TokenMatches(request.get_header_value(kTokenHeader), token)) {
        ReplyError(response, 401, "unauthorized");
        return std::nullopt;
    }
    if (request.get_header_value("Content-Type").rfind("application/json", 0) != 0) {
        ReplyError(response, 415, "Content-Type must be application/json");
        return std::nullopt;
    }
    RequestBody text;
    if (!ReadRequestBody(reader, response, text)) return std::nullopt;
    std::string error;
    std::optional<Json> parsed = ParseJsonText(text, error);
    if (!parsed) {
        Logger::LogMessage(LogLevel::Error,
                           std::string("VislantoHttpServer: ") + whatFailed + " \xE2\x80\x94 " + error);
        ReplyError(response, 400, "invalid JSON");
    }
    return parsed;
}

// A string member, empty when absent; false (with the answer sent) when present with another type.
bool StringMember(const Json& body, const char* key, std::string& out, httplib::Response& response)
{
    const auto member = body.find(key);
    if (member == body.end()) return true;
    if (!member->is_string()) {
        ReplyError(response, 400, std::string(key) + " must be a string");
        return false;
    }
    out = member->get<std::string>();
    return true;
}

bool IsHttpUrl(const std::string& url)
{
    const auto startsWith = [&url](std::string_view prefix) {
        if (url.size() <= prefix.size()) return false;
        for (size_t i = 0; i < prefix.size(); ++i)
            if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i]) return false;
        return true;
    };
    return startsWith("http://") || startsWith("https://");
}

std::string Hex8(uint32_t value)
{
    std::array<char, 10> text{};
    std::snprintf(text.data(), text.size(), "$%08X", value);
    return text.data();
}

}  // namespace

VislantoHttpServer::VislantoHttpServer(int port) : m_server(std::make_unique<LoopbackHttpServer>()), m_port(port)
{}

VislantoHttpServer::~VislantoHttpServer()
{
    Stop();
}

std::string VislantoHttpServer::FileNameOfUrl(const std::string& url)
{
    const size_t slash = url.rfind('/');
    std::string name = slash == std::string::npos ? url : url.substr(slash + 1);
    const size_t query = name.find('?');
    if (query != std::string::npos) name.resize(query);
    return name;
}

bool VislantoHttpServer::Start()
{
    if (m_thread.joinable()) return true;
    LoopbackHttpServer& server = *m_server;
    // Origins are judged per route below: a page may ask for a load, never for a run.
    ConfigureLoopbackServer(server, {}, [this](const httplib::Request& request) {
        return TokenMatches(request.get_header_value(kTokenHeader), m_token);
    });

    server.Get("/api/status", [this](const httplib::Request&, httplib::Response& response) {
        VislantoRunState state;
        std::string failure;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            state = m_runState;
            if (m_failedRunRequestId != 0 && m_failedRunRequestId == m_lastRunRequestId) failure = m_runFailure;
            if (state.requestId != m_lastRunRequestId) {
                state.programLoaded = false;
                state.segments = 0;
                state.droppedBreakpoints.clear();
            }
        }
        Json body{{"status", "ok"},
                  {"application", "Vislanto"},
                  {"sectionMap", state.sectionMap},
                  {"paused", state.paused},
                  {"programLoaded", state.programLoaded},
                  {"running", state.running},
                  {"segments", state.segments}};
        // The latest run request was accepted, then found unable to run: the caller polling here hears why.
        if (!failure.empty()) body["runError"] = failure;
        if (!state.droppedBreakpoints.empty()) {
            Json addresses = Json::array();
            for (uint32_t address : state.droppedBreakpoints) addresses.push_back(Hex8(address));
            body["droppedBreakpoints"] = addresses;
            body["droppedBreakpointsNote"] =
                "PC breakpoints in the previous build's code, removed because the program changed: at the same "
                "addresses the new build has different instructions";
        }
        Reply(response, 200, body.dump());
    });

    server.Options("/api/load", [](const httplib::Request& request, httplib::Response& response) {
        AddCorsHeaders(request, response);
        response.status = 204;
    });

    server.Post("/api/load", [this](const httplib::Request& request, httplib::Response& response,
                                    const httplib::ContentReader& reader) {
        AddCorsHeaders(request, response);
        const std::string origin = request.get_header_value("Origin");
        if (!origin.empty() && origin.rfind("chrome-extension://", 0) != 0 && !IsAllowedOrigin(origin, kWebOrigins))
            return ReplyError(response, 403, "origin not allowed");
        std::optional<Json> parsed = AuthorisedJsonBody(request, response, reader, m_token, "invalid JSON");
        if (!parsed) return;
        const Json& body = *parsed;
        if (!body.is_object()) return ReplyError(response, 400, "fileUrl required");
        VislantoLoadEvent event;
        if (!StringMember(body, "fileUrl", event.fileUrl, response) ||
            !StringMember(body, "releaseName", event.releaseName, response) ||
            !StringMember(body, "groupName", event.groupName, response) ||
            !StringMember(body, "fileType", event.fileType, response))
            return;
        if (event.fileUrl.empty()) return ReplyError(response, 400, "fileUrl required");
        if (!IsHttpUrl(event.fileUrl)) return ReplyError(response, 400, "fileUrl must be an http or https URL");
        for (const auto& [key, source] :
             {std::pair{"demozooId", "demozoo"}, std::pair{"pouetId", "pouet"}, std::pair{"janewayId", "janeway"}}) {
            const auto member = body.find(key);
            if (member == body.end() || !member->is_number()) continue;
            // A number given as an id is one: a fraction or one past 32 bits is refused, never cut.
            const std::optional<int64_t> id = WholeNumber::Signed(*member, 0, INT32_MAX);
            if (!id)
                return ReplyError(response, 400, WholeNumber::Refusal(key, int64_t(0), int64_t(INT32_MAX), *member));
            event.releaseId = static_cast<int32_t>(*id);
            event.source = source;
            break;
        }
        event.fileName = FileNameOfUrl(event.fileUrl);
        if (!m_loadAvailable)
            return ReplyError(response, 501,
                              "this build cannot download into a document yet; open the file "
                              "from the File menu instead");
        Logger::Log(LogLevel::Info, "VislantoHttpServer: load request — {} ({})", event.releaseName, event.fileUrl);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_pendingLoad = std::move(event);
        }
        if (m_wakeUp) m_wakeUp();
        Reply(response, 200, R"({"status":"ok"})");
    });

    server.Post("/api/run", [this](const httplib::Request& request, httplib::Response& response,
                                   const httplib::ContentReader& reader) {
        if (!request.get_header_value("Origin").empty())
            return ReplyError(response, 403, "browser origins are not allowed");
        std::optional<Json> parsed = AuthorisedJsonBody(request, response, reader, m_token, "invalid /api/run JSON");
        if (!parsed) return;
        Json& body = *parsed;
        if (!body.is_object() || !body.contains("program") || !body["program"].is_string())
            return ReplyError(response, 400, "program required");
        if (body.contains("stopOnEntry") && !body["stopOnEntry"].is_boolean())
            return ReplyError(response, 400, "stopOnEntry must be a boolean");
        if (body.contains("focus") && !body["focus"].is_boolean())
            return ReplyError(response, 400, "focus must be a boolean");
        VislantoRunRequest run;
        run.program = body["program"].get<std::string>();
        run.focus = body.value("focus", true);
        run.stopOnEntry = body.value("stopOnEntry", false);
        const std::filesystem::path program(run.program);
        if (run.program.empty() || !program.is_absolute())
            return ReplyError(response, 400, "program must be an absolute path");
        std::error_code error;
        if (!std::filesystem::is_regular_file(program, error))
            return ReplyError(response, 404, "program does not exist");
        if (!m_runAvailable)
            return ReplyError(response, 501,
                              "this build cannot boot a program it is sent yet; put it on a disk "
                              "and run that disk instead");
        // What can be known before the answer is the answer: a program that cannot run is refused
        // here, not accepted and then refused in the log.
        if (std::string why; m_runCheck && !m_runCheck(run.program, why)) {
            Logger::Log(LogLevel::Warning, "VislantoHttpServer: run request for {} refused: {}", run.program, why);
            return ReplyError(response, 422, why);
        }
        Logger::Log(LogLevel::Info, "VislantoHttpServer: local run request — {}", run.program);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            run.requestId = ++m_lastRunRequestId;
            m_pendingRun = std::move(run);
        }
        if (m_wakeUp) m_wakeUp();
        Reply(response, 202, R"({"status":"accepted"})");
    });

    const int bound = server.BindLoopback(m_port);
    if (bound <= 0) {
        Logger::Log(LogLevel::Error, "VislantoHttpServer: failed to bind port {}", m_port);
        return false;
    }
    m_port = bound;
    Logger::Log(LogLevel::Info, "VislantoHttpServer: listening on localhost:{}", m_port);
    m_thread = ServeOnThread(server, [this](bool ok) {
        if (!ok) Logger::Log(LogLevel::Error, "VislantoHttpServer: failed to bind port {}", m_port);
    });
    return true;
}

void VislantoHttpServer::Stop()
{
    m_server->stop();
    if (m_thread.joinable()) m_thread.join();
}

std::optional<VislantoLoadEvent> VislantoHttpServer::PopPendingLoad()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::optional<VislantoLoadEvent> event = std::move(m_pendingLoad);
    m_pendingLoad.reset();
    return event;
}

std::optional<VislantoRunRequest> VislantoHttpServer::PopPendingRun()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::optional<VislantoRunRequest> run = std::move(m_pendingRun);
    m_pendingRun.reset();
    return run;
}

void VislantoHttpServer::ReportRunFailure(uint64_t requestId, const std::string& sentence)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_failedRunRequestId = requestId;
    m_runFailure = sentence;
}

void VislantoHttpServer::PublishRunState(const VislantoRunState& state)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_runState = state;
}

}  // namespace vsl::core
