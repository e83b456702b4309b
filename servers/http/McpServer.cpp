#include "servers/http/McpServer.h"

#include "app/services/Logger.h"
#include "servers/http/HttpGuard.h"
#include "servers/http/LoopbackHttpServer.h"
#include "servers/http/LoopbackServerSetup.h"

#include <httplib.h>

#include <algorithm>

namespace vsl::core {

namespace {

void ReplyJson(httplib::Response& response, int status, const nlohmann::json& body)
{
    response.status = status;
    response.set_content(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), kJsonContentType);
}

nlohmann::json Error(const std::string& text)
{
    return nlohmann::json{{"error", text}};
}

bool IsRetry(const nlohmann::json& answer)
{
    if (!answer.is_object()) return false;
    const auto marker = answer.find(McpServer::kRetryKey);
    return marker != answer.end() && marker->is_boolean() && marker->get<bool>();
}

// The browser-facing headers of an allowed origin; other origins never get here.
void AddOriginHeaders(const httplib::Request& request, httplib::Response& response)
{
    const std::string origin = request.get_header_value("Origin");
    if (origin.empty()) return;
    response.set_header("Access-Control-Allow-Origin", origin);
    response.set_header("Vary", "Origin");
}

}  // namespace

McpServer::McpServer() : m_server(std::make_unique<LoopbackHttpServer>())
{}

McpServer::~McpServer()
{
    Stop();
}

void McpServer::Start(int port, const std::string& token)
{
    if (m_running.load()) return;
    m_token = token;
    m_port = port;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = false;
    }
    LoopbackHttpServer& server = *m_server;
    // Besides the Host check: a browser origin the user did not allow ends here, before any route.
    ConfigureLoopbackServer(
        server,
        [this](const httplib::Request& request) -> std::string {
            const std::string origin = request.get_header_value("Origin");
            return origin.empty() || IsAllowedOrigin(origin, m_allowedOrigins) ? std::string() : "origin not allowed";
        },
        [this](const httplib::Request& request) {
            return TokenMatches(request.get_header_value(kTokenHeader), m_token);
        });
    const auto preflight = [](const httplib::Request& request, httplib::Response& response) {
        AddOriginHeaders(request, response);
        response.set_header("Access-Control-Allow-Methods", "GET, POST, OPTIONS");
        response.set_header("Access-Control-Allow-Headers", "Content-Type, X-Vislanto-Token");
        response.set_header("Access-Control-Max-Age", "600");
        if (request.get_header_value("Access-Control-Request-Private-Network") == "true")
            response.set_header("Access-Control-Allow-Private-Network", "true");
        response.status = 204;
    };
    server.Options("/tools", preflight);
    server.Options("/tool", preflight);
    server.Get("/tools", [this](const httplib::Request& request, httplib::Response& response) {
        if (!Authorised(request, response)) return;
        ReplyJson(response, 200, m_catalogue ? m_catalogue() : Json::array());
    });
    // The token is checked on the headers; only then is the body read.
    server.Post("/tool", [this](const httplib::Request& request, httplib::Response& response,
                                const httplib::ContentReader& reader) {
        if (!Authorised(request, response)) return;
        RequestBody body;
        if (!ReadRequestBody(reader, response, body)) return;
        HandleToolCall(body, response);
    });

    // The listening line only once the port is ours: a log that says "listening" of a port another
    // program holds sends the reader looking everywhere but there.
    const int bound = server.BindLoopback(port);
    if (bound <= 0) {
        Logger::Log(LogLevel::Error, "McpServer: failed to bind port {}", port);
        return;
    }
    m_port = bound;
    Logger::Log(LogLevel::Info, "McpServer: listening on http://127.0.0.1:{}", bound);
    m_running = true;
    m_thread = ServeOnThread(server, [this](bool ok) {
        if (ok) return;
        Logger::Log(LogLevel::Error, "McpServer: failed to bind port {}", m_port);
        m_running = false;
    });
}

void McpServer::Stop()
{
    m_server->stop();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
        for (const std::shared_ptr<Request>& call : m_queue) {
            try {
                call->answer.set_value(Error("server stopped"));
            } catch (...) {
                // already answered; the next call is answered all the same
            }
        }
        m_queue.clear();
        m_gone.clear();
    }
    if (m_thread.joinable()) m_thread.join();
    m_running = false;
}

bool McpServer::Authorised(const httplib::Request& request, httplib::Response& response) const
{
    // The token comes in its header only: a query string ends up in logs and histories.
    if (!TokenMatches(request.get_header_value(kTokenHeader), m_token)) {
        ReplyJson(response, 401, Error("unauthorized"));
        return false;
    }
    AddOriginHeaders(request, response);
    return true;
}

