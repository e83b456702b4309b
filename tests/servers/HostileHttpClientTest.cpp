// The MCP transport and the load/run API against hostile clients on real sockets: JSON nested far
// deeper than any call needs, bodies that never end in every framing, refusals that must come on
// the headers alone, and dozens of clients that send their headers a byte at a time, that read
// their answers a byte at a time, or that together send more bodies than the servers hold. After
// each, both servers still answer and the process is about as big as before.

#include "servers/http/HttpGuard.h"
#include "servers/http/LoopbackHttpServer.h"
#include "servers/http/McpServer.h"
#include "servers/http/VislantoHttpServer.h"
#include "tests/servers/GdbTestClient.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <sys/socket.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using vsl::core::LoopbackHttpServer;
using vsl::core::McpServer;
using vsl::core::VislantoHttpServer;
using vsl::testing::Client;
using vsl::testing::ResidentKiB;
using Json = nlohmann::json;

constexpr const char* kHostileToken = "5e4d3c2b1a09f8e7d6c5b4a392817061";

// The status code of the first answer in bytes ("HTTP/1.1 413 ..."), 0 when there is none.
int StatusOf(const std::string& bytes)
{
    if (bytes.rfind("HTTP/1.", 0) != 0 || bytes.size() < 12) return 0;
    return std::atoi(bytes.substr(9, 3).c_str());
}

std::string BodyOf(const std::string& bytes)
{
    const size_t end = bytes.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : bytes.substr(end + 4);
}

class HostileHttpClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_mcp.SetCatalogueProvider([] { return Json::array({Json{{"name", "get_status"}}}); });
        m_mcp.Start(0, kHostileToken);
        ASSERT_TRUE(m_mcp.IsRunning());
        m_api.SetToken(kHostileToken);
        m_api.Start();
        ASSERT_TRUE(m_api.IsRunning());
        m_drainer = std::thread([this] {
            while (m_draining) {
                m_mcp.DrainPending([this](const std::string& name, const Json& args) {
                    ++m_toolCalls;
                    if (name == "big_answer") return Json{{"data", std::string(args.value("bytes", size_t(0)), 'a')}};
                    return Json{{"tool", name}, {"argsBytes", args.dump().size()}};
                });
                std::this_thread::sleep_for(2ms);
            }
        });
    }
    void TearDown() override
    {
        m_draining = false;
        m_drainer.join();
        m_api.Stop();
        m_mcp.Stop();
    }

    int McpPort() const { return m_mcp.BoundPort(); }
    int ApiPort() const { return m_api.BoundPort(); }

    // A well-behaved tool call: its answer, or what went wrong.
    std::string ToolCall(const std::string& body) const
    {
        httplib::Client client("127.0.0.1", McpPort());
        client.set_read_timeout(20, 0);
        const httplib::Result result =
            client.Post("/tool", {{"X-Vislanto-Token", kHostileToken}}, body, "application/json");
        return result ? std::to_string(result->status) + " " + result->body
                      : "no answer: " + httplib::to_string(result.error());
    }
    // Both servers answer a plain request: the tool call is run, the status is read.
    void ExpectAnswering(const std::string& after)
    {
        EXPECT_EQ(ToolCall(R"({"name":"get_status"})"), R"(200 {"argsBytes":2,"tool":"get_status"})") << after;
        httplib::Client api("127.0.0.1", ApiPort());
        const httplib::Result status = api.Get("/api/status");
        ASSERT_TRUE(status) << after;
        EXPECT_EQ(status->status, 200) << after;
        EXPECT_TRUE(m_mcp.IsRunning() && m_api.IsRunning()) << after;
    }
    static std::string Head(const std::string& requestLine, const std::string& headers)
    {
        return requestLine + "\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
    }

    McpServer m_mcp;
    VislantoHttpServer m_api{0};
    std::atomic<bool> m_draining{true};
    std::atomic<int> m_toolCalls{0};
    std::thread m_drainer;
};

std::string Nested(size_t depth, char open, const std::string& inner, char close)
{
    std::string text;
    for (size_t i = 0; i < depth; ++i) text += open == '{' ? std::string("{\"a\":") : std::string(1, open);
    text += inner;
    text.append(depth, close);
    return text;
}

}  // namespace

