/*
 * Checks what a scan of a real folder reports: entries, order, link and collision flags,
 * fingerprint and branches that were cut. Some tests call the static scan directly; others open a
 * document and read the scan it holds through Current(), which reflects a refresh once that
 * refresh has been applied. Entries are looked up by the text of their id, which is the path below
 * the root.
 */
#include "HostFolderFixture.h"
#include "core/disk/HostDirectoryDocument.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace vsl::core {
namespace {

namespace fs = std::filesystem;
using test::HostFolderFixture;

// Returns a pointer into the scan's own vector, so it must not outlive that scan or a change to
// its entries. Null means the id is not listed, which several tests use as the expected answer.
const HostDirectoryEntry* Find(const HostDirectoryScan& scan, const std::string& id)
{
    for (const auto& e : scan.entries)
        if (e.id.Text() == id) return &e;
    return nullptr;
}

TEST(HostDirectoryListingTest, ListsTheTreeSortedWithLinksAndCaseTwins)
{
    HostFolderFixture folder;
    const HostDirectoryScan scan = HostDirectoryDocument::ScanDirectory(folder.Root(), 7);
    ASSERT_TRUE(scan.error.empty()) << scan.error;
    EXPECT_EQ(scan.generation, 7u);
    EXPECT_GT(scan.capacityBytes, 0u);

    std::vector<std::string> ids;
    for (const auto& e : scan.entries) ids.push_back(e.id.Text());
    // Top level first (folders first, then names without case), then each folder's own entries.
    const std::vector<std::string> expected = {"sub",      "Zeta",          "alpha",         "Beta",
                                               "caselink", "inlink",        "outlink",       "README",
                                               "readme",   "sub/inner.txt", "sub/victim.txt"};
    // Has to be fatal: the loop below uses one index for both vectors, so a longer listing would
    // read past the end of expected.
    ASSERT_EQ(ids.size(), expected.size());
    // README and readme have no defined order between them.
    for (size_t i = 0; i < ids.size(); ++i) {
        // Either name is accepted at either place, so this loop alone would pass a listing with
        // README twice; the lookups of both names further down depend on each being there.
        if (expected[i] == "README" || expected[i] == "readme")
            EXPECT_TRUE(ids[i] == "README" || ids[i] == "readme") << i;
        else
            EXPECT_EQ(ids[i], expected[i]) << i;
    }

    const auto* outlink = Find(scan, "outlink");
    ASSERT_TRUE(outlink);
    EXPECT_TRUE(outlink->isSymlink);
    // A link that leads outside still gets an entry of its own, so it stays visible; only this
    // flag tells it from a link like inlink.
    EXPECT_FALSE(outlink->symlinkInsideRoot);
    EXPECT_FALSE(outlink->isDirectory);
    const auto* inlink = Find(scan, "inlink");
    ASSERT_TRUE(inlink);
    EXPECT_TRUE(inlink->isSymlink);
    EXPECT_TRUE(inlink->symlinkInsideRoot);
    // The sibling "data" is not the root "Data": outside, and nothing below the link is listed.
    const auto* caselink = Find(scan, "caselink");
    ASSERT_TRUE(caselink);
    EXPECT_FALSE(caselink->symlinkInsideRoot);
    EXPECT_FALSE(Find(scan, "caselink/victim.txt"));

    EXPECT_TRUE(Find(scan, "README")->caseCollision);
    EXPECT_TRUE(Find(scan, "readme")->caseCollision);
    EXPECT_FALSE(Find(scan, "alpha")->caseCollision);
    EXPECT_EQ(Find(scan, "readme")->size, 6u);
    // Folders report 0 and not the size the host keeps for the directory itself.
    EXPECT_EQ(Find(scan, "sub")->size, 0u);
    EXPECT_EQ(Find(scan, "sub/inner.txt")->parentId.Text(), "sub");
    EXPECT_EQ(Find(scan, "sub/inner.txt")->name, "inner.txt");
    EXPECT_TRUE(Find(scan, "alpha")->parentId.IsEmpty());
    // The count takes in folders and links as well as files: 2 folders, 3 links and 6 files make
    // 11, the length of the expected list.
    EXPECT_EQ(scan.fingerprint.entryCount, 11u);
}

TEST(HostDirectoryListingTest, SameNamesInDifferentFoldersAreNoCollision)
{
    HostFolderFixture folder;
    // Same name, different parent: collisions are judged among the entries of one folder, not over
    // the whole tree.
    HostFolderFixture::WriteText(folder.Root() / "Zeta/alpha", "x");
    const HostDirectoryScan scan = HostDirectoryDocument::ScanDirectory(folder.Root(), 1);
    EXPECT_FALSE(Find(scan, "Zeta/alpha")->caseCollision);
    EXPECT_FALSE(Find(scan, "alpha")->caseCollision);
}

TEST(HostDirectoryListingTest, MetadataFilesAreNeverListed)
{
    HostFolderFixture folder;
    const fs::path only = folder.Base() / "only";
    fs::create_directories(only / ".uaem");
    HostFolderFixture::WriteText(only / "_UAEFSDB.___", "x");
    HostFolderFixture::WriteText(only / "notes.txt.uaem", "x");
    // This file's own name is ordinary, so its absence from the scan shows that a metadata folder
    // is not walked into.
    HostFolderFixture::WriteText(only / ".uaem/hidden", "x");
    const HostDirectoryScan scan = HostDirectoryDocument::ScanDirectory(only, 1);
    EXPECT_TRUE(scan.entries.empty());
    // With nothing listed the first three fields are zero but the last is not, so an empty folder
    // does not print as 0:0:0:0.
    EXPECT_EQ(scan.fingerprint.ToString(), "0:0:0:1469598103934665603");
    // The check goes by the last part of the path. "uaem" without the dot is an ordinary name, and
    // a trailing slash leaves an empty last part, which does not match.
    EXPECT_TRUE(HostDirectoryDocument::IsMetadataSidecar("x/__UAE___"));
    EXPECT_TRUE(HostDirectoryDocument::IsMetadataSidecar(".UAEFSDB"));
    EXPECT_FALSE(HostDirectoryDocument::IsMetadataSidecar("uaem"));
    EXPECT_FALSE(HostDirectoryDocument::IsMetadataSidecar("x.uaem/"));
}

TEST(HostDirectoryListingTest, NamesThatAreNotUtf8AreListedAndShownReplaced)
{
    HostFolderFixture folder;
    HostFolderFixture::WriteText(folder.Root() / "bad\xFF"
                                                 "name",
                                 "zz");
    HostDirectoryDocument document;
    std::string error;
    ASSERT_TRUE(document.Open(folder.Root(), true, error)) << error;
    const auto* entry = Find(document.Current(), "bad\xFF"
                                                 "name");
    ASSERT_TRUE(entry);
    // EF BF BD is U+FFFD, the replacement character, in UTF-8. Only the display name is altered;
    // the id keeps the raw FF byte, and the read below needs that to find the file.
    EXPECT_EQ(entry->name, "bad\xEF\xBF\xBD"
                           "name");
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(document.ReadFile(entry->id, bytes, error)) << error;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "zz");
}

