/*
 * Builds a map from code addresses to the functions and inlined calls around them, out of the
 * DWARF 5 units of an ELF file. LoadFromElf walks the units' entries, keeps those with code as
 * scopes with their nesting depth, and after the walk gives each its name, often found at another
 * entry. The result is one list of address intervals per depth, sorted by start, which
 * ResolveInlineLevels searches from the outermost depth inwards. While loading, names are views
 * into the ELF bytes, and m_names holds the copies. CompileFolders makes a separate, shorter walk
 * and leaves the loaded intervals alone.
 */
#include "core/debug/DebugInline.h"

#include "core/debug/DwarfCursor.h"
#include "core/debug/ElfImage.h"

#include <algorithm>
#include <map>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace vsl::core {

namespace {

constexpr uint32_t kTagCompileUnit = 0x11;
constexpr uint8_t kUnitCompile = 0x01;
constexpr uint32_t kTagSubprogram = 0x2E;
constexpr uint32_t kTagInlinedSubroutine = 0x1D;

constexpr uint32_t kAtName = 0x03;
constexpr uint32_t kAtStmtList = 0x10;
constexpr uint32_t kAtCompDir = 0x1B;
constexpr uint32_t kAtLowPc = 0x11;
constexpr uint32_t kAtHighPc = 0x12;
constexpr uint32_t kAtAbstractOrigin = 0x31;
constexpr uint32_t kAtSpecification = 0x47;
constexpr uint32_t kAtRanges = 0x55;
constexpr uint32_t kAtCallFile = 0x58;
constexpr uint32_t kAtCallLine = 0x59;

constexpr uint64_t kFormAddr = 0x01;
constexpr uint64_t kFormRefAddr = 0x10;
constexpr uint64_t kFormIndirect = 0x16;
constexpr uint64_t kFormImplicitConst = 0x21;

constexpr size_t kMaxRangeListEntries = 100000;
// Ends a chain of origins that runs in a circle, such as an entry that names itself.
constexpr int kMaxOriginSteps = 8;

struct AttributeSpec {
    uint64_t attribute = 0;
    uint64_t form = 0;
    int64_t implicitConst = 0;
};

struct AbbrevDecl {
    uint64_t tag = 0;
    bool hasChildren = false;
    std::vector<AttributeSpec> specs;
};

using AbbrevTable = std::unordered_map<uint64_t, AbbrevDecl>;

// An entry that has code, held until all units are read. `origin` and the keys of the name maps
// are offsets in .debug_info; 0 stands for none, as a unit header lies there and not an entry. The
// name is a view into the ELF bytes and must not outlive them.
struct Scope {
    uint64_t origin = 0;
    uint32_t depth = 0;
    std::vector<std::pair<uint32_t, uint32_t>> ranges;
    std::string_view name;
    uint64_t callFile = 0;
    uint32_t callLine = 0;
    uint64_t lineUnit = 0;
    bool hasCallSite = false;
};

// `form` is the form after any indirection. Callers need it where it changes the meaning of a
// number: whether an end is an address or a length, and what a reference counts from.
struct InfoValue {
    uint64_t number = 0;
    std::string_view text;
    bool isText = false;
    uint64_t form = 0;
};

// An offset past the section gives an empty text, and a string without its zero byte ends with the
// section.
std::string_view TextAt(std::span<const uint8_t> section, uint64_t offset)
{
    if (offset >= section.size()) return {};
    size_t end = size_t(offset);
    while (end < section.size() && section[end] != 0) ++end;
    return {reinterpret_cast<const char*>(section.data()) + offset, end - size_t(offset)};
}

// Reads one attribute value and moves the cursor past it. Values nobody asks for are read too,
// since entries carry no lengths and the next attribute begins where this one ends. After a failed
// read the cursor is no longer Ok, which callers check before they keep anything from the entry.
InfoValue ReadInfoForm(DwarfCursor& c, uint64_t form, int64_t implicitConst, uint8_t addressSize,
                       std::span<const uint8_t> info, std::span<const uint8_t> str, std::span<const uint8_t> lineStr)
{
    InfoValue v;
    // Indirection is followed in a loop: a chain of indirect forms costs one byte each, not a frame.
    while (form == kFormIndirect && c.Ok()) {
        form = c.Uleb();
        implicitConst = 0;
    }
    v.form = form;
    if (!c.Ok()) return v;
    switch (form) {
    case 0x01: v.number = c.Fixed(addressSize == 8 ? 8 : 4); break;
    case 0x0B:
    case 0x0C:
    case 0x11:
    case 0x25:
    case 0x29: v.number = c.Fixed(1); break;
    case 0x05:
    case 0x12:
    case 0x26:
    case 0x2A: v.number = c.Fixed(2); break;
    case 0x27:
    case 0x2B: v.number = c.Fixed(3); break;
    case 0x06:
    case 0x10:
    case 0x13:
    case 0x17:
    case 0x28:
    case 0x2C: v.number = c.Fixed(4); break;
    case 0x07:
    case 0x14: v.number = c.Fixed(8); break;
    case 0x0D: v.number = uint64_t(c.Sleb()); break;
    case 0x0F:
    case 0x15:
    case 0x1A:
    case 0x1B:
    case 0x22:
    case 0x23: v.number = c.Uleb(); break;
    case 0x19: v.number = 1; break;
    case kFormImplicitConst: v.number = uint64_t(implicitConst); break;
    case 0x08: {
        const size_t start = c.Position();
        c.CString();
        // The cursor now stands behind the zero byte, which is not part of the text: "main" moves
        // it five bytes and has length 4.
        const size_t length = c.Position() - start - (c.Ok() ? 1 : 0);
        v.text = {reinterpret_cast<const char*>(info.data()) + start, length};
        v.isText = true;
        break;
    }
    case 0x0E:
    case 0x1F: {
        const uint64_t offset = c.Fixed(4);
        if (c.Ok()) {
            v.text = TextAt(form == 0x0E ? str : lineStr, offset);
            v.isText = true;
        }
        break;
    }
    case 0x0A: c.Skip(c.Fixed(1)); break;
    case 0x03: c.Skip(c.Fixed(2)); break;
    case 0x04: c.Skip(c.Fixed(4)); break;
    case 0x09:
    case 0x18: c.Skip(c.Uleb()); break;
    case 0x1E: c.Skip(16); break;
    default: break;
    }
    return v;
}

// `budget` is the number of .debug_abbrev bytes still to be parsed over all tables: real units share
// tables or use disjoint ones, while hostile ones could each start a table one byte further on.
void ParseAbbrevTable(std::span<const uint8_t> abbrev, uint64_t offset, AbbrevTable& table, size_t& budget)
{
    if (offset >= abbrev.size() || budget == 0) return;
    DwarfCursor c(abbrev, size_t(offset), abbrev.size());
    // Charges the bytes parsed when the function returns, whichever way it does, and stops at zero
    // rather than wrapping.
    struct Charge {
        DwarfCursor& c;
        size_t start;
        size_t& budget;
        ~Charge() { budget -= std::min(budget, c.Position() - start); }
    } charge{c, c.Position(), budget};
    while (c.Ok()) {
        const uint64_t code = c.Uleb();
        if (!c.Ok() || code == 0) return;
        AbbrevDecl decl;
        decl.tag = c.Uleb();
        decl.hasChildren = c.U8() != 0;
        while (c.Ok()) {
            AttributeSpec spec;
            spec.attribute = c.Uleb();
            spec.form = c.Uleb();
            if (spec.attribute == 0 && spec.form == 0) break;
            // This form keeps its value here in the table, once for all entries that use it, so it
            // must be taken now.
            if (spec.form == kFormImplicitConst) spec.implicitConst = c.Sleb();
            decl.specs.push_back(spec);
        }
        table.emplace(code, std::move(decl));
    }
}

// Appends the list's ranges to `ranges` as half-open pairs. `base` is a local copy, so a base
// entry in the list changes it for the entries after it and not for the caller. `budget` counts
// the ranges kept and is shared by the lists of one load, while kMaxRangeListEntries bounds one
// list.
void ParseRnglist(std::span<const uint8_t> rnglists, uint64_t offset, uint32_t base,
                  std::vector<std::pair<uint32_t, uint32_t>>& ranges, size_t& budget)
{
    if (offset >= rnglists.size()) return;
    DwarfCursor c(rnglists, size_t(offset), rnglists.size());
    for (size_t i = 0; i < kMaxRangeListEntries && c.Ok() && budget > 0; ++i) {
        const uint8_t kind = c.U8();
        if (!c.Ok()) return;
        uint32_t lo = 0;
        uint32_t hi = 0;
        bool have = false;
        switch (kind) {
        case 1: c.Uleb(); break;
        case 2:
        case 3:
            c.Uleb();
            c.Uleb();
            break;
        case 4: {
            const uint64_t start = c.Uleb();
            const uint64_t end = c.Uleb();
            if (start < end) {
                // With base 0x1000 the pair 0x10 and 0x24 becomes 0x1010 up to but not including
                // 0x1024.
                lo = uint32_t(base + start);
                hi = uint32_t(base + end);
                have = true;
            }
            break;
        }
        case 5: base = c.U32(); break;
        case 6: {
            lo = c.U32();
            hi = c.U32();
            have = lo < hi;
            break;
        }
        case 7: {
            lo = c.U32();
            const uint64_t length = c.Uleb();
            hi = uint32_t(lo + length);
            have = length != 0;
            break;
        }
        // Kind 0 ends the list. An unknown kind ends it too, as its operands cannot be skipped;
        // ranges read so far stay.
        default: return;
        }
        if (!c.Ok()) return;
        if (have) {
            ranges.emplace_back(lo, hi);
            --budget;
        }
    }
}

// The sections a walk over the units reads. The spans may point into the image's own buffers, so the
// image outlives them. None when there are no units to walk.
struct InfoSections {
    std::span<const uint8_t> info;
    std::span<const uint8_t> abbrev;
    std::span<const uint8_t> str;
    std::span<const uint8_t> lineStr;
    std::span<const uint8_t> rnglists;
};

std::optional<InfoSections> FindInfoSections(ElfImage& elf, std::span<const uint8_t> bytes)
{
    if (!elf.Open(bytes, ElfImage::Order::BigOnly, true)) return std::nullopt;
    const auto info = elf.Find(".debug_info", true);
    const auto abbrev = elf.Find(".debug_abbrev", true);
    if (!info || info->empty() || !abbrev || abbrev->empty()) return std::nullopt;
    const auto other = [&](const char* name) { return elf.Find(name, true).value_or(std::span<const uint8_t>{}); };
    return InfoSections{*info, *abbrev, other(".debug_str"), other(".debug_line_str"), other(".debug_rnglists")};
}

// A unit's header in .debug_info (32-bit DWARF 2 to 5). `length` false ends the walk: a unit that
// claims more bytes than are left, or 64-bit DWARF.
struct UnitHeader {
    bool length = false;
    bool read = false;  // the header's fields lie inside the unit
    size_t end = 0;
    uint16_t version = 0;
    uint8_t unitType = 0;  // DWARF 5 only
    uint8_t addressSize = 4;
    uint32_t abbrevOffset = 0;
    size_t firstEntry = 0;
};

UnitHeader ReadUnitHeader(std::span<const uint8_t> info, size_t offset)
{
    UnitHeader h;
    const size_t size = info.size();
    DwarfCursor head(info, offset, size);
    const uint32_t length = head.U32();
    if (length == 0 || length == 0xFFFFFFFF || uint64_t{length} > size - offset - 4) return h;
    h.length = true;
    h.end = offset + 4 + length;
    h.version = head.U16();
    // DWARF 5 put the unit type and the address size before the abbreviation offset; older
    // versions have the offset first.
    if (h.version == 5) {
        h.unitType = head.U8();
        h.addressSize = head.U8();
        h.abbrevOffset = head.U32();
    } else {
        h.abbrevOffset = head.U32();
        h.addressSize = head.U8();
    }
    h.firstEntry = head.Position();
    h.read = head.Ok() && h.firstEntry <= h.end;
    return h;
}

// The abbreviation table at an offset, parsed on first use (within the budget ParseAbbrevTable keeps).
const AbbrevTable& TableAt(std::map<uint64_t, AbbrevTable>& tables, std::span<const uint8_t> abbrev, uint32_t offset,
                           size_t& budget)
{
    // A table that could not be parsed stays in the map empty and is not tried again. References
    // handed out stay valid, since adding to a std::map moves no elements.
    auto table = tables.find(offset);
    if (table == tables.end()) {
        table = tables.emplace(offset, AbbrevTable{}).first;
        ParseAbbrevTable(abbrev, offset, table->second, budget);
    }
    return table->second;
}
}  // namespace

