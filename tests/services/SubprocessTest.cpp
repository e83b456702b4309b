#include "app/services/Subprocess.h"

#include "platform/Pipe.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using vsl::core::Subprocess;
using vsl::core::SubprocessOptions;

namespace {

using Lines = std::vector<std::string>;

struct Result {
    int code = 0;
    Lines lines;
};

Result RunShell(const std::string& script, const SubprocessOptions& options = {})
{
    Subprocess process;
    Result result;
    result.code = process.Run(
        {"/bin/sh", "-c", script}, [&](const std::string& line) { result.lines.push_back(line); }, options);
    return result;
}

// Blocks until pid (a child of this process) has ended and reports the signal that ended it.
int TerminationSignal(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
}

}  // namespace

TEST(Subprocess, SplitsLinesAtEveryCarriageReturnOrLineFeed)
{
    const std::string longLine(1000, 'q');
    const std::string beforeChunkEdge(255, 'c');  // its CR ends one read, the LF starts the next
    struct Case {
        std::string output;
        Lines lines;
    };
    const std::vector<Case> cases = {
        {"a\\r\\nb", {"a", "b"}},
        {"\\n\\n\\r\\n\\r", {}},
        {"x\\ry\\n\\nz\\n", {"x", "y", "z"}},
        {"  spaced  \\n", {"  spaced  "}},
        {longLine + "\\n" + longLine, {longLine, longLine}},
        {beforeChunkEdge + "\\r\\nnext", {beforeChunkEdge, "next"}},
    };
    for (const Case& c : cases) {
        const Result r = RunShell("printf '" + c.output + "'");
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.lines, c.lines) << c.output.substr(0, 40);
    }
}

TEST(Subprocess, ErrorOutputSharesTheLineStreamInOrder)
{
    const Result only = RunShell("printf 'oops\\n' >&2; exit 7");
    EXPECT_EQ(only.code, 7);
    EXPECT_EQ(only.lines, Lines{"oops"});
    const Result mixed = RunShell("echo one; echo two >&2; echo three");
    EXPECT_EQ(mixed.lines, (Lines{"one", "two", "three"}));
}

TEST(Subprocess, NothingStartedGivesMinusOneWithoutCallback)
{
    Subprocess process;
    int calls = 0;
    auto count = [&](const std::string&) { ++calls; };
    EXPECT_EQ(process.Run({}, count), -1);
    EXPECT_EQ(process.Run({"vsl-no-such-program-anywhere"}, count), -1);
    EXPECT_EQ(process.Run({"/nonexistent/bin/tool", "x"}, count), -1);
    EXPECT_EQ(process.Run({"/etc/hostname"}, count), -1) << "not executable";
    SubprocessOptions badFolder;
    badFolder.workdir = "/nonexistent/folder";
    EXPECT_EQ(process.Run({"/bin/true"}, count, badFolder), -1);
    SubprocessOptions badName;
    badName.env = {{"A=B", "c"}};
    EXPECT_EQ(process.Run({"/bin/true"}, count, badName), -1);
    EXPECT_EQ(calls, 0);
    // The object stays usable after failures.
    EXPECT_EQ(process.Run({"/bin/sh", "-c", "echo ok"}, count), 0);
    EXPECT_EQ(calls, 1);
}

TEST(Subprocess, ArgumentsReachTheChildVerbatim)
{
    // No shell between us and the program: blanks, quotes, globs and $ stay as they are.
    const Lines args = {"a b", "", "x\"y", "*", "$HOME", "back\\slash\\"};
    Subprocess process;
    Lines lines;
    std::vector<std::string> command = {"/bin/sh", "-c", "for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done", "sh"};
    command.insert(command.end(), args.begin(), args.end());
    EXPECT_EQ(process.Run(command, [&](const std::string& l) { lines.push_back(l); }), 0);
    EXPECT_EQ(lines, (Lines{"[a b]", "[]", "[x\"y]", "[*]", "[$HOME]", "[back\\slash\\]"}));
}

TEST(Subprocess, WorkingFolderAndEnvironmentOverrides)
{
    ASSERT_EQ(setenv("VSL_TEST_KEEP", "kept", 1), 0);
    ASSERT_EQ(setenv("VSL_TEST_DROP", "dropped", 1), 0);
    ASSERT_EQ(setenv("VSL_TEST_CASE", "upper", 1), 0);
    const std::filesystem::path folder = std::filesystem::canonical(std::filesystem::temp_directory_path());
    SubprocessOptions options;
    options.workdir = folder.string();
    options.env = {{"VSL_TEST_NEW", "a=b c"},
                   {"VSL_TEST_DROP", std::nullopt},
                   {"VSL_TEST_NEVER_SET", std::nullopt},
                   {"vsl_test_case", "lower"},
                   {"VSL_TEST_NEW", "second"}};
    const Result r = RunShell("pwd; echo \"new=$VSL_TEST_NEW keep=$VSL_TEST_KEEP drop=${VSL_TEST_DROP-unset}\"; "
                              "echo \"case=$VSL_TEST_CASE/$vsl_test_case\"; echo \"never=${VSL_TEST_NEVER_SET-unset}\"",
                              options);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.lines, (Lines{folder.string(), "new=second keep=kept drop=unset", "case=upper/lower", "never=unset"}));

    const auto env = Subprocess::BuildEnvironment({});
    ASSERT_TRUE(env.has_value());
    EXPECT_TRUE(std::is_sorted(env->begin(), env->end()));
    EXPECT_NE(std::find(env->begin(), env->end(), "VSL_TEST_KEEP=kept"), env->end());
    EXPECT_FALSE(Subprocess::BuildEnvironment({{"", "x"}}).has_value());
}

