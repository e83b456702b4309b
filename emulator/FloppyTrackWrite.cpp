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

size_t FloppyTrackWrite::Fits(size_t imageSize, int track, size_t length, std::string& error)
{
    const int sectors = SectorsPerTrack(imageSize);
    if (sectors == 0) {
        error = "The disk image is not a plain floppy image, so the machine's write could not be placed.";
        return 0;
    }
    const size_t trackBytes = static_cast<size_t>(sectors) * 512;
    if (track < 0 || static_cast<size_t>(track + 1) * trackBytes > imageSize) {
        error = "The machine wrote track " + std::to_string(track) + ", which lies outside the disk image.";
        return 0;
    }
    return std::min(length, trackBytes) / 512 * 512;
}

bool FloppyTrackWrite::Apply(std::vector<uint8_t>& image, int track, const uint8_t* bytes, size_t length,
                             std::string& error)
{
    error.clear();
    const size_t whole = Fits(image.size(), track, length, error);
    if (!error.empty()) return false;
    if (bytes == nullptr || whole == 0) return true;
    const size_t trackBytes = static_cast<size_t>(SectorsPerTrack(image.size())) * 512;
    std::memcpy(image.data() + static_cast<size_t>(track) * trackBytes, bytes, whole);
    return true;
}

}  // namespace vsl
