#pragma once
// One stretch of RAM bytes that differ between two recorded frames.

#include <cstdint>
#include <string>

namespace vsl::core {

struct FrameDiffRun {
    uint32_t address = 0;
    uint32_t length = 0;
    std::string region;  // "Chip RAM", "Slow RAM", "Fast RAM" or "Z3 Fast RAM"
};

}  // namespace vsl::core
