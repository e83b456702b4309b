#pragma once
// The debug information in force for one frame and the translation between the addresses the ELF was
// linked at and those the program runs at. With a relocated section map the map translates; without
// one, a link-time address is an offset into the first segment of the running program (debug
// information read from an ELF beside a disk's program comes without a section map).
//
// None of the pointers is owned; the application makes a fresh context every frame. UI thread only.

#include "core/debug/AmigaSegment.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vsl::core {

class DebugSymbols;
class DebugLines;
class DebugInline;
class DebugFrame;
class ElfHunkMap;

class SourceDebugContext {
public:
    const DebugSymbols* symbols = nullptr;
    const DebugLines* lines = nullptr;
    const DebugInline* inlines = nullptr;
    const DebugFrame* frames = nullptr;
    // The compile-and-run target's map, given only while it is relocated.
    const ElfHunkMap* hunkMap = nullptr;
    // The running program's segments when the context was made, first hunk first.
    std::vector<AmigaSegment> segments;

    // Call frames can be unwound: there are frame descriptions and a way to place them.
    bool CanUnwind() const;
    std::optional<uint32_t> ToLink(uint32_t runtime) const;
    std::optional<uint32_t> ToRuntime(uint32_t link) const;
    // The program's data symbol at a running address ("name" or "name+offset"); empty for none.
    std::string DataNameAt(uint32_t runtime) const;
    // Where the program's symbol of that name (a function, label or variable) is while it runs.
    std::optional<uint32_t> AddressOfName(const std::string& name) const;
};

}  // namespace vsl::core
