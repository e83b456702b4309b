#include "emulator/FloppyTrackWrite.h"

#include <algorithm>
#include <cstring>

namespace vsl {

int FloppyTrackWrite::SectorsPerTrack(size_t imageSize)
{
    if (imageSize == kDoubleDensityBytes) return 11;
    if (imageSize == kHighDensityBytes) return 22;
    return 0;
}

bool FloppyTrackWrite::Apply(std::vector<uint8_t>& image, int track, const uint8_t* bytes, size_t length,
                             std::string& error)
{
    const int sectors = SectorsPerTrack(image.size());
    if (sectors == 0) {
        error = "The disk image is not a plain floppy image, so the machine's write could not be placed.";
        return false;
    }
    const size_t trackBytes = static_cast<size_t>(sectors) * 512;
    if (track < 0 || static_cast<size_t>(track + 1) * trackBytes > image.size()) {
        error = "The machine wrote track " + std::to_string(track) + ", which lies outside the disk image.";
        return false;
    }
    const size_t whole = std::min(length, trackBytes) / 512 * 512;
    if (bytes == nullptr || whole == 0) return true;
    std::memcpy(image.data() + static_cast<size_t>(track) * trackBytes, bytes, whole);
    return true;
}

}  // namespace vsl
