/*
 * Installs boot blocks onto mounted disk images and adds boot blocks to the brainfile database,
 * checking the result in the bytes on disk as well as in memory. The install tests cut a 1024-byte
 * boot block into its two sectors, pass them to Install() and compare the whole image, so a stray
 * change outside blocks 0 and 1 is noticed. The add tests start from a database with one known
 * entry and load the file again through a second BrainFile, which shows what was saved and not
 * just what the first object remembers.
 */
#include "core/bootblock/BootBlockActions.h"
#include "core/bootblock/BootBlockLibrary.h"
#include "core/disk/BlockAnalyzer.h"
#include "core/disk/amigafs/Checksum.h"
#include "core/disk/amigafs/Endian.h"
#include "tests/disk/TestImages.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vsl::core {
namespace {

namespace fs = std::filesystem;
using test::ReadFileBytes;
using test::TempDir;

// The range must lie within bytes: from + count is not checked, and iterators past the end are
// undefined behaviour.
std::vector<uint8_t> Slice(const std::vector<uint8_t>& bytes, size_t from, size_t count)
{
    return std::vector<uint8_t>(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

// A bootable boot block for testofs.adf's file system: g1a30c's boot code with testofs's flags and a
// recomputed checksum.
std::vector<uint8_t> BootableForTestOfs()
{
    std::vector<uint8_t> boot = Slice(ReadFileBytes(test::AdfDir() / "g1a30c.adf"), 0, 1024);
    boot[3] = 2;
    // The checksum field is cleared first so that the old value cannot enter the new sum, which is
    // then stored in the same place.
    amigafs::PutBE32(boot.data() + 4, 0);
    amigafs::PutBE32(boot.data() + 4, amigafs::BootBlockChecksum(boot.data()));
    return boot;
}

TEST(BootBlockInstall, LibraryBootBlockOntoACopyOfTestOfs)
{
    TempDir dir;
    BootBlockLibrary lib;
    lib.Load(dir.Path());
    const auto boot = BootableForTestOfs();
    ASSERT_TRUE(lib.Save("Virus free", Slice(boot, 0, 512), Slice(boot, 512, 512)));
    // The library stores the two sectors back to back with no header, so the file equals the boot
    // block byte for byte and can be sliced again below.
    const auto libraryFile = ReadFileBytes(dir.Path() / "bootblocks" / "Virus free.bin");
    ASSERT_EQ(libraryFile, boot);

    const fs::path copy = dir.Path() / "testofs.adf";
    fs::copy_file(test::AdfDir() / "testofs.adf", copy);
    // The shared image is read-only; the user's copy is writable (Save refuses a read-only file).
    fs::permissions(copy, fs::perms::owner_write, fs::perm_options::add);
    const auto original = ReadFileBytes(copy);
    AdfHandler handler;
    ASSERT_TRUE(handler.Mount(copy.string()));
    // Install() is refused on a protected disk, as the next test shows, so protection is lifted
    // first.
    handler.SetWriteProtected(false);
    std::string error;
    ASSERT_TRUE(BootBlockActions::Install(&handler, Slice(libraryFile, 0, 512), Slice(libraryFile, 512, 512), error))
        << error;
    // A boot block takes up blocks 0 and 1, and both have to be marked. Up to Save() the change
    // exists in the handler alone.
    EXPECT_TRUE(handler.IsBlockModified(0));
    EXPECT_TRUE(handler.IsBlockModified(1));
    ASSERT_TRUE(handler.Save());

    const auto saved = ReadFileBytes(copy);
    ASSERT_EQ(saved.size(), original.size());
    EXPECT_EQ(Slice(saved, 0, 1024), libraryFile);
    EXPECT_TRUE(BlockAnalyzer::ValidateBootBlockChecksum(Slice(saved, 0, 1024)));
    // From byte 1024 on, the saved image must match the one read before the install.
    EXPECT_EQ(Slice(saved, 1024, saved.size() - 1024), Slice(original, 1024, original.size() - 1024));
    // An outside check that the file system can still be listed. It is skipped where unadf is not
    // installed; the byte comparisons above do not depend on it.
    if (test::HaveProgram("unadf")) {
        const std::string listing = test::RunProgram({"unadf", "-l", copy.string()});
        EXPECT_NE(listing.find("MOON.GIF"), std::string::npos) << listing;
    }
}

TEST(BootBlockInstall, RefusalsLeaveTheDiskAsItWas)
{
    const auto original = ReadFileBytes(test::AdfDir() / "testofs.adf");
    const auto boot = BootableForTestOfs();
    // Sectors one byte short and one byte long fail on their size even though the disk is
    // writable. The third case has proper sectors, so there it is the protection that refuses.
    struct Case {
        const char* name;
        bool writable;
        std::vector<uint8_t> s0, s1;
        const char* error;
    } cases[] = {
        {"short sector", true, Slice(boot, 0, 512), Slice(boot, 512, 511), "Invalid boot block data."},
        {"long sector", true, std::vector<uint8_t>(513, 1), Slice(boot, 512, 512), "Invalid boot block data."},
        {"write-protected", false, Slice(boot, 0, 512), Slice(boot, 512, 512), "Failed to write boot block."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AdfHandler handler;
        // Mounted from memory anew for each case, so no case sees the effects of another and the
        // file is not touched.
        ASSERT_TRUE(handler.Mount(original));
        handler.SetWriteProtected(!c.writable);
        std::string error;
        EXPECT_FALSE(BootBlockActions::Install(&handler, c.s0, c.s1, error));
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(handler.GetImageContent(), original);
        EXPECT_FALSE(handler.HasUnsavedChanges());
    }
    std::string error;
    EXPECT_FALSE(BootBlockActions::Install(nullptr, Slice(boot, 0, 512), Slice(boot, 512, 512), error));
    EXPECT_EQ(error, "No disk is currently loaded.");
    // A handler with nothing mounted is answered like a null one.
    AdfHandler empty;
    EXPECT_FALSE(BootBlockActions::Install(&empty, Slice(boot, 0, 512), Slice(boot, 512, 512), error));
    EXPECT_EQ(error, "No disk is currently loaded.");
}

TEST(BootBlockInstall, AFailedSecondWritePutsBlockZeroBack)
{
    const auto original = ReadFileBytes(test::AdfDir() / "testofs.adf");
    const auto boot = BootableForTestOfs();
    for (const bool editedBefore : {false, true}) {
        SCOPED_TRACE(editedBefore ? "block 0 already edited" : "block 0 as loaded");
        AdfHandler handler;
        ASSERT_TRUE(handler.Mount(original));
        handler.SetWriteProtected(false);
        // What block 0 must hold after the failure. In the second round it contains an edit at
        // byte 200, which tells a return to the state before the install from a return to the
        // loaded image.
        std::vector<uint8_t> before = Slice(original, 0, 512);
        if (editedBefore) {
            before[200] = 0x77;
            ASSERT_TRUE(handler.WriteBlock(0, before));
        }
        // Stands in for the real write: block 0 goes through to the handler, block 1 is refused
        // untouched. The install thus fails halfway, with the first sector already replaced.
        const auto failBlockOne = [&handler](uint32_t block, const std::vector<uint8_t>& data) {
            return block == 0 && handler.WriteBlock(block, data);
        };
        std::string error;
        EXPECT_FALSE(
            BootBlockActions::Install(&handler, Slice(boot, 0, 512), Slice(boot, 512, 512), error, failBlockOne));
        EXPECT_EQ(error, "Failed to write boot block.");
        EXPECT_EQ(handler.ReadBlock(0), before);
        EXPECT_EQ(handler.ReadBlock(1), Slice(original, 512, 512));
        // The modified mark has to return to its earlier state along with the bytes: clear in the
        // first round, set in the second.
        EXPECT_EQ(handler.IsBlockModified(0), editedBefore);
        EXPECT_FALSE(handler.IsBlockModified(1));
    }
}

// A temporary database with one entry, whose CRC belongs to a sector of ones followed by a sector
// of twos. The members are built in order: path needs dir, and the constructor needs both.
struct DbFolder {
    TempDir dir;
    fs::path path = dir.Path() / "brainfile.json";
    BrainFile brain;
    DbFolder()
    {
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before it is loaded.
        std::ofstream(path) << R"({"Bootblocks": [{"Name": "Known", "Class": "i", "CRC": ")" +
                                   BrainFile::CalculateCRC32(std::vector<uint8_t>(512, 1),
                                                             std::vector<uint8_t>(512, 2)) +
                                   R"(", "KS": "1.3", "Bootable": "True"}]})";
        EXPECT_TRUE(brain.LoadDatabase(path.string()));
    }
};

