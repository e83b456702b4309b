#pragma once
// Volumes for the tests that change them: fresh floppies of every DOS type, hard links made the way
// AmigaDOS makes them, and full disks.

#include "core/disk/AdfHandler.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vsl::test {

// A writable, freshly formatted double-density floppy of the DOS type (0 to 5).
core::AdfHandler Fresh(uint8_t dosType);

// Writes a raw block through the handler, its checksum made right unless told otherwise.
void PutBlock(core::AdfHandler& handler, uint32_t block, std::vector<uint8_t> data, bool checksum = true);

// A hard link to `target` named `name` in directory block `dir`; its header block.
uint32_t MakeHardLink(core::AdfHandler& handler, uint32_t dir, const std::string& name, uint32_t target);

// Uses up every free block without linking them anywhere, as a full disk would be.
void UseAllFreeBlocks(core::AdfHandler& handler);

// The largest file size that needs at most `blocks` blocks on the mounted volume.
size_t SizeForBlocks(const core::AdfHandler& handler, uint32_t blocks);

}  // namespace vsl::test
