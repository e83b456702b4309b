#pragma once
// Small editors for damaging copies of floppy images in the validation tests.

#include "core/disk/AdfHandler.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::test {

uint32_t GetLong(const std::vector<uint8_t>& image, uint32_t block, uint32_t offset);
// Marks a block used (free = false) or free in the floppy's first bitmap page and fixes its checksum.
void SetBitmapFree(std::vector<uint8_t>& image, uint32_t bitmapBlock, uint32_t block, bool free);
// The header block of the first entry of the tree (depth first) with the name, 0 when none.
uint32_t FindHeader(const core::FileNode& node, const std::string& name);

}  // namespace vsl::test
