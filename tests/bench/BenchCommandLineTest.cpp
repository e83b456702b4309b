// The benchmarks as a user starts them from a shell: "--help" prints the usage and runs nothing,
// and a benchmark told to end with SIGTERM takes the X server it started with it. The peer's looker
// reports what the peer used of the host, bounded by the kernel's own account of it.

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const fs::path kBin = fs::path(VSL_BINARY_DIR) / "bin";

// Starts a program with the environment given, its standard output in a file; -1 when it could not start.
pid_t Spawn(const std::vector<std::string>& args, std::vector<std::string> env, const fs::path& output)
{
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

// Starts a benchmark without DISPLAY, its output in a file; -1 when it could not start. Its temporaries
// go beside the output, so that one ended by a signal leaves nothing behind once the test's folder goes.
pid_t StartBench(const std::vector<std::string>& args, const fs::path& output)
{
    std::vector<std::string> env = {"TMPDIR=" + output.parent_path().string()};
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "TMPDIR=", 7) != 0) env.emplace_back(*e);
    }
    return Spawn(args, env, output);
}

// The wait status once the process ends within the time, else nothing (it is then killed).
std::optional<int> WaitFor(pid_t pid, std::chrono::seconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return status;
        std::this_thread::sleep_for(20ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return std::nullopt;
}

std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A field of /proc/<pid>/stat: the name (1), the state (2) or the parent (3); empty when gone.
std::string StatField(pid_t pid, int field)
{
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t open = stat.find('(');
    const size_t close = stat.rfind(')');
    if (open == std::string::npos || close == std::string::npos) return "";
    if (field == 1) return stat.substr(open + 1, close - open - 1);
    std::istringstream rest(stat.substr(close + 2));
    std::string value;
    for (int i = 2; i <= field && rest >> value;) ++i;
    return value;
}

// The pid of a child of parent with the given name, or -1.
pid_t ChildNamed(pid_t parent, const std::string& name)
{
    for (const auto& entry : fs::directory_iterator("/proc")) {
        const std::string id = entry.path().filename().string();
        if (id.find_first_not_of("0123456789") != std::string::npos) continue;
        const pid_t pid = std::stoi(id);
        if (StatField(pid, 3) == std::to_string(parent) && StatField(pid, 1) == name) return pid;
    }
    return -1;
}

class BenchCommandLineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("vsl_bench_cli_" + std::to_string(getpid()));
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    fs::path m_dir;
};

TEST_F(BenchCommandLineTest, EveryBenchmarkPrintsItsUsageForHelpAndRunsNothing)
{
    const char* benches[] = {"bench_amiga",       "bench_amiga_disk",      "bench_amiga_debugger",
                             "bench_event_logs",  "bench_amigafs",         "bench_hex_editor",
                             "bench_cpu",         "bench_disk_search",     "bench_documents",
                             "bench_emulator",    "bench_emulator_window", "bench_file_ops",
                             "bench_host_folder", "bench_import",          "bench_shell",
                             "bench_validation",  "bench_debugger_windows"};
    for (const char* bench : benches) {
        SCOPED_TRACE(bench);
        for (const char* ask : {"--help", "-h"}) {
            const fs::path output = m_dir / (std::string(bench) + ask + ".txt");
            const pid_t pid = StartBench({(kBin / bench).string(), ask}, output);
            ASSERT_GT(pid, 0);
            // A run would take seconds or minutes; the usage takes none.
            const std::optional<int> status = WaitFor(pid, 30s);
            ASSERT_TRUE(status.has_value()) << "still running after --help";
            EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
            EXPECT_EQ(ReadFile(output).rfind(std::string("usage: ") + bench, 0), 0u) << ReadFile(output);
        }
    }
}

// Without DISPLAY the emulator window's benchmark starts an X server of its own; SIGTERM ends both.
TEST_F(BenchCommandLineTest, EmulatorWindowBenchmarkEndsItsXServerWithItOnSigterm)
{
    if (!fs::exists("/usr/bin/Xvfb")) GTEST_SKIP() << "Xvfb is not installed";
    const pid_t pid = StartBench({(kBin / "bench_emulator_window").string(), "120", "1"}, m_dir / "out.txt");
    ASSERT_GT(pid, 0);
    pid_t xvfb = -1;
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while ((xvfb = ChildNamed(pid, "Xvfb")) < 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(50ms);
    }
    ASSERT_GT(xvfb, 0) << "no X server was started";
    // The benchmark notes its X server the moment it has started it.
    std::this_thread::sleep_for(200ms);
    kill(pid, SIGTERM);
    const std::optional<int> status = WaitFor(pid, 60s);
    ASSERT_TRUE(status.has_value()) << "the benchmark did not end on SIGTERM";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM);
    // Ended (gone, or a zombie no one has reaped yet), not left running.
    bool ended = false;
    for (int i = 0; i < 600 && !ended; ++i) {
        const std::string name = StatField(xvfb, 1);
        const std::string state = StatField(xvfb, 2);
        ended = name != "Xvfb" || state == "Z" || state == "X";
        if (!ended) std::this_thread::sleep_for(50ms);
    }
    EXPECT_TRUE(ended) << "the X server outlived the benchmark";
    if (!ended) kill(xvfb, SIGKILL);
    // Its profile folder is in the temporaries it was given, and goes with the test's folder.
    EXPECT_FALSE(fs::exists(fs::temp_directory_path() / ("vsl_bench_emulator_" + std::to_string(pid))));
}

