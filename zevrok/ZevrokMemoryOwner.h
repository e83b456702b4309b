#pragma once
// Who owns an allocation of the demo engine's memory map, named alike by the Memory window and the
// memory tool: the owner's letter (the entry's owner tag when it is a printable character, else the
// tag in decimal) and the program of that letter in the programs list that the tracker block
// publishes. That list is the block's tag table: each tag is the program's letter followed by its
// red, green and blue bytes, and the tag's name is the program's name.
//
// Threading: plain values and functions without state.

#include "zevrok/ZevrokMemoryState.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::core {

struct ZevrokMemoryOwner {
    std::string id;       // the owner's letter, or its tag in decimal
    std::string program;  // the listed program's name; empty when the list names none
    bool listed = false;  // the letter is in the programs list (the colour is then the program's)
    uint8_t red = 170, green = 170, blue = 170;

    // The program's name, or the letter when the name is empty or the owner is not listed.
    std::string DisplayName() const { return program.empty() ? id : program; }

    // The owner of a map entry's owner tag: the first listed program of its letter.
    static ZevrokMemoryOwner Of(const ZevrokMemoryState& state, uint16_t owner);
    // Every program of the list, in its order.
    static std::vector<ZevrokMemoryOwner> Listed(const ZevrokMemoryState& state);
};

}  // namespace vsl::core
