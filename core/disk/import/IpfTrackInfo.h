#pragma once
// One track of an imported track-level image (IPF, SCP, extended ADF) as the track view shows it.

#include <cstdint>
#include <string>

namespace vsl::core {

struct IpfTrackInfo {
    uint32_t cylinder = 0;
    uint32_t head = 0;
    // Track length in bits as the importer measured it.
    uint32_t bitLength = 0;
    // Sectors the decoder returned, valid or not (sectors per track for plain extended-ADF tracks).
    uint32_t sectorsDecoded = 0;
    // Weak-bit areas and density kind (1 unformatted, 2 automatic, 3 variable) from the IPF plug-in.
    uint32_t weakAreas = 0;
    int32_t density = 0;
    // A complete AmigaDOS track.
    bool standard = false;
    // "AmigaDOS", "Partial AmigaDOS", "Protected / raw MFM", "Missing", "Truncated", a classifier
    // name, or empty when the format is unknown.
    std::string format;
    bool protection = false;
};

}  // namespace vsl::core
