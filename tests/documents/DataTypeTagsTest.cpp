// The data types of a disk's files named on a worker: a tree is shown untyped at once and typed
// when the pass comes back (each type agreeing with what file(1) says of the same bytes), an entry
// met again keeps its type while only new ones wait, and a pass whose document or owner is gone
// brings nothing.

#include "core/documents/DataTypeTags.h"
#include "app/services/TaskQueue.h"
#include "core/disk/AdfHandler.h"
#include "core/disk/content/DataTypeManager.h"
#include "tests/app/ShellOutput.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using vsl::core::AdfHandler;
using vsl::core::DataTypeManager;
using vsl::core::DataTypeTags;
using vsl::core::FileNode;
using vsl::core::TaskQueue;

namespace {

std::vector<uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

struct Kind {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* fileSays;  // a part of what file(1) prints for these bytes
    const char* group;     // the group the list shows; empty: no type
};

const std::vector<Kind>& Kinds()
{
    static const std::vector<Kind> kinds = {
        {"picture.gif", Bytes(std::string("GIF87a\x01\x00\x01\x00", 10)), "GIF image", "Picture"},
        {"program",
         Bytes(std::string("\0\0\x03\xf3\0\0\0\0\0\0\0\x01\0\0\0\0\0\0\0\0\0\0\0\x01\0\0\x03\xe9\0\0\0\x01\x4e\x75\0\0"
                           "\0\0\x03\xf2",
                           44)),
         "AmigaOS loadseg", "Executable"},
        {"image.iff",
         Bytes(std::string("FORM\0\0\0\x2cILBMBMHD\0\0\0\x14\0\x10\0\x10\0\0\0\0\x01\0\0\0\0\0\0\x01\x01\0\0\x10\0\x10"
                           "BODY\0\0\0\0",
                           52)),
         "ILBM", "Picture"},
        {"notes.txt", Bytes("Plain words of a text file.\n"), "ASCII text", "Text"},
        {"noise.bin", {0x13, 0x37, 0x00, 0xFF, 0x80, 0x00, 0x01, 0xFE, 0x00, 0x7F, 0x00, 0xC3}, "data", ""},
    };
    return kinds;
}

const FileNode* Child(const FileNode& root, const std::string& name)
{
    for (const FileNode& child : root.children) {
        if (child.name == name) return &child;
    }
    return nullptr;
}

class DataTypeTagsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_dir = fs::temp_directory_path() / ("vsl_tags_" + std::to_string(getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        ASSERT_TRUE(m_disk.Mount(std::vector<uint8_t>(901120, 0)));
        m_disk.SetWriteProtected(false);
        ASSERT_TRUE(m_disk.Format("Kinds", false));
        for (const Kind& kind : Kinds()) ASSERT_TRUE(m_disk.ImportFile(0, kind.name, kind.bytes)) << kind.name;
        m_tags->SetOnTagged([this](uint32_t id) { m_told.push_back(id); });
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Runs finished work until the tagger has told of count passes.
    bool WaitForTold(size_t count)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (m_told.size() < count && std::chrono::steady_clock::now() < deadline) {
            m_tasks.RunDone();
            usleep(1000);
        }
        return m_told.size() >= count;
    }
    std::string FileSays(const Kind& kind) const
    {
        const fs::path path = m_dir / kind.name;
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(kind.bytes.data()), static_cast<std::streamsize>(kind.bytes.size()));
        return vsl::test::Shell("file -b '" + path.string() + "'");
    }

    fs::path m_dir;
    TaskQueue m_tasks{1};
    DataTypeManager m_types{{fs::path(VSL_SOURCE_DIR) / "datatypes"}};
    std::unique_ptr<DataTypeTags> m_tags = std::make_unique<DataTypeTags>(&m_tasks, m_types);
    AdfHandler m_disk;
    std::vector<uint32_t> m_told;
};

}  // namespace

TEST_F(DataTypeTagsTest, ATreeIsShownUntypedAndTypedWhenThePassIsBack)
{
    FileNode tree = m_disk.GetFileTree();
    EXPECT_FALSE(m_tags->Tag(7, m_disk, tree));
    EXPECT_TRUE(m_tags->Running(7));
    for (const FileNode& child : tree.children) EXPECT_EQ(child.dataType, "") << child.name;

    ASSERT_TRUE(WaitForTold(1));
    EXPECT_EQ(m_told, std::vector<uint32_t>{7});
    EXPECT_FALSE(m_tags->Running(7));
    tree = m_disk.GetFileTree();
    EXPECT_TRUE(m_tags->Tag(7, m_disk, tree));
    EXPECT_FALSE(m_tags->Running(7));
    for (const Kind& kind : Kinds()) {
        EXPECT_NE(FileSays(kind).find(kind.fileSays), std::string::npos) << kind.name << ": " << FileSays(kind);
        const FileNode* node = Child(tree, kind.name);
        ASSERT_NE(node, nullptr) << kind.name;
        EXPECT_EQ(node->dataTypeGroup, kind.group) << kind.name << " typed " << node->dataType;
        EXPECT_EQ(node->dataType.empty(), std::string(kind.group).empty()) << kind.name;
    }
}