TEST(HostDirectoryListingTest, FingerprintFollowsChangesAndParsesStrictly)
{
    HostFolderFixture folder;
    const auto before = HostDirectoryDocument::ScanDirectory(folder.Root(), 1).fingerprint;
    // Only the generation differs between these two scans, so it must not feed into the
    // fingerprint.
    EXPECT_EQ(HostDirectoryDocument::ScanDirectory(folder.Root(), 2).fingerprint, before);
    // The new text also changes the file's length, so the difference does not hang on how finely
    // the host records times.
    HostFolderFixture::WriteText(folder.Root() / "alpha", "longer now");
    const auto after = HostDirectoryDocument::ScanDirectory(folder.Root(), 3).fingerprint;
    EXPECT_NE(after, before);
    EXPECT_EQ(DirectoryFingerprint::Parse(after.ToString()), after);

    // Refused here are a wrong number of fields, a sign, a space, an empty field and
    // 18446744073709551616, which is 2 to the power 64 and one too large for a 64-bit field.
    // Leading zeros are accepted below but do not survive printing.
    for (const char* bad : {"1:2:3", "1:2:3:4:5", "1:2:3:18446744073709551616", "+1:2:3:4", "1: 2:3:4", "1::3:4", ""})
        EXPECT_FALSE(DirectoryFingerprint::Parse(bad)) << bad;
    const auto parsed = DirectoryFingerprint::Parse("01:2:3:4");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->ToString(), "1:2:3:4");
    EXPECT_TRUE(DirectoryFingerprint::Parse("18446744073709551615:0:0:0"));
}

