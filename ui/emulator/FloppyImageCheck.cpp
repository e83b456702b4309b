#include "ui/emulator/FloppyImageCheck.h"

#include "emulator/FloppyTrackWrite.h"

#include <algorithm>
#include <cctype>

namespace vsl::ui {

bool CheckFloppyImage(size_t length, const std::string& extension, std::string& error)
{
    constexpr size_t kDoubleDensityBytes = FloppyTrackWrite::kDoubleDensityBytes;
    constexpr size_t kHighDensityBytes = FloppyTrackWrite::kHighDensityBytes;
    std::string format = extension;
    std::transform(format.begin(), format.end(), format.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (format != "adf" || length == kDoubleDensityBytes || length == kHighDensityBytes) return true;
    if (length == 0) {
        error = "The image is empty.";
    } else if (length < kDoubleDensityBytes || (length > kDoubleDensityBytes && length < kHighDensityBytes)) {
        error = "The image is " + std::to_string(length) + " bytes long, short of a whole floppy (" +
                std::to_string(kDoubleDensityBytes) + " bytes double density, " + std::to_string(kHighDensityBytes) +
                " high density): it is cut off.";
    } else {
        error = "The image is " + std::to_string(length) + " bytes long, more than a floppy holds (" +
                std::to_string(kHighDensityBytes) + " bytes at high density).";
    }
    return false;
}

}  // namespace vsl::ui
