// Block types, block analysis and checksums over real images.

#include "core/disk/AdfHandler.h"
#include "core/disk/BlockAnalyzer.h"
#include "core/disk/amigafs/BlockLayout.h"
#include "core/disk/amigafs/Endian.h"
#include "tests/disk/TestImages.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vsl::test {
namespace {

using core::AdfHandler;
using core::BlockAnalyzer;
using namespace core::amigafs;

TEST(BlockAnalysis, ChecksumFunctionsOnShortAndKnownInput)
{
    // With only the first long set to 2, the longs sum to 2 and the checksum is the negated sum,
    // 0xFFFFFFFE. Storing it at offset 20 brings the total of all longs to zero modulo 2^32, which
    // is what makes the block valid.
    std::vector<uint8_t> block(512, 0);
    PutBE32(block.data(), 2);
    EXPECT_EQ(BlockAnalyzer::CalculateChecksum(block, 20), 0xFFFFFFFEu);
    EXPECT_FALSE(BlockAnalyzer::ValidateChecksum(block, 20));
    PutBE32(block.data() + 20, 0xFFFFFFFE);
    EXPECT_TRUE(BlockAnalyzer::ValidateChecksum(block, 20));
    // One byte short of a sector yields the value 0 and fails validation, so a result of 0 alone
    // does not tell a short input from a computed checksum.
    EXPECT_EQ(BlockAnalyzer::CalculateChecksum(std::span<const uint8_t>(block.data(), 511), 20), 0u);
    EXPECT_FALSE(BlockAnalyzer::ValidateChecksum(std::span<const uint8_t>(block.data(), 511), 20));

    std::vector<uint8_t> boot(1024, 0);
    std::memcpy(boot.data(), "DOS\0", 4);
    PutBE32(boot.data() + 8, 880);
    // The boot checksum is the bitwise complement of the sum, not its negation: 0x444F5300 for
    // "DOS\0" plus 0x370 for 880 gives 0x444F5670, whose complement is 0xBBB0A98F. It spans both
    // boot sectors, so it needs 1024 bytes.
    EXPECT_EQ(BlockAnalyzer::CalculateBootBlockChecksum(boot), 0xBBB0A98Fu);
    PutBE32(boot.data() + 4, 0xBBB0A98F);
    EXPECT_TRUE(BlockAnalyzer::ValidateBootBlockChecksum(boot));
    EXPECT_EQ(BlockAnalyzer::CalculateBootBlockChecksum(std::span<const uint8_t>(boot.data(), 1023)), 0u);
}

TEST(BlockAnalysis, LabelTables)
{
    EXPECT_EQ(BlockAnalyzer::GetPrimaryTypeLabel(2), "T_SHORT");
    EXPECT_EQ(BlockAnalyzer::GetPrimaryTypeLabel(8), "T_DATA");
    EXPECT_EQ(BlockAnalyzer::GetPrimaryTypeLabel(16), "T_LIST");
    EXPECT_EQ(BlockAnalyzer::GetPrimaryTypeLabel(33), "T_DIRC");
    // A number outside the table gets a fallback that differs between the two lookups: "Unknown"
    // for primary types, "None" for secondary ones.
    EXPECT_EQ(BlockAnalyzer::GetPrimaryTypeLabel(7), "Unknown");
    EXPECT_EQ(BlockAnalyzer::GetSecondaryTypeLabel(1), "ST_ROOT");
    EXPECT_EQ(BlockAnalyzer::GetSecondaryTypeLabel(-4), "ST_LFILE");
    EXPECT_EQ(BlockAnalyzer::GetSecondaryTypeLabel(4), "ST_LDIR");
    EXPECT_EQ(BlockAnalyzer::GetSecondaryTypeLabel(9), "None");
}

TEST(BlockAnalysis, BlockTypeMapOfFfsAndOfsVolumes)
{
    AdfHandler ffs;
    ASSERT_TRUE(ffs.Mount(ReadFileBytes(AdfDir() / "testffs.adf")));
    const auto labels = ffs.GetAllBlockTypes();
    ASSERT_EQ(labels.size(), 1760u);
    EXPECT_EQ(labels[0], "BootBlock");
    EXPECT_EQ(labels[1], "BootBlock");
    EXPECT_EQ(labels[880], "ST_ROOT");
    const auto root = ffs.GetRootBlockInfo();
    EXPECT_EQ(labels[root.bitmapPages[0]], "BitmapBlock");
    // The root's extension field names a cache block here because this image has a directory cache
    // volume (DOS type 5).
    EXPECT_EQ(labels[root.extension], "T_DIRC");  // directory cache of the root

    // Every data and extension block of the module maps to its type, and data blocks to their owner.
    const auto mod = ffs.GetVolume()->FindEntry(880, "mod.And.DistantCall");
    ASSERT_TRUE(mod);
    FileBlocks blocks;
    ASSERT_TRUE(ffs.GetVolume()->GetFileBlocks(*mod, blocks));
    EXPECT_EQ(labels[*mod], "ST_FILE");
    // FFS data blocks are raw file content without a header, so their type and owner must come
    // from the tables of the file that lists them. Nothing in the bytes of the block would tell.
    for (uint32_t b : blocks.data) {
        EXPECT_EQ(labels[b], "T_DATA") << b;
        const auto details = ffs.AnalyzeBlock(b, ffs.ReadBlock(b));
        EXPECT_EQ(details.ownerHeaderBlock, *mod);
        EXPECT_TRUE(details.isDataBlock);
    }
    for (uint32_t b : blocks.extensions) EXPECT_EQ(labels[b], "T_LIST");
    // The label map and the bitmap count must agree exactly: a free block with leftover content
    // still has to be labelled "Free".
    size_t freeCount = 0;
    for (const auto& l : labels) freeCount += l == "Free" ? 1 : 0;
    EXPECT_EQ(freeCount, ffs.GetFreeBlocks());

    AdfHandler ofs;
    ASSERT_TRUE(ofs.Mount(ReadFileBytes(AdfDir() / "testofs.adf")));
    const auto ofsLabels = ofs.GetAllBlockTypes();
    // OFS data blocks do carry a header, so owner, sequence number and size can be read from the
    // block itself. The header takes 24 bytes, which leaves 512 - 24 = 488 bytes in a full block.
    const auto details = ofs.AnalyzeBlock(885, ofs.ReadBlock(885));
    EXPECT_EQ(ofsLabels[885], "T_DATA");
    EXPECT_TRUE(details.isDataBlock);
    EXPECT_EQ(details.ownerHeaderBlock, 884u);
    EXPECT_EQ(details.sequenceNumber, 1u);
    EXPECT_EQ(details.dataSize, 488u);
    EXPECT_TRUE(details.checksumValid);
}

TEST(BlockAnalysis, UnknownUsedFfsBlockAndRepeatedScans)
{
    std::vector<uint8_t> image = ReadFileBytes(AdfDir() / "testffs.adf");
    AdfHandler handler;
    ASSERT_TRUE(handler.Mount(image));
    handler.SetWriteProtected(false);
    uint32_t freeBlock = 0;
    // Searches downwards and stops at the first free block. Zero can stand for "none found"
    // because block 0 is a boot block and is never reported free.
    for (uint32_t b = 1700; b > 2 && !freeBlock; --b) freeBlock = handler.IsBlockFree(b) ? b : 0;
    ASSERT_NE(freeBlock, 0u);
    // Mark the block used in the bitmap without any file naming it: an unknown used block.
    handler.GetVolume()->GetBitmap().SetFree(freeBlock, false);
    ASSERT_TRUE(handler.GetVolume()->FlushBitmap());
    // The bitmap was changed through the volume and not through the handler, so labels made
    // earlier must be dropped before the next scan.
    handler.InvalidateBlockTypesCache();
    // The first long becomes 0xABABABAB, which is no known primary type, so neither the content
    // nor a file can give this block a label.
    std::vector<uint8_t> junk(512, 0xAB);
    ASSERT_TRUE(handler.WriteBlock(freeBlock, junk));
    const auto labels = handler.GetAllBlockTypes();
    EXPECT_EQ(labels[freeBlock], "Unknown");
    EXPECT_EQ(handler.GetAllBlockTypes(), labels);
}

// The map without labels says what the labelled map says, and labels asked after the kinds of a
// changed volume are those of the change, not the ones made before it.
TEST(BlockAnalysis, BlockKindsAgreeWithLabelsAcrossAChange)
{
    AdfHandler handler;
    ASSERT_TRUE(handler.Mount(ReadFileBytes(AdfDir() / "testffs.adf")));
    handler.SetWriteProtected(false);
    const std::vector<std::string> before = handler.GetAllBlockTypes();
    const std::vector<core::BlockKind> kinds = handler.GetAllBlockKinds();
    ASSERT_EQ(kinds.size(), before.size());
    for (size_t b = 0; b < kinds.size(); ++b) EXPECT_EQ(BlockAnalyzer::BlockKindLabel(kinds[b]), before[b]) << b;
    EXPECT_EQ(kinds[880], core::BlockKind::Root);

    uint32_t freeBlock = 0;
    for (uint32_t b = 1700; b > 2 && !freeBlock; --b) freeBlock = handler.IsBlockFree(b) ? b : 0;
    ASSERT_NE(freeBlock, 0u);
    ASSERT_EQ(before[freeBlock], "Free");
    handler.GetVolume()->GetBitmap().SetFree(freeBlock, false);
    ASSERT_TRUE(handler.GetVolume()->FlushBitmap());
    // Only the primary type is set: no checksum, and no file lists the block. The label therefore
    // rests on the first long alone.
    std::vector<uint8_t> list(512, 0);
    PutBE32(list.data(), static_cast<uint32_t>(kTypeList));
    ASSERT_TRUE(handler.WriteBlock(freeBlock, list));
    // The kinds are asked for first on purpose. This scan must not make the label strings from
    // before the change count as current when they are requested next.
    EXPECT_EQ(handler.GetAllBlockKinds()[freeBlock], core::BlockKind::List);
    const std::vector<std::string> after = handler.GetAllBlockTypes();
    EXPECT_EQ(after[freeBlock], "T_LIST");
    // The flush rewrote the bitmap page, so it is left out of the comparison together with the
    // changed block. The labels of the other blocks must not move.
    const uint32_t bitmap = handler.GetRootBlockInfo().bitmapPages[0];
    for (size_t b = 0; b < after.size(); ++b) {
        if (b != freeBlock && b != bitmap) {
            EXPECT_EQ(after[b], before[b]) << b;
        }
    }
}

TEST(BlockAnalysis, RootBootAndShortBlocks)
{
    AdfHandler handler;
    ASSERT_TRUE(handler.Mount(ReadFileBytes(AdfDir() / "testffs.adf")));
    const auto root = handler.AnalyzeBlock(880, handler.ReadBlock(880));
    EXPECT_EQ(root.primaryTypeLabel, "T_SHORT");
    EXPECT_EQ(root.secondaryTypeLabel, "ST_ROOT");
    EXPECT_EQ(root.name, "ffs_cache");
    EXPECT_TRUE(root.checksumValid);
    EXPECT_TRUE(root.bitmapValid);
    EXPECT_FALSE(root.bitmapBlocks.empty());
    EXPECT_EQ(root.dateText.size(), 20u);

    std::vector<uint8_t> zeroRoot = handler.ReadBlock(880);
    // Days, minutes and ticks are three longs, 12 bytes in all, and zero in each is the start of
    // the Amiga calendar. The date is decoded from the bytes passed in, even though the checksum
    // of this copy no longer fits.
    std::memset(zeroRoot.data() + kOffDays, 0, 12);
    EXPECT_EQ(handler.AnalyzeBlock(880, zeroRoot).dateText, "01-JAN-1978 00:00:00");

    // The DOS type and the checksum are stored in block 0, so analysing block 1 has to report
    // values that its own 512 bytes do not hold.
    const auto boot1 = handler.AnalyzeBlock(1, handler.ReadBlock(1));
    const auto boot0 = handler.AnalyzeBlock(0, handler.ReadBlock(0));
    EXPECT_TRUE(boot1.isBootBlock);
    EXPECT_EQ(boot1.dosType, "DOS\\5");
    EXPECT_EQ(boot1.checksumValid, boot0.checksumValid);
    EXPECT_EQ(boot1.storedChecksum, boot0.storedChecksum);

    const auto shortBlock = handler.AnalyzeBlock(5, std::vector<uint8_t>(511, 0));
    EXPECT_EQ(shortBlock.primaryTypeLabel, "Short Block");
    EXPECT_FALSE(shortBlock.hasChecksum);

    // Position alone does not make a boot block: without the "DOS" signature block 0 is not
    // treated as one, and no checksum is reported for it.
    std::vector<uint8_t> kick = handler.ReadBlock(0);
    std::memcpy(kick.data(), "KICK", 4);
    const auto kickDetails = handler.AnalyzeBlock(0, kick);
    EXPECT_FALSE(kickDetails.isBootBlock);
    EXPECT_FALSE(kickDetails.hasChecksum);
}

TEST(BlockAnalysis, DeletedHeaderOnAFreeBlock)
{
    std::vector<uint8_t> image = ReadFileBytes(AdfDir() / "testffs.adf");
    AdfHandler handler;
    ASSERT_TRUE(handler.Mount(image));
    const auto text = handler.GetVolume()->FindEntry(880, "secret.S");
    ASSERT_TRUE(text);
    EXPECT_FALSE(handler.AnalyzeBlock(*text, handler.ReadBlock(*text)).isDeletedHeader);
    // The header bytes stay the same between the two checks. The bitmap bit alone turns a live
    // header into a deleted one, and the change in memory counts without a flush.
    handler.GetVolume()->GetBitmap().SetFree(*text, true);
    EXPECT_TRUE(handler.AnalyzeBlock(*text, handler.ReadBlock(*text)).isDeletedHeader);
}

TEST(BlockAnalysis, ZeroMapAndUsage)
{
    std::vector<uint8_t> image = ReadFileBytes(AdfDir() / "blank.adf");
    std::memset(image.data() + 1700 * 512, 0, 512);
    // Sets the last byte of block 1701, so a scan that stopped before the end of the sector would
    // wrongly call it zero-filled.
    image[1701 * 512 + 511] = 1;
    AdfHandler handler;
    ASSERT_TRUE(handler.Mount(image));
    const auto zero = handler.GetZeroFilledBlocks();
    ASSERT_EQ(zero.size(), 1760u);
    EXPECT_FALSE(zero[880]);
    EXPECT_TRUE(zero[1700]);
    EXPECT_FALSE(zero[1701]);
    const auto usage = handler.GetBlockUsage();
    EXPECT_TRUE(usage[0] && usage[1] && usage[880]);
    EXPECT_FALSE(usage[1700]);
    // The volume bitmap starts at block 2 and has no bits for the boot blocks, so they must be
    // reported as used by rule.
    EXPECT_FALSE(handler.IsBlockFree(0));
    EXPECT_FALSE(handler.IsBlockFree(1));
}

}  // namespace
}  // namespace vsl::test
