#include "app/services/PipeProcess.h"
#include "app/services/Subprocess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

using vsl::core::PipeProcess;

namespace {

class PipeProcessTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir =
            std::filesystem::temp_directory_path() / ("vsl-pipeprocess-" + std::to_string(getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
        m_log = m_dir / "child.log";
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }

    std::string ReadLog() const
    {
        std::ifstream in(m_log, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    std::vector<std::string> Shell(const std::string& script) const { return {"/bin/sh", "-c", script}; }

    std::filesystem::path m_dir;
    std::filesystem::path m_log;
};

}  // namespace

TEST_F(PipeProcessTest, FeedsInputAndLogsBothOutputStreams)
{
    std::ofstream(m_log) << "old content that must go";
    PipeProcess process;
    std::string error = "stale";
    ASSERT_TRUE(process.Start(Shell("cat; echo done >&2; exit 3"), m_log, error)) << error;
    EXPECT_TRUE(error.empty());
    EXPECT_TRUE(process.IsRunning());
    // More than any pipe buffer the system grants, so writes have to wait for the reader.
    std::string data(3 * 1024 * 1024 + 17, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 1024);
    EXPECT_TRUE(process.Write(data.data(), 0));
    EXPECT_TRUE(process.Write(data.data(), data.size()));
    EXPECT_EQ(process.Finish(), 3);
    EXPECT_FALSE(process.IsRunning());
    EXPECT_EQ(ReadLog(), data + "done\n");
    EXPECT_EQ(process.Finish(), -1);
    EXPECT_FALSE(process.Write("x", 1));
}

TEST_F(PipeProcessTest, StartFailuresLeaveNothingRunning)
{
    PipeProcess process;
    std::string error;
    EXPECT_FALSE(process.Start({}, m_log, error));
    EXPECT_EQ(error, "nothing to run");

    const auto missingFolder = m_dir / "no" / "such" / "child.log";
    EXPECT_FALSE(process.Start({"/bin/cat"}, missingFolder, error));
    EXPECT_EQ(error, "could not create the log file " + missingFolder.string());

    EXPECT_FALSE(process.Start({"/nonexistent/encoder", "-y"}, m_log, error));
    EXPECT_EQ(error, "could not start /nonexistent/encoder (error 2: No such file or directory)");
    EXPECT_FALSE(process.IsRunning());
    EXPECT_EQ(process.Finish(), -1);

    ASSERT_TRUE(process.Start(Shell("cat >/dev/null; exit 5"), m_log, error)) << error;
    EXPECT_FALSE(process.Start({"/bin/true"}, m_log, error));
    EXPECT_EQ(error, "already running");
    EXPECT_EQ(process.Finish(), 5) << "the first child is untouched";
}

TEST_F(PipeProcessTest, WriteToAnEndedChildFailsInsteadOfKillingUs)
{
    PipeProcess process;
    std::string error;
    ASSERT_TRUE(process.Start({"/bin/true"}, m_log, error)) << error;
    bool failed = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!failed && std::chrono::steady_clock::now() < deadline) {
        failed = !process.Write("x", 1);
        if (!failed) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(failed);
    EXPECT_EQ(process.Finish(), 0);
}

TEST_F(PipeProcessTest, KillEndsAChildThatNeverReadsAndAllowsReuse)
{
    PipeProcess process;
    std::string error;
    ASSERT_TRUE(process.Start({"/bin/sleep", "1000"}, m_log, error)) << error;
    process.Kill();
    EXPECT_FALSE(process.IsRunning());
    EXPECT_EQ(process.Finish(), -1);
    process.Kill();  // nothing left to kill

    ASSERT_TRUE(process.Start(Shell("read line; echo \"got $line\""), m_log, error)) << error;
    const std::string input = "hello\n";
    EXPECT_TRUE(process.Write(input.data(), input.size()));
    EXPECT_EQ(process.Finish(), 0);
    EXPECT_EQ(ReadLog(), "got hello\n");
}

TEST_F(PipeProcessTest, OtherChildrenDoNotInheritTheInputPipe)
{
    PipeProcess feeder;
    std::string error;
    ASSERT_TRUE(feeder.Start({"/bin/cat"}, m_log, error)) << error;
    // A leaked write end would keep the feeder's input open after Finish closes ours. The child
    // may hold what this test process itself inherited without close-on-exec, its standard
    // streams, and the one folder ls opens to list itself; nothing else.
    std::set<std::string> allowed = {"0", "1", "2"};
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const std::string name = entry.path().filename().string();
        const int flags = fcntl(std::stoi(name), F_GETFD);
        if (flags >= 0 && (flags & FD_CLOEXEC) == 0) allowed.insert(name);
    }
    vsl::core::Subprocess lister;
    std::vector<std::string> extra;
    EXPECT_EQ(lister.Run({"/bin/ls", "/proc/self/fd"},
                         [&](const std::string& l) {
                             if (allowed.count(l) == 0) extra.push_back(l);
                         }),
              0);
    EXPECT_LE(extra.size(), 1u) << ::testing::PrintToString(extra);
    EXPECT_EQ(feeder.Finish(), 0);
}

TEST_F(PipeProcessTest, DestructorEndsTheChild)
{
    pid_t pid = 0;
    {
        PipeProcess process;
        std::string error;
        ASSERT_TRUE(process.Start(Shell("echo $$; exec sleep 1000"), m_log, error)) << error;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (ReadLog().find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        pid = static_cast<pid_t>(std::stoi(ReadLog()));
    }
    ASSERT_GT(pid, 0);
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1) << "collected, not left as a zombie";
}

// A write the child does not take for longer than the write timeout: a child at work on what it has
// (using the processor, as an encoder does, however little between two looks, or waiting for one) is
// waited for until it reads, one that sleeps is given up on after about the timeout, and one that
// only spins is given up on after the waits it is allowed.
TEST_F(PipeProcessTest, AChildAtWorkIsWaitedForAndOneThatSleepsOrOnlySpinsIsNot)
{
    const std::vector<char> data(32u << 20, 'x');  // more than the pipe holds
    std::string error;
    // A second of its own processor time before it reads: five timeouts and more on any machine. The
    // same program run by a wrapper that waits for it (as a launcher script does) is as busy. A child
    // that waits for the disk as long (an encoder loading its files on a machine busy writing) uses
    // no processor time and is at work all the same.
    const std::string reader = "import sys, time\n"
                               "t = time.process_time()\n"
                               "while time.process_time() - t < 1.0: pass\n"
                               "print(len(sys.stdin.buffer.read()))";
    // A child may also be asleep at every look and at work between them, using less than a clock
    // tick of processor time in a whole timeout: one that wakes every few milliseconds, or a wrapper
    // that runs short commands one after another before it starts the program (as a version
    // manager's launcher script does; starved on a busy machine, each of them takes long).
    const std::string plainReader = "import sys\nprint(len(sys.stdin.buffer.read()))";
    const std::vector<std::vector<std::string>> busyChildren = {
        {"python3", "-c", reader},
        {"/bin/sh", "-c", "python3 -c \"$0\"; status=$?; exit $status", reader},
        {VSL_UNINTERRUPTIBLE_READER},
        {"python3", "-c", "import time\nfor _ in range(150): time.sleep(0.01)\n" + plainReader},
        {"/bin/sh", "-c",
         "for i in 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20; do sleep 0.05; done; exec python3 -c \"$0\"",
         plainReader},
    };
    for (const std::vector<std::string>& child : busyChildren) {
        PipeProcess process;
        process.SetWriteTimeout(200, 1000);
        ASSERT_TRUE(process.Start(child, m_log, error)) << error;
        EXPECT_TRUE(process.Write(data.data(), data.size())) << child.back();
        EXPECT_EQ(process.Finish(), 0) << child.back();
        EXPECT_EQ(ReadLog(), std::to_string(data.size()) + "\n") << child.back();
    }
    {
        // A child that waits for a processor the whole time uses none, and is at work all the same:
        // pinned beside a process that spins for a second of its own time, at the idle scheduling
        // class, it gets next to nothing of that core until the spinner ends, then reads it all.
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
        int core = 0;
        while (core < CPU_SETSIZE && !CPU_ISSET(core, &allowed)) ++core;
        ASSERT_LT(core, CPU_SETSIZE);
        PipeProcess spinner;
        ASSERT_TRUE(spinner.Start({"taskset", "-c", std::to_string(core), "python3", "-c",
                                   "import time\n"
                                   "t = time.process_time()\n"
                                   "print('spinning', flush=True)\n"
                                   "while time.process_time() - t < 1.0: pass"},
                                  m_dir / "spinner.log", error))
            << error;
        const auto spinning = [&] {
            std::ifstream in(m_dir / "spinner.log");
            std::string line;
            return std::getline(in, line) && line == "spinning";
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!spinning() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_TRUE(spinning());
        PipeProcess process;
        process.SetWriteTimeout(200, 1000);
        ASSERT_TRUE(process.Start({"taskset", "-c", std::to_string(core), "chrt", "--idle", "0", "python3", "-c",
                                   "import sys\nprint(len(sys.stdin.buffer.read()))"},
                                  m_log, error))
            << error;
        EXPECT_TRUE(process.Write(data.data(), data.size()));
        EXPECT_EQ(process.Finish(), 0);
        EXPECT_EQ(ReadLog(), std::to_string(data.size()) + "\n");
        EXPECT_EQ(spinner.Finish(), 0);
    }
    for (const char* child : {"import time\ntime.sleep(1000)", "while True: pass"}) {
        PipeProcess process;
        process.SetWriteTimeout(200, 2);
        ASSERT_TRUE(process.Start({"python3", "-c", child}, m_log, error)) << error;
        EXPECT_FALSE(process.Write(data.data(), data.size())) << child;
        process.Kill();
        EXPECT_FALSE(process.IsRunning());
    }
}
