/*
 * Pairs an ELF file's allocated sections with an Amiga executable's loadable hunks, then
 * translates addresses between link time and run time. BuildFromBytes collects the sections and
 * accepts them only if count, size and chip placement agree with the hunks in the same order.
 * Relocate then takes one segment per section in that order and fills in the runtime addresses.
 * The translators and the two debugger strings answer nothing until relocated is set, which
 * Relocate does for the whole list and Place for a single section.
 */
#include "core/debug/ElfHunkMap.h"

#include "core/debug/ElfImage.h"
#include "core/disk/content/HunkParser.h"

#include <cstdio>

namespace vsl::core {

namespace {

// Section types and the flag bit as the ELF standard numbers them; only sections with the alloc
// flag occupy memory at run time.
constexpr uint32_t kShtNote = 7;
constexpr uint32_t kShtNobits = 8;
constexpr uint32_t kShfAlloc = 2;

// An empty file counts as unreadable, so the caller reports it by path rather than as a malformed
// ELF.
bool ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes)
{
    return ElfImage::ReadFile(path, bytes) && !bytes.empty();
}

// The smallest multiple of 4 not below the size, in 64 bits so a section near 4 GB cannot wrap.
uint64_t Aligned(uint32_t size)
{
    // Rounds up to whole longwords, the unit in which hunk sizes are counted: 10 gives 12, and 12
    // stays 12.
    return (uint64_t{size} + 3) & ~uint64_t{3};
}

bool SizeFits(uint32_t sectionSize, uint32_t holder)
{
    // The holder may exceed the rounded size by up to 16 bytes. A 10-byte section rounds to 12, so
    // 12 to 28 bytes fit, while 8 is too small and 32 too large. Build applies this to hunks and
    // Relocate to live segments.
    return holder >= Aligned(sectionSize) && holder <= Aligned(sectionSize) + 16;
}

// Bare lowercase digits without a prefix: QOffsetsReply uses them as they are, and
// AddSymbolFileArgs puts 0x in front itself.
std::string Hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

}  // namespace

// Both files are read before BuildFromBytes clears anything, so a file that cannot be read leaves
// an earlier map in place. A failure after that point leaves the map empty.
bool ElfHunkMap::Build(const std::string& elfPath, const std::string& executablePath, std::string& error)
{
    std::vector<uint8_t> elf;
    if (!ReadFileBytes(elfPath, elf)) {
        error = "could not read ELF: " + elfPath;
        return false;
    }
    std::vector<uint8_t> executable;
    if (!ReadFileBytes(executablePath, executable)) {
        error = "could not read executable: " + executablePath;
        return false;
    }
    return BuildFromBytes(elf, executable, error);
}

