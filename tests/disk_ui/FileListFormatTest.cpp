// The file list's texts and row order without a frame.

#include "ui/disk/FileListFormat.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vsl::core::FileNode;
using vsl::ui::FileListSortKey;

namespace {

FileNode Node(const std::string& name, uint32_t size = 0, int year = 2000, const std::string& type = {})
{
    FileNode node;
    node.name = name;
    node.size = size;
    node.year = year;
    node.dataType = type;
    return node;
}

FileNode DeletedFolder()
{
    FileNode node = Node(vsl::ui::kDeletedFilesName);
    node.isDirectory = true;
    node.isDeleted = true;
    node.headerBlock = vsl::ui::kDeletedFilesKey;
    return node;
}

std::vector<std::string> Order(std::vector<FileNode> nodes, const std::vector<FileListSortKey>& keys)
{
    vsl::ui::SortFileNodes(nodes, keys);
    std::vector<std::string> names;
    for (const FileNode& n : nodes) names.push_back(n.name);
    return names;
}

TEST(FileListFormatTest, ProtectionFlagsByteCountsAndTitles)
{
    EXPECT_EQ(vsl::ui::FormatFlags(0x8F), "H-------");
    EXPECT_EQ(vsl::ui::FormatFlags(0x05), "----R-E-");
    EXPECT_EQ(vsl::ui::FormatFlags(0), "----RWED");
    EXPECT_EQ(vsl::ui::FormatFlags(0x70), "-SPARWED");

    struct Case {
        int64_t bytes;
        const char* text;
    } cases[] = {{-1, "?"},
                 {0, "0 B"},
                 {1023, "1023 B"},
                 {1024, "1.0 KB"},
                 {1536, "1.5 KB"},
                 {1048575, "1024.0 KB"},
                 {1048576, "1.00 MB"},
                 {901120, "880.0 KB"},
                 {3 * 1048576 / 2, "1.50 MB"}};
    for (const Case& c : cases) EXPECT_EQ(vsl::ui::HumanBytes(c.bytes), c.text) << c.bytes;

    EXPECT_EQ(vsl::ui::FileListTitle("disk.adf", 3), "disk.adf###FileListView_3");
    EXPECT_EQ(vsl::ui::FileListTitle("", 3), "File Browser###FileListView_3");
    EXPECT_EQ(vsl::ui::FileListTitle("", 0), "File Browser");
    EXPECT_EQ(vsl::ui::FileListTitle("disk.adf", 0), "disk.adf###File Browser");
}

// The table's Name column prefers the descending direction, which reads A to Z.
TEST(FileListFormatTest, NamesSortWithoutCaseAndExactBytesBreakTies)
{
    const std::vector<FileNode> nodes = {Node("C"), Node("b"), Node("A")};
    EXPECT_EQ(Order(nodes, {{0, false}}), (std::vector<std::string>{"A", "b", "C"}));
    EXPECT_EQ(Order(nodes, {{0, true}}), (std::vector<std::string>{"C", "b", "A"}));
    EXPECT_EQ(Order({Node("Readme"), Node("README")}, {{0, false}}), (std::vector<std::string>{"README", "Readme"}));
    EXPECT_EQ(Order({Node("Readme"), Node("README")}, {{0, true}}), (std::vector<std::string>{"README", "Readme"}));
    // Flags and Comment have no key: the exact names decide, ascending.
    for (int column : {3, 5}) {
        for (bool ascending : {true, false}) {
            EXPECT_EQ(Order({Node("b"), Node("a"), Node("B")}, {{column, ascending}}),
                      (std::vector<std::string>{"B", "a", "b"}));
        }
    }
}

TEST(FileListFormatTest, DeletedFilesFolderIsLastUnderEveryColumnAndDirection)
{
    FileNode big = Node("zz", 100000, 2020, "Image");
    FileNode small = Node("aa", 1, 1980, "Audio");
    FileNode dir = Node("Dir");
    dir.isDirectory = true;
    dir.children = {Node("y"), DeletedFolder(), Node("x")};
    const std::vector<FileNode> nodes = {DeletedFolder(), big, small, dir};
    for (int column = 0; column < 6; ++column) {
        for (bool ascending : {true, false}) {
            std::vector<FileNode> sorted = nodes;
            vsl::ui::SortFileNodes(sorted, {{column, ascending}});
            EXPECT_EQ(sorted.back().name, vsl::ui::kDeletedFilesName) << column << ascending;
            const FileNode& sortedDir =
                *std::find_if(sorted.begin(), sorted.end(), [](const FileNode& n) { return n.name == "Dir"; });
            EXPECT_EQ(sortedDir.children.back().name, vsl::ui::kDeletedFilesName) << column << ascending;
        }
    }
    // Size, date and data type: ascending lists the greatest first.
    EXPECT_EQ(Order({small, big}, {{1, true}}).front(), "zz");
    EXPECT_EQ(Order({small, big}, {{1, false}}).front(), "aa");
    EXPECT_EQ(Order({small, big}, {{4, true}}).front(), "zz");
    EXPECT_EQ(Order({small, big}, {{2, true}}).front(), "zz");
    // No keys at all: exact names ascending.
    EXPECT_EQ(Order({Node("b"), Node("B"), Node("a")}, {}), (std::vector<std::string>{"B", "a", "b"}));
}

}  // namespace
