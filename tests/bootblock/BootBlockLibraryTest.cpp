/*
 * Runs the boot block library against temporary folders and compares its list, its files and its
 * log messages with what is expected. Load() comes first in each of these tests, since it settles
 * the folder that later saves, reads, renames and deletes work in. Names pass through the same
 * clean-up on the way to a file, so a title and its cleaned form lead to one entry. A LogCapture
 * is set up before the call whose messages it is to catch.
 */
#include "core/bootblock/BootBlockLibrary.h"
#include "tests/disk/TestImages.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vsl::core {
namespace {

namespace fs = std::filesystem;
using test::LogCapture;
using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// Keeps the order of the entries, so comparing with a fixed list checks the sorting as well as the
// content.
std::vector<std::string> Names(const BootBlockLibrary& lib)
{
    std::vector<std::string> names;
    for (const auto& e : lib.entries) names.push_back(e.name);
    return names;
}

TEST(BootBlockLibrary, SanitizesNames)
{
    // Separators and reserved characters become underscores one for one, control characters
    // vanish, and dots and spaces at the ends are trimmed. In "../../etc/passwd" the leading dots
    // go and the slashes turn into underscores, but the inner dots stay. A name with nothing left
    // becomes "bootblock".
    const std::pair<std::string, std::string> cases[] = {
        {"a/b:c", "a_b_c"},       {".. Intro .", "Intro"},
        {"...", "bootblock"},     {"", "bootblock"},
        {"x\x01y\tz", "xyz"},     {"\"*<>?\\|", "_______"},
        {"Ünï code", "Ünï code"}, {"../../etc/passwd", "_.._etc_passwd"},
    };
    for (const auto& [name, file] : cases) EXPECT_EQ(BootBlockLibrary::SanitizeName(name), file) << name;
}

TEST(BootBlockLibrary, LoadChoosesTheFolderAndListsOnlyBinFiles)
{
    TempDir root;
    const fs::path work = root.Path() / "work";
    fs::create_directories(work);
    BootBlockLibrary lib;
    lib.Load(work);
    // With no folder inside or beside the working folder, the inner place is chosen, ready for a
    // first save.
    EXPECT_EQ(lib.Folder(), work / "bootblocks");
    EXPECT_TRUE(lib.entries.empty());
    EXPECT_FALSE(fs::exists(work / "bootblocks"));  // nothing created by loading

    // A folder beside the working folder is taken when none is inside it.
    const fs::path beside = root.Path() / "bootblocks";
    fs::create_directories(beside / "sub");
    WriteFileBytes(beside / "Zed.bin", std::vector<uint8_t>(1024, 1));
    WriteFileBytes(beside / "apple.bin", std::vector<uint8_t>(10, 2));
    WriteFileBytes(beside / "Intro10.BIN", std::vector<uint8_t>(1024, 3));
    WriteFileBytes(beside / "Intro2.bin", std::vector<uint8_t>(1024, 4));
    // A name that is just the extension has nothing to show as a title, so it is not listed.
    WriteFileBytes(beside / ".bin", std::vector<uint8_t>(1024, 5));
    WriteFileBytes(beside / "brainfile.json", {'{', '}'});
    WriteFileBytes(beside / "sub" / "Deep.bin", std::vector<uint8_t>(1024, 6));
    // A link to a file is listed like a file; one whose target is missing is left out.
    fs::create_symlink(beside / "Zed.bin", beside / "Link.bin");
    fs::create_symlink(beside / "missing", beside / "Dangling.bin");
    lib.Load(work);
    // Paths compare by their parts, not by the place they lead to, so the expected value has to be
    // spelled with the "..".
    EXPECT_EQ(lib.Folder(), work / ".." / "bootblocks");
    // Sorted by character code: "Intro10" comes before "Intro2" because '1' is less than '2', and
    // "apple" comes last because capitals precede small letters. Deep.bin is absent since
    // subfolders are not searched.
    EXPECT_EQ(Names(lib), (std::vector<std::string>{"Intro10", "Intro2", "Link", "Zed", "apple"}));
    EXPECT_EQ(lib.Read("apple").size(), 10u);  // any size is listed and read whole
    EXPECT_TRUE(lib.Read("nothing").empty());
}

TEST(BootBlockLibrary, SaveWritesExactly1024BytesAndOverwritesTheSameFile)
{
    TempDir root;
    BootBlockLibrary lib;
    lib.Load(root.Path());
    // Longer than a sector on purpose: 512 of the 600 bytes are kept, so the second half of the
    // file stays zero.
    std::vector<uint8_t> b0(600, 0xAA);
    LogCapture log;
    ASSERT_TRUE(lib.Save("a/b:c", b0, {}));
    EXPECT_TRUE(log.Contains("BootBlockLibrary: saved '"));
    const fs::path file = root.Path() / "bootblocks" / "a_b_c.bin";
    const auto bytes = ReadFileBytes(file);
    ASSERT_EQ(bytes.size(), 1024u);
    EXPECT_EQ(std::count(bytes.begin(), bytes.begin() + 512, 0xAA), 512);
    EXPECT_EQ(std::count(bytes.begin() + 512, bytes.end(), 0), 512);
    EXPECT_EQ(Names(lib), (std::vector<std::string>{"a_b_c"}));
    // The cleaned name of the first save, so it hits the same file and adds no second entry. Three
    // bytes are padded to a full sector, which is why byte 3 is 0 and no longer 0xAA.
    ASSERT_TRUE(lib.Save("a_b_c", {1, 2, 3}, std::vector<uint8_t>(512, 7)));
    EXPECT_EQ(Names(lib), (std::vector<std::string>{"a_b_c"}));
    const auto again = ReadFileBytes(file);
    EXPECT_EQ(again[0], 1);
    EXPECT_EQ(again[3], 0);
    EXPECT_EQ(again[1023], 7);
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::others_read, fs::perms::others_read);
}