// Works on a local list and stores it in sections only after the last pair has been checked, so a
// refused input never leaves a partly filled map.
bool ElfHunkMap::BuildFromBytes(std::span<const uint8_t> elf, std::span<const uint8_t> executable, std::string& error)
{
    Clear();
    // 52 bytes is the size of an ELF32 header; the fixed-offset reads below, the last of them at
    // bytes 50 and 51, rely on this test.
    if (elf.size() < 52 || elf[0] != 0x7F || elf[1] != 'E' || elf[2] != 'L' || elf[3] != 'F') {
        error = "not an ELF file";
        return false;
    }
    if (elf[4] != 1) {
        error = "only 32-bit ELF is supported";
        return false;
    }
    // Byte 5 holds the data encoding, where 2 means big-endian; any other value is read as
    // little-endian.
    const bool big = elf[5] == 2;
    // Neither reader checks bounds, so each offset passed in must already be known to lie within
    // the file.
    const auto u16 = [&](size_t at) {
        return big ? uint16_t((elf[at] << 8) | elf[at + 1]) : uint16_t((elf[at + 1] << 8) | elf[at]);
    };
    const auto u32 = [&](size_t at) {
        return big ? (uint32_t{elf[at]} << 24) | (uint32_t{elf[at + 1]} << 16) | (uint32_t{elf[at + 2]} << 8) |
                         elf[at + 3]
                   : (uint32_t{elf[at + 3]} << 24) | (uint32_t{elf[at + 2]} << 16) | (uint32_t{elf[at + 1]} << 8) |
                         elf[at];
    };
    // Held in 64 bits so that the table offset plus index times entry size cannot wrap, even at
    // the largest 16-bit count and entry size.
    const uint64_t shoff = u32(32);
    const uint64_t entrySize = u16(46);
    const uint64_t count = u16(48);
    const uint64_t namesIndex = u16(50);
    if (shoff == 0 || count == 0 || entrySize < 40) {
        error = "ELF has no section headers";
        return false;
    }
    // Compares the start first and then subtracts, so an oversized offset or length cannot
    // overflow a sum and pass.
    const auto inside = [&](uint64_t at, uint64_t length) { return at <= elf.size() && length <= elf.size() - at; };
    const uint64_t namesHeader = shoff + namesIndex * entrySize;
    const uint64_t namesOffset = inside(namesHeader, 20) ? u32(size_t(namesHeader) + 16) : 0;

    std::vector<MappedSection> found;
    for (uint64_t i = 0; i < count; ++i) {
        const uint64_t h = shoff + i * entrySize;
        // Headers outside the file are passed over instead of failing at once. 24 bytes are enough
        // because the last field read, the size, starts at offset 20.
        if (!inside(h, 24)) continue;
        const size_t at = size_t(h);
        const uint32_t type = u32(at + 4);
        const uint32_t flags = u32(at + 8);
        const uint32_t size = u32(at + 20);
        // A note, such as the build-id the linker adds by default, is loaded by nothing on an Amiga:
        // the hunk converters leave it out, so it pairs with no hunk. So are the unwind tables that
        // libgcc's C routines bring (.eh_frame and its index); the debugger reads them from the ELF.
        if (size == 0 || !(flags & kShfAlloc) || type == kShtNote) continue;
        MappedSection s;
        const uint64_t nameAt = namesOffset + u32(at);
        // The bound ends an unterminated name at the end of the file, and a start past the end
        // gives an empty name.
        for (uint64_t p = nameAt; p < elf.size() && elf[size_t(p)] != 0; ++p) s.name.push_back(char(elf[size_t(p)]));
        if (s.name == ".eh_frame" || s.name == ".eh_frame_hdr") continue;
        s.linkAddress = u32(at + 12);
        s.size = size;
        s.bss = type == kShtNobits;
        found.push_back(std::move(s));
    }
    if (found.empty()) {
        error = "ELF has no allocated sections";
        return false;
    }
    const HunkParseResult parsed = HunkParser::Parse(std::vector<uint8_t>(executable.begin(), executable.end()));
    if (!parsed.valid) {
        error = "could not parse executable: " + parsed.error;
        return false;
    }
    // These pointers refer into parsed.hunks, so parsed has to stay alive and unchanged until the
    // pairing loop is done.
    std::vector<const HunkInfo*> loadable;
    for (const HunkInfo& hunk : parsed.hunks)
        if (hunk.type == HunkType::Code || hunk.type == HunkType::Data || hunk.type == HunkType::Bss)
            loadable.push_back(&hunk);
    // Pairing goes by position alone, so one extra or missing entry would shift all later pairs;
    // equal counts are required before any pair is compared.
    if (loadable.size() != found.size()) {
        error = "section/hunk count mismatch: ELF has " + std::to_string(found.size()) +
                " allocated sections but the executable has " + std::to_string(loadable.size()) + " loadable hunks";
        return false;
    }
    for (size_t k = 0; k < found.size(); ++k) {
        MappedSection& s = found[k];
        const HunkInfo& hunk = *loadable[k];
        // The size in the executable's header is what AmigaDOS allocates and can exceed the bytes
        // stored for the hunk, so it takes precedence; the stored size serves when the header
        // gives 0.
        const uint32_t hunkSize = hunk.headerSize != 0 ? hunk.headerSize : hunk.fileSize;
        if (!SizeFits(s.size, hunkSize)) {
            error = "section/hunk size mismatch at index " + std::to_string(k) + ": section " + s.name + " is " +
                    std::to_string(s.size) + " bytes but hunk " + std::to_string(k) + " is " + std::to_string(hunkSize);
            return false;
        }
        // The section name states the wish for chip memory and the hunk's flag states the result.
        // A disagreement in either direction refuses the map, since it suggests that the two lists
        // do not belong together.
        const bool expectsChip = s.name.find("MEMF_CHIP") != std::string::npos;
        const bool chip = (hunk.memoryFlags & kHunkMemChip) != 0;
        if (expectsChip != chip) {
            error = "section/hunk placement mismatch at index " + std::to_string(k) + ": " + s.name +
                    (expectsChip ? " expects chip RAM" : " expects any RAM") + " but the hunk says otherwise";
            return false;
        }
        s.chip = chip;
        // The index counts loadable hunks only, not all parsed ones; Relocate uses the same
        // position to pick the segment.
        s.hunkIndex = int32_t(k);
    }
    sections = std::move(found);
    return true;
}

