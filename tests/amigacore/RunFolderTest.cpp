// The folder a test keeps its evidence in: a failed run's folder, or one a run left unfinished,
// outlives the runs after it; a passed run's goes; a run of the same test beside another keeps off
// the other's folder. Checked with the files themselves, as a developer looks for them.

#include "tests/amigacore/RunFolder.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace run_folder_test {
namespace {

namespace fs = std::filesystem;
using vsl::testing::RunFolder;

std::string Text(const fs::path& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class RunFolderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char name[] = "/tmp/vsl-run-folder-XXXXXX";
        ASSERT_NE(::mkdtemp(name), nullptr);
        base_ = name;
        // The developer's own choice comes back for the tests after these.
        if (const char* keep = std::getenv("VSL_KEEP_PICTURES")) keep_ = keep;
        ::unsetenv("VSL_KEEP_PICTURES");
    }
    void TearDown() override
    {
        if (keep_.empty())
            ::unsetenv("VSL_KEEP_PICTURES");
        else
            ::setenv("VSL_KEEP_PICTURES", keep_.c_str(), 1);
        std::error_code ignored;
        fs::remove_all(base_, ignored);
    }
    fs::path base_;
    std::string keep_;
};

// A failed run, then the same test run again and passing: the failed run's pictures are still
// there beside, marked failed; the passed run's folder is gone. A second failure goes beside too.
TEST_F(RunFolderTest, APassingRerunKeepsTheFailedRunsEvidence)
{
    const fs::path first = RunFolder::Start(base_, "Peer.Picture");
    EXPECT_EQ(first, base_ / "Peer.Picture");
    std::ofstream(first / "ours.png") << "failed picture";
    RunFolder::End(first, true);

    const fs::path second = RunFolder::Start(base_, "Peer.Picture");
    EXPECT_EQ(second, first);
    EXPECT_FALSE(fs::exists(second / "ours.png")) << "the rerun does not start in the old files";
    const fs::path kept = base_ / "Peer.Picture.failed-1";
    EXPECT_EQ(Text(kept / "ours.png"), "failed picture");
    EXPECT_TRUE(fs::exists(kept / RunFolder::kFailed));
    RunFolder::End(second, false);
    EXPECT_FALSE(fs::exists(second));
    EXPECT_EQ(Text(kept / "ours.png"), "failed picture") << "the passing rerun removed the failed run's evidence";

    // Failed again, twice: each failure is kept under a number of its own.
    for (int n = 0; n < 2; ++n) {
        const fs::path again = RunFolder::Start(base_, "Peer.Picture");
        std::ofstream(again / "ours.png") << "failure " << n;
        RunFolder::End(again, true);
    }
    RunFolder::Start(base_, "Peer.Picture");
    EXPECT_EQ(Text(base_ / "Peer.Picture.failed-1" / "ours.png"), "failed picture");
    EXPECT_EQ(Text(base_ / "Peer.Picture.failed-2" / "ours.png"), "failure 0");
    EXPECT_EQ(Text(base_ / "Peer.Picture.failed-3" / "ours.png"), "failure 1");
}

// A run killed before its end (a crash, a time-out) left its folder unfinished: that is evidence
// too. A passed run kept with VSL_KEEP_PICTURES is marked passed, and the next run clears it.
TEST_F(RunFolderTest, AnUnfinishedRunIsKeptAndAPassedKeptOneIsNot)
{
    const fs::path killed = RunFolder::Start(base_, "Peer.Killed");
    std::ofstream(killed / "serial.txt") << "up to the crash";
    // The marker names a process that has ended: a child reaped at once.
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ASSERT_GT(gone, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(gone, &status, 0), gone);
    std::ofstream(killed / RunFolder::kUnfinished) << gone << "\n";
    RunFolder::Start(base_, "Peer.Killed");
    EXPECT_EQ(Text(base_ / "Peer.Killed.failed-1" / "serial.txt"), "up to the crash");

    ::setenv("VSL_KEEP_PICTURES", "1", 1);
    const fs::path kept = RunFolder::Start(base_, "Peer.Kept");
    std::ofstream(kept / "ours.png") << "passed";
    RunFolder::End(kept, false);
    ::unsetenv("VSL_KEEP_PICTURES");
    EXPECT_TRUE(fs::exists(kept / RunFolder::kPassed));
    EXPECT_EQ(Text(kept / "ours.png"), "passed");
    RunFolder::Start(base_, "Peer.Kept");
    EXPECT_FALSE(fs::exists(kept / "ours.png"));
    EXPECT_FALSE(fs::exists(base_ / "Peer.Kept.failed-1")) << "a passed run's folder was kept as failed";
}

// A run of the same test still going on (its marker names a live process: this one's parent) keeps
// its folder and files; this run takes a folder of its own.
TEST_F(RunFolderTest, ARunBesideAnotherLeavesItsFolderAlone)
{
    const fs::path other = base_ / "Peer.Beside";
    fs::create_directories(other);
    std::ofstream(other / RunFolder::kUnfinished) << ::getppid() << "\n";
    std::ofstream(other / "theirs.png") << "in use";
    const fs::path mine = RunFolder::Start(base_, "Peer.Beside");
    EXPECT_EQ(mine, base_ / ("Peer.Beside.run-" + std::to_string(::getpid())));
    EXPECT_EQ(Text(other / "theirs.png"), "in use");
    EXPECT_FALSE(fs::exists(base_ / "Peer.Beside.failed-1"));
}

// A fixture whose base is its process's own: the passed runs leave nothing in the temporary folder, a
// failed run its evidence inside the base, and the next run beside it.
TEST_F(RunFolderTest, AProcessBaseGoesWithItsLastPassedRun)
{
    const char* before = std::getenv("TMPDIR");
    const std::string saved = before ? before : "";
    ::setenv("TMPDIR", base_.c_str(), 1);
    const fs::path processBase = RunFolder::ProcessBase("vsl_drive");
    EXPECT_EQ(processBase, base_ / ("vsl_drive_" + std::to_string(::getpid())));

    const fs::path passed = RunFolder::Start(processBase, "Drive.Passes");
    std::ofstream(passed / "serial.txt") << "passed";
    RunFolder::EndInProcessBase(passed, false);
    EXPECT_FALSE(fs::exists(processBase)) << "a passed run left its empty base behind";

    const fs::path failed = RunFolder::Start(processBase, "Drive.Fails");
    std::ofstream(failed / "serial.txt") << "failed";
    const fs::path next = RunFolder::Start(processBase, "Drive.Next");
    RunFolder::EndInProcessBase(failed, true);
    RunFolder::EndInProcessBase(next, false);
    EXPECT_EQ(Text(failed / "serial.txt"), "failed") << "the base went with the failed run's evidence in it";
    EXPECT_FALSE(fs::exists(next));

    if (before)
        ::setenv("TMPDIR", saved.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

}  // namespace
}  // namespace run_folder_test
