// The tree a host folder's file list shows: node numbers depth first in listing order, the table
// from numbers back to entry ids, the root's name, sizes that do not fit, links as leaves with their
// comment, and the case-collision comment.

#include "core/disk/HostFolderTree.h"
#include "tests/host_folder/HostFolderFixture.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using vsl::core::DocumentEntryId;
using vsl::core::FileNode;
using vsl::core::HostDirectoryDocument;
using vsl::core::HostDirectoryEntry;
using vsl::core::HostFolderTree;
using vsl::test::HostFolderFixture;

namespace {

class HostFolderTreeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("vsl_tree_" + std::to_string(getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir / "Folder");
    }
    void TearDown() override { fs::remove_all(m_dir); }

    fs::path Root() const { return m_dir / "Folder"; }

    FileNode Build(const std::string& label = {})
    {
        std::string error;
        EXPECT_TRUE(m_document.Open(Root(), true, error, std::nullopt, label)) << error;
        return HostFolderTree::Build(m_document, m_numbers, {});
    }

    fs::path m_dir;
    HostDirectoryDocument m_document;
    std::unordered_map<uint32_t, DocumentEntryId> m_numbers;
};

// "key path" lines of a tree, depth first.
void Lines(const FileNode& node, const std::string& prefix, std::vector<std::string>& out)
{
    for (const FileNode& child : node.children) {
        out.push_back(std::to_string(child.headerBlock) + " " + prefix + child.name + " parent " +
                      std::to_string(child.parentBlock));
        Lines(child, prefix + child.name + "/", out);
    }
}

const FileNode* Child(const FileNode& node, const std::string& name)
{
    for (const FileNode& child : node.children) {
        if (child.name == name) return &child;
    }
    return nullptr;
}

TEST_F(HostFolderTreeTest, NodesAreNumberedDepthFirstInListingOrderAndMapBackToTheirIds)
{
    HostFolderFixture::WriteText(Root() / "b.txt", "b");
    HostFolderFixture::WriteText(Root() / "A.txt", "a");
    fs::create_directories(Root() / "Sub");
    HostFolderFixture::WriteText(Root() / "Sub" / "c.txt", "c");

    const FileNode tree = Build();
    std::vector<std::string> lines;
    Lines(tree, "", lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"1 Sub parent 0", "2 Sub/c.txt parent 1", "3 A.txt parent 0",
                                               "4 b.txt parent 0"}));
    const std::map<uint32_t, std::string> want{{0, ""}, {1, "Sub"}, {2, "Sub/c.txt"}, {3, "A.txt"}, {4, "b.txt"}};
    ASSERT_EQ(m_numbers.size(), want.size());
    for (const auto& [number, id] : want) EXPECT_EQ(m_numbers.at(number).Text(), id) << number;
    EXPECT_EQ(tree.headerBlock, 0u);
    EXPECT_TRUE(tree.id.IsEmpty());
    EXPECT_TRUE(tree.isDirectory);

    // A deleted file takes its number with it; the others keep theirs, and a new file gets a
    // number never given before, so the list can be changed in place.
    fs::remove(Root() / "A.txt");
    HostFolderFixture::WriteText(Root() / "a2.txt", "new");
    std::string error;
    ASSERT_TRUE(m_document.RefreshNow(error)) << error;
    const FileNode after = HostFolderTree::Build(m_document, m_numbers, {});
    lines.clear();
    Lines(after, "", lines);
    EXPECT_EQ(lines, (std::vector<std::string>{"1 Sub parent 0", "2 Sub/c.txt parent 1", "5 a2.txt parent 0",
                                               "4 b.txt parent 0"}));
    EXPECT_EQ(m_numbers.size(), 5u);
    EXPECT_EQ(m_numbers.at(4).Text(), "b.txt");
    EXPECT_EQ(m_numbers.count(3), 0u);
}

