// The disk searcher over synthetic disks (every rule of the pattern scans and the module search)
// and over real images, where its hits must be the ones grep finds in the same file.

#include "core/disk/DiskSearcher.h"
#include "core/disk/AdfHandler.h"
#include "tests/disk/TestImages.h"
#include "tests/disk_search/GrepHits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

using vsl::core::AdfHandler;
using vsl::core::DiskSearcher;
using vsl::core::SearchResult;
using Bytes = std::vector<uint8_t>;

// A searcher over an in-memory disk; blocks listed in `unreadable` read as empty.
struct MemoryDisk {
    explicit MemoryDisk(uint32_t blocks) : bytes(size_t(blocks) * 512, 0) {}
    void Attach(DiskSearcher& searcher)
    {
        searcher.SetDiskInfo(static_cast<uint32_t>(bytes.size() / 512), [this](uint32_t block) {
            if (std::find(unreadable.begin(), unreadable.end(), block) != unreadable.end()) return Bytes();
            return Bytes(bytes.begin() + block * 512, bytes.begin() + (block + 1) * 512);
        });
    }
    void Put(size_t at, const std::string& text) { std::memcpy(bytes.data() + at, text.data(), text.size()); }
    Bytes bytes;
    std::vector<uint32_t> unreadable;
};

Bytes B(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

std::vector<uint64_t> GlobalOffsets(const std::vector<SearchResult>& hits)
{
    std::vector<uint64_t> offsets;
    for (const SearchResult& hit : hits) offsets.push_back(uint64_t(hit.block) * 512 + hit.offset);
    return offsets;
}

TEST(DiskSearcherTest, ParseHexReadsDigitPairsAndIgnoresBlanks)
{
    struct Case {
        const char* text;
        Bytes bytes;
    } cases[] = {
        {"4e 75", {0x4E, 0x75}}, {"ABC", {0xAB, 0x0C}},
        {"   \t\n", {}},         {"", {}},
        {"0x", {0x00}},          {"dead BEEF", {0xDE, 0xAD, 0xBE, 0xEF}},
        {"zz41", {0x00, 0x41}},  {"4g", {0x04}},
    };
    for (const Case& c : cases) EXPECT_EQ(DiskSearcher::ParseHex(c.text), c.bytes) << c.text;
}

TEST(DiskSearcherTest, NothingIsFoundWithoutAReaderBlocksOrPattern)
{
    DiskSearcher searcher;
    uint32_t block = 7;
    uint64_t offset = 7;
    EXPECT_FALSE(searcher.FindNext(B("A"), true, false, 0, 0, block, offset));
    EXPECT_TRUE(searcher.FindAll(B("A"), true, DiskSearcher::SearchType::Ascii).empty());
    EXPECT_TRUE(searcher.SnapshotBlocks().empty());
    MemoryDisk disk(4);
    disk.Attach(searcher);
    EXPECT_FALSE(searcher.FindNext({}, true, false, 0, 0, block, offset));
    int calls = 0;
    EXPECT_TRUE(searcher.FindAll({}, true, DiskSearcher::SearchType::Hex, [&](float) { ++calls; }).empty());
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(block, 7u);
}

TEST(DiskSearcherTest, FindNextWrapsAroundAndTriesTheStartFirst)
{
    MemoryDisk disk(20);
    disk.Put(100, "DOS");
    disk.Put(5 * 512 + 7, "DOS");
    DiskSearcher searcher;
    disk.Attach(searcher);
    uint32_t block = 0;
    uint64_t offset = 0;

    ASSERT_TRUE(searcher.FindNext(B("DOS"), true, false, 0, 100, block, offset));  // the start itself
    EXPECT_EQ(block, 0u);
    EXPECT_EQ(offset, 100u);
    ASSERT_TRUE(searcher.FindNext(B("DOS"), true, false, 0, 101, block, offset));
    EXPECT_EQ(block, 5u);
    EXPECT_EQ(offset, 7u);
    // Forward from the disk's last byte: around to the first hit.
    ASSERT_TRUE(searcher.FindNext(B("DOS"), true, false, 19, 511, block, offset));
    EXPECT_EQ(block, 0u);
    EXPECT_EQ(offset, 100u);
    // Backward from block 0 byte 99 wraps to the last hit.
    ASSERT_TRUE(searcher.FindNext(B("DOS"), true, true, 0, 99, block, offset));
    EXPECT_EQ(block, 5u);
    EXPECT_EQ(offset, 7u);
    // The all-ones offset is the block's byte 511: block 5 from 511 backward finds 5:7.
    ASSERT_TRUE(searcher.FindNext(B("DOS"), true, true, 5, DiskSearcher::kLastByte, block, offset));
    EXPECT_EQ(offset, 7u);
    // A start past the disk: forward from 0, backward from the end.
    ASSERT_TRUE(searcher.FindNext(B("DOS"), true, true, 400, 0, block, offset));
    EXPECT_EQ(block, 5u);
    ASSERT_TRUE(searcher.FindNext(B("DOS"), true, false, 400, 0, block, offset));
    EXPECT_EQ(block, 0u);
    EXPECT_FALSE(searcher.FindNext(B("NOPE"), true, false, 3, 9, block, offset));
}

TEST(DiskSearcherTest, AllOnesStartOffsetIsTheBlocksLastByte)
{
    MemoryDisk disk(4);
    disk.bytes[2 * 512 + 511] = 0x5A;
    DiskSearcher searcher;
    disk.Attach(searcher);
    uint32_t block = 0;
    uint64_t offset = 0;
    ASSERT_TRUE(searcher.FindNext({0x5A}, true, false, 2, DiskSearcher::kLastByte, block, offset));
    EXPECT_EQ(block, 2u);
    EXPECT_EQ(offset, 511u);
}

TEST(DiskSearcherTest, PatternsAcrossABlockBorderAreFoundButNeverPastTheDisksEnd)
{
    MemoryDisk disk(8);
    disk.Put(5 * 512 + 509, "ABCDEFG");  // straddles blocks 5 and 6
    disk.Put(8 * 512 - 3, "XYZ");        // the disk's last bytes
    disk.Put(0, "Q");                    // "XYZQ" would need a wrap
    DiskSearcher searcher;
    disk.Attach(searcher);
    uint32_t block = 0;
    uint64_t offset = 0;
    ASSERT_TRUE(searcher.FindNext(B("ABCDEFG"), true, false, 0, 0, block, offset));
    EXPECT_EQ(block, 5u);
    EXPECT_EQ(offset, 509u);
    const auto hits = searcher.FindAll(B("ABCDEFG"), true, DiskSearcher::SearchType::Hex);
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0].block, 5u);
    EXPECT_EQ(hits[0].offset, 509u);
    EXPECT_EQ(hits[0].length, 7u);
    EXPECT_TRUE(searcher.FindAll(B("XYZQ"), true, DiskSearcher::SearchType::Ascii).empty());
    EXPECT_FALSE(searcher.FindNext(B("XYZQ"), true, false, 0, 0, block, offset));
    EXPECT_EQ(searcher.FindAll(B("XYZ"), true, DiskSearcher::SearchType::Ascii).size(), 1u);
}

