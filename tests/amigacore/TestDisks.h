#pragma once
// Floppy images the core tests boot: new OFS volumes made by our own file-system library, given the
// standard boot block (the one a format writes on an Amiga: it finds dos.library and starts it).

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vsl::testing {

struct DiskFile {
    std::string path;  // "name" in the root or "Dir/name" one folder deep
    std::vector<uint8_t> bytes;
};

// The image of a bootable DD floppy named "Vislanto" holding the files; empty with `error` filled
// when our library refuses a step.
std::vector<uint8_t> MakeBootableImage(const std::vector<DiskFile>& files, std::string& error);

// Writes an image to a file; false when it cannot.
bool WriteImage(const std::string& path, const std::vector<uint8_t>& image);

std::vector<uint8_t> Bytes(const std::string& text);

}  // namespace vsl::testing
