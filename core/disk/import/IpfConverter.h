#pragma once
// IPF images to plain double-density ADF bytes through the capsimg plug-in (CapsImageLoader).
// Tracks that are not complete AmigaDOS tracks are named by LibdiskClassifier.
//
// Threading: the plug-in loader has no locks; one thread at a time.

#include "core/disk/import/IpfTrackInfo.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace vsl::core {

class CapsImageLoader;

class IpfConverter {
public:
    IpfConverter() = delete;

    static bool IsIpf(const std::vector<uint8_t>& bytes);

    // The 901,120-byte image, or no value with the loader's LastError() logged. One record per
    // plug-in track is appended to `tracks` when it is not null.
    static std::optional<std::vector<uint8_t>> ConvertToBuffer(const std::vector<uint8_t>& bytes,
                                                               std::vector<IpfTrackInfo>* tracks);
    // The same through a given loader (tests).
    static std::optional<std::vector<uint8_t>>
    ConvertToBuffer(CapsImageLoader& loader, const std::vector<uint8_t>& bytes, std::vector<IpfTrackInfo>* tracks);
};

}  // namespace vsl::core
