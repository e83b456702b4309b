#pragma once
// A whole file as text, for tests that check what a store wrote.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace vsl::test {

inline std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace vsl::test
