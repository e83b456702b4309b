#pragma once
// One copper instruction, the pair of words as they lie in chip memory, in words: MOVE, WAIT, SKIP or
// the no-operation MOVE to $1FE. Register names come from the custom register description document
// the caller passes (a null document names every register "UNKNOWN"). Keeps no state; never throws.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace vsl::core {

struct CopperInstruction {
    enum Type : int32_t { Move = 0, Wait = 1, Skip = 2, Noop = 3 };
    Type type = Move;
    std::string mnemonic;
    std::string description;
    std::string registerName;  // a MOVE's register; empty for the other kinds
    std::string rawText;       // "$%04X,$%04X", first word first
    uint32_t raw = 0;          // second word in bits 31-16, first word in bits 15-0
    bool isColor = false;      // a MOVE into COLOR00-COLOR31
    float red = 0.0f, green = 0.0f, blue = 0.0f;
};

class CopperDisassembler {
public:
    static CopperInstruction Disassemble(uint16_t first, uint16_t second, const nlohmann::json& registers);
};

}  // namespace vsl::core