TEST(DiskSearcherTest, FindAllHitsDoNotOverlapAndCarryTheirContext)
{
    MemoryDisk disk(2);
    disk.Put(0, "AAAA");
    disk.Put(300, "hello\x01world");
    DiskSearcher searcher;
    disk.Attach(searcher);
    EXPECT_EQ(GlobalOffsets(searcher.FindAll(B("AA"), true, DiskSearcher::SearchType::Ascii)),
              (std::vector<uint64_t>{0, 2}));

    const auto early = searcher.FindAll(B("AAAA"), true, DiskSearcher::SearchType::Ascii);
    ASSERT_EQ(early.size(), 1u);
    EXPECT_EQ(early[0].text, std::string("AAAA") + std::string(20, '.'));  // read from 0, length + 20

    const auto world = searcher.FindAll(B("world"), true, DiskSearcher::SearchType::Ascii);
    ASSERT_EQ(world.size(), 1u);
    EXPECT_EQ(world[0].text, std::string("....hello.world") + std::string(10, '.'));

    Bytes nine;
    for (uint8_t i = 1; i <= 9; ++i) nine.push_back(i);
    disk.bytes.assign(disk.bytes.size(), 0);
    std::copy(nine.begin(), nine.end(), disk.bytes.begin() + 40);
    const auto hex = searcher.FindAll(nine, true, DiskSearcher::SearchType::Hex);
    ASSERT_EQ(hex.size(), 1u);
    EXPECT_EQ(hex[0].text, "01 02 03 04 05 06 07 08 ...");
}

