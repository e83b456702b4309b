// The MCP transport over real sockets on 127.0.0.1: who gets in (token header, Host, Origin, body
// size), what a malformed call gets back, and the queue between the HTTP workers and the drain
// that the UI thread runs once a frame (order, retries, the frame budget, time-outs, shutdown).

#include "servers/http/McpServer.h"

#include "app/services/Logger.h"
#include "tests/servers/GdbTestClient.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using vsl::core::McpServer;
using Json = nlohmann::json;

namespace {

constexpr const char* kMcpToken = "0f1e2d3c4b5a69788796a5b4c3d2e1f0";

bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit = 20s)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

class McpServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_server.SetCatalogueProvider([] { return Json::array({Json{{"name", "get_status"}}}); });
        m_server.SetAllowedOrigins({"http://allowed.example:8080"});
        m_server.Start(0, kMcpToken);
        ASSERT_TRUE(m_server.IsRunning());
        ASSERT_GT(m_server.BoundPort(), 0);
    }
    void TearDown() override
    {
        StopDraining();
        m_server.Stop();
    }

    httplib::Client Client() const
    {
        httplib::Client client("127.0.0.1", m_server.BoundPort());
        client.set_read_timeout(30, 0);
        return client;
    }
    static httplib::Headers WithToken(httplib::Headers headers = {})
    {
        headers.emplace("X-Vislanto-Token", kMcpToken);
        return headers;
    }
    httplib::Result Call(const std::string& body, httplib::Headers headers = WithToken()) const
    {
        return Client().Post("/tool", headers, body, "application/json");
    }

    // A stand-in for the UI thread's frames: drains every 2 ms with the given handler and budget.
    void StartDraining(McpServer::Handler handler, std::chrono::microseconds budget = std::chrono::microseconds::max())
    {
        m_draining = true;
        m_drainer = std::thread([this, handler = std::move(handler), budget] {
            while (m_draining) {
                m_server.DrainPending(handler, budget);
                std::this_thread::sleep_for(2ms);
            }
        });
    }
    void StopDraining()
    {
        m_draining = false;
        if (m_drainer.joinable()) m_drainer.join();
    }

    McpServer m_server;
    std::atomic<bool> m_draining{false};
    std::thread m_drainer;
};

Json Echo(const std::string& name, const Json& args)
{
    return Json{{"tool", name}, {"args", args}};
}

// Sends a call to `tool` on a connection of its own, which the caller closes to hang up; -1 when it
// could not be sent.
int SendOnOwnSocket(int port, const std::string& tool)
{
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(uint16_t(port));
    const std::string body = Json{{"name", tool}}.dump();
    const std::string request =
        "POST /tool HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Vislanto-Token: " + std::string(kMcpToken) +
        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    if (::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::send(socket, request.data(), request.size(), MSG_NOSIGNAL) != ssize_t(request.size())) {
        ::close(socket);
        return -1;
    }
    return socket;
}

}  // namespace

TEST_F(McpServerTest, OnlyTheRightTokenInItsHeaderGetsIn)
{
    StartDraining(Echo);
    httplib::Client client = Client();
    std::string nearMiss = kMcpToken;
    nearMiss.back() = '1';
    const struct {
        const char* what;
        httplib::Headers headers;
        std::string path;
        int status;
    } cases[] = {
        {"no token", {}, "/tools", 401},
        {"wrong token", {{"X-Vislanto-Token", "wrong"}}, "/tools", 401},
        {"near miss", {{"X-Vislanto-Token", nearMiss}}, "/tools", 401},
        {"token in the query string", {}, std::string("/tools?token=") + kMcpToken, 401},
        {"wrong header, right query", {{"X-Vislanto-Token", "wrong"}}, std::string("/tools?token=") + kMcpToken, 401},
        {"header", {{"X-Vislanto-Token", kMcpToken}}, "/tools", 200},
        {"header in lower case", {{"x-vislanto-token", kMcpToken}}, "/tools", 200},
    };
    for (const auto& c : cases) {
        httplib::Result result = client.Get(c.path.c_str(), c.headers);
        ASSERT_TRUE(result) << c.what;
        EXPECT_EQ(result->status, c.status) << c.what;
        if (c.status == 401) {
            EXPECT_EQ(result->body, R"({"error":"unauthorized"})") << c.what;
        } else {
            EXPECT_EQ(result->body, R"([{"name":"get_status"}])") << c.what;
        }
    }
    // A refused call reaches no tool.
    httplib::Result refused =
        Client().Post("/tool", httplib::Headers{}, R"({"name":"get_status"})", "application/json");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);
    // An allowed page gets its origin back only once authorised.
    httplib::Result unauthorised = client.Get("/tools", {{"Origin", "http://allowed.example:8080"}});
    ASSERT_TRUE(unauthorised);
    EXPECT_EQ(unauthorised->status, 401);
    EXPECT_FALSE(unauthorised->has_header("Access-Control-Allow-Origin"));
    httplib::Result authorised = client.Get("/tools", WithToken({{"Origin", "http://allowed.example:8080"}}));
    ASSERT_TRUE(authorised);
    EXPECT_EQ(authorised->get_header_value("Access-Control-Allow-Origin"), "http://allowed.example:8080");
    EXPECT_EQ(authorised->get_header_value("Vary"), "Origin");
}

