/*
 * Turns a packed RGB picture into PNG bytes in memory, through a callback that appends each chunk
 * stb_image_write produces to the caller's vector.
 */
#include "core/capture/PngImage.h"

#include <stb_image_write.h>

namespace vsl::core {

bool EncodePng(const uint8_t* rgb, int width, int height, std::vector<uint8_t>& png)
{
    // Cleared before the checks, so a refused picture leaves no bytes from an earlier call.
    png.clear();
    if (rgb == nullptr || width <= 0 || height <= 0) return false;
    auto append = [](void* context, void* chunk, int size) {
        if (size <= 0) return;
        auto* out = static_cast<std::vector<uint8_t>*>(context);
        const auto* bytes = static_cast<const uint8_t*>(chunk);
        out->insert(out->end(), bytes, bytes + size);
    };
    const int ok = stbi_write_png_to_func(append, &png, width, height, 3, rgb, width * 3);
    return ok != 0 && !png.empty();
}

}  // namespace vsl::core
