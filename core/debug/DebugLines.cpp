/*
 * Reads the .debug_line section of a big-endian ELF32 file into one address-sorted row table and
 * answers lookups both ways, from an address to a source line and from a path and line to address
 * ranges. Loading clears the old tables, runs the line program of each unit in turn, sorts the
 * rows, and only then links each row to where its stretch ends. The links are indexes into the
 * sorted rows, so any change to the row order needs them rebuilt. Paths are interned once for the
 * whole program, which lets rows from different units share a file id. Queries first choose a file
 * by its trailing path components and then scan the rows for that id.
 */
#include "core/debug/DebugLines.h"

#include "core/debug/DebugInline.h"
#include "core/debug/DwarfCursor.h"
#include "core/debug/ElfImage.h"

#include <algorithm>

namespace vsl::core {

namespace {

constexpr uint32_t kMaxLine = 0xFFFFFF;

constexpr uint64_t kLnctPath = 1;
constexpr uint64_t kLnctDirectoryIndex = 2;

// One decoded attribute of a version 5 directory or file entry. A form fills either the text or
// the number, and the other keeps its default.
struct LineFormValue {
    std::string text;
    uint64_t number = 0;
};

// Decodes the value at the cursor by its form. Callers run this even for attributes they ignore,
// because reading the value is what moves the cursor to the next one. The two offset forms differ
// only in the string section they look in, and the offset is used only if it was read whole.
LineFormValue ReadLineForm(DwarfCursor& c, uint64_t form, std::span<const uint8_t> str,
                           std::span<const uint8_t> lineStr)
{
    LineFormValue v;
    switch (form) {
    case 0x0B: v.number = c.Fixed(1); break;
    case 0x05: v.number = c.Fixed(2); break;
    case 0x06: v.number = c.Fixed(4); break;
    case 0x07: v.number = c.Fixed(8); break;
    case 0x0F: v.number = c.Uleb(); break;
    case 0x08: v.text = c.CString(); break;
    case 0x0E: {
        const uint64_t offset = c.Fixed(4);
        if (c.Ok()) v.text = DwarfStringAt(str, offset);
        break;
    }
    case 0x1F: {
        const uint64_t offset = c.Fixed(4);
        if (c.Ok()) v.text = DwarfStringAt(lineStr, offset);
        break;
    }
    // A block carries its own length, which is read first and then stepped over.
    case 0x09: c.Skip(c.Uleb()); break;
    case 0x1E: c.Skip(16); break;
    default: break;
    }
    return v;
}

// An absolute name (a leading slash, or a colon as second character) ignores the directory, and an
// empty name yields the directory itself. The separator follows the directory's style: "C:\src"
// and "a.c" give "C:\src\a.c", while a directory with any forward slash, or with no separator at
// all, gets a forward slash.
std::string JoinPath(const std::string& directory, const std::string& name)
{
    if (name.empty()) return directory;
    if (name[0] == '/' || (name.size() > 1 && name[1] == ':')) return name;
    if (directory.empty()) return name;
    const bool backslash = directory.find('\\') != std::string::npos && directory.find('/') == std::string::npos;
    return directory + (backslash ? '\\' : '/') + name;
}

struct EntryFormat {
    uint64_t type = 0;
    uint64_t form = 0;
};

std::vector<EntryFormat> ReadFormats(DwarfCursor& c)
{
    const uint8_t count = c.U8();
    std::vector<EntryFormat> formats;
    for (uint8_t i = 0; i < count && c.Ok(); ++i) {
        EntryFormat f;
        f.type = c.Uleb();
        f.form = c.Uleb();
        formats.push_back(f);
    }
    return formats;
}

// A count read from the file can claim more entries than the unit holds bytes; it is refused before
// anything is reserved for it.
uint64_t ReadEntryCount(DwarfCursor& c)
{
    const uint64_t count = c.Uleb();
    if (count > c.Left()) c.Fail();
    return c.Ok() ? count : 0;
}

}  // namespace

// The tables refer to each other by index (rows to files, links to rows, unit lists to files), so
// they are emptied together. Sequence numbers restart at 0 with them.
void DebugLines::Clear()
{
    m_rows.clear();
    m_files.clear();
    m_fileIds.clear();
    m_unitFiles.clear();
    m_compileFolders.clear();
    m_nextSequence = 0;
    m_nextInSequence.clear();
}

// Returns the id of a path, which is its index in m_files, adding it on first sight. Comparison is
// by exact text, so two spellings of one path get two ids.
uint32_t DebugLines::InternFile(const std::string& path)
{
    const auto it = m_fileIds.find(path);
    if (it != m_fileIds.end()) return it->second;
    const uint32_t id = uint32_t(m_files.size());
    m_files.push_back(path);
    m_fileIds.emplace(path, id);
    return id;
}

bool DebugLines::LoadFromElf(const std::string& path)
{
    return ElfImage::LoadFile(*this, path);
}

bool DebugLines::LoadFromElf(std::span<const uint8_t> bytes)
{
    // Clearing comes before any check, so a failed load leaves the tables empty and not filled
    // from the previous file.
    Clear();
    ElfImage elf;
    if (!elf.Open(bytes, ElfImage::Order::BigOnly, true)) return false;
    const auto line = elf.Find(".debug_line", true);
    if (!line || line->empty()) return false;
    // Both string sections are optional; a missing one becomes an empty span.
    const std::span<const uint8_t> str = elf.Find(".debug_str", true).value_or(std::span<const uint8_t>{});
    const std::span<const uint8_t> lineStr = elf.Find(".debug_line_str", true).value_or(std::span<const uint8_t>{});
    // A source compiled under a relative name is found again from the folder it was compiled in, which
    // only the unit's entry in .debug_info says for line tables before version 5.
    m_compileFolders = DebugInline::CompileFolders(bytes);

    size_t offset = 0;
    while (true) {
        bool ok = true;
        const size_t next = ParseUnit(*line, str, lineStr, offset, ok);
        // Stops on a broken unit, on no progress (fewer than four bytes left returns the same
        // offset) or at the end of the section. Rows gathered before the stop are kept, and the
        // load succeeds if there are any.
        if (!ok || next <= offset || next >= line->size()) break;
        offset = next;
    }
    // The folders are needed only while units are parsed.
    m_compileFolders.clear();
    // Equal addresses are ordered by sequence number, and the stable sort keeps rows of one
    // sequence at one address in the order the line program emitted them. ResolveLine and
    // IndexSequences both depend on this order.
    std::stable_sort(m_rows.begin(), m_rows.end(), [](const Row& a, const Row& b) {
        return a.address != b.address ? a.address < b.address : a.sequence < b.sequence;
    });
    IndexSequences();
    return !m_rows.empty();
}

// Parses the unit at the offset and returns where the next one starts. A false ok ends the whole
// load, while returning the end with ok still true skips just this unit, as for a version outside
// 2 to 5.
size_t DebugLines::ParseUnit(std::span<const uint8_t> line, std::span<const uint8_t> str,
                             std::span<const uint8_t> lineStr, size_t offset, bool& ok)
{
    const size_t sectionSize = line.size();
    if (offset > sectionSize || sectionSize - offset < 4) return offset;
    DwarfCursor head(line, offset, sectionSize);
    const uint32_t length = head.U32();
    // The length is compared with what remains by subtraction, which cannot underflow after the
    // check above. All ones marks the 64-bit format, which is not read.
    if (length == 0xFFFFFFFF || uint64_t{length} > sectionSize - offset - 4) {
        ok = false;
        return sectionSize;
    }
    const size_t end = offset + 4 + length;
    DwarfCursor c(line, offset + 4, end);

    const uint16_t version = c.U16();
    if (!c.Ok() || version < 2 || version > 5) return end;
    if (version == 5) {
        // Version 5 places two single-byte fields before the header length. Their values are not
        // used, but they must be consumed for the following fields to line up.
        c.U8();
        c.U8();
        if (!c.Ok()) {
            ok = false;
            return end;
        }
    }
    const uint32_t headerLength = c.U32();
    if (!c.Ok()) {
        ok = false;
        return end;
    }
    // The header length counts from just after its own field, so the position is taken here,
    // before more is read. The sum is 64-bit, so a huge length cannot wrap and is caught by the
    // later comparison with the end.
    const uint64_t programStart = uint64_t{c.Position()} + headerLength;
    const uint8_t minInstLength = c.U8();
    if (version >= 4) c.U8();
    const bool defaultIsStmt = c.U8() != 0;
    const int8_t lineBase = int8_t(c.U8());
    const uint8_t lineRange = c.U8();
    const uint8_t opcodeBase = c.U8();
    // A zero line range would divide by zero in the special opcodes, and a zero opcode base would
    // wrap the size of the length table below.
    if (!c.Ok() || lineRange == 0 || opcodeBase == 0) return end;
    std::vector<uint8_t> opcodeLengths(opcodeBase - 1u);
    for (uint8_t& n : opcodeLengths) n = c.U8();

    const auto folder = m_compileFolders.find(offset);
    const std::string compileFolder = folder != m_compileFolders.end() ? folder->second : std::string();
    std::vector<std::string> unitPaths;
    if (version <= 4) {
        // Directory 0 is the compile folder, and the others may be relative to it.
        std::vector<std::string> directories{compileFolder};
        while (c.Ok()) {
            std::string d = c.CString();
            if (d.empty() || !c.Ok()) break;
            directories.push_back(JoinPath(compileFolder, d));
        }
        // File numbers start at 1 before version 5, so an empty path holds place 0 and the numbers
        // index the list directly. Version 5 counts from 0 and needs no such entry.
        unitPaths.emplace_back();
        while (c.Ok()) {
            std::string name = c.CString();
            if (name.empty() || !c.Ok()) break;
            const uint64_t dir = c.Uleb();
            c.Uleb();
            c.Uleb();
            unitPaths.push_back(JoinPath(dir < directories.size() ? directories[dir] : std::string(), name));
        }
    } else {
        const std::vector<EntryFormat> dirFormats = ReadFormats(c);
        const uint64_t dirCount = ReadEntryCount(c);
        std::vector<std::string> directories;
        directories.reserve(size_t(dirCount));
        for (uint64_t i = 0; i < dirCount && c.Ok(); ++i) {
            std::string text;
            for (const EntryFormat& f : dirFormats) {
                LineFormValue v = ReadLineForm(c, f.form, str, lineStr);
                if (f.type == kLnctPath) text = std::move(v.text);
            }
            // Directory 0 names the compile folder itself; the others may be relative to it.
            directories.push_back(directories.empty() ? JoinPath(compileFolder, text)
                                                      : JoinPath(directories.front(), text));
        }
        const std::vector<EntryFormat> fileFormats = c.Ok() ? ReadFormats(c) : std::vector<EntryFormat>{};
        const uint64_t fileCount = c.Ok() ? ReadEntryCount(c) : 0;
        unitPaths.reserve(size_t(fileCount));
        for (uint64_t i = 0; i < fileCount && c.Ok(); ++i) {
            std::string name;
            uint64_t dir = 0;
            for (const EntryFormat& f : fileFormats) {
                LineFormValue v = ReadLineForm(c, f.form, str, lineStr);
                if (f.type == kLnctPath) name = std::move(v.text);
                if (f.type == kLnctDirectoryIndex) dir = v.number;
            }
            unitPaths.push_back(JoinPath(dir < directories.size() ? directories[dir] : std::string(), name));
        }
    }
    if (!c.Ok()) {
        ok = false;
        return end;
    }

    std::vector<uint32_t> ids;
    ids.reserve(unitPaths.size());
    // From here on a unit's file number is turned into a program-wide id through this list. It is
    // stored under the unit's offset before the program runs, so ResolveUnitFile works even if the
    // program turns out to be broken.
    for (const std::string& p : unitPaths) ids.push_back(InternFile(p));
    m_unitFiles[offset] = ids;
    // Each unit starts with a fresh sequence number and takes another after every end row, so no
    // two units share one.
    uint32_t sequence = m_nextSequence++;

    if (programStart > end) {
        ok = false;
        return end;
    }
    DwarfCursor p(line, size_t(programStart), end);
    uint32_t address = 0;
    // Unsigned and wrapping: a hostile advance cannot overflow, and anything outside the valid lines
    // is stored as 0.
    uint64_t lineReg = 1;
    uint64_t fileReg = 1;
    bool isStmt = defaultIsStmt;
    const auto emit = [&](bool endSequence) {
        Row r;
        r.address = address;
        r.line = lineReg >= 1 && lineReg <= kMaxLine ? uint32_t(lineReg) : 0;
        r.file = fileReg < ids.size() ? ids[size_t(fileReg)] : 0;
        r.endSequence = endSequence;
        r.isStmt = isStmt;
        r.sequence = sequence;
        m_rows.push_back(r);
    };
    while (p.Ok() && p.Position() < end) {
        const uint8_t op = p.U8();
        // A special opcode advances line and address together and emits a row. With opcode base
        // 13, line base -5, line range 14 and instruction length 2, opcode 75 gives adjusted 62:
        // the line moves by -5 + 62 % 14 = 1 and the address by 62 / 14 * 2 = 8.
        if (op >= opcodeBase) {
            const uint32_t adjusted = op - opcodeBase;
            lineReg += uint64_t(int64_t{lineBase} + int64_t(adjusted % lineRange));
            address += (adjusted / lineRange) * minInstLength;
            emit(false);
            continue;
        }
        switch (op) {
        case 0: {
            const uint64_t opLength = p.Uleb();
            if (!p.Ok()) break;
            // An extended opcode that claims more bytes than are left ends this unit only; ok
            // stays true, so the next unit is still read.
            if (opLength > p.Left()) return end;
            const size_t next = p.Position() + size_t(opLength);
            if (opLength == 0) break;
            const uint8_t sub = p.U8();
            if (sub == 1) {
                // The end row marks the first address past the sequence. It is emitted under the
                // old number before the registers return to their starting values.
                emit(true);
                sequence = m_nextSequence++;
                address = 0;
                lineReg = 1;
                fileReg = 1;
                isStmt = defaultIsStmt;
            } else if (sub == 2) {
                address = p.U32();
                if (!p.Ok()) address = 0;
            } else if (sub == 4) {
                p.Uleb();
            }
            // Moves to the declared end of the opcode whatever was read of it, which is how
            // unhandled extended opcodes are passed over.
            if (p.Ok()) p.Seek(next);
            break;
        }
        case 1: emit(false); break;
        case 2: address += uint32_t(p.Uleb() * minInstLength); break;
        case 3: lineReg += uint64_t(p.Sleb()); break;
        case 4: fileReg = p.Uleb(); break;
        // The operand is read only to move past it, since rows have no field for it; the same
        // holds for opcode 12.
        case 5: p.Uleb(); break;
        case 6: isStmt = !isStmt; break;
        case 7:
        case 10:
        case 11: break;
        // Advances the address as special opcode 255 would, without a row or a line change. With
        // base 13 and range 14 that is 242 / 14 = 17 instruction lengths.
        case 8: address += uint32_t((255u - opcodeBase) / lineRange) * minInstLength; break;
        // This operand is a plain two-byte number and is not scaled by the instruction length.
        case 9: address += p.U16(); break;
        case 12: p.Uleb(); break;
        default:
            // Standard opcodes without a case here are skipped using the operand count the header
            // gives for them. The opcode is below the base, so the index stays inside the table.
            for (uint8_t i = 0; i < opcodeLengths[op - 1u] && p.Ok(); ++i) p.Uleb();
            break;
        }
    }
    ok = p.Ok();
    return end;
}

void DebugLines::IndexSequences()
{
    // Rows of one sequence at one address (location views) all describe the code from there to the
    // next address the sequence reaches, so each row's stretch ends at the first later row of its
    // sequence at a greater address: a statement row followed by a view row at its address keeps the
    // code it starts, as the GNU debugger reads it.
    m_nextInSequence.assign(m_rows.size(), m_rows.size());
    std::unordered_map<uint32_t, size_t> later;
    // Walks backwards, with the map holding the nearest later row of each sequence. For rows at
    // 0x10, 0x10 and 0x14, the second links to the third; the first finds the second at its own
    // address and copies that link, so both end at 0x14.
    for (size_t i = m_rows.size(); i-- > 0;) {
        const auto it = later.find(m_rows[i].sequence);
        if (it != later.end()) {
            const size_t j = it->second;
            m_nextInSequence[i] = m_rows[j].address > m_rows[i].address ? j : m_nextInSequence[j];
            it->second = i;
        } else {
            later.emplace(m_rows[i].sequence, i);
        }
    }
}

}  // namespace vsl::core

