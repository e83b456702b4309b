#pragma once
// The allocated sections of an ELF file with their bytes, and which of those bytes relocations patch;
// and the search for a section's bytes in guest memory that ignores the patched ones. The symbol
// attach uses them to place an ELF's sections onto code already in the machine.
//
// Pure functions over the caller's bytes; never throw for bad input.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vsl::core {

struct ElfSectionBytes {
    std::string name;
    uint32_t address = 0;  // sh_addr
    uint32_t size = 0;
    bool bss = false;                    // SHT_NOBITS: no bytes in the file
    bool executable = false;             // SHF_EXECINSTR
    std::vector<uint8_t> bytes;          // empty for bss
    std::vector<uint8_t> relocatedMask;  // 1 where a relocation patches the byte
};

// One stretch of guest memory to search; a span without data is skipped.
struct MemorySpan {
    uint32_t base = 0;
    const uint8_t* data = nullptr;
    uint32_t size = 0;
};

// Every allocated section of non-zero size in header order; false with the reason in error.
bool ReadElfSectionBytes(std::span<const uint8_t> elf, std::vector<ElfSectionBytes>& sections, std::string& error);

// Where the first `probe` bytes of the section occur in the spans (masked bytes not compared), at
// even distances from each span's base, at most `most` of them in span then offset order. A section
// with fewer than 16 fixed bytes in its probe is not searched.
std::vector<uint32_t> FindSectionImage(const ElfSectionBytes& section, const std::vector<MemorySpan>& spans,
                                       size_t probe, size_t most);

}  // namespace vsl::core
