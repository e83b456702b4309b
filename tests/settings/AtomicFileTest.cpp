/*
 * Exercises the file helpers behind saved settings: an atomic replace, a size-limited whole-file
 * read and the keeping of a bad copy. Each test works in its own TempFolder and judges the outcome
 * from disk, by contents, permission bits and the number of entries, so a leftover temporary file
 * shows up as an extra entry.
 */
#include "core/settings/AtomicFile.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vsl::core {
namespace {

using test::ReadText;
using test::TempFolder;
using test::WriteText;

mode_t ModeOf(const std::filesystem::path& path)
{
    // Zeroed first, so a failed stat records a test failure and then yields mode 0, not stray
    // memory.
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    return info.st_mode & 0777;
}

size_t EntriesIn(const std::filesystem::path& folder)
{
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder)) {
        ++count;
    }
    return count;
}

TEST(AtomicFile, ReplacesContentsWithGivenModeAndLeavesNoTemporaryFile)
{
    TempFolder dir;
    const auto target = dir / "user_prefs.json";
    // Longer than "new", so a write that overwrote in place without truncating would leave a tail
    // of old text.
    WriteText(target, "old contents that are longer than the new ones");
    ::chmod(target.c_str(), 0644);

    std::string error;
    ASSERT_TRUE(WriteFileAtomically(target, "new", 0600, error)) << error;
    EXPECT_EQ(ReadText(target), "new");
    EXPECT_EQ(ModeOf(target), 0600u);
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

TEST(AtomicFile, FailedRenameKeepsWhatWasThereAndLeavesNoTemporaryFile)
{
    TempFolder dir;
    // A non-empty folder in the target's place cannot be replaced by a file.
    const auto target = dir / "user_prefs.json";
    std::filesystem::create_directory(target);
    WriteText(target / "inside", "precious");
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(target, "new", 0600, error));
    EXPECT_NE(error.find("user_prefs.json"), std::string::npos) << error;
    EXPECT_EQ(ReadText(target / "inside"), "precious");
    // The one entry is the target folder itself; the iterator does not descend, so "inside" is not
    // counted.
    EXPECT_EQ(EntriesIn(dir.Path()), 1u);
}

TEST(AtomicFile, MissingFolderIsReportedNotCreated)
{
    TempFolder dir;
    std::string error;
    EXPECT_FALSE(WriteFileAtomically(dir / "absent" / "f.json", "{}", 0600, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(std::filesystem::exists(dir / "absent"));
}

TEST(AtomicFile, RelativePathWritesIntoTheWorkingFolder)
{
    TempFolder dir;
    const auto previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    std::string error;
    const bool ok = WriteFileAtomically("bare.json", "{}", 0600, error);
    // Restored before the ASSERT, which leaves the test on failure and would strand later tests in
    // this folder.
    std::filesystem::current_path(previous);
    ASSERT_TRUE(ok) << error;
    EXPECT_EQ(ReadText(dir / "bare.json"), "{}");
}

TEST(AtomicFile, ReadWholeFileClassifiesWhatItFinds)
{
    TempFolder dir;
    EXPECT_EQ(ReadWholeFile(dir / "none", 100).status, FileReadStatus::Missing);
    EXPECT_EQ(ReadWholeFile(dir.Path(), 100).status, FileReadStatus::Missing);  // a folder in its place
    ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
    EXPECT_EQ(ReadWholeFile(dir / "pipe", 100).status, FileReadStatus::Missing);  // never opened, so no wait
    WriteText(dir / "f", "0123456789");
    const auto ok = ReadWholeFile(dir / "f", 10);
    EXPECT_EQ(ok.status, FileReadStatus::Ok);
    EXPECT_EQ(ok.bytes, "0123456789");
    // The limit is inclusive: ten bytes pass with a limit of 10 and are TooLarge with 9.
    EXPECT_EQ(ReadWholeFile(dir / "f", 9).status, FileReadStatus::TooLarge);
}

TEST(AtomicFile, BadCopyIsPrivateAndReplacesAnOlderCopy)
{
    TempFolder dir;
    const auto target = dir / "w.json";
    WriteText(target, "{ broken");
    ::chmod(target.c_str(), 0644);
    WriteText(dir / "w.json.bad", "older copy");
    KeepBadCopy(target);
    EXPECT_EQ(ReadText(dir / "w.json.bad"), "{ broken");
    // The source is 0644, so 0600 shows that the copy does not inherit its mode.
    EXPECT_EQ(ModeOf(dir / "w.json.bad"), 0600u);
    EXPECT_EQ(ReadText(target), "{ broken");
}

}  // namespace
}  // namespace vsl::core
