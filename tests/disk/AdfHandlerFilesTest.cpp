// File operations of the mounted handler: names, rename, move, delete, import and space figures,
// with the result read back by unadf.

#include "core/disk/AdfHandler.h"
#include "core/disk/amigafs/Formatter.h"
#include "tests/disk/TestImages.h"
#include "tests/disk/UnadfCheck.h"

#include <gtest/gtest.h>

namespace vsl::test {
namespace {

using core::AdfHandler;

AdfHandler FreshFloppy(bool ofs)
{
    AdfHandler handler;
    EXPECT_TRUE(handler.Mount(std::vector<uint8_t>(901120, 0)));
    handler.SetWriteProtected(false);
    EXPECT_TRUE(handler.Format("Work", ofs));
    return handler;
}

TEST(AdfHandlerFiles, RequiredBlocks)
{
    AdfHandler ofs = FreshFloppy(true);
    AdfHandler ffs = FreshFloppy(false);
    EXPECT_EQ(ofs.CalculateRequiredBlocks(0), 1u);
    EXPECT_EQ(ofs.CalculateRequiredBlocks(1), 2u);
    EXPECT_EQ(ofs.CalculateRequiredBlocks(488), 2u);
    EXPECT_EQ(ofs.CalculateRequiredBlocks(489), 3u);
    EXPECT_EQ(ffs.CalculateRequiredBlocks(72 * 512), 73u);
    EXPECT_EQ(ffs.CalculateRequiredBlocks(73 * 512), 75u);
    EXPECT_EQ(ffs.CalculateRequiredBlocks(144 * 512), 146u);
    EXPECT_EQ(ffs.CalculateRequiredBlocks(145 * 512), 148u);
    EXPECT_EQ(AdfHandler().CalculateRequiredBlocks(100), 0u);

    TempDir dir;
    std::filesystem::create_directory(dir.Path() / "folder");
    WriteFileBytes(dir.Path() / "folder" / "empty", {});
    std::filesystem::create_directory_symlink(dir.Path(), dir.Path() / "folder" / "loop");
    EXPECT_EQ(ffs.CalculateRequiredBlocks(std::vector<std::string>{(dir.Path() / "folder").string(), "/nonexistent"}),
              2u);
    EXPECT_EQ(AdfHandler::InsufficientSpaceMessage("Import", 10, 3),
              "Not enough space on disk.\n\nRequired: 10 blocks\nFree: 3 blocks\n\nImport cancelled.");
}

TEST(AdfHandlerFiles, NamesAreCheckedBeforeAnythingIsWritten)
{
    AdfHandler handler = FreshFloppy(false);
    ASSERT_TRUE(handler.ImportFile(0, "file", std::vector<uint8_t>(10, 1)));
    handler.ClearModifiedState();
    LogCapture log;
    const uint32_t file = handler.FindFile(0, "file");
    ASSERT_NE(file, 0u);
    EXPECT_FALSE(handler.RenameFile(0, file, "file", std::string(31, 'x')));
    EXPECT_TRUE(log.Contains("Error: Filename '" + std::string(31, 'x') + "' exceeds 30 characters."));
    EXPECT_FALSE(handler.RenameFile(0, file, "file", "a:b"));
    EXPECT_TRUE(log.Contains("Error: Filename 'a:b' contains invalid characters."));
    EXPECT_FALSE(handler.MoveFile(0, "file", 0, "tab\there"));
    EXPECT_TRUE(log.Contains("contains control characters."));
    EXPECT_FALSE(handler.RenameFile(0, file, "file", ""));
    EXPECT_TRUE(log.Contains("Error: Filename is empty."));
    EXPECT_FALSE(handler.HasUnsavedChanges());
    EXPECT_EQ(handler.FindFile(0, "FILE"), 0u);  // exact bytes only
}

TEST(AdfHandlerFiles, TreeOperationsReadBackThroughUnadf)
{
    AdfHandler handler = FreshFloppy(true);
    LogCapture log;
    ASSERT_TRUE(handler.CreateDirectory(0, "A"));
    const uint32_t a = handler.FindFile(0, "A");
    ASSERT_TRUE(handler.CreateDirectory(a, "B"));
    const uint32_t b = handler.FindFile(a, "B");
    ASSERT_TRUE(handler.CreateDirectory(b, "C"));
    ASSERT_TRUE(handler.ImportFile(b, "deep.txt", std::vector<uint8_t>(3000, 'd')));
    ASSERT_TRUE(handler.ImportFile(0, "empty", {}));
    ASSERT_TRUE(handler.ImportFile(0, "keep.bin", std::vector<uint8_t>(700, 'k')));
    EXPECT_FALSE(handler.ImportFile(0, "keep.bin", std::vector<uint8_t>(5, 'x')));
    EXPECT_TRUE(log.Contains("Error: 'keep.bin' already exists in the destination directory."));

    EXPECT_FALSE(handler.MoveFile(0, "A", b, ""));
    EXPECT_TRUE(log.Contains("Error: cannot move directory 'A' into itself or a subdirectory."));
    EXPECT_FALSE(handler.MoveFile(0, "A", a, ""));
    ASSERT_TRUE(handler.MoveFile(0, "keep.bin", a, ""));
    ASSERT_TRUE(handler.MoveFile(a, "B", 0, "B moved"));
    EXPECT_FALSE(handler.MoveFile(a, "keep.bin", a, ""));
    EXPECT_TRUE(log.Contains("Error: 'keep.bin' already exists in the destination directory."));
    ASSERT_TRUE(handler.RenameFile(0, handler.FindFile(0, "empty"), "empty", "now named"));
    ASSERT_TRUE(handler.SetPermissions(handler.FindFile(0, "now named"), 0x05));
    ASSERT_TRUE(handler.SetVolumeName(std::string(40, 'v')));
    EXPECT_EQ(handler.GetDiskInfo().volumeName, std::string(30, 'v'));

    EXPECT_FALSE(handler.DeleteFile(0, "nothing"));
    EXPECT_TRUE(log.Contains("Check failed: 'nothing' not found in sector 880"));

    TempDir dir;
    const auto image = dir.Path() / "ops.adf";
    ASSERT_TRUE(handler.SaveAs(image.string()));
    CompareWithUnadf(handler, image);
    EXPECT_EQ(RunProgram({"unadf", "-p", image.string(), "B moved/deep.txt"}), std::string(3000, 'd'));
    EXPECT_EQ(RunProgram({"unadf", "-p", image.string(), "A/keep.bin"}), std::string(700, 'k'));

    // Deleting a directory removes its whole tree, and every block comes back.
    const uint32_t freeBefore = handler.GetFreeBlocks();
    ASSERT_TRUE(handler.DeleteFile(0, "B moved"));
    EXPECT_EQ(handler.FindFile(0, "B moved"), 0u);
    EXPECT_EQ(handler.GetFreeBlocks(), freeBefore + 1 + 1 + 1 + 7);  // B, C, deep.txt header and 7 data blocks
}

TEST(AdfHandlerFiles, HostImportsUpToTwoMebibytes)
{
    AdfHandler handler;
    ASSERT_TRUE(handler.Mount(HardDiskImage()));
    handler.SetWriteProtected(false);
    ASSERT_TRUE(handler.SelectPartition(5));
    TempDir dir;
    const auto fits = dir.Path() / "fits.bin";
    const auto tooBig = dir.Path() / "too big.bin";
    WriteFileBytes(fits, std::vector<uint8_t>(AdfHandler::kMaxImportBytes, 7));
    WriteFileBytes(tooBig, std::vector<uint8_t>(AdfHandler::kMaxImportBytes + 1, 7));
    LogCapture log;
    EXPECT_FALSE(handler.ImportFile(0, tooBig.string()));
    EXPECT_TRUE(log.Contains("File too large: 2097153 bytes (max 2097152 bytes)"));
    ASSERT_TRUE(handler.ImportFile(0, fits.string()));
    EXPECT_EQ(handler.ReadFileContent(handler.FindFile(0, "fits.bin")).size(), AdfHandler::kMaxImportBytes);
    EXPECT_FALSE(handler.ImportFile(0, (dir.Path() / "missing").string()));
    EXPECT_TRUE(log.Contains("Error getting file size: "));
}

TEST(AdfHandlerFiles, WriteProtectedImagesRefuseEveryOperation)
{
    AdfHandler handler = FreshFloppy(false);
    handler.SetWriteProtected(true);
    handler.ClearModifiedState();
    LogCapture log;
    EXPECT_FALSE(handler.CreateDirectory(0, "x"));
    EXPECT_FALSE(handler.ImportFile(0, "x", {}));
    EXPECT_FALSE(handler.SetVolumeName("x"));
    EXPECT_FALSE(handler.MoveFile(0, "x", 0, "y"));
    EXPECT_FALSE(handler.DeleteFile(0, "x"));
    EXPECT_FALSE(handler.SetPermissions(880, 0));
    EXPECT_FALSE(handler.RenameFile(0, 0, "x", "y"));
    for (const char* op :
         {"create directory", "import", "set volume name", "move", "delete", "set permissions", "rename"})
        EXPECT_TRUE(log.Contains(std::string("Blocked ") + op + " on write-protected image")) << op;
    EXPECT_FALSE(handler.HasUnsavedChanges());
}

}  // namespace
}  // namespace vsl::test
