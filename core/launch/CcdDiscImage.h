#pragma once
// A CloneCD image: the ".ccd" control file (INI text: the table of contents as [Entry] sections,
// each track's mode in a [TRACK] section) and the ".img" of the same name beside it, the whole disc
// in raw 2352-byte sectors from address 0 on. The ".sub" subchannel file is not read.
//
// Threads: as DiscImage.

#include "core/launch/TrackFileDiscImage.h"

#include <filesystem>
#include <memory>
#include <string>

namespace vsl::core {

class CcdDiscImage : public TrackFileDiscImage {
public:
    static std::unique_ptr<DiscImage> Open(const std::filesystem::path& control, std::string& error);
};

}  // namespace vsl::core
