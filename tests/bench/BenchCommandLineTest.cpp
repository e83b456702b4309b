// The benchmarks as a user starts them from a shell: "--help" prints the usage and runs nothing,
// and a benchmark told to end with SIGTERM takes the X server it started with it.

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

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

const fs::path kBin = fs::path(VSL_BINARY_DIR) / "bin";

// Starts a benchmark without DISPLAY, its output in a file; -1 when it could not start.
pid_t StartBench(const std::vector<std::string>& args, const fs::path& output)
{
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        if (std::strncmp(*e, "DISPLAY=", 8) != 0) env.emplace_back(*e);
    }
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
}

}  // namespace