TEST_F(McpServerTest, ForeignHostsOtherOriginsAndHugeBodiesAreRefusedBeforeAnyTool)
{
    std::atomic<int> ran{0};
    StartDraining([&](const std::string& name, const Json& args) {
        ++ran;
        return Echo(name, args);
    });
    httplib::Result rebound = Call(R"({"name":"get_status"})", WithToken({{"Host", "evil.example:7475"}}));
    ASSERT_TRUE(rebound);
    EXPECT_EQ(rebound->status, 403);
    EXPECT_EQ(rebound->body, R"({"error":"host not allowed"})");
    httplib::Result listing = Client().Get("/tools", WithToken({{"Host", "evil.example"}}));
    ASSERT_TRUE(listing);
    EXPECT_EQ(listing->status, 403);

    httplib::Result page = Call(R"({"name":"get_status"})", WithToken({{"Origin", "https://evil.example"}}));
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 403);
    EXPECT_EQ(page->body, R"({"error":"origin not allowed"})");
    EXPECT_FALSE(page->has_header("Access-Control-Allow-Origin"));

    const std::string huge = R"({"name":"get_status","args":{"pad":")" + std::string(10u << 20, 'a') + "\"}}";
    httplib::Result big = Call(huge);
    if (big) {
        EXPECT_EQ(big->status, 413);  // or the connection was closed while the body was still coming
    }
    EXPECT_EQ(ran.load(), 0);

    // The server still serves afterwards.
    httplib::Result fine = Call(R"({"name":"get_status"})");
    ASSERT_TRUE(fine);
    EXPECT_EQ(fine->status, 200);
    EXPECT_EQ(ran.load(), 1);
}

TEST_F(McpServerTest, MalformedCallsGetTheirTextsAndNeverReachATool)
{
    std::atomic<int> ran{0};
    StartDraining([&](const std::string& name, const Json& args) {
        ++ran;
        return Echo(name, args);
    });
    const struct {
        std::string body;
        int status;
        std::string error;  // whole text, or the beginning with a trailing '*'
    } cases[] = {
        {"", 400, "invalid JSON: *"},
        {R"({"name":)", 400, "invalid JSON: *"},
        {R"({"name":"a"} trailing)", 400, "invalid JSON: *"},
        {"[1,2]", 400, R"(a tool call is a JSON object whose "name" is a string)"},
        {R"({"name":5})", 400, R"(a tool call is a JSON object whose "name" is a string)"},
        {"{}", 400, "tool name required"},
        {R"({"name":""})", 400, "tool name required"},
    };
    for (const auto& c : cases) {
        httplib::Result result = Call(c.body);
        ASSERT_TRUE(result) << c.body;
        EXPECT_EQ(result->status, c.status) << c.body;
        const std::string error = Json::parse(result->body).at("error");
        if (c.error.back() == '*') {
            EXPECT_EQ(error.rfind(c.error.substr(0, c.error.size() - 1), 0), 0u) << error;
        } else {
            EXPECT_EQ(error, c.error) << c.body;
        }
    }
    EXPECT_EQ(ran.load(), 0);
    // A call with a name only is queued with an empty object as its arguments.
    httplib::Result plain = Call(R"({"name":"x"})");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->status, 200);
    EXPECT_EQ(plain->body, R"({"args":{},"tool":"x"})");
    httplib::Result withArgs = Call(R"({"name":"x","args":[1,"\u00e9"]})");
    ASSERT_TRUE(withArgs);
    EXPECT_EQ(withArgs->body, "{\"args\":[1,\"\xC3\xA9\"],\"tool\":\"x\"}");
}

