#pragma once
// A folder of this process alone (mode 0700) under the system temporary folder, for files handed to
// child programs. Created on first use, removed with its contents when the process exits. Its name
// says which run made it ("vsl-import-<process id>-<process start time>-<random>"), so that a run
// that was killed before it could remove its folder is known by the next one, which removes it.
//
// Threading: any thread; creation is serialised and names never repeat within the process.

#include <filesystem>
#include <optional>
#include <string>

namespace vsl::core {

class PrivateTempDir {
public:
    PrivateTempDir() = delete;

    // The folder, or no value when it cannot be created (the reason goes to `error`).
    static std::optional<std::filesystem::path> Folder(std::string& error);

    // A fresh path "<stem>-<n><extension>" inside the folder that no file has used yet.
    static std::optional<std::filesystem::path> UniquePath(const std::string& stem, const std::string& extension,
                                                           std::string& error);

    // Removes, with their contents, the folders under `base` (the system temporary folder when
    // empty) that runs of this program made and left behind: named as above, a real folder (not a
    // link) of this user, and the run is over (no process of that id, or one started at another
    // time). Folders of running programs, of other users and anything else are left alone. The
    // number removed.
    static int RemoveFoldersOfEndedRuns(const std::filesystem::path& base = {});

    // Creates `path` exclusively (never following or reusing an existing entry), mode 0600, and
    // writes `size` bytes. False with a sentence in `error` on any failure.
    static bool WriteExclusive(const std::filesystem::path& path, const void* data, size_t size, std::string& error);
};

}  // namespace vsl::core