TEST_F(DataTypeTagsTest, KnownEntriesKeepTheirTypesWhileOnlyNewOnesWait)
{
    FileNode tree = m_disk.GetFileTree();
    m_tags->Tag(1, m_disk, tree);
    ASSERT_TRUE(WaitForTold(1));

    ASSERT_TRUE(m_disk.ImportFile(0, "late.gif", Kinds()[0].bytes));
    tree = m_disk.GetFileTree();
    EXPECT_FALSE(m_tags->Tag(1, m_disk, tree));
    EXPECT_EQ(Child(tree, "program")->dataTypeGroup, "Executable");
    EXPECT_EQ(Child(tree, "late.gif")->dataType, "");
    // A second look while the pass runs starts no other.
    EXPECT_FALSE(m_tags->Tag(1, m_disk, tree));
    EXPECT_EQ(m_tasks.Pending(), 1u);

    ASSERT_TRUE(WaitForTold(2));
    tree = m_disk.GetFileTree();
    EXPECT_TRUE(m_tags->Tag(1, m_disk, tree));
    EXPECT_EQ(Child(tree, "late.gif")->dataTypeGroup, "Picture");
    // Another document's tree is its own: nothing is known for it.
    FileNode other = m_disk.GetFileTree();
    EXPECT_FALSE(m_tags->Tag(2, m_disk, other));
    EXPECT_EQ(Child(other, "late.gif")->dataType, "");
}

TEST_F(DataTypeTagsTest, APassWhoseDocumentOrOwnerIsGoneBringsNothing)
{
    FileNode tree = m_disk.GetFileTree();
    m_tags->Tag(3, m_disk, tree);
    m_tags->Forget(3);
    EXPECT_FALSE(m_tags->Running(3));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (m_tasks.Busy() && std::chrono::steady_clock::now() < deadline) {
        m_tasks.RunDone();
        usleep(1000);
    }
    EXPECT_FALSE(m_tasks.Busy());
    EXPECT_TRUE(m_told.empty());
    tree = m_disk.GetFileTree();
    EXPECT_FALSE(m_tags->Tag(3, m_disk, tree)) << "the dropped pass's types were kept";

    // The owner gone before its pass is back: the pass's half runs into nothing.
    m_tags.reset();
    while (m_tasks.Busy() && std::chrono::steady_clock::now() < deadline) {
        m_tasks.RunDone();
        usleep(1000);
    }
    EXPECT_FALSE(m_tasks.Busy());
    EXPECT_TRUE(m_told.empty());
}

// An entry no pass can name (the image holds no such file) stays untyped: the tree the pass looked
// at starts no second pass, and a tree that changed does.
TEST_F(DataTypeTagsTest, AnEntryNoPassCanNameDoesNotAskAgain)
{
    FileNode tree = m_disk.GetFileTree();
    FileNode ghost;
    ghost.name = "ghost";
    ghost.headerBlock = 1500;
    ghost.size = 10;
    tree.children.push_back(ghost);
    EXPECT_FALSE(m_tags->Tag(4, m_disk, tree));
    ASSERT_TRUE(WaitForTold(1));
    EXPECT_FALSE(m_tags->Tag(4, m_disk, tree));
    EXPECT_FALSE(m_tags->Running(4)) << "the same tree asked for another pass";
    EXPECT_EQ(Child(tree, "program")->dataTypeGroup, "Executable");
    EXPECT_EQ(Child(tree, "ghost")->dataType, "");

    ASSERT_TRUE(m_disk.ImportFile(0, "late.txt", Kinds()[3].bytes));
    FileNode changed = m_disk.GetFileTree();
    changed.children.push_back(ghost);
    EXPECT_FALSE(m_tags->Tag(4, m_disk, changed));
    EXPECT_TRUE(m_tags->Running(4));
    ASSERT_TRUE(WaitForTold(2));
    changed = m_disk.GetFileTree();
    EXPECT_TRUE(m_tags->Tag(4, m_disk, changed));
    EXPECT_EQ(Child(changed, "late.txt")->dataTypeGroup, "Text");
}

// On a hard disk the pass names the files of the partition shown, and another partition's files
// are its own: choosing it starts a pass of its own.
TEST_F(DataTypeTagsTest, APartitionShownIsNamedOnItsOwn)
{
    const fs::path image = m_dir / "hd6.hdf";
    vsl::test::Shell("gzip -dc '" + (fs::path(VSL_TESTDATA_DIR) / "adf" / "a590_WD93028XA_6parts.hdd.gz").string() +
                     "' > '" + image.string() + "'");
    std::ifstream in(image, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    AdfHandler disk;
    ASSERT_TRUE(disk.Mount(std::move(bytes)));
    ASSERT_TRUE(disk.IsPartitionedDevice());
    disk.SetWriteProtected(false);
    int chosen = -1;
    for (int index = 1; index < static_cast<int>(disk.GetPartitions().size()) && chosen < 0; ++index) {
        if (disk.SelectPartition(index) && disk.HasFileSystem() && disk.ImportFile(0, "picture.gif", Kinds()[0].bytes))
            chosen = index;
    }
    ASSERT_GE(chosen, 1) << "no partition after the first took a file";
    FileNode tree = disk.GetFileTree();
    EXPECT_FALSE(m_tags->Tag(9, disk, tree));
    ASSERT_TRUE(WaitForTold(1));
    tree = disk.GetFileTree();
    EXPECT_TRUE(m_tags->Tag(9, disk, tree));
    ASSERT_NE(Child(tree, "picture.gif"), nullptr);
    EXPECT_EQ(Child(tree, "picture.gif")->dataTypeGroup, "Picture");

    ASSERT_TRUE(disk.SelectPartition(0));
    FileNode first = disk.GetFileTree();
    if (std::any_of(first.children.begin(), first.children.end(),
                    [](const FileNode& node) { return !node.isDirectory && node.size > 0; })) {
        EXPECT_FALSE(m_tags->Tag(9, disk, first)) << "the other partition's tags named this one's files";
        EXPECT_TRUE(m_tags->Running(9));
        ASSERT_TRUE(WaitForTold(2));
    }
}
