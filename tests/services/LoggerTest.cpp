#include "app/services/Logger.h"

#include <gtest/gtest.h>

#include <pty.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>

#include <string>
#include <thread>
#include <vector>

using vsl::core::Logger;
using vsl::core::LogLevel;

TEST(Logger, PlainLinesCarryNoEscapesAndAlignTags)
{
    EXPECT_EQ(Logger::FormatLine(LogLevel::Info, "Startup: hello", false, 9, 5, 7),
              "[09:05:07] [INFO]  Startup: hello\n");
    EXPECT_EQ(Logger::FormatLine(LogLevel::Warning, "", false, 0, 0, 0), "[00:00:00] [WARN]  \n");
    EXPECT_EQ(Logger::FormatLine(LogLevel::Error, "x", false, 23, 59, 59), "[23:59:59] [ERROR] x\n");
    EXPECT_EQ(Logger::FormatLine(static_cast<LogLevel>(9), "x", false, 1, 2, 3), "[01:02:03] [DEBUG] x\n");
}

TEST(Logger, LocalTimeIsTheSystemsOnEveryThreadAndEverySecond)
{
    const auto same = [](std::time_t when) {
        std::tm expected{};
        localtime_r(&when, &expected);
        const std::tm got = Logger::LocalTime(when);
        return got.tm_year == expected.tm_year && got.tm_yday == expected.tm_yday && got.tm_hour == expected.tm_hour &&
               got.tm_min == expected.tm_min && got.tm_sec == expected.tm_sec && got.tm_isdst == expected.tm_isdst;
    };
    const std::time_t now = std::time(nullptr);
    // The same second twice, the next, one long ago (backwards), and now again.
    for (const std::time_t when : {now, now, now + 1, now - 86400 * 200 - 3, now}) EXPECT_TRUE(same(when)) << when;
    bool other = false;
    std::thread([&] { other = same(now + 7) && same(now + 7) && same(now); }).join();
    EXPECT_TRUE(other);
}

