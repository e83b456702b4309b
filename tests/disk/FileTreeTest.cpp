// The directory walk and file tree: links, damaged chains, dates, names and the content reader.

#include "core/disk/AdfHandler.h"
#include "core/disk/FileOperations.h"
#include "core/disk/amigafs/BlockLayout.h"
#include "core/disk/amigafs/Endian.h"
#include "tests/disk/TestImages.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vsl::test {
namespace {

using core::AdfHandler;
using core::FileNode;
using core::FileOperations;
using namespace core::amigafs;

// Builds Amiga floppy images in memory, mounts them, and checks what the directory walk, the entry
// parser and the content reader give back. A test loads a sample image, often overwrites a few
// header fields in the raw bytes, mounts the result and compares it with the intact image or with
// known values. Patching must come before mounting, because a mounted handler works on its own
// copy of the bytes. The helpers find a child by name, count the nodes of a tree and mount a byte
// vector.
const FileNode* Child(const FileNode& dir, const std::string& name)
{
    for (const FileNode& c : dir.children) {
        // The pointer leads into the tree passed in, so callers keep that tree in a named variable
        // for as long as they use the result.
        if (c.name == name) return &c;
    }
    return nullptr;
}

// Counts the node itself too, so a file or an empty directory gives 1 and a directory with two
// files gives 3.
size_t CountNodes(const FileNode& node)
{
    size_t n = 1;
    for (const FileNode& c : node.children) n += CountNodes(c);
    return n;
}

AdfHandler MountBytes(std::vector<uint8_t> bytes)
{
    AdfHandler handler;
    // EXPECT rather than ASSERT: a fatal assertion returns without a value, which a function
    // returning a handler cannot do.
    EXPECT_TRUE(handler.Mount(std::move(bytes)));
    return handler;
}

TEST(FileTree, RootNodeAndEntryFields)
{
    AdfHandler handler = MountBytes(ReadFileBytes(AdfDir() / "testffs.adf"));
    const FileNode root = handler.GetFileTree();
    EXPECT_EQ(root.name, "Root");
    // The root reports header block 0, although its entries name the real root block, 880, as
    // their parent.
    EXPECT_EQ(root.headerBlock, 0u);
    EXPECT_EQ(root.id.Text(), "adf:0");
    const FileNode* mod = Child(root, "mod.And.DistantCall");
    ASSERT_NE(mod, nullptr);
    EXPECT_EQ(mod->size, 145360u);
    EXPECT_EQ(mod->comment, "protracker module");
    EXPECT_EQ(mod->parentBlock, 880);
    EXPECT_EQ(mod->id.Text(), "adf:" + std::to_string(mod->headerBlock));
    // Dates are stored as days since 1 January 1978, minutes since midnight and ticks of 1/50
    // second. This one is day 7189, minute 877 (14 * 60 + 37) and about tick 1850 (37 * 50).
    EXPECT_EQ(mod->year, 1997);
    EXPECT_EQ(mod->month, 9);
    EXPECT_EQ(mod->day, 7);
    EXPECT_EQ(mod->hour, 14);
    EXPECT_EQ(mod->minute, 37);
    EXPECT_EQ(mod->second, 37);
    const FileNode* sameHash = Child(root, "same_hash2");
    ASSERT_NE(sameHash, nullptr);
    EXPECT_TRUE(sameHash->isDirectory);
    EXPECT_EQ(sameHash->children.size(), 3u);  // two files and a link
}

TEST(FileTree, LinksAreListedWithoutBeingFollowed)
{
    AdfHandler handler = MountBytes(ReadFileBytes(AdfDir() / "links.adf"));
    const FileNode root = handler.GetFileTree();
    const FileNode* link = Child(root, "linkfile2");
    ASSERT_NE(link, nullptr);
    EXPECT_FALSE(link->isDirectory);
    EXPECT_TRUE(link->children.empty());
    const auto entries = FileOperations::EnumerateDir(handler.GetVolume(), handler.GetVolume()->RootBlock());
    bool sawLink = false;
    // The raw listing keeps the secondary type, which tells a link from a plain file; the tree
    // node checked above only says that it is no directory.
    for (const auto& e : entries) sawLink |= e.name == "linkfile2" && e.secondaryType == kSecLinkFile && !e.isDirectory;
    EXPECT_TRUE(sawLink);
    // A link's block list is its header alone; so is a directory's.
    EXPECT_EQ(handler.GetFileBlocks(link->headerBlock), std::vector<uint32_t>{link->headerBlock});
    EXPECT_EQ(handler.GetFileBlocks(884), std::vector<uint32_t>{884});

    AdfHandler chains = MountBytes(ReadFileBytes(AdfDir() / "test_link_chains.adf"));
    const FileNode chainRoot = chains.GetFileTree();
    const FileNode* hardlinksDir = Child(chainRoot, "hardlinks_dir");
    ASSERT_NE(hardlinksDir, nullptr);
    bool sawDirLink = false;
    for (const FileNode& c : hardlinksDir->children) {
        const auto header = chains.ReadBlock(c.headerBlock);
        // The link type is read from the header block itself. The read is signed because file
        // types are negative and directory types positive.
        if (GetBE32Signed(header.data() + kOffSecType) == kSecLinkDir) {
            sawDirLink = true;
            EXPECT_FALSE(c.isDirectory);
            EXPECT_TRUE(c.children.empty());
        }
    }
    // Without this the loop would pass even if the folder held no directory link at all.
    EXPECT_TRUE(sawDirLink);
}

TEST(FileTree, DamagedChainsEndWithoutLosingOtherSlots)
{
    std::vector<uint8_t> image = ReadFileBytes(AdfDir() / "testffs.adf");
    AdfHandler intact = MountBytes(image);
    const size_t intactCount = CountNodes(intact.GetFileTree());
    const auto rootEntries = FileOperations::EnumerateDir(intact.GetVolume(), 880);
    ASSERT_GE(rootEntries.size(), 3u);

    // Every root entry's chain points back at the first entry: each is still listed once.
    std::vector<uint8_t> looped = image;
    // The first entry now points at itself. An entry reachable only through another's chain would
    // drop out here, so the size check needs root entries that each head a slot of their own.
    for (const auto& e : rootEntries) PutLong(looped, e.block, kOffHashChain, rootEntries[0].block);
    AdfHandler loopedHandler = MountBytes(looped);
    EXPECT_EQ(FileOperations::EnumerateDir(loopedHandler.GetVolume(), 880).size(), rootEntries.size());

    // A chain into a data block or beyond the volume ends there; the next slots are still walked.
    std::vector<uint8_t> stray = image;
    PutLong(stray, rootEntries[0].block, kOffHashChain, 5000);
    PutLong(stray, rootEntries[1].block, kOffHashChain, 2);  // block 2 is not a header
    AdfHandler strayHandler = MountBytes(stray);
    // The whole tree is counted, not just the root, so a subdirectory that lost its contents would
    // show as well.
    EXPECT_EQ(CountNodes(strayHandler.GetFileTree()), intactCount);

    // A subdirectory that lists its own parent shows the parent again, without children.
    std::vector<uint8_t> cyclic = image;
    const FileNode tree = intact.GetFileTree();
    const FileNode* dir2 = Child(tree, "dir_2");
    const FileNode* dir21 = dir2 ? Child(*dir2, "dir_21") : nullptr;
    ASSERT_NE(dir21, nullptr);
    // Puts dir_2 into the first table slot of dir_21, making the path dir_2, dir_21, dir_2. A walk
    // that did not notice the repeat would never end.
    PutLong(cyclic, dir21->headerBlock, kOffTable, dir2->headerBlock);
    AdfHandler cyclicHandler = MountBytes(cyclic);
    const FileNode cyclicTree = cyclicHandler.GetFileTree();
    const FileNode* again = Child(*Child(*Child(cyclicTree, "dir_2"), "dir_21"), "dir_2");
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->children.empty());
}

