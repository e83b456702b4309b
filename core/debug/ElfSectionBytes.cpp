/*
 * Extracts section contents from an ELF file and locates them in memory after loading has altered
 * some of their bytes. ReadElfSectionBytes first copies the allocated sections and then walks the
 * relocation tables to mark the bytes they patch. FindSectionImage compares only unmarked bytes,
 * so code still matches after its addresses have been adjusted.
 */
#include "core/debug/ElfSectionBytes.h"

#include <algorithm>

namespace vsl::core {

namespace {

constexpr uint32_t kShfAlloc = 0x2, kShfExecInstr = 0x4;
constexpr uint32_t kShtNobits = 8, kShtRela = 4, kShtRel = 9;
constexpr uint16_t kEtExec = 2;
constexpr size_t kMinFixedBytes = 16;

// Bytes patched by a 68000 relocation type.
uint32_t PatchedBytes(uint32_t type)
{
    // By the 68000 ELF numbering, 2 and 5 are the 16-bit absolute and PC-relative types, and 3 and
    // 6 the 8-bit ones. Other types count as four bytes.
    if (type == 2 || type == 5) return 2;
    if (type == 3 || type == 6) return 1;
    return 4;
}

}  // namespace

bool ReadElfSectionBytes(std::span<const uint8_t> elf, std::vector<ElfSectionBytes>& sections, std::string& error)
{
    sections.clear();
    if (elf.size() < 52 || elf[0] != 0x7F || elf[1] != 'E' || elf[2] != 'L' || elf[3] != 'F') {
        error = "not an ELF file";
        return false;
    }
    if (elf[4] != 1) {
        error = "only 32-bit ELF is supported";
        return false;
    }
    const bool big = elf[5] == 2;
    const auto u16 = [&](uint64_t at) -> uint32_t {
        return big ? (uint32_t{elf[at]} << 8) | elf[at + 1] : (uint32_t{elf[at + 1]} << 8) | elf[at];
    };
    const auto u32 = [&](uint64_t at) -> uint32_t {
        return big ? (uint32_t{elf[at]} << 24) | (uint32_t{elf[at + 1]} << 16) | (uint32_t{elf[at + 2]} << 8) |
                         elf[at + 3]
                   : (uint32_t{elf[at + 3]} << 24) | (uint32_t{elf[at + 2]} << 16) | (uint32_t{elf[at + 1]} << 8) |
                         elf[at];
    };
    const uint64_t size = elf.size();
    const auto inside = [size](uint64_t offset, uint64_t length) { return offset <= size && length <= size - offset; };
    const uint32_t type = u16(16);
    const uint64_t shoff = u32(32), entrySize = u16(46), count = u16(48), namesIndex = u16(50);
    // The whole table must lie in the file, which lets the loops below read header fields without
    // further checks.
    if (shoff == 0 || count == 0 || entrySize < 40 || !inside(shoff, entrySize * count)) {
        error = "ELF has no section headers";
        return false;
    }
    const auto header = [&](uint64_t index) { return shoff + index * entrySize; };
    uint64_t names = 0;
    if (namesIndex < count && inside(header(namesIndex) + 16, 4)) names = u32(header(namesIndex) + 16);

    // Maps a header index to its position in sections, with -1 for those left out, because
    // relocation tables name their target by header index. If only headers 1 and 3 of four are
    // kept, this holds -1, 0, -1, 1.
    std::vector<int64_t> kept(count, -1);
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t at = header(i);
        const uint32_t flags = u32(at + 8), sectionSize = u32(at + 20);
        if ((flags & kShfAlloc) == 0 || sectionSize == 0) continue;
        ElfSectionBytes section;
        for (uint64_t c = names + u32(at); c < size && elf[c] != 0; ++c) section.name.push_back(char(elf[c]));
        section.address = u32(at + 12);
        section.size = sectionSize;
        section.bss = u32(at + 4) == kShtNobits;
        section.executable = (flags & kShfExecInstr) != 0;
        // A bss section has no bytes in the file, so its offset is not checked and its bytes and
        // mask stay empty.
        if (!section.bss) {
            const uint64_t offset = u32(at + 16);
            // One section with missing bytes fails the whole read, and the list is emptied so the
            // caller gets no partial result.
            if (!inside(offset, sectionSize)) {
                error = "section " + section.name + " runs past the end of the file";
                sections.clear();
                return false;
            }
            section.bytes.assign(elf.begin() + int64_t(offset), elf.begin() + int64_t(offset + sectionSize));
            section.relocatedMask.assign(sectionSize, 0);
        }
        kept[i] = int64_t(sections.size());
        sections.push_back(std::move(section));
    }
    if (sections.empty()) {
        error = "ELF has no allocated sections";
        return false;
    }

