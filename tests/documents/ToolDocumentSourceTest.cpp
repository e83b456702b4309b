// The files a tool may load as documents: below a folder open in the program (links that stay inside
// it followed), below the program's own folders, or by plain name from the documents folder. A path
// anywhere else, a ".." or a link that leads out, a relative path, a pipe, a folder or a missing file
// is refused with a sentence, and nothing is opened; what is taken reads, from the descriptor, the
// bytes cmp finds in the file.

#include "core/documents/ToolDocumentSource.h"

#include "tests/app/ShellOutput.h"
#include "tests/disk/TestImages.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace vsl::core {
namespace {

namespace fs = std::filesystem;

std::vector<uint8_t> ReadAll(int fd)
{
    std::vector<uint8_t> bytes;
    uint8_t buffer[4096];
    for (;;) {
        const ssize_t got = ::pread(fd, buffer, sizeof buffer, off_t(bytes.size()));
        if (got <= 0) break;
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    return bytes;
}

TEST(ToolDocumentSource, OnlyTheOpenFoldersAndTheProgramsOwnAreRead)
{
    const test::TempDir dir;
    const fs::path profile = dir.Path() / "profile";
    const fs::path user = dir.Path() / "user";
    const fs::path outside = dir.Path() / "outside";
    const fs::path sent = dir.Path() / "sent";
    for (const fs::path& folder : {profile, user / "sub", outside, sent, user / "folder.adf"})
        fs::create_directories(folder);
    ToolOutputFolders outputs(profile);
    std::string error;
    const std::optional<fs::path> documents = outputs.Folder(ToolOutput::Documents, error);
    ASSERT_TRUE(documents) << error;
    const auto write = [](const fs::path& path, const std::string& text) {
        test::WriteFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
    };
    write(user / "disk.adf", "user's disk");
    write(user / "sub" / "inner.adf", "inner disk");
    write(outside / "secret.adf", "not for tools");
    write(*documents / "doc.adf", "documents folder disk");
    write(sent / "sent.adf", "sent disk");
    fs::create_symlink("disk.adf", user / "in.adf");
    fs::create_symlink(outside / "secret.adf", user / "out.adf");
    fs::create_symlink("../../outside/secret.adf", user / "sub" / "climb.adf");
    fs::create_symlink(outside, user / "elsewhere");
    fs::create_symlink(user, dir.Path() / "user-link");
    ASSERT_EQ(::mkfifo((user / "pipe.adf").c_str(), 0600), 0);

    const ToolDocumentSource source(
        outputs, [&] { return std::vector<fs::path>{user}; }, [&] { return std::vector<fs::path>{sent}; });
    struct Case {
        std::string typed;
        fs::path file;    // the file read; empty: refused
        std::string why;  // part of the refusal
    };
    const std::string rule = "a tool loads a document only from a folder open in the program or from the program's "
                             "own folders (a plain file name is read from " +
                             documents->string() + ")";
    const std::vector<Case> cases = {
        {(user / "disk.adf").string(), user / "disk.adf", ""},
        {(user / "sub" / "inner.adf").string(), user / "sub" / "inner.adf", ""},
        {(user / "in.adf").string(), user / "disk.adf", ""},
        {(dir.Path() / "user-link" / "disk.adf").string(), user / "disk.adf", ""},
        {(user / "sub" / ".." / "disk.adf").string(), user / "disk.adf", ""},
        {"doc.adf", *documents / "doc.adf", ""},
        {(*documents / "doc.adf").string(), *documents / "doc.adf", ""},
        {(sent / "sent.adf").string(), sent / "sent.adf", ""},
        {(outside / "secret.adf").string(), "", "is outside the folders a tool may read: " + rule},
        {(user / ".." / "outside" / "secret.adf").string(), "", "is outside the folders a tool may read"},
        {(user / "elsewhere" / "secret.adf").string(), "", "is outside the folders a tool may read"},
        {(user / "out.adf").string(), "", "leads out of the folder " + user.string() + " through a link: " + rule},
        {(user / "sub" / "climb.adf").string(), "", "leads out of the folder"},
        {"/etc/passwd", "", "is outside the folders a tool may read"},
        {"sub/inner.adf", "", "is not an absolute path to a file: " + rule},
        {(user / "pipe.adf").string(), "", "is not a plain file"},
        {(user / "folder.adf").string(), "", "is not a plain file"},
        {(user / "missing.adf").string(), "", "cannot be opened: "},
        {(user / "nowhere" / "disk.adf").string(), "", "cannot be loaded: its folder"},
        {user.string() + "/..", "", "is not an absolute path to a file"},
        {"../outside/secret.adf", "", "is not an absolute path to a file"},
        {"secret.adf", "", "no plain file 'secret.adf' in the program's documents folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        error.clear();
        const std::optional<ToolOutputFolders::OpenedFile> file = source.Open(c.typed, error);
        if (c.file.empty()) {
            EXPECT_FALSE(file.has_value());
            EXPECT_NE(error.find(c.why), std::string::npos) << error;
            if (error.find("outside") != std::string::npos || error.find("not an absolute") != std::string::npos) {
                EXPECT_NE(error.find(rule), std::string::npos) << "the refusal names the rule: " << error;
            }
            continue;
        }
        ASSERT_TRUE(file.has_value()) << error;
        ASSERT_TRUE(file->fd && file->fd->IsValid());
        // What the descriptor reads is the file's bytes as cmp sees them.
        const fs::path copy = dir.Path() / "read.bin";
        test::WriteFileBytes(copy, ReadAll(file->fd->Get()));
        EXPECT_EQ(test::Shell("cmp '" + copy.string() + "' '" + c.file.string() + "' && echo same"), "same\n");
    }
    // The file outside is as it was.
    EXPECT_EQ(test::ReadFileBytes(outside / "secret.adf"),
              std::vector<uint8_t>({'n', 'o', 't', ' ', 'f', 'o', 'r', ' ', 't', 'o', 'o', 'l', 's'}));
}

// With no folder open, a path the user's folder held a moment ago is refused.
TEST(ToolDocumentSource, AFolderNoLongerOpenIsNoLongerRead)
{
    const test::TempDir dir;
    fs::create_directories(dir.Path() / "user");
    test::WriteFileBytes(dir.Path() / "user" / "disk.adf", {1, 2, 3});
    ToolOutputFolders outputs(dir.Path() / "profile");
    fs::create_directories(dir.Path() / "profile");
    std::vector<fs::path> open = {dir.Path() / "user"};
    const ToolDocumentSource source(outputs, [&] { return open; }, {});
    std::string error;
    EXPECT_TRUE(source.Open((dir.Path() / "user" / "disk.adf").string(), error)) << error;
    open.clear();
    EXPECT_FALSE(source.Open((dir.Path() / "user" / "disk.adf").string(), error));
    EXPECT_NE(error.find("is outside the folders a tool may read"), std::string::npos) << error;
}

}  // namespace
}  // namespace vsl::core
