// New disks: the template folder, the blank templates we ship (checked with unadf), and building a
// new disk's image with a label, a startup-sequence and a boot block, all or nothing.

#include "core/disk/DiskTemplates.h"
#include "core/disk/NewDiskBuilder.h"

#include "core/bootblock/BootBlockActions.h"
#include "core/disk/AdfHandler.h"
#include "tests/disk/TestImages.h"
#include "tests/disk/UnadfCheck.h"
#include "tests/disk/VolumeChecker.h"
#include "tests/file_ops/FileOpsTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace vsl::test {
namespace {

namespace fs = std::filesystem;
using core::AdfHandler;
using core::DiskTemplates;
using core::NewDiskBuilder;
using core::NewDiskOptions;

std::vector<uint8_t> Blank(const char* name)
{
    for (const DiskTemplates::Blank& blank : DiskTemplates::Blanks())
        if (std::string(blank.fileName) == name) return DiskTemplates::MakeBlank(blank);
    return {};
}

TEST(DiskTemplates, FolderListsAdfFilesByteWiseAndReadsOnlyPlainNames)
{
    TempDir dir;
    WriteFileBytes(dir.Path() / "B.ADF", {1});
    WriteFileBytes(dir.Path() / "a.adf", {2, 3});
    WriteFileBytes(dir.Path() / "c.adf.bak", {4});
    fs::create_directory(dir.Path() / "d.adf");
    fs::create_symlink(dir.Path() / "a.adf", dir.Path() / "link.adf");
    fs::create_symlink(dir.Path() / "nowhere", dir.Path() / "dangling.adf");
    const auto names = DiskTemplates::Scan(dir.Path());
    ASSERT_TRUE(names.has_value());
    EXPECT_EQ(*names, (std::vector<std::string>{"B.ADF", "a.adf", "link.adf"}));
    EXPECT_FALSE(DiskTemplates::Scan(dir.Path() / "missing").has_value());
    EXPECT_FALSE(DiskTemplates::Scan(dir.Path() / "a.adf").has_value());

    std::string error;
    EXPECT_EQ(DiskTemplates::Read(dir.Path(), "a.adf", error), (std::vector<uint8_t>{2, 3}));
    WriteFileBytes(dir.Path().parent_path() / "outside.adf", {9});
    for (const std::string name : {"../outside.adf", "", ".", "sub/a.adf", "missing.adf", "d.adf"}) {
        error.clear();
        EXPECT_FALSE(DiskTemplates::Read(dir.Path(), name, error).has_value()) << name;
        EXPECT_EQ(error.rfind("Template not found:\n", 0), 0u) << name;
    }
    fs::remove(dir.Path().parent_path() / "outside.adf");
}

TEST(DiskTemplates, ShippedBlanksAreEmptyVolumesUnadfLists)
{
    ASSERT_TRUE(HaveProgram("unadf"));
    TempDir dir;
    for (const DiskTemplates::Blank& blank : DiskTemplates::Blanks()) {
        const std::vector<uint8_t> bytes = DiskTemplates::MakeBlank(blank);
        ASSERT_EQ(bytes.size(), blank.highDensity ? 1802240u : 901120u) << blank.fileName;
        EXPECT_EQ(bytes, DiskTemplates::MakeBlank(blank)) << "every build ships the same bytes";
        EXPECT_TRUE(CheckVolume(bytes).findings.empty()) << blank.fileName;
        const fs::path image = dir.Path() / "blank.adf";
        WriteFileBytes(image, bytes);
        int status = -1;
        const std::string listing = RunProgram({"unadf", "-l", image.string()}, &status);
        EXPECT_EQ(status, 0) << listing;
        EXPECT_NE(listing.find("Empty"), std::string::npos) << listing;
        EXPECT_NE(listing.find(blank.ofs ? "OFS" : "FFS"), std::string::npos) << listing;
        EXPECT_TRUE(UnadfEntryLines({"unadf", "-r", "-l", image.string()}).empty()) << blank.fileName;
        // The build writes the same bytes beside the program.
        const fs::path shipped = fs::path(VSL_BINARY_DIR) / "bin" / "images" / blank.fileName;
        EXPECT_EQ(ReadFileBytes(shipped), bytes) << shipped;
    }
}

TEST(NewDiskBuilder, LabelAndStartupSequenceFromEveryTemplate)
{
    TempDir dir;
    for (const DiskTemplates::Blank& blank : DiskTemplates::Blanks()) {
        NewDiskOptions options;
        options.volumeName = "Work";
        options.createStartupSequence = true;
        std::vector<uint8_t> image;
        std::string error;
        ASSERT_TRUE(NewDiskBuilder::Build(DiskTemplates::MakeBlank(blank), options, image, error)) << error;
        EXPECT_TRUE(CheckVolume(image).findings.empty());
        AdfHandler handler;
        ASSERT_TRUE(handler.Mount(image));
        EXPECT_EQ(handler.GetDiskInfo().volumeName, "Work");
        const uint32_t s = handler.FindFile(0, "S");
        ASSERT_NE(s, 0u);
        EXPECT_NE(handler.FindFile(s, "startup-sequence"), 0u);
        const fs::path path = dir.Path() / "new.adf";
        WriteFileBytes(path, image);
        CompareWithUnadf(handler, path);
        const std::string listing = RunProgram({"unadf", "-l", path.string()});
        EXPECT_NE(listing.find("Work"), std::string::npos) << listing;
    }
}

TEST(NewDiskBuilder, ExistingSFolderIsKeptAndGainsTheStartupSequence)
{
    AdfHandler base;
    MountBlank(base, false, false);
    ASSERT_TRUE(base.CreateDirectory(0, "S"));
    ASSERT_TRUE(base.ImportFile(base.FindFile(0, "S"), "other", {1}));
    NewDiskOptions options;
    options.createStartupSequence = true;
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(NewDiskBuilder::Build(base.GetImageContent(), options, image, error)) << error;
    AdfHandler handler;
    ASSERT_TRUE(handler.Mount(image));
    const uint32_t s = handler.FindFile(0, "S");
    EXPECT_NE(handler.FindFile(s, "other"), 0u);
    EXPECT_NE(handler.FindFile(s, "startup-sequence"), 0u);
    EXPECT_EQ(handler.GetDiskInfo().volumeName, "Test");
}

TEST(NewDiskBuilder, BootBlockIsInstalledAndAFailingStepMakesNoDisk)
{
    const std::vector<uint8_t> blank = Blank("Blank DD OFS.adf");
    ASSERT_FALSE(blank.empty());
    // A boot block of the template's own file system (OFS) with code after the header, installed
    // exactly as given.
    std::vector<uint8_t> bootBlock(1024, 0);
    bootBlock[0] = 'D';
    bootBlock[1] = 'O';
    bootBlock[2] = 'S';
    for (size_t i = 12; i < 1024; ++i) bootBlock[i] = static_cast<uint8_t>(i * 7);
    NewDiskOptions options;
    options.volumeName = "Boots";
    options.installBootBlock = [&](AdfHandler& handler, std::string& error) {
        return core::BootBlockActions::Install(&handler, {bootBlock.begin(), bootBlock.begin() + 512},
                                               {bootBlock.begin() + 512, bootBlock.end()}, error);
    };
    std::vector<uint8_t> image;
    std::string error;
    ASSERT_TRUE(NewDiskBuilder::Build(blank, options, image, error)) << error;
    EXPECT_TRUE(std::equal(bootBlock.begin(), bootBlock.end(), image.begin()));
    AdfHandler mounted;
    ASSERT_TRUE(mounted.Mount(image));
    EXPECT_EQ(mounted.GetDiskInfo().volumeName, "Boots");

    struct Case {
        const char* what;
        NewDiskOptions options;
        std::vector<uint8_t> templateBytes;
    };
    NewDiskOptions failingBoot;
    failingBoot.volumeName = "Boots";
    failingBoot.installBootBlock = [](AdfHandler&, std::string& e) {
        e = "Failed to write boot block.";
        return false;
    };
    NewDiskOptions badLabel;
    badLabel.volumeName = "a:b";
    NewDiskOptions longLabel;
    longLabel.volumeName = std::string(31, 'x');
    NewDiskOptions startup;
    startup.createStartupSequence = true;
    AdfHandler full;
    MountBlank(full, false, false);
    ASSERT_TRUE(FillUntilFree(full, 0));
    const std::vector<Case> cases = {
        {"a boot block that cannot be installed", failingBoot, blank},
        {"a volume name with a colon", badLabel, blank},
        {"a volume name over 30 characters", longLabel, blank},
        {"no room for S on a full template", startup, full.GetImageContent()},
        {"a template that is no volume", NewDiskOptions{}, std::vector<uint8_t>(901120, 0)},
        {"an empty template", NewDiskOptions{}, {}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> untouched = {42};
        error.clear();
        EXPECT_FALSE(NewDiskBuilder::Build(c.templateBytes, c.options, untouched, error)) << c.what;
        EXPECT_EQ(untouched, std::vector<uint8_t>{42}) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(NewDiskBuilder, FormatImageRelabelsOrGivesTheTemplateAsItIs)
{
    const std::vector<uint8_t> blank = Blank("Blank DD FFS.adf");
    std::string error;
    std::string warning;
    EXPECT_EQ(NewDiskBuilder::FormatImage(blank, "t.adf", "", error, warning), blank);
    const std::vector<uint8_t> garbage(5000, 0xAA);
    EXPECT_EQ(NewDiskBuilder::FormatImage(garbage, "g.adf", "", error, warning), garbage);
    EXPECT_TRUE(NewDiskBuilder::FormatImage(garbage, "g.adf", "Label", error, warning).empty());
    EXPECT_EQ(error, "Could not read the 'g.adf' template.");
    const std::vector<uint8_t> labelled = NewDiskBuilder::FormatImage(blank, "t.adf", "Floppy", error, warning);
    AdfHandler handler;
    ASSERT_TRUE(handler.Mount(labelled));
    EXPECT_EQ(handler.GetDiskInfo().volumeName, "Floppy");
    error.clear();
    EXPECT_EQ(NewDiskBuilder::FormatImage(blank, "t.adf", "bad:label", error, warning), blank);
    EXPECT_EQ(warning, "Could not label the format image 'bad:label'; writing it unlabelled.");
}

}  // namespace
}  // namespace vsl::test
