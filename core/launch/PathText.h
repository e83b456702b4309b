#pragma once
// Host paths as UTF-8 text and back, as the launch files write them.

#include <filesystem>
#include <string>

namespace vsl::core::pathtext {

// The path's own form as UTF-8 (messages, labels).
inline std::string Utf8(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// Components joined by "/", UTF-8 (stored paths, generated lines).
inline std::string GenericUtf8(const std::filesystem::path& path)
{
    const std::u8string text = path.generic_u8string();
    return std::string(text.begin(), text.end());
}

inline std::filesystem::path FromUtf8(const std::string& text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// The extension (".ISO" gives ".iso"), ASCII letters lowered.
inline std::string LowerExtension(const std::filesystem::path& path)
{
    std::string extension = Utf8(path.extension());
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return extension;
}

}  // namespace vsl::core::pathtext