// The open folder renamed away and a link to another folder put in its place: the document goes on
// listing the folder it opened, never the other one.
TEST(HostDirectoryListingTest, AFolderReplacedByALinkIsStillListedFromWhatWasOpened)
{
    HostFolderFixture folder;
    HostDirectoryDocument document;
    std::string error;
    ASSERT_TRUE(document.Open(folder.Root(), true, error)) << error;
    // From the next line on, the old root path leads to "outside", so a refresh that went by path
    // would list secret.txt.
    fs::rename(folder.Root(), folder.Base() / "moved");
    fs::create_directory_symlink(folder.Base() / "outside", folder.Root());
    ASSERT_TRUE(document.RefreshNow(error)) << error;
    EXPECT_NE(Find(document.Current(), "sub/inner.txt"), nullptr);
    EXPECT_EQ(Find(document.Current(), "secret.txt"), nullptr) << "the other folder's listing";
    // The background refresh takes the same road.
    document.RequestRefresh();
    // Asks up to 3000 times at 10 ms intervals, about 30 seconds, and stops at the first call that
    // reports an applied result.
    for (int i = 0; i < 3000 && !document.ApplyPendingRefresh(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_NE(Find(document.Current(), "sub/inner.txt"), nullptr);
    EXPECT_EQ(Find(document.Current(), "secret.txt"), nullptr);
}

// A branch deeper than the walk goes is listed down to there and said to be cut; the rest of the
// folder is listed as usual instead of the whole folder failing.
TEST(HostDirectoryListingTest, ABranchTooDeepToWalkIsCutAndTheRestIsListed)
{
    HostFolderFixture folder;
    // Made folder by folder through descriptors: the whole path is longer than the host takes.
    int at = open(folder.Root().c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(at, 0);
    // One "deep" and 1029 times "d" give 1030 levels, a relative path of 4 + 1029 * 2 = 2062
    // characters.
    for (int i = 0; i < 1030; ++i) {
        const char* name = i == 0 ? "deep" : "d";
        ASSERT_EQ(mkdirat(at, name, 0755), 0) << i;
        const int next = openat(at, name, O_RDONLY | O_DIRECTORY);
        // Closing the parent at once keeps at most two descriptors open instead of 1030, which
        // could hit the process limit. It comes before the check so that a failed openat does not
        // leak it.
        close(at);
        ASSERT_GE(next, 0) << i;
        at = next;
    }
    close(at);
    HostDirectoryDocument document;
    std::string error;
    ASSERT_TRUE(document.Open(folder.Root(), true, error)) << error;
    const HostDirectoryScan& scan = document.Current();
    EXPECT_TRUE(scan.error.empty()) << scan.error;
    EXPECT_NE(Find(scan, "sub/inner.txt"), nullptr);
    // The cut is reported once for the branch, not once for each level below it, and it leaves
    // scan.error empty.
    ASSERT_EQ(scan.skipped.size(), 1u);
    EXPECT_NE(scan.skipped[0].find("folders deep"), std::string::npos) << scan.skipped[0];
    EXPECT_TRUE(document.IsAvailable());
}

}  // namespace
}  // namespace vsl::core
