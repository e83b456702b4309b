// The release check against a fake release feed on this computer (a real socket on 127.0.0.1 that
// answers one request with a chosen reply), and the version rules.

#include "core/update/UpdateChecker.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using vsl::core::UpdateChecker;

namespace {

// Serves one HTTP request with the given status and body; remembers the request it read.
class FakeFeed {
public:
    // Everything is set up before the thread starts: the socket already listens and the port is
    // known, so Url() can be used as soon as the constructor returns, and an early request waits
    // in the queue.
    FakeFeed(int status, std::string body)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        // Loopback only. sin_port stays 0, so the system picks a free port, which getsockname
        // reads back below.
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listen, 1);
        socklen_t length = sizeof address;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_server = std::thread([this, status, body = std::move(body)] {
            const int client = ::accept(m_listen, nullptr, nullptr);
            // accept fails when the destructor shuts the listening socket down before any client
            // came; the thread then ends without a reply.
            if (client < 0) return;
            char buffer[4096];
            // A request can arrive in several pieces, so reading goes on until the blank line that
            // ends the headers. A GET has no body after it.
            while (m_request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
                if (n <= 0) break;
                m_request.append(buffer, static_cast<size_t>(n));
            }
            // Content-Length and Connection: close tell the client where the answer ends.
            // MSG_NOSIGNAL below keeps a client that has already left from ending the test program
            // with SIGPIPE.
            const std::string reply =
                "HTTP/1.1 " + std::to_string(status) +
                " X\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\nConnection: close\r\n\r\n" + body;
            ::send(client, reply.data(), reply.size(), MSG_NOSIGNAL);
            ::close(client);
        });
    }
    ~FakeFeed()
    {
        ::shutdown(m_listen, SHUT_RDWR);
        // The shutdown above wakes a thread still waiting in accept; without it this join would
        // hang if no request ever came. The socket is closed only afterwards, when the thread no
        // longer uses its number.
        if (m_server.joinable()) m_server.join();
        ::close(m_listen);
    }
    std::string Url() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/repos/x/y/releases/latest"; }
    // The server thread appends to this text until it sends its reply, so read it only after the
    // checker has finished.
    const std::string& Request() const { return m_request; }

private:
    int m_listen = -1;
    int m_port = 0;
    std::thread m_server;
    std::string m_request;
};

// Waits while the state is Checking, so it relies on Start having left Idle by the time it
// returns. After 30 seconds it hands back the unfinished result, and the caller's comparison of
// the state then fails.
UpdateChecker::Result Finished(const UpdateChecker& checker)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    UpdateChecker::Result result = checker.GetResult();
    while (result.state == UpdateChecker::Checking && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        result = checker.GetResult();
    }
    return result;
}

}  // namespace