void DebugInline::Clear()
{
    m_depths.clear();
    m_names.clear();
}

// Counts intervals: a function split into three ranges counts three times.
size_t DebugInline::ScopeCount() const
{
    size_t count = 0;
    for (const auto& depth : m_depths) count += depth.size();
    return count;
}

bool DebugInline::LoadFromElf(const std::string& path)
{
    return ElfImage::LoadFile(*this, path);
}

// Succeeds when at least one scope with code was found. Earlier results are dropped first, so a
// failed load leaves the object empty.
bool DebugInline::LoadFromElf(std::span<const uint8_t> bytes)
{
    Clear();
    ElfImage elf;
    const std::optional<InfoSections> sections = FindInfoSections(elf, bytes);
    if (!sections) return false;
    const std::span<const uint8_t> info = sections->info;
    const std::span<const uint8_t> abbrev = sections->abbrev;
    const std::span<const uint8_t> str = sections->str;
    const std::span<const uint8_t> lineStr = sections->lineStr;
    const std::span<const uint8_t> rnglists = sections->rnglists;

    std::map<uint64_t, AbbrevTable> tables;
    // Keyed by offset in .debug_info across all units, because an inlined call may name a function
    // of another unit.
    std::unordered_map<uint64_t, std::string_view> nameOf;
    std::unordered_map<uint64_t, uint64_t> originOf;
    std::vector<Scope> scopes;
    // Units may share a range list, but a hostile file could make every entry read the largest one:
    // the ranges read from lists are bounded by the bytes of the lists.
    size_t rangeBudget = rnglists.size() + 1024;
    size_t abbrevBudget = abbrev.size() * 2 + 4096;

    const size_t size = info.size();
    size_t offset = 0;
    while (size - offset >= 4) {
        const UnitHeader unit = ReadUnitHeader(info, offset);
        if (!unit.length) break;
        const size_t unitEnd = unit.end;
        const uint8_t addressSize = unit.addressSize;
        if (unit.version == 5 && unit.read) {
            const AbbrevTable& table = TableAt(tables, abbrev, unit.abbrevOffset, abbrevBudget);
            DwarfCursor c(info, unit.firstEntry, size);
            uint64_t lineUnit = 0;
            uint32_t base = 0;
            // One flag per open entry with children, true for functions and inlined calls;
            // openFunctions counts the true ones and is the depth of the next scope. In a function
            // with a lexical block that holds an inlined call, the flags are true, false and the
            // call gets depth 1.
            std::vector<bool> nesting;
            uint32_t openFunctions = 0;
            while (c.Ok() && c.Position() < unitEnd) {
                const uint64_t entry = c.Position();
                const uint64_t code = c.Uleb();
                if (!c.Ok()) break;
                // A null entry closes the innermost list of children. Surplus ones, with nothing
                // open, are ignored.
                if (code == 0) {
                    if (!nesting.empty()) {
                        if (nesting.back()) --openFunctions;
                        nesting.pop_back();
                    }
                    continue;
                }
                const auto decl = table.find(code);
                // Without its declaration the entry's size is unknown, so the rest of the unit is
                // given up; scopes found before it are kept.
                if (decl == table.end()) break;
                const uint64_t tag = decl->second.tag;
                std::string_view name;
                bool hasName = false;
                std::optional<uint64_t> low;
                std::optional<uint64_t> high;
                bool highIsAddress = false;
                std::optional<uint64_t> origin;
                std::optional<uint64_t> rangesOffset;
                std::optional<uint64_t> callFile;
                std::optional<uint64_t> callLine;
                // The attributes are gathered first and judged after the loop, because their order
                // is up to the producer: the end may precede the start.
                for (const AttributeSpec& spec : decl->second.specs) {
                    const InfoValue v = ReadInfoForm(c, spec.form, spec.implicitConst, addressSize, info, str, lineStr);
                    switch (spec.attribute) {
                    case kAtName:
                        if (v.isText) {
                            name = v.text;
                            hasName = true;
                        }
                        break;
                    case kAtStmtList:
                        if (tag == kTagCompileUnit) lineUnit = v.number;
                        break;
                    case kAtLowPc: low = v.number; break;
                    case kAtHighPc:
                        high = v.number;
                        highIsAddress = v.form == kFormAddr;
                        break;
                    case kAtAbstractOrigin:
                    // A reference of form kFormRefAddr counts from the start of .debug_info, the
                    // others from their unit's header: 0x35 in a unit at 0x200 means entry 0x235.
                    case kAtSpecification: origin = v.form == kFormRefAddr ? v.number : v.number + offset; break;
                    case kAtRanges: rangesOffset = v.number; break;
                    case kAtCallFile: callFile = v.number; break;
                    case kAtCallLine: callLine = v.number; break;
                    default: break;
                    }
                }
                if (!c.Ok()) break;
                // Recorded for entries of any tag and without code too: the declaration or
                // abstract function that others refer to often has no addresses.
                if (hasName && !name.empty()) nameOf[entry] = name;
                if (origin) originOf[entry] = *origin;
                if (tag == kTagCompileUnit) {
                    if (low) base = uint32_t(*low);
                    if (decl->second.hasChildren) nesting.push_back(false);
                } else if (tag == kTagSubprogram || tag == kTagInlinedSubroutine) {
                    Scope scope;
                    scope.depth = openFunctions;
                    if (low && high) {
                        const uint32_t lo = uint32_t(*low);
                        // An end in another form than an address is a length: start 0x1000 with
                        // 0x40 ends at 0x1040.
                        const uint32_t end = highIsAddress ? uint32_t(*high) : uint32_t(*low + *high);
                        if (lo < end) scope.ranges.emplace_back(lo, end);
                    } else if (!rnglists.empty() && rangesOffset) {
                        ParseRnglist(rnglists, *rangesOffset, base, scope.ranges, rangeBudget);
                    }
                    if (!scope.ranges.empty()) {
                        scope.origin = origin.value_or(0);
                        scope.name = hasName ? name : std::string_view{};
                        scope.callFile = callFile.value_or(0);
                        scope.callLine = uint32_t(callLine.value_or(0));
                        scope.hasCallSite = callFile && callLine;
                        scope.lineUnit = lineUnit;
                        scopes.push_back(std::move(scope));
                    }
                    // Lists of children are tracked for a function without code as well, or the
                    // null entry that closes them would close the wrong level.
                    if (decl->second.hasChildren) {
                        nesting.push_back(true);
                        ++openFunctions;
                    }
                } else if (decl->second.hasChildren) {
                    nesting.push_back(false);
                }
            }
        }
        offset = unitEnd;
    }

    // Names are copied once each; a hostile file whose scopes all name different long strings is
    // bounded by the size of the file it came from.
    size_t nameBudget = bytes.size() * 4 + 4096;
    std::unordered_map<std::string_view, uint32_t> nameIndex;
    // Names are settled only after the walk, since an origin may point forward or into a later
    // unit.
    for (const Scope& scope : scopes) {
        std::string_view name = scope.name;
        if (name.empty() && scope.origin != 0) {
            uint64_t at = scope.origin;
            // Follows the origins until one has a name. For an inlined call of a member function,
            // the first step may find an unnamed abstract function and the second the declaration
            // that carries the name.
            for (int step = 0; step < kMaxOriginSteps; ++step) {
                const auto n = nameOf.find(at);
                if (n != nameOf.end()) {
                    name = n->second;
                    break;
                }
                const auto next = originOf.find(at);
                if (next == originOf.end()) break;
                at = next->second;
            }
        }
        if (name.empty()) name = "?";
        auto found = nameIndex.find(name);
        if (found == nameIndex.end()) {
            // A name beyond the budget becomes "?", which may be stored already, hence the second
            // lookup.
            if (name.size() > nameBudget) name = "?";
            found = nameIndex.find(name);
            if (found == nameIndex.end()) {
                nameBudget -= std::min(nameBudget, name.size());
                m_names.emplace_back(name);
                found = nameIndex.emplace(name, uint32_t(m_names.size() - 1)).first;
            }
        }
        if (m_depths.size() <= scope.depth) m_depths.resize(scope.depth + 1);
        for (const auto& [lo, hi] : scope.ranges)
            m_depths[scope.depth].push_back(
                {lo, hi, found->second, scope.lineUnit, scope.callFile, scope.callLine, scope.hasCallSite});
    }
    for (auto& depth : m_depths)
        std::sort(depth.begin(), depth.end(), [](const Interval& a, const Interval& b) { return a.low < b.low; });
    return !m_depths.empty();
}