TEST(FileTree, DeepNestingIsCutInsteadOfExhaustingTheStack)
{
    // 1000 directories, each the only entry of the one before, made with raw blocks.
    std::vector<uint8_t> image = ReadFileBytes(AdfDir() / "blank.adf");
    AdfHandler probe = MountBytes(image);
    const uint32_t root = probe.GetVolume()->RootBlock();
    // Empties the root's hash table, so that its first slot, filled below, is the only one in use.
    std::memset(image.data() + size_t{root} * 512 + kOffTable, 0, kHashTableSize * 4);
    uint32_t parent = root;
    for (uint32_t i = 0; i < 1000; ++i) {
        // Blocks are numbered from 2 and step over the root and the block after it: i = 877 gives
        // 879, i = 878 gives 882.
        const uint32_t b = 2 + i + (2 + i >= root ? 2 : 0);
        std::memset(image.data() + size_t{b} * 512, 0, 512);
        PutLong(image, b, 0, kTypeHeader);
        PutLong(image, b, kOffSecType, static_cast<uint32_t>(kSecUserDir));
        image[size_t{b} * 512 + kOffNameLen] = 1;
        image[size_t{b} * 512 + kOffName] = 'd';
        // Every directory goes into slot 0, whatever its name would hash to, since the walk visits
        // slots and does not look names up.
        PutLong(image, parent, kOffTable, b);
        parent = b;
    }
    AdfHandler deep = MountBytes(image);
    const FileNode tree = deep.GetFileTree();
    const FileNode* node = &tree;
    int depth = 0;
    while (!node->children.empty()) {
        node = &node->children.front();
        ++depth;
    }
    // The root counts as 0, so 257 of the 1000 nested directories are listed. A change to the
    // walk's depth limit changes this number.
    EXPECT_EQ(depth, 257);
}

