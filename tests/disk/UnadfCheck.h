#pragma once
// Checks a mounted volume against Debian's unadf: the listing of `unadf -r -l` (files and directories;
// unadf does not list links) and every file's bytes through `unadf -p`.

#include "core/disk/AdfHandler.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace vsl::test {

// The entry lines (those with a date column) of an unadf run, sorted.
std::vector<std::string> UnadfEntryLines(const std::vector<std::string>& args);

// Our file tree in the form of those lines, sorted.
std::vector<std::string> TreeInUnadfForm(const core::AdfHandler& handler);

// `image` is a file holding exactly the mounted volume (a floppy image or a partition cut out).
void CompareWithUnadf(core::AdfHandler& handler, const std::filesystem::path& image, size_t* fileCount = nullptr);

}  // namespace vsl::test
