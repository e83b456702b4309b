/*
 * Runs reads, writes, imports, renames, moves and deletes through a document opened on a real
 * folder, then checks the result with plain filesystem calls, so a wrong answer from the document
 * cannot hide itself. Each operation returns a bool and gives its reason in an error string. Tests
 * compare the whole text where it is fixed and only its start where a further reason follows. The
 * fixture opens the folder for writing; the last test makes its own document to cover read-only,
 * failed and placeholder states.
 */
#include "HostFolderFixture.h"
#include "app/services/Logger.h"
#include "core/disk/HostDirectoryDocument.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

namespace vsl::core {
namespace {

namespace fs = std::filesystem;
using test::HostFolderFixture;

// FromText takes no error argument, so an id for a missing entry can be built here and the refusal
// is left to the operation under test. An empty text stands for the root.
DocumentEntryId Id(const std::string& text)
{
    return DocumentEntryId::FromText(text);
}
std::vector<uint8_t> Bytes(const std::string& s)
{
    return {s.begin(), s.end()};
}

class HostDirectoryOperationsTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so the tests can rely on an open,
    // writable document.
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(document.Open(folder.Root(), false, error)) << error;
        EXPECT_TRUE(error.empty());
    }
    // Declared before the document so that it is destroyed after it: the folder outlives the
    // document that has it open.
    HostFolderFixture folder;
    HostDirectoryDocument document;
};

TEST_F(HostDirectoryOperationsTest, ReadsWholeFilesPrefixesAndInsideLinks)
{
    std::string error;
    // Old content in the buffer shows that a read replaces it and does not append.
    std::vector<uint8_t> bytes = Bytes("old content");
    ASSERT_TRUE(document.ReadFile(Id("sub/inner.txt"), bytes, error)) << error;
    EXPECT_EQ(bytes, Bytes("inner bytes"));
    // The limit is an upper bound: "inner bytes" has 11 bytes, so 4096 returns all of them, while
    // 5 in the next call returns "inner".
    ASSERT_TRUE(document.ReadFilePrefix(Id("sub/inner.txt"), 4096, bytes, error));
    EXPECT_EQ(bytes.size(), 11u);
    ASSERT_TRUE(document.ReadFilePrefix(Id("sub/inner.txt"), 5, bytes, error));
    EXPECT_EQ(bytes, Bytes("inner"));
    ASSERT_TRUE(document.ReadFile(Id("inlink"), bytes, error)) << error;
    EXPECT_EQ(bytes, Bytes("inner bytes"));
    // A folder and a missing name give the same text, so a caller cannot tell them apart by the
    // error.
    EXPECT_FALSE(document.ReadFile(Id("sub"), bytes, error));
    EXPECT_EQ(error, "document entry is not a regular file");
    EXPECT_FALSE(document.ReadFile(Id("missing"), bytes, error));
    EXPECT_EQ(error, "document entry is not a regular file");
}

TEST_F(HostDirectoryOperationsTest, WritesCreatesAndKeepsPermissions)
{
    std::string error;
    // A new file usually gets 0644, so 0640 would be lost if the write put a new file in place
    // without carrying the mode over.
    chmod((folder.Root() / "alpha").c_str(), 0640);
    ASSERT_TRUE(document.WriteFile(Id("alpha"), Bytes("new alpha"), error)) << error;
    EXPECT_EQ(HostFolderFixture::ReadText(folder.Root() / "alpha"), "new alpha");
    EXPECT_EQ(fs::status(folder.Root() / "alpha").permissions(), fs::perms(0640));
    // Writing through a link that stays inside changes its target and keeps the link.
    ASSERT_TRUE(document.WriteFile(Id("inlink"), Bytes("via link"), error)) << error;
    EXPECT_TRUE(fs::is_symlink(folder.Root() / "inlink"));
    EXPECT_EQ(HostFolderFixture::ReadText(folder.Root() / "sub/inner.txt"), "via link");
    // WriteFile works on existing files only and does not create one; new files go through
    // CreateHostFile.
    EXPECT_FALSE(document.WriteFile(Id("nofile"), Bytes("x"), error));
    EXPECT_EQ(error, "document entry is not a regular file");
    EXPECT_FALSE(fs::exists(folder.Root() / "nofile"));

    ASSERT_TRUE(document.CreateHostFile(Id("sub"), "made.bin", Bytes("made"), error)) << error;
    EXPECT_EQ(HostFolderFixture::ReadText(folder.Root() / "sub/made.bin"), "made");
    // The final true permits replacing an existing file; without it the same call on an existing
    // name is refused, as the next test checks.
    ASSERT_TRUE(document.CreateHostFile(Id(""), "alpha", Bytes("replaced"), error, true)) << error;
    EXPECT_EQ(HostFolderFixture::ReadText(folder.Root() / "alpha"), "replaced");
    // No temporary file is left behind.
    for (const auto& e : fs::directory_iterator(folder.Root()))
        EXPECT_EQ(e.path().filename().string().rfind(".vsl-tmp", 0), std::string::npos) << e.path();
}

