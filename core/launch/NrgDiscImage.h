#pragma once
// A Nero image (".nrg"): the tracks first, then a chain of chunks that describes them, found through
// the footer at the file's end ("NER5" with a 64-bit offset, or the older "NERO" with a 32-bit one).
// The disc-at-once chunk ("DAOX", or the older "DAOI") gives each track's sector size, mode and
// where its gap, its start and its end lie in the file; big-endian throughout.
//
// Threads: as DiscImage.

#include "core/launch/TrackFileDiscImage.h"

#include <filesystem>
#include <memory>
#include <string>

namespace vsl::core {

class NrgDiscImage : public TrackFileDiscImage {
public:
    static std::unique_ptr<DiscImage> Open(const std::filesystem::path& image, std::string& error);
};

}  // namespace vsl::core
