#pragma once
// A new OFS floppy made by our own library that AROS boots: the standard boot block (it finds
// dos.library's resident and returns its entry) and S/startup-sequence.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace vsl::test {

// `imageBytes` is 901120 for a DD disk or 1802240 for an HD disk.
std::vector<uint8_t> BootableDisk(const std::string& startupSequence, size_t imageBytes = 901120);

}  // namespace vsl::test