TEST_F(McpServerTest, PreflightNeedsNoTokenAndNamesWhatMayFollow)
{
    httplib::Result result = Client().Options(
        "/tool", {{"Origin", "http://allowed.example:8080"}, {"Access-Control-Request-Private-Network", "true"}});
    ASSERT_TRUE(result);
    EXPECT_EQ(result->status, 204);
    EXPECT_EQ(result->get_header_value("Access-Control-Allow-Origin"), "http://allowed.example:8080");
    EXPECT_EQ(result->get_header_value("Access-Control-Allow-Methods"), "GET, POST, OPTIONS");
    EXPECT_EQ(result->get_header_value("Access-Control-Allow-Headers"), "Content-Type, X-Vislanto-Token");
    EXPECT_EQ(result->get_header_value("Access-Control-Max-Age"), "600");
    EXPECT_EQ(result->get_header_value("Access-Control-Allow-Private-Network"), "true");
    httplib::Result upper = Client().Options("/tools", {{"Access-Control-Request-Private-Network", "TRUE"}});
    ASSERT_TRUE(upper);
    EXPECT_EQ(upper->status, 204);
    EXPECT_FALSE(upper->has_header("Access-Control-Allow-Private-Network"));
}

TEST_F(McpServerTest, DrainsRunInArrivalOrderRetriesGoFirstAndTheBudgetLeavesTheRestQueued)
{
    // Three callers queue A, B, C in this order before any drain.
    std::map<std::string, std::string> answers;
    std::mutex answersMutex;
    std::vector<std::thread> callers;
    for (const char* name : {"A", "B", "C"}) {
        const size_t before = m_server.QueuedCount();
        callers.emplace_back([this, name, &answers, &answersMutex] {
            httplib::Result result = Call(std::string(R"({"name":")") + name + "\"}");
            std::lock_guard<std::mutex> lock(answersMutex);
            answers[name] = result ? result->body : "no answer";
        });
        ASSERT_TRUE(WaitFor([&] { return m_server.QueuedCount() == before + 1; })) << name;
    }
    std::vector<std::string> ran;
    int retriesOfA = 0;
    const McpServer::Handler handler = [&](const std::string& name, const Json& args) -> Json {
        ran.push_back(name);
        if (name == "A" && retriesOfA < 2) {
            ++retriesOfA;
            return Json{{McpServer::kRetryKey, true}, {McpServer::kRetryBudgetKey, -5}};
        }
        if (name == "D") std::this_thread::sleep_for(2ms);
        return Echo(name, args);
    };
    EXPECT_EQ(m_server.DrainPending(handler), 2u);  // B and C answered, A retried
    EXPECT_EQ(ran, (std::vector<std::string>{"A", "B", "C"}));
    // D arrives while A waits for its retry: A still runs first.
    callers.emplace_back([this, &answers, &answersMutex] {
        httplib::Result result = Call(R"({"name":"D"})");
        std::lock_guard<std::mutex> lock(answersMutex);
        answers["D"] = result ? result->body : "no answer";
    });
    ASSERT_TRUE(WaitFor([&] { return m_server.QueuedCount() == 2; }));
    ran.clear();
    EXPECT_EQ(m_server.DrainPending(handler), 1u);
    EXPECT_EQ(ran, (std::vector<std::string>{"A", "D"}));
    // A's third run answers; nothing is left.
    ran.clear();
    EXPECT_EQ(m_server.DrainPending(handler), 1u);
    EXPECT_EQ(ran, (std::vector<std::string>{"A"}));
    EXPECT_EQ(m_server.DrainPending(handler), 0u);
    for (std::thread& caller : callers) caller.join();
    EXPECT_EQ(answers["A"], R"({"args":{},"tool":"A"})");
    EXPECT_EQ(answers["D"], R"({"args":{},"tool":"D"})");

    // A budget smaller than one call runs one call per drain and keeps the order of the rest.
    callers.clear();
    for (const char* name : {"E", "F", "G"}) {
        const size_t before = m_server.QueuedCount();
        callers.emplace_back([this, name] { Call(std::string(R"({"name":")") + name + "\"}"); });
        ASSERT_TRUE(WaitFor([&] { return m_server.QueuedCount() == before + 1; })) << name;
    }
    const McpServer::Handler slow = [&](const std::string& name, const Json& args) {
        ran.push_back(name);
        std::this_thread::sleep_for(3ms);
        return Echo(name, args);
    };
    ran.clear();
    for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(m_server.DrainPending(slow, 1ms), 1u) << frame;
    EXPECT_EQ(ran, (std::vector<std::string>{"E", "F", "G"}));
    for (std::thread& caller : callers) caller.join();
}

