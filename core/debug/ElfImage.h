#pragma once
// A read-only view of an ELF32 file held in memory: its byte order, its section-header table checked
// against the file's size, and the contents of sections found by name. The debug information readers
// (symbols, line table, inline scopes, call frames) share it so they apply one set of checks to files
// that come from outside.
//
// The view borrows the caller's bytes; it is valid while they are. Never throws for bad input.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vsl::core {

class ElfImage {
public:
    struct Section {
        uint32_t name = 0;
        uint32_t type = 0;
        uint32_t flags = 0;
        uint32_t address = 0;
        uint32_t offset = 0;
        uint32_t size = 0;
        uint32_t link = 0;
        uint32_t entrySize = 0;
    };

    enum class Order { Either, BigOnly };

    // Checks the identification and the section-header table: at least 52 bytes, the ELF magic, a
    // 32-bit class, the byte order `order` allows, entries of at least 40 bytes, a table that lies
    // inside the file and holds at least one entry. `needNames` also asks for a section-name table
    // (e_shstrndx below e_shnum, its contents inside the file). False refuses the file.
    bool Open(std::span<const uint8_t> bytes, Order order, bool needNames);

    bool BigEndian() const { return m_bigEndian; }
    const std::vector<Section>& Sections() const { return m_sections; }
    // The section's bytes; empty when they do not lie inside the file.
    std::span<const uint8_t> Contents(const Section& section) const;
    bool Inside(const Section& section) const;
    // The name from the section-name table, up to a NUL or the table's end; empty when the offset is
    // at or past the table's end or the file has no name table.
    std::string_view NameOf(const Section& section) const;
    // The contents of the section of that name whose contents lie inside the file, the first or the
    // last such header in table order; none when there is none.
    std::optional<std::span<const uint8_t>> Find(std::string_view name, bool lastWins) const;

    uint16_t U16(size_t offset) const;
    uint32_t U32(size_t offset) const;

    // Larger files are refused before they are read: no program for this machine comes near it.
    static constexpr uint64_t kMaxFileBytes = 64ull << 20;

    // Reads a whole regular file of at most kMaxFileBytes; false, with a sentence in error when one
    // is given, when it is no regular file (a folder, a pipe, a device), is larger, or cannot be read.
    static bool ReadFile(const std::string& path, std::vector<uint8_t>& bytes, std::string* error = nullptr);
    // Loads a reader (LoadFromElf of a byte span, Clear) from a file; one that cannot be read
    // leaves the reader empty.
    template <class Reader>
    static bool LoadFile(Reader& reader, const std::string& path)
    {
        std::vector<uint8_t> bytes;
        if (!ReadFile(path, bytes)) {
            reader.Clear();
            return false;
        }
        return reader.LoadFromElf(std::span<const uint8_t>(bytes));
    }

private:
    std::span<const uint8_t> m_bytes;
    bool m_bigEndian = true;
    std::vector<Section> m_sections;
    std::span<const uint8_t> m_names;
};

}  // namespace vsl::core
