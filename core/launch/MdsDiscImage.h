#pragma once
// An Alcohol image: the ".mds" descriptor (little-endian binary: a header, session blocks, a track
// block for each entry of the table of contents and an extra block with each track's length) and
// the ".mdf" of the same name beside it, which holds the tracks at the offsets the track blocks give,
// in sectors of 2048, 2336, 2352 or 2448 bytes (raw with subchannel data).
//
// Threads: as DiscImage.

#include "core/launch/TrackFileDiscImage.h"

#include <filesystem>
#include <memory>
#include <string>

namespace vsl::core {

class MdsDiscImage : public TrackFileDiscImage {
public:
    static std::unique_ptr<DiscImage> Open(const std::filesystem::path& descriptor, std::string& error);
};

}  // namespace vsl::core