    // A separate pass, because a relocation table may come before its target in the header table
    // and kept must be complete.
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t at = header(i);
        const uint32_t sectionType = u32(at + 4);
        if (sectionType != kShtRela && sectionType != kShtRel) continue;
        const uint32_t target = u32(at + 28);
        if (target >= count || kept[target] < 0) continue;
        ElfSectionBytes& patched = sections[size_t(kept[target])];
        if (patched.bss) continue;
        // An entry size of 0 falls back to the standard ELF32 sizes, 12 bytes with an addend and 8
        // without.
        uint64_t step = u32(at + 36);
        if (step == 0) step = sectionType == kShtRela ? 12 : 8;
        const uint64_t offset = u32(at + 16), length = u32(at + 20);
        // Each entry is read as two 32-bit words, so a step below 8 is refused. A bad table is
        // skipped without failing the read, and its target simply gets no marks from it.
        if (!inside(offset, length) || step < 8) continue;
        for (uint64_t entry = offset; entry + step <= offset + length; entry += step) {
            uint32_t where = u32(entry);
            // In an executable file the entry holds an address, otherwise an offset into the
            // section. With the section at 0x1000, 0x1010 becomes 0x10; an address below the
            // section wraps to a large number, which the index test normally drops.
            if (type == kEtExec) where -= patched.address;
            const uint32_t bytes = PatchedBytes(u32(entry + 4) & 0xFF);
            for (uint32_t b = 0; b < bytes; ++b) {
                // Widened before adding, so an offset near 4 GB cannot wrap round to the section's
                // first bytes.
                const uint64_t index = uint64_t(where) + b;
                if (index < patched.relocatedMask.size()) patched.relocatedMask[index] = 1;
            }
        }
    }
    return true;
}

std::vector<uint32_t> FindSectionImage(const ElfSectionBytes& section, const std::vector<MemorySpan>& spans,
                                       size_t probe, size_t most)
{
    std::vector<uint32_t> found;
    // A limit of 0 has to return here, since the limit is otherwise tested only after a match has
    // been added.
    if (section.bss || section.bytes.empty() || most == 0) return found;
    const size_t n = std::min(probe, section.bytes.size());
    std::vector<size_t> fixed;
    for (size_t j = 0; j < n; ++j)
        if (section.relocatedMask[j] == 0) fixed.push_back(j);
    // With few fixed bytes left, unrelated memory could match by chance.
    if (fixed.size() < kMinFixedBytes) return found;
    const size_t anchor = fixed.front();
    for (const MemorySpan& span : spans) {
        if (span.data == nullptr || span.size < n) continue;
        // The 64-bit offset keeps the sum from wrapping. For a 100-byte span and a 16-byte probe,
        // the last offset tried is 84.
        for (uint64_t o = 0; o + n <= span.size; o += 2) {
            // Testing one fixed byte first rejects most positions cheaply, before the full
            // comparison.
            if (span.data[o + anchor] != section.bytes[anchor]) continue;
            bool same = true;
            for (size_t j : fixed) {
                if (span.data[o + j] != section.bytes[j]) {
                    same = false;
                    break;
                }
            }
            if (!same) continue;
            found.push_back(span.base + uint32_t(o));
            if (found.size() >= most) return found;
        }
    }
    return found;
}

}  // namespace vsl::core
