/*
 * Checks what DiskValidationCommand::Run leaves behind in three places: the ValidationResult, the
 * error string and the log text held by test::LogCapture. A disk image is mounted first, then Run
 * gets the handler together with a BootBlockInfo, which is either default-built (an unknown boot
 * block), filled in by hand, or found by BrainFile. The tests then compare the issue list, its
 * counters and the summary line in the log, which have to tell the same story.
 */
#include "core/validation/DiskValidationCommand.h"
#include "core/bootblock/BrainFile.h"
#include "tests/disk/TestImages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace vsl::core {
namespace {

TEST(DiskValidationCommand, RefusesWithoutAMountedDisk)
{
    // Both refused calls share this one result, so the empty list checked at the end covers the
    // null handler as well as the unmounted one.
    ValidationResult result;
    std::string error;
    test::LogCapture log;
    EXPECT_FALSE(DiskValidationCommand::Run(nullptr, {}, result, error));
    EXPECT_EQ(error, "No disk is currently loaded.");
    AdfHandler empty;
    EXPECT_FALSE(DiskValidationCommand::Run(&empty, {}, result, error));
    // The refusal has to come before the start message is logged; otherwise the log would announce
    // a validation that never ran.
    EXPECT_FALSE(log.Contains("Validating disk filesystem..."));
    EXPECT_TRUE(result.issues.empty());
}

TEST(DiskValidationCommand, CleanDiskWithAnUnknownBootBlock)
{
    AdfHandler handler;
    ASSERT_TRUE(handler.Mount(test::ReadFileBytes(test::AdfDir() / "testofs.adf")));
    ValidationResult result;
    std::string error;
    test::LogCapture log;
    ASSERT_TRUE(DiskValidationCommand::Run(&handler, {}, result, error));
    EXPECT_TRUE(log.Contains("Validating disk filesystem..."));
    EXPECT_TRUE(log.Contains("Disk validation complete: No issues found."));
    // rfind with position 0 matches at the start of the message and nowhere else. "Bootblock" in
    // one word is the prefix of the database lines, so a stage line such as "Boot block has no
    // boot code" does not trip this check.
    for (const auto& issue : result.issues) EXPECT_EQ(issue.message.rfind("Bootblock", 0), std::string::npos);
}

TEST(DiskValidationCommand, KnownBootBlockAddsNotesAndAVirusAddsErrors)
{
    AdfHandler handler;
    ASSERT_TRUE(handler.Mount(test::ReadFileBytes(test::AdfDir() / "testofs.adf")));
    BootBlockInfo info;
    info.identified = true;
    info.name = "Known";
    info.classCode = "s";
    info.className = "Standard";
    info.kickstart = "1.3";
    info.notes = "n";
    info.crc32 = "0000ABCD";
    ValidationResult result;
    std::string error;
    {
        test::LogCapture log;
        ASSERT_TRUE(DiskValidationCommand::Run(&handler, info, result, error));
        EXPECT_TRUE(log.Contains("Disk validation complete: No issues found."));
    }
    std::vector<std::string> tail;
    // The database lines follow the findings about the disk itself, so the last six entries are
    // the ones to look at.
    for (size_t i = result.issues.size() - 6; i < result.issues.size(); ++i) {
        tail.push_back(result.issues[i].message);
        EXPECT_EQ(result.issues[i].severity, ValidationSeverity::Info);
        EXPECT_EQ(result.issues[i].category, ValidationCategory::BootBlock);
        EXPECT_EQ(result.issues[i].block, 0u);
        EXPECT_TRUE(result.issues[i].details.empty());
    }
    EXPECT_EQ(tail, (std::vector<std::string>{"Bootblock Name: Known", "Bootblock Class: Standard (s)",
                                              "Bootblock Kickstart: 1.3", "Bootblock Notes: n",
                                              "Bootblock Bootable: No", "Bootblock CRC32: 0000ABCD"}));
    // The six entries above are Info already, so this total also says that the rest of the
    // validation adds no Info finding for this image.
    EXPECT_EQ(result.infoCount, 6);

    info.isVirus = true;
    info.classCode = "v";
    info.className = "Virus";
    // With these three strings empty their lines disappear. Name, class and bootable remain, which
    // gives the 2 errors and 1 info expected below. The same result object is passed again, and 1
    // info instead of 7 shows that Run does not add to the earlier counts.
    info.kickstart.clear();
    info.notes.clear();
    info.crc32.clear();
    info.bootable = true;
    test::LogCapture log;
    ASSERT_TRUE(DiskValidationCommand::Run(&handler, info, result, error));
    EXPECT_EQ(result.errorCount, 2);
    EXPECT_EQ(result.issues.back().message, "Bootblock Bootable: Yes");
    EXPECT_EQ(result.issues[result.issues.size() - 2].severity, ValidationSeverity::Error);
    EXPECT_TRUE(log.Contains("Disk validation complete: 2 errors, 0 warnings, 1 info"));
}

// The test floppy's boot block holds no code, and the shipped database knows it by name: the
// database's findings are then the one verdict on the boot block, and the stage's own "no boot
// code" line, given for a boot block nobody knows, is left out.
TEST(DiskValidationCommand, ABootBlockTheDatabaseKnowsGetsOneVerdict)
{
    AdfHandler handler;
    ASSERT_TRUE(handler.Mount(test::ReadFileBytes(test::AdfDir() / "testofs.adf")));
    BrainFile brain;
    ASSERT_TRUE(brain.LoadDatabase((std::filesystem::path(VSL_SOURCE_DIR) / "bootblocks" / "brainfile.json").string()));
    // Blocks 0 and 1 together are the 1024-byte boot block, and identification needs both.
    const BootBlockInfo known = brain.IdentifyBootBlock(handler.ReadBlock(0), handler.ReadBlock(1));
    ASSERT_TRUE(known.identified);
    // The check for "Bootblock Bootable: No" further down depends on this.
    ASSERT_FALSE(known.bootable);
    const auto messages = [](const ValidationResult& result) {
        std::vector<std::string> lines;
        for (const auto& issue : result.issues) {
            if (issue.category == ValidationCategory::BootBlock) lines.push_back(issue.message);
        }
        return lines;
    };
    for (const bool identified : {false, true}) {
        SCOPED_TRACE(identified ? "known" : "unknown");
        ValidationResult result;
        std::string error;
        test::LogCapture log;
        ASSERT_TRUE(DiskValidationCommand::Run(&handler, identified ? known : BootBlockInfo{}, result, error));
        const std::vector<std::string> lines = messages(result);
        const bool noCode = std::find(lines.begin(), lines.end(), "Boot block has no boot code") != lines.end();
        EXPECT_EQ(noCode, !identified) << ::testing::PrintToString(lines);
        const bool named = std::find(lines.begin(), lines.end(), "Bootblock Name: " + known.name) != lines.end();
        EXPECT_EQ(named, identified) << ::testing::PrintToString(lines);
        if (identified) {
            EXPECT_NE(std::find(lines.begin(), lines.end(), "Bootblock Bootable: No"), lines.end());
        }
        // The count is taken again from the list, so a finding that is left out of the issues may
        // not stay behind in passedCount.
        const int passed =
            static_cast<int>(std::count_if(result.issues.begin(), result.issues.end(),
                                           [](const auto& i) { return i.severity == ValidationSeverity::Ok; }));
        EXPECT_EQ(result.passedCount, passed);
    }
}

}  // namespace
}  // namespace vsl::core
