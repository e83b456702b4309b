// Blocks to and from host files, and saved find hits, over a real copy of testffs.adf. Host files
// are checked against dd; refused operations leave image and files byte for byte as they were.

#include "core/disk/BlockFileOperations.h"
#include "core/disk/AdfHandler.h"
#include "tests/disk/TestImages.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using vsl::core::AdfHandler;
using vsl::core::BlockFileOperations;
using vsl::core::SearchResult;
using Bytes = std::vector<uint8_t>;

class BlockFileOperationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_image = m_dir.Path() / "testffs.adf";
        fs::copy_file(vsl::test::AdfDir() / "testffs.adf", m_image);
        // The shared image is read-only; the copy is writable, as a user's image is (Save refuses read-only files).
        fs::permissions(m_image, fs::perms::owner_write, fs::perm_options::add);
        m_original = vsl::test::ReadFileBytes(m_image);
        ASSERT_TRUE(m_handler.Mount(m_image.string()));
        m_handler.SetWriteProtected(false);
    }
    Bytes Dd(uint32_t skip, uint32_t count)
    {
        const fs::path out = m_dir.Path() / "dd.bin";
        int status = -1;
        vsl::test::RunProgram({"dd", "if=" + m_image.string(), "of=" + out.string(), "bs=512",
                               "skip=" + std::to_string(skip), "count=" + std::to_string(count)},
                              &status);
        EXPECT_EQ(status, 0);
        return vsl::test::ReadFileBytes(out);
    }
    std::set<uint32_t> Modified()
    {
        std::set<uint32_t> blocks;
        const auto flags = m_handler.GetBlockModificationStatus();
        for (uint32_t i = 0; i < flags.size(); ++i)
            if (flags[i]) blocks.insert(i);
        return blocks;
    }
    vsl::test::TempDir m_dir;
    fs::path m_image;
    Bytes m_original;
    AdfHandler m_handler;
};

TEST_F(BlockFileOperationsTest, SavedBlocksEqualWhatDdCutsFromTheImage)
{
    if (!vsl::test::HaveProgram("dd")) GTEST_SKIP() << "dd is not installed";
    const fs::path out = m_dir.Path() / "blocks.bin";
    std::string error;
    ASSERT_TRUE(BlockFileOperations::SaveBlocks(m_handler, {880, 881, 882}, out.string(), error)) << error;
    EXPECT_EQ(vsl::test::ReadFileBytes(out), Dd(880, 3));
    EXPECT_EQ(fs::file_size(out), 3u * 512);
    // Not consecutive: ascending order, one after the other.
    ASSERT_TRUE(BlockFileOperations::SaveBlocks(m_handler, {7, 2}, out.string(), error));
    Bytes expected = Dd(2, 1);
    const Bytes seven = Dd(7, 1);
    expected.insert(expected.end(), seven.begin(), seven.end());
    EXPECT_EQ(vsl::test::ReadFileBytes(out), expected);
}

TEST_F(BlockFileOperationsTest, RefusedSavesLeaveAnExistingFileAlone)
{
    const fs::path out = m_dir.Path() / "keep.bin";
    vsl::test::WriteFileBytes(out, {1, 2, 3});
    std::string error;
    EXPECT_FALSE(BlockFileOperations::SaveBlocks(m_handler, {}, out.string(), error));
    EXPECT_FALSE(BlockFileOperations::SaveBlocks(m_handler, {5, 999999}, out.string(), error));
    EXPECT_NE(error.find("999999"), std::string::npos);
    EXPECT_EQ(vsl::test::ReadFileBytes(out), (Bytes{1, 2, 3}));
    EXPECT_FALSE(BlockFileOperations::SaveBlocks(m_handler, {5}, (m_dir.Path() / "no" / "such.bin").string(), error));
    EXPECT_FALSE(fs::exists(m_dir.Path() / "no"));
}