// A write-protected file, a pipe and (for a new file) any entry that exists keep their place, and so
// does a writable file when the caller did not ask to replace it; each refusal leaves the entry's
// bytes, mode and kind as they were.
TEST_F(HostDirectoryOperationsTest, WritesNeverReplaceProtectedFilesPipesOrEntriesMadeMeanwhile)
{
    HostFolderFixture::WriteText(folder.Root() / "locked", "locked bytes");
    // On POSIX, renaming a new file over this one needs write permission on the folder, not on the
    // file, so the mode bits alone would not stop a replacement.
    chmod((folder.Root() / "locked").c_str(), 0444);
    ASSERT_EQ(mkfifo((folder.Root() / "pipe").c_str(), 0600), 0);
    // Made after the document was opened, so the scan it holds does not know this name and the
    // refusal must come from the host's present state.
    HostFolderFixture::WriteText(folder.Root() / "sub" / "fresh", "made after the scan");
    // Packs mode, inode number and bytes into one string. The inode gives away a file that was
    // swapped for a new one with equal content, and lstat describes the entry itself, not a link's
    // target.
    const auto state = [&](const char* name) {
        struct stat info {};
        EXPECT_EQ(lstat((folder.Root() / name).c_str(), &info), 0) << name;
        // Only regular files are read: opening a pipe for reading would block until some writer
        // opened it.
        const std::string bytes = S_ISREG(info.st_mode) ? HostFolderFixture::ReadText(folder.Root() / name) : "";
        return std::to_string(info.st_mode) + " " + std::to_string(info.st_ino) + " " + bytes;
    };
    // The write is stored as a function so that the loop can record the entry's state before
    // running it. The lambdas refer to the fixture's document and must not outlive the test.
    struct Case {
        const char* what;
        const char* entry;  // below the root
        std::function<bool(std::string&)> write;
    };
    const std::vector<Case> cases = {
        {"WriteFile over a 0444 file", "locked",
         [&](std::string& e) { return document.WriteFile(Id("locked"), Bytes("x"), e); }},
        {"CreateHostFile over a 0444 file", "locked",
         [&](std::string& e) { return document.CreateHostFile(Id(""), "locked", Bytes("x"), e, true); }},
        {"CreateHostFile over a pipe", "pipe",
         [&](std::string& e) { return document.CreateHostFile(Id(""), "pipe", Bytes("x"), e, true); }},
        {"CreateHostFile over a writable file, not asked to replace", "alpha",
         [&](std::string& e) { return document.CreateHostFile(Id(""), "alpha", Bytes("x"), e); }},
        {"WriteFile over a pipe", "pipe",
         [&](std::string& e) { return document.WriteFile(Id("pipe"), Bytes("x"), e); }},
        {"a new file over one made meanwhile", "sub/fresh",
         [&](std::string& e) { return document.CreateHostFile(Id("sub"), "fresh", Bytes("x"), e, false); }},
    };
    for (const Case& c : cases) {
        const std::string before = state(c.entry);
        // Fresh for each case, so a non-empty text must come from this very call.
        std::string error;
        EXPECT_FALSE(c.write(error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        EXPECT_EQ(state(c.entry), before) << c.what;
    }
    // Goes through subfolders too, since one of the cases writes into "sub".
    for (const auto& e : fs::recursive_directory_iterator(folder.Root()))
        EXPECT_EQ(e.path().filename().string().find(".vsltmp"), std::string::npos) << e.path();
}

TEST_F(HostDirectoryOperationsTest, BadNamesAreRefusedBeforeAnythingIsCreated)
{
    std::string error;
    // The explicit length 3 keeps the zero byte; built from the bare literal the string would end
    // at "a", a valid name. A backslash is refused in a new name even though a relative path may
    // contain one on this host.
    for (const std::string& name : {std::string(), std::string("."), std::string(".."), std::string("a/b"),
                                    std::string("a\\b"), std::string("a\0b", 3)}) {
        EXPECT_FALSE(document.ResolveForCreate(Id(""), name, error));
        EXPECT_EQ(error, "entry name is empty or contains a path separator");
        EXPECT_FALSE(document.CreateHostFile(Id(""), name, Bytes("x"), error));
        EXPECT_EQ(error, "entry name is empty or contains a path separator");
    }
    // The name is fine this time, so the refusal is about the parent: "alpha" is a file.
    EXPECT_FALSE(document.ResolveForCreate(Id("alpha"), "x", error));
    EXPECT_EQ(error, "destination parent is not a directory");
    // An import takes its name from the last part of the source path, which the trailing slash
    // leaves empty. The folder exists, so the name is what gets refused, not a missing source.
    EXPECT_FALSE(document.Import(Id(""), folder.Base() / "outside/", error));
    EXPECT_EQ(error, "entry name is empty or contains a path separator");
    EXPECT_FALSE(document.Import(Id(""), folder.Base() / "nothing-here", error));
    EXPECT_EQ(error, "import source is missing or unsupported");
}

TEST_F(HostDirectoryOperationsTest, ImportsFilesAndFoldersByteForByteWithoutOverwriting)
{
    std::string error;
    const fs::path source = folder.Base() / "outside";
    fs::create_directories(source / "deep/er");
    std::string big(200000, '\0');
    // Since 7 is odd, i * 7 cut to one byte runs through all 256 values in every 256 bytes, zero
    // and line ends included, so any text handling in the copy would show.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    HostFolderFixture::WriteText(source / "deep/er/big.bin", big);
    ASSERT_TRUE(document.Import(Id("sub"), source / "secret.txt", error)) << error;
    EXPECT_EQ(HostFolderFixture::ReadText(folder.Root() / "sub/secret.txt"), "secret");
    // A folder arrives under its own name with its subfolders, so the file ends up at
    // outside/deep/er below the root.
    ASSERT_TRUE(document.Import(Id(""), source, error)) << error;
    EXPECT_EQ(HostFolderFixture::ReadText(folder.Root() / "outside/deep/er/big.bin"), big);
    // cmp reads both files on its own, so this does not rest on ReadText; exit status 0 means that
    // they are identical.
    EXPECT_EQ(system(("cmp -s '" + (source / "deep/er/big.bin").string() + "' '" +
                      (folder.Root() / "outside/deep/er/big.bin").string() + "'")
                         .c_str()),
              0);
    // Source and copy now differ, so an overwrite by the second import would be seen in the copy.
    HostFolderFixture::WriteText(source / "secret.txt", "changed");
    EXPECT_FALSE(document.Import(Id("sub"), source / "secret.txt", error));
    // rfind with position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(error.rfind("host import failed: ", 0), 0u) << error;
    EXPECT_EQ(HostFolderFixture::ReadText(folder.Root() / "sub/secret.txt"), "secret");
    // A folder copied into itself is refused instead of growing without end.
    EXPECT_FALSE(document.Import(Id("sub"), folder.Root(), error));
    // "Data" is the root folder's own name and so the name the copy would have had.
    EXPECT_FALSE(fs::exists(folder.Root() / "sub/Data"));
}

TEST_F(HostDirectoryOperationsTest, FoldersRenamesMovesAndDeletes)
{
    std::string error;
    EXPECT_FALSE(document.CreateDirectory(Id(""), "Zeta", error));
    EXPECT_EQ(error, "unable to create host directory: entry already exists");
    EXPECT_FALSE(document.CreateDirectory(Id(""), "alpha", error));
    EXPECT_EQ(error.rfind("unable to create host directory: ", 0), 0u);
    // A file in the way gets another reason than a folder of that name, so the "already exists"
    // text speaks of folders only.
    EXPECT_NE(error, "unable to create host directory: entry already exists");
    ASSERT_TRUE(document.CreateDirectory(Id("Zeta"), "b", error)) << error;
    EXPECT_TRUE(fs::is_directory(folder.Root() / "Zeta/b"));

    EXPECT_FALSE(document.Move(Id("Zeta"), Id("Zeta"), error));
    EXPECT_EQ(error, "a directory cannot be moved into itself");
    // Zeta/b lies below Zeta, so the check has to cover descendants of the moved folder and not
    // just the folder itself.
    EXPECT_FALSE(document.Move(Id("Zeta"), Id("Zeta/b"), error));
    EXPECT_EQ(error, "a directory cannot be moved into itself");
    // The empty id as destination moves the folder up to the root.
    ASSERT_TRUE(document.Move(Id("Zeta/b"), Id(""), error)) << error;
    EXPECT_TRUE(fs::is_directory(folder.Root() / "b"));

    // Renaming onto an existing name would lose that file: refused.
    EXPECT_FALSE(document.Rename(Id("alpha"), "Beta", error));
    EXPECT_EQ(error.rfind("host rename failed: ", 0), 0u);
    EXPECT_EQ(HostFolderFixture::ReadText(folder.Root() / "Beta"), "bb");
    // A change of case alone counts as a new name. The steps below must use ALPHA, since "alpha"
    // is gone.
    ASSERT_TRUE(document.Rename(Id("alpha"), "ALPHA", error)) << error;
    EXPECT_EQ(HostFolderFixture::ReadText(folder.Root() / "ALPHA"), "a");
    EXPECT_FALSE(document.Move(Id("ALPHA"), Id("Beta"), error));

    // Both spellings name the root, and each must be caught before anything is deleted, renamed or
    // moved.
    for (const char* root : {"", "."}) {
        EXPECT_FALSE(document.Remove(Id(root), error));
        EXPECT_EQ(error, "the document root cannot be deleted");
        EXPECT_FALSE(document.Rename(Id(root), "x", error));
        EXPECT_FALSE(document.Move(Id(root), Id("sub"), error));
    }
    EXPECT_TRUE(fs::exists(folder.Root() / "sub/inner.txt"));
    // Deleting a link deletes the link, never what it names.
    ASSERT_TRUE(document.Remove(Id("inlink"), error)) << error;
    EXPECT_FALSE(fs::exists(folder.Root() / "inlink"));
    EXPECT_EQ(HostFolderFixture::ReadText(folder.Root() / "sub/inner.txt"), "inner bytes");
    ASSERT_TRUE(document.Remove(Id("sub"), error)) << error;
    EXPECT_FALSE(fs::exists(folder.Root() / "sub"));
    // Deleting an entry that is already gone is an error, not a silent success.
    EXPECT_FALSE(document.Remove(Id("sub"), error));
    EXPECT_EQ(error.rfind("host delete failed: ", 0), 0u);
}

TEST(HostDirectoryDocumentTest, ReadOnlyUnavailableAndFailedOpen)
{
    HostFolderFixture folder;
    HostDirectoryDocument document;
    std::string error;
    // Nothing has been opened yet, so not even reading is offered.
    EXPECT_FALSE(document.GetCapabilities().canRead);
    EXPECT_FALSE(document.Open(folder.Root() / "alpha", false, error));
    EXPECT_EQ(error, "host directory is missing or is not a directory");
    // A failed open leaves no half-open state: not available, and no path kept.
    EXPECT_FALSE(document.IsAvailable());
    EXPECT_TRUE(document.CanonicalPath().empty());

    ASSERT_TRUE(document.Open(folder.Root(), true, error, HostMountDevice::DH1, "Work")) << error;
    const DocumentCapabilities caps = document.GetCapabilities();
    EXPECT_TRUE(caps.canRead);
    // Joined with "or" so that a single capability left on in read-only mode fails the check.
    EXPECT_FALSE(caps.canWrite || caps.canImport || caps.canRename || caps.canDelete || caps.canCreateFolder ||
                 caps.amigaMetadata);
    std::vector<std::string> lines;
    Logger::SetCallback([&lines](LogLevel, const std::string& text) { lines.push_back(text); });
    EXPECT_FALSE(document.WriteFile(Id("alpha"), Bytes("x"), error));
    // The callback holds a reference to the local vector, so it is removed before that goes out of
    // scope; this also keeps later log lines out of the count.
    Logger::SetCallback({});
    EXPECT_EQ(error, "host directory document is read-only");
    // Fatal because the next line reads lines[0].
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "Blocked write to read-only host directory '" + fs::canonical(folder.Root()).string() + "'");
    EXPECT_EQ(HostFolderFixture::ReadText(folder.Root() / "alpha"), "a");
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(document.ReadFile(Id("alpha"), bytes, error));

    // Puts the document in a state with a path and label but no usable folder; the read-only open
    // above does not carry over, as canWrite at the end shows.
    document.SetPlaceholder(folder.Base() / "gone", HostMountDevice::DH0, "Gone", false);
    EXPECT_EQ(document.Current().error, "host directory is missing");
    EXPECT_FALSE(document.GetCapabilities().canRead);
    // Without an open folder even a well-formed id is refused, with the same text as a path that
    // leaves the root.
    EXPECT_FALSE(document.Resolve(Id("alpha"), error));
    EXPECT_EQ(error, "document entry is not a confined relative path");
    EXPECT_FALSE(document.RefreshNow(error));
    EXPECT_EQ(error, "host directory is unavailable");
    EXPECT_FALSE(document.CreateDirectory(Id(""), "x", error));
    EXPECT_EQ(error, "host directory is unavailable");
    // Locate gives the placeholder a real folder and keeps its label, so a moved folder can be
    // found again under its old name.
    ASSERT_TRUE(document.Locate(folder.Root(), error)) << error;
    EXPECT_EQ(document.VolumeLabel(), "Gone");
    EXPECT_TRUE(document.GetCapabilities().canWrite);
}

}  // namespace
}  // namespace vsl::core