TEST(JsonNestingDepth, CountsArraysAndObjectsOutsideStrings)
{
    const struct {
        const char* text;
        size_t depth;
    } cases[] = {
        {"", 0},
        {"17", 0},
        {"[]", 1},
        {R"({"a":[1,{"b":[]}]})", 4},
        {R"(["[[[[", "]]"])", 1},
        {R"(["\"[[[", "\\", [[]]])", 3},
        {R"("\\\"[")", 0},
        {"]]]][", 1},
        {"[[[", 3},
        // A quote in a comment (which the settings readers allow) hides nothing after the comment.
        {R"(/* " */ [[[)", 3},
        {"// \"\n[[", 2},
        {R"(["/*", [[]]])", 3},
    };
    for (const auto& c : cases) EXPECT_EQ(vsl::core::JsonNestingDepth(c.text), c.depth) << c.text;
}

TEST_F(HostileHttpClientTest, DeepJsonIsRefusedWith400BeforeAnyToolSeesIt)
{
    const std::string limit = "arrays and objects nested more than 64 deep";
    const std::string nul = "1}" + std::string(1, '\0') + "{\"name\":\"hidden\"";
    const struct {
        const char* name;
        std::string args;  // the value of "args"; the call itself adds one level
        int status;
        std::string reason;  // of a refusal
    } cases[] = {
        {"64 levels in all", Nested(63, '[', "1", ']'), 200, ""},
        {"65 levels", Nested(64, '[', "1", ']'), 400, limit},
        {"100,000 arrays", Nested(100000, '[', "", ']'), 400, limit},
        {"100,000 objects", Nested(100000, '{', "1", '}'), 400, limit},
        {"100,000 arrays never closed", std::string(100000, '['), 400, limit},
        {"brackets inside a string", "\"" + std::string(100000, '[') + "\"", 200, ""},
        // The parser would stop at the NUL and take the call before it.
        {"a NUL byte after a whole call", nul, 400, "a NUL byte at offset 30"},
        {"a number beyond a double", "1e99999", 400,
         "[json.exception.out_of_range.406] number overflow parsing '1e99999'"},
    };
    for (const auto& c : cases) {
        const int before = m_toolCalls;
        const std::string body = R"({"name":"get_status","args":)" + c.args + "}";
        const std::string answer = ToolCall(body);
        EXPECT_EQ(answer.substr(0, 3), std::to_string(c.status)) << c.name << ": " << answer.substr(0, 200);
        if (c.status == 400) {
            const std::string refusal = "400 " + Json{{"error", "invalid JSON: " + c.reason}}.dump();
            EXPECT_EQ(answer, refusal) << c.name;
            EXPECT_EQ(m_toolCalls, before) << c.name << " reached a tool";
        } else {
            EXPECT_EQ(m_toolCalls, before + 1) << c.name;
        }
        // The load/run API parses its bodies through the same gate.
        httplib::Client api("127.0.0.1", ApiPort());
        const httplib::Result run =
            api.Post("/api/run", {{"X-Vislanto-Token", kHostileToken}},
                     R"({"program":"/no/such/program","x":)" + c.args + "}", "application/json");
        ASSERT_TRUE(run) << c.name;
        if (c.status == 400) {
            EXPECT_EQ(run->status, 400) << c.name;
            EXPECT_EQ(run->body, R"({"error":"invalid JSON"})") << c.name;
        } else {
            EXPECT_EQ(run->status, 404) << c.name << ": " << run->body;
        }
        ExpectAnswering(c.name);
    }
    EXPECT_FALSE(m_api.PopPendingRun());
}

TEST_F(HostileHttpClientTest, BodiesOfEveryFramingStopAtTheCapWith413AndTheMemoryComesBack)
{
    const std::string data(64 * 1024, ' ');
    char size[16];
    std::snprintf(size, sizeof size, "%zx", data.size());
    const std::string chunk = std::string(size) + "\r\n" + data + "\r\n";
    const std::string mcpHead =
        std::string("X-Vislanto-Token: ") + kHostileToken + "\r\nContent-Type: application/json\r\n";
    const struct {
        const char* name;
        bool api;
        std::string head;
        std::string piece;  // sent over and over; empty: nothing after the headers
    } cases[] = {
        {"MCP, chunks that never end", false, Head("POST /tool HTTP/1.1", mcpHead + "Transfer-Encoding: chunked\r\n"),
         chunk},
        {"MCP, no length, never ends", false, Head("POST /tool HTTP/1.1", mcpHead), data},
        {"MCP, 9 MiB announced", false, Head("POST /tool HTTP/1.1", mcpHead + "Content-Length: 9437184\r\n"), ""},
        {"API run, chunks that never end", true,
         Head("POST /api/run HTTP/1.1", mcpHead + "Transfer-Encoding: chunked\r\n"), chunk},
        {"API load, no length, never ends", true, Head("POST /api/load HTTP/1.1", mcpHead), data},
        {"API run, HTTP/1.0 without a length", true, Head("POST /api/run HTTP/1.0", mcpHead), data},
    };
    const size_t before = ResidentKiB();
    for (const auto& c : cases) {
        Client client(c.api ? ApiPort() : McpPort());
        ASSERT_TRUE(client.Connected()) << c.name;
        ASSERT_TRUE(client.Send(c.head)) << c.name;
        // 64 MiB would be sent if nothing stopped it.
        const size_t sent = c.piece.empty() ? 0 : client.SendUntilAnswered(c.piece, 64u << 20);
        EXPECT_TRUE(client.WaitForClose(20s)) << c.name << ": still open after " << sent << " bytes";
        EXPECT_EQ(StatusOf(client.Seen()), 413) << c.name << ", saw: " << client.Seen().substr(0, 200);
        EXPECT_EQ(BodyOf(client.Seen()), R"({"error":"request body too large"})") << c.name;
        EXPECT_LT(sent, size_t(48) << 20) << c.name << ": the server read on";
        ExpectAnswering(c.name);
    }
    // curl, streaming from /dev/zero with chunks until the server answers.
    const std::string curl =
        "curl -sS -o /dev/null -w '%{http_code}' -T - -X POST -H 'X-Vislanto-Token: " + std::string(kHostileToken) +
        "' -H 'Content-Type: application/json' http://127.0.0.1:" + std::to_string(McpPort()) +
        "/tool < /dev/zero 2>&1";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(curl.c_str(), "r"), ::pclose);
    ASSERT_TRUE(pipe);
    std::string said;
    for (char area[256]; std::fgets(area, sizeof area, pipe.get());) said += area;
    EXPECT_NE(said.find("413"), std::string::npos) << "curl: " << said;
    ExpectAnswering("curl");
    EXPECT_FALSE(m_api.PopPendingLoad());
    EXPECT_FALSE(m_api.PopPendingRun());
    const size_t after = ResidentKiB();
    EXPECT_LT(after, before + 10 * 1024) << "resident " << before << " KiB before, " << after << " KiB after";
}

TEST_F(HostileHttpClientTest, RefusalsComeOnTheHeadersAloneBeforeAnyBodyIsSent)
{
    const std::string token = std::string("X-Vislanto-Token: ") + kHostileToken + "\r\n";
    const std::string json = "Content-Type: application/json\r\n";
    const struct {
        const char* name;
        bool api;
        std::string head;  // without the framing header
        int status;
        std::string body;
    } cases[] = {
        {"MCP without the token", false, "POST /tool HTTP/1.1\r\nHost: 127.0.0.1\r\n" + json, 401,
         R"({"error":"unauthorized"})"},
        {"MCP with a wrong token", false, "POST /tool HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Vislanto-Token: x\r\n" + json,
         401, R"({"error":"unauthorized"})"},
        {"MCP, a page's re-pointed host", false, "POST /tool HTTP/1.1\r\nHost: evil.example\r\n" + token + json, 403,
         R"({"error":"host not allowed"})"},
        {"MCP, a foreign origin", false,
         "POST /tool HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: https://evil.example\r\n" + token + json, 403,
         R"({"error":"origin not allowed"})"},
        {"API run without the token", true, "POST /api/run HTTP/1.1\r\nHost: 127.0.0.1\r\n" + json, 401,
         R"({"error":"unauthorized"})"},
        {"API run from a page", true,
         "POST /api/run HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: https://demozoo.org\r\n" + token + json, 403,
         R"({"error":"browser origins are not allowed"})"},
        {"API load from a foreign page", true,
         "POST /api/load HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: https://evil.example\r\n" + token + json, 403,
         R"({"error":"origin not allowed"})"},
        {"API run as plain text", true,
         "POST /api/run HTTP/1.1\r\nHost: 127.0.0.1\r\n" + token + "Content-Type: text/plain\r\n", 415,
         R"({"error":"Content-Type must be application/json"})"},
    };
    for (const auto& c : cases) {
        for (const char* framing : {"Transfer-Encoding: chunked\r\n", "Content-Length: 4096\r\n", ""}) {
            const std::string what = std::string(c.name) + ", " + (*framing ? framing : "no length");
            Client client(c.api ? ApiPort() : McpPort());
            ASSERT_TRUE(client.Send(c.head + framing + "\r\n")) << what;
            // Not one byte of the body goes out: the answer must come from the headers.
            EXPECT_TRUE(client.WaitForClose(10s)) << what << ", saw: " << client.Seen();
            EXPECT_EQ(StatusOf(client.Seen()), c.status) << what << ", saw: " << client.Seen();
            EXPECT_EQ(BodyOf(client.Seen()), c.body) << what;
        }
    }
    EXPECT_EQ(m_toolCalls, 0);
    EXPECT_FALSE(m_api.PopPendingLoad());
    EXPECT_FALSE(m_api.PopPendingRun());
    ExpectAnswering("the refusals");
}

TEST_F(HostileHttpClientTest, FortySlowClientsHoldNoWorkerAndAreDroppedAtTheHeaderDeadline)
{
    const size_t before = ResidentKiB();
    // Forty clients on the MCP port and four on the API's send their headers a byte a second; one
    // more on each sends nothing at all.
    const std::string dribble = std::string("POST /tool HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Vislanto-Token: ") +
                                kHostileToken + "\r\nX-Padding: " + std::string(200, 'p');
    std::vector<std::unique_ptr<Client>> slow;
    for (int i = 0; i < 46; ++i) {
        slow.push_back(std::make_unique<Client>(i < 41 ? McpPort() : ApiPort()));
        ASSERT_TRUE(slow.back()->Connected()) << "slow client " << i;
    }
    std::atomic<bool> sending{true};
    std::thread pacer([&] {
        for (size_t at = 0; sending && at < dribble.size(); ++at) {
            for (size_t i = 0; i < slow.size(); ++i)
                if (i != 40 && i != 45) slow[i]->Send(dribble.substr(at, 1));
            for (int tick = 0; tick < 10 && sending; ++tick) std::this_thread::sleep_for(100ms);
        }
    });
    // A client with more header bytes than any request needs is refused at once.
    Client bloated(McpPort());
    bloated.Send("GET /tools HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: " + std::string(100 * 1024, 'x') + "\r\n\r\n");

    // While every slow client is still connected and unanswered, a well-behaved call is answered.
    ExpectAnswering("forty slow clients");
    for (size_t i = 0; i < slow.size(); ++i) {
        EXPECT_EQ(slow[i]->Drain(1ms), "") << "slow client " << i << " was answered before its deadline";
        EXPECT_FALSE(slow[i]->Closed()) << "slow client " << i << " was dropped before its deadline";
    }
    EXPECT_TRUE(bloated.WaitForClose()) << bloated.Seen().substr(0, 200);
    EXPECT_EQ(StatusOf(bloated.Seen()), 431) << bloated.Seen().substr(0, 200);
    EXPECT_EQ(BodyOf(bloated.Seen()), R"({"error":"request headers too large"})");

    // Then each is answered 408 and dropped once its headers are overdue.
    const int deadline = LoopbackHttpServer::kHeaderSeconds;
    for (size_t i = 0; i < slow.size(); ++i) {
        EXPECT_TRUE(slow[i]->WaitForClose(std::chrono::seconds(3 * deadline))) << "slow client " << i;
        EXPECT_EQ(StatusOf(slow[i]->Seen()), 408) << "slow client " << i << ", saw: " << slow[i]->Seen();
        EXPECT_EQ(BodyOf(slow[i]->Seen()), R"({"error":"request not received in time"})") << "slow client " << i;
    }
    sending = false;
    pacer.join();
    EXPECT_EQ(m_toolCalls, 1);
    ExpectAnswering("the slow clients were dropped");
    const size_t after = ResidentKiB();
    EXPECT_LT(after, before + 10 * 1024) << "resident " << before << " KiB before, " << after << " KiB after";
}

TEST_F(HostileHttpClientTest, AnIdleKeptAliveConnectionIsClosedAndAnActiveOneServesManyRequests)
{
    Client client(McpPort());
    const std::string get = Head("GET /tools HTTP/1.1", std::string("X-Vislanto-Token: ") + kHostileToken + "\r\n");
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(client.Send(get)) << round;
        EXPECT_TRUE(client.WaitFor(R"([{"name":"get_status"}])")) << round << ", saw: " << client.Seen();
    }
    EXPECT_TRUE(client.WaitForClose(std::chrono::seconds(3 * vsl::core::kKeepAliveSeconds)));
    ExpectAnswering("an idle connection");
}

namespace {

// A socket that takes what the server sends at a pace of its own; a small receive buffer keeps the
// system from taking much on its behalf.
class SlowReader {
public:
    explicit SlowReader(int port)
    {
        m_socket = ::socket(AF_INET, SOCK_STREAM, 0);
        const int small = 16 * 1024;
        ::setsockopt(m_socket, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(uint16_t(port));
        m_connected = ::connect(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~SlowReader() { ::close(m_socket); }
    bool Connected() const { return m_connected; }
    bool Send(const std::string& bytes) const
    {
        return ::send(m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    // Reads at most `piece` bytes each `pause` until the server ends the connection (true) or the
    // time is up (false).
    bool ReadUntilEnded(size_t piece, std::chrono::milliseconds pause, std::chrono::seconds time)
    {
        const auto end = std::chrono::steady_clock::now() + time;
        std::vector<char> area(piece);
        while (std::chrono::steady_clock::now() < end) {
            // A reset is seen at once, before what the system still holds for the reader is read.
            pollfd ready{m_socket, POLLIN, 0};
            if (::poll(&ready, 1, int(pause.count())) > 0) {
                if (ready.revents & (POLLERR | POLLHUP)) return true;
                const ssize_t got = ::recv(m_socket, area.data(), area.size(), 0);
                if (got <= 0) return true;
                m_received += size_t(got);
            }
            std::this_thread::sleep_for(pause);
        }
        return false;
    }
    // Takes nothing for `stall`, then `burst` bytes at once, again and again, until the server ends
    // the connection (true) or the time is up (false).
    bool ReadInBursts(std::chrono::milliseconds stall, size_t burst, std::chrono::seconds time)
    {
        const auto end = std::chrono::steady_clock::now() + time;
        std::vector<char> area(64 * 1024);
        while (std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(stall);
            for (size_t taken = 0; taken < burst;) {
                pollfd ready{m_socket, POLLIN, 0};
                if (::poll(&ready, 1, 1000) <= 0) break;
                if (ready.revents & (POLLERR | POLLHUP)) return true;
                const ssize_t got = ::recv(m_socket, area.data(), std::min(area.size(), burst - taken), 0);
                if (got <= 0) return true;
                taken += size_t(got);
                m_received += size_t(got);
            }
        }
        return false;
    }
    // Reads one whole answer at that pace; its status, or 0 when the connection ended first.
    // Takes one whole answer as fast as it comes (no pause between reads: a patient client is slow to
    // ask, not to read) and returns its status; 0 when the connection ends first or `time` passes.
    int ReadAnswer(std::chrono::seconds time)
    {
        const auto end = std::chrono::steady_clock::now() + time;
        std::vector<char> area(size_t(1) << 20);
        size_t whole = 0;
        while (std::chrono::steady_clock::now() < end) {
            const size_t head = m_answer.find("\r\n\r\n");
            if (whole == 0 && head != std::string::npos) {
                const size_t length = m_answer.find("Content-Length: ");
                if (length == std::string::npos || length > head) return 0;
                whole = head + 4 + std::stoul(m_answer.substr(length + 16));
            }
            if (whole != 0 && m_answer.size() >= whole) {
                const int status = StatusOf(m_answer);
                m_answer.erase(0, whole);
                return status;
            }
            pollfd ready{m_socket, POLLIN, 0};
            if (::poll(&ready, 1, 100) > 0) {
                const ssize_t got = ::recv(m_socket, area.data(), area.size(), 0);
                if (got <= 0) return 0;
                m_received += size_t(got);
                m_answer.append(area.data(), size_t(got));
            }
        }
        return 0;
    }
    size_t Received() const { return m_received; }

private:
    int m_socket = -1;
    bool m_connected = false;
    size_t m_received = 0;
    std::string m_answer;
};

std::string ToolRequest(const std::string& body)
{
    return std::string("POST /tool HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Vislanto-Token: ") + kHostileToken +
           "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace

TEST_F(HostileHttpClientTest, AClientThatReadsSlowlyIsResetOnceItsAnswersWaitedTheirTime)
{
    const auto limit = std::chrono::seconds(LoopbackHttpServer::kAnswerSeconds);
    const struct {
        const char* name;
        int requests;  // sent at once, one after the other on the connection
        size_t answerBytes;
        size_t piece;  // read each 10 ms
        size_t burst;  // instead: read at once after each pause
    } cases[] = {
        // Taking a byte at a time, far behind what the system can hold for it.
        {"a byte at a time", 1, 24u << 20, 1, 0},
        // Every answer is taken in a second or two, so no single write waits long; the answers
        // together would take more than a minute.
        {"answer after answer, each slowly", 60, 1u << 20, 8 * 1024, 0},
        // Nothing is taken for a while, then a whole answer at once: each wait is shorter than a
        // piece may wait, and the server's sends wait as long as the client does.
        {"answer after answer, each after a pause", 20, 16u << 20, 0, 16u << 20},
    };
    for (const auto& c : cases) {
        const int before = m_toolCalls;
        SlowReader reader(McpPort());
        ASSERT_TRUE(reader.Connected()) << c.name;
        std::string requests;
        const std::string call = ToolRequest(Json{{"name", "big_answer"}, {"args", {{"bytes", c.answerBytes}}}}.dump());
        for (int i = 0; i < c.requests; ++i) requests += call;
        ASSERT_TRUE(reader.Send(requests)) << c.name;
        const auto start = std::chrono::steady_clock::now();
        const auto pause = std::chrono::milliseconds(vsl::core::kReadWriteTimeoutSeconds * 1000 / 2);
        EXPECT_TRUE(c.burst != 0 ? reader.ReadInBursts(pause, c.burst, limit + 20s)
                                 : reader.ReadUntilEnded(c.piece, 10ms, limit + 20s))
            << c.name << ": still sending after " << reader.Received() << " bytes";
        const auto took = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
        EXPECT_LT(reader.Received(), c.requests * c.answerBytes) << c.name;
        EXPECT_GE(m_toolCalls, before + 1) << c.name;
        EXPECT_LE(took, limit + 20s) << c.name;
        ExpectAnswering(c.name);
    }
    // A client that asks for each answer once it has taken the last keeps its connection however
    // long the answers wait for it together: each answer, far larger than what the system holds
    // for the connection, waits for the client a while before it is taken, and each such wait is
    // shorter than one piece may wait, but together they pass the limit.
    SlowReader patient(McpPort());
    ASSERT_TRUE(patient.Connected());
    const std::string call = ToolRequest(Json{{"name", "big_answer"}, {"args", {{"bytes", 16u << 20}}}}.dump());
    const auto stall = std::chrono::milliseconds(vsl::core::kReadWriteTimeoutSeconds * 1000 / 2);
    const int rounds = int(limit / stall) + 2;
    for (int answers = 0; answers < rounds; ++answers) {
        ASSERT_TRUE(patient.Send(call)) << "after " << answers << " answers";
        std::this_thread::sleep_for(stall);
        ASSERT_EQ(patient.ReadAnswer(60s), 200) << "after " << answers << " answers";
    }
}

TEST_F(HostileHttpClientTest, TheBodiesOfAllConnectionsTogetherStopAtTheirCapWith503)
{
    const size_t body = vsl::core::kMaxRequestBodyBytes;
    const size_t held = LoopbackHttpServer::kMaxHeldBodyBytes / body;  // bodies that fit at once
    const std::string head =
        std::string("POST /tool HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Vislanto-Token: ") + kHostileToken +
        "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body) + "\r\n\r\n";
    const std::string allButLast(body - 1, ' ');
    const size_t before = ResidentKiB();
    // Twelve clients each send a whole body but its last byte, and wait; without a cap on all of
    // them together the server would hold 96 MiB.
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < 12; ++i) {
        clients.push_back(std::make_unique<Client>(McpPort()));
        ASSERT_TRUE(clients.back()->Send(head)) << i;
        clients.back()->Send(allButLast);
    }
    // The system may have taken a whole body before the server read it and answered.
    size_t refused = 0;
    for (size_t i = 0; i < clients.size(); ++i) {
        Client& client = *clients[i];
        if (!client.WaitForClose(3s)) {
            EXPECT_EQ(client.Seen(), "") << i;
            continue;
        }
        EXPECT_EQ(StatusOf(client.Seen()), 503) << i << ", saw: " << client.Seen().substr(0, 200);
        EXPECT_EQ(BodyOf(client.Seen()), (Json{{"error", LoopbackHttpServer::kBusySentence}}.dump())) << i;
        ++refused;
    }
    EXPECT_GE(refused, clients.size() - held);
    const size_t during = ResidentKiB();
    EXPECT_LT(during, before + (held * body) / 1024 + 16 * 1024)
        << "resident " << before << " KiB before, " << during << " KiB with every body sent";
    // Once the clients leave, their share is free again: a call is answered.
    clients.clear();
    const auto end = std::chrono::steady_clock::now() + 30s;
    std::string answer;
    while (std::chrono::steady_clock::now() < end &&
           (answer = ToolCall(R"({"name":"get_status"})")).rfind("503", 0) == 0)
        std::this_thread::sleep_for(50ms);
    EXPECT_EQ(answer, R"(200 {"argsBytes":2,"tool":"get_status"})");
    ExpectAnswering("the bodies were refused");
    EXPECT_EQ(m_toolCalls, 2);
}

TEST_F(HostileHttpClientTest, OnlyARequestWithTheTokenIsInvitedToSendItsBody)
{
    // curl sends the body only after the server's 100 Continue (or a final answer), and says so.
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / "vsl-expect-continue";
    std::filesystem::create_directories(folder);
    const std::filesystem::path mcpBody = folder / "call.json", apiBody = folder / "run.json";
    const std::string padding(60 * 1024, 'p');
    std::ofstream(mcpBody) << Json{{"name", "get_status"}, {"args", {{"pad", padding}}}}.dump();
    std::ofstream(apiBody) << Json{{"program", "/no/such/program"}, {"pad", padding}}.dump();
    const struct {
        const char* name;
        bool api;
        const char* token;
        int status;
        bool invited;
    } cases[] = {
        {"MCP, no token", false, "", 401, false},
        {"MCP, a wrong token", false, "x", 401, false},
        {"MCP, the token", false, kHostileToken, 200, true},
        {"API run, a wrong token", true, "x", 401, false},
        {"API run, the token", true, kHostileToken, 404, true},
    };
    for (const auto& c : cases) {
        const int port = c.api ? ApiPort() : McpPort();
        const std::string command =
            std::string(
                "curl -sS -v --expect100-timeout 30 -o /dev/null -w 'status=%{http_code} sent=%{size_upload}\\n' "
                "-H 'Expect: 100-continue' -H 'Content-Type: application/json' -H 'X-Vislanto-Token: ") +
            c.token + "' --data-binary @" + (c.api ? apiBody : mcpBody).string() +
            " http://127.0.0.1:" + std::to_string(port) + (c.api ? "/api/run" : "/tool") + " 2>&1";
        std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
        ASSERT_TRUE(pipe) << c.name;
        std::string said;
        for (char area[512]; std::fgets(area, sizeof area, pipe.get());) said += area;
        const bool invited = said.find("< HTTP/1.1 100 Continue") != std::string::npos;
        EXPECT_EQ(invited, c.invited) << c.name << ":\n" << said;
        EXPECT_NE(said.find("status=" + std::to_string(c.status)), std::string::npos) << c.name << ":\n" << said;
        if (!c.invited) {
            EXPECT_NE(said.find(" sent=0\n"), std::string::npos) << c.name << ":\n" << said;
        }
    }
    EXPECT_EQ(m_toolCalls, 1);
    EXPECT_FALSE(m_api.PopPendingRun());
    ExpectAnswering("curl's invitations");
    std::filesystem::remove_all(folder);
}
