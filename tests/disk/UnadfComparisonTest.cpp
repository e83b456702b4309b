// Compares our listing and file contents with Debian's unadf, an independent reader of the format.
// unadf (ADFlib 0.7) lists files and directories but not links, so links are left out of the
// comparison and checked in FileTreeTest. It hangs on the RDB of the hard-disk image, so each partition
// is cut out as a hardfile of its own for it.

#include "core/disk/AdfHandler.h"
#include "core/disk/amigafs/BlockLayout.h"
#include "core/disk/amigafs/Endian.h"
#include "tests/disk/TestImages.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <sstream>

namespace vsl::test {
namespace {

using core::AdfHandler;
using core::FileNode;

struct Listed {
    std::string path;  // unadf's form: directories end in "/"
    uint32_t headerBlock = 0;
    bool isDirectory = false;
};

// Our tree in unadf's line format, files and directories only (unadf does not list links).
void ListTree(const AdfHandler& handler, const FileNode& dir, const std::string& prefix, std::vector<std::string>& lines,
              std::vector<Listed>& entries)
{
    for (const FileNode& node : dir.children) {
        const std::vector<uint8_t> header = handler.ReadBlock(node.headerBlock);
        const int32_t secType = core::amigafs::GetBE32Signed(header.data() + core::amigafs::kOffSecType);
        if (secType != core::amigafs::kSecFile && secType != core::amigafs::kSecUserDir)
            continue;
        const std::string path = prefix + node.name + (node.isDirectory ? "/" : "");
        std::string line = node.isDirectory ? std::string(9, ' ') : fmt::format("{:7}  ", node.size);
        line += fmt::format("{:4}/{:02}/{:02}  {:2}:{:02}:{:02}  {}", node.year, node.month, node.day, node.hour,
                            node.minute, node.second, path);
        if (!node.comment.empty())
            line += ", " + node.comment;
        lines.push_back(line);
        entries.push_back({prefix + node.name, node.headerBlock, node.isDirectory});
        if (node.isDirectory)
            ListTree(handler, node, path, lines, entries);
    }
}

std::vector<std::string> UnadfLines(const std::vector<std::string>& args)
{
    const std::string out = RunProgram(args);
    std::vector<std::string> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        // Entry lines carry a date column; the banner and the device/volume lines do not.
        if (line.size() > 20 && line[13] == '/' && line[16] == '/')
            lines.push_back(line);
    }
    return lines;
}

// Lists the mounted volume like unadf and compares; then extracts every file with unadf -p.
void CompareWithUnadf(AdfHandler& handler, const std::filesystem::path& image, size_t* fileCount = nullptr)
{
    std::vector<std::string> ours;
    std::vector<Listed> entries;
    ListTree(handler, handler.GetFileTree(), "", ours, entries);
    std::vector<std::string> theirs = UnadfLines({"unadf", "-r", "-l", image.string()});
    EXPECT_FALSE(theirs.empty()) << image;
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    EXPECT_EQ(ours, theirs) << image;

    size_t files = 0;
    for (const Listed& e : entries) {
        if (e.isDirectory)
            continue;
        ++files;
        const std::string expected = RunProgram({"unadf", "-p", image.string(), e.path});
        const std::string content = handler.ReadFileContent(e.headerBlock);
        EXPECT_EQ(content.size(), expected.size()) << image << " " << e.path;
        EXPECT_TRUE(content == expected) << image << " " << e.path;
    }
    if (fileCount)
        *fileCount = files;
}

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
                             std::replace_if(name.begin(), name.end(), [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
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
    }
    EXPECT_TRUE(handler.GetImageContent() == disk);
    EXPECT_FALSE(handler.HasUnsavedChanges());
}

}  // namespace
}  // namespace vsl::test
