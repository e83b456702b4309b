#pragma once
// An ".iso": one data track of 2048-byte sectors, the file itself.
//
// Threads: as DiscImage.

#include "core/launch/TrackFileDiscImage.h"

#include <filesystem>
#include <memory>
#include <string>

namespace vsl::core {

class IsoDiscImage : public TrackFileDiscImage {
public:
    static std::unique_ptr<DiscImage> Open(const std::filesystem::path& image, std::string& error);
};

}  // namespace vsl::core
