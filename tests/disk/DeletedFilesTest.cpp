// Deleted files: listing, restoring (never over blocks a live file now owns) and scrubbing.

#include "core/disk/AdfHandler.h"
#include "core/disk/amigafs/BlockLayout.h"
#include "core/disk/amigafs/Checksum.h"
#include "core/disk/amigafs/Endian.h"
#include "tests/disk/TestImages.h"
#include "tests/disk/UnadfCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace vsl::test {
namespace {

using core::AdfHandler;
using core::FileNode;
using namespace core::amigafs;

// Gives a freshly formatted, writable image of 1760 blocks of 512 bytes. A dosType of 0xFF keeps
// what the format wrote; another value replaces the type byte in the boot block. The checks are
// EXPECT because a fatal gtest assertion cannot be used in a function that returns a value.
AdfHandler Fresh(bool ofs = false, uint8_t dosType = 0xFF)
{
    AdfHandler handler;
    EXPECT_TRUE(handler.Mount(std::vector<uint8_t>(901120, 0)));
    handler.SetWriteProtected(false);
    EXPECT_TRUE(handler.Format("Undelete", ofs));
    if (dosType != 0xFF) {
        std::vector<uint8_t> boot = handler.ReadBlock(0);
        boot[3] = dosType;
        EXPECT_TRUE(handler.WriteBlock(0, boot));
        std::vector<uint8_t> image = handler.GetImageContent();
        // Mounting again lets the volume be set up from the changed type byte. Write protection is
        // then lifted a second time, as for a first mount.
        EXPECT_TRUE(handler.Mount(std::move(image)));
        handler.SetWriteProtected(false);
    }
    return handler;
}

std::vector<uint8_t> Bytes(size_t n, char c)
{
    return std::vector<uint8_t>(n, static_cast<uint8_t>(c));
}

TEST(DeletedFiles, ListedRestoredUnderAFreeNameAndReadByUnadf)
{
    AdfHandler handler = Fresh();
    ASSERT_TRUE(handler.ImportFile(0, "readme", Bytes(1500, 'r')));
    ASSERT_TRUE(handler.ImportFile(0, "other", Bytes(10, 'o')));
    ASSERT_TRUE(handler.CreateDirectory(0, "dir"));
    ASSERT_TRUE(handler.DeleteFile(0, "readme"));
    ASSERT_TRUE(handler.DeleteFile(0, "dir"));
    // Takes the deleted file's name by renaming a file that already exists. Importing a new
    // "readme" here would allocate blocks and could overwrite the ones to be restored.
    ASSERT_TRUE(handler.MoveFile(0, "other", 0, "readme"));

    const auto deleted = handler.GetDeletedFiles();
    ASSERT_EQ(deleted.size(), 1u);  // the directory is not listed
    EXPECT_EQ(deleted[0].name, "readme");
    EXPECT_TRUE(deleted[0].isDeleted);
    EXPECT_FALSE(deleted[0].isDirectory);
    // Callers pass 0 for the root directory, but the listing reports its real block number.
    EXPECT_EQ(deleted[0].parentBlock, 880);
    EXPECT_EQ(deleted[0].size, 1500u);
    EXPECT_TRUE(
        handler.AnalyzeBlock(deleted[0].headerBlock, handler.ReadBlock(deleted[0].headerBlock)).isDeletedHeader);

    const uint32_t freeBefore = handler.GetFreeBlocks();
    ASSERT_TRUE(handler.RestoreDeletedFile(deleted[0].headerBlock));
    // 1500 bytes need three FFS data blocks of 512 bytes, so with the header four blocks leave the
    // free count.
    EXPECT_EQ(handler.GetFreeBlocks(), freeBefore - 4);  // header and three data blocks
    EXPECT_FALSE(
        handler.AnalyzeBlock(deleted[0].headerBlock, handler.ReadBlock(deleted[0].headerBlock)).isDeletedHeader);
    EXPECT_TRUE(handler.GetDeletedFiles().empty());
    // The file comes back in place: the same header block, now under the first free numbered name.
    EXPECT_EQ(handler.FindFile(0, "readme_1"), deleted[0].headerBlock);
    // Restoring a live header again is refused.
    LogCapture log;
    EXPECT_FALSE(handler.RestoreDeletedFile(deleted[0].headerBlock));
    EXPECT_TRUE(log.Contains("is a live file, not a deleted one"));

    TempDir dir;
    const auto image = dir.Path() / "restored.adf";
    ASSERT_TRUE(handler.SaveAs(image.string()));
    // An independent reader checks the saved image, so a directory or bitmap error that the
    // handler itself would not notice still shows.
    CompareWithUnadf(handler, image);
    EXPECT_EQ(RunProgram({"unadf", "-p", image.string(), "readme_1"}), std::string(1500, 'r'));
}

TEST(DeletedFiles, RestoreRefusesBlocksALiveFileNowOwns)
{
    AdfHandler handler = Fresh();
    ASSERT_TRUE(handler.ImportFile(0, "old", Bytes(5000, 'a')));
    const uint32_t header = handler.FindFile(0, "old");
    // Taken before the deletion, while the file can still be looked up. Entry 0 is the header;
    // 5000 bytes fill ten data blocks, so entry 5 is the fifth of them.
    const auto blocks = handler.GetFileBlocks(header);
    ASSERT_TRUE(handler.DeleteFile(0, "old"));
    // A live file took one of the data blocks meanwhile.
    handler.GetVolume()->GetBitmap().SetFree(blocks[5], false);
    ASSERT_TRUE(handler.GetVolume()->FlushBitmap());
    // The snapshot comes after the simulated claim, so the later comparison shows only what the
    // refused restore itself did.
    const std::vector<uint8_t> before = handler.GetImageContent();

    LogCapture log;
    EXPECT_FALSE(handler.RestoreDeletedFile(header));
    EXPECT_TRUE(
        log.Contains("Restore refused: block " + std::to_string(blocks[5]) + " of 'old' now belongs to a live file"));
    EXPECT_TRUE(handler.GetImageContent() == before);
    EXPECT_EQ(handler.FindFile(0, "old"), 0u);
    EXPECT_TRUE(handler.IsBlockFree(header));

    // The whole file handed out again, header included: refused as a live file.
    ASSERT_TRUE(handler.ImportFile(0, "new", Bytes(3000, 'b')));
    // Which blocks the new file receives is up to the allocator, so this part runs only if the old
    // header was in fact reused.
    if (!handler.IsBlockFree(header)) {
        EXPECT_FALSE(handler.RestoreDeletedFile(header));
        EXPECT_EQ(handler.ReadFileContent(handler.FindFile(0, "new")), std::string(3000, 'b'));
    }
}

// A header whose table names one data block twice would put that block in the file twice: refused,
// naming the block at its second place, and the image stays as it was.
TEST(DeletedFiles, RestoreRefusesABlockListedTwice)
{
    AdfHandler handler = Fresh();
    ASSERT_TRUE(handler.ImportFile(0, "twice", Bytes(5000, 'a')));
    const uint32_t header = handler.FindFile(0, "twice");
    const auto blocks = handler.GetFileBlocks(header);  // header, then the data blocks in order
    ASSERT_GE(blocks.size(), 8u);
    ASSERT_TRUE(handler.DeleteFile(0, "twice"));
    uint8_t data[kBlockSize];
    ASSERT_TRUE(handler.GetVolume()->ReadBlock(header, data));
    // The table is filled from its last slot downwards, one long per data block. Slot 0 from the
    // end is the first data block, so six longs lower is the seventh, normally entry 7 of the
    // list.
    PutBE32(data + kOffTableLast - 6 * 4, blocks[3]);  // the seventh data block is the third again
    // Without a fresh checksum the header would no longer count as a deleted file, and the refusal
    // would not prove that the duplicate was found.
    PutBE32(data + kOffChecksum, NormalChecksum(data, kOffChecksum));
    ASSERT_TRUE(handler.GetVolume()->WriteBlock(header, data));
    const std::vector<uint8_t> before = handler.GetImageContent();

    LogCapture log;
    EXPECT_FALSE(handler.RestoreDeletedFile(header));
    EXPECT_TRUE(
        log.Contains("Restore refused: block " + std::to_string(blocks[3]) + " of 'twice' now belongs to a live file"));
    EXPECT_TRUE(handler.GetImageContent() == before);
    // Both blocks come before the duplicate in the table. They must be free again afterwards, so
    // claims made before the refusal may not remain in the bitmap.
    EXPECT_TRUE(handler.IsBlockFree(blocks[3]));
    EXPECT_TRUE(handler.IsBlockFree(blocks[4]));
}

TEST(DeletedFiles, NamesForClashes)
{
    struct Case {
        std::string name, restored;
    };
    // The number goes before the last dot, but a leading dot does not start an extension. The
    // third name already has 30 characters, the limit; "_1" would make 32, so the stem is cut from
    // 26 to 24 letters and the extension is kept.
    for (const Case& c : {Case{"data.bin", "data_1.bin"}, Case{".info", ".info_1"},
                          Case{"abcdefghijklmnopqrstuvwxyz.txt", "abcdefghijklmnopqrstuvwx_1.txt"}}) {
        AdfHandler handler = Fresh();
        ASSERT_TRUE(handler.ImportFile(0, c.name, Bytes(100, 'x')));
        const uint32_t header = handler.FindFile(0, c.name);
        // The twin is imported before the deletion, so it cannot take the freed blocks, and later
        // only needs a rename.
        ASSERT_TRUE(handler.ImportFile(0, "twin", Bytes(1, 'y')));
        ASSERT_TRUE(handler.DeleteFile(0, c.name));
        ASSERT_TRUE(handler.MoveFile(0, "twin", 0, c.name));
        ASSERT_TRUE(handler.RestoreDeletedFile(header)) << c.name;
        EXPECT_EQ(handler.FindFile(0, c.restored), header) << c.name;
        EXPECT_EQ(c.restored.size() <= 30, true);
    }

    AdfHandler full = Fresh();
    ASSERT_TRUE(full.ImportFile(0, "readme", Bytes(10, 'r')));
    const uint32_t header = full.FindFile(0, "readme");
    // Takes all the numbered names from 1 to 99, after which the restore gives up instead of
    // trying a longer suffix.
    for (int n = 1; n <= 99; ++n) ASSERT_TRUE(full.ImportFile(0, "readme_" + std::to_string(n), {}));
    ASSERT_TRUE(full.ImportFile(0, "spare", {}));
    ASSERT_TRUE(full.DeleteFile(0, "readme"));
    ASSERT_TRUE(full.MoveFile(0, "spare", 0, "readme"));
    // Shows that the header was not reused, so the refusal below is due to the names and not to a
    // live file.
    ASSERT_TRUE(full.IsBlockFree(header));
    const std::vector<uint8_t> before = full.GetImageContent();
    LogCapture log;
    EXPECT_FALSE(full.RestoreDeletedFile(header));
    EXPECT_TRUE(log.Contains("Could not find unique name for restored file"));
    EXPECT_TRUE(full.GetImageContent() == before);
}

TEST(DeletedFiles, InternationalNamesLandInTheirHashSlot)
{
    AdfHandler handler = Fresh(false, 3);  // FFS international
    ASSERT_TRUE(handler.GetVolume()->IsInternational());
    // The first letter is the Latin-1 byte 0xE4, whose capital is 0xC4. The international rules
    // fold the two together; plain ASCII folding would leave 0xE4 as it is and could lead to
    // another hash chain.
    const std::string name = "\xe4rger";
    ASSERT_TRUE(handler.ImportFile(0, name, Bytes(20, 'z')));
    const uint32_t header = handler.FindFile(0, name);
    ASSERT_TRUE(handler.DeleteFile(0, name));
    ASSERT_TRUE(handler.RestoreDeletedFile(header));
    // Found through the hash of the upper-case name, as AmigaDOS looks it up.
    EXPECT_EQ(handler.GetVolume()->FindEntry(880, "\xc4RGER"), std::optional<uint32_t>(header));
}

TEST(DeletedFiles, ChecksumsAndDirectoriesAreNotListed)
{
    AdfHandler handler = Fresh();
    ASSERT_TRUE(handler.ImportFile(0, "bad", Bytes(10, 'b')));
    const uint32_t bad = handler.FindFile(0, "bad");
    ASSERT_TRUE(handler.DeleteFile(0, "bad"));
    std::vector<uint8_t> header = handler.ReadBlock(bad);
    // Flips one bit in the name length or text area without refreshing the checksum, so the sum is
    // off and the block is not accepted as a file header.
    header[kOffName] ^= 1;  // checksum no longer matches
    ASSERT_TRUE(handler.WriteBlock(bad, header));
    EXPECT_TRUE(handler.GetDeletedFiles().empty());
}

TEST(DeletedFiles, ScrubDeletedAndLiveEntries)
{
    AdfHandler handler = Fresh();
    ASSERT_TRUE(handler.ImportFile(0, "gone", Bytes(2000, 'g')));
    const uint32_t gone = handler.FindFile(0, "gone");
    // The list must be taken while the file is live. 2000 bytes give four data blocks, and entry 2
    // is the second, as entry 0 is the header.
    const auto goneBlocks = handler.GetFileBlocks(gone);
    ASSERT_TRUE(handler.DeleteFile(0, "gone"));
    // Another file took the deleted file's second data block meanwhile.
    const uint32_t reused = goneBlocks[2];
    handler.GetVolume()->GetBitmap().SetFree(reused, false);
    ASSERT_TRUE(handler.GetVolume()->FlushBitmap());
    // Recognisable content makes it visible if the scrub touches the block that was handed out
    // again.
    ASSERT_TRUE(handler.WriteBlock(reused, Bytes(512, 't')));

    LogCapture log;
    ASSERT_TRUE(handler.ScrubFile(gone));
    for (uint32_t b : goneBlocks) {
        if (b != reused) {
            EXPECT_EQ(handler.ReadBlock(b), std::vector<uint8_t>(512, 0)) << b;
        }
    }
    EXPECT_EQ(handler.ReadBlock(reused), Bytes(512, 't'));
    EXPECT_EQ(log.Count("Scrub: skipping sector " + std::to_string(reused) + " — reallocated to a live file"), 1u);
    EXPECT_TRUE(handler.GetDeletedFiles().empty());

    // A live directory: deleted first, then every block of the tree zeroed.
    ASSERT_TRUE(handler.CreateDirectory(0, "tree"));
    const uint32_t tree = handler.FindFile(0, "tree");
    ASSERT_TRUE(handler.CreateDirectory(tree, "sub"));
    ASSERT_TRUE(handler.ImportFile(handler.FindFile(tree, "sub"), "leaf", Bytes(600, 'l')));
    std::vector<uint32_t> blocks;
    std::set<uint32_t> visited;
    // Collected before the scrub, because zeroing the headers destroys the links by which the tree
    // could be walked.
    core::CollectAllBlocksInTree(handler.GetVolume(), tree, blocks, visited);
    EXPECT_EQ(blocks.size(), 5u);  // tree, sub, leaf header, two data blocks
    ASSERT_TRUE(handler.ScrubFile(tree));
    EXPECT_EQ(handler.FindFile(0, "tree"), 0u);
    for (uint32_t b : blocks) {
        EXPECT_EQ(handler.ReadBlock(b), std::vector<uint8_t>(512, 0)) << b;
        EXPECT_TRUE(handler.IsBlockFree(b));
    }

    handler.SetWriteProtected(true);
    EXPECT_FALSE(handler.ScrubFile(reused));
    EXPECT_FALSE(handler.RestoreDeletedFile(gone));
    // The header of "gone" is already zeroed, so a false result alone would not show that write
    // protection was the reason. The log lines do.
    EXPECT_TRUE(log.Contains("Blocked scrub on write-protected image"));
    EXPECT_TRUE(log.Contains("Blocked restore on write-protected image"));
}

}  // namespace
}  // namespace vsl::test
