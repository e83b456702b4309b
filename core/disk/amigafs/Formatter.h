#pragma once
// Writes a new, empty AmigaDOS file system over one volume of a device: the boot block, the root
// block and a bitmap in which only the root and the bitmap pages are in use.

#include "core/disk/amigafs/Device.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace vsl::core::amigafs {

class Formatter {
public:
    // dosType: 0 OFS, 1 FFS, 2 OFS international, 3 FFS international, 4 and 5 the same with a
    // directory cache (the root then gets an empty cache block). The volume name is cut to 30 bytes; ':' and '/' are
    // refused. On failure `error` holds a sentence and nothing (or only part of the blocks) was written.
    static bool FormatVolume(Device& device, const VolumeSpan& span, std::string_view name, uint8_t dosType,
                             std::time_t now, std::string& error);

    // Formats a floppy device (its one volume) and remounts the device.
    static bool FormatFloppy(Device& device, std::string_view name, uint8_t dosType, std::time_t now,
                             std::string& error);
};

}  // namespace vsl::core::amigafs