TEST(BootBlockLibrary, AFailedSaveIsReportedAndLeavesTheOldFile)
{
    TempDir root;
    BootBlockLibrary lib;
    lib.Load(root.Path());
    ASSERT_TRUE(lib.Save("Keep", std::vector<uint8_t>(512, 1), std::vector<uint8_t>(512, 2)));
    const auto before = ReadFileBytes(root.Path() / "bootblocks" / "Keep.bin");
    // A folder where the file would go: the rename cannot replace it, for root too.
    fs::create_directory(root.Path() / "bootblocks" / "Blocked.bin");
    LogCapture log;
    std::string error;
    EXPECT_FALSE(lib.Save("Blocked", std::vector<uint8_t>(512, 3), {}, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(log.Contains("BootBlockLibrary: could not write '"));
    EXPECT_FALSE(log.Contains("BootBlockLibrary: saved"));
    // A failed save must not disturb the other boot blocks in the folder.
    EXPECT_EQ(ReadFileBytes(root.Path() / "bootblocks" / "Keep.bin"), before);
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(root.Path() / "bootblocks")) ++files;
    EXPECT_EQ(files, 2u);  // Keep.bin and the folder, no temporary file
}

TEST(BootBlockLibrary, RenameAndDelete)
{
    TempDir root;
    BootBlockLibrary lib;
    lib.Load(root.Path());
    ASSERT_TRUE(lib.Save("Foo", std::vector<uint8_t>(512, 1), {}));
    ASSERT_TRUE(lib.Save("Bar", std::vector<uint8_t>(512, 2), {}));
    // Renaming to the same name succeeds and does not trip over its own file as an existing
    // target.
    EXPECT_TRUE(lib.Rename("Foo", "Foo"));
    {
        // Each capture lives in its own block, so a message from one step cannot satisfy the check
        // of another.
        LogCapture log;
        EXPECT_FALSE(lib.Rename("Foo", "Bar"));
        EXPECT_TRUE(log.Contains("BootBlockLibrary: rename target '"));
        EXPECT_TRUE(log.Contains("already exists"));
        EXPECT_EQ(lib.Read("Bar")[0], 2);  // not replaced
    }
    {
        LogCapture log;
        EXPECT_FALSE(lib.Rename("Nope", "Other"));
        EXPECT_TRUE(log.Contains("BootBlockLibrary: rename failed: "));
    }
    EXPECT_TRUE(lib.Rename("Foo", "New: name"));
    EXPECT_EQ(Names(lib), (std::vector<std::string>{"Bar", "New_ name"}));
    // Read() cleans the name as well, so the title with the colon finds "New_ name". The value 1
    // shows that the contents of Foo moved along.
    EXPECT_EQ(lib.Read("New: name")[0], 1);
    {
        LogCapture log;
        // Foo was renamed above, so there is no file left to delete under that name.
        EXPECT_FALSE(lib.Delete("Foo"));
        EXPECT_TRUE(log.Contains("BootBlockLibrary: delete failed for '"));
    }
    EXPECT_TRUE(lib.Delete("Bar"));
    EXPECT_EQ(Names(lib), (std::vector<std::string>{"New_ name"}));
}

TEST(BootBlockLibrary, EnsureDirCreatesTheFolderOnFirstSave)
{
    TempDir root;
    BootBlockLibrary lib;
    // Neither "deep" nor "work" exists yet. Loading leaves it so, and the save has to create the
    // whole chain of folders.
    lib.Load(root.Path() / "deep" / "work");
    EXPECT_FALSE(fs::exists(root.Path() / "deep"));
    ASSERT_TRUE(lib.Save("First", {}, {}));
    EXPECT_TRUE(fs::is_directory(root.Path() / "deep" / "work" / "bootblocks"));
    // Two empty sectors are padded to a full 1024 bytes of zeros.
    EXPECT_EQ(ReadFileBytes(root.Path() / "deep" / "work" / "bootblocks" / "First.bin"), std::vector<uint8_t>(1024, 0));
}

}  // namespace
}  // namespace vsl::core
