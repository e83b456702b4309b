/*
 * Two producers feed the tests. DwarfBytes grows a byte vector through chained appends, and the
 * finished bytes become the data of an ElfSection. BuildElf then lays out a 52-byte header, the
 * data of each section in list order, the name table and the header table, and fills in the header
 * last because the table's offset is known only then. Field values are written as given without
 * checks, so a test can describe odd input too.
 */
#pragma once
// Small ELF32 files made up by the tests: sections with given names, types, flags, addresses and
// bytes, the section-header table last, in either byte order; and a writer for the big-endian DWARF
// bytes inside them.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vsl::testing {

// The result borrows the vector's storage. A temporary vector passed here lives until the end of
// the full expression, which is long enough for a call that takes the span as an argument.
inline std::span<const uint8_t> Span(const std::vector<uint8_t>& bytes)
{
    return {bytes.data(), bytes.size()};
}

struct DwarfBytes {
    std::vector<uint8_t> b;
    DwarfBytes& U8(uint32_t v)
    {
        b.push_back(uint8_t(v));
        return *this;
    }
    DwarfBytes& U16(uint32_t v) { return U8(v >> 8).U8(v); }
    DwarfBytes& U32(uint32_t v) { return U16(v >> 16).U16(v); }
    // Seven bits a byte, lowest first, with the top bit set while more follow: 300 becomes AC 02.
    // The loop tests at its end so that zero still gives one byte.
    DwarfBytes& Uleb(uint64_t v)
    {
        do {
            uint8_t byte = v & 0x7F;
            v >>= 7;
            if (v) byte |= 0x80;
            b.push_back(byte);
        } while (v);
        return *this;
    }
    // Stops once the rest is pure sign and bit 6 of the last byte agrees with it. 64 therefore
    // needs C0 00, since 40 alone would read back as -64, while -1 is the single byte 7F.
    DwarfBytes& Sleb(int64_t v)
    {
        while (true) {
            uint8_t byte = v & 0x7F;
            v >>= 7;
            const bool done = (v == 0 && !(byte & 0x40)) || (v == -1 && (byte & 0x40));
            b.push_back(done ? byte : uint8_t(byte | 0x80));
            if (done) return *this;
        }
    }
    DwarfBytes& Str(const std::string& s)
    {
        b.insert(b.end(), s.begin(), s.end());
        b.push_back(0);
        return *this;
    }
    DwarfBytes& Raw(const std::vector<uint8_t>& bytes)
    {
        b.insert(b.end(), bytes.begin(), bytes.end());
        return *this;
    }
    size_t Size() const { return b.size(); }
    // Overwrites bytes already appended, for lengths known only after their content. The vector
    // must already hold at + 4 bytes.
    void PatchU32(size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (24 - 8 * i));
    }
};

struct ElfSection {
    std::string name;
    uint32_t type = 1;  // PROGBITS
    uint32_t flags = 0;
    uint32_t address = 0;
    std::vector<uint8_t> data;
    uint32_t link = 0;
    uint32_t entrySize = 0;
    uint32_t size = 0;  // for NOBITS sections, which hold no bytes
};

// Section indices start at 1 (0 is the null section); the name table comes last.
inline std::vector<uint8_t> BuildElf(const std::vector<ElfSection>& sections, bool bigEndian = true)
{
    std::vector<uint8_t> out(52, 0);
    // Writes into space that already exists and never grows the vector, so the table is resized
    // before its fields are put.
    const auto put = [&](size_t at, uint32_t v, int width) {
        for (int i = 0; i < width; ++i) out[at + i] = uint8_t(v >> (bigEndian ? 8 * (width - 1 - i) : 8 * i));
    };
    out[0] = 0x7F;
    out[1] = 'E';
    out[2] = 'L';
    out[3] = 'F';
    out[4] = 1;
    out[5] = bigEndian ? 2 : 1;
    out[6] = 1;
    std::vector<uint32_t> offsets;
    // The leading zero byte makes name offset 0 the empty name, which the all-zero null section
    // header refers to.
    std::string names(1, '\0');
    std::vector<uint32_t> nameOffsets;
    for (const ElfSection& s : sections) {
        while (out.size() % 4) out.push_back(0);
        offsets.push_back(uint32_t(out.size()));
        out.insert(out.end(), s.data.begin(), s.data.end());
        nameOffsets.push_back(uint32_t(names.size()));
        names += s.name + '\0';
    }
    const uint32_t shstrName = uint32_t(names.size());
    names += std::string(".shstrtab") + '\0';
    const uint32_t namesOffset = uint32_t(out.size());
    out.insert(out.end(), names.begin(), names.end());
    while (out.size() % 4) out.push_back(0);
    const uint32_t shoff = uint32_t(out.size());
    // Two more than the caller's list, for the null section and the name table. Three sections
    // give a count of 5, with the name table at index 4.
    const uint32_t count = uint32_t(sections.size()) + 2;
    out.resize(out.size() + count * 40, 0);
    for (size_t i = 0; i < sections.size(); ++i) {
        const ElfSection& s = sections[i];
        const size_t h = shoff + (i + 1) * 40;
        put(h, nameOffsets[i], 4);
        put(h + 4, s.type, 4);
        put(h + 8, s.flags, 4);
        put(h + 12, s.address, 4);
        put(h + 16, offsets[i], 4);
        // A NOBITS section (type 8) has no data to measure, so its declared size is used; for
        // other types that field is ignored.
        put(h + 20, s.type == 8 ? s.size : uint32_t(s.data.size()), 4);
        put(h + 24, s.link, 4);
        put(h + 36, s.entrySize, 4);
    }
    const size_t h = shoff + (count - 1) * 40;
    put(h, shstrName, 4);
    put(h + 4, 3, 4);
    put(h + 16, namesOffset, 4);
    put(h + 20, uint32_t(names.size()), 4);
    put(16, 2, 2);  // ET_EXEC
    put(18, 4, 2);  // EM_68K
    put(20, 1, 4);
    put(32, shoff, 4);
    put(40, 52, 2);
    put(46, 40, 2);
    put(48, count, 2);
    put(50, count - 1, 2);
    return out;
}

}  // namespace vsl::testing
