#pragma once
// Test discs for the CD drive, made in the test by genisoimage (an independent tool) from a tree of
// files written here, and the lines the guest program cdlist (disk_programs/cdlist.c) must print for
// such a disc, worked out on the host from the tree's own files: every drawer ("cd list: dir
// <path>/"), every file with its size and the CRC-32 of its bytes ("cd list: file <path> <bytes>
// <crc>", 8 upper-case hex digits). A .cue/.bin of the same disc holds the ISO's sectors as raw 2352-byte MODE1 sectors (sync,
// header, data and EDC) followed by an audio track, as a disc ripped from a drive is.

#include "tests/amigacore/CommandOutput.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace vsl::testing {

inline uint32_t Crc32(const std::string& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : bytes) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = (crc & 1) ? 0xEDB88320u ^ (crc >> 1) : crc >> 1;
    }
    return crc ^ 0xFFFFFFFFu;
}

// A disc's files: relative path to contents (drawers are implied by the paths).
using DiscTree = std::map<std::string, std::string>;

// The bytes of a file of `size` bytes that differ from file to file (`seed`).
inline std::string PatternBytes(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    uint32_t x = 0x12345678u ^ (seed * 0x9E3779B9u);
    for (size_t i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        bytes[i] = static_cast<char>(x >> 24);
    }
    return bytes;
}

inline bool WriteTree(const std::filesystem::path& root, const DiscTree& tree)
{
    for (const auto& [path, bytes] : tree) {
        const std::filesystem::path file = root / path;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out << bytes;
        if (!out) return false;
    }
    return true;
}

