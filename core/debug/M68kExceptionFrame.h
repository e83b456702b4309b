#pragma once
// One exception frame on a 68000-family stack as the processor wrote it, read from guest memory: the
// stacked SR and PC, and on a 68010 or later (the 68020 here) the format word with the vector offset,
// whose format says how many bytes the frame takes. The 68000's group 1 and 2 frame is six bytes and
// names no vector. Where the vector table lies comes from the VBR (0 on a 68000).
//
// Pure: memory is read through the caller's callable. Any thread.

#include <cstdint>
#include <functional>
#include <optional>

namespace vsl::core {

struct M68kExceptionFrame {
    uint32_t address = 0;  // where the stacked SR is (the handler's stack pointer at its entry)
    uint16_t sr = 0;
    uint32_t pc = 0;    // where the interrupted flow goes on
    int format = -1;    // the format word's top four bits; -1 on a 68000
    int vector = -1;    // from the format word's vector offset; -1 on a 68000
    uint32_t size = 0;  // bytes, the format word's and whatever the format adds
    bool fromUser() const { return (sr & 0x2000) == 0; }
    uint32_t end() const { return address + size; }

    // A big-endian word of guest memory; false when unreadable.
    using WordReader = std::function<bool(uint32_t address, uint16_t& value)>;
    // The frame at `address`; none when it cannot be read, or when what is there is no frame the
    // processor builds (a format it has none of, an SR with bits it never sets, an odd PC).
    static std::optional<M68kExceptionFrame> Read(uint32_t address, bool formatWord, const WordReader& read);
    // The bytes of a frame by its format word's top four bits (0 for one the 68020 never builds).
    static uint32_t FormatBytes(int format);
    // The address of a vector's entry in the table at `vectorBase`.
    static uint32_t VectorAddress(uint32_t vectorBase, int vector) { return vectorBase + 4 * uint32_t(vector); }
};

}  // namespace vsl::core