TEST_F(McpServerTest, BetweenFramesOnlyTheCallsAtTheHeadThatMayRunThereAreAnsweredAndTheOrderIsKept)
{
    // "r" calls may run between frames, "w" calls wait for the frame; "later" asks for a later frame once.
    const auto runsHere = [](const std::string& name) { return name.rfind("r", 0) == 0; };
    std::vector<std::string> ran;
    const McpServer::TimedHandler handler = [&](const std::string& name, const Json& args,
                                                std::chrono::steady_clock::time_point) -> Json {
        ran.push_back(name);
        if (name == "later" && std::count(ran.begin(), ran.end(), name) == 1) return Json{{McpServer::kRetryKey, true}};
        return Echo(name, args);
    };
    std::map<std::string, std::string> answers;
    std::mutex answersMutex;
    std::vector<std::thread> callers;
    const auto queue = [&](const std::vector<std::string>& names) {
        for (const std::string& name : names) {
            const size_t before = m_server.QueuedCount();
            callers.emplace_back([this, name, &answers, &answersMutex] {
                httplib::Result result = Call(R"({"name":")" + name + "\"}");
                std::lock_guard<std::mutex> lock(answersMutex);
                answers[name] = result ? result->body : "no answer";
            });
            ASSERT_TRUE(WaitFor([&] { return m_server.QueuedCount() == before + 1; })) << name;
        }
    };
    const std::chrono::microseconds budget = std::chrono::seconds(10);

    // The reads ahead of the first write are answered; the write and the read behind it wait.
    queue({"r1", "r2", "w3", "r4"});
    EXPECT_TRUE(m_server.ArrivedWaiting(runsHere));
    EXPECT_EQ(m_server.DrainArrived(handler, runsHere, budget), 2u);
    EXPECT_EQ(ran, (std::vector<std::string>{"r1", "r2"}));
    EXPECT_FALSE(m_server.ArrivedWaiting(runsHere));
    EXPECT_EQ(m_server.QueuedCount(), 2u);
    EXPECT_EQ(m_server.DrainArrived(handler, runsHere, budget), 0u);
    // The frame's drain takes the rest in their order.
    ran.clear();
    EXPECT_EQ(m_server.DrainPending(handler), 2u);
    EXPECT_EQ(ran, (std::vector<std::string>{"w3", "r4"}));

    // A call that asked for a retry keeps the head until a frame's drain runs it again, also when a
    // call that could run between frames arrives behind it.
    ran.clear();
    queue({"later"});
    EXPECT_EQ(m_server.DrainArrived(
                  handler, [](const std::string&) { return true; }, budget),
              0u);
    queue({"r5"});
    EXPECT_FALSE(m_server.ArrivedWaiting(runsHere));
    EXPECT_EQ(m_server.DrainArrived(handler, runsHere, budget), 0u);
    EXPECT_EQ(ran, (std::vector<std::string>{"later"}));
    EXPECT_EQ(m_server.DrainPending(handler), 2u);
    EXPECT_EQ(ran, (std::vector<std::string>{"later", "later", "r5"}));

    // A budget smaller than one call answers one call a turn, in order.
    ran.clear();
    queue({"r6", "r7"});
    EXPECT_EQ(m_server.DrainArrived(handler, runsHere, std::chrono::microseconds(0)), 1u);
    EXPECT_TRUE(m_server.ArrivedWaiting(runsHere));
    EXPECT_EQ(m_server.DrainArrived(handler, runsHere, std::chrono::microseconds(0)), 1u);
    EXPECT_EQ(ran, (std::vector<std::string>{"r6", "r7"}));
    for (std::thread& caller : callers) caller.join();
    for (const char* name : {"r1", "r2", "w3", "r4", "r5", "r6", "r7"})
        EXPECT_EQ(answers[name], std::string(R"({"args":{},"tool":")") + name + "\"}") << name;
    EXPECT_EQ(answers["later"], R"({"args":{},"tool":"later"})");
}