TEST_F(BlockFileOperationsTest, InsertedFileLandsOnConsecutiveBlocksAndOnlyThoseChange)
{
    Bytes file(1300);
    for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i * 7 + 1);
    const fs::path source = m_dir.Path() / "insert.bin";
    vsl::test::WriteFileBytes(source, file);
    std::string error;
    uint32_t written = 0;
    ASSERT_TRUE(BlockFileOperations::InsertBinary(m_handler, 1500, source.string(), written, error)) << error;
    EXPECT_EQ(written, 3u);
    EXPECT_EQ(Modified(), (std::set<uint32_t>{1500, 1501, 1502}));
    ASSERT_TRUE(m_handler.Save());
    const Bytes after = vsl::test::ReadFileBytes(m_image);
    EXPECT_TRUE(std::equal(file.begin(), file.end(), after.begin() + 1500 * 512));
    EXPECT_TRUE(
        std::all_of(after.begin() + 1500 * 512 + 1300, after.begin() + 1503 * 512, [](uint8_t b) { return b == 0; }));
    // Everything else as before.
    Bytes expected = m_original;
    std::copy(after.begin() + 1500 * 512, after.begin() + 1503 * 512, expected.begin() + 1500 * 512);
    EXPECT_EQ(after, expected);
}

TEST_F(BlockFileOperationsTest, RefusedInsertsChangeNothing)
{
    const fs::path source = m_dir.Path() / "insert.bin";
    vsl::test::WriteFileBytes(source, Bytes(2048, 0xAA));
    const fs::path empty = m_dir.Path() / "empty.bin";
    vsl::test::WriteFileBytes(empty, {});
    struct Case {
        const char* what;
        uint32_t start;
        fs::path path;
        bool writeProtected;
    } cases[] = {
        {"too large for the room left", 1758, source, false},
        {"start past the disk", 5000, source, false},
        {"empty file", 100, empty, false},
        {"missing file", 100, m_dir.Path() / "missing.bin", false},
        {"write-protected", 100, source, true},
    };
    for (const Case& c : cases) {
        m_handler.SetWriteProtected(c.writeProtected);
        std::string error;
        uint32_t written = 7;
        EXPECT_FALSE(BlockFileOperations::InsertBinary(m_handler, c.start, c.path.string(), written, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_EQ(written, 0u) << c.what;
        EXPECT_TRUE(Modified().empty()) << c.what;
    }
    m_handler.SetWriteProtected(false);
    ASSERT_TRUE(m_handler.Save());
    EXPECT_EQ(vsl::test::ReadFileBytes(m_image), m_original);
}

TEST_F(BlockFileOperationsTest, ClearBlockZeroesOneBlockAndIsRefusedWhenProtected)
{
    std::string error;
    m_handler.SetWriteProtected(true);
    EXPECT_FALSE(BlockFileOperations::ClearBlock(m_handler, 1200, error));
    EXPECT_TRUE(Modified().empty());
    m_handler.SetWriteProtected(false);
    ASSERT_TRUE(BlockFileOperations::ClearBlock(m_handler, 1200, error)) << error;
    EXPECT_EQ(Modified(), std::set<uint32_t>{1200});
    EXPECT_EQ(m_handler.ReadBlock(1200), Bytes(512, 0));
}

TEST_F(BlockFileOperationsTest, SavedHitsRunOnIntoTheFollowingBlocks)
{
    SearchResult hit;
    hit.block = 10;
    hit.offset = 500;
    hit.length = 1000;
    const fs::path out = m_dir.Path() / "hit.bin";
    std::string error;
    ASSERT_TRUE(BlockFileOperations::SaveHit(m_handler, hit, out.string(), error)) << error;
    EXPECT_EQ(vsl::test::ReadFileBytes(out),
              Bytes(m_original.begin() + 10 * 512 + 500, m_original.begin() + 10 * 512 + 1500));

    // Past the last block: refused, nothing written.
    hit.block = 1759;
    hit.offset = 500;
    hit.length = 100;
    const fs::path refused = m_dir.Path() / "refused.bin";
    EXPECT_FALSE(BlockFileOperations::SaveHit(m_handler, hit, refused.string(), error));
    EXPECT_EQ(error, "Failed to read full data from disk.");
    EXPECT_FALSE(fs::exists(refused));

    // A file hit saves the whole file, whatever its length says.
    const uint32_t header = m_handler.FindFile(0, "secret.S");
    ASSERT_NE(header, 0u);
    SearchResult file;
    file.isFile = true;
    file.block = header;
    file.fileHeaderBlock = header;
    file.length = 3;
    ASSERT_TRUE(BlockFileOperations::SaveHit(m_handler, file, out.string(), error));
    EXPECT_EQ(fs::file_size(out), 1092u);
}

}  // namespace