// The lines cdlist prints for the tree, sorted.
inline std::vector<std::string> ExpectedListing(const DiscTree& tree)
{
    std::vector<std::string> lines;
    std::vector<std::string> drawers;
    for (const auto& [path, bytes] : tree) {
        for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
            drawers.push_back(path.substr(0, slash));
        char crc[16];
        std::snprintf(crc, sizeof crc, "%08X", Crc32(bytes));  // as AROS prints %lx
        lines.push_back("cd list: file " + path + " " + std::to_string(bytes.size()) + " " + crc);
    }
    std::sort(drawers.begin(), drawers.end());
    drawers.erase(std::unique(drawers.begin(), drawers.end()), drawers.end());
    for (const std::string& drawer : drawers) lines.push_back("cd list: dir " + drawer + "/");
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The "dir" and "file" lines of cdlist's output (the first disc's, up to "cd list: listed"), sorted.
inline std::vector<std::string> ListingLines(const std::string& serial, const std::string& from = {},
                                             const std::string& to = "cd list: listed")
{
    std::vector<std::string> lines;
    size_t at = from.empty() ? 0 : serial.find(from);
    if (at == std::string::npos) return lines;
    const size_t end = serial.find(to, at);
    const std::string part = serial.substr(at, end == std::string::npos ? std::string::npos : end - at);
    size_t start = 0;
    while (start < part.size()) {
        size_t stop = part.find_first_of("\r\n", start);
        if (stop == std::string::npos) stop = part.size();
        const std::string line = part.substr(start, stop - start);
        if (line.rfind("cd list: dir ", 0) == 0 || line.rfind("cd list: file ", 0) == 0 ||
            line.rfind("cd list: open failed", 0) == 0 || line.rfind("cd list: read failed", 0) == 0 ||
            line.rfind("cd list: no lock", 0) == 0)
            lines.push_back(line);
        start = stop + 1;
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The lines one to a line, for a comparison that shows what differs.
inline std::string Joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

// genisoimage makes an ISO 9660 image of `root`, volume `volume`, whose own directory records hold the
// files' names as they are (long, mixed case, no version number, no dot added): the CD file system of
// the AROS ROM reads those records and no Rock Ridge; false with genisoimage's output in `error`.
// `moreOptions` go to genisoimage as well ("-R" adds Rock Ridge entries).
inline bool MakeIso(const std::filesystem::path& root, const std::string& volume, const std::filesystem::path& iso,
                    std::string& error, const std::string& moreOptions = {})
{
    const std::string failure = CommandFailure(
        "genisoimage -quiet -l -d -allow-lowercase -allow-multidot -omit-version-number -relaxed-filenames " +
        moreOptions + " -V '" + volume + "' -o '" + iso.string() + "' '" + root.string() + "'");
    if (!failure.empty() || !std::filesystem::exists(iso)) {
        error = "genisoimage failed: " + failure;
        return false;
    }
    return true;
}

// A .cue/.bin of the ISO: track 1 its sectors as raw MODE1/2352 sectors, track 2 `audioSectors`
// sectors of audio. False when the ISO cannot be read.
inline bool MakeCueBin(const std::filesystem::path& iso, const std::filesystem::path& cue, uint32_t audioSectors = 150)
{
    std::ifstream in(iso, std::ios::binary);
    const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (data.empty() || data.size() % 2048 != 0) return false;
    const uint32_t sectors = static_cast<uint32_t>(data.size() / 2048);
    uint32_t edcTable[256];
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t e = i;
        for (int k = 0; k < 8; ++k) e = (e >> 1) ^ ((e & 1) ? 0xD8018001u : 0);
        edcTable[i] = e;
    }
    const auto bcd = [](uint32_t value) { return static_cast<char>(((value / 10) << 4) | (value % 10)); };
    const std::filesystem::path bin = std::filesystem::path(cue).replace_extension(".bin");
    std::ofstream out(bin, std::ios::binary);
    for (uint32_t lba = 0; lba < sectors; ++lba) {
        std::string raw(2352, '\0');
        for (int i = 1; i <= 10; ++i) raw[static_cast<size_t>(i)] = '\xFF';
        const uint32_t frames = lba + 150;
        raw[12] = bcd(frames / (75 * 60));
        raw[13] = bcd(frames / 75 % 60);
        raw[14] = bcd(frames % 75);
        raw[15] = 1;
        raw.replace(16, 2048, data, static_cast<size_t>(lba) * 2048, 2048);
        uint32_t edc = 0;
        for (size_t i = 0; i < 2064; ++i)
            edc = edcTable[(edc ^ static_cast<unsigned char>(raw[i])) & 0xFF] ^ (edc >> 8);
        for (int i = 0; i < 4; ++i) raw[2064 + static_cast<size_t>(i)] = static_cast<char>(edc >> (8 * i));
        out << raw;
    }
    for (uint32_t i = 0; i < audioSectors; ++i) out << PatternBytes(2352, 1000 + i);
    const auto msf = [](uint32_t lba) {
        char text[16];
        std::snprintf(text, sizeof text, "%02u:%02u:%02u", lba / (75 * 60), lba / 75 % 60, lba % 75);
        return std::string(text);
    };
    std::ofstream sheet(cue, std::ios::binary);
    sheet << "FILE \"" << bin.filename().string() << "\" BINARY\n"
          << "  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n"
          << "  TRACK 02 AUDIO\n    INDEX 01 " << msf(sectors) << "\n";
    return static_cast<bool>(out) && static_cast<bool>(sheet);
}

// The test disc's tree: drawers two deep, an empty file, files of one sector, across sector edges and
// of many sectors, names in mixed case and without an extension. (fs-uae's own CD file system shows a
// name with a capital letter inside it, such as ReadMe.txt, as Readme.txt, so the tree has none.)
inline DiscTree StandardTree()
{
    return {
        {"Readme.txt", "A disc made by genisoimage for the CD drive's tests.\n"},
        {"empty", ""},
        {"one-sector.bin", PatternBytes(2048, 1)},
        {"docs/Guide.txt", PatternBytes(5000, 2)},
        {"docs/deep/Big.dat", PatternBytes(70001, 3)},
        {"docs/deep/tiny", "x"},
        {"Data/table.raw", PatternBytes(4095, 4)},
    };
}

}  // namespace vsl::testing