namespace vsl::core {

namespace {

// Splits on both kinds of slash, drops empty parts and lowers ASCII letters, so "C:\Src//A.c"
// becomes "c:", "src", "a.c".
std::vector<std::string> PathComponents(std::string_view path)
{
    std::vector<std::string> parts;
    std::string current;
    for (const char ch : path) {
        if (ch == '/' || ch == '\\') {
            if (!current.empty()) parts.push_back(std::move(current));
            current.clear();
            continue;
        }
        current.push_back(ch >= 'A' && ch <= 'Z' ? char(ch - 'A' + 'a') : ch);
    }
    if (!current.empty()) parts.push_back(std::move(current));
    return parts;
}

}  // namespace

// Takes the last row at or below the address. If that is an end row, the address lies in a gap
// between sequences and has no line. A line of 0 can be returned and means the row had no valid
// line.
std::optional<SourceLocation> DebugLines::ResolveLine(uint32_t pc) const
{
    const auto after = std::upper_bound(m_rows.begin(), m_rows.end(), pc,
                                        [](uint32_t value, const Row& r) { return value < r.address; });
    if (after == m_rows.begin()) return std::nullopt;
    const Row& row = *(after - 1);
    if (row.endSequence) return std::nullopt;
    SourceLocation location;
    if (row.file < m_files.size()) location.path = m_files[row.file];
    location.line = row.line;
    return location;
}

// Counts equal components from the file name backwards: "src/a.c" against "/work/src/A.c" scores
// 2. Paths that differ in the file name itself score -1, whatever their folders.
int DebugLines::PathScore(std::string_view a, std::string_view b)
{
    const std::vector<std::string> pa = PathComponents(a);
    const std::vector<std::string> pb = PathComponents(b);
    if (pa.empty() || pb.empty()) return -1;
    int count = 0;
    for (auto ia = pa.rbegin(), ib = pb.rbegin(); ia != pa.rend() && ib != pb.rend() && *ia == *ib; ++ia, ++ib) ++count;
    return count == 0 ? -1 : count;
}

// Picks the file with the highest score; on a tie the lowest id wins and ambiguous is set. For
// "main.c", both "x/main.c" and "y/main.c" score 1, so the first is returned as ambiguous, while
// "y/main.c" scores 2 on the second alone.
std::optional<uint32_t> DebugLines::MatchFile(std::string_view path, bool* ambiguous) const
{
    if (ambiguous) *ambiguous = false;
    int best = 0;
    std::optional<uint32_t> chosen;
    size_t sharing = 0;
    for (size_t id = 0; id < m_files.size(); ++id) {
        const int score = PathScore(path, m_files[id]);
        if (score <= 0) continue;
        if (score > best) {
            best = score;
            chosen = uint32_t(id);
            // A better score discards the earlier ties, so the count covers only files at the best
            // score.
            sharing = 1;
        } else if (score == best) {
            ++sharing;
        }
    }
    if (ambiguous) *ambiguous = sharing > 1;
    return chosen;
}

std::vector<uint32_t> DebugLines::LinesWithCode(std::string_view path) const
{
    std::vector<uint32_t> lines;
    const std::optional<uint32_t> file = MatchFile(path);
    if (!file) return lines;
    for (const Row& r : m_rows)
        if (r.file == *file && !r.endSequence && r.line != 0) lines.push_back(r.line);
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    return lines;
}

// Gives the exclusive end of a row's stretch. A row with no later address in its sequence returns
// its own address, an empty stretch, and an index out of range returns 0.
uint32_t DebugLines::RowEnd(size_t rowIndex) const
{
    if (rowIndex >= m_rows.size()) return 0;
    const size_t next = m_nextInSequence[rowIndex];
    return next < m_rows.size() ? m_rows[next].address : m_rows[rowIndex].address;
}

// Turns each matching row into a half-open address range. Several rows at one address give several
// ranges with the same bounds; they are not merged.
std::vector<LineSite> DebugLines::CollectSites(uint32_t file, uint32_t line, bool statementsOnly) const
{
    std::vector<LineSite> sites;
    for (size_t i = 0; i + 1 < m_rows.size(); ++i) {
        const Row& r = m_rows[i];
        if (r.file != file || r.line != line || r.endSequence || (statementsOnly && !r.isStmt)) continue;
        const size_t next = m_nextInSequence[i];
        // Without a later address in the sequence the extent of the row is unknown, so it yields
        // no site.
        if (next >= m_rows.size()) continue;
        sites.push_back({r.address, m_rows[next].address, r.line, r.file, r.isStmt});
    }
    std::sort(sites.begin(), sites.end(), [](const LineSite& a, const LineSite& b) { return a.lo < b.lo; });
    return sites;
}

LineLookup DebugLines::ResolveLineToAddresses(std::string_view path, uint32_t line, bool statementsFirst,
                                              uint32_t window) const
{
    LineLookup result;
    result.requestedLine = line;
    result.resolvedLine = line;
    const std::optional<uint32_t> file = MatchFile(path);
    if (!file) {
        result.status = LineLookup::Status::FileUnknown;
        return result;
    }
    // Statement rows are preferred when asked for, but a line that has only other rows still
    // resolves through them.
    const auto collect = [&](uint32_t at) {
        std::vector<LineSite> sites;
        if (statementsFirst) sites = CollectSites(*file, at, true);
        if (sites.empty()) sites = CollectSites(*file, at, false);
        return sites;
    };
    result.sites = collect(line);
    if (!result.sites.empty()) {
        result.status = LineLookup::Status::Exact;
        return result;
    }
    result.status = LineLookup::Status::None;
    // The sum is checked in 64 bits so that line + k cannot wrap in the loop. If it would exceed
    // 32 bits, the search is skipped entirely.
    if (window != 0 && uint64_t{line} + window <= 0xFFFFFFFFu) {
        for (uint32_t k = 1; k <= window; ++k) {
            std::vector<LineSite> sites = collect(line + k);
            if (sites.empty()) continue;
            result.status = LineLookup::Status::Moved;
            result.resolvedLine = line + k;
            result.sites = std::move(sites);
            break;
        }
    }
    const std::vector<uint32_t> withCode = LinesWithCode(path);
    for (const uint32_t l : withCode)
        if (uint32_t(l + 40) >= line && uint32_t(line + 40) >= l) result.nearbyLines.push_back(l);
    // Tells a known file without any code lines apart from one that merely has none at the
    // requested place.
    if (withCode.empty() && result.status == LineLookup::Status::None)
        result.status = LineLookup::Status::FileNotCovered;
    return result;
}

// Maps a file number in a unit's own numbering to its path. The unit is named by the offset of its
// line program in .debug_line, the same key DebugInline gives as lineUnit, so its call sites can
// be looked up here.
std::optional<std::string> DebugLines::ResolveUnitFile(uint64_t unitOffset, uint64_t fileNumber) const
{
    const auto it = m_unitFiles.find(unitOffset);
    if (it == m_unitFiles.end() || fileNumber >= it->second.size()) return std::nullopt;
    const uint32_t id = it->second[size_t(fileNumber)];
    if (id >= m_files.size()) return std::nullopt;
    return m_files[id];
}

const char* LineLookupStatusName(LineLookup::Status status)
{
    switch (status) {
    case LineLookup::Status::Exact: return "exact";
    case LineLookup::Status::Moved: return "moved";
    case LineLookup::Status::None: return "none";
    case LineLookup::Status::FileUnknown: return "file_unknown";
    case LineLookup::Status::FileNotCovered: return "file_not_covered";
    }
    // Reached only for a value outside the enumeration.
    return "none";
}

}  // namespace vsl::core
