#pragma once
// The MCP transport server: an AI assistant's bridge lists the tool catalogue (GET "/tools") and
// calls one tool (POST "/tool") over HTTP on the loopback address. Every request must name this
// machine's loopback in its Host header, carry the token in the "X-Vislanto-Token" header and come
// without a browser Origin the user has not allowed, all checked before any of a body is read;
// bodies are capped whatever their framing and their JSON may nest only so deep.
//
// The server never runs a tool. A worker of the HTTP library wraps the call in a shared record,
// queues it and waits; once a frame the UI thread drains the queue through the tool handler and
// the answer travels back through the record's promise. A tool that needs later frames answers
// with a retry marker and runs again on the next drain, ahead of newer calls. A call whose caller
// is gone (it closed the connection, or the worker gave up on the answer) leaves the queue at the
// next drain without running again. Between frames the
// UI thread may also answer, as they arrive, the calls at the head of the queue that a caller-given
// rule lets run there (DrainArrived); the queue's order is kept. A call that an immediate answerer
// (SetImmediateAnswer) answers on the worker itself never enters the queue.
//
// Threading: Start, Stop, DrainPending, DrainArrived and the destructor on the UI thread; the route
// handlers on the HTTP library's workers, and with them the immediate answerer. The mutex guards the
// queue only and is never held while a tool runs.

#include <nlohmann/json.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace httplib {
struct Request;
struct Response;
}  // namespace httplib

namespace vsl::core {

class LoopbackHttpServer;

class McpServer {
public:
    using Json = nlohmann::json;
    using Handler = std::function<Json(const std::string& name, const Json& args)>;
    // A handler that also gets the moment the call reached the server: a call retried over frames
    // took from then on, not only the last frame's run.
    using TimedHandler =
        std::function<Json(const std::string& name, const Json& args, std::chrono::steady_clock::time_point received)>;
    // A handler that also gets the call's number, the same at every run of a call that retries and
    // never given to another call of this server: what it keeps for a call across frames is kept by it.
    using CallHandler = std::function<Json(const std::string& name, const Json& args,
                                           std::chrono::steady_clock::time_point received, uint64_t callId)>;
    // Runs on the worker that received a call, before the call is queued: an answer it gives is the
    // call's answer, sent at once; nullopt queues the call for the UI thread as usual.
    using ImmediateAnswer = std::function<std::optional<Json>(const std::string& name, const Json& args,
                                                              std::chrono::steady_clock::time_point received)>;

    static constexpr const char* kRetryKey = "__mcp_retry";
    static constexpr const char* kRetryBudgetKey = "__mcp_retry_budget_ms";
    static constexpr const char* kTokenHeader = "X-Vislanto-Token";
    static constexpr int64_t kMaxRetryBudgetMs = 1'800'000;
    static constexpr int64_t kAnswerLimitMs = 10'000;

    // One tool call on its way from a worker to the UI thread and back.
    struct Request {
        std::string name;
        Json args;
        std::promise<Json> answer;
        std::atomic<int64_t> retryBudgetMs{0};
        std::chrono::steady_clock::time_point received = std::chrono::steady_clock::now();
        // Set once the call has answered a retry: it waits for a frame, never for DrainArrived.
        bool retried = false;
        // Numbered from 1 as calls arrive.
        uint64_t id = 0;
        // Set by the waiting worker when its caller is gone (the connection closed, or the answer
        // given up on with a 504): the call is taken off the queue at the next drain and never runs.
        std::atomic<bool> abandoned{false};
        // Set by the UI thread as it gives the call its final answer.
        std::atomic<bool> answered{false};
    };

    McpServer();
    ~McpServer();
    McpServer(const McpServer&) = delete;
    McpServer& operator=(const McpServer&) = delete;

    // Binds 127.0.0.1:port (0 picks a free port) and serves on a thread of its own; nothing while
    // running. A port that cannot be bound is logged and leaves the server stopped.
    void Start(int port, const std::string& token);
    // Closes the socket, answers every queued call {"error":"server stopped"} and joins the thread.
    void Stop();

    bool IsRunning() const { return m_running.load(); }
    // The port bound by the last Start (the chosen one for 0); 0 before.
    int BoundPort() const { return m_port; }