// Starts a program with these variables before the environment's, its output in a file; -1 when it
// could not start.
pid_t StartWith(const std::vector<std::string>& args, const std::vector<std::string>& extraEnv, const fs::path& output)
{
    std::vector<std::string> env(extraEnv);
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    return Spawn(args, env, output);
}

// The lines of a file, the last one only once it is whole.
std::vector<std::string> WholeLines(const fs::path& path)
{
    std::vector<std::string> lines;
    std::istringstream in(ReadFile(path));
    std::string line;
    while (std::getline(in, line)) {
        if (!in.eof()) lines.push_back(line);
    }
    return lines;
}

// The peer's looker told where the peer's process id will be: each change of the crop it reports
// carries the peer's thread named "emulation" on a core and waiting, and its whole process on a core,
// "-" while the id is not known. The kernel's account of the peer when it ends (its resource use as
// wait4 gives it) bounds what was reported, and the peer's use only grows.
TEST_F(BenchCommandLineTest, PeerLookReportsThePeersUseOfTheHostOnceItKnowsItsId)
{
    if (!fs::exists("/usr/bin/Xvfb") || !fs::exists("/usr/bin/yes")) GTEST_SKIP() << "Xvfb or yes is missing";
    ASSERT_TRUE(fs::exists(kBin / "bench_peer_look"));
    // A private X server, its display number written to a pipe.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const std::string displayFd = std::to_string(fds[1]);
    const char* xArgs[] = {"/usr/bin/Xvfb", "-displayfd", displayFd.c_str(), "-screen", "0", "320x200x24", "-nolisten",
                           "tcp",           nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t xvfb = -1;
    ASSERT_EQ(posix_spawn(&xvfb, xArgs[0], &actions, nullptr, const_cast<char**>(xArgs), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    ASSERT_FALSE(number.empty()) << "the X server gave no display";
    const std::string display = ":" + number;
    Display* x = XOpenDisplay(display.c_str());
    ASSERT_NE(x, nullptr);
    const Window root = DefaultRootWindow(x);
    auto paint = [&](unsigned long colour) {
        XSetWindowBackground(x, root, colour);
        XClearWindow(x, root);
        XSync(x, False);
    };
    // The peer: a busy program whose thread is named "emulation", as fs-uae's is.
    const fs::path peerProgram = m_dir / "emulation";
    fs::copy_file("/usr/bin/yes", peerProgram);
    const pid_t peer = StartWith({peerProgram.string()}, {}, "/dev/null");
    ASSERT_GT(peer, 0);
    const fs::path pidFile = m_dir / "peer.pid", looks = m_dir / "looks.txt";
    const pid_t looker = StartWith({(kBin / "bench_peer_look").string(), "64x64+0+0", "120", "0", pidFile.string()},
                                   {"DISPLAY=" + display}, looks);
    ASSERT_GT(looker, 0);
    // Waits for the looker's nth line, up to a bound that only a failure reaches.
    auto waitForLines = [&](size_t n) {
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        while (WholeLines(looks).size() < n && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(5ms);
        }
        return WholeLines(looks).size() >= n;
    };
    const unsigned long colours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x00FFFF};
    EXPECT_TRUE(waitForLines(1));
    paint(colours[0]);
    EXPECT_TRUE(waitForLines(2));
    // The id known (written whole), every change after carries the peer's use.
    {
        std::ofstream(m_dir / "peer.tmp") << peer << "\n";
        fs::rename(m_dir / "peer.tmp", pidFile);
    }
    for (size_t i = 1; i < std::size(colours); ++i) {
        paint(colours[i]);
        EXPECT_TRUE(waitForLines(i + 2));
    }
    kill(looker, SIGTERM);
    ASSERT_TRUE(WaitFor(looker, 60s).has_value());
    kill(peer, SIGKILL);
    int status = 0;
    rusage used{};
    ASSERT_EQ(wait4(peer, &status, 0, &used), peer);
    const double judged = static_cast<double>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) +
                          static_cast<double>(used.ru_utime.tv_usec + used.ru_stime.tv_usec) * 1e-6;
    XCloseDisplay(x);
    kill(xvfb, SIGTERM);
    waitpid(xvfb, nullptr, 0);

    const std::vector<std::string> lines = WholeLines(looks);
    ASSERT_GE(lines.size(), std::size(colours) + 1) << ReadFile(looks);
    // Before the id: the look as before, then "-" for each figure.
    for (size_t i = 0; i < 2; ++i) {
        std::istringstream fields(lines[i]);
        std::string stamp, hash, kind, run, wait, all;
        ASSERT_TRUE(fields >> stamp >> hash >> kind >> run >> wait >> all) << lines[i];
        EXPECT_EQ(kind, i == 0 ? "blank" : "picture");
        EXPECT_EQ(run + wait + all, "---") << lines[i];
    }
    double lastRun = 0, lastAll = 0;
    for (size_t i = 2; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        std::istringstream fields(lines[i]);
        std::string stamp, hash, kind;
        double run = -1, wait = -1, all = -1;
        ASSERT_TRUE(fields >> stamp >> hash >> kind >> run >> wait >> all);
        EXPECT_EQ(kind, "picture");
        // One thread: the process's time is the thread's, read just after it.
        EXPECT_GT(run, 0);
        EXPECT_GE(wait, 0);
        EXPECT_GE(all + 1e-6, run);
        EXPECT_LE(all, judged + 1e-3) << "more than the kernel accounted the peer at its end (" << judged << " s)";
        EXPECT_GE(run, lastRun);
        EXPECT_GE(all, lastAll);
        lastRun = run;
        lastAll = all;
    }
}

}  // namespace