TEST_F(McpServerTest, ToolErrorsBecomeAnswersAndRetryMarkersSetToFalseReachTheCaller)
{
    StartDraining([](const std::string& name, const Json&) -> Json {
        if (name == "throws") throw std::runtime_error("the tool broke");
        if (name == "throwsOther") throw 42;
        if (name == "notRetry") return Json{{McpServer::kRetryKey, false}, {"x", 1}};
        return Json::array({1, 2});
    });
    const struct {
        const char* name;
        const char* body;
    } cases[] = {
        {"throws", R"({"error":"the tool broke"})"},
        {"throwsOther", R"({"error":"unknown error"})"},
        {"notRetry", R"({"__mcp_retry":false,"x":1})"},
        {"array", "[1,2]"},
    };
    for (const auto& c : cases) {
        httplib::Result result = Call(std::string(R"({"name":")") + c.name + "\"}");
        ASSERT_TRUE(result) << c.name;
        EXPECT_EQ(result->status, 200) << c.name;
        EXPECT_EQ(result->body, c.body) << c.name;
    }
}

TEST_F(McpServerTest, TwoHundredCallsFromEightClientsAreEachAnsweredOnceWithinTheFrameBudget)
{
    // Every call takes at least 1 ms and a frame's budget is 3 ms: a drain can start at most four.
    std::mutex countsMutex;
    std::vector<size_t> callsPerDrain;
    size_t inThisDrain = 0;
    std::atomic<int> ran{0};
    m_draining = true;
    m_drainer = std::thread([&] {
        while (m_draining) {
            inThisDrain = 0;
            m_server.DrainPending(
                [&](const std::string& name, const Json& args) {
                    ++inThisDrain;
                    ++ran;
                    std::this_thread::sleep_for(1ms);
                    return Echo(name, args);
                },
                3ms);
            if (inThisDrain > 0) {
                std::lock_guard<std::mutex> lock(countsMutex);
                callsPerDrain.push_back(inThisDrain);
            }
            std::this_thread::sleep_for(1ms);
        }
    });
    constexpr int kClients = 8, kCallsEach = 25;
    std::vector<std::vector<int>> seen(kClients);
    std::vector<std::thread> clients;
    for (int client = 0; client < kClients; ++client) {
        clients.emplace_back([&, client] {
            httplib::Client connection = Client();
            for (int call = 0; call < kCallsEach; ++call) {
                const int id = client * kCallsEach + call;
                httplib::Result result = connection.Post(
                    "/tool", WithToken(), Json{{"name", "count"}, {"args", {{"id", id}}}}.dump(), "application/json");
                if (result && result->status == 200) seen[client].push_back(Json::parse(result->body)["args"]["id"]);
            }
        });
    }
    for (std::thread& client : clients) client.join();
    StopDraining();
    std::set<int> ids;
    for (const std::vector<int>& list : seen)
        for (int id : list) EXPECT_TRUE(ids.insert(id).second) << "answered twice: " << id;
    EXPECT_EQ(ids.size(), static_cast<size_t>(kClients * kCallsEach));
    EXPECT_EQ(ran.load(), kClients * kCallsEach);
    EXPECT_EQ(m_server.QueuedCount(), 0u);
    for (size_t count : callsPerDrain) EXPECT_LE(count, 4u);
}

TEST_F(McpServerTest, AnUndrainedCallTimesOutAndStopAnswersTheOnesStillWaiting)
{
    const auto start = std::chrono::steady_clock::now();
    httplib::Result late = Call(R"({"name":"never"})");
    const auto waited = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(late);
    EXPECT_EQ(late->status, 504);
    EXPECT_EQ(late->body, R"~({"error":"tool timed out (main thread busy?)"})~");
    EXPECT_GE(waited, 10s);
    // The timed-out call leaves the queue at the next drain without running: nobody waits for what it
    // would do. The handler hears which call went.
    std::vector<uint64_t> abandoned;
    m_server.SetCallAbandoned([&abandoned](uint64_t id) { abandoned.push_back(id); });
    EXPECT_EQ(m_server.QueuedCount(), 1u);
    int ran = 0;
    EXPECT_EQ(m_server.DrainPending([&ran](const std::string&, const Json&) {
        ++ran;
        return Json{{"ok", true}};
    }),
              0u);
    EXPECT_EQ(ran, 0);
    EXPECT_EQ(m_server.QueuedCount(), 0u);
    EXPECT_EQ(abandoned.size(), 1u);

    std::string answer;
    std::thread caller([&] {
        httplib::Result result = Call(R"({"name":"waiting"})");
        answer = result ? std::to_string(result->status) + " " + result->body : "no answer";
    });
    ASSERT_TRUE(WaitFor([&] { return m_server.QueuedCount() == 1; }));
    m_server.Stop();
    caller.join();
    EXPECT_EQ(answer, R"(200 {"error":"server stopped"})");
    EXPECT_FALSE(m_server.IsRunning());
}

