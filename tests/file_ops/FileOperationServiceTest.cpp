// The file operations of one document: their messages, their refresh calls, and that every refusal
// leaves the image byte for byte as it was (checked against a copy of the bytes, with unadf and the
// independent volume checker).

#include "core/disk/FileOperationService.h"

#include "tests/disk/TestImages.h"
#include "tests/disk/UnadfCheck.h"
#include "tests/file_ops/FileOpsTestSupport.h"

#include <gtest/gtest.h>

#include <locale.h>
#include <sys/stat.h>

#include <algorithm>
#include <clocale>
#include <cwchar>
#include <filesystem>
#include <fstream>

namespace vsl::test {
namespace {

namespace fs = std::filesystem;
using core::AdfHandler;
using core::FileNode;
using core::FileOperationService;
using core::HostPathAnswer;
using core::HostPathRequest;

// A service over a handler that records its refresh calls and error texts.
struct Fixture {
    // Declared before `service`, so it is destroyed after it: the service is built over this
    // handler and must not outlive it.
    AdfHandler handler;
    std::unique_ptr<FileOperationService> service;
    // One element for each `onChanged` call, holding its `keep` argument. The tests compare the
    // whole vector, so a surplus refresh fails as surely as a missing one. Creating and deleting
    // pass false; scrubbing, importing and inserting a binary pass true.
    std::vector<bool> changes;
    std::vector<std::string> errors;
    std::vector<std::string> reports;

