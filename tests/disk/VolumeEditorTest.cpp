// Writing: format, create, rename, move, remove, protection, comments and the volume name, checked
// by reading the result back with unadf (listing and extracted bytes) and by the bitmap agreeing with
// the blocks in use.

#include "core/disk/amigafs/VolumeEditor.h"
#include "app/services/Logger.h"
#include "core/disk/AdfHandler.h"
#include "core/disk/FileOperations.h"
#include "core/disk/amigafs/BlockLayout.h"
#include "core/disk/amigafs/Endian.h"
#include "core/disk/amigafs/Formatter.h"
#include "tests/disk/TestImages.h"
#include "tests/disk/UnadfCheck.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

namespace vsl::test {
namespace {

using core::AdfHandler;
using core::FileNode;
using core::FileOperations;
using namespace core::amigafs;

// The standard fixes the output of mt19937, so a seed gives the same bytes on every platform and a
// failure can be repeated. Each byte is the low eight bits of one generator step.
std::vector<uint8_t> RandomBytes(size_t size, uint32_t seed)
{
    std::mt19937 gen(seed);
    std::vector<uint8_t> bytes(size);
    for (auto& b : bytes) b = static_cast<uint8_t>(gen());
    return bytes;
}

// Every block the tree, the root and the bitmap use must be marked used, and no other.
void ExpectBitmapMatchesBlocksInUse(AdfHandler& handler)
{
    Volume& vol = *handler.GetVolume();
    // A set, because the same block may be reported by more than one path. The blocks before
    // ReservedBlocks() are not collected, as the comparison at the end starts after them.
    std::set<uint32_t> used{vol.RootBlock()};
    for (uint32_t p : vol.GetBitmap().PageBlocks()) used.insert(p);
    // Follows the chain of cache blocks that starts in the extension field of a directory or root
    // block. Without a directory cache the loop condition fails before the insert, so that field
    // is not counted. An insert that finds the block already present ends the walk, so a looping
    // chain cannot hang the test. An ASSERT in here leaves just the lambda, and the outer function
    // goes on.
    auto collectCache = [&](uint32_t dirBlock) {
        std::vector<uint8_t> data(512);
        vol.ReadBlock(dirBlock, data.data());
        for (uint32_t next = GetBE32(data.data() + kOffExtension);
             vol.HasDirCache() && next != 0 && used.insert(next).second;) {
            ASSERT_TRUE(vol.ReadBlock(next, data.data()));
            ASSERT_EQ(GetBE32(data.data()), uint32_t(kTypeDirCache));
            // The loop header has no step of its own; the link is taken from the cache block just
            // read, which has replaced the directory block in data.
            next = GetBE32(data.data() + 16);
        }
    };
    collectCache(vol.RootBlock());
    // Held in a std::function because the lambda calls itself, which one declared with auto could
    // not do by name. No other step adds the entries' own header blocks, so the comparison relies
    // on GetFileBlocks returning them along with the data blocks.
    std::function<void(const FileNode&)> collect = [&](const FileNode& dir) {
        for (const FileNode& node : dir.children) {
            for (uint32_t b : FileOperations::GetFileBlocks(&vol, node.headerBlock)) used.insert(b);
            if (node.isDirectory) collectCache(node.headerBlock);
            collect(node);
        }
    };
    collect(handler.GetFileTree());
    // The equality works in both directions: a block marked used that nothing needs fails, and so
    // does a needed block still marked free. ASSERT stops at the first mismatch, where one early
    // error could otherwise print a line for each block of the disk.
    for (uint32_t b = vol.ReservedBlocks(); b < vol.BlockCount(); ++b)
        ASSERT_EQ(vol.IsBlockFree(b), used.count(b) == 0) << "block " << b;
}

// unadf -p of every expected file must give exactly the bytes written.
void ExpectUnadfExtracts(const std::filesystem::path& image, const std::map<std::string, std::vector<uint8_t>>& files)
{
    for (const auto& [path, content] : files) {
        const std::string extracted = RunProgram({"unadf", "-p", image.string(), path});
        EXPECT_EQ(extracted.size(), content.size()) << path;
        // Compared inside EXPECT_TRUE so that a mismatch does not print the whole binary content;
        // the size check before it gives the readable hint.
        EXPECT_TRUE(extracted == std::string(content.begin(), content.end())) << path;
    }
}

// On a directory-cache volume, unadf's listing from the cache records must equal its listing from the
// hash tables.
void ExpectDirCacheAgrees(const std::filesystem::path& image)
{
    const auto fromCache = UnadfEntryLines({"unadf", "-r", "-l", "-c", image.string()});
    // Two empty listings would be equal, so the comparison means something only once this one is
    // known to hold entries.
    EXPECT_FALSE(fromCache.empty());
    EXPECT_EQ(fromCache, UnadfEntryLines({"unadf", "-r", "-l", image.string()}));
}

// Builds a small tree, changes it, and returns the files expected afterwards (unadf paths).
std::map<std::string, std::vector<uint8_t>> BuildAndChange(Volume& vol)
{
    // Mirrors each successful change made through the editor: path as unadf prints it, mapped to
    // the bytes written. The function returns a value, so its checks are EXPECT; the ASSERT macros
    // work only in functions returning void.
    std::map<std::string, std::vector<uint8_t>> files;
    VolumeEditor editor(vol, 1700000000);
    std::string error;
    const uint32_t root = vol.RootBlock();
    const auto docs = editor.CreateDirectory(root, "Docs", error);
    EXPECT_TRUE(docs) << error;
    const auto sub = editor.CreateDirectory(*docs, "Sub", error);
    EXPECT_TRUE(sub) << error;
    const auto gone = editor.CreateDirectory(root, "Gone", error);
    EXPECT_TRUE(gone) << error;

    uint32_t seed = 1;
    // Sizes around block boundaries of both layouts, one needing extension blocks, names sharing a slot.
    for (size_t size : {size_t{0}, size_t{1}, size_t{488}, size_t{489}, size_t{512}, size_t{513}, size_t{72 * 512 + 1},
                        size_t{100000}}) {
        // An OFS data block carries 488 bytes and an FFS one 512, and a file header lists 72 data
        // blocks. So 489 bytes take two blocks on OFS but one on FFS, and 72 * 512 + 1 = 36865
        // bytes take 73 on FFS, one more than the header can list. 100000 bytes take 196 there,
        // which means two extension blocks (72 + 72 + 52).
        const std::string name = fmt::format("file_{}", size);
        // A new seed for each file gives each its own content, so data blocks swapped between
        // files show up when the bytes are extracted.
        const auto bytes = RandomBytes(size, seed++);
        EXPECT_TRUE(editor.CreateFile(root, name, bytes, error)) << error;
        files[name] = bytes;
    }
    // The AmigaDOS hash multiplies by 13 and adds the upper-case character at each step, so the
    // last two characters decide here: 13 * 49 + 65 and 13 * 50 + 52 both give 702, and 13 * 53 +
    // 85 gives 774, which is 72 more. With 72 slots the three names land in the same one, slot 56.
    // Changing a name may break this.
    for (const char* name : {"file_1a", "file_24", "file_5u"}) {
        const auto bytes = RandomBytes(700, seed++);
        EXPECT_TRUE(editor.CreateFile(*sub, name, bytes, error)) << error;
        files[std::string("Docs/Sub/") + name] = bytes;
    }

    // Renames, moves and removals, including the middle of a shared hash chain.
    EXPECT_TRUE(editor.Rename(root, "file_1", root, "one byte", error)) << error;
    // Copied before the old key is erased; the other way round, operator[] would create an empty
    // file_1 and the expected content would be lost.
    files["one byte"] = files["file_1"];
    files.erase("file_1");
    EXPECT_TRUE(editor.Rename(root, "file_489", *docs, "moved", error)) << error;
    files["Docs/moved"] = files["file_489"];
    files.erase("file_489");
    // file_24 was created second of the three names in its slot. Its neighbours must stay
    // reachable, which the later listing and extraction of file_1a and file_5u confirm.
    EXPECT_TRUE(editor.Remove(*sub, "file_24", error)) << error;
    files.erase("Docs/Sub/file_24");
    EXPECT_TRUE(editor.Remove(root, "file_100000", error)) << error;
    files.erase("file_100000");
    EXPECT_TRUE(editor.Remove(root, "Gone", error)) << error;

    // What AmigaDOS refuses.
    EXPECT_FALSE(editor.CreateFile(root, "FILE_0", {}, error));  // names compare without case
    // The slash separates path components, so it cannot be part of a name. The next case is one
    // character over the limit of 30.
    EXPECT_FALSE(editor.CreateDirectory(root, "a/b", error));
    EXPECT_FALSE(editor.CreateDirectory(root, std::string(31, 'x'), error));
    EXPECT_FALSE(editor.Remove(root, "Docs", error));                      // not empty
    // Sub lies inside Docs. Such a move would leave the two directories pointing at each other
    // with no way to reach them from the root.
    EXPECT_FALSE(editor.Rename(root, "Docs", *sub, "Loop", error));        // into itself
    EXPECT_FALSE(editor.Rename(root, "file_0", root, "file_512", error));  // exists
    EXPECT_FALSE(editor.Remove(root, "missing", error));
    // Larger than the 901120 and 1802240 byte floppies used here. A refusal must also give back
    // what it had allocated: blocks left marked used would fail the bitmap comparison the callers
    // run next.
    EXPECT_FALSE(editor.CreateFile(root, "huge", std::vector<uint8_t>(8'000'000, 1), error));

    const auto file0 = vol.FindEntry(root, "file_0");
    EXPECT_TRUE(file0);
    EXPECT_TRUE(editor.SetComment(*file0, "a comment, with a comma", error)) << error;
    EXPECT_TRUE(editor.SetProtection(*file0, 0x0F, error)) << error;
    // Comments hold at most 79 characters. The refusal must leave the comment set above in place,
    // since the round-trip test reads it back afterwards.
    EXPECT_FALSE(editor.SetComment(*file0, std::string(80, 'c'), error));
    EXPECT_TRUE(editor.SetVolumeName("Renamed", error)) << error;
    return files;
}

struct FormatCase {
    const char* name;
    size_t bytes;
    // Bit 0 selects FFS over OFS and bit 2 the directory cache; 2 and 3 are the international
    // variants of 0 and 1. The tests look at bit 2 to decide whether cache blocks are expected.
    uint8_t dosType;
};

class EditorRoundTrip : public ::testing::TestWithParam<FormatCase> {};

TEST_P(EditorRoundTrip, UnadfReadsWhatWeWrote)
{
    ASSERT_TRUE(HaveProgram("unadf"));
    const FormatCase& c = GetParam();
    AdfHandler handler;
    ASSERT_TRUE(handler.Mount(std::vector<uint8_t>(c.bytes, 0)));
    handler.SetWriteProtected(false);
    std::string error;
    ASSERT_TRUE(Formatter::FormatFloppy(*handler.GetDevice(), "Fresh", c.dosType, 1700000000, error)) << error;
    // The first mount saw an image full of zeros, so a copy of the formatted bytes is mounted to
    // have the volume read anew from what the formatter wrote.
    ASSERT_TRUE(handler.Mount(std::vector<uint8_t>(handler.GetImageContent())));
    ASSERT_TRUE(handler.HasFileSystem());
    EXPECT_EQ(handler.GetVolume()->DosType(), c.dosType);
    EXPECT_EQ(handler.GetFileTree().children.size(), 0u);
    // A DD floppy has 901120 / 512 = 1760 blocks, so 1756 stay free, or 1755 with a directory
    // cache. The HD floppy has 3520 and keeps 3516: a single bitmap page covers 127 * 32 = 4064
    // blocks, enough for both sizes.
    const uint32_t freeAfterFormat = handler.GetVolume()->CountFreeBlocks();
    // Boot blocks, root, one bitmap page, and the root's cache block on cache volumes.
    EXPECT_EQ(freeAfterFormat, handler.GetTotalBlocks() - 4 - ((c.dosType & 4) ? 1 : 0));

    const auto files = BuildAndChange(*handler.GetVolume());
    // The editor changed the volume directly and not through the handler, so the handler's cached
    // block types have to be dropped by hand.
    handler.InvalidateBlockTypesCache();
    EXPECT_EQ(handler.GetVolume()->Name(), "Renamed");
    ExpectBitmapMatchesBlocksInUse(handler);

    TempDir dir;
    const auto image = dir.Path() / "written.adf";
    ASSERT_TRUE(handler.SaveAs(image.string()));
    size_t fileCount = 0;
    CompareWithUnadf(handler, image, &fileCount);
    // Ties the listing to the expected map. Extraction looks up just the expected paths, so a file
    // left over from a rename or removal would be noticed here and not there.
    EXPECT_EQ(fileCount, files.size());
    ExpectUnadfExtracts(image, files);
    EXPECT_NE(RunProgram({"unadf", "-l", image.string()}).find("\"Renamed\""), std::string::npos);
    if (c.dosType & 4) ExpectDirCacheAgrees(image);

    // A fresh mount of the saved bytes reads the same, and the comment and protection bits stuck.
    AdfHandler again;
    // Mounted from the path, so these checks depend on what reached the file and not on state
    // still held by the first handler.
    ASSERT_TRUE(again.Mount(image.string()));
    const auto file0 = again.GetVolume()->FindEntry(again.GetVolume()->RootBlock(), "file_0");
    ASSERT_TRUE(file0);
    Entry entry;
    ASSERT_TRUE(again.GetVolume()->ReadEntry(*file0, entry));
    EXPECT_EQ(entry.comment, "a comment, with a comma");
    EXPECT_EQ(entry.protection, 0x0Fu);
    ExpectBitmapMatchesBlocksInUse(again);
}

INSTANTIATE_TEST_SUITE_P(Formats, EditorRoundTrip,
                         ::testing::Values(FormatCase{"DD_OFS", 901120, 0}, FormatCase{"DD_FFS", 901120, 1},
                                           FormatCase{"DD_OFS_INTL", 901120, 2}, FormatCase{"HD_FFS_INTL", 1802240, 3},
                                           FormatCase{"DD_OFS_DIRCACHE", 901120, 4},
                                           FormatCase{"DD_FFS_DIRCACHE", 901120, 5}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(EditorHardDisk, ChangesOnAPartitionLeaveTheOthersAlone)
{
    ASSERT_TRUE(HaveProgram("unadf"));
    const std::vector<uint8_t> disk = HardDiskImage();
    AdfHandler handler;
    // A copy is mounted because disk itself is the reference for the comparison of the other
    // partitions below.
    ASSERT_TRUE(handler.Mount(std::vector<uint8_t>(disk)));
    handler.SetWriteProtected(false);
    const auto parts = handler.GetPartitions();
    ASSERT_TRUE(handler.SelectPartition(4));  // FFS international
    auto files = BuildAndChange(*handler.GetVolume());
    // The partition already holds Trashcan.info before the test writes to it. Its bytes, as the
    // library reads them, join the expected files, so that unadf must extract the same from the
    // changed partition.
    for (const FileNode& node : handler.GetFileTree().children) {
        if (node.name == "Trashcan.info")
            files[node.name] = [&] {
                const std::string s = handler.ReadFileContent(node.headerBlock);
                return std::vector<uint8_t>(s.begin(), s.end());
            }();
    }
    ExpectBitmapMatchesBlocksInUse(handler);

    // Only blocks of partition 4 changed.
    const auto& image = handler.GetImageContent();
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i == 4) continue;
        // Widened before the multiplication, as a 32-bit product would overflow from 4 GiB on.
        // lastBlock is inclusive, hence the + 1: blocks 100 to 199 are bytes 51200 up to, but not
        // including, 102400.
        const size_t from = size_t{parts[i].firstBlock} * 512;
        const size_t to = (size_t{parts[i].lastBlock} + 1) * 512;
        EXPECT_TRUE(std::equal(image.begin() + static_cast<int64_t>(from), image.begin() + static_cast<int64_t>(to),
                               disk.begin() + static_cast<int64_t>(from)))
            << "partition " << i;
    }
    TempDir dir;
    const auto slice = dir.Path() / "part4.hdf";
    // unadf gets the partition cut out as an image of its own, with its first block at offset 0.
    WriteFileBytes(slice, std::vector<uint8_t>(image.begin() + int64_t{parts[4].firstBlock} * 512,
                                               image.begin() + (int64_t{parts[4].lastBlock} + 1) * 512));
    CompareWithUnadf(handler, slice);
    ExpectUnadfExtracts(slice, files);
}

TEST(EditorDirCache, ChangesOnAnExistingCacheVolumeKeepTheCacheTrue)
{
    ASSERT_TRUE(HaveProgram("unadf"));
    AdfHandler handler;
    ASSERT_TRUE(handler.Mount(ReadFileBytes(AdfDir() / "testffs.adf")));
    handler.SetWriteProtected(false);
    Volume& vol = *handler.GetVolume();
    VolumeEditor editor(vol, 1700000000);
    std::string error;
    const auto dir2 = vol.FindEntry(vol.RootBlock(), "dir_2");
    ASSERT_TRUE(dir2);
    const auto content = RandomBytes(5000, 42);
    ASSERT_TRUE(editor.CreateFile(*dir2, "new file", content, error)) << error;
    ASSERT_TRUE(editor.Remove(vol.RootBlock(), "secret.S", error)) << error;
    // A move between directories touches two caches: the record has to leave that of the root and
    // appear, under the new name, in that of dir_2.
    ASSERT_TRUE(editor.Rename(vol.RootBlock(), "emptyfile", *dir2, "was empty", error)) << error;
    ASSERT_TRUE(editor.CreateDirectory(vol.RootBlock(), "fresh", error)) << error;
    // Enough entries in one directory to need a second cache block.
    const auto fresh = vol.FindEntry(vol.RootBlock(), "fresh");
    // Each name is 25 characters long, so the names alone take 30 * 25 = 750 bytes, more than a
    // 512-byte block can hold.
    for (int i = 0; i < 30; ++i)
        ASSERT_TRUE(editor.CreateFile(*fresh, fmt::format("entry with a long name {:02}", i), {}, error)) << error;
    // The record of dir_2 sits in the cache of its parent, the root, so this change has to reach a
    // block outside dir_2 itself.
    ASSERT_TRUE(editor.SetComment(*dir2, "changed comment", error)) << error;

    TempDir dir;
    const auto image = dir.Path() / "changed.adf";
    ASSERT_TRUE(handler.SaveAs(image.string()));
    CompareWithUnadf(handler, image);
    ExpectDirCacheAgrees(image);
    ExpectUnadfExtracts(image, {{"dir_2/new file", content}});
}

// Removal entry by entry in listing order, each directory emptied before it goes: what removing a
// whole tree in one pass must leave byte for byte.
bool RemoveEntryByEntry(VolumeEditor& editor, Volume& vol, uint32_t dir, const std::string& name)
{
    const auto block = vol.FindEntry(dir, name);
    Entry entry;
    if (!block || !vol.ReadEntry(*block, entry)) return false;
    // The children go first because Remove refuses a directory that still has entries. The list is
    // fetched once, before the first child is removed. The first failure ends the recursion with
    // false, leaving the tree partly removed.
    if (entry.IsDirectory()) {
        for (const auto& child : FileOperations::EnumerateDir(&vol, entry.block))
            if (!RemoveEntryByEntry(editor, vol, entry.block, child.name)) return false;
    }
    std::string error;
    return editor.Remove(dir, name, error);
}

// A formatted floppy of the DOS type holding "Tree" (files of every size class, sub-directories three
// deep, an empty one, names sharing hash slots) beside a file and a directory that stay.
std::vector<uint8_t> TreeVolume(uint8_t dosType)
{
    AdfHandler handler;
    EXPECT_TRUE(handler.Mount(std::vector<uint8_t>(901120, 0)));
    handler.SetWriteProtected(false);
    std::string error;
    EXPECT_TRUE(Formatter::FormatFloppy(*handler.GetDevice(), "Trees", dosType, 1700000000, error)) << error;
    EXPECT_TRUE(handler.Mount(std::vector<uint8_t>(handler.GetImageContent())));
    Volume& vol = *handler.GetVolume();
    VolumeEditor editor(vol, 1700000000);
    const uint32_t root = vol.RootBlock();
    EXPECT_TRUE(editor.CreateFile(root, "stays", RandomBytes(900, 1), error)) << error;
    EXPECT_TRUE(editor.CreateDirectory(root, "Kept", error)) << error;
    const auto tree = editor.CreateDirectory(root, "Tree", error);
    EXPECT_TRUE(tree) << error;
    const auto sub = editor.CreateDirectory(*tree, "Sub", error);
    const auto deeper = editor.CreateDirectory(*sub, "Deeper", error);
    EXPECT_TRUE(editor.CreateDirectory(*tree, "Empty", error)) << error;
    uint32_t seed = 2;
    for (size_t size : {size_t{0}, size_t{488}, size_t{513}, size_t{72 * 512 + 1}})
        EXPECT_TRUE(editor.CreateFile(*tree, fmt::format("file_{}", size), RandomBytes(size, seed++), error)) << error;
    for (int i = 0; i < 30; ++i)  // more than one cache block, shared hash slots
        EXPECT_TRUE(
            editor.CreateFile(*sub, fmt::format("entry with a long name {:02}", i), RandomBytes(40, seed++), error))
            << error;
    EXPECT_TRUE(editor.CreateFile(*deeper, "bottom", RandomBytes(3000, seed++), error)) << error;
    return handler.GetImageContent();
}

class EditorTreeRemoval : public ::testing::TestWithParam<uint8_t> {};

TEST_P(EditorTreeRemoval, OnePassLeavesWhatEntryByEntryLeaves)
{
    const std::vector<uint8_t> image = TreeVolume(GetParam());
    AdfHandler fast;
    AdfHandler slow;
    ASSERT_TRUE(fast.Mount(std::vector<uint8_t>(image)));
    ASSERT_TRUE(slow.Mount(std::vector<uint8_t>(image)));
    fast.SetWriteProtected(false);
    slow.SetWriteProtected(false);
    // Both handlers hold the same image, so this block number is valid for either.
    const uint32_t root = fast.GetVolume()->RootBlock();
    const uint32_t freeBefore = fast.GetVolume()->CountFreeBlocks();
    // Both editors get the same second argument, so it cannot be a cause of differing bytes.
    VolumeEditor fastEditor(*fast.GetVolume(), 1700000100);
    VolumeEditor slowEditor(*slow.GetVolume(), 1700000100);
    std::string error;
    ASSERT_EQ(fastEditor.RemoveTree(root, "Tree", 255, error), VolumeEditor::TreeRemoval::Removed) << error;
    ASSERT_TRUE(RemoveEntryByEntry(slowEditor, *slow.GetVolume(), root, "Tree"));
    // Byte for byte, but for the stale records in cache blocks that were freed: entry by entry rewrote
    // them as the cache shrank, one pass frees them as they were.
    const std::vector<uint8_t>& a = fast.GetImageContent();
    const std::vector<uint8_t>& b = slow.GetImageContent();
    ASSERT_EQ(a.size(), b.size());
    size_t differing = 0;
    for (uint32_t block = 0; block < a.size() / kBlockSize; ++block) {
        const size_t at = size_t{block} * kBlockSize;
        if (std::equal(a.begin() + int64_t(at), a.begin() + int64_t(at + kBlockSize), b.begin() + int64_t(at)))
            continue;
        ++differing;
        // A differing block is accepted if it is free on both sides and still carries the cache
        // type in both images. A difference in a block in use, or in a freed header or data block,
        // fails.
        EXPECT_TRUE(fast.GetVolume()->IsBlockFree(block) && slow.GetVolume()->IsBlockFree(block) &&
                    GetBE32(a.data() + at) == uint32_t(kTypeDirCache) &&
                    GetBE32(b.data() + at) == uint32_t(kTypeDirCache))
            << "block " << block;
    }
    if (!fast.GetVolume()->HasDirCache()) {
        EXPECT_EQ(differing, 0u);
    }
    // A loose lower bound. The tree has 39 header blocks (4 directories and 35 files); with data
    // and one extension block, FFS without a cache gives back 152.
    EXPECT_GT(fast.GetVolume()->CountFreeBlocks(), freeBefore + 40);
    ExpectBitmapMatchesBlocksInUse(fast);
    std::vector<std::string> names;
    for (const FileNode& node : fast.GetFileTree().children) names.push_back(node.name);
    // Sorted, so the check does not depend on the order in which the tree lists its entries.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Kept", "stays"}));

    // Through the handler (the file list's road) the result is the same again.
    AdfHandler listed;
    ASSERT_TRUE(listed.Mount(std::vector<uint8_t>(image)));
    listed.SetWriteProtected(false);
    ASSERT_TRUE(listed.DeleteFile(0, "Tree"));
    ExpectBitmapMatchesBlocksInUse(listed);
    EXPECT_EQ(listed.GetVolume()->CountFreeBlocks(), fast.GetVolume()->CountFreeBlocks());
}

TEST_P(EditorTreeRemoval, TreesThatAreNotPlainAreLeftUntouched)
{
    const std::vector<uint8_t> image = TreeVolume(GetParam());
    AdfHandler probe;
    ASSERT_TRUE(probe.Mount(std::vector<uint8_t>(image)));
    const Volume& vol = *probe.GetVolume();
    // Block numbers are looked up once in the intact image and hold for each damaged copy, as
    // those are made from the same bytes.
    const uint32_t tree = *vol.FindEntry(vol.RootBlock(), "Tree");
    const uint32_t sub = *vol.FindEntry(tree, "Sub");
    const uint32_t bottom = *vol.FindEntry(*vol.FindEntry(sub, "Deeper"), "bottom");
    struct Damage {
        const char* what;
        uint32_t block;  // 0: nothing patched
        uint32_t offset;
        uint32_t value;
        int depthLimit;
    };
    // Each case breaks one thing. A chain pointing at its own block would never end, and block 1
    // belongs to the boot blocks. For the hard link any non-zero link field will do, so the root
    // block serves as the value. With a limit of 1, the path Tree, Sub, Deeper goes too deep.
    std::vector<Damage> damages{
        {"a hash chain that loops", bottom, kOffHashChain, bottom, 255},
        {"a hash chain into the boot block", bottom, kOffHashChain, 1, 255},
        {"a hard link to a file in it", bottom, kOffNextLink, vol.RootBlock(), 255},
        {"a soft link in it", bottom, kOffSecType, static_cast<uint32_t>(kSecSoftLink), 255},
        {"directories deeper than the limit given", 0, 0, 0, 1},
    };
    // Zero in the extension field cuts off the cache of Sub, which has 31 entries to record. Added
    // only on cache volumes, where that field of a directory starts the cache chain.
    if (vol.HasDirCache()) damages.push_back({"a directory cache that is too short", sub, kOffExtension, 0, 255});
    for (const Damage& damage : damages) {
        std::vector<uint8_t> damaged = image;
        if (damage.block != 0) {
            PutLong(damaged, damage.block, damage.offset, damage.value);
            // The checksum is made right again so that the refusal comes from the damage under
            // test and not from a block that fails its checksum.
            FixChecksum(damaged, damage.block);
        }
        AdfHandler handler;
        ASSERT_TRUE(handler.Mount(std::vector<uint8_t>(damaged)));
        handler.SetWriteProtected(false);
        VolumeEditor editor(*handler.GetVolume(), 1700000100);
        std::string error;
        EXPECT_EQ(editor.RemoveTree(handler.GetVolume()->RootBlock(), "Tree", damage.depthLimit, error),
                  VolumeEditor::TreeRemoval::NotPlain)
            << damage.what;
        // RemoveTree must look over the whole tree before its first write; one that freed blocks
        // on the way to the damage would fail here. NotPlain therefore tells the caller that the
        // volume is as it was.
        EXPECT_TRUE(handler.GetImageContent() == damaged) << damage.what;
        EXPECT_FALSE(handler.HasUnsavedChanges()) << damage.what;
    }
}

// fmt prints a uint8_t as a number, which gives the suffixes DOS0 to DOS5; a stream would write it
// as a raw character.
INSTANTIATE_TEST_SUITE_P(DosTypes, EditorTreeRemoval, ::testing::Values(0, 1, 2, 3, 4, 5),
                         [](const auto& param) { return fmt::format("DOS{}", param.param); });

TEST(EditorRefusals, ReadOnlyVolumes)
{
    AdfHandler ofs;
    ASSERT_TRUE(ofs.Mount(ReadFileBytes(AdfDir() / "testofs.adf")));
    // A second volume over the device of the mounted handler, this one read-only. A write slipping
    // through would reach the handler's image, which the last check of this test watches.
    auto readOnly = Volume::Mount(*ofs.GetDevice(), 0, true);
    ASSERT_TRUE(readOnly);
    VolumeEditor roEditor(*readOnly);
    std::string error;
    EXPECT_FALSE(roEditor.CreateDirectory(readOnly->RootBlock(), "New", error));
    EXPECT_EQ(error, "The volume is mounted read-only.");
    EXPECT_FALSE(ofs.HasUnsavedChanges());
}

TEST(HandlerFormat, FormatAndCreateBlank)
{
    LogCapture log;
    AdfHandler handler;
    // No image is mounted yet: a new handler counts as write-protected, and its empty image name
    // shows up as the empty quotes in the message.
    EXPECT_FALSE(handler.Format("X", false));
    EXPECT_TRUE(log.Contains("Blocked format on write-protected image ''"));

    TempDir dir;
    const auto path = (dir.Path() / "blank.adf").string();
    // The last argument picks the file system: false gives FFS here, and true gives OFS in the
    // call to Format further down.
    ASSERT_TRUE(AdfHandler::CreateBlank(path, "Empty", false));
    EXPECT_EQ(std::filesystem::file_size(path), 901120u);
    AdfHandler blank;
    ASSERT_TRUE(blank.Mount(path));
    ASSERT_TRUE(blank.HasFileSystem());
    const auto info = blank.GetDiskInfo();
    EXPECT_EQ(info.volumeName, "Empty");
    EXPECT_EQ(info.fileSystem, "FFS");
    EXPECT_EQ(info.usedBytes + info.freeBytes, info.totalBytes);
    // An empty FFS floppy: boot blocks, root, bitmap, and nothing else in use.
    const auto labels = blank.GetAllBlockTypes();
    std::map<std::string, int> counts;
    for (const auto& l : labels) ++counts[l];
    EXPECT_EQ(counts["BootBlock"], 2);
    EXPECT_EQ(counts["ST_ROOT"], 1);
    EXPECT_EQ(counts["BitmapBlock"], 1);
    // 1760 blocks less the two boot blocks, the root and one bitmap block.
    EXPECT_EQ(counts["Free"], 1756);
    EXPECT_NE(RunProgram({"unadf", "-l", path}).find("\"Empty\""), std::string::npos);

    blank.SetWriteProtected(false);
    ASSERT_TRUE(blank.Format("Again", true));
    EXPECT_EQ(blank.GetDiskInfo().fileSystem, "OFS");
    EXPECT_EQ(blank.GetDiskInfo().volumeName, "Again");

    // A path that cannot be written: false with nothing logged (the caller reports it), and no file.
    std::vector<std::string> errors;
    // The callback refers to the local errors, so it must be removed before the test returns. Keep
    // ASSERT out of the lines up to that point: its early return would leave the logger with a
    // dangling reference.
    core::Logger::SetCallback([&errors](core::LogLevel level, const std::string& text) {
        if (level == core::LogLevel::Error) errors.push_back(text);
    });
    const auto nowhere = (dir.Path() / "no-such-folder" / "blank.adf").string();
    const bool made = AdfHandler::CreateBlank(nowhere, "Empty", false);
    core::Logger::SetCallback({});
    EXPECT_FALSE(made);
    EXPECT_FALSE(std::filesystem::exists(nowhere));
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(errors.empty()) << "the refusal was logged: " << errors.front();
}

}  // namespace
}  // namespace vsl::test
