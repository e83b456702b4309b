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

// The standard boot block (blocks 0 and 1, 1024 bytes) for a disk whose block 0 is block0, keeping its
// "DOS" mark and flavour byte, naming rootBlock, with a valid checksum. Empty when block0 does not
// start with "DOS" (the disk is not formatted for AmigaDOS).
std::vector<uint8_t> StandardBootBlockFor(const std::vector<uint8_t>& block0, uint32_t rootBlock);

// The name the New Disk choices give the standard boot block.
inline constexpr const char* kStandardBootBlockName = "Standard AmigaDOS boot block (bootable)";

}  // namespace vsl::core
