// A host folder's volume summary: the sizes of the volume that holds it as df(1) reports them, the
// counts clamped for a volume above 4 GiB while the used share comes from the full values, and the
// drive word for each state of the emulated hard drive it is attached to.

#include "core/documents/HostFolderSummary.h"
#include "tests/app/ShellOutput.h"
#include "tests/disk/TestImages.h"

#include <gtest/gtest.h>

#include <sstream>

using vsl::core::HostFolderSummary;

TEST(HostFolderSummaryTest, TheFoldersVolumeSizesAreWhatDfReports)
{
    vsl::test::TempDir dir;
    const vsl::core::DiskInfo info = HostFolderSummary::Make(dir.Path(), "Work", true, nullptr);
    EXPECT_EQ(info.volumeName, "Work");
    EXPECT_EQ(info.fileSystem, "Host Directory");
    EXPECT_TRUE(info.readOnly);
    EXPECT_TRUE(info.runtimeStatus.empty());
    std::istringstream df(vsl::test::Shell("df -B1 --output=size,avail '" + dir.Path().string() + "' | tail -1"));
    uint64_t size = 0, available = 0;
    ASSERT_TRUE(df >> size >> available);
    const auto shown = [](uint64_t bytes) { return std::min<uint64_t>(bytes, 0xFFFFFFFFull); };
    EXPECT_EQ(info.totalBytes, shown(size));
    // The free space moves while other programs write: a few megabytes of slack.
    EXPECT_NEAR(static_cast<double>(info.freeBytes), static_cast<double>(shown(available)), 64.0 * 1024 * 1024);
    EXPECT_NEAR(info.usage, 1.0 - static_cast<double>(available) / static_cast<double>(size), 0.01);
    // No name given: the folder's own.
    EXPECT_EQ(HostFolderSummary::Make(dir.Path(), "", false, nullptr).volumeName, dir.Path().filename().string());
}

TEST(HostFolderSummaryTest, BigVolumesClampTheCountsButNotTheUsedShare)
{
    vsl::core::DiskInfo info;
    HostFolderSummary::FillSpace(info, 64ull << 30, 16ull << 30);  // 64 GiB, 16 GiB free
    EXPECT_EQ(info.totalBytes, 4294967295u);
    EXPECT_EQ(info.freeBytes, 4294967295u);
    EXPECT_EQ(info.usedBytes, 4294967295u);
    EXPECT_FLOAT_EQ(info.usage, 0.75f);
    HostFolderSummary::FillSpace(info, 0, 0);
    EXPECT_EQ(info.usage, 0.0f);
    HostFolderSummary::FillSpace(info, 1000, 2000);  // more free than the capacity: nothing used
    EXPECT_EQ(info.usedBytes, 0u);
}

TEST(HostFolderSummaryTest, TheDriveWordFollowsItsStateAndOnlyItsOwnFolderCountsBytes)
{
    struct Case {
        const char* name;
        int32_t state;
        bool sameFolder;
        const char* status;
    };
    const Case cases[] = {
        {"DH0", 1, true, "DH0: assigned"},
        {"DH0", 2, true, "DH0: restart pending"},
        {"DH0", 3, true, "DH0: effective; awaiting guest"},
        {"DH0", 4, true, "DH0: mounted by guest"},
        {"DH0", 5, true, "DH0: failed"},
        {"DH1", 4, false, "DH1: assigned"},
        {"DH1", 2, false, "DH1: restart pending"},
        {"DH1", 5, false, "DH1: assigned"},
    };
    vsl::test::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        HostFolderSummary::Drive drive{c.name, c.state, c.sameFolder, 7, 9, 2};
        const vsl::core::DiskInfo info = HostFolderSummary::Make(dir.Path(), "Work", false, &drive);
        EXPECT_EQ(info.runtimeStatus, c.status);
        EXPECT_EQ(info.readCount, c.sameFolder ? 7u : 0u);
        EXPECT_EQ(info.writeCount, c.sameFolder ? 9u : 0u);
        EXPECT_EQ(info.activity, c.sameFolder ? 2 : 0);
        EXPECT_EQ(info.countersShown, c.sameFolder) << "another folder's counts are not this one's";
    }
}