// A caller that closes its connection while its call waits over frames (an assistant's cancelled
// call) takes the call with it: it runs no more, the handler hears its number (the one every run of
// it carried), and the call beside it goes on being run and is answered.
TEST_F(McpServerTest, ACallWhoseCallerHungUpLeavesTheQueueAndRunsNoMore)
{
    std::vector<uint64_t> abandoned;
    m_server.SetCallAbandoned([&abandoned](uint64_t id) { abandoned.push_back(id); });
    std::map<std::string, std::set<uint64_t>> idsSeen;
    std::map<std::string, int> runs;
    bool release = false;
    const McpServer::CallHandler handler = [&](const std::string& name, const Json&,
                                               std::chrono::steady_clock::time_point, uint64_t id) {
        idsSeen[name].insert(id);
        ++runs[name];
        if (name == "stays" && release) return Json{{"ok", true}};
        return Json{{McpServer::kRetryKey, true}, {McpServer::kRetryBudgetKey, 60000}};
    };
    // The one that hangs up, on a socket of its own so that the test can close it.
    const int hangsUp = SendOnOwnSocket(m_server.BoundPort(), "leaves");
    ASSERT_GE(hangsUp, 0);
    ASSERT_TRUE(WaitFor([&] { return m_server.QueuedCount() == 1; }));
    std::string stayed;
    std::thread caller([&] {
        httplib::Result result = Call(R"({"name":"stays"})");
        stayed = result ? std::to_string(result->status) + " " + result->body : "no answer";
    });
    ASSERT_TRUE(WaitFor([&] { return m_server.QueuedCount() == 2; }));
    for (int frame = 0; frame < 3; ++frame) m_server.DrainPending(handler);
    EXPECT_EQ(runs["leaves"], 3);
    EXPECT_EQ(runs["stays"], 3);
    ASSERT_EQ(idsSeen["leaves"].size(), 1u);
    ASSERT_EQ(idsSeen["stays"].size(), 1u);
    const uint64_t leaving = *idsSeen["leaves"].begin();
    EXPECT_NE(leaving, *idsSeen["stays"].begin());
    EXPECT_TRUE(abandoned.empty());

    // The caller shuts its socket, as a bridge does for a cancelled call; the frames go on.
    ::shutdown(hangsUp, SHUT_RDWR);
    ::close(hangsUp);
    ASSERT_TRUE(WaitFor([&] {
        m_server.DrainPending(handler);
        return !abandoned.empty();
    }));
    EXPECT_EQ(abandoned, std::vector<uint64_t>{leaving});
    const int leftAt = runs["leaves"];
    for (int frame = 0; frame < 3; ++frame) m_server.DrainPending(handler);
    EXPECT_EQ(runs["leaves"], leftAt);
    EXPECT_EQ(m_server.QueuedCount(), 1u);
    release = true;
    EXPECT_EQ(m_server.DrainPending(handler), 1u);
    caller.join();
    EXPECT_EQ(stayed, R"(200 {"ok":true})");
    EXPECT_EQ(idsSeen["stays"].size(), 1u);
    EXPECT_EQ(abandoned.size(), 1u);
}

