#pragma once
// A folder of this process alone (mode 0700) under the system temporary folder, for files handed to
// child programs. Created on first use, removed with its contents when the process exits.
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

    // Creates `path` exclusively (never following or reusing an existing entry), mode 0600, and
    // writes `size` bytes. False with a sentence in `error` on any failure.
    static bool WriteExclusive(const std::filesystem::path& path, const void* data, size_t size, std::string& error);
};

}  // namespace vsl::core
