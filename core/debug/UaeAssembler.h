#pragma once

#include "core/debug/Assembler.h"

#include <functional>

namespace vsl::core {

// The Assembler over the core's one-instruction assembler (AmigaEmulator::Assemble's form): the callable
// writes at most `capacity` words and answers their number, -1 for a line too long, -2 when no assembler
// is there (no core, no machine), -4 to -7 for an instruction the machine's CPU lacks (a 68020's, an
// FPU's, the 68030's MMU's, the 68040's), 0 or another negative number for a line it cannot read.
class UaeAssembler : public Assembler {
public:
    using Assemble =
        std::function<int(const std::string& line, unsigned int address, unsigned short* words, int capacity)>;
    static constexpr int kWords = 16;

    explicit UaeAssembler(Assemble assemble) : m_assemble(std::move(assemble)) {}

    bool AssembleOne(const std::string& line, uint32_t address, std::vector<uint8_t>& bytes,
                     std::string& error) override;

private:
    Assemble m_assemble;
};

}  // namespace vsl::core