    // Set before Start.
    void SetCatalogueProvider(std::function<Json()> provider) { m_catalogue = std::move(provider); }
    // Called on a worker right after it queued a call, so that a sleeping UI loop draws a frame.
    void SetWakeUp(std::function<void()> wakeUp) { m_wakeUp = std::move(wakeUp); }
    // Called on the UI thread, in a drain, for each call taken off the queue because its caller is
    // gone, with the number its runs had: what the handler kept for it can be let go.
    void SetCallAbandoned(std::function<void(uint64_t callId)> abandoned) { m_abandoned = std::move(abandoned); }
    // Set before Start: answers the calls it can on the workers, without the UI thread.
    void SetImmediateAnswer(ImmediateAnswer answer) { m_immediate = std::move(answer); }
    // Browser origins the user allowed (exact "scheme://host[:port]"); every other Origin is refused.
    void SetAllowedOrigins(std::vector<std::string> origins) { m_allowedOrigins = std::move(origins); }

    // Runs queued calls through handler, oldest first. Once budget has passed the calls not yet
    // run stay queued, in order, for the next drain (a call already running is finished). Retried
    // calls go back to the front. Answers how many calls got their final answer.
    size_t DrainPending(const Handler& handler, std::chrono::microseconds budget = std::chrono::microseconds::max());
    size_t DrainPending(const TimedHandler& handler,
                        std::chrono::microseconds budget = std::chrono::microseconds::max());
    size_t DrainPending(const CallHandler& handler,
                        std::chrono::microseconds budget = std::chrono::microseconds::max());

    // Between frames: runs the calls at the head of the queue, oldest first, while each is one that
    // never asked for a retry and `runsHere` accepts its name; stops at the first other call (which
    // keeps its place for the next frame's drain) and once `budget` has passed (a call already
    // running is finished). A call that answers a retry goes back to the front and ends the drain.
    // Answers how many calls got their final answer.
    size_t DrainArrived(const TimedHandler& handler, const std::function<bool(const std::string& name)>& runsHere,
                        std::chrono::microseconds budget);
    size_t DrainArrived(const CallHandler& handler, const std::function<bool(const std::string& name)>& runsHere,
                        std::chrono::microseconds budget);
    // A call waits that DrainArrived would run (the head of the queue is one it accepts).
    bool ArrivedWaiting(const std::function<bool(const std::string& name)>& runsHere) const;

    size_t QueuedCount() const;

    // Any thread: looks at the connections of the calls that wait for their answer and takes every
    // call whose caller has gone (a cancelled call closes its connection) as abandoned. True while
    // an abandoned call has not yet left the queue: until the UI thread has let it go (and ended
    // what it began), an answer about the machine would describe it as the call left it.
    bool SweepGoneCallers();

private:
    bool Authorised(const httplib::Request& request, httplib::Response& response) const;
    void HandleToolCall(std::string_view text, httplib::Response& response);
    // Runs one call through handler: its final answer, or nullopt after it asked for a retry (its
    // budget then taken from the answer).
    static std::optional<Json> RunCall(Request& call, const CallHandler& handler);
    // Takes the calls whose caller is gone off the queue (under the mutex) and tells of each.
    void DropAbandoned(std::deque<std::shared_ptr<Request>>& calls);
    // Puts calls back at the front of the queue in their order (answered "server stopped" after Stop).
    void PutBack(std::deque<std::shared_ptr<Request>>& calls);
    // Under m_mutex: the call's caller is gone; it waits in m_gone until the UI thread lets it go.
    void MarkAbandonedLocked(Request& call);
    // UI thread: the call got its final answer; it no longer waits to be let go.
    void Answer(Request& call, Json answer);
    // A call waiting on a worker, with the socket its answer goes to.
    struct Waiting {
        std::shared_ptr<Request> call;
        int socket = -1;
    };

    std::unique_ptr<LoopbackHttpServer> m_server;
    std::function<Json()> m_catalogue;
    std::function<void()> m_wakeUp;
    std::function<void(uint64_t)> m_abandoned;
    ImmediateAnswer m_immediate;
    std::vector<std::string> m_allowedOrigins;
    std::string m_token;
    int m_port = 0;
    std::atomic<bool> m_running{false};
    std::thread m_thread;
    mutable std::mutex m_mutex;
    std::deque<std::shared_ptr<Request>> m_queue;
    bool m_stopping = false;         // under m_mutex: new calls are answered at once
    uint64_t m_nextId = 1;           // under m_mutex
    std::vector<Waiting> m_waiting;  // under m_mutex
    std::vector<uint64_t> m_gone;    // under m_mutex: abandoned calls the UI thread has not let go yet
};

}  // namespace vsl::core