TEST(BootBlockAdd, FromTheLibraryUnknownAndKnown)
{
    DbFolder db;
    std::string error;
    std::vector<uint8_t> dos(512, 0);
    dos[0] = 'D';
    dos[1] = 'O';
    dos[2] = 'S';
    EXPECT_EQ(BootBlockActions::AddFromLibrary(db.brain, "My: boot", dos, std::vector<uint8_t>(512, 0), error),
              BootBlockActions::AddOutcome::Added);
    BrainFile reloaded;
    ASSERT_TRUE(reloaded.LoadDatabase(db.path.string()));
    ASSERT_EQ(reloaded.Entries().size(), 2u);
    const auto& added = reloaded.Entries().back();
    EXPECT_EQ(added.name, "My: boot");
    // The entry keeps the name as typed, while the file name has the colon replaced. FindByName()
    // below finds the entry by that altered form too.
    EXPECT_EQ(added.file, "bootblocks/My_ boot.bin");
    // The DOS signature is enough for this: the block's checksum field is still zero.
    EXPECT_TRUE(added.bootable);
    EXPECT_EQ(added.crc, BrainFile::CalculateCRC32(dos, std::vector<uint8_t>(512, 0)));
    EXPECT_EQ(reloaded.FindByName("My_ boot").name, "My: boot");

    // The same boot block again is known by its CRC and refused; the file does not change.
    const auto before = ReadFileBytes(db.path);
    EXPECT_EQ(BootBlockActions::AddFromLibrary(db.brain, "Again", dos, std::vector<uint8_t>(512, 0), error),
              BootBlockActions::AddOutcome::AlreadyKnown);
    EXPECT_EQ(ReadFileBytes(db.path), before);

    // A not-DOS unknown block does not boot.
    EXPECT_EQ(BootBlockActions::AddFromLibrary(db.brain, "Raw", std::vector<uint8_t>(512, 9), {}, error),
              BootBlockActions::AddOutcome::Added);
    EXPECT_FALSE(db.brain.Entries().back().bootable);
}