TEST(Subprocess, ChildrenGetDefaultSigpipeEvenWhenWeIgnoreIt)
{
    vsl::platform::Pipe::IgnoreBrokenPipeSignal();
    // With SIGPIPE inherited as ignored, yes would report a write error instead of dying quietly.
    const Result r = RunShell("yes | head -n 2");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.lines, (Lines{"y", "y"}));
}

TEST(Subprocess, CancelEndsChildAndGrandchild)
{
    // Orphaned grandchildren come to us, so we can see what ended them.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    Subprocess process;
    std::atomic<pid_t> grandchild{0};
    std::thread canceller;
    const int code = process.Run({"/bin/sh", "-c", "sleep 1000 & echo $!; wait; exit 0"}, [&](const std::string& line) {
        grandchild = static_cast<pid_t>(std::stoi(line));
        canceller = std::thread([&] { process.Cancel(); });
    });
    canceller.join();
    EXPECT_EQ(code, 1);
    ASSERT_GT(grandchild.load(), 0);
    EXPECT_EQ(TerminationSignal(grandchild), SIGKILL);

    // A Cancel before Run does not carry over into it.
    process.Cancel();
    Lines lines;
    EXPECT_EQ(process.Run({"/bin/echo", "fresh"}, [&](const std::string& l) { lines.push_back(l); }), 0);
    EXPECT_EQ(lines, Lines{"fresh"});
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// A cancel that finds more output waiting drops that chunk but still hands on the last line the
// child had begun (a progress line without its line end). The child writes everything in one write,
// so the pipe holds the rest when the callback cancels on the first line.
TEST(Subprocess, ACancelledRunStillDeliversItsUnfinishedLastLine)
{
    Subprocess process;
    Lines lines;
    const std::string filler(9000, 'y');
    const int code = process.Run({"/bin/sh", "-c", "printf 'first\\npartial" + filler + "'; sleep 1000"},
                                 [&](const std::string& line) {
                                     lines.push_back(line);
                                     if (line == "first") process.Cancel();
                                 });
    EXPECT_EQ(code, 1);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "first");
    EXPECT_EQ(lines[1].rfind("partial", 0), 0u) << lines[1];
    EXPECT_LT(lines[1].size(), 7 + filler.size()) << "the chunk read after the cancel was delivered";
}

TEST(Subprocess, LeftoverGrandchildEndsWithTheRun)
{
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    // The grandchild lets go of the output pipe, so the run ends as soon as the child does.
    const Result r = RunShell("sleep 1000 >/dev/null 2>&1 & echo $!; exit 4");
    EXPECT_EQ(r.code, 4);
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(TerminationSignal(static_cast<pid_t>(std::stoi(r.lines[0]))), SIGKILL);
    prctl(PR_SET_CHILD_SUBREAPER, 0);
}

TEST(Subprocess, CallbackExceptionDoesNotLeaveTheChildRunning)
{
    Subprocess process;
    pid_t child = 0;
    EXPECT_THROW(process.Run({"/bin/sh", "-c", "echo $$; sleep 1000"},
                             [&](const std::string& line) {
                                 child = static_cast<pid_t>(std::stoi(line));
                                 throw std::runtime_error("stop");
                             }),
                 std::runtime_error);
    ASSERT_GT(child, 0);
    // Already collected: the id no longer names a child of ours.
    EXPECT_EQ(waitpid(child, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
}

TEST(Subprocess, CancelRacingManyShortRunsIsSafe)
{
    // Cancels land before, during and after each run's reap; every run must end with its own
    // code or the cancel code and nothing may hang or crash.
    Subprocess process;
    std::atomic<bool> done{false};
    std::thread canceller([&] {
        while (!done) {
            process.Cancel();
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
    });
    for (int i = 0; i < 100; ++i) {
        const int code = process.Run({"/bin/sh", "-c", "exit 0"}, [](const std::string&) {});
        EXPECT_TRUE(code == 0 || code == 1) << code;
    }
    done = true;
    canceller.join();
}
