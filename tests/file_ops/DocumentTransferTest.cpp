// Copying and moving entries between disk-image documents: space checks before any write, unique
// names within 30 characters, whole-entry copies, sources removed only after their copy succeeded.
// Each refusal is checked against the image bytes as they were, and results with unadf and the
// independent volume checker.

#include "core/disk/DocumentTransfer.h"

#include "core/disk/DiskDocument.h"
#include "core/disk/amigafs/VolumeEditor.h"
#include "tests/disk/TestImages.h"
#include "tests/disk/UnadfCheck.h"
#include "tests/file_ops/FileOpsTestSupport.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>

namespace vsl::test {
namespace {

using core::AdfHandler;
using core::DiskDocument;
using core::DocumentTransfer;
using core::FileNode;

// Open documents by id, the transfer wired to them, and what it asked of the program.
struct Desk {
    std::map<uint32_t, std::unique_ptr<DiskDocument>> documents;
    DocumentTransfer transfer;
    std::vector<std::string> errors;
    std::vector<uint32_t> refreshed;

    Desk()
    {
        core::DocumentTransferOps ops;
        ops.findDocument = [this](uint32_t id) {
            auto it = documents.find(id);
            return it == documents.end() ? nullptr : it->second.get();
        };
        ops.showError = [this](const std::string& text) { errors.push_back(text); };
        ops.refreshDocument = [this](DiskDocument* document, bool) { refreshed.push_back(document->id); };
        transfer.Init(std::move(ops));
    }

