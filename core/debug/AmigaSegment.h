#pragma once
// One loaded segment of a running AmigaDOS program: where its data starts in guest memory and how
// many bytes it holds (0 for a segment whose memory block is only its size long and link).

#include <cstdint>

namespace vsl::core {

struct AmigaSegment {
    uint32_t start = 0;
    uint32_t size = 0;
};

}  // namespace vsl::core
