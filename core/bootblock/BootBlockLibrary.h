#pragma once
// The user's boot-block library: one 1024-byte ".bin" file per boot block (block 0 then block 1),
// named after the boot block's display name, in the boot-block folder "bootblocks" (under the working
// folder, or beside it when only that one exists). The same folder holds "brainfile.json".
//
// Every display name is turned into a safe file name (SanitizeName) before a file is addressed, so no
// name can reach outside the folder. Saves go through a temporary file and a rename.
//
// Threading: UI thread only.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vsl::core {

struct BootBlockEntry {
    std::string name;  // the file's name without its extension, UTF-8
    std::string path;  // the file's full path, UTF-8
};

class BootBlockLibrary {
public:
    // Chooses the folder from the process's working folder and lists it; always true.
    bool Load();
    bool Load(const std::filesystem::path& workingFolder);
    void Refresh();
    // The folder, created first (with its parents) when missing.
    std::filesystem::path EnsureDir();
    const std::filesystem::path& Folder() const { return folder; }

    // Control characters dropped, " * / : < > ? \ | replaced by '_', leading and trailing full stops
    // and spaces removed; "bootblock" when nothing is left.
    static std::string SanitizeName(const std::string& name);

    // Every byte of the named boot block's file; empty when it cannot be opened.
    std::vector<uint8_t> Read(const std::string& name) const;
    // Writes the first 512 bytes of each block (zero-padded) as one 1024-byte file, replacing a file
    // of the same name. error gets a sentence on failure.
    bool Save(const std::string& name, const std::vector<uint8_t>& block0, const std::vector<uint8_t>& block1,
              std::string& error);
    bool Save(const std::string& name, const std::vector<uint8_t>& block0, const std::vector<uint8_t>& block1);
    // True when the file moved, or when both names give the same file. Never replaces a file.
    bool Rename(const std::string& oldName, const std::string& newName);
    bool Delete(const std::string& name);

    std::filesystem::path FileOf(const std::string& name) const;

    std::vector<BootBlockEntry> entries;  // sorted by name, byte order

private:
    std::filesystem::path folder;
};

}  // namespace vsl::core