// Maps a unit's line program, by its offset in .debug_line, to the folder it was compiled in.
// Takes DWARF 2 to 5, where the inline walk takes version 5 alone, and reads nothing stored in the
// object.
std::map<uint64_t, std::string> DebugInline::CompileFolders(std::span<const uint8_t> elfBytes)
{
    std::map<uint64_t, std::string> folders;
    ElfImage elf;
    const std::optional<InfoSections> sections = FindInfoSections(elf, elfBytes);
    if (!sections) return folders;
    const std::span<const uint8_t> info = sections->info;
    std::map<uint64_t, AbbrevTable> tables;
    size_t abbrevBudget = sections->abbrev.size() * 2 + 4096;
    const size_t size = info.size();
    size_t offset = 0;
    // Only each unit's first entry is read: the compile unit carries the folder and its line program.
    while (size - offset >= 4) {
        const UnitHeader unit = ReadUnitHeader(info, offset);
        if (!unit.length) break;
        const uint8_t addressSize = unit.addressSize;
        // Older headers have no unit type; there the tag of the first entry tells a compile unit.
        const bool compileUnit =
            unit.version >= 2 && unit.version <= 5 && (unit.version < 5 || unit.unitType == kUnitCompile);
        if (compileUnit && unit.read) {
            const AbbrevTable& table = TableAt(tables, sections->abbrev, unit.abbrevOffset, abbrevBudget);
            DwarfCursor c(info, unit.firstEntry, unit.end);
            const auto decl = table.find(c.Uleb());
            if (c.Ok() && decl != table.end() && decl->second.tag == kTagCompileUnit) {
                std::optional<uint64_t> lineUnit;
                std::string_view folder;
                for (const AttributeSpec& spec : decl->second.specs) {
                    const InfoValue v = ReadInfoForm(c, spec.form, spec.implicitConst, addressSize, info, sections->str,
                                                     sections->lineStr);
                    if (!c.Ok()) break;
                    if (spec.attribute == kAtStmtList && !v.isText) lineUnit = v.number;
                    if (spec.attribute == kAtCompDir && v.isText) folder = v.text;
                }
                // When several units share a line program the first folder stays. An entry that
                // broke off adds nothing.
                if (c.Ok() && lineUnit && !folder.empty()) folders.emplace(*lineUnit, std::string(folder));
            }
        }
        offset = unit.end;
    }
    return folders;
}

// Gives the functions around the address, outermost first. A level's call file and line tell where
// the level before it calls it. The search ends at the first depth without a match, since an
// inlined call lies inside the code of its caller. At each depth the last interval that starts at
// or before the address is tested alone, which relies on intervals of one depth not overlapping.
std::vector<DebugInline::InlineLevel> DebugInline::ResolveInlineLevels(uint32_t address) const
{
    std::vector<InlineLevel> levels;
    for (const auto& depth : m_depths) {
        const auto after = std::upper_bound(depth.begin(), depth.end(), address,
                                            [](uint32_t value, const Interval& i) { return value < i.low; });
        if (after == depth.begin()) break;
        const Interval& interval = *(after - 1);
        if (address >= interval.high) break;
        levels.push_back(
            {m_names[interval.name], interval.lineUnit, interval.callFile, interval.callLine, interval.hasCallSite});
    }
    return levels;
}

std::vector<std::string> DebugInline::ResolveInlineStack(uint32_t address) const
{
    std::vector<std::string> names;
    for (InlineLevel& level : ResolveInlineLevels(address)) names.push_back(std::move(level.name));
    return names;
}

}  // namespace vsl::core