    // Each test mounts its image first and then calls this, so the vectors start empty. The
    // callbacks capture `this`, so the fixture has to stay at one address while the service lives.
    // A second call builds a new service without a chooser but keeps what the vectors already
    // recorded.
    void Wire()
    {
        service = std::make_unique<FileOperationService>(handler);
        service->onChanged = [this](bool keep) { changes.push_back(keep); };
        service->onError = [this](const std::string& text) { errors.push_back(text); };
        service->onReport = [this](const std::string& text) { reports.push_back(text); };
    }
};

// Looks at the direct children of `node` only and compares names exactly, case included. The
// result points into `node` itself rather than at a copy, and is null when no child has the name.
const FileNode* Child(const FileNode& node, const std::string& name)
{
    for (const FileNode& child : node.children)
        if (child.name == name) return &child;
    return nullptr;
}

// Setup that is not under test goes straight through `f.handler`, which does not reach the
// service's callbacks; only calls through `f.service` are expected to add to `changes`.
TEST(FileOperationService, CreateDeleteAndScrubReportEachItemAndRefreshOnce)
{
    Fixture f;
    MountBlank(f.handler, false, true);
    f.Wire();
    LogCapture log;
    ASSERT_TRUE(f.service->CreateDirectory(0, "Work"));
    EXPECT_TRUE(log.Contains("Created directory: Work"));
    EXPECT_EQ(f.changes, std::vector<bool>{false});
    // The colon separates a volume from a path in AmigaDOS, so it cannot be part of a name. The
    // refused call logs its own line, and `changes` still holds just the one entry from the
    // success above.
    EXPECT_FALSE(f.service->CreateDirectory(0, "bad:name"));
    EXPECT_TRUE(log.Contains("Failed to create directory: bad:name"));
    EXPECT_EQ(f.changes.size(), 1u);

    ASSERT_TRUE(f.handler.ImportFile(0, "a", {1, 2, 3}));
    ASSERT_TRUE(f.handler.ImportFile(0, "b", {4}));
    f.changes.clear();
    // The missing name sits between two good ones to show that a failure does not stop the batch:
    // the result counts the two successes, and the three items together cause one refresh, not one
    // each.
    EXPECT_EQ(f.service->DeleteFiles({{0, "a"}, {0, "missing"}, {0, "b"}}), 2);
    EXPECT_EQ(log.Count("Deleted: "), 2u);
    EXPECT_TRUE(log.Contains("Failed to delete: missing"));
    EXPECT_EQ(f.changes, std::vector<bool>{false});

    // Scrubbing only blocks that hold no entry fails for each and refreshes nothing.
    f.changes.clear();
    EXPECT_EQ(f.service->ScrubFiles({{3, "x"}, {4, "y"}}), 0);
    EXPECT_TRUE(log.Contains("Failed to scrub: x"));
    EXPECT_TRUE(f.changes.empty());
    // An empty batch is valid input: it returns 0 and, having changed nothing, asks for no
    // refresh.
    EXPECT_EQ(f.service->DeleteFiles({}), 0);
    EXPECT_TRUE(f.changes.empty());
    EXPECT_TRUE(CheckFindings(f.handler).empty());
}

// Deleting leaves the file's header and data in blocks that are merely free again, which is why it
// can be listed as deleted. Scrubbing by header block ends that, so the later restore has to fail.
TEST(FileOperationService, DeletedFileIsScrubbedAndThenCannotBeRestored)
{
    Fixture f;
    MountBlank(f.handler, false, false);
    f.Wire();
    ASSERT_TRUE(f.handler.ImportFile(0, "secret", PatternBytes(3000, 1)));
    // Taken while the directory still links to the file. After the delete the name no longer leads
    // to the block, and both scrubbing and restoring need the number.
    const uint32_t header = f.handler.FindFile(0, "secret");
    ASSERT_EQ(f.service->DeleteFiles({{0, "secret"}}), 1);
    // Proves that there was something to restore before the scrub; without it, the empty list
    // further down would say nothing.
    ASSERT_EQ(f.handler.GetDeletedFiles().size(), 1u);
    EXPECT_EQ(f.service->ScrubFiles({{header, "secret"}}), 1);
    // Unlike the delete before it, a scrub passes true to `onChanged`. `back()` picks the latest
    // call, since the delete has already recorded one.
    EXPECT_EQ(f.changes.back(), true);
    EXPECT_TRUE(f.handler.GetDeletedFiles().empty());
    EXPECT_FALSE(f.handler.RestoreDeletedFile(header));
    EXPECT_TRUE(CheckFindings(f.handler).empty());
}

TEST(FileOperationService, WriteProtectedImageRefusesEveryChangeAndStaysByteIdentical)
{
    Fixture f;
    MountShared(f.handler, "testofs.adf");
    f.Wire();
    TempDir dir;
    WriteHostFile(dir.Path() / "in.bin", PatternBytes(700, 2));
    const FileNode tree = f.handler.GetFileTree();
    ASSERT_FALSE(tree.children.empty());
    // A real entry of the image is used, so the delete, scrub and clear calls have an existing
    // target and the write protection is the reason they are refused.
    const FileNode first = tree.children.front();
    f.handler.SetWriteProtected(true);
    // The copy and the listing are taken after protection is switched on and before the first
    // call, so whatever differs later comes from the six calls below.
    const std::vector<uint8_t> before = f.handler.GetImageContent();
    const std::vector<std::string> listing = UnadfListing(f.handler);
    LogCapture log;

    EXPECT_FALSE(f.service->CreateDirectory(0, "New"));
    EXPECT_EQ(f.service->DeleteFiles({{0, first.name}}), 0);
    EXPECT_EQ(f.service->ScrubFiles({{first.headerBlock, first.name}}), 0);
    EXPECT_FALSE(f.service->ImportPaths(0, {(dir.Path() / "in.bin").string()}));
    EXPECT_FALSE(f.service->ClearBlock(first.headerBlock));
    EXPECT_FALSE(f.service->InsertBinaryFrom(100, (dir.Path() / "in.bin").string()));

    EXPECT_EQ(f.handler.GetImageContent(), before);
    EXPECT_EQ(UnadfListing(f.handler), listing);
    EXPECT_TRUE(f.changes.empty());
    EXPECT_FALSE(f.handler.HasUnsavedChanges());
    // Six calls were made and each must log its refusal at least once. The bound is a minimum
    // because one call may log more than one such line.
    EXPECT_GE(log.Count("on write-protected image"), 6u);
    ASSERT_FALSE(f.errors.empty());
    EXPECT_NE(f.errors.front().find("write-protected"), std::string::npos);
}

// The space check must cover the whole selection in advance. Ten free blocks would hold the first
// two files, at 3 blocks each, so a check made file by file would write those before failing on
// the folder.
TEST(FileOperationService, ImportLargerThanFreeSpaceIsRefusedWithTheSpaceMessage)
{
    Fixture f;
    MountBlank(f.handler, false, true);
    f.Wire();
    // Leaves exactly 10 free blocks, two fewer than the import needs, so the figures in the
    // expected message are fixed.
    ASSERT_TRUE(FillUntilFree(f.handler, 10));
    TempDir dir;
    // Two files of 2 data blocks each (3 blocks) plus a folder holding one of 4 (1 + 5): 12 blocks.
    WriteHostFile(dir.Path() / "one", PatternBytes(900, 3));
    WriteHostFile(dir.Path() / "two", PatternBytes(900, 4));
    WriteHostFile(dir.Path() / "dir" / "three", PatternBytes(1900, 5));
    const std::vector<uint8_t> before = f.handler.GetImageContent();
    const std::vector<std::string> listing = UnadfListing(f.handler);
    LogCapture log;

    EXPECT_FALSE(f.service->ImportPaths(
        0, {(dir.Path() / "one").string(), (dir.Path() / "two").string(), (dir.Path() / "dir").string()}));
    // The whole text is compared, not just a part, because both numbers matter: 3 + 3 for the two
    // files, 1 for the folder and 5 for the file in it make 12 required, against 10 free.
    const std::string text = "Not enough space on disk.\n\nRequired: 12 blocks\nFree: 10 blocks\n\nImport cancelled.";
    ASSERT_EQ(f.errors, std::vector<std::string>{text});
    EXPECT_TRUE(log.Contains("Import cancelled: " + text));
    EXPECT_FALSE(log.Contains("Imported: "));
    EXPECT_TRUE(f.changes.empty());
    EXPECT_EQ(f.handler.GetImageContent(), before);
    EXPECT_EQ(UnadfListing(f.handler), listing);

    // The same import fits once two more blocks are free.
    ASSERT_EQ(f.service->DeleteFiles({{0, "fill0"}}), 1);
    // Confirms that `fill0` took two blocks, so the volume now has precisely the 12 that are
    // required.
    EXPECT_EQ(f.handler.GetFreeBlocks(), 12u);
    EXPECT_TRUE(f.service->ImportPaths(
        0, {(dir.Path() / "one").string(), (dir.Path() / "two").string(), (dir.Path() / "dir").string()}));
    // Twelve free minus twelve used leaves none. This ties the estimate to what is really written:
    // a count too high would have refused the import, and one too low would not end at zero.
    EXPECT_EQ(f.handler.GetFreeBlocks(), 0u);
    EXPECT_TRUE(CheckFindings(f.handler).empty());
}

// Host names are UTF-8 and Amiga names ISO 8859-1: unadf lists the imported names in the Amiga's own
// bytes, a name the Amiga cannot spell is refused with the volume untouched, and the export writes
// the names back as the host's UTF-8.
TEST(FileOperationService, HostNamesAreConvertedBothWaysAndANameTheAmigaCannotSpellIsRefused)
{
    Fixture f;
    MountBlank(f.handler, false, true);
    f.Wire();
    TempDir dir;
    const fs::path in = dir.Path() / "in";
    WriteHostFile(in / "caf\xc3\xa9", PatternBytes(300, 1));
    // The literals are split after `\x9f` because a hex escape takes in every hex digit that
    // follows, and the `e` of the name is one. `na\xc3\xafve` needs no split, as `v` is not a hex
    // digit.
    WriteHostFile(in /
                      "Stra\xc3\x9f"
                      "e" /
                      "na\xc3\xafve",
                  PatternBytes(700, 2));
    ASSERT_TRUE(f.service->ImportPaths(0, {(in / "caf\xc3\xa9").string(), (in / "Stra\xc3\x9f"
                                                                                "e")
                                                                              .string()}));
    const std::vector<std::string> listing = UnadfListing(f.handler);
    // Compares only the end of each line, since unadf prints other columns before the name. The
    // two leading spaces in the searched text stop a longer name with the same ending from
    // matching.
    const auto listed = [&](const std::string& name) {
        return std::any_of(listing.begin(), listing.end(), [&](const std::string& line) {
            return line.size() >= name.size() && line.compare(line.size() - name.size(), name.size(), name) == 0;
        });
    };
    EXPECT_TRUE(listed("  caf\xe9")) << ::testing::PrintToString(listing);
    EXPECT_TRUE(listed("  Stra\xdf"
                       "e/na\xefve"))
        << ::testing::PrintToString(listing);
    EXPECT_FALSE(listed("  caf\xc3\xa9")) << "the UTF-8 bytes went into the Amiga name";

    // A character ISO 8859-1 lacks: the whole import is refused and says which file.
    for (const std::string name : {"\xe6\x97\xa5\xe6\x9c\xac.txt", "\xe2\x82\xacuro"}) {
        WriteHostFile(in / name, PatternBytes(100, 3));
        const std::vector<uint8_t> before = f.handler.GetImageContent();
        f.errors.clear();
        // The first path has a name that converts well, yet it is already on the volume from the
        // import above. The single error is still about the second name, so names are checked
        // before clashes are looked for.
        EXPECT_FALSE(f.service->ImportPaths(0, {(in / "caf\xc3\xa9").string(), (in / name).string()})) << name;
        ASSERT_EQ(f.errors.size(), 1u) << name;
        EXPECT_EQ(f.errors[0], "Import failed:\n'" + (in / name).string() +
                                   "' has a name with a character that Amiga names cannot hold (they are ISO "
                                   "8859-1); rename it on the host first.\n\nNothing was imported.");
        EXPECT_EQ(f.handler.GetImageContent(), before) << name;
        EXPECT_EQ(UnadfListing(f.handler), listing) << name;
    }

    // Exported, the Amiga names come back as the host's UTF-8 names with the same bytes.
    const fs::path out = dir.Path() / "out";
    ASSERT_EQ(f.service->ExportFilesTo(f.handler.GetFileTree().children, out.string()).errors, 0);
    // Starts at a value that is not success, so the check fails unless `RunProgram` really stores
    // an exit status of 0.
    int status = -1;
    RunProgram({"cmp", (in / "caf\xc3\xa9").string(), (out / "caf\xc3\xa9").string()}, &status);
    EXPECT_EQ(status, 0);
    RunProgram({"cmp",
                (in /
                 "Stra\xc3\x9f"
                 "e" /
                 "na\xc3\xafve")
                    .string(),
                (out /
                 "Stra\xc3\x9f"
                 "e" /
                 "na\xc3\xafve")
                    .string()},
               &status);
    EXPECT_EQ(status, 0);
    // The raw ISO 8859-1 byte must not appear as a host file name; the conversion replaces that
    // name and does not add a second one beside it.
    EXPECT_FALSE(fs::exists(out / "caf\xe9"));
    EXPECT_TRUE(CheckFindings(f.handler).empty());
}

// Bytes this process has read so far, by the kernel's count (all read calls, whatever the file).
uint64_t BytesReadByThisProcess()
{
    // The file holds pairs such as `rchar: 1234`, so reading a word and then a number walks
    // through it, with the colon staying in the key. The count only grows, so callers use the
    // difference of two readings. The result is 0 if the file cannot be opened or has no such key.
    std::ifstream io("/proc/self/io");
    std::string key;
    uint64_t value = 0;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    return 0;
}

// An import that cannot fit is refused from the sizes the host lists, before any file is read:
// 400 files of 2 MiB into a floppy cost no 800 MB of reading or memory. Pipes among the chosen
// paths are skipped without being opened.
// Whether `text` is UTF-8 by the C library's own decoder (not ours).
bool IsUtf8(const std::string& text)
{
    // A locale object is used instead of `setlocale` because `uselocale` affects only the calling
    // thread and leaves the program's global locale alone. If the system lacks this locale the
    // function answers false, so the checks fail rather than pass without decoding anything.
    locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
    if (utf8 == static_cast<locale_t>(0)) return false;
    const locale_t before = uselocale(utf8);
    std::mbstate_t state{};
    bool valid = true;
    for (size_t at = 0; at < text.size();) {
        wchar_t c = 0;
        const size_t used = std::mbrtowc(&c, text.data() + at, text.size() - at, &state);
        // `mbrtowc` returns -1 for an invalid sequence and -2 for one cut off by the end of the
        // text. For `caf\xe9`, three letters pass, then `\xe9` announces a three-byte character
        // with nothing after it, which gives -2 and so counts as not UTF-8.
        if (used == static_cast<size_t>(-1) || used == static_cast<size_t>(-2)) {
            valid = false;
            break;
        }
        // A result of 0 means that a NUL character was decoded. It occupies one byte, and adding 0
        // would make the loop run forever.
        at += used == 0 ? 1 : used;
    }
    // The previous locale has to be back in force before the new one is freed, since a locale
    // still in use by the thread must not be released.
    uselocale(before);
    freelocale(utf8);
    return valid;
}

// The log shows Amiga names (ISO 8859-1 bytes on the disk) as the file list does, in UTF-8, on the
// roads that succeed and on those that are refused, and so do the file checker's reports.
TEST(FileOperationService, AmigaNamesReachTheLogAsUtf8)
{
    Fixture f;
    MountBlank(f.handler, false, true);
    f.Wire();
    const std::string amiga = "caf\xe9";      // "café" on the disk
    const std::string shown = "caf\xc3\xa9";  // "café" in UTF-8
    LogCapture log;
    ASSERT_TRUE(f.service->CreateDirectory(0, amiga));
    // This one refusal accounts for two of the expected lines: one has the name after a colon, the
    // other has it in quotes.
    EXPECT_FALSE(f.service->CreateDirectory(0, amiga)) << "the name is taken";
    ASSERT_TRUE(f.handler.ImportFile(0, amiga + ".txt", {1, 2, 3}));
    // One name exists and one does not, so a single call produces both the success line and the
    // failure line.
    EXPECT_EQ(f.service->DeleteFiles({{0, amiga + ".txt"}, {0, amiga + ".gone"}}), 1);
    EXPECT_EQ(f.service->ScrubFiles({{3, amiga + ".x"}}), 0);
    for (const std::string& line : {"Created directory: " + shown, "Failed to create directory: " + shown,
                                    "Failed to create directory '" + shown + "'", "Deleted: " + shown + ".txt",
                                    "Failed to delete: " + shown + ".gone", "Failed to scrub: " + shown + ".x"}) {
        EXPECT_TRUE(log.Contains(line)) << line << "\n" << ::testing::PrintToString(log.lines);
    }
    // Without this, an empty log would let the loop below pass without checking a line.
    ASSERT_FALSE(log.lines.empty());
    for (const std::string& line : log.lines) EXPECT_TRUE(IsUtf8(line)) << ::testing::PrintToString(line);
    for (const std::string& text : f.errors) EXPECT_TRUE(IsUtf8(text)) << ::testing::PrintToString(text);
}

// Evidence comes from outside the service: the kernel's read counter shows that no contents were
// fetched, and a pipe among the paths would block the test if it were opened for reading, as it
// has no writer.
TEST(FileOperationService, AnImportThatCannotFitIsRefusedBeforeAnyFileIsRead)
{
    Fixture f;
    MountBlank(f.handler, false, true);
    f.Wire();
    TempDir dir;
    std::vector<std::string> paths;
    for (int i = 0; i < 400; ++i) {
        const fs::path path = dir.Path() / ("file" + std::to_string(i));
        std::ofstream(path).close();
        // Extending an empty file sets its size without writing data, so on a file system with
        // sparse files the 400 files take hardly any disk space while still reporting their full
        // size.
        fs::resize_file(path, AdfHandler::kMaxImportBytes);
        paths.push_back(path.string());
    }
    ASSERT_EQ(::mkfifo((dir.Path() / "pipe").c_str(), 0600), 0);
    // Added last, so `paths.back()` names the pipe in the second half of the test.
    paths.push_back((dir.Path() / "pipe").string());
    const std::vector<uint8_t> before = f.handler.GetImageContent();
    const uint64_t readBefore = BytesReadByThisProcess();
    EXPECT_FALSE(f.service->ImportPaths(0, paths));
    const uint64_t read = BytesReadByThisProcess() - readBefore;
    ASSERT_EQ(f.errors.size(), 1u);
    // `rfind` with position 0 can match only at the very start, so a result of 0 means that the
    // text begins with this phrase. The block counts after it are left open here.
    EXPECT_EQ(f.errors[0].rfind("Not enough space on disk.", 0), 0u) << f.errors[0];
    // The counter includes every read of the process, so some allowance is needed. 8 MiB is the
    // size of four of the 400 files, far below what reading them all would cost.
    EXPECT_LT(read, uint64_t{8} << 20) << "bytes read before the refusal";
    EXPECT_EQ(f.handler.GetImageContent(), before);
    EXPECT_TRUE(f.changes.empty());

    // A file that fits arrives whole; the pipe is left out.
    const std::vector<uint8_t> small = PatternBytes(3000, 9);
    WriteHostFile(dir.Path() / "small", small);
    EXPECT_TRUE(f.service->ImportPaths(0, {(dir.Path() / "small").string(), paths.back()}));
    const FileNode* imported = Child(f.handler.GetFileTree(), "small");
    ASSERT_NE(imported, nullptr);
    const std::string content = f.handler.ReadFileContent(imported->headerBlock);
    EXPECT_EQ(std::vector<uint8_t>(content.begin(), content.end()), small);
    EXPECT_EQ(Child(f.handler.GetFileTree(), "pipe"), nullptr);
}

// These imports pass the checks on size and names and fail only on a clash, so the service has to
// take back what it has already written. Comparing the bytes, not just the directory, also catches
// leftovers in blocks that were freed again.
TEST(FileOperationService, ImportThatFailsPartWayLeavesTheVolumeAsItWas)
{
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, size_t>> files;  // relative path, size
    };
    // Each import writes some entries before the one that is refused.
    const std::vector<Case> cases = {
        {"a name clash ignoring case", {{"fresh.txt", 2000}, {"README", 10}}},
        {"a clash inside a folder", {{"tree/a", 100}, {"tree/b", 5000}, {"Readme", 3}}},
    };
    for (const Case& c : cases) {
        Fixture f;
        MountBlank(f.handler, false, false);
        f.Wire();
        // Both cases clash with this entry at the root, one through `README`, which AmigaDOS
        // treats as the same name, the other through the exact spelling.
        ASSERT_TRUE(f.handler.ImportFile(0, "Readme", {'x'}));
        f.handler.ClearModifiedState();
        TempDir dir;
        std::vector<std::string> paths;
        for (const auto& [relative, size] : c.files) {
            WriteHostFile(dir.Path() / relative, PatternBytes(size, 9));
            // Takes the first component of the relative path, because an import is given top-level
            // entries and descends into folders itself: `tree/a` and `tree/b` both give `tree`.
            const std::string top = (dir.Path() / fs::path(relative).begin()->string()).string();
            // Adds each top-level entry once and keeps the order of the case. A second `tree`
            // would clash with the first and fail for the wrong reason, and the order puts the
            // clashing name last.
            if (std::find(paths.begin(), paths.end(), top) == paths.end()) paths.push_back(top);
        }
        const std::vector<uint8_t> before = f.handler.GetImageContent();
        LogCapture log;
        EXPECT_FALSE(f.service->ImportPaths(0, paths)) << c.what;
        EXPECT_EQ(f.handler.GetImageContent(), before) << c.what;
        EXPECT_TRUE(CheckFindings(f.handler).empty()) << c.what;
        EXPECT_FALSE(log.Contains("Imported: ")) << c.what;
        ASSERT_EQ(f.errors.size(), 1u) << c.what;
        EXPECT_NE(f.errors[0].find("Nothing was imported"), std::string::npos) << c.what;
        EXPECT_TRUE(f.changes.empty()) << c.what;
    }
}

// The offending name has 38 characters and lies inside a folder, behind a valid file that comes
// first. The check therefore has to walk the whole selection before `ok.txt` is written.
TEST(FileOperationService, HostNamesAmigaDosCannotHoldAreRefusedBeforeAnythingIsWritten)
{
    Fixture f;
    MountBlank(f.handler, false, true);
    f.Wire();
    TempDir dir;
    WriteHostFile(dir.Path() / "ok.txt", {1});
    WriteHostFile(dir.Path() / "sub" / "a name that is much longer than thirty", {2});
    const std::vector<uint8_t> before = f.handler.GetImageContent();
    EXPECT_FALSE(f.service->ImportPaths(0, {(dir.Path() / "ok.txt").string(), (dir.Path() / "sub").string()}));
    EXPECT_EQ(f.handler.GetImageContent(), before);
    ASSERT_EQ(f.errors.size(), 1u);
    EXPECT_NE(f.errors[0].find("longer than 30 characters"), std::string::npos);
}

TEST(FileOperationService, ExportedTreeImportsIntoANewHdDiskWithTheSameBytes)
{
    // A tree on an OFS floppy, exported to the host and imported into an FFS high-density disk, then
    // exported again: cmp finds every file equal at each step, and unadf lists the same tree.
    Fixture source;
    // The flags `false, true` give the OFS floppy and `true, false` below give the FFS
    // high-density disk, so the tree moves between block layouts with different amounts of data
    // per block.
    MountBlank(source.handler, false, true);
    source.Wire();
    TempDir dir;
    const fs::path hostIn = dir.Path() / "in";
    // The sizes sit on edges of OFS, where a data block holds 488 bytes. An empty file has no data
    // block and 488 fills exactly one. 35624 is 73 x 488, one block more than the 72 pointers in a
    // file header, so it needs an extension block; 180000 needs several.
    const std::vector<std::pair<std::string, size_t>> files = {{"Docs/readme.txt", 1234},        {"Docs/empty", 0},
                                                               {"Docs/Deep/er/data.bin", 40000}, {"c/Dir", 35624},
                                                               {"startup-sequence", 488},        {"big.bin", 180000}};
    // The index serves as the seed, so the files get different patterns and a mix-up of contents
    // between two of them would show.
    for (size_t i = 0; i < files.size(); ++i)
        WriteHostFile(hostIn / files[i].first, PatternBytes(files[i].second, static_cast<uint32_t>(i)));
    ASSERT_TRUE(
        source.service->ImportPaths(0, {(hostIn / "Docs").string(), (hostIn / "c").string(),
                                        (hostIn / "startup-sequence").string(), (hostIn / "big.bin").string()}));
    EXPECT_TRUE(CheckFindings(source.handler).empty());

    const fs::path exported = dir.Path() / "exported";
    const FileNode tree = source.handler.GetFileTree();
    const AdfHandler::ExportResult result = source.service->ExportFilesTo(tree.children, exported.string());
    EXPECT_EQ(result.errors, 0);
    EXPECT_EQ(result.filesExported, 6);
    // Four folders for the six files: `Docs`, `Docs/Deep`, `Docs/Deep/er` and `c`.
    EXPECT_EQ(result.directoriesCreated, 4);
    for (const auto& [relative, size] : files) {
        int status = -1;
        RunProgram({"cmp", (hostIn / relative).string(), (exported / relative).string()}, &status);
        EXPECT_EQ(status, 0) << relative;
    }

    Fixture hd;
    MountBlank(hd.handler, true, false);
    hd.Wire();
    std::vector<std::string> top;
    // The order of a directory iterator is unspecified, so nothing below may depend on which entry
    // is imported first.
    for (const auto& entry : fs::directory_iterator(exported)) top.push_back(entry.path().string());
    ASSERT_TRUE(hd.service->ImportPaths(0, top));
    EXPECT_TRUE(CheckFindings(hd.handler).empty());
    // One import of many files and folders makes one refresh call, with true.
    EXPECT_EQ(hd.changes, std::vector<bool>{true});
    TempDir images;
    WriteFileBytes(images.Path() / "hd.adf", hd.handler.GetImageContent());
    CompareWithUnadf(hd.handler, images.Path() / "hd.adf");

    const fs::path again = dir.Path() / "again";
    ASSERT_EQ(hd.service->ExportFilesTo(hd.handler.GetFileTree().children, again.string()).errors, 0);
    // Compares with the files first written to the host, not with the first export, so a match
    // covers the whole way through both disks.
    for (const auto& [relative, size] : files) {
        int status = -1;
        RunProgram({"cmp", (hostIn / relative).string(), (again / relative).string()}, &status);
        EXPECT_EQ(status, 0) << relative;
    }
}

// An entry named `..` joined to the export path as it stands would lead out of the chosen folder.
// The expected names show the rule: `.`, `..` and the Windows device name `CON` get a leading
// underscore, while `\`, `?` and `*` are each replaced by one.
TEST(FileOperationService, ExportGivesUnsafeNamesSafeOnesInsideTheChosenFolder)
{
    Fixture f;
    MountBlank(f.handler, false, false);
    f.Wire();
    // Names AmigaDOS allows but a host folder cannot take as they stand.
    ASSERT_TRUE(f.handler.CreateDirectory(0, ".."));
    const uint32_t dotdot = f.handler.FindFile(0, "..");
    // A second `..` inside the first would climb two levels if neither were renamed, so names
    // below the top level must be converted too.
    ASSERT_TRUE(f.handler.ImportFile(dotdot, "..", {1}));
    ASSERT_TRUE(f.handler.ImportFile(dotdot, "a\\b", {2}));
    ASSERT_TRUE(f.handler.ImportFile(0, ".", {3}));
    ASSERT_TRUE(f.handler.ImportFile(0, "what?*", {4}));
    ASSERT_TRUE(f.handler.ImportFile(0, "CON", {5}));
    TempDir dir;
    const fs::path chosen = dir.Path() / "chosen";
    fs::create_directory(chosen);
    const AdfHandler::ExportResult result = f.service->ExportFilesTo(f.handler.GetFileTree().children, chosen.string());
    EXPECT_EQ(result.errors, 0);
    EXPECT_EQ(result.filesExported, 5);
    // Nothing was written beside the chosen folder, and everything inside it is below it.
    std::vector<std::string> beside;
    for (const auto& entry : fs::directory_iterator(dir.Path())) beside.push_back(entry.path().filename().string());
    EXPECT_EQ(beside, std::vector<std::string>{"chosen"});
    // The closing slash makes this a test for a folder and not merely for a prefix: `chosen2`
    // would match without it. `canonical` resolves links and dots first, so the comparison sees
    // where an entry really lies.
    const std::string root = fs::canonical(chosen).string() + "/";
    size_t count = 0;
    for (const auto& entry : fs::recursive_directory_iterator(chosen)) {
        EXPECT_EQ(fs::canonical(entry.path()).string().rfind(root, 0), 0u) << entry.path();
        // The folder `_..` is also visited but is not a file, so the total is the five imported
        // files. Two names converted to the same host name would leave fewer.
        if (entry.is_regular_file()) ++count;
    }
    EXPECT_EQ(count, 5u);
    EXPECT_TRUE(fs::exists(chosen / "_.." / "_.."));
    EXPECT_TRUE(fs::exists(chosen / "_.." / "a_b"));
    EXPECT_TRUE(fs::exists(chosen / "_."));
    EXPECT_TRUE(fs::exists(chosen / "what__"));
    EXPECT_TRUE(fs::exists(chosen / "_CON"));
}

// What an export or a file save wrote is reported for the document's window: the entries chosen by
// name (Amiga names in UTF-8), how many files and folders that made (as find counts them in the
// folder), the folder, and what could not be written. Nothing written, nothing reported.
TEST(FileOperationService, WhatAnExportOrASaveWroteIsReportedForTheWindow)
{
    Fixture f;
    MountBlank(f.handler, false, false);
    f.Wire();
    ASSERT_TRUE(f.handler.ImportFile(0,
                                     "Gr\xfc\xdf"
                                     "e",
                                     {1, 2, 3}));
    ASSERT_TRUE(f.handler.CreateDirectory(0, "Docs"));
    const uint32_t docs = f.handler.FindFile(0, "Docs");
    ASSERT_TRUE(f.handler.ImportFile(docs, "one", {1}));
    ASSERT_TRUE(f.handler.CreateDirectory(docs, "Deep"));
    ASSERT_TRUE(f.handler.ImportFile(f.handler.FindFile(docs, "Deep"), "two", {2}));
    for (const char* name : {"a", "b", "c"}) ASSERT_TRUE(f.handler.ImportFile(0, name, {4}));
    const FileNode tree = f.handler.GetFileTree();
    // Returns a copy of a root entry together with its children. The result of `Child` is
    // dereferenced unchecked, so the name must exist at the root.
    const auto node = [&](const std::string& name) { return *Child(tree, name); };
    FileNode ghost;
    ghost.name = "ghost";
    ghost.headerBlock = 100;  // a free block holding no header

    TempDir dir;
    struct Case {
        const char* folder;
        std::vector<FileNode> nodes;
        std::string report;  // after "Exported ", up to " to <folder>."; empty: no report
        int files;           // as find counts them in the folder
        int folders;
    };
    // Up to two entries are named in full; with five, three are named and the rest counted. The
    // bracket counts what was written, not what was chosen: `five` has a, b, c, the two files
    // under `Docs` and one more, so 6 files, and `Docs` with `Deep` makes 2 folders. A single file
    // gets no bracket.
    const std::vector<Case> cases = {
        {"one",
         {node("Gr\xfc\xdf"
               "e")},
         "'Gr\u00fc\u00dfe'",
         1,
         0},
        {"folder", {node("Docs")}, "'Docs' (2 files in 2 folders)", 2, 2},
        {"two", {node("a"), node("b")}, "'a' and 'b' (2 files)", 2, 0},
        {"five",
         {node("a"), node("b"), node("c"), node("Docs"),
          node("Gr\xfc\xdf"
               "e")},
         "'a', 'b', 'c' and 2 more (6 files in 2 folders)",
         6,
         2},
        {"partly", {node("a"), ghost}, "'a' and 'ghost' (1 file)", 1, 0},
        {"none", {ghost}, "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        f.reports.clear();
        const fs::path folder = dir.Path() / c.folder;
        f.service->ExportFilesTo(c.nodes, folder.string());
        const auto count = [&](const char* type) {
            // `-mindepth 1` keeps the export folder itself out of the folder count. Discarding
            // find's error output lets a folder that was never created count as 0, which the case
            // that writes nothing may rely on.
            return std::stoi(RunProgram(
                {"sh", "-c", "find '" + folder.string() + "' -mindepth 1 -type " + type + " 2>/dev/null | wc -l"}));
        };
        EXPECT_EQ(count("f"), c.files);
        EXPECT_EQ(count("d"), c.folders);
        if (c.report.empty()) {
            EXPECT_TRUE(f.reports.empty()) << f.reports.front();
            continue;
        }
        ASSERT_EQ(f.reports.size(), 1u);
        // Only this case mixes a written entry with a failed one. The ghost is still named among
        // the chosen entries, and the extra sentence tells that one of them is missing on the
        // host.
        const std::string tail = std::string(c.folder) == "partly" ? " 1 entry could not be written." : "";
        EXPECT_EQ(f.reports.front(), "Exported " + c.report + " to " + folder.string() + "." + tail);
    }

    // A file saved to the host says where it went; a save that fails says nothing of the kind.
    f.reports.clear();
    const fs::path saved = dir.Path() / "saved.bin";
    ASSERT_TRUE(f.service->SaveFileTo(node("a").headerBlock, saved.string()));
    // The call passed only a block number and a path, so the name in the message has to come from
    // the header on the disk.
    EXPECT_EQ(f.reports, std::vector<std::string>{"Saved 'a' to " + saved.string() + "."});
    EXPECT_EQ(ReadFileBytes(saved), std::vector<uint8_t>{4});
    f.reports.clear();
    EXPECT_FALSE(f.service->SaveFileTo(ghost.headerBlock, (dir.Path() / "ghost.bin").string()));
    EXPECT_TRUE(f.reports.empty());
    // The failed save must not leave an empty or partial file under the requested name.
    EXPECT_FALSE(fs::exists(dir.Path() / "ghost.bin"));
}

// With seven failures, `ghost0` to `ghost4` are shown and `ghost5` and `ghost6` become the 2 in
// the last line. The good file comes first and is still exported, so the errors do not cancel the
// rest.
TEST(FileOperationService, ExportErrorsShowTheFirstFiveAndCountTheRest)
{
    Fixture f;
    MountBlank(f.handler, false, false);
    f.Wire();
    ASSERT_TRUE(f.handler.ImportFile(0, "good", {1, 2}));
    std::vector<FileNode> nodes = {f.handler.GetFileTree().children.front()};
    for (uint32_t i = 0; i < 7; ++i) {
        FileNode bogus;
        bogus.name = "ghost" + std::to_string(i);
        bogus.headerBlock = 100 + i;  // free blocks holding no header
        nodes.push_back(bogus);
    }
    TempDir dir;
    LogCapture log;
    const AdfHandler::ExportResult result = f.service->ExportFilesTo(nodes, dir.Path().string());
    EXPECT_EQ(result.errors, 7);
    EXPECT_EQ(result.filesExported, 1);
    EXPECT_TRUE(log.Contains("Export completed with 7 errors. 1 files exported."));
    // Seven failures are gathered into one message, so the user is not interrupted once for each.
    ASSERT_EQ(f.errors.size(), 1u);
    const std::string& text = f.errors[0];
    EXPECT_EQ(text.rfind("Export completed with 7 error(s):\n\n", 0), 0u);
    EXPECT_NE(text.find("ghost4"), std::string::npos);
    EXPECT_EQ(text.find("ghost5"), std::string::npos);
    EXPECT_NE(text.find("\n... and 2 more errors."), std::string::npos);

    // One file alone takes the singular line.
    TempDir other;
    f.service->ExportFilesTo({nodes.front()}, other.Path().string());
    EXPECT_TRUE(log.Contains("Exported 1 file to: " + other.Path().string()));
}

TEST(FileOperationService, InsertBinaryWritesPaddedBlocksOrRefusesWithoutWriting)
{
    Fixture f;
    MountBlank(f.handler, false, false);
    f.Wire();
    TempDir dir;
    // One byte more than two blocks of 512, so the insert takes three blocks and the last one
    // carries a single byte of data followed by 511 zeros.
    const std::vector<uint8_t> bytes = PatternBytes(1025, 7);
    WriteHostFile(dir.Path() / "blob", bytes);
    WriteHostFile(dir.Path() / "empty", {});
    ASSERT_TRUE(f.service->InsertBinaryFrom(100, (dir.Path() / "blob").string()));
    EXPECT_EQ(f.changes, std::vector<bool>{true});
    std::vector<uint8_t> written;
    for (uint32_t b = 100; b <= 102; ++b) {
        const std::vector<uint8_t> block = f.handler.ReadBlock(b);
        written.insert(written.end(), block.begin(), block.end());
    }
    // Compares the first 1025 of the 1536 bytes read back; the next check covers the 511 bytes of
    // padding.
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), written.begin()));
    EXPECT_TRUE(std::all_of(written.begin() + 1025, written.end(), [](uint8_t b) { return b == 0; }));

    const std::vector<uint8_t> before = f.handler.GetImageContent();
    LogCapture log;
    // A double-density disk has 1760 blocks, numbered 0 to 1759, so from 1758 only two are left
    // for a file that needs three. The insert is refused as a whole and not cut short at the end
    // of the disk.
    EXPECT_FALSE(f.service->InsertBinaryFrom(1758, (dir.Path() / "blob").string()));
    EXPECT_TRUE(log.Contains("File too large: needs 3 blocks, but only 2 blocks available from block 1758"));
    EXPECT_NE(f.errors.back().find("but only 2 blocks are available\nstarting from block 1758."), std::string::npos);
    EXPECT_FALSE(f.service->InsertBinaryFrom(5, (dir.Path() / "empty").string()));
    EXPECT_EQ(f.errors.back(), "The selected file is empty \xe2\x80\x94 nothing to insert.");
    EXPECT_FALSE(f.service->InsertBinaryFrom(5, (dir.Path() / "absent").string()));
    EXPECT_TRUE(log.Contains("Failed to open file: "));
    EXPECT_EQ(f.handler.GetImageContent(), before);
    // The one entry comes from the successful insert at the start; none of the three refusals
    // asked for a refresh.
    EXPECT_EQ(f.changes.size(), 1u);
}

