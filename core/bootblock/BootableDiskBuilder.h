#pragma once
// Wraps one Amiga program into a bootable floppy whose S/startup-sequence runs it: the program is
// stored in the root under an AmigaDOS-safe name, and the startup-sequence holds that name in double
// quotes. The floppy is the run template "assets/run.adf" (looked up in the working folder and one and
// two folders above), or, without one, a blank OFS floppy "InstantRun" with the standard boot block.
//
// Stateless; any thread (only its own scratch handler is touched).

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::core {

class BootableDiskBuilder {
public:
    // The AmigaDOS name the program is stored under: the last component of `name`, control bytes,
    // '"', '/', ':' and '\' replaced by '-', at most 30 characters (a short extension kept), "Program"
    // when nothing is left.
    static std::string ProgramName(const std::string& name);
    // The image; empty on failure (each failure is logged).
    static std::vector<uint8_t> Create(const std::vector<uint8_t>& executable, const std::string& name);
    // The same with the template candidates given (tests; an empty list means the blank disk).
    static std::vector<uint8_t> Create(const std::vector<uint8_t>& executable, const std::string& name,
                                       const std::vector<std::string>& templatePaths);
    // A floppy image whose blocks 0 and 1 are the given ones (up to 512 bytes each; an empty block
    // leaves the template's), over "images/bootblock_template.adf" when it holds at least a whole
    // floppy, else over zeros.
    static std::vector<uint8_t> BootBlockImage(const std::vector<uint8_t>& block0, const std::vector<uint8_t>& block1);
    static std::vector<uint8_t> BootBlockImage(const std::vector<uint8_t>& block0, const std::vector<uint8_t>& block1,
                                               const std::vector<std::string>& templatePaths);

    static constexpr size_t kFloppyBytes = 901120;
};

}  // namespace vsl::core
