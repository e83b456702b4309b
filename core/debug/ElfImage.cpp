/*
 * Validates an ELF32 header and section table once, in Open, and then serves sections, names and
 * contents from the decoded table. Open must succeed before the other accessors have anything to
 * return; a refused file leaves them with no bytes, sections or names. Contents, NameOf and Find
 * return views into the bytes given to Open, while ReadFile is static and independent of that
 * state.
 */
#include "core/debug/ElfImage.h"

#include "core/launch/PathText.h"
#include "core/settings/AtomicFile.h"

namespace vsl::core {

namespace {

constexpr size_t kHeaderSize = 52;
constexpr uint32_t kMinEntrySize = 40;

}  // namespace

// There is no bounds check here or in U32; the caller must know that the whole value lies within
// the bytes given to Open.
uint16_t ElfImage::U16(size_t offset) const
{
    const uint8_t* p = m_bytes.data() + offset;
    return m_bigEndian ? uint16_t((p[0] << 8) | p[1]) : uint16_t((p[1] << 8) | p[0]);
}

uint32_t ElfImage::U32(size_t offset) const
{
    const uint8_t* p = m_bytes.data() + offset;
    if (m_bigEndian) return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
    return (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

bool ElfImage::Open(std::span<const uint8_t> bytes, Order order, bool needNames)
{
    // Dropped before any test, so a refused file cannot leave the previous file's data visible.
    m_bytes = {};
    m_sections.clear();
    m_names = {};
    if (bytes.size() < kHeaderSize || bytes[0] != 0x7F || bytes[1] != 'E' || bytes[2] != 'L' || bytes[3] != 'F')
        return false;
    if (bytes[4] != 1) return false;
    if (order == Order::BigOnly && bytes[5] != 2) return false;
    m_bytes = bytes;
    m_bigEndian = bytes[5] == 2;
    const uint32_t shoff = U32(32);
    const uint32_t entrySize = U16(46);
    const uint32_t count = U16(48);
    const uint32_t namesIndex = U16(50);
    const uint64_t size = bytes.size();
    // The order matters: shoff is compared with the size before the subtraction, which could
    // otherwise wrap. In a 1000-byte file with the table at 900, three 40-byte entries need 120
    // bytes where 100 remain, so the file is refused.
    if (entrySize < kMinEntrySize || shoff == 0 || shoff > size || count == 0 ||
        uint64_t{count} * entrySize > size - shoff || (needNames && namesIndex >= count)) {
        m_bytes = {};
        return false;
    }
    m_sections.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        // Steps by the file's own entry size, which may exceed 40; the fields read end at byte 40,
        // hence the minimum.
        const size_t h = size_t{shoff} + size_t{i} * entrySize;
        Section s;
        s.name = U32(h);
        s.type = U32(h + 4);
        s.flags = U32(h + 8);
        s.address = U32(h + 12);
        s.offset = U32(h + 16);
        s.size = U32(h + 20);
        s.link = U32(h + 24);
        s.entrySize = U32(h + 36);
        m_sections.push_back(s);
    }
    // When names are not required, a missing or out-of-range name table is tolerated and each
    // section's name reads as empty.
    if (namesIndex < count) {
        if (Inside(m_sections[namesIndex])) {
            m_names = Contents(m_sections[namesIndex]);
        } else if (needNames) {
            m_bytes = {};
            m_sections.clear();
            return false;
        }
    }
    return true;
}

bool ElfImage::Inside(const Section& section) const
{
    return section.offset <= m_bytes.size() && section.size <= m_bytes.size() - section.offset;
}

std::span<const uint8_t> ElfImage::Contents(const Section& section) const
{
    if (!Inside(section)) return {};
    return m_bytes.subspan(section.offset, section.size);
}

std::string_view ElfImage::NameOf(const Section& section) const
{
    // Also covers the file without a name table, where the size is 0.
    if (section.name >= m_names.size()) return {};
    const char* begin = reinterpret_cast<const char*>(m_names.data()) + section.name;
    size_t length = 0;
    while (section.name + length < m_names.size() && begin[length] != '\0') ++length;
    return {begin, length};
}

std::optional<std::span<const uint8_t>> ElfImage::Find(std::string_view name, bool lastWins) const
{
    std::optional<std::span<const uint8_t>> found;
    for (const Section& s : m_sections) {
        // A section of the right name that runs outside the file is passed over, so it cannot hide
        // a usable one with the same name. A section that exists but is empty gives an empty span,
        // not none.
        if (!Inside(s) || NameOf(s) != name) continue;
        found = Contents(s);
        if (!lastWins) break;
    }
    return found;
}

bool ElfImage::ReadFile(const std::string& path, std::vector<uint8_t>& bytes, std::string* error)
{
    std::string why;
    if (ReadRegularFile(pathtext::FromUtf8(path), kMaxFileBytes, bytes, nullptr, why)) return true;
    if (error != nullptr) *error = why;
    return false;
}

}  // namespace vsl::core
