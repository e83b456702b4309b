// The walks' own helpers that need no window: the cells of a line the program writes for checking,
// the HTTP API port a walk's program is given, and the free ports walks hand their programs.

#include "tests/app/WalkFixture.h"
#include "tests/app/LoopbackPort.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace walk_fixture_test {
namespace {

using vsl::test::WalkFixture;

// A line as read from the file, with its end or without: the last cell never holds the line's end.
TEST(WalkFixtureTest, TheCellsOfALineLeaveItsEndOut)
{
    struct Case {
        std::string line;
        std::vector<std::string> cells;
    };
    const Case cases[] = {
        {"pointer\t10\t20\t1\t3\n", {"pointer", "10", "20", "1", "3"}},
        {"pointer\t10\t20\t1\t3\r\n", {"pointer", "10", "20", "1", "3"}},
        {"pointer\tnone\t0\t0\tnone", {"pointer", "none", "0", "0", "none"}},
        {"keys\t12\t\n", {"keys", "12", ""}},
        {"alone\n", {"alone"}},
        {"\n", {""}},
        {"", {""}},
    };
    for (const Case& c : cases) EXPECT_EQ(WalkFixture::Cells(c.line), c.cells) << c.line;
}

// Arguments that name no HTTP API port get one nobody listens on, a different one each time the
// port is taken; arguments that name one keep it.
TEST(WalkFixtureTest, AProgramStartedWithoutAnHttpPortGetsAFreeOneOfItsOwn)
{
    int port = -1;
    const std::vector<std::string> given = WalkFixture::WithOwnHttpPort({"vislanto", "--mute"}, &port);
    ASSERT_EQ(given.size(), 4u);
    EXPECT_EQ(given[2], "--http-port");
    EXPECT_EQ(given[3], std::to_string(port));
    EXPECT_GT(port, 0);
    EXPECT_NE(port, 7474);

    const std::vector<std::string> own = {"vislanto", "--http-port", "7000", "--mute"};
    EXPECT_EQ(WalkFixture::WithOwnHttpPort(own, &port), own);
    EXPECT_EQ(port, 0);
}

// A failure's message leads with what says how the program's start went, however long its log: the
// servers' lines, the main loop's start and the errors, in the log's order, the errors capped.
TEST(WalkFixtureTest, TheStartLinesOfALongLogAreItsServersLinesAndErrors)
{
    std::string log = "[01:00:00] [INFO]  Startup: Detected DPI scale: 1.00\n"
                      "[01:00:00] [INFO]  VislantoHttpServer: listening on localhost:25001\n"
                      "[01:00:00] [ERROR] McpServer: failed to bind port 25002\n"
                      "[01:00:01] [INFO]  GdbServer: listening on 127.0.0.1:25003\n"
                      "[01:00:02] [INFO]  Startup: Starting main loop...\n";
    for (int line = 0; line < 5000; ++line) log += "[01:00:03] [INFO]  Debugger: a line of the run\n";
    for (int line = 0; line < 40; ++line) log += "[01:00:04] [ERROR] Emulator: the same error again\n";
    const std::string lines = WalkFixture::StartLines(log);
    EXPECT_EQ(lines.rfind("[01:00:00] [INFO]  VislantoHttpServer: listening on localhost:25001\n"
                          "[01:00:00] [ERROR] McpServer: failed to bind port 25002\n"
                          "[01:00:01] [INFO]  GdbServer: listening on 127.0.0.1:25003\n"
                          "[01:00:02] [INFO]  Startup: Starting main loop...\n"
                          "[01:00:04] [ERROR] Emulator: the same error again\n",
                          0),
              0u)
        << lines;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 24) << lines;
    EXPECT_EQ(lines.find("Debugger"), std::string::npos) << lines;
    EXPECT_EQ(WalkFixture::StartLines("[INFO]  Startup: nothing of note\n"), "");
}

// Ports handed to two processes at once never meet, a listener binds each, and no outgoing
// connection is given one as its own end while the program that is to listen on it starts.
TEST(WalkFixtureTest, AFreePortIsHeldForItsProcessAndOutsideTheRangeClientsAreGiven)
{
    constexpr int kEach = 40;
    int pipeFds[2], donePipe[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    ASSERT_EQ(::pipe(donePipe), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        ::close(donePipe[1]);
        for (int i = 0; i < kEach; ++i) {
            const int port = vsl::test::FreeLoopbackPort();
            if (::write(pipeFds[1], &port, sizeof port) != sizeof port) ::_exit(1);
        }
        // Held until the parent has taken its own (its end closes).
        char done = 0;
        if (::read(donePipe[0], &done, 1) < 0) ::_exit(1);
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    ::close(donePipe[0]);
    std::set<int> childs;
    for (int i = 0; i < kEach; ++i) {
        int port = 0;
        ASSERT_EQ(::read(pipeFds[0], &port, sizeof port), ssize_t(sizeof port));
        childs.insert(port);
    }
    std::set<int> ours;
    for (int i = 0; i < kEach; ++i) ours.insert(vsl::test::FreeLoopbackPort());
    ::close(pipeFds[0]);
    ::close(donePipe[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    ASSERT_EQ(childs.size(), size_t(kEach));
    ASSERT_EQ(ours.size(), size_t(kEach));
    const int firstEphemeral = vsl::test::FirstEphemeralPort();
    for (const int port : ours) {
        EXPECT_EQ(childs.count(port), 0u) << port;
        EXPECT_GT(port, 0);
        if (firstEphemeral > 2024) {
            EXPECT_LT(port, firstEphemeral);
        }
        EXPECT_TRUE(vsl::test::LoopbackPortIsFree(port)) << port;
    }

    // Clients' connections to a listener take their own ends from the kernel's range: never one of
    // ours.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    ASSERT_EQ(::listen(listener, 256), 0);
    for (int i = 0; i < 200; ++i) {
        const int client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_EQ(::connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        sockaddr_in own{};
        socklen_t ownLength = sizeof own;
        ASSERT_EQ(::getsockname(client, reinterpret_cast<sockaddr*>(&own), &ownLength), 0);
        EXPECT_EQ(ours.count(ntohs(own.sin_port)) + childs.count(ntohs(own.sin_port)), 0u) << ntohs(own.sin_port);
        const int accepted = ::accept(listener, nullptr, nullptr);
        // The server's end closes first, so the clients' ends leave no waiting sockets behind.
        ::close(accepted);
        ::close(client);
    }
    ::close(listener);
}

}  // namespace
}  // namespace walk_fixture_test
