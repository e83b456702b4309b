#pragma once
// The findings of one validation run: passed checks as well as notes, warnings and errors, each with a
// category, the block it concerns (0 for none), a title, an explanation and a repair hint.

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::core {

enum class ValidationSeverity : int32_t { Ok = 0, Info = 1, Warning = 2, Error = 3 };

enum class ValidationCategory : int32_t {
    BootBlock = 0,
    RootBlock = 1,
    Bitmap = 2,
    FileHeader = 3,
    DataBlock = 4,
    DirectoryHash = 5,
    BlockChain = 6,
    OrphanedBlock = 7,
    CrossLinkedBlock = 8,
};

struct ValidationIssue {
    ValidationSeverity severity = ValidationSeverity::Ok;
    ValidationCategory category = ValidationCategory::BootBlock;
    uint32_t block = 0;
    std::string message;
    std::string details;
    bool repairable = false;  // a hint for the user; nothing repairs
};

struct ValidationResult {
    bool validated = false;  // every stage ran on a mounted image
    int32_t passedCount = 0;
    int32_t infoCount = 0;
    int32_t warningCount = 0;
    int32_t errorCount = 0;
    std::vector<ValidationIssue> issues;  // in the order they were found
};

}  // namespace vsl::core
