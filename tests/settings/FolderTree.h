#pragma once
// A folder's whole state as a test compares it before and after a refused write: every entry under
// it by path, a file as its bytes, a link as its target (not followed), a folder as "<folder>".

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace vsl::testing {

inline std::map<std::string, std::string> FolderTree(const std::filesystem::path& root)
{
    namespace fs = std::filesystem;
    std::map<std::string, std::string> tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const fs::path& path = it->path();
        if (fs::is_symlink(fs::symlink_status(path))) {
            tree[path.string()] = "-> " + fs::read_symlink(path).string();
            it.disable_recursion_pending();
        } else if (fs::is_directory(path)) {
            tree[path.string()] = "<folder>";
        } else {
            std::ifstream in(path, std::ios::binary);
            tree[path.string()] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    return tree;
}

}  // namespace vsl::testing
