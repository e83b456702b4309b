#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::core {

// Turns one line of 68000 assembly into the instruction's bytes at an address, for the console's
// assemble mode and the CPU window's assembler line.
class Assembler {
public:
    virtual ~Assembler() = default;
    // The bytes, big-endian, on success; on failure a short upper-case reason, and `bytes` is untouched.
    virtual bool AssembleOne(const std::string& line, uint32_t address, std::vector<uint8_t>& bytes,
                             std::string& error) = 0;
};

}  // namespace vsl::core