    DiskDocument& Blank(uint32_t id, bool hd, bool ofs)
    {
        auto document = std::make_unique<DiskDocument>();
        document->id = id;
        MountBlank(document->adf, hd, ofs);
        return *(documents[id] = std::move(document));
    }
};

uint32_t Block(const AdfHandler& handler, const std::string& path)
{
    uint32_t dir = 0;
    size_t start = 0;
    while (true) {
        const size_t slash = path.find('/', start);
        dir = handler.FindFile(dir, path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos || dir == 0) return dir;
        start = slash + 1;
    }
}

TEST(DocumentTransfer, UniqueNamesStayWithinThirtyCharacters)
{
    AdfHandler handler;
    MountBlank(handler, false, false);
    struct Case {
        std::string name;
        std::vector<std::string> existing;
        std::string expected;
    };
    const std::string thirty(30, 'n');
    const std::string longExtension = "." + std::string(27, 'e');
    const std::vector<Case> cases = {
        {"Readme", {}, "Readme"},
        {"Readme", {"Readme"}, "Readme (1)"},
        {"Readme", {"Readme", "Readme (1)"}, "Readme (2)"},
        {"Readme", {"README"}, "Readme (1)"},  // AmigaDOS names compare without case
        {"Picture.iff", {"Picture.iff"}, "Picture (1).iff"},
        {"archive.tar.gz", {"archive.tar.gz"}, "archive.tar (1).gz"},
        {".info", {".info"}, ".info (1)"},
        {"Makefile", {"Makefile"}, "Makefile (1)"},
        {thirty, {thirty}, std::string(26, 'n') + " (1)"},
        {"x" + std::string(25, 'e') + ".abc", {}, "x" + std::string(25, 'e') + ".abc"},
        {"s" + std::string(24, 'x') + ".abc",
         {"s" + std::string(24, 'x') + ".abc"},
         "s" + std::string(21, 'x') + " (1).abc"},
        {"z" + longExtension.substr(0, 26), {"z" + longExtension.substr(0, 26)}, " (1)" + longExtension.substr(0, 26)},
    };
    for (const Case& c : cases) {
        AdfHandler scratch;
        MountBlank(scratch, false, false);
        for (const std::string& name : c.existing) ASSERT_TRUE(scratch.ImportFile(0, name, {})) << name;
        EXPECT_EQ(DocumentTransfer::MakeUniqueChildName(scratch, 0, c.name), c.expected) << c.name;
    }
    // With ten copies taken the stem of a 30-character name is cut to 25.
    ASSERT_TRUE(handler.ImportFile(0, thirty, {}));
    for (int n = 1; n <= 9; ++n)
        ASSERT_TRUE(handler.ImportFile(0, std::string(26, 'n') + " (" + std::to_string(n) + ")", {}));
    EXPECT_EQ(DocumentTransfer::MakeUniqueChildName(handler, 0, thirty), std::string(25, 'n') + " (10)");
}

TEST(DocumentTransfer, RequiredBlocksFollowTheDestinationFileSystem)
{
    AdfHandler ofs;
    AdfHandler ffs;
    MountBlank(ofs, false, true);
    MountBlank(ffs, false, false);
    FileNode folder;
    folder.isDirectory = true;
    EXPECT_EQ(DocumentTransfer::RequiredBlocksForNode(ofs, folder), 1u);
    FileNode file;
    file.size = 35624;
    folder.children.push_back(file);
    EXPECT_EQ(DocumentTransfer::RequiredBlocksForNode(ofs, folder), 76u);
    EXPECT_EQ(DocumentTransfer::RequiredBlocksForNode(ffs, folder), 72u);
    FileNode empty;
    EXPECT_EQ(DocumentTransfer::RequiredBlocksForNode(ofs, empty), 1u);
}

TEST(DocumentTransfer, PasteNeedsExactlyTheFreeBlocksItCountsAndRefusesOtherwise)
{
    for (const uint32_t free : {30u, 29u}) {
        Desk desk;
        DiskDocument& source = desk.Blank(1, false, false);
        DiskDocument& destination = desk.Blank(2, false, true);
        std::vector<uint32_t> blocks;
        for (int i = 0; i < 10; ++i) {
            ASSERT_TRUE(source.adf.ImportFile(0, "f" + std::to_string(i), PatternBytes(600, i)));
            blocks.push_back(source.adf.FindFile(0, "f" + std::to_string(i)));
        }
        ASSERT_TRUE(FillUntilFree(destination.adf, free));
        const std::vector<uint8_t> before = destination.adf.GetImageContent();
        LogCapture log;
        const int pasted = desk.transfer.TransferEntries(1, blocks, &destination, 0, true);
        if (free == 30) {
            EXPECT_EQ(pasted, 10);
            EXPECT_EQ(destination.adf.GetFreeBlocks(), 0u);
            EXPECT_TRUE(CheckFindings(destination.adf).empty());
            EXPECT_TRUE(log.Contains("Copied 10 item(s) between documents"));
            EXPECT_EQ(desk.refreshed, std::vector<uint32_t>{2});
        } else {
            EXPECT_EQ(pasted, 0);
            EXPECT_EQ(desk.errors, std::vector<std::string>{AdfHandler::InsufficientSpaceMessage("Copy", 30, 29)});
            EXPECT_EQ(destination.adf.GetImageContent(), before);
            EXPECT_TRUE(desk.refreshed.empty());
        }
    }
}

TEST(DocumentTransfer, FolderTreeCopiesBetweenFileSystemsAndUnadfReadsIt)
{
    Desk desk;
    DiskDocument& source = desk.Blank(1, false, true);
    DiskDocument& destination = desk.Blank(2, true, false);
    ASSERT_TRUE(source.adf.CreateDirectory(0, "Tools"));
    const uint32_t tools = source.adf.FindFile(0, "Tools");
    ASSERT_TRUE(source.adf.CreateDirectory(tools, "Empty"));
    ASSERT_TRUE(source.adf.CreateDirectory(tools, "Sub"));
    ASSERT_TRUE(source.adf.ImportFile(tools, "big", PatternBytes(60000, 1)));
    ASSERT_TRUE(source.adf.ImportFile(source.adf.FindFile(tools, "Sub"), "zero", {}));
    ASSERT_TRUE(source.adf.ImportFile(0, "Readme", PatternBytes(10, 2)));
    ASSERT_TRUE(destination.adf.ImportFile(0, "Readme", {1}));
    const std::vector<uint8_t> sourceBefore = source.adf.GetImageContent();

    EXPECT_EQ(desk.transfer.TransferEntries(1, {tools, source.adf.FindFile(0, "Readme")}, &destination, 0, true), 2);
    EXPECT_EQ(source.adf.GetImageContent(), sourceBefore) << "a copy leaves its source alone";
    EXPECT_EQ(desk.refreshed, std::vector<uint32_t>{2});
    EXPECT_NE(Block(destination.adf, "Tools/Sub/zero"), 0u);
    EXPECT_NE(Block(destination.adf, "Tools/Empty"), 0u);
    EXPECT_EQ(destination.adf.ReadFileContent(Block(destination.adf, "Readme (1)")),
              source.adf.ReadFileContent(source.adf.FindFile(0, "Readme")));
    EXPECT_TRUE(CheckFindings(destination.adf).empty());
    TempDir dir;
    WriteFileBytes(dir.Path() / "hd.adf", destination.adf.GetImageContent());
    CompareWithUnadf(destination.adf, dir.Path() / "hd.adf");
}

// A copy between images keeps each entry's date, protection bits and comment, for files and folders
// alike, down a folder tree; the source image is left as it was.
TEST(DocumentTransfer, CopiesKeepDatesProtectionBitsAndComments)
{
    Desk desk;
    DiskDocument& source = desk.Blank(1, false, true);
    DiskDocument& destination = desk.Blank(2, false, false);
    const std::vector<uint8_t> image = ReadFileBytes(std::filesystem::path(VSL_TESTDATA_DIR) / "adf" / "testofs.adf");
    ASSERT_TRUE(source.adf.Mount(image));
    source.adf.SetWriteProtected(false);
    // A folder with a file in it, each given its own bits, comment and an old date.
    ASSERT_TRUE(source.adf.CreateDirectory(0, "Docs"));
    const uint32_t docs = source.adf.FindFile(0, "Docs");
    ASSERT_TRUE(source.adf.ImportFile(docs, "Notes", PatternBytes(700, 3)));
    const uint32_t notes = source.adf.FindFile(docs, "Notes");
    {
        std::string error;
        core::amigafs::VolumeEditor editor(*source.adf.GetVolume());
        ASSERT_TRUE(editor.SetAttributes(notes, 0x45, "notes comment", {7000, 61, 49}, error)) << error;
        ASSERT_TRUE(editor.SetAttributes(docs, 0x10, "folder comment", {6000, 600, 0}, error)) << error;
    }
    const std::vector<uint8_t> sourceBefore = source.adf.GetImageContent();
    const FileNode sourceTree = source.adf.GetFileTree();
    std::vector<uint32_t> keys;
    for (const FileNode& child : sourceTree.children) keys.push_back(child.headerBlock);
    ASSERT_EQ(desk.transfer.TransferEntries(1, keys, &destination, 0, true), static_cast<int>(keys.size()));
    EXPECT_EQ(source.adf.GetImageContent(), sourceBefore);

    // Every entry of the copy against its source: the same path, date, bits and comment.
    struct Row {
        std::string path, date, comment;
        uint32_t protection;
        bool operator==(const Row&) const = default;
    };
    const auto rows = [](const FileNode& root) {
        std::vector<Row> out;
        std::function<void(const FileNode&, const std::string&)> walk = [&](const FileNode& node,
                                                                            const std::string& prefix) {
            for (const FileNode& child : node.children) {
                const std::string path = prefix + child.name;
                out.push_back({path,
                               fmt::format("{}-{}-{} {}:{}:{}", child.year, child.month, child.day, child.hour,
                                           child.minute, child.second),
                               child.comment, child.protection});
                walk(child, path + "/");
            }
        };
        walk(root, "");
        std::sort(out.begin(), out.end(), [](const Row& a, const Row& b) { return a.path < b.path; });
        return out;
    };
    const std::vector<Row> want = rows(sourceTree);
    const std::vector<Row> got = rows(destination.adf.GetFileTree());
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(got[i].path, want[i].path);
        EXPECT_EQ(got[i].date, want[i].date) << want[i].path;
        EXPECT_EQ(got[i].comment, want[i].comment) << want[i].path;
        EXPECT_EQ(got[i].protection, want[i].protection) << want[i].path;
    }
    EXPECT_TRUE(CheckFindings(destination.adf).empty());
    TempDir dir;
    WriteFileBytes(dir.Path() / "copy.adf", destination.adf.GetImageContent());
    CompareWithUnadf(destination.adf, dir.Path() / "copy.adf");
}

TEST(DocumentTransfer, MoveRemovesOnlyTheSourcesWhoseWholeCopySucceeded)
{
    Desk desk;
    DiskDocument& source = desk.Blank(1, false, false);
    DiskDocument& destination = desk.Blank(2, false, false);
    ASSERT_TRUE(source.adf.ImportFile(0, "good1", PatternBytes(3000, 1)));
    ASSERT_TRUE(source.adf.CreateDirectory(0, "Folder"));
    const uint32_t folder = source.adf.FindFile(0, "Folder");
    ASSERT_TRUE(source.adf.ImportFile(folder, "fine", PatternBytes(2000, 2)));
    ASSERT_TRUE(source.adf.ImportFile(folder, "broken", PatternBytes(2000, 3)));
    ASSERT_TRUE(source.adf.ImportFile(0, "good2", PatternBytes(100, 4)));
    // A file inside the folder whose bytes can no longer be read makes the folder's copy fail.
    BreakFileData(source.adf, source.adf.FindFile(folder, "broken"));
    const std::vector<uint8_t> destinationBefore = destination.adf.GetImageContent();

    LogCapture log;
    const int moved = desk.transfer.TransferEntries(
        1, {source.adf.FindFile(0, "good1"), folder, source.adf.FindFile(0, "good2")}, &destination, 0, false);
    EXPECT_EQ(moved, 2);
    EXPECT_TRUE(log.Contains("Moved 2 item(s) between documents"));
    EXPECT_TRUE(log.Contains("Paste: failed to read 'broken' from source"));
    EXPECT_EQ(source.adf.FindFile(0, "good1"), 0u);
    EXPECT_EQ(source.adf.FindFile(0, "good2"), 0u);
    EXPECT_NE(source.adf.FindFile(0, "Folder"), 0u) << "the failed entry stays in the source";
    EXPECT_NE(destination.adf.FindFile(0, "good1"), 0u);
    EXPECT_EQ(destination.adf.FindFile(0, "Folder"), 0u) << "nothing of the failed folder is left behind";
    EXPECT_EQ(destination.adf.ReadFileContent(destination.adf.FindFile(0, "good1")).size(), 3000u);
    EXPECT_TRUE(CheckFindings(destination.adf).empty());
    EXPECT_EQ(desk.refreshed, (std::vector<uint32_t>{2, 1}));

    // Only the failed folder left to move: the whole move fails and nothing changes anywhere.
    desk.refreshed.clear();
    const std::vector<uint8_t> sourceNow = source.adf.GetImageContent();
    const std::vector<uint8_t> destinationNow = destination.adf.GetImageContent();
    EXPECT_EQ(desk.transfer.TransferEntries(1, {folder}, &destination, 0, false), 0);
    EXPECT_EQ(source.adf.GetImageContent(), sourceNow);
    EXPECT_EQ(destination.adf.GetImageContent(), destinationNow);
    EXPECT_TRUE(desk.refreshed.empty());
    (void)destinationBefore;
}

TEST(DocumentTransfer, WriteProtectedDocumentsAndClosedSourcesChangeNothing)
{
    Desk desk;
    DiskDocument& source = desk.Blank(1, false, false);
    DiskDocument& destination = desk.Blank(2, false, false);
    ASSERT_TRUE(source.adf.ImportFile(0, "file", PatternBytes(900, 1)));
    const uint32_t file = source.adf.FindFile(0, "file");
    const std::vector<uint8_t> sourceBefore = source.adf.GetImageContent();
    const std::vector<uint8_t> destinationBefore = destination.adf.GetImageContent();
    LogCapture log;

    destination.adf.SetWriteProtected(true);
    EXPECT_EQ(desk.transfer.TransferEntries(1, {file}, &destination, 0, true), 0);
    EXPECT_EQ(desk.transfer.TransferEntries(1, {file}, &destination, 0, false), 0);
    destination.adf.SetWriteProtected(false);
    source.adf.SetWriteProtected(true);
    EXPECT_EQ(desk.transfer.TransferEntries(1, {file}, &destination, 0, false), 0) << "a move must remove";
    EXPECT_EQ(desk.transfer.PasteFiles(1, {file}, &source, 0), 0);
    EXPECT_GE(log.Count("on write-protected image"), 4u);
    EXPECT_EQ(source.adf.GetImageContent(), sourceBefore);
    EXPECT_EQ(destination.adf.GetImageContent(), destinationBefore);

    EXPECT_EQ(desk.transfer.TransferEntries(99, {file}, &destination, 0, true), 0);
    EXPECT_EQ(desk.transfer.PasteFiles(99, {file}, &destination, 0), 0);
    EXPECT_TRUE(log.Contains("Paste: source document 99 not found (was it closed?)"));
    source.adf.SetWriteProtected(false);
    EXPECT_EQ(desk.transfer.PasteFiles(1, {4242}, &destination, 0), 0);
    EXPECT_TRUE(log.Contains("Paste: source item for sector 4242 not found"));
    EXPECT_TRUE(log.Contains("Paste: 1 item(s) failed"));
    EXPECT_EQ(destination.adf.GetImageContent(), destinationBefore);
    EXPECT_TRUE(desk.refreshed.empty());

    // A host folder on either side goes to the host-folder transfer; without one nothing happens.
    desk.documents[3] = std::make_unique<DiskDocument>();
    desk.documents[3]->id = 3;
    desk.documents[3]->kind = core::DocumentKind::HostDirectory;
    EXPECT_EQ(desk.transfer.TransferEntries(1, {file}, desk.documents[3].get(), 0, true), 0);
    EXPECT_EQ(source.adf.GetImageContent(), sourceBefore);
    core::DocumentTransferOps ops;
    ops.findDocument = [&](uint32_t id) { return desk.documents.count(id) ? desk.documents[id].get() : nullptr; };
    std::vector<std::string> handed;
    ops.hostTransfer = [&](DiskDocument* from, const std::vector<uint32_t>& numbers, DiskDocument* to, uint32_t folder,
                           bool copy) {
        handed.push_back(std::to_string(from->id) + ">" + std::to_string(to->id) + " " +
                         std::to_string(numbers.size()) + " " + std::to_string(folder) + (copy ? " copy" : " move"));
        return 1;
    };
    desk.transfer.Init(std::move(ops));
    EXPECT_EQ(desk.transfer.TransferEntries(1, {file}, desk.documents[3].get(), 0, true), 1);
    EXPECT_EQ(desk.transfer.TransferEntries(3, {5, 6}, &destination, 7, false), 1);
    EXPECT_EQ(handed, (std::vector<std::string>{"1>3 1 0 copy", "3>2 2 7 move"}));
}

// Every item a paste, copy or move leaves behind is named in the error box with its reason, and the
// images stay byte for byte as they were: a name in use with no free name left for the copy (an
// extension too long for a " (1)"), a folder moved into itself, a source disk closed, an item gone.
TEST(DocumentTransfer, RefusedPastesCopiesAndMovesAreShownAndChangeNothing)
{
    Desk desk;
    DiskDocument& source = desk.Blank(1, false, false);
    DiskDocument& other = desk.Blank(2, false, true);
    const std::string crowded = "z." + std::string(27, 'e');  // 29 characters, 28 of them extension
    ASSERT_TRUE(source.adf.ImportFile(0, crowded, PatternBytes(700, 1)));
    ASSERT_TRUE(other.adf.ImportFile(0, crowded, PatternBytes(300, 2)));
    ASSERT_TRUE(source.adf.CreateDirectory(0, "Dir"));
    const uint32_t dir = source.adf.FindFile(0, "Dir");
    ASSERT_TRUE(source.adf.CreateDirectory(dir, "Sub"));
    const uint32_t sub = source.adf.FindFile(dir, "Sub");
    const uint32_t file = source.adf.FindFile(0, crowded);
    const std::vector<uint8_t> sourceBefore = source.adf.GetImageContent();
    const std::vector<uint8_t> otherBefore = other.adf.GetImageContent();
    const std::string inUse = "'" + crowded + "': the name is in use there and no free name is left";

    struct Case {
        std::string what;
        std::function<int()> run;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"paste beside itself", [&] { return desk.transfer.PasteFiles(1, {file}, &source, 0); },
         "Paste failed for 1 item(s):\n\n" + inUse + " for the copy."},
        {"copy to a disk holding the name", [&] { return desk.transfer.TransferEntries(1, {file}, &other, 0, true); },
         "Copy failed for 1 item(s):\n\n" + inUse + " for the copy."},
        {"move to a disk holding the name", [&] { return desk.transfer.TransferEntries(1, {file}, &other, 0, false); },
         "Move failed for 1 item(s):\n\n" + inUse + " for the copy."},
        {"folder into its own subfolder", [&] { return desk.transfer.TransferEntries(1, {dir}, &source, sub, false); },
         "Move failed for 1 item(s):\n\n'Dir' cannot be moved there (a folder cannot go into itself)."},
        {"source disk closed", [&] { return desk.transfer.PasteFiles(99, {file}, &other, 0); },
         "Nothing was pasted: the disk the items were copied from was closed."},
        {"item no longer there", [&] { return desk.transfer.PasteFiles(1, {4242}, &other, 0); },
         "Paste failed for 1 item(s):\n\nAn item copied earlier is no longer on its disk."},
    };
    for (const Case& c : cases) {
        desk.errors.clear();
        EXPECT_EQ(c.run(), 0) << c.what;
        EXPECT_EQ(desk.errors, std::vector<std::string>{c.shown}) << c.what;
        EXPECT_EQ(source.adf.GetImageContent(), sourceBefore) << c.what;
        EXPECT_EQ(other.adf.GetImageContent(), otherBefore) << c.what;
    }
    EXPECT_TRUE(desk.refreshed.empty());
    EXPECT_TRUE(CheckFindings(source.adf).empty());
    EXPECT_TRUE(CheckFindings(other.adf).empty());
}

