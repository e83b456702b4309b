#include "platform/ProfileLock.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using vsl::platform::ProfileLock;

namespace {

fs::path FreshFolder(const std::string& name)
{
    const fs::path folder = fs::temp_directory_path() / ("vsl_profile_lock_" + std::to_string(::getpid()) + name);
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

}  // namespace

// One holder at a time: a second lock on the folder is refused and names the holder's process; a
// child process started while the lock is held neither inherits it nor can take it, and once the
// holder lets go, the folder can be taken again.
TEST(ProfileLockTest, OneHolderAtATimeNamedToTheOthers)
{
    const fs::path folder = FreshFolder("one");
    int holder = -1;
    std::string error;
    {
        ProfileLock first;
        ASSERT_TRUE(first.Acquire(folder, holder, error)) << error;
        EXPECT_TRUE(first.IsHeld());
        ProfileLock second;
        EXPECT_FALSE(second.Acquire(folder, holder, error));
        EXPECT_FALSE(second.IsHeld());
        EXPECT_EQ(holder, ::getpid());

        const std::string file = (folder / ProfileLock::kFileName).string();
        const pid_t child = ::fork();
        if (child == 0) {
            const char* argv[] = {"/usr/bin/flock", "-n", file.c_str(), "true", nullptr};
            ::execv(argv[0], const_cast<char* const*>(argv));
            ::_exit(127);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 1) << "flock(1) took a lock the program holds";
    }
    ProfileLock again;
    EXPECT_TRUE(again.Acquire(folder, holder, error)) << error;
    std::ifstream file(folder / ProfileLock::kFileName);
    int written = 0;
    file >> written;
    EXPECT_EQ(written, ::getpid());
    fs::remove_all(folder);
}

// A lock file that is a symbolic link is not followed: nothing is written where it points.
TEST(ProfileLockTest, ALinkInTheLockFilesPlaceIsRefused)
{
    const fs::path folder = FreshFolder("link");
    const fs::path target = folder / "elsewhere";
    std::ofstream(target) << "kept";
    fs::create_symlink(target, folder / ProfileLock::kFileName);
    ProfileLock lock;
    int holder = -1;
    std::string error;
    EXPECT_FALSE(lock.Acquire(folder, holder, error));
    EXPECT_NE(error.find("cannot open"), std::string::npos) << error;
    std::ifstream kept(target);
    std::string text;
    kept >> text;
    EXPECT_EQ(text, "kept");
    fs::remove_all(folder);
}
