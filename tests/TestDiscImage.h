#pragma once
// The smallest discs the CD drive takes, for tests that choose discs without reading their files:
// an ISO 9660 volume of 18 sectors (the primary volume descriptor, named, and the set terminator),
// and the same as a cue sheet with its 2048-byte track file. Tests that read a disc's files make
// theirs with genisoimage instead.

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace vsl::test {

inline std::string TestIsoBytes(const std::string& volume = "TESTCD")
{
    constexpr uint32_t kSectors = 18;
    std::string bytes(size_t{kSectors} * 2048, '\0');
    const auto descriptor = [&](uint32_t sector, char type) {
        const size_t at = size_t{sector} * 2048;
        bytes[at] = type;
        bytes.replace(at + 1, 5, "CD001");
        bytes[at + 6] = '\x01';
        return at;
    };
    const size_t primary = descriptor(16, '\x01');
    std::string name = volume.substr(0, 32);
    name.resize(32, ' ');
    bytes.replace(primary + 40, 32, name);
    for (int i = 0; i < 4; ++i) {
        bytes[primary + 80 + static_cast<size_t>(i)] = static_cast<char>((kSectors >> (8 * i)) & 0xFF);
        bytes[primary + 87 - static_cast<size_t>(i)] = static_cast<char>((kSectors >> (8 * i)) & 0xFF);
    }
    descriptor(17, '\xFF');
    return bytes;
}

inline void WriteTestIso(const std::filesystem::path& path, const std::string& volume = "TESTCD")
{
    std::ofstream(path, std::ios::binary | std::ios::trunc) << TestIsoBytes(volume);
}

// A cue sheet and its track file (named after the sheet, ".bin") beside it.
inline void WriteTestCue(const std::filesystem::path& sheet, const std::string& volume = "TESTCD")
{
    std::filesystem::path bin = sheet;
    bin.replace_extension(".bin");
    std::ofstream(bin, std::ios::binary | std::ios::trunc) << TestIsoBytes(volume);
    std::ofstream(sheet, std::ios::binary | std::ios::trunc)
        << "FILE \"" << bin.filename().string() << "\" BINARY\n  TRACK 01 MODE1/2048\n    INDEX 01 00:00:00\n";
}

}  // namespace vsl::test
