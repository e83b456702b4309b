#pragma once
// The pieces of a line of live disassembly as the Disassembly window draws them: the tokens of its
// text, and which of them are address links, to which address, and whether a click moves the
// disassembly there or shows the address in the Memory window.
//
// - A branch's "#" displacement links to the branch target and moves the disassembly there.
// - A "$" address links to itself: a JMP or JSR moves the disassembly there, any other line shows
//   memory. A "$" number inside parentheses is a displacement, not an address, and stays plain.
// - A "#$" immediate written into an address register ("MOVEA.L #$00DFF000,A5") shows memory.
//
// Stateless and thread-safe.

#include "core/debug/AsmTokens.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::ui {

struct OperandPiece {
    core::AsmToken token;
    bool link = false;
    bool navigates = false;  // else shows memory
    uint32_t address = 0;
};

// isBranch and branchTarget as the disassembly cache decoded them.
std::vector<OperandPiece> OperandPieces(const std::string& text, bool isBranch, uint32_t branchTarget);

// The jump-or-call test and the address-register destination test on their own.
bool IsJumpOrCall(const std::string& text);
bool WritesAddressRegister(const std::string& text);

}  // namespace vsl::ui
