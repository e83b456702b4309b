#pragma once
// The boot block AmigaDOS's install command writes: the "DOS" mark with the volume's flavour byte, the
// checksum, the root block number and the short code that finds dos.library's resident and hands its
// init address to the ROM. A disk with it boots into AmigaDOS (and its S/startup-sequence).

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::core {

// Writes the standard boot block over blocks 0 and 1 of a formatted floppy image (double or high
// density), keeping the flavour byte (OFS/FFS, international, cache) the format left. Refuses an image
// of another size, or one whose block 0 does not start with "DOS", leaving it untouched.
bool InstallStandardBootBlock(std::vector<uint8_t>& image, std::string& error);

}  // namespace vsl::core
