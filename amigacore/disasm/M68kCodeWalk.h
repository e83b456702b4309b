#pragma once
// Follows 68000-family code from its entry points along its branches (and the jump tables GCC writes
// after a JMP (d8,PC,Xn)) and finds the first instruction that the 68020 knows and the 68000 does not.
// Words neither processor knows end a path (data, or a trap the program means), so data between
// functions is not read as instructions. Stateless; any thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vsl::builtin {

class M68kCodeWalk {
public:
    // An instruction only a 68020 (or later) runs: its offset in the code and its text.
    struct Found {
        uint32_t offset = 0;
        std::string text;
    };
    // Walks the first `size` bytes of `code` (big-endian words) from each of `entries`. `relocated`
    // (sorted) lists the offsets of longs that hold offsets into the code itself (a hunk's relocations
    // before loading): a JSR or JMP to such a long's (xxx).L is followed too.
    static std::optional<Found> FirstNot68000(const std::vector<uint8_t>& code, uint32_t size,
                                              const std::vector<uint32_t>& entries,
                                              const std::vector<uint32_t>& relocated = {});
};

}  // namespace vsl::builtin
