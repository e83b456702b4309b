#pragma once
// What the capture tests share: a fresh folder under the build's tests folder, and what Debian's
// ffprobe and ffmpeg say about a recording.

#include "tests/amigacore/SoxMeasure.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace vsl::testing {

// tests/<area>/<name> under the build, emptied.
inline std::filesystem::path FreshFolder(const std::string& area, const std::string& name)
{
    const std::filesystem::path folder = std::filesystem::path(VSL_BINARY_DIR) / "tests" / area / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

inline std::string Quote(const std::filesystem::path& path)
{
    return "'" + path.string() + "'";
}

inline std::vector<uint8_t> ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// ffprobe's value of one field of one stream ("v:0", "a:0"); empty when there is none.
inline std::string Probe(const std::filesystem::path& file, const std::string& stream, const std::string& field)
{
    std::string out = CommandOutput("ffprobe -v error -select_streams " + stream + " -show_entries stream=" + field +
                                    " -of default=noprint_wrappers=1:nokey=1 " + Quote(file));
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// One stream ("0:v", "0:a") of a recording decoded by ffmpeg with the given output options.
inline std::vector<uint8_t> Decode(const std::filesystem::path& file, const std::string& map, const std::string& format)
{
    const std::filesystem::path raw = file.string() + ".decoded";
    CommandOutput("ffmpeg -v error -y -i " + Quote(file) + " -map " + map + " " + format + " " + Quote(raw));
    return ReadAll(raw);
}

}  // namespace vsl::testing