void McpServer::HandleToolCall(std::string_view text, httplib::Response& response)
{
    std::string reason;
    std::optional<Json> parsed = ParseJsonText(text, reason);
    if (!parsed) {
        ReplyJson(response, 400, Error("invalid JSON: " + reason));
        return;
    }
    Json body = std::move(*parsed);
    const auto nameMember = body.is_object() ? body.find("name") : body.end();
    if (!body.is_object() || (nameMember != body.end() && !nameMember->is_string())) {
        ReplyJson(response, 400, Error("a tool call is a JSON object whose \"name\" is a string"));
        return;
    }
    auto call = std::make_shared<Request>();
    call->name = nameMember != body.end() ? nameMember->get<std::string>() : std::string();
    call->args = body.contains("args") ? body["args"] : Json::object();
    if (call->name.empty()) {
        ReplyJson(response, 400, Error("tool name required"));
        return;
    }
    // A call cancelled just before this one (its connection closed) is let go by the UI thread
    // first, which ends what it began: until then no answer is given from a copy of the machine.
    const bool cancelBefore = SweepGoneCallers();
    if (cancelBefore && m_wakeUp) m_wakeUp();
    if (m_immediate && !cancelBefore) {
        std::optional<Json> answer;
        try {
            answer = m_immediate(call->name, call->args, call->received);
        } catch (const std::exception&) {
            answer.reset();  // the UI thread answers it, errors and all
        }
        if (answer) {
            ReplyJson(response, 200, *answer);
            return;
        }
    }
    std::future<Json> future = call->answer.get_future();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping) {
            ReplyJson(response, 200, Error("server stopped"));
            return;
        }
        call->id = m_nextId++;
        m_queue.push_back(call);
        m_waiting.push_back({call, LoopbackHttpServer::CurrentSocket()});
    }
    if (m_wakeUp) m_wakeUp();
    // The call no longer waits on this worker: nothing polls its socket once the worker lets it go.
    const auto stopWaiting = [this, &call](bool abandon) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (abandon) MarkAbandonedLocked(*call);
        m_waiting.erase(std::remove_if(m_waiting.begin(), m_waiting.end(),
                                       [&call](const Waiting& waiting) { return waiting.call == call; }),
                        m_waiting.end());
    };
    const auto start = std::chrono::steady_clock::now();
    // Short slices: a cancelled call is seen gone, and the work it began ended, within a few ms.
    while (future.wait_for(std::chrono::milliseconds(10)) != std::future_status::ready) {
        // A caller that is gone (a cancelled call closes its connection) takes its call with it: run
        // again on later frames, a call that retries would go on changing the machine for no one.
        if (LoopbackHttpServer::PeerGone()) {
            stopWaiting(true);
            LoopbackHttpServer::CloseAfterAnswer();
            ReplyJson(response, 499, Error("the client closed the connection"));
            if (m_wakeUp) m_wakeUp();
            return;
        }
        const int64_t limit = std::max(kAnswerLimitMs, call->retryBudgetMs.load());
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        if (waited >= limit) {
            stopWaiting(true);
            ReplyJson(response, 504, Error("tool timed out (main thread busy?)"));
            if (m_wakeUp) m_wakeUp();
            return;
        }
    }
    stopWaiting(false);
    try {
        ReplyJson(response, 200, future.get());
    } catch (const std::exception& error) {
        ReplyJson(response, 500, Error(error.what()));
    }
}

size_t McpServer::DrainPending(const Handler& handler, std::chrono::microseconds budget)
{
    return DrainPending(
        CallHandler([&handler](const std::string& name, const Json& args, std::chrono::steady_clock::time_point,
                               uint64_t) { return handler(name, args); }),
        budget);
}

size_t McpServer::DrainPending(const TimedHandler& handler, std::chrono::microseconds budget)
{
    return DrainPending(CallHandler([&handler](const std::string& name, const Json& args,
                                               std::chrono::steady_clock::time_point received,
                                               uint64_t) { return handler(name, args, received); }),
                        budget);
}

size_t McpServer::DrainArrived(const TimedHandler& handler,
                               const std::function<bool(const std::string& name)>& runsHere,
                               std::chrono::microseconds budget)
{
    return DrainArrived(CallHandler([&handler](const std::string& name, const Json& args,
                                               std::chrono::steady_clock::time_point received,
                                               uint64_t) { return handler(name, args, received); }),
                        runsHere, budget);
}

void McpServer::DropAbandoned(std::deque<std::shared_ptr<Request>>& calls)
{
    std::vector<uint64_t> dropped;
    calls.erase(std::remove_if(calls.begin(), calls.end(),
                               [&dropped](const std::shared_ptr<Request>& call) {
                                   if (!call->abandoned.load()) return false;
                                   dropped.push_back(call->id);
                                   return true;
                               }),
                calls.end());
    if (dropped.empty()) return;
    if (m_abandoned)
        for (const uint64_t id : dropped) m_abandoned(id);
    // Let go only once what they began has ended.
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const uint64_t id : dropped) m_gone.erase(std::remove(m_gone.begin(), m_gone.end(), id), m_gone.end());
}

void McpServer::MarkAbandonedLocked(Request& call)
{
    if (call.abandoned.exchange(true)) return;
    // A call answered already is not in the UI thread's hands any more.
    if (!call.answered.load()) m_gone.push_back(call.id);
}