TEST(FileOperationService, SaveBlocksAndSaveFileReplaceHostFilesOnlyWhenWhole)
{
    Fixture f;
    MountShared(f.handler, "testffs.adf");
    f.Wire();
    TempDir dir;
    const fs::path out = dir.Path() / "blocks.bin";
    WriteHostFile(out, {9, 9, 9});
    // The blocks are asked for as 5, 3 but expected in the file as 3, 5: the service writes them
    // in ascending order, not in the order of the selection.
    ASSERT_TRUE(f.service->SaveBlocksTo({5, 3}, out.string()));
    std::vector<uint8_t> expected = f.handler.ReadBlock(3);
    const std::vector<uint8_t> five = f.handler.ReadBlock(5);
    expected.insert(expected.end(), five.begin(), five.end());
    EXPECT_EQ(ReadFileBytes(out), expected);

    // A file of the disk over an existing host file; no temporary file stays behind.
    const FileNode tree = f.handler.GetFileTree();
    const FileNode* file = nullptr;
    for (const FileNode& child : tree.children)
        if (!child.isDirectory && child.size > 0) file = &child;
    ASSERT_NE(file, nullptr);
    const fs::path saved = dir.Path() / "saved";
    // The host file starts with other contents, so the comparison below fails if any of the old
    // bytes survive the save.
    WriteHostFile(saved, std::vector<uint8_t>(50000, 1));
    ASSERT_TRUE(f.service->SaveFileTo(file->headerBlock, saved.string()));
    const std::string content = f.handler.ReadFileContent(file->headerBlock);
    EXPECT_EQ(ReadFileBytes(saved), std::vector<uint8_t>(content.begin(), content.end()));

    // A file that can no longer be read does not replace what the host file held.
    const std::vector<uint8_t> kept = ReadFileBytes(saved);
    // The header stays known, but the data can no longer be read, so the save fails after it has
    // found the file. The host file must keep the good copy from the save before.
    BreakFileData(f.handler, file->headerBlock);
    EXPECT_FALSE(f.service->SaveFileTo(file->headerBlock, saved.string()));
    EXPECT_EQ(ReadFileBytes(saved), kept);
    EXPECT_FALSE(f.service->SaveBlocksTo({3}, (dir.Path() / "missing" / "x.bin").string()));
    size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.Path())) ++entries;
    // The two entries are `blocks.bin` and `saved`. A leftover temporary file, or a `missing`
    // folder created on the way, would raise the count.
    EXPECT_EQ(entries, 2u);
}

