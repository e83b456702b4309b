#include "platform/ChildProcess.h"
#include "platform/Pipe.h"
#include "platform/SystemRandom.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

using vsl::platform::ChildProcess;
using vsl::platform::Pipe;
using vsl::platform::SpawnOptions;

TEST(ChildProcess, ExitCodesAndSignals)
{
    struct Case {
        const char* script;
        int code;
    };
    const Case cases[] = {{"exit 0", 0}, {"exit 3", 3}, {"exit 255", 255}, {"kill -TERM $$", 128 + SIGTERM}};
    for (const Case& c : cases) {
        ChildProcess child;
        int error = 0;
        ASSERT_TRUE(child.Spawn({"/bin/sh", "-c", c.script}, {}, error)) << error;
        EXPECT_TRUE(child.IsAlive());
        EXPECT_EQ(child.Reap(), c.code) << c.script;
        EXPECT_FALSE(child.IsAlive());
        EXPECT_EQ(child.Reap(), -1);
        child.Kill();  // after the reap: must not reach anything
    }
}

TEST(ChildProcess, RefusesWhatWouldRunSomethingElse)
{
    ChildProcess child;
    int error = 0;
    EXPECT_FALSE(child.Spawn({}, {}, error));
    EXPECT_FALSE(child.Spawn({std::string("/bin/echo\0x", 11)}, {}, error));
    EXPECT_EQ(error, EINVAL);
    EXPECT_FALSE(child.Spawn({"/bin/echo", std::string("a\0b", 3)}, {}, error));
    EXPECT_EQ(error, EINVAL);
    EXPECT_FALSE(child.Spawn({"no-such-program-vsl"}, {}, error));
    EXPECT_EQ(error, ENOENT);

    ASSERT_TRUE(child.Spawn({"/bin/sleep", "1000"}, {}, error)) << error;
    EXPECT_FALSE(child.Spawn({"/bin/true"}, {}, error));
    EXPECT_EQ(error, EBUSY);
    child.Kill();
    EXPECT_EQ(child.Reap(), 128 + SIGKILL);
}

TEST(ChildProcess, OwnGroupAndSignalMaskReset)
{
    // A blocked signal in the parent must not stay blocked in the child.
    sigset_t block;
    sigset_t old;
    sigemptyset(&block);
    sigaddset(&block, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &block, &old);
    ChildProcess child;
    int error = 0;
    SpawnOptions options;
    options.ownProcessGroup = true;
    ASSERT_TRUE(child.Spawn({"/bin/sleep", "1000"}, options, error)) << error;
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    EXPECT_EQ(getpgid(child.Pid()), child.Pid());
    kill(child.Pid(), SIGTERM);
    EXPECT_EQ(child.Reap(), 128 + SIGTERM);
}

TEST(Pipe, BothEndsCloseOnExecAndLargeBufferGranted)
{
    auto pipe = Pipe::Create(8u << 20);
    ASSERT_TRUE(pipe);
    EXPECT_TRUE(fcntl(pipe->read.Get(), F_GETFD) & FD_CLOEXEC);
    EXPECT_TRUE(fcntl(pipe->write.Get(), F_GETFD) & FD_CLOEXEC);
    std::size_t systemMax = 0;
    std::ifstream("/proc/sys/fs/pipe-max-size") >> systemMax;
    EXPECT_GE(Pipe::Capacity(pipe->write.Get()), std::min<std::size_t>(8u << 20, systemMax));
}

TEST(SystemRandom, FillsEveryByte)
{
    std::vector<unsigned char> a(1000, 0);
    std::vector<unsigned char> b(1000, 0);
    ASSERT_TRUE(vsl::platform::FillSystemRandom(a.data(), a.size()));
    ASSERT_TRUE(vsl::platform::FillSystemRandom(b.data(), b.size()));
    EXPECT_NE(a, b);
    EXPECT_TRUE(vsl::platform::FillSystemRandom(nullptr, 0));
}