void McpServer::Answer(Request& call, Json answer)
{
    call.answered = true;
    if (call.abandoned.load()) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_gone.erase(std::remove(m_gone.begin(), m_gone.end(), call.id), m_gone.end());
    }
    call.answer.set_value(std::move(answer));
}

bool McpServer::SweepGoneCallers()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Waiting& waiting : m_waiting)
        if (!waiting.call->abandoned.load() && LoopbackHttpServer::SocketGone(waiting.socket))
            MarkAbandonedLocked(*waiting.call);
    return !m_gone.empty();
}

std::optional<nlohmann::json> McpServer::RunCall(Request& call, const CallHandler& handler)
{
    Json answer;
    try {
        answer = handler(call.name, call.args, call.received, call.id);
    } catch (const std::exception& error) {
        answer = Error(error.what());
    } catch (...) {
        answer = Error("unknown error");
    }
    if (!IsRetry(answer)) return answer;
    const auto budgetMember = answer.find(kRetryBudgetKey);
    if (budgetMember != answer.end() && budgetMember->is_number_integer()) {
        const int64_t asked =
            budgetMember->is_number_unsigned()
                ? static_cast<int64_t>(std::min<uint64_t>(budgetMember->get<uint64_t>(), kMaxRetryBudgetMs))
                : budgetMember->get<int64_t>();
        call.retryBudgetMs = std::clamp<int64_t>(asked, 0, kMaxRetryBudgetMs);
    }
    call.retried = true;
    return std::nullopt;
}

void McpServer::PutBack(std::deque<std::shared_ptr<Request>>& calls)
{
    if (calls.empty()) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_stopping) {
        for (const std::shared_ptr<Request>& call : calls) call->answer.set_value(Error("server stopped"));
    } else {
        m_queue.insert(m_queue.begin(), calls.begin(), calls.end());
    }
}

size_t McpServer::DrainPending(const CallHandler& handler, std::chrono::microseconds budget)
{
    std::deque<std::shared_ptr<Request>> batch;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        batch.swap(m_queue);
    }
    DropAbandoned(batch);
    if (batch.empty()) return 0;
    const auto start = std::chrono::steady_clock::now();
    std::deque<std::shared_ptr<Request>> putBack;
    size_t answered = 0;
    while (!batch.empty()) {
        const auto spent =
            std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
        if (answered + putBack.size() > 0 && spent >= budget) break;
        std::shared_ptr<Request> call = std::move(batch.front());
        batch.pop_front();
        if (call->abandoned.load()) {
            std::deque<std::shared_ptr<Request>> abandoned{std::move(call)};
            DropAbandoned(abandoned);
            continue;
        }
        std::optional<Json> answer = RunCall(*call, handler);
        if (!answer) {
            putBack.push_back(std::move(call));
            continue;
        }
        Answer(*call, std::move(*answer));
        ++answered;
    }
    // Retried calls, then the ones the budget left, go back ahead of every newer call.
    putBack.insert(putBack.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
    PutBack(putBack);
    return answered;
}

size_t McpServer::DrainArrived(const CallHandler& handler, const std::function<bool(const std::string& name)>& runsHere,
                               std::chrono::microseconds budget)
{
    const auto start = std::chrono::steady_clock::now();
    size_t answered = 0;
    // Calls whose callers are gone leave first, wherever they wait: what they began ends before any
    // call behind them reads the machine.
    std::deque<std::shared_ptr<Request>> gone;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (auto it = m_queue.begin(); it != m_queue.end();) {
            if (!(*it)->abandoned.load()) {
                ++it;
                continue;
            }
            gone.push_back(std::move(*it));
            it = m_queue.erase(it);
        }
    }
    DropAbandoned(gone);
    for (;;) {
        if (answered > 0 && std::chrono::steady_clock::now() - start >= budget) break;
        std::shared_ptr<Request> call;
        {
            // One call at a time, so that a call arriving while another runs is taken in this drain too.
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_queue.empty() || m_queue.front()->retried || !runsHere(m_queue.front()->name)) break;
            call = std::move(m_queue.front());
            m_queue.pop_front();
        }
        if (call->abandoned.load()) {
            std::deque<std::shared_ptr<Request>> abandoned{std::move(call)};
            DropAbandoned(abandoned);
            continue;
        }
        std::optional<Json> answer = RunCall(*call, handler);
        if (!answer) {
            std::deque<std::shared_ptr<Request>> back{std::move(call)};
            PutBack(back);
            break;
        }
        Answer(*call, std::move(*answer));
        ++answered;
    }
    return answered;
}

bool McpServer::ArrivedWaiting(const std::function<bool(const std::string& name)>& runsHere) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A call whose caller is gone is let go at once, between frames too.
    for (const std::shared_ptr<Request>& call : m_queue)
        if (call->abandoned.load()) return true;
    return !m_queue.empty() && !m_queue.front()->retried && runsHere(m_queue.front()->name);
}

size_t McpServer::QueuedCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_queue.size();
}

}  // namespace vsl::core