// Checks all segments before writing any address, so a failure leaves earlier placements as they
// were. Segments must come in hunk order, because only the position links them to sections.
bool ElfHunkMap::Relocate(const std::vector<AmigaSegment>& segments, std::string& error)
{
    if (sections.empty()) {
        error = "no section map has been built";
        return false;
    }
    if (segments.size() != sections.size()) {
        error = "segment count mismatch: mapped " + std::to_string(sections.size()) +
                " sections but the running process has " + std::to_string(segments.size()) + " segments";
        return false;
    }
    for (size_t k = 0; k < sections.size(); ++k) {
        // A segment size of 0 skips the size check, and the section still takes that segment's
        // start address.
        if (segments[k].size == 0 || SizeFits(sections[k].size, segments[k].size)) continue;
        // A segment below the section cannot hold it; one far above it is another program's.
        const bool small = segments[k].size < Aligned(sections[k].size);
        error = "segment " + std::to_string(k) + " is " + std::to_string(segments[k].size) + " bytes, too " +
                (small ? "small" : "large") + " for section " + sections[k].name + " (" +
                std::to_string(sections[k].size) + ")";
        return false;
    }
    for (size_t k = 0; k < sections.size(); ++k) {
        sections[k].runtimeAddress = segments[k].start;
        sections[k].placed = true;
    }
    relocated = true;
    return true;
}

// Clears the placed marks even if the caller's entries had them set, so no translation works until
// Place or Relocate has run.
void ElfHunkMap::SetSections(std::vector<MappedSection> list)
{
    sections = std::move(list);
    for (MappedSection& s : sections) s.placed = false;
    relocated = false;
}

// An index past the end is ignored. One placed section is enough to set relocated, which is why
// the translators also test placed on each section.
void ElfHunkMap::Place(size_t index, uint32_t runtimeAddress)
{
    if (index >= sections.size()) return;
    sections[index].runtimeAddress = runtimeAddress;
    sections[index].placed = true;
    relocated = true;
}

void ElfHunkMap::Clear()
{
    sections.clear();
    relocated = false;
}

// Comparing the distance from the section's start with its size avoids computing an end address
// that could wrap. With link address 0x1000, size 0x200 and runtime address 0x40000, 0x1010
// becomes 0x40010, while 0x1200 is just past the end and gives none. If ranges overlap, the first
// section in the list wins.
std::optional<uint32_t> ElfHunkMap::ToRuntime(uint32_t linkAddress) const
{
    if (!relocated) return std::nullopt;
    for (const MappedSection& s : sections)
        if (s.placed && linkAddress >= s.linkAddress && linkAddress - s.linkAddress < s.size)
            return s.runtimeAddress + (linkAddress - s.linkAddress);
    return std::nullopt;
}

// The range is the section's own size, not the segment's: for a 10-byte section in a 12-byte
// segment, the two padding bytes have no link address.
std::optional<uint32_t> ElfHunkMap::ToLink(uint32_t runtimeAddress) const
{
    if (!relocated) return std::nullopt;
    for (const MappedSection& s : sections)
        if (s.placed && runtimeAddress >= s.runtimeAddress && runtimeAddress - s.runtimeAddress < s.size)
            return s.linkAddress + (runtimeAddress - s.runtimeAddress);
    return std::nullopt;
}

std::string ElfHunkMap::DescribeSections() const
{
    std::string out;
    for (const MappedSection& s : sections) {
        // snprintf cuts the text to this buffer, so a long section name cannot overrun it.
        char line[256];
        const char* marker = s.chip ? "CHIP" : "";
        if (relocated)
            std::snprintf(line, sizeof line, "%-20s link 0x%08x  runtime 0x%08x  size %-8u %s\n", s.name.c_str(),
                          s.linkAddress, s.runtimeAddress, s.size, marker);
        else
            std::snprintf(line, sizeof line, "%-20s link 0x%08x  (not relocated)  size %-8u %s\n", s.name.c_str(),
                          s.linkAddress, s.size, marker);
        out += line;
    }
    return out;
}

std::string ElfHunkMap::AddSymbolFileArgs() const
{
    if (!relocated) return {};
    std::string out;
    for (const MappedSection& s : sections) {
        if (!out.empty()) out += ' ';
        out += "-s " + s.name + " 0x" + Hex(s.runtimeAddress);
    }
    return out;
}

// Builds the reply to GDB's qOffsets query, which has room for text, data and bss only. A chip
// section, a section of another name or a missing one of the three gives an empty string, because
// the reply could not describe such a layout.
std::string ElfHunkMap::QOffsetsReply() const
{
    if (!relocated || sections.empty()) return {};
    const MappedSection* text = nullptr;
    const MappedSection* data = nullptr;
    const MappedSection* bss = nullptr;
    for (const MappedSection& s : sections) {
        if (s.chip) return {};
        if (s.name == ".text")
            text = &s;
        else if (s.name == ".data")
            data = &s;
        else if (s.name == ".bss")
            bss = &s;
        else
            return {};
    }
    if (!text || !data || !bss) return {};
    return "Text=" + Hex(text->runtimeAddress) + ";Data=" + Hex(data->runtimeAddress) +
           ";Bss=" + Hex(bss->runtimeAddress);
}

}  // namespace vsl::core