TEST(McpServerImmediate, TheWorkerAnswersWhatItCanAndTheRestQueuesForTheDrain)
{
    // "quick" is answered on the worker; "slow" is not; "odd" makes the answerer throw.
    std::atomic<int> asked{0};
    McpServer server;
    server.SetImmediateAnswer([&asked](const std::string& name, const Json& args,
                                       std::chrono::steady_clock::time_point) -> std::optional<Json> {
        ++asked;
        if (name == "odd") throw std::runtime_error("not for the worker");
        if (name != "quick") return std::nullopt;
        return Json{{"quick", name}, {"args", args}};
    });
    server.Start(0, kMcpToken);
    ASSERT_TRUE(server.IsRunning());
    const auto call = [&server](const std::string& body) {
        httplib::Client client("127.0.0.1", server.BoundPort());
        client.set_read_timeout(30, 0);
        httplib::Result result =
            client.Post("/tool", httplib::Headers{{"X-Vislanto-Token", kMcpToken}}, body, "application/json");
        return result ? std::to_string(result->status) + " " + result->body : std::string("no answer");
    };
    // No drain runs: the answer comes all the same, and nothing was queued.
    EXPECT_EQ(call(R"({"name":"quick","args":{"n":1}})"), R"(200 {"args":{"n":1},"quick":"quick"})");
    EXPECT_EQ(server.QueuedCount(), 0u);
    // The others wait in the queue until the drain answers them with the handler's answer.
    for (const std::string name : {"slow", "odd"}) {
        SCOPED_TRACE(name);
        std::string answer;
        std::thread caller([&] { answer = call(R"({"name":")" + name + "\"}"); });
        ASSERT_TRUE(WaitFor([&] { return server.QueuedCount() == 1; }));
        EXPECT_EQ(server.DrainPending(Echo), 1u);
        caller.join();
        EXPECT_EQ(answer, "200 " + Echo(name, Json::object()).dump());
    }
    EXPECT_EQ(asked.load(), 3);
    server.Stop();
}

// A call made right after another one's caller hung up (the bridge closes a cancelled call's
// connection, then sends the next call) is not answered on the worker from what it knows: the drain
// lets the gone call go first, so that what it began has ended, then answers the new one. Once no
// call waits to be let go, the worker answers again.
TEST(McpServerImmediate, ACallRightAfterAHangUpWaitsUntilTheGoneCallIsLetGo)
{
    std::vector<std::string> events;
    McpServer server;
    server.SetImmediateAnswer(
        [](const std::string& name, const Json&, std::chrono::steady_clock::time_point) -> std::optional<Json> {
            if (name != "status") return std::nullopt;
            return Json{{"from", "worker"}};
        });
    server.SetCallAbandoned([&events](uint64_t) { events.push_back("let go"); });
    server.Start(0, kMcpToken);
    ASSERT_TRUE(server.IsRunning());
    const int hangsUp = SendOnOwnSocket(server.BoundPort(), "waits");
    ASSERT_GE(hangsUp, 0);
    ASSERT_TRUE(WaitFor([&] { return server.QueuedCount() == 1; }));
    const McpServer::Handler handler = [&events](const std::string& name, const Json&) {
        events.push_back(name);
        return name == "waits" ? Json{{McpServer::kRetryKey, true}} : Json{{"from", "drain"}};
    };
    EXPECT_EQ(server.DrainPending(handler), 0u);
    ::shutdown(hangsUp, SHUT_RDWR);
    ::close(hangsUp);
    const auto call = [&server](const std::string& name) {
        httplib::Client client("127.0.0.1", server.BoundPort());
        client.set_read_timeout(30, 0);
        httplib::Result result = client.Post("/tool", httplib::Headers{{"X-Vislanto-Token", kMcpToken}},
                                             R"({"name":")" + name + "\"}", "application/json");
        return result ? result->body : std::string("no answer");
    };
    std::string answer;
    std::thread caller([&] { answer = call("status"); });
    // The new call queues behind the gone one instead of being answered on its worker.
    ASSERT_TRUE(WaitFor([&] { return server.QueuedCount() == 2; }));
    EXPECT_TRUE(server.SweepGoneCallers());
    EXPECT_EQ(server.DrainPending(handler), 1u);
    caller.join();
    EXPECT_EQ(answer, R"({"from":"drain"})");
    EXPECT_EQ(events, (std::vector<std::string>{"waits", "let go", "status"}));
    EXPECT_FALSE(server.SweepGoneCallers());
    EXPECT_EQ(call("status"), R"({"from":"worker"})");
    server.Stop();
}

namespace {

// The pages the system has had to find for the process on their first touch, so far.
long MinorFaults()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

}  // namespace