TEST(BootBlockAdd, FromTheDialogAndAFailedSave)
{
    DbFolder db;
    BootBlockInfo draft;
    draft.name = "Drafted";
    draft.classCode = "ga";
    draft.crc32 = "00C0FFEE";
    draft.bootable = true;
    // The database file's place is taken by a folder: the save fails and says so.
    fs::remove(db.path);
    // A file cannot replace a folder, so the save fails even for a user whom file permissions
    // would not stop.
    fs::create_directory(db.path);
    std::string error;
    test::LogCapture log;
    EXPECT_EQ(BootBlockActions::AddFromDialog(db.brain, draft, error), BootBlockActions::AddOutcome::SaveFailed);
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(log.Contains("BrainFile: Saved"));
    fs::remove(db.path);
    // The first draft is still in memory after the failed save, so the same CRC would now count as
    // known. Changing the last digit makes this a new entry, and saving it writes both: 1 + 2 = 3.
    draft.crc32 = "00C0FFEF";
    EXPECT_EQ(BootBlockActions::AddFromDialog(db.brain, draft, error), BootBlockActions::AddOutcome::Added);
    BrainFile reloaded;
    ASSERT_TRUE(reloaded.LoadDatabase(db.path.string()));
    EXPECT_EQ(reloaded.Entries().size(), 3u);  // the earlier add was kept in memory and saved now
    EXPECT_EQ(reloaded.Entries().back().classCode, "ga");
}

}  // namespace
}  // namespace vsl::core
