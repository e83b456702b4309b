#pragma once
// PNG encoding of packed 8-bit RGB pictures (rows top to bottom, no padding), in memory.

#include <cstdint>
#include <vector>

namespace vsl::core {

// False when the picture is empty or the encoder gives nothing.
bool EncodePng(const uint8_t* rgb, int width, int height, std::vector<uint8_t>& png);

}  // namespace vsl::core
