#pragma once
// A ".cue" sheet and the track files it names (BINARY or MOTOROLA): data tracks in MODE1/2048,
// MODE1/2352, MODE2/2352 (Form 1) and MODE2/2336, and AUDIO tracks, one file for the disc or one for
// each track, with INDEX 00 gaps stored in the file and PREGAP/POSTGAP gaps that are not. Every file
// named must lie in the sheet's own folder (CdImageResolver::TracksStayInside) and hold the tracks
// laid out in it.
//
// Threads: as DiscImage.

#include "core/launch/TrackFileDiscImage.h"

#include <filesystem>
#include <memory>
#include <string>

namespace vsl::core {

class CueDiscImage : public TrackFileDiscImage {
public:
    static std::unique_ptr<DiscImage> Open(const std::filesystem::path& sheet, std::string& error);
};

}  // namespace vsl::core
