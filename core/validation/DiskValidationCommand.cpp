/*
 * Runs the validator on a mounted disk and merges the boot-block database's identification into
 * the same result. The order matters: Validate replaces the result as a whole, so the boot-block
 * findings are added after it, and the summary is made last so that its counts include them.
 */
#include "core/validation/DiskValidationCommand.h"

#include "app/services/Logger.h"
#include "core/validation/DiskValidator.h"

#include <fmt/format.h>

#include <algorithm>

namespace vsl::core {

// A refusal leaves result as the caller passed it, and a successful run leaves error alone; the
// return value tells which of the two to read.
bool DiskValidationCommand::Run(const AdfHandler* handler, const BootBlockInfo& bootBlock, ValidationResult& result,
                                std::string& error)
{
    if (!handler || !handler->IsMounted()) {
        error = "No disk is currently loaded.";
        return false;
    }
    Logger::Log(LogLevel::Info, "Validating disk filesystem...");
    result = DiskValidator::Validate(*handler);
    AddBootBlockFindings(result, bootBlock);
    Logger::LogMessage(LogLevel::Info, SummaryLine(result));
    return true;
}

void DiskValidationCommand::AddBootBlockFindings(ValidationResult& result, const BootBlockInfo& bootBlock)
{
    if (!bootBlock.identified) return;
    // The database's findings are the verdict on a boot block it knows: the boot-block stage's own
    // word that block 0 holds no code would stand beside them as a second one.
    const auto noCode = std::find_if(result.issues.begin(), result.issues.end(), [](const ValidationIssue& issue) {
        // Matches the exact message that DiskValidator::ValidateBootBlock writes, so the two texts
        // must change together. The finding for an entirely empty boot block has another text and
        // stays.
        return issue.category == ValidationCategory::BootBlock && issue.message == "Boot block has no boot code";
    });
    if (noCode != result.issues.end()) {
        result.issues.erase(noCode);
        // The erased finding had severity Ok and was counted as passed. Erasing goes round
        // AddIssue, so its count is taken back by hand.
        --result.passedCount;
    }
    // Governs the name and class lines alone; the other lines stay Info even for a virus.
    const ValidationSeverity named = bootBlock.isVirus ? ValidationSeverity::Error : ValidationSeverity::Info;
    // Going through AddIssue keeps the counters in step with the list. The findings belong to
    // block 0 and are not repairable.
    auto add = [&result](ValidationSeverity severity, const std::string& message) {
        DiskValidator::AddIssue(result, severity, ValidationCategory::BootBlock, 0, message, "", false);
    };
    add(named, fmt::format("Bootblock Name: {}", bootBlock.name));
    add(named, fmt::format("Bootblock Class: {} ({})", bootBlock.className, bootBlock.classCode));
    if (!bootBlock.kickstart.empty())
        add(ValidationSeverity::Info, fmt::format("Bootblock Kickstart: {}", bootBlock.kickstart));
    if (!bootBlock.notes.empty()) add(ValidationSeverity::Info, fmt::format("Bootblock Notes: {}", bootBlock.notes));
    add(ValidationSeverity::Info, fmt::format("Bootblock Bootable: {}", bootBlock.bootable ? "Yes" : "No"));
    if (!bootBlock.crc32.empty()) add(ValidationSeverity::Info, fmt::format("Bootblock CRC32: {}", bootBlock.crc32));
}

std::string DiskValidationCommand::SummaryLine(const ValidationResult& result)
{
    // Info findings alone do not open the counted form: 0 errors, 0 warnings and 4 notes still
    // give "No issues found."
    if (result.errorCount > 0 || result.warningCount > 0)
        return fmt::format("Disk validation complete: {} errors, {} warnings, {} info", result.errorCount,
                           result.warningCount, result.infoCount);
    return "Disk validation complete: No issues found.";
}

}  // namespace vsl::core
