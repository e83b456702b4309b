#pragma once
// Checks the AmigaDOS structures of a mounted image in four stages (boot block, root block, bitmap,
// file structure) and reports every finding. It only reads: nothing is written or repaired, and no
// failure escapes as an exception; an unreadable block or an impossible pointer becomes a finding.
//
// Besides the classic checks it knows the structures AmigaDOS keeps outside the file tree (bitmap
// pages listed by bitmap extension blocks, FFS directory-cache blocks), so they are not taken for
// orphans; it finds entries hashed into the wrong directory slot and blocks a live file uses that the
// bitmap marks free.
//
// Stateless; runs to completion on the calling thread. The image must not change during a run.

#include "core/disk/AdfHandler.h"
#include "core/validation/ValidationResult.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::core {

class DiskValidator {
public:
    static ValidationResult Validate(const AdfHandler& handler);

    static void ValidateBootBlock(const AdfHandler& handler, ValidationResult& result);
    static void ValidateRootBlock(const AdfHandler& handler, ValidationResult& result);
    static void ValidateBitmap(const AdfHandler& handler, ValidationResult& result);
    static void ValidateFileStructure(const AdfHandler& handler, ValidationResult& result);

    static void AddIssue(ValidationResult& result, ValidationSeverity severity, ValidationCategory category,
                         uint32_t block, const std::string& message, const std::string& details, bool repairable);

    // Big-endian longs; 0 when fewer than 4 bytes remain at the offset.
    static uint32_t ReadU32(const std::vector<uint8_t>& data, uint64_t offset);
    static int32_t ReadS32(const std::vector<uint8_t>& data, uint64_t offset);

    static std::string GetSeverityName(ValidationSeverity severity);
    static std::string GetCategoryName(ValidationCategory category);
};

}  // namespace vsl::core