TEST(FileTree, NamesCommentsAndDatesAreCutToTheirLimits)
{
    std::vector<uint8_t> block(512, 0);
    PutBE32(block.data(), kTypeHeader);
    PutBE32(block.data() + kOffSecType, static_cast<uint32_t>(kSecFile));
    block[kOffNameLen] = 40;
    std::memset(block.data() + kOffName, 'n', 40);
    // The length claims 200 characters but only 79 are filled in; trusting it would add the bytes
    // that follow to the comment.
    block[kOffCommentLen] = 200;
    std::memset(block.data() + kOffComment, 'c', 79);
    PutBE32(block.data() + kOffDays, 50000);
    // Valid minutes end at 1439 and valid ticks at 2999 (60 * 50 - 1), so both values are one past
    // the end.
    PutBE32(block.data() + kOffMinutes, 1440);
    PutBE32(block.data() + kOffTicks, 3000);
    FileNode node = FileOperations::ParseEntryBlock(block.data(), 900, 880);
    EXPECT_EQ(node.name, std::string(30, 'n'));
    EXPECT_EQ(node.comment, std::string(79, 'c'));
    // An unusable date leaves all six fields at 0, which no real date does: all-zero stored values
    // mean 1 January 1978, as checked below.
    EXPECT_EQ(node.year + node.month + node.day + node.hour + node.minute + node.second, 0);
    EXPECT_EQ(node.id.Text(), "adf:900");

    PutBE32(block.data() + kOffDays, 0);
    PutBE32(block.data() + kOffMinutes, 0);
    PutBE32(block.data() + kOffTicks, 0);
    node = FileOperations::ParseEntryBlock(block.data(), 900, 880);
    EXPECT_EQ(node.year, 1978);
    EXPECT_EQ(node.month, 1);
    EXPECT_EQ(node.day, 1);
}

TEST(FileContent, OfsAndFfsLayoutsAndSkippedBlocks)
{
    // A 1000-byte file on each file system: 488+488+24 bytes on OFS, 512+488 on FFS.
    for (const char* name : {"testofs.adf", "testffs.adf"}) {
        std::vector<uint8_t> image = ReadFileBytes(AdfDir() / name);
        AdfHandler handler = MountBytes(image);
        const bool ffs = handler.GetVolume()->IsFfs();
        const FileNode tree = handler.GetFileTree();
        const FileNode* big = Child(tree, ffs ? "mod.And.DistantCall" : "MOON.GIF");
        ASSERT_NE(big, nullptr);
        std::vector<uint8_t> shrunk = image;
        // Only the size changes. The header still lists the blocks of the longer file, so the
        // reader has to stop by size.
        PutLong(shrunk, big->headerBlock, kOffByteSize, 1000);
        AdfHandler small = MountBytes(shrunk);
        const std::string full = handler.ReadFileContent(big->headerBlock);
        const std::string part = small.ReadFileContent(big->headerBlock);
        EXPECT_EQ(part.size(), 1000u) << name;
        EXPECT_EQ(part, full.substr(0, 1000)) << name;
        EXPECT_EQ(small.GetFileBlocks(big->headerBlock).size(), 1u + (ffs ? 2u : 3u)) << name;

        // A reader that cannot give the second data block: its bytes are skipped.
        const auto blocks = small.GetFileBlocks(big->headerBlock);
        // Index 0 is the file's header and index 1 its first data block.
        const uint32_t second = blocks[2];
        const std::string skipped =
            FileOperations::ReadFileContent(small.GetVolume(), big->headerBlock, [&](uint32_t n) {
                return n == second ? std::vector<uint8_t>{} : small.ReadBlock(n);
            });
        // FFS: the first block only; OFS: the first and the third, 488 bytes each.
        EXPECT_EQ(skipped.size(), ffs ? 512u : 976u) << name;
    }
}

TEST(FileContent, ReservesNoMoreThanTheListedBlocksHold)
{
    std::vector<uint8_t> image = ReadFileBytes(AdfDir() / "testffs.adf");
    AdfHandler handler = MountBytes(image);
    const FileNode tree = handler.GetFileTree();
    const FileNode* text = Child(*Child(tree, "dir_1"), "textfile.txt");
    ASSERT_NE(text, nullptr);
    // Claims nearly 4 GiB for a short text, so a buffer reserved from this field alone would be
    // huge.
    PutLong(image, text->headerBlock, kOffByteSize, 0xFFFFFFF0);
    AdfHandler damaged = MountBytes(image);
    const std::string content = damaged.ReadFileContent(text->headerBlock);
    EXPECT_LE(content.capacity(), 4096u);  // one listed block, not four gigabytes
    // Only the start is compared, as the false size no longer marks where the text ends within its
    // block.
    EXPECT_EQ(content.substr(0, 12), "text inside\n");
}

}  // namespace
}  // namespace vsl::test