// The chooser answers through a callback that may run much later, when the disk or even the
// service has changed. Each stored answer must therefore be checked against the state at the time
// it arrives.
TEST(FileOperationService, ChooserAnswersActOnlyOnTheEntriesTheUserSaw)
{
    Fixture f;
    MountBlank(f.handler, false, false);
    f.Wire();
    std::vector<std::pair<HostPathRequest, core::HostPathAnswerFn>> asked;
    // Keeps the request and its answer function instead of replying, so the test can alter the
    // disk in between and then answer by hand.
    f.service->chooser = [&](const HostPathRequest& request, core::HostPathAnswerFn answer) {
        asked.emplace_back(request, std::move(answer));
    };
    ASSERT_TRUE(f.handler.ImportFile(0, "old", {1, 2, 3}));
    const FileNode old = *Child(f.handler.GetFileTree(), "old");
    f.service->ExportFiles({old});
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first.kind, HostPathRequest::Kind::PickFolder);
    // While the chooser is up the entry is deleted and another file takes its header block.
    ASSERT_TRUE(f.handler.DeleteFile(0, "old"));
    ASSERT_TRUE(f.handler.ImportFile(0, "new", {7}));
    // The rest depends on this reuse. The old block number now leads to a valid but different
    // file, so a service that looked only at the number would export `new` as if it were `old`.
    ASSERT_EQ(f.handler.FindFile(0, "new"), old.headerBlock);
    TempDir dir;
    HostPathAnswer chosen;
    chosen.status = HostPathAnswer::Status::Chosen;
    chosen.paths = {dir.Path().string()};
    LogCapture log;
    asked[0].second(chosen);
    EXPECT_TRUE(fs::is_empty(dir.Path()));
    EXPECT_TRUE(log.Contains("'old' changed on the disk while the folder was chosen; not exported."));

    // An answer for a service that is gone does nothing.
    f.service->ImportFiles(0);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].first.kind, HostPathRequest::Kind::OpenFiles);
    // The answer function is still held in `asked`, so it outlives the service it was made for.
    // Calling it below must neither touch the destroyed object nor import the file.
    f.service.reset();
    WriteHostFile(dir.Path() / "x", {1});
    chosen.paths = {(dir.Path() / "x").string()};
    asked[1].second(chosen);
    // `FindFile` gives 0 for a name that is not there, so the late answer imported nothing.
    EXPECT_EQ(f.handler.FindFile(0, "x"), 0u);

    // Cancel and failure are one log line each.
    f.Wire();
    // Calls the function twice to cover both outcomes with one request. A default answer counts as
    // cancelled, as the first log line below shows; the second carries an error text, which has to
    // appear in the log.
    f.service->chooser = [&](const HostPathRequest&, core::HostPathAnswerFn answer) {
        HostPathAnswer none;
        answer(none);
        none.status = HostPathAnswer::Status::Failed;
        none.error = "it broke";
        answer(none);
    };
    f.service->SaveBlocks({1});
    EXPECT_TRUE(log.Contains("Save cancelled."));
    EXPECT_TRUE(log.Contains("File chooser error: it broke"));
}

}  // namespace
}  // namespace vsl::test
