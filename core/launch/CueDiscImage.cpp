#include "core/launch/CueDiscImage.h"

#include "core/launch/CdImageResolver.h"
#include "core/launch/PathText.h"

#include <fmt/format.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <vector>

namespace vsl::core {

namespace fs = std::filesystem;

namespace {

struct TrackMode {
    const char* name;
    uint32_t stride;
    uint32_t dataOffset;
    bool audio;
};

// Raw sectors hold 12 sync bytes and a 4-byte header before a Mode 1 sector's user data, and an
// 8-byte sub-header after that in Mode 2 Form 1; a 2336-byte Mode 2 sector starts at the sub-header.
constexpr TrackMode kModes[] = {
    {"MODE1/2048", 2048, 0, false}, {"MODE1/2352", 2352, 16, false}, {"MODE2/2352", 2352, 24, false},
    {"MODE2/2336", 2336, 8, false}, {"AUDIO", 2352, 0, true},
};

constexpr int kMaxTracks = 99;

struct CueTrack {
    int number = 0;
    const TrackMode* mode = nullptr;
    size_t file = 0;
    std::optional<uint32_t> index0;  // frames from the file's start
    std::optional<uint32_t> index1;
    uint32_t pregap = 0;  // frames not stored in the file
    uint32_t postgap = 0;
};

struct CueFile {
    std::string name;
    bool bigEndian = false;
};

std::string Upper(std::string text)
{
    for (char& c : text) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    return text;
}

// The words of a line; a quoted word keeps its blanks.
std::vector<std::string> Words(const std::string& line)
{
    std::vector<std::string> words;
    size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
        if (at >= line.size()) break;
        if (line[at] == '"') {
            const size_t close = line.find('"', at + 1);
            words.push_back(line.substr(at + 1, close == std::string::npos ? std::string::npos : close - at - 1));
            at = close == std::string::npos ? line.size() : close + 1;
            continue;
        }
        const size_t end = line.find_first_of(" \t", at);
        words.push_back(line.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? line.size() : end;
    }
    return words;
}

// "mm:ss:ff" as frames (75 a second).
std::optional<uint32_t> Frames(const std::string& text)
{
    unsigned minutes = 0, seconds = 0, frames = 0;
    char colon1 = 0, colon2 = 0;
    std::istringstream in(text);
    if (!(in >> minutes >> colon1 >> seconds >> colon2 >> frames) || colon1 != ':' || colon2 != ':' || seconds >= 60 ||
        frames >= 75 || minutes > 99 || in.peek() != std::char_traits<char>::eof())
        return std::nullopt;
    return (minutes * 60 + seconds) * 75 + frames;
}

}  // namespace

std::unique_ptr<DiscImage> CueDiscImage::Open(const fs::path& sheet, std::string& error)
{
    const std::string sheetName = pathtext::Utf8(sheet.filename());
    if (!CdImageResolver::TracksStayInside(sheet, error)) return nullptr;
    std::ifstream in(sheet, std::ios::binary);
    if (!in) {
        error = fmt::format("the cue sheet {} cannot be read", pathtext::Utf8(sheet));
        return nullptr;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.find('\0') != std::string::npos) {
        error = fmt::format("{} is not a cue sheet: it is not text", sheetName);
        return nullptr;
    }

    std::vector<CueFile> files;
    std::vector<CueTrack> tracks;
    std::istringstream lines(text);
    int lineNumber = 0;
    const auto refuse = [&](const std::string& why) {
        error = fmt::format("the cue sheet {} cannot be read: line {}: {}", sheetName, lineNumber, why);
        return nullptr;
    };
    for (std::string line; std::getline(lines, line);) {
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (lineNumber == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        const std::vector<std::string> words = Words(line);
        if (words.empty()) continue;
        const std::string command = Upper(words[0]);
        if (command == "FILE") {
            if (words.size() < 3) return refuse("FILE needs a name and a type");
            const std::string type = Upper(words.back());
            if (type != "BINARY" && type != "MOTOROLA")
                return refuse(fmt::format("track files of type {} are not read (only BINARY and MOTOROLA)", type));
            files.push_back(CueFile{words[1], type == "MOTOROLA"});
        } else if (command == "TRACK") {
            if (files.empty()) return refuse("TRACK before any FILE");
            if (words.size() < 3) return refuse("TRACK needs a number and a mode");
            if (tracks.size() >= kMaxTracks) return refuse("a disc holds at most 99 tracks");
            const int number = std::atoi(words[1].c_str());
            if (number < 1 || number > kMaxTracks || (!tracks.empty() && number != tracks.back().number + 1))
                return refuse(fmt::format("track number {} out of order", words[1]));
            const std::string modeName = Upper(words[2]);
            const auto mode = std::find_if(std::begin(kModes), std::end(kModes),
                                           [&](const TrackMode& m) { return modeName == m.name; });
            if (mode == std::end(kModes)) return refuse(fmt::format("the track mode {} is not read", words[2]));
            CueTrack track;
            track.number = number;
            track.mode = mode;
            track.file = files.size() - 1;
            tracks.push_back(track);
        } else if (command == "INDEX" || command == "PREGAP" || command == "POSTGAP") {
            if (tracks.empty()) return refuse(command + " before any TRACK");
            CueTrack& track = tracks.back();
            const std::optional<uint32_t> frames = Frames(words.back());
            if (words.size() < 2 || !frames) return refuse(command + " needs a time mm:ss:ff");
            if (command == "PREGAP") {
                track.pregap = *frames;
            } else if (command == "POSTGAP") {
                track.postgap = *frames;
            } else {
                if (words.size() < 3) return refuse("INDEX needs a number and a time");
                const int index = std::atoi(words[1].c_str());
                if (track.file != files.size() - 1) return refuse("INDEX after a FILE line inside its track");
                if (index == 0) {
                    track.index0 = *frames;
                } else if (index == 1) {
                    if (track.index0 && *frames < *track.index0) return refuse("INDEX 01 before INDEX 00");
                    track.index1 = *frames;
                }
            }
        }
    }
    if (tracks.empty()) {
        error = fmt::format("{} is not a cue sheet: it names no track", sheetName);
        return nullptr;
    }

    auto disc = std::make_unique<CueDiscImage>();
    const fs::path folder = sheet.parent_path();
    std::vector<size_t> opened(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        std::string slashed = files[i].name;
        std::replace(slashed.begin(), slashed.end(), '\\', '/');
        if (!disc->AddFile(folder / pathtext::FromUtf8(slashed), opened[i], error)) {
            error = fmt::format("the cue sheet {} names a track file that cannot be used: {}", sheetName, error);
            return nullptr;
        }
    }

    // Lay the tracks out: within a file a track runs from its first index (the file's start for the
    // file's first track) to the next track's; the last track of a file runs to the file's end.
    std::vector<DiscTrack> toc;
    uint32_t lba = 0;
    uint64_t fileByte = 0;   // where the current track's stored part starts in its file
    uint32_t fileFrame = 0;  // the same in the sheet's frames
    for (size_t i = 0; i < tracks.size(); ++i) {
        const CueTrack& track = tracks[i];
        if (!track.index1) {
            error = fmt::format("the cue sheet {} gives track {} no INDEX 01", sheetName, track.number);
            return nullptr;
        }
        const bool firstInFile = i == 0 || tracks[i - 1].file != track.file;
        const bool lastInFile = i + 1 == tracks.size() || tracks[i + 1].file != track.file;
        const uint32_t start = firstInFile ? 0 : track.index0.value_or(*track.index1);
        if (firstInFile) {
            fileByte = 0;
            fileFrame = 0;
        }
        if (start < fileFrame) {
            error = fmt::format("the cue sheet {} puts track {} before the track ahead of it", sheetName, track.number);
            return nullptr;
        }
        const size_t file = opened[track.file];
        const uint32_t stride = track.mode->stride;
        const uint64_t index1Byte = fileByte + uint64_t{*track.index1 - start} * stride;
        uint64_t stored = 0;  // sectors from INDEX 01 on
        if (lastInFile) {
            const uint64_t size = disc->FileSize(file);
            if (index1Byte >= size || (size - index1Byte) % stride != 0) {
                error = fmt::format("the track file {} is truncated: track {} {} part-way through a {}-byte sector",
                                    files[track.file].name, track.number,
                                    index1Byte >= size ? "starts past its end, or ends" : "ends", stride);
                return nullptr;
            }
            stored = (size - index1Byte) / stride;
        } else {
            const CueTrack& next = tracks[i + 1];
            if (!next.index1) {
                error = fmt::format("the cue sheet {} gives track {} no INDEX 01", sheetName, next.number);
                return nullptr;
            }
            const uint32_t nextStart = next.index0.value_or(*next.index1);
            if (nextStart <= *track.index1) {
                error = fmt::format("the cue sheet {} gives track {} no sectors", sheetName, track.number);
                return nullptr;
            }
            stored = nextStart - *track.index1;
        }
        if (stored > kMaxSectors || uint64_t{lba} + track.pregap + (*track.index1 - start) + stored > kMaxSectors) {
            error = fmt::format("the disc image {} holds more sectors than a CD can hold ({})", sheetName, kMaxSectors);
            return nullptr;
        }
        // The first track's gap is the lead every disc has before address 0 (chdman writes it as
        // PREGAP 00:02:00); the gaps of later tracks take addresses of their own.
        if (i > 0) lba += track.pregap;
        if (*track.index1 > start) {
            disc->AddSpan(Span{lba, *track.index1 - start, file, fileByte, stride, track.mode->dataOffset,
                               track.mode->audio, files[track.file].bigEndian});
            lba += *track.index1 - start;
        }
        const auto count = static_cast<uint32_t>(stored);
        disc->AddSpan(Span{lba, count, file, index1Byte, stride, track.mode->dataOffset, track.mode->audio,
                           files[track.file].bigEndian});
        toc.push_back(DiscTrack{track.number, track.mode->audio, lba, 0});
        lba += count + track.postgap;
        fileByte = index1Byte + uint64_t{count} * stride;
        fileFrame = *track.index1 + count;
    }
    for (size_t i = 0; i < toc.size(); ++i)
        toc[i].sectorCount = (i + 1 < toc.size() ? toc[i + 1].firstSector : lba) - toc[i].firstSector;
    disc->SetLayout(std::move(toc), lba);
    if (!disc->Check(sheetName, error)) return nullptr;
    return disc;
}

}  // namespace vsl::core