TEST(Logger, CategoryRules)
{
    struct Case {
        const char* text;
        size_t length;
    };
    const std::vector<Case> cases = {
        {"A: b", 1},
        {"Startup: x: y", 7},
        {"Host mounts: x", 11},
        {"a:b", 0},
        {": x", 0},
        {"a-b: x", 0},
        {"a+b: x: y", 0},
        {"12345678901234567890123456789012345678901: x", 0},
        {"1234567890123456789012345678901234567890: x", 40},
        {"x", 0},
        {"Caf\xe9: x", 0},
        {"a\tb: x", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(Logger::CategoryLength(c.text), c.length) << c.text;
}

TEST(Logger, CategoryColoursFollowTheNameHash)
{
    EXPECT_EQ(Logger::CategoryColourIndex("Startup"), 5u);
    EXPECT_EQ(Logger::CategoryColourIndex("Emulator"), 5u);
    EXPECT_EQ(Logger::CategoryColourIndex("MCP"), 2u);
    EXPECT_EQ(Logger::CategoryColourIndex("Host mounts"), 2u);
    EXPECT_EQ(Logger::CategoryColourIndex("Session restore"), 4u);
    EXPECT_EQ(Logger::CategoryColourIndex("KPrintF"), 4u);
    EXPECT_EQ(Logger::CategoryColourIndex("A"), 1u);
}

TEST(Logger, TerminalLineColoursTimeTagAndCategory)
{
    EXPECT_EQ(Logger::FormatLine(LogLevel::Error, "A: b: c", true, 1, 2, 3),
              "\033[2m[01:02:03]\033[0m \033[1;31m[ERROR]\033[0m \033[38;5;71mA\033[0m: b: c\n");
    EXPECT_EQ(Logger::FormatLine(LogLevel::Info, "a:b", true, 1, 2, 3),
              "\033[2m[01:02:03]\033[0m \033[36m[INFO] \033[0m a:b\n");
}

TEST(Logger, ObserverGetsPlainTextUntilRemoved)
{
    std::vector<std::pair<LogLevel, std::string>> seen;
    Logger::SetCallback([&](LogLevel l, const std::string& t) { seen.emplace_back(l, t); });
    Logger::Log(LogLevel::Warning, "Test: {} + {}", 1, 2);
    Logger::LogMessage(LogLevel::Debug, "");
    Logger::SetCallback(nullptr);
    Logger::LogMessage(LogLevel::Info, "Test: not seen");
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, LogLevel::Warning);
    EXPECT_EQ(seen[0].second, "Test: 1 + 2");
    EXPECT_EQ(seen[1].second, "");
}

namespace {

// Points standard output or error at a terminal (a pseudo-terminal) or a pipe while one message
// is logged, and returns what arrived there.
std::string CaptureLogged(int streamFd, bool terminal, LogLevel level, const char* text)
{
    int readFd = -1;
    int writeFd = -1;
    if (terminal) {
        if (openpty(&readFd, &writeFd, nullptr, nullptr, nullptr) != 0) return "openpty failed";
    } else {
        int fds[2];
        if (pipe(fds) != 0) return "pipe failed";
        readFd = fds[0];
        writeFd = fds[1];
    }
    std::fflush(stdout);
    std::fflush(stderr);
    const int saved = dup(streamFd);
    dup2(writeFd, streamFd);
    Logger::LogMessage(level, text);
    dup2(saved, streamFd);
    close(saved);
    close(writeFd);
    std::string out;
    char buffer[512];
    // A terminal's master reports EIO once the slave is closed and drained.
    for (ssize_t n; (n = read(readFd, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
    close(readFd);
    return out;
}

}  // namespace

TEST(Logger, ColoursOnlyOnATerminalAndErrorsGoToStandardError)
{
    const std::string onTerminal = CaptureLogged(STDOUT_FILENO, true, LogLevel::Info, "Startup: ready");
    EXPECT_NE(onTerminal.find("\033[36m[INFO] \033[0m"), std::string::npos) << onTerminal;
    EXPECT_NE(onTerminal.find("\033[38;5;72mStartup\033[0m: ready"), std::string::npos) << onTerminal;

    const std::string onPipe = CaptureLogged(STDOUT_FILENO, false, LogLevel::Info, "Startup: ready");
    EXPECT_EQ(onPipe.find('\033'), std::string::npos) << onPipe;
    EXPECT_EQ(onPipe.substr(10), " [INFO]  Startup: ready\n");

    const std::string error = CaptureLogged(STDERR_FILENO, false, LogLevel::Error, "Disk: bad");
    EXPECT_EQ(error.substr(10), " [ERROR] Disk: bad\n");
    EXPECT_EQ(CaptureLogged(STDOUT_FILENO, false, LogLevel::Error, "Disk: bad"), "");
    const std::string debug = CaptureLogged(STDOUT_FILENO, false, LogLevel::Debug, "x");
    EXPECT_EQ(debug.substr(10), " [DEBUG] x\n");
    EXPECT_EQ(CaptureLogged(STDERR_FILENO, false, LogLevel::Warning, "x"), "");
}

// Threads log at once into an observer that keeps a plain list, as the application's tests do: it
// is called by one thread at a time, so every line arrives whole and none is lost. Logging from
// inside the observer does not hang.
TEST(Logger, ObserverIsCalledByOneThreadAtATime)
{
    std::vector<std::string> lines;
    int nested = 0;
    Logger::SetCallback([&](LogLevel, const std::string& text) {
        lines.push_back(text);
        if (text == "nested") ++nested;
        if (text == "outer") Logger::LogMessage(LogLevel::Debug, "nested");
    });
    constexpr int kThreads = 8;
    constexpr int kLines = 400;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) Logger::Log(LogLevel::Debug, "thread {} line {}", t, i);
        });
    for (std::thread& thread : threads) thread.join();
    Logger::LogMessage(LogLevel::Debug, "outer");
    Logger::SetCallback({});
    EXPECT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines + 2));
    EXPECT_EQ(nested, 1);
    for (const std::string& line : lines)
        EXPECT_EQ(line.rfind("thread ", 0) == 0 || line == "outer" || line == "nested", true) << line;
}
