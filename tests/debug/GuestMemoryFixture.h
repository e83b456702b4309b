#pragma once
// A small guest memory for the back-end tests: big-endian pokes into one region at 0, read back
// through the debugger's memory access, with helpers to lay out exec lists and nodes.

#include "core/debug/ArMemoryAccess.h"
#include "core/debug/ExecReaders.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vsl::testing {

struct GuestMemory {
    std::vector<uint8_t> bytes;
    core::ArMemoryAccess access;

    explicit GuestMemory(uint32_t size = 0x10000) : bytes(size, 0)
    {
        access.SetBufferRegions({{bytes.data(), 0, size, "chip memory", true}});
    }
    core::exec::Readers Readers() const { return core::exec::ReadersOver(access); }

    void Long(uint32_t at, uint32_t value)
    {
        for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(value >> (24 - 8 * i));
    }
    void Word(uint32_t at, uint16_t value)
    {
        bytes[at] = uint8_t(value >> 8);
        bytes[at + 1] = uint8_t(value);
    }
    void Text(uint32_t at, const std::string& text)
    {
        for (size_t i = 0; i < text.size(); ++i) bytes[at + i] = uint8_t(text[i]);
        bytes[at + text.size()] = 0;
    }
    // A List header at `list` holding `nodes` in order (each node's ln_Succ/ln_Pred set), with the
    // header's own tail marker ending it.
    void MakeList(uint32_t list, const std::vector<uint32_t>& nodes)
    {
        const uint32_t tail = list + 4;  // lh_Tail, the marker whose successor is 0
        Long(list, nodes.empty() ? tail : nodes.front());
        Long(list + 4, 0);
        Long(list + 8, nodes.empty() ? list : nodes.back());
        for (size_t i = 0; i < nodes.size(); ++i) {
            Long(nodes[i], i + 1 < nodes.size() ? nodes[i + 1] : tail);
            Long(nodes[i] + 4, i == 0 ? list : nodes[i - 1]);
        }
    }
    // A node's name: the text at `textAt`, pointed to by ln_Name.
    void Name(uint32_t node, uint32_t textAt, const std::string& name)
    {
        Text(textAt, name);
        Long(node + 10, textAt);
    }
};

}  // namespace vsl::testing