TEST_F(HostFolderTreeTest, RootIsNamedByTheLabelOrElseByTheFolder)
{
    EXPECT_EQ(Build("Work").name, "Work");
    HostDirectoryDocument other;
    std::string error;
    ASSERT_TRUE(other.Open(Root(), true, error)) << error;
    EXPECT_EQ(HostFolderTree::Build(other, m_numbers, {}).name, "Folder");
}

TEST_F(HostFolderTreeTest, EntryFieldsFollowTheListing)
{
    const std::string longName = "a name much longer than thirty characters.txt";
    HostFolderFixture::WriteText(Root() / longName, "12345");
    {
        std::ofstream big(Root() / "big.bin");
    }
    fs::resize_file(Root() / "big.bin", 3ull << 30);  // sparse: no disk space taken
    HostFolderFixture::WriteText(Root() / "README", "x");
    HostFolderFixture::WriteText(Root() / "readme", "y");
    fs::create_directories(m_dir / "elsewhere");
    HostFolderFixture::WriteText(m_dir / "elsewhere" / "hidden.txt", "outside");
    fs::create_directory_symlink("../elsewhere", Root() / "outdir");
    fs::create_directories(Root() / "Inside");
    HostFolderFixture::WriteText(Root() / "Inside" / "deep.txt", "deep");
    fs::create_directory_symlink("Inside", Root() / "indir");

    std::vector<std::string> identified;
    std::string error;
    ASSERT_TRUE(m_document.Open(Root(), true, error)) << error;
    const FileNode tree =
        HostFolderTree::Build(m_document, m_numbers, [&](const HostDirectoryEntry& entry, FileNode& node) {
            identified.push_back(entry.id.Text());
            node.dataType = "T";
        });

    const FileNode* named = Child(tree, longName);
    ASSERT_NE(named, nullptr) << "a long host name is kept whole";
    EXPECT_EQ(named->size, 5u);
    EXPECT_EQ(named->dataType, "T");
    // A host file shows its modification time as its date (UTC), as the images show theirs.
    struct stat info {};
    ASSERT_EQ(::stat((Root() / longName).c_str(), &info), 0);
    std::tm written{};
    gmtime_r(&info.st_mtime, &written);
    EXPECT_EQ(named->year, written.tm_year + 1900);
    EXPECT_EQ(named->month, written.tm_mon + 1);
    EXPECT_EQ(named->day, written.tm_mday);
    EXPECT_EQ(named->hour, written.tm_hour);
    EXPECT_EQ(named->minute, written.tm_min);
    EXPECT_EQ(named->protection, 0u);
    ASSERT_NE(Child(tree, "big.bin"), nullptr);
    EXPECT_EQ(Child(tree, "big.bin")->size, 2147483647u);
    for (const char* name : {"README", "readme"}) {
        ASSERT_NE(Child(tree, name), nullptr) << name;
        EXPECT_EQ(Child(tree, name)->comment, HostFolderTree::kCaseCollisionComment) << name;
    }
    const FileNode* outside = Child(tree, "outdir");
    ASSERT_NE(outside, nullptr);
    EXPECT_FALSE(outside->isDirectory);
    EXPECT_TRUE(outside->children.empty());
    EXPECT_EQ(outside->comment, HostFolderTree::kOutsideLinkComment);
    const FileNode* inside = Child(tree, "indir");
    ASSERT_NE(inside, nullptr);
    EXPECT_TRUE(inside->children.empty()) << "links are never descended";
    EXPECT_TRUE(inside->comment.empty());
    const FileNode* folder = Child(tree, "Inside");
    ASSERT_NE(folder, nullptr);
    EXPECT_TRUE(folder->isDirectory);
    EXPECT_TRUE(folder->dataType.empty()) << "folders are not identified";
    ASSERT_EQ(folder->children.size(), 1u);
    // Every file and link was offered for identification, no folder was.
    std::sort(identified.begin(), identified.end());
    EXPECT_EQ(identified, (std::vector<std::string>{"Inside/deep.txt", "README", longName, "big.bin", "indir", "outdir",
                                                    "readme"}));
}

}  // namespace
