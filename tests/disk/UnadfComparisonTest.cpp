// Compares our listing and file contents with Debian's unadf, an independent reader of the format.
// unadf (ADFlib 0.7) lists files and directories but not links, so links are left out of the
// comparison and checked in FileTreeTest. It hangs on the RDB of the hard-disk image, so each partition
// is cut out as a hardfile of its own for it.

#include "core/disk/AdfHandler.h"
#include "core/disk/amigafs/BlockLayout.h"
#include "core/disk/amigafs/Endian.h"
#include "tests/disk/TestImages.h"
#include "tests/disk/UnadfCheck.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

namespace vsl::test {
namespace {

using core::AdfHandler;
using core::FileNode;

class UnadfFloppy : public ::testing::TestWithParam<const char*> {};

TEST_P(UnadfFloppy, TreeAndContentsMatchUnadf)
{
    ASSERT_TRUE(HaveProgram("unadf")) << "unadf is part of the test set-up";
    TempDir dir;
    const auto image = dir.Path() / GetParam();
    std::filesystem::copy_file(AdfDir() / GetParam(), image);
    const std::vector<uint8_t> before = ReadFileBytes(image);

    AdfHandler handler;
    ASSERT_TRUE(handler.Mount(image.string()));
    ASSERT_TRUE(handler.HasFileSystem());
    CompareWithUnadf(handler, image);

    // Opening, listing and reading changed nothing.
    EXPECT_FALSE(handler.HasUnsavedChanges());
    EXPECT_TRUE(handler.GetImageContent() == before);
    EXPECT_TRUE(ReadFileBytes(image) == before);
}

INSTANTIATE_TEST_SUITE_P(Images, UnadfFloppy,
                         ::testing::Values("blank.adf", "testofs.adf", "testffs.adf", "testhd.adf", "links.adf",
                                           "test_link_chains.adf", "win32-names.adf", "cache_crash.adf"),
                         [](const auto& param) {
                             std::string name = param.param;
                             std::replace_if(
                                 name.begin(), name.end(),
                                 [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
                             return name;
                         });

TEST(UnadfHardDisk, EveryPartitionMatchesUnadfOnItsOwnSlice)
{
    ASSERT_TRUE(HaveProgram("unadf"));
    const std::vector<uint8_t> disk = HardDiskImage();
    ASSERT_FALSE(disk.empty());
    AdfHandler handler;
    ASSERT_TRUE(handler.Mount(std::vector<uint8_t>(disk)));
    const auto partitions = handler.GetPartitions();
    ASSERT_EQ(partitions.size(), 6u);
    TempDir dir;
    for (const auto& p : partitions) {
        SCOPED_TRACE(p.name);
        ASSERT_TRUE(handler.SelectPartition(p.index));
        ASSERT_TRUE(handler.HasFileSystem());
        const auto slice = dir.Path() / fmt::format("part{}.hdf", p.index);
        WriteFileBytes(slice, std::vector<uint8_t>(disk.begin() + int64_t{p.firstBlock} * 512,
                                                   disk.begin() + (int64_t{p.lastBlock} + 1) * 512));
        size_t files = 0;
        CompareWithUnadf(handler, slice, &files);
        EXPECT_GT(files, 0u);
        // The same bytes alone are a hardfile: one volume over the whole file.
        AdfHandler hardfile;
        ASSERT_TRUE(hardfile.Mount(slice.string()));
        ASSERT_TRUE(hardfile.HasFileSystem());
        EXPECT_EQ(hardfile.GetPartitions().size(), 1u);
        CompareWithUnadf(hardfile, slice);
    }
    EXPECT_TRUE(handler.GetImageContent() == disk);
    EXPECT_FALSE(handler.HasUnsavedChanges());
}

}  // namespace
}  // namespace vsl::test