TEST(DocumentTransfer, PasteIntoTheSameImageCopiesBesideTheOriginals)
{
    Desk desk;
    DiskDocument& document = desk.Blank(1, false, true);
    ASSERT_TRUE(document.adf.CreateDirectory(0, "Dir"));
    const uint32_t dir = document.adf.FindFile(0, "Dir");
    ASSERT_TRUE(document.adf.ImportFile(dir, "inner", PatternBytes(1000, 1)));
    ASSERT_TRUE(document.adf.ImportFile(0, "Readme", PatternBytes(10, 2)));
    LogCapture log;
    // A folder pasted into itself copies what it held when the paste began, once.
    EXPECT_EQ(desk.transfer.TransferEntries(1, {dir, document.adf.FindFile(0, "Readme")}, &document, dir, true), 2);
    EXPECT_NE(Block(document.adf, "Dir/Dir/inner"), 0u);
    EXPECT_NE(Block(document.adf, "Dir/Readme"), 0u);
    EXPECT_EQ(desk.transfer.PasteFiles(1, {document.adf.FindFile(0, "Readme")}, &document, 0), 1);
    EXPECT_NE(document.adf.FindFile(0, "Readme (1)"), 0u);
    EXPECT_TRUE(log.Contains("Pasted 1 item(s)"));
    EXPECT_TRUE(CheckFindings(document.adf).empty());
}

