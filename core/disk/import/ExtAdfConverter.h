#pragma once
// Extended ADF images ("UAE-1ADF": per-track plain sectors or raw MFM cells) to plain ADF bytes:
// 901,120 bytes, or 1,802,240 for a high-density image. Stateless; any thread.

#include "core/disk/import/IpfTrackInfo.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace vsl::core {

class ExtAdfConverter {
public:
    static constexpr uint32_t kMaxTracks = 166;

    ExtAdfConverter() = delete;

    static bool IsExtAdf(const std::vector<uint8_t>& bytes);

    // The plain image, or no value when the header or descriptor table is refused (reason logged).
    // One record per track is appended to `tracks` when it is not null.
    static std::optional<std::vector<uint8_t>> ConvertToBuffer(const std::vector<uint8_t>& bytes,
                                                               std::vector<IpfTrackInfo>* tracks);
};

}  // namespace vsl::core