TEST(McpServerImmediate, CallsOnKeptAliveConnectionsTakeNoFreshMemoryFromTheSystem)
{
    // A call's body that took a mapping of its own cost two system calls under the process's
    // memory-map lock, and a fresh page the system had to find on its first touch: with a few
    // clients calling at once their calls waited on each other. The kernel's count of such first
    // touches tells: the calls, once the connections are warm, need almost none.
    McpServer server;
    server.SetImmediateAnswer(
        [](const std::string& name, const Json& args, std::chrono::steady_clock::time_point) -> std::optional<Json> {
            return Json{{"tool", name}, {"args", args}};
        });
    server.Start(0, kMcpToken);
    ASSERT_TRUE(server.IsRunning());
    constexpr int kClients = 4;
    constexpr int kCalls = 500;
    // Each client makes its calls on kept-alive connections of 50 calls, one request in one send.
    const auto calls = [port = server.BoundPort()](int count, std::atomic<int>& answered) {
        std::vector<std::thread> threads;
        for (int c = 0; c < kClients; ++c) {
            threads.emplace_back([port, count, &answered] {
                std::unique_ptr<vsl::testing::Client> client;
                for (int i = 0; i < count; ++i) {
                    if (i % 50 == 0) client = std::make_unique<vsl::testing::Client>(port);
                    const std::string body = Json{{"name", "get_status"}, {"args", {{"n", i}}}}.dump();
                    const bool sent = client->Send(
                        std::string("POST /tool HTTP/1.1\r\nHost: 127.0.0.1\r\n") + "X-Vislanto-Token: " + kMcpToken +
                        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                        "\r\n\r\n" + body);
                    if (sent && client->WaitFor(Json{{"args", {{"n", i}}}, {"tool", "get_status"}}.dump())) ++answered;
                }
            });
        }
        for (std::thread& thread : threads) thread.join();
    };
    std::atomic<int> warm{0};
    calls(50, warm);
    ASSERT_EQ(warm.load(), kClients * 50);
    std::atomic<int> answered{0};
    const long before = MinorFaults();
    calls(kCalls, answered);
    const long faults = MinorFaults() - before;
    EXPECT_EQ(answered.load(), kClients * kCalls);
    EXPECT_LT(faults, kClients * kCalls / 10) << faults << " first touches for " << kClients * kCalls << " calls";
    server.Stop();
}

TEST(McpServerPort, APortInUseLeavesTheServerStopped)
{
    McpServer first;
    first.Start(0, kMcpToken);
    ASSERT_TRUE(first.IsRunning());
    McpServer second;
    second.Start(first.BoundPort(), kMcpToken);
    EXPECT_FALSE(second.IsRunning());
    second.Stop();
}

// The log says "listening" only of a port the server holds, and names the port it bound: a reader
// of a failed run's log sees at once which server never listened.
TEST(McpServerPort, OnlyABoundPortIsLoggedAsListening)
{
    std::mutex mutex;
    std::vector<std::string> lines;
    vsl::core::Logger::SetCallback([&](vsl::core::LogLevel, const std::string& text) {
        const std::lock_guard<std::mutex> lock(mutex);
        lines.push_back(text);
    });
    const auto logged = [&] {
        const std::lock_guard<std::mutex> lock(mutex);
        return lines;
    };
    McpServer first;
    first.SetCatalogueProvider([] { return Json::array(); });
    first.Start(0, kMcpToken);
    ASSERT_TRUE(first.IsRunning());
    const int port = first.BoundPort();
    const std::string listening = "McpServer: listening on http://127.0.0.1:" + std::to_string(port);
    EXPECT_EQ(logged(), std::vector<std::string>{listening});

    McpServer second;
    second.Start(port, kMcpToken);
    EXPECT_FALSE(second.IsRunning());
    second.Stop();
    vsl::core::Logger::SetCallback({});
    EXPECT_EQ(logged(),
              (std::vector<std::string>{listening, "McpServer: failed to bind port " + std::to_string(port)}));
    // The port is still the first server's: a client is answered by it.
    httplib::Client client("127.0.0.1", port);
    const httplib::Result answer = client.Get("/tools", httplib::Headers{{"X-Vislanto-Token", kMcpToken}});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->body, "[]");
    first.Stop();
}

TEST(McpServerPort, StopRightAfterStartEndsTheServerEveryTime)
{
    // A stop that came before the serving thread began to accept used to leave it accepting forever.
    for (int round = 0; round < 50; ++round) {
        McpServer server;
        server.Start(0, kMcpToken);
        ASSERT_TRUE(server.IsRunning()) << round;
        server.Stop();
        EXPECT_FALSE(server.IsRunning()) << round;
    }
}
