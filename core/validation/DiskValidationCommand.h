#pragma once
// The validate command on a document's image: runs the validator, adds what the boot-block database
// knows of the disk's boot block as findings of their own, and logs a one-line summary. The caller
// shows the result (the validation window) or the refusal (the error dialog).

#include "core/bootblock/BootBlockInfo.h"
#include "core/disk/AdfHandler.h"
#include "core/validation/ValidationResult.h"

#include <string>

namespace vsl::core {

class DiskValidationCommand {
public:
    // False with error "No disk is currently loaded." when handler is null or not mounted; nothing is
    // validated then.
    static bool Run(const AdfHandler* handler, const BootBlockInfo& bootBlock, ValidationResult& result,
                    std::string& error);

    // Appends the identification of an identified boot block (nothing for an unidentified one): name
    // and class as errors for a known virus, as notes otherwise; Kickstart, notes, bootable and CRC as
    // notes.
    static void AddBootBlockFindings(ValidationResult& result, const BootBlockInfo& bootBlock);

    // "Disk validation complete: ..." as the command logs it.
    static std::string SummaryLine(const ValidationResult& result);
};

}  // namespace vsl::core