TEST(DocumentTransfer, MoveWithinOneImageMovesAndNeverIntoItself)
{
    Desk desk;
    DiskDocument& document = desk.Blank(1, false, false);
    ASSERT_TRUE(document.adf.CreateDirectory(0, "Dir"));
    const uint32_t dir = document.adf.FindFile(0, "Dir");
    ASSERT_TRUE(document.adf.CreateDirectory(dir, "Sub"));
    const uint32_t sub = document.adf.FindFile(dir, "Sub");
    ASSERT_TRUE(document.adf.ImportFile(dir, "keep", PatternBytes(5000, 1)));
    ASSERT_TRUE(document.adf.ImportFile(0, "file", PatternBytes(100, 2)));
    ASSERT_TRUE(document.adf.ImportFile(sub, "file", PatternBytes(10, 3)));
    const std::vector<uint8_t> before = document.adf.GetImageContent();
    // A folder into its own subfolder: refused, and nothing of it is lost.
    EXPECT_EQ(desk.transfer.TransferEntries(1, {dir}, &document, sub, false), 0);
    EXPECT_EQ(document.adf.GetImageContent(), before);
    EXPECT_EQ(document.adf.ReadFileContent(Block(document.adf, "Dir/keep")).size(), 5000u);
    // A file into a folder that holds its name moves under a new one; the header block stays.
    const uint32_t file = document.adf.FindFile(0, "file");
    EXPECT_EQ(desk.transfer.TransferEntries(1, {file}, &document, sub, false), 1);
    EXPECT_EQ(Block(document.adf, "Dir/Sub/file (1)"), file);
    EXPECT_EQ(document.adf.FindFile(0, "file"), 0u);
    EXPECT_EQ(desk.refreshed, std::vector<uint32_t>{1});
    EXPECT_TRUE(CheckFindings(document.adf).empty());
}

}  // namespace
}  // namespace vsl::test
