/*
 * Learns whether an FFmpeg program runs and what it can encode by parsing the text it prints.
 * Probe settles which program to run, then reads the encoder listing, whose outcome decides
 * whether the tool counts as found, and last the version text, which is informative only.
 * UnavailableReason later checks that stored result against the codec table without running
 * anything.
 */
#include "core/capture/FfmpegTools.h"

#include "app/services/Subprocess.h"
#include "core/capture/ChildRunLimit.h"

#include <fmt/format.h>

#include <filesystem>
#include <sstream>
#include <vector>

namespace vsl::core {
namespace {

std::vector<std::string> Words(const std::string& line)
{
    std::istringstream in(line);
    std::vector<std::string> words;
    std::string word;
    while (in >> word) words.push_back(word);
    return words;
}

// Blank text returns early, so the second search is sure to find a character.
std::string Trim(const std::string& text)
{
    const char* blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

FfmpegTools FfmpegTools::Probe(const std::string& path, int timeoutMs)
{
    FfmpegTools result;
    if (!path.empty()) {
        std::error_code ec;
        // The error_code overload keeps a bad path from throwing; it counts as not found.
        if (!std::filesystem::is_regular_file(path, ec)) {
            result.error = "FFmpeg was not found at " + path + ".";
            return result;
        }
        result.path = path;
    } else {
        result.path = "ffmpeg";
    }
    std::vector<std::string> lines;
    bool timedOut = false;
    int code = 0;
    {
        Subprocess run;
        code = RunWithTimeout(
            run, {result.path, "-hide_banner", "-encoders"},
            [&lines](const std::string& line) { lines.push_back(line); }, timeoutMs, timedOut);
    }
    // Tested before the exit code, so a cancelled run gets this message whatever code it returned.
    if (timedOut) {
        result.error = fmt::format("{} did not answer within {} s; it may not be FFmpeg.",
                                   path.empty() ? "FFmpeg" : path, timeoutMs / 1000);
        return result;
    }
    if (code == -1) {
        result.error = path.empty() ? "FFmpeg is not installed, or not on PATH. Set its location below."
                                    : "FFmpeg at " + path + " would not start.";
        return result;
    }
    if (code != 0) {
        result.error = fmt::format("FFmpeg would not list its encoders (exit code {}).", code);
        return result;
    }
    for (const std::string& line : lines) {
        const std::vector<std::string> words = Words(line);
        // A row such as "V....D libx264 ..." starts with a six-character flag word whose first
        // letter is the media type, so libx264 is stored.
        if (words.size() >= 2 && words[0].size() == 6 &&
            (words[0][0] == 'V' || words[0][0] == 'A' || words[0][0] == 'S'))
            result.encoders.insert(words[1]);
    }
    {
        Subprocess run;
        // A time-out here leaves the tool usable, perhaps without a version.
        bool ignored = false;
        RunWithTimeout(
            run, {result.path, "-version"},
            [&result](const std::string& line) {
                // The first line that yields text wins: "ffmpeg version X ..." becomes "FFmpeg X",
                // other wording is kept trimmed.
                if (!result.version.empty()) return;
                const std::vector<std::string> words = Words(line);
                if (words.size() >= 3 && words[1] == "version")
                    result.version = "FFmpeg " + words[2];
                else
                    result.version = Trim(line);
            },
            timeoutMs, ignored);
    }
    result.found = !result.encoders.empty();
    if (!result.found) result.error = "FFmpeg listed no encoders.";
    return result;
}

std::string FfmpegTools::UnavailableReason(VideoCaptureCodec codec) const
{
    const VideoCaptureCodecInfo& row = GetVideoCaptureCodecInfo(codec);
    if (!row.needsFfmpeg) return {};
    if (!found) return error.empty() ? "FFmpeg was not found." : error;
    // A row without an encoder name has nothing to look up and passes.
    if (row.encoder == nullptr || encoders.count(row.encoder) != 0) return {};
    return fmt::format("This FFmpeg was built without the {} encoder.", row.encoder);
}

}  // namespace vsl::core
