#pragma once
// The allocated sections of the ELF file written by the link that made an Amiga hunk executable,
// proven to pair one to one, in order, with the executable's loadable hunks; once the program runs,
// where AmigaDOS put each of them, so link-time addresses translate to runtime addresses and back.
//
// Owned by the compile-and-run target or the symbol attach; UI thread, no locks. Failures answer
// false with a whole reason in the caller's string and never throw for bad input.
//
//   empty --Build/BuildFromBytes--> built (not relocated) --Relocate--> relocated (all placed)
//   SetSections installs a list unplaced; Place places one section; Clear empties.

#include "core/debug/AmigaSegment.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vsl::core {

struct MappedSection {
    std::string name;
    uint32_t linkAddress = 0;
    uint32_t size = 0;
    bool chip = false;  // from the paired hunk
    bool bss = false;   // SHT_NOBITS
    int32_t hunkIndex = -1;
    uint32_t runtimeAddress = 0;
    bool placed = false;
};

class ElfHunkMap {
public:
    bool Build(const std::string& elfPath, const std::string& executablePath, std::string& error);
    bool BuildFromBytes(std::span<const uint8_t> elf, std::span<const uint8_t> executable, std::string& error);
    bool Relocate(const std::vector<AmigaSegment>& segments, std::string& error);
    void SetSections(std::vector<MappedSection> sections);
    void Place(size_t index, uint32_t runtimeAddress);
    void Clear();
    std::optional<uint32_t> ToRuntime(uint32_t linkAddress) const;
    std::optional<uint32_t> ToLink(uint32_t runtimeAddress) const;
    std::string DescribeSections() const;
    std::string AddSymbolFileArgs() const;
    std::string QOffsetsReply() const;

    std::vector<MappedSection> sections;
    bool relocated = false;
};

}  // namespace vsl::core
