#include "core/disk/content/PictureSizeLimit.h"

namespace vsl::core {

bool PictureSizeLimit::Allows(int64_t width, int64_t height)
{
    if (width < 1 || height < 1 || width > kMaxSide || height > kMaxSide) return false;
    return uint64_t(width) * uint64_t(height) <= kMaxPixels;
}

}  // namespace vsl::core