TEST(DiskSearcherTest, CaseFoldingTouchesOnlyAsciiLetters)
{
    MemoryDisk disk(2);
    disk.Put(10, "ABC");
    disk.Put(20, "aBc");
    disk.bytes[30] = 0xE4;
    DiskSearcher searcher;
    disk.Attach(searcher);
    EXPECT_EQ(GlobalOffsets(searcher.FindAll(B("abc"), false, DiskSearcher::SearchType::Ascii)),
              (std::vector<uint64_t>{10, 20}));
    EXPECT_TRUE(searcher.FindAll(B("abc"), true, DiskSearcher::SearchType::Ascii).empty());
    EXPECT_TRUE(searcher.FindAll({0xC4}, false, DiskSearcher::SearchType::Hex).empty());
}

TEST(DiskSearcherTest, UnreadableBlocksAreSkippedAndProgressIsReported)
{
    MemoryDisk disk(300);
    disk.Put(10 * 512 + 4, "KEY");
    disk.Put(11 * 512 + 4, "KEY");
    disk.Put(250 * 512, "KEY");
    disk.unreadable = {11};
    DiskSearcher searcher;
    disk.Attach(searcher);
    std::vector<float> progress;
    const auto hits = searcher.FindAll(B("KEY"), true, DiskSearcher::SearchType::Ascii,
                                       [&](float value) { progress.push_back(value); });
    EXPECT_EQ(GlobalOffsets(hits), (std::vector<uint64_t>{10 * 512 + 4, 250 * 512}));
    ASSERT_EQ(progress.size(), 4u);  // blocks 0, 100, 200, then the end
    EXPECT_FLOAT_EQ(progress[1], 100.0f / 300.0f);
    EXPECT_FLOAT_EQ(progress.back(), 1.0f);
    uint32_t block = 0;
    uint64_t offset = 0;
    ASSERT_TRUE(searcher.FindNext(B("KEY"), true, false, 10, 5, block, offset));
    EXPECT_EQ(block, 250u);
    const auto snapshot = searcher.SnapshotBlocks();
    ASSERT_EQ(snapshot.size(), 300u);
    EXPECT_TRUE(snapshot[11].empty());
    EXPECT_EQ(snapshot[10][4], 'K');
    EXPECT_EQ(searcher.ReadBytes(10 * 512 + 510, 10).size(), 2u);  // ends at the unreadable block
}

// A module header at byte `at` of the disk: title, volumes, song length and tag.
void PutModule(MemoryDisk& disk, size_t at, const std::string& title, uint8_t volume, uint8_t songLength)
{
    disk.Put(at, title);
    for (int sample = 0; sample < 31; ++sample) {
        disk.bytes[at + 42 + sample * 30] = 0;
        disk.bytes[at + 43 + sample * 30] = sample == 0 ? 100 : 0;  // 200 bytes of sample data
        disk.bytes[at + 45 + sample * 30] = volume;
    }
    disk.bytes[at + 950] = songLength;
    for (int i = 0; i < songLength && i < 128; ++i) disk.bytes[at + 952 + i] = i == 0 ? 2 : 0;
    disk.Put(at + 1080, "M.K.");
}

TEST(DiskSearcherTest, ModulesAreFoundByTheirTagAndPlausibleHeader)
{
    MemoryDisk disk(40);
    PutModule(disk, 512 * 2 + 100, "song one", 64, 1);
    PutModule(disk, 512 * 12, std::string(20, '\0'), 0, 0);
    PutModule(disk, 512 * 22, "too loud", 65, 1);
    PutModule(disk, 512 * 32, "too long", 10, 129);
    DiskSearcher searcher;
    disk.Attach(searcher);
    const auto modules = searcher.FindAll({}, false, DiskSearcher::SearchType::ModFile);
    ASSERT_EQ(modules.size(), 2u);
    EXPECT_EQ(modules[0].block, 2u);
    EXPECT_EQ(modules[0].offset, 100u);
    EXPECT_EQ(modules[0].text, "song one");
    EXPECT_EQ(modules[0].length, 200u + 3 * 1024 + 1084);  // patterns 0..2
    EXPECT_FALSE(modules[0].isFile);
    EXPECT_EQ(modules[1].text, "Unknown");
    EXPECT_EQ(modules[1].length, 200u + 2108);
}

class DiskSearcherImageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!vsl::test::HaveProgram("grep")) GTEST_SKIP() << "grep is not installed";
        m_path = m_dir.Path() / "testffs.adf";
        std::filesystem::copy_file(vsl::test::AdfDir() / "testffs.adf", m_path);
        m_image = vsl::test::ReadFileBytes(m_path);
        ASSERT_TRUE(m_handler.Mount(m_path.string()));
        m_searcher.Configure(m_handler);
    }
    vsl::test::TempDir m_dir;
    std::filesystem::path m_path;
    Bytes m_image;
    AdfHandler m_handler;
    DiskSearcher m_searcher;
};

TEST_F(DiskSearcherImageTest, HitsAreTheOnesGrepFindsInTheImage)
{
    for (const char* text : {"openlib", "move", "dosname"}) {
        const auto expected = vsl::test::GrepOffsets(m_path, text, false);
        ASSERT_FALSE(expected.empty()) << text;
        EXPECT_EQ(GlobalOffsets(m_searcher.FindAll(B(text), true, DiskSearcher::SearchType::Ascii)), expected) << text;
    }
    const auto folded = vsl::test::GrepOffsets(m_path, "MOVE", true);
    EXPECT_EQ(GlobalOffsets(m_searcher.FindAll(B("MOVE"), false, DiskSearcher::SearchType::Ascii)), folded);
    EXPECT_TRUE(m_searcher.FindAll(B("MOVE"), true, DiskSearcher::SearchType::Ascii).empty());

    // Stepping with FindNext from each hit + 1 visits the same hits and wraps to the first.
    const auto hits = vsl::test::GrepOffsets(m_path, "openlib", false);
    uint32_t block = 0;
    uint64_t offset = 0;
    uint64_t at = 0;
    for (size_t i = 0; i <= hits.size(); ++i) {
        ASSERT_TRUE(m_searcher.FindNext(B("openlib"), true, false, uint32_t(at / 512), at % 512, block, offset));
        EXPECT_EQ(uint64_t(block) * 512 + offset, hits[i % hits.size()]);
        at = uint64_t(block) * 512 + offset + 1;
    }
}

TEST_F(DiskSearcherImageTest, AHexPatternSpanningTwoBlocksIsFound)
{
    // Eight bytes of a file's data that cross from one block into the next.
    const size_t border = 611390 / 512 * 512 + 512;
    const Bytes pattern(m_image.begin() + border - 4, m_image.begin() + border + 4);
    std::string hex;
    for (uint8_t byte : pattern) hex += fmt::format("{:02x} ", byte);
    const Bytes parsed = DiskSearcher::ParseHex(hex);
    ASSERT_EQ(parsed, pattern);

    std::vector<uint64_t> expected;
    for (size_t at = 0; at + pattern.size() <= m_image.size();) {
        if (std::equal(pattern.begin(), pattern.end(), m_image.begin() + at)) {
            expected.push_back(at);
            at += pattern.size();
        } else {
            ++at;
        }
    }
    ASSERT_NE(std::find(expected.begin(), expected.end(), border - 4), expected.end());
    const auto hits = m_searcher.FindAll(parsed, true, DiskSearcher::SearchType::Hex);
    EXPECT_EQ(GlobalOffsets(hits), expected);
    uint32_t block = 0;
    uint64_t offset = 0;
    ASSERT_TRUE(m_searcher.FindNext(parsed, true, false, uint32_t(border / 512) - 1, 0, block, offset));
    EXPECT_EQ(block, border / 512 - 1);
    EXPECT_EQ(offset, 508u);
}

TEST_F(DiskSearcherImageTest, ModulesOnAVolumeAreListedAsWholeFiles)
{
    const auto modules = m_searcher.FindAll({}, false, DiskSearcher::SearchType::ModFile);
    ASSERT_EQ(modules.size(), 1u);
    EXPECT_TRUE(modules[0].isFile);
    EXPECT_EQ(modules[0].text, "mod.And.DistantCall");
    EXPECT_EQ(modules[0].length, 145360u);
    EXPECT_EQ(modules[0].block, modules[0].fileHeaderBlock);
    const auto files = DiskSearcher::ListFiles(m_handler);
    EXPECT_NE(std::find_if(files.begin(), files.end(), [](const auto& f) { return f.name == "secret.S"; }),
              files.end());
    for (const auto& file : files) EXPECT_NE(file.name, "dir_1");
}

}  // namespace
