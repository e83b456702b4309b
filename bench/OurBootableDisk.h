#pragma once
// The benchmarks' own bootable floppy: a blank DD floppy formatted as FFS, named "Vislanto", with
// the standard boot block, so that AROS boots from it into its shell.

#include "core/bootblock/StandardBootBlock.h"
#include "core/disk/AdfHandler.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::bench {

// The image's bytes; empty, with the reason in error, when it could not be made.
inline std::vector<uint8_t> OurBootableDisk(std::string& error)
{
    vsl::core::AdfHandler handler;
    bool made = handler.Mount(std::vector<uint8_t>(901120, 0));
    handler.SetWriteProtected(false);
    made = made && handler.Format("Vislanto", true);
    std::vector<uint8_t> image = made ? handler.GetImageContent() : std::vector<uint8_t>();
    if (!made || !vsl::core::InstallStandardBootBlock(image, error)) return {};
    return image;
}

}  // namespace vsl::bench
