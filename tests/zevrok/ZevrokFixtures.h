#pragma once
// What the tracker tests share: a private folder, files in and out, and the Python fixtures
// (zevrok_fixtures.py, the test kit's check.py) run into that folder.

#include "tests/amigacore/CommandOutput.h"
#include "tests/settings/TempFolder.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vsl::testing {

inline std::vector<uint8_t> FileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs a Python fixture script of the tracker tests; empty when it ran, else what it printed.
inline std::string RunFixture(const std::string& script, const std::string& args)
{
    const std::string out = CommandOutput("python3 " + std::string(VSL_ZEVROK_TEST_DIR) + "/" + script + " " + args +
                                          " 2>&1 && echo FIXTURE-OK");
    return out.find("FIXTURE-OK") != std::string::npos ? std::string() : out;
}

inline nlohmann::json JsonFile(const std::filesystem::path& path)
{
    std::ifstream in(path);
    return nlohmann::json::parse(in, nullptr, false);
}

}  // namespace vsl::testing
