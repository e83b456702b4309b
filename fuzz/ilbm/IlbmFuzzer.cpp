// Pictures come from disks; the ILBM decoder must refuse or decode any of them within its bounds.
#include "core/disk/content/IlbmDecoder.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string error;
    const auto picture = vsl::core::IlbmDecoder::Decode(std::span<const uint8_t>(data, size), error);
    if (picture && picture->pixels.size() != size_t(picture->width) * size_t(picture->height) * 4) {
        __builtin_trap();
    }
    return 0;
}
