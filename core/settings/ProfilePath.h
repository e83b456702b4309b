#pragma once
// Where the profile files (settings, workspaces, table layouts, saved states) live.
//
// The profile folder is process-wide: start-up sets it once from "--profile DIR" before any profile
// file is located; an empty folder means the working folder, which start-up makes the program's own.
// Setting and reading are thread-safe, but the folder is meant to be set before anything reads it.

#include <filesystem>

namespace vsl::core {

void SetProfileFolder(const std::filesystem::path& folder);
std::filesystem::path GetProfileFolder();

// The profile folder joined with name (an absolute name replaces the folder, as operator/ does);
// the bare name when no folder is set. Nothing is created or checked.
std::filesystem::path ProfilePath(const std::filesystem::path& name);

}  // namespace vsl::core
