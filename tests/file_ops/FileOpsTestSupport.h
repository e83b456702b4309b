#pragma once
// Helpers of the file-operation tests: writable volumes made by our own formatter or copied from the
// shared images, a volume's image checked with the independent checker and unadf, host trees.

#include "core/disk/AdfHandler.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vsl::test {

// A writable handler over a blank floppy (hd: 3,520 blocks) of our own formatter.
void MountBlank(core::AdfHandler& handler, bool hd, bool ofs, const std::string& label = "Test");
// A writable handler over a copy of a shared test image.
void MountShared(core::AdfHandler& handler, const std::string& name);
// The checker's findings for the handler's whole image (none expected for a sound volume).
std::vector<std::string> CheckFindings(const core::AdfHandler& handler);
// `unadf -r -l` of the handler's image written to a temporary file, entry lines sorted.
std::vector<std::string> UnadfListing(const core::AdfHandler& handler);
// Adds files (one data block on OFS: 2 blocks each) and empty files (1 block) to the root until
// exactly `free` blocks are free. False when the volume already has fewer.
bool FillUntilFree(core::AdfHandler& handler, uint32_t free);
// Writes a file, creating its folders.
void WriteHostFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
// Bytes that differ from file to file.
std::vector<uint8_t> PatternBytes(size_t size, uint32_t seed);
// Zeroes a file header's data-block table, so the file's bytes can no longer be read.
void BreakFileData(core::AdfHandler& handler, uint32_t headerBlock);

}  // namespace vsl::test