TEST(UpdateCheckerTest, TheFeedsAnswerDecidesUpToDateNewerOrFailed)
{
    struct Case {
        int status;
        std::string body;
        UpdateChecker::State state;
        const char* version;
        const char* page;
        const char* error;
    };
    // The running version is 0.9.3 in each row. 0.10.0 is newer because 10 is greater than 9,
    // though it would sort lower as text; the older 0.9.2 counts as up to date. An answer without
    // html_url falls back to the page given to Start.
    const Case cases[] = {
        {200, R"({"tag_name":"v0.9.3","html_url":"https://example.org/r/0.9.3"})", UpdateChecker::UpToDate, "0.9.3",
         "https://example.org/r/0.9.3", ""},
        {200, R"({"tag_name":"v0.10.0","html_url":"https://example.org/r/0.10.0"})", UpdateChecker::UpdateAvailable,
         "0.10.0", "https://example.org/r/0.10.0", ""},
        {200, R"({"tag_name":"0.9.2"})", UpdateChecker::UpToDate, "0.9.2", "https://example.org/releases", ""},
        {200, R"({"tag_name":"nightly"})", UpdateChecker::Failed, "", "", "the latest release has no version tag"},
        {200, "[1,2]", UpdateChecker::Failed, "", "", "GitHub's answer was not JSON"},
        {404, R"({"message":"Not Found"})", UpdateChecker::Failed, "", "", "GitHub answered HTTP 404"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // A feed answers a single request, so each row needs its own.
        FakeFeed feed(c.status, c.body);
        UpdateChecker checker;
        EXPECT_EQ(checker.GetResult().state, UpdateChecker::Idle);
        checker.Start("0.9.3", feed.Url(), "https://example.org/releases");
        const UpdateChecker::Result result = Finished(checker);
        EXPECT_EQ(result.state, c.state);
        EXPECT_EQ(result.latestVersion, c.version);
        EXPECT_EQ(result.releaseUrl, c.page);
        EXPECT_EQ(result.error, c.error);
        EXPECT_NE(feed.Request().find("GET /repos/x/y/releases/latest"), std::string::npos) << feed.Request();
        EXPECT_NE(feed.Request().find("User-Agent: Vislanto/0.9.3"), std::string::npos) << feed.Request();
        EXPECT_NE(feed.Request().find("Accept: application/vnd.github+json"), std::string::npos);
    }
}

TEST(UpdateCheckerTest, NoAddressOrNoServerFailsWithASentence)
{
    // One checker serves all three failures, so each Start has to replace the result of the one
    // before.
    UpdateChecker checker;
    checker.Start("0.9.3", "");
    UpdateChecker::Result result = Finished(checker);
    EXPECT_EQ(result.state, UpdateChecker::Failed);
    EXPECT_NE(result.error.find("no release feed address"), std::string::npos);

    // A port nobody listens on: the transfer's own error text.
    int port = 0;
    {
        FakeFeed unused(200, "{}");
        // stoi stops at the slash after the digits, so "40000/repos/x/y" would give 40000.
        port = std::stoi(unused.Url().substr(std::strlen("http://127.0.0.1:")));
        // Let its one request come and go so the port closes.
        UpdateChecker first;
        first.Start("0.9.3", unused.Url());
        // Waits for the request to be answered; the feed's destructor at the end of this block
        // then closes the port.
        Finished(first);
    }
    checker.Start("0.9.3", "http://127.0.0.1:" + std::to_string(port) + "/");
    result = Finished(checker);
    EXPECT_EQ(result.state, UpdateChecker::Failed);
    // The wording comes from the transfer, so only its presence is checked.
    EXPECT_FALSE(result.error.empty());
    EXPECT_TRUE(result.latestVersion.empty());
    // Only web addresses are fetched.
    checker.Start("0.9.3", "file:///etc/passwd");
    result = Finished(checker);
    EXPECT_EQ(result.state, UpdateChecker::Failed);
}

TEST(UpdateCheckerTest, VersionsCompareNumberByNumber)
{
    struct Case {
        const char* a;
        const char* b;
        int order;
    };
    // The order is 1 when the first version is newer, -1 when it is older and 0 when they are
    // equal. Missing parts count as 0, and whatever follows the numbers is ignored, so
    // "1.0-beta.1" equals "1.0". Parts too big for 32 bits stay at the largest value: 4294967296
    // equals 4294967295, where wrapping round would have made it 0.
    const Case cases[] = {
        {"0.10.0", "0.9.3", 1},
        {"0.9.3", "0.9.3", 0},
        {"v0.9.3", "0.9.3", 0},
        {"0.9", "0.9.0", 0},
        {"1.0-beta.1", "1.0", 0},
        {"1.0+build7", "1.0.1", -1},
        {"V2", "1.99", 1},
        {"0.9.3", "0.9.4", -1},
        // Parts: "1.2." is 1, 2, 0; "1.2x" is 1, 2; "x1" and "v" have none; "1..2" is 1, 0, 2.
        {"1.2.", "1.2.0", 0},
        {"1.2x", "1.2", 0},
        {"x1", "0", 0},
        {"x1", "1", -1},
        {"v", "0", 0},
        {"1..2", "1.0.2", 0},
        {"1.10", "1.9", 1},
        {"1.2", "1.2.0", 0},
        {"2.1+build7", "2.1", 0},
        {"v0.9.3.0", "0.9.3", 0},
        {"v1.0.0-beta.1", "0.9.3", 1},
        // A part past 32 bits does not wrap round to a small number.
        {"4294967296", "4294967295", 0},
        {"99999999999", "5", 1},
    };
    for (const Case& c : cases) EXPECT_EQ(UpdateChecker::CompareVersions(c.a, c.b), c.order) << c.a << " " << c.b;
    UpdateChecker::LatestRelease release{"keep", "keep"};
    std::string error;
    // A "v" with no number behind it is not a version, so the tag is refused.
    EXPECT_FALSE(UpdateChecker::ParseLatestRelease(R"({"tag_name":"v"})", release, error));
    EXPECT_EQ(release.version, "keep") << "a failure leaves the release untouched";
    EXPECT_TRUE(UpdateChecker::ParseLatestRelease(R"({"tag_name":"V1.2.3-rc1"})", release, error));
    // The leading V is removed but the ending stays, although CompareVersions would ignore it.
    EXPECT_EQ(release.version, "1.2.3-rc1");
}
