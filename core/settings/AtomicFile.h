#pragma once
// Whole-file reads and crash-safe whole-file writes for the profile files.
//
// A write goes to a fresh temporary file beside the target (so the rename stays on one file system),
// is flushed to disk, and is renamed over the target: a crash or a full disk leaves either the old
// file or the new one, never a truncated mix. The temporary file is created with the final mode from
// the start, so a secret inside is never readable by others, not even for a moment.

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vsl::core {

enum class FileReadStatus { Ok, Missing, Unreadable, TooLarge };

struct FileReadResult {
    FileReadStatus status = FileReadStatus::Missing;
    std::string bytes;
};

// Missing: no file, or a folder or other non-file in its place. Unreadable: it could not be opened or
// read. TooLarge: more than maxBytes (bytes stays empty).
FileReadResult ReadWholeFile(const std::filesystem::path& path, size_t maxBytes);

// Replaces path with bytes through a temporary file and a rename; the result has the given mode.
// On failure the old file is untouched, no temporary file is left, and error holds a sentence.
bool WriteFileAtomically(const std::filesystem::path& path, std::string_view bytes, mode_t mode, std::string& error);

// Keeps a copy of a file that could not be read as path + ".bad" (replacing an older copy), with the
// private mode 0600 since the file may hold secrets. A failure to copy is not reported.
void KeepBadCopy(const std::filesystem::path& path);

}  // namespace vsl::core
