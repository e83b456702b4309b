// Memory search from the console: bytes or text (F, FS), text whose letters were shifted by a constant
// (FR), longwords equal to an address (FAQ) and instructions whose text names an address (FA).
//
// The byte searches read the mapped regions' host bytes in place, one overlap of a search range with a
// region at a time: a match never straddles two regions, the chip and CIA register spaces are never
// read, and a search over all RAM costs no call per byte. Nothing is written.

#include "console/ArCommandInterpreter.h"
#include "console/ArText.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>

namespace vsl::core {

namespace {

// Ends the collecting in CmdFind and in the quick form of CmdFindAccess. Reaching it is read as
// "there may be more", so a search with exactly 256 hits is reported as capped too.
constexpr size_t kMatchCap = 256;
// Each listed match prints two hex rows, so a full listing is 40 rows.
constexpr size_t kListedMatches = 20;
constexpr size_t kRelativeLineCap = 256;
constexpr int kAccessLineCap = 100;
constexpr const char* kFindUsage = "Usage: F (-L) <string|bytes>(,<start> <end>)";

// Only A-Z fold, as the C locale's tolower does.
uint8_t FoldCase(uint8_t byte)
{
    return byte >= 'A' && byte <= 'Z' ? uint8_t(byte - 'A' + 'a') : byte;
}

// A token that reads as an address typed for a range: 5 to 8 hex digits after one optional "$".
bool IsRangeWord(const std::string& token, uint32_t& value)
{
    const std::string digits = !token.empty() && token[0] == '$' ? token.substr(1) : token;
    // Eight digits fill 32 bits. Words of up to four digits, such as 4E75, are left alone because
    // they are ordinary search bytes, while C00000 reads as an address.
    if (digits.size() < 5 || digits.size() > 8) return false;
    const std::optional<uint32_t> parsed = ar::ParseHexAt(digits, 0, digits.size());
    if (!parsed) return false;
    value = *parsed;
    return true;
}

// Builds the value byte by byte, so it works at odd addresses and whatever the host's own byte
// order: 00 C0 00 00 gives 0x00C00000. The caller must make sure that four bytes can be read.
uint32_t BigEndianLong(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}

}  // namespace

// Cuts each range down to the parts that lie in mapped regions. Each result points straight into
// the region's host bytes, so it holds only while that memory stays in place. Without a memory the
// result is empty, which the callers treat as nothing to search.
std::vector<ArCommandInterpreter::SearchOverlap>
ArCommandInterpreter::SearchOverlaps(const std::vector<SearchRange>& ranges, bool writableOnly) const
{
    std::vector<SearchOverlap> out;
    if (m_memory == nullptr) return out;
    for (const SearchRange& range : ranges) {
        for (const ArMemoryAccess::Region& region : m_memory->Regions()) {
            // An empty region has no last byte: with base 0, the size - 1 below would wrap to the
            // largest 64-bit value and pass as a real overlap.
            if (region.size == 0 || (writableOnly && !region.writable)) continue;
            const uint64_t from = std::max<uint64_t>(range.start, region.base);
            // Both ends are inclusive, hence the - 1 here and the + 1 in the stored size. A region
            // at $C00000 of $80000 bytes and a range $C7FFF0-$C80010 give $C7FFF0-$C7FFFF, 16
            // bytes.
            const uint64_t to = std::min<uint64_t>(range.end, uint64_t(region.base) + region.size - 1);
            if (from > to) continue;
            out.push_back({region.data + (from - region.base), uint32_t(from), to - from + 1, region.name});
        }
    }
    return out;
}

// Returns an error text when the pattern seems to end in a range typed without its comma, and an
// empty string when there is nothing to object to. A quoted pattern is checked just for text after
// the closing quote; an unclosed quote is passed on for ParsePattern to judge.
std::string ArCommandInterpreter::SearchRangeWithoutComma(const std::string& patternText)
{
    const std::string text = ar::Trim(patternText);
    if (!text.empty() && text[0] == '"') {
        const size_t close = text.find('"', 1);
        if (close != std::string::npos && !ar::Trim(text.substr(close + 1)).empty())
            return "Error: text after the closing quote. A range goes after a comma: F \"text\",<start> <end>";
        return {};
    }
    const std::vector<std::string> tokens = Tokenize(text);
    // At least one word must remain as the pattern besides the two range words: "4E75 C00000
    // C80000" is questioned, while "C00000 C80000" alone goes on as bytes.
    if (tokens.size() < 3) return {};
    const std::string& first = tokens[tokens.size() - 2];
    const std::string& second = tokens[tokens.size() - 1];
    uint32_t low = 0, high = 0;
    // Two long words in falling or equal order do not look like a range and stay search bytes.
    if (!IsRangeWord(first, low) || !IsRangeWord(second, high) || low >= high) return {};
    return fmt::format("Error: \"{0} {1}\" reads as a range, and a range goes after a comma: F <bytes>,{0} {1}. "
                       "To search for those bytes, group them differently.",
                       first, second);
}

// Reads an optional start and end from the tokens at index onwards; CmdFindAccess passes 1 to step
// past its target address. With no token there, every non-empty region is taken, or just the
// writable ones when everyRegion is false. A typed range is not filtered by that flag. On false,
// ranges is left empty.
bool ArCommandInterpreter::ResolveSearchRange(const std::vector<std::string>& tokens, size_t index,
                                              std::vector<SearchRange>& ranges, bool everyRegion) const
{
    ranges.clear();
    if (index >= tokens.size()) {
        if (m_memory != nullptr)
            for (const ArMemoryAccess::Region& region : m_memory->Regions())
                if ((everyRegion || region.writable) && region.size != 0)
                    ranges.push_back({region.base, uint32_t(uint64_t(region.base) + region.size - 1)});
        return true;
    }
    const std::optional<uint32_t> start = ParseNumber(tokens[index]);
    if (!start) return false;
    // A start without an end runs to the top of the 32-bit space. The byte searches clip that to
    // mapped memory, while the disassembly search walks it until its budget is spent.
    uint32_t end = 0xFFFFFFFF;
    if (index + 1 < tokens.size()) {
        const std::optional<uint32_t> last = ParseNumber(tokens[index + 1]);
        if (!last || *last < *start) return false;
        end = *last;
    }
    ranges.push_back({*start, end});
    return true;
}

std::string ArCommandInterpreter::DescribeSearched(const std::vector<SearchOverlap>& overlaps)
{
    // Lets the user tell a range that missed all memory from one that was searched without a hit.
    if (overlaps.empty()) return "Searched nothing: the range lies in no mapped memory.";
    std::string text = "Searched";
    for (size_t i = 0; i < overlaps.size(); ++i)
        text += fmt::format("{} {} ${:06X}-${:06X}", i == 0 ? "" : ",", overlaps[i].region, overlaps[i].base,
                            overlaps[i].base + overlaps[i].size - 1);
    return text + ".";
}

void ArCommandInterpreter::ReportMatches(const std::vector<uint32_t>& matches)
{
    if (matches.empty()) {
        Info("Not found.");
        return;
    }
    for (size_t i = 0; i < matches.size(); i += 4) {
        std::string row;
        for (size_t k = i; k < std::min(matches.size(), i + 4); ++k)
            row += fmt::format("{}${:08X}", k == i ? "" : "  ", matches[k]);
        Emit(row, ArColor::Address);
    }
    // The searches stop collecting at the cap, so the count can equal it but not pass it.
    if (matches.size() >= kMatchCap) Info(fmt::format("Output capped at {} matches.", kMatchCap));
    Info(fmt::format("{} match{}.", matches.size(), ar::Plural(matches.size(), "es")));
}

// The text is taken apart in a fixed order: the -L option, then the range after the last comma,
// then the pattern. The overlaps searched are reported before the matches, which are shown either
// as addresses or, with -L, as hex rows.
void ArCommandInterpreter::CmdFind(const std::string& args, bool ignoreCase)
{
    if (!RequireRunning()) return;
    std::string text = ar::Trim(args);
    bool listed = false;
    // The option must stand alone or be followed by a space, so text such as "-Lx" is still
    // searched for as typed.
    if (text.size() >= 2 && text[0] == '-' && (text[1] == 'L' || text[1] == 'l') &&
        (text.size() == 2 || text[2] == ' ')) {
        listed = true;
        text = ar::Trim(text.substr(2));
    }
    std::string patternText = text, rangeText;
    SplitAtLastComma(text, patternText, rangeText);
    // Asked before parsing, because a range typed without its comma could be taken for more
    // pattern bytes and the search would just find nothing.
    if (const std::string hint = SearchRangeWithoutComma(patternText); !hint.empty()) {
        Error(hint);
        return;
    }
    std::vector<uint8_t> pattern;
    if (!ParsePattern(patternText, pattern)) {
        Error(kFindUsage);
        return;
    }
    std::vector<SearchRange> ranges;
    if (!ResolveSearchRange(Tokenize(rangeText), 0, ranges, true)) {
        Error("Error: bad range");
        return;
    }
    std::vector<uint8_t> folded = pattern;
    // The pattern is folded once here and each memory byte as it is compared. Bytes typed as
    // numbers fold too: 41 becomes 61, so it finds both 41 and 61.
    if (ignoreCase) std::transform(folded.begin(), folded.end(), folded.begin(), FoldCase);
    std::vector<uint32_t> matches;
    const std::vector<SearchOverlap> overlaps = SearchOverlaps(ranges, false);
    Info(DescribeSearched(overlaps));
    for (const SearchOverlap& overlap : overlaps) {
        // The bound keeps the whole comparison inside the overlap: 10 bytes and a pattern of 4
        // allow p from 0 to 6. Written as a sum, it also holds when the overlap is shorter than
        // the pattern, where a subtraction would wrap. Moving on by one byte means matches that
        // overlap each other are all found.
        for (uint64_t p = 0; p + pattern.size() <= overlap.size && matches.size() < kMatchCap; ++p) {
            const uint8_t* at = overlap.data + p;
            const bool same = ignoreCase
                                  ? std::equal(folded.begin(), folded.end(), at,
                                               [](uint8_t wanted, uint8_t seen) { return wanted == FoldCase(seen); })
                                  : std::equal(pattern.begin(), pattern.end(), at);
            if (same) matches.push_back(uint32_t(overlap.base + p));
        }
    }
    if (!listed) {
        ReportMatches(matches);
        return;
    }
    if (matches.empty()) {
        Info("Not found.");
        return;
    }
    const uint32_t length = uint32_t(pattern.size());
    for (size_t i = 0; i < std::min(matches.size(), kListedMatches); ++i) {
        const uint32_t at = matches[i];
        Emit(MakeMemHexArLineHighlighted(at, at, at + length));
        // The second row starts 16 bytes on with the same highlight bounds, so a pattern too long
        // for the first row stays marked in the second.
        Emit(MakeMemHexArLineHighlighted(at + 16, at, at + length));
    }
    if (matches.size() > kListedMatches)
        Info(fmt::format("Showing first {} of {}{} matches.", kListedMatches, matches.size(),
                         matches.size() >= kMatchCap ? "+" : ""));
    else
        Info(fmt::format("{} match{}.", matches.size(), ar::Plural(matches.size(), "es")));
}

void ArCommandInterpreter::CmdFindRelative(const std::string& args)
{
    if (!RequireRunning()) return;
    const std::string text = ar::Trim(args);
    std::string patternText = text, rangeText;
    SplitAtLastComma(text, patternText, rangeText);
    std::vector<uint8_t> pattern;
    // One byte has no step to a neighbour and would match everywhere, so at least two are needed.
    if (!ParsePattern(patternText, pattern) || pattern.size() < 2) {
        Error("Usage: FR <string>(,<start> <end>)");
        return;
    }
    std::vector<SearchRange> ranges;
    if (!ResolveSearchRange(Tokenize(rangeText), 0, ranges, true)) {
        Error("Error: bad range");
        return;
    }
    // A shifted text keeps the steps from each letter to the next.
    std::vector<uint8_t> steps;
    // Differences are kept modulo 256, so falling steps work too: "CAT" is 43 41 54 and gives FE
    // 13. Memory holding 46 44 57 has the same steps and is reported with offset +03.
    for (size_t k = 0; k + 1 < pattern.size(); ++k) steps.push_back(uint8_t(pattern[k + 1] - pattern[k]));
    size_t printed = 0;
    const std::vector<SearchOverlap> overlaps = SearchOverlaps(ranges, false);
    Info(DescribeSearched(overlaps));
    for (const SearchOverlap& overlap : overlaps) {
        for (uint64_t m = 0; m + pattern.size() <= overlap.size; ++m) {
            const uint8_t* at = overlap.data + m;
            bool same = true;
            for (size_t k = 0; k < steps.size() && same; ++k) same = uint8_t(at[k + 1] - at[k]) == steps[k];
            if (!same) continue;
            // The offset is the byte seen minus the byte typed, modulo 256: +00 is the text
            // itself, and a shift down by one shows as +FF.
            Emit(fmt::format("${:08X} (offset +{:02X})", uint32_t(overlap.base + m), uint8_t(at[0] - pattern[0])),
                 ArColor::Address);
            if (++printed == kRelativeLineCap) {
                Info("Output capped.");
                return;
            }
        }
    }
    if (printed == 0)
        Info("Not found.");
    else
        Info(fmt::format("{} match{}.", printed, ar::Plural(printed, "es")));
}

// The quick form compares raw longwords at every byte position, odd ones included. The full form
// disassembles the ranges and looks for the address in the instruction text, within a budget of
// m_decodeLimit decodes shared by all the ranges.
void ArCommandInterpreter::CmdFindAccess(const std::string& args, bool quick)
{
    if (!RequireRunning()) return;
    const std::vector<std::string> tokens = Tokenize(args);
    if (tokens.empty()) {
        Error("Usage: FA <addr> (<start> <end>)");
        return;
    }
    const std::optional<uint32_t> target = ParseNumber(tokens[0]);
    if (!target) {
        Error("Error: bad address");
        return;
    }
    std::vector<SearchRange> ranges;
    if (!ResolveSearchRange(tokens, 1, ranges)) {
        Error("Error: bad range");
        return;
    }
    if (quick) {
        std::vector<uint32_t> matches;
        for (const SearchOverlap& overlap : SearchOverlaps(ranges, false))
            for (uint64_t p = 0; p + 4 <= overlap.size && matches.size() < kMatchCap; ++p)
                if (BigEndianLong(overlap.data + p) == *target) matches.push_back(uint32_t(overlap.base + p));
        ReportMatches(matches);
        return;
    }
    if (!m_host.DisassembleOne) {
        Error("Error: disassembler unavailable");
        return;
    }
    // A plain substring test on the instruction text, so the short form also finds longer numbers.
    const std::string longForm = fmt::format("${:08X}", *target);
    // Both forms are needed because the "$" is part of the test: for DFF180 they are "$00DFF180"
    // and "$DFF180", and neither contains the other.
    const std::string shortForm = fmt::format("${:X}", *target);
    int printed = 0;
    uint64_t decoded = 0;
    // One line for the whole search: its texts keep their room from one instruction to the next.
    Disassembler::Line line;
    // Where the instruction budget ran out before the ranges did: the user is told the search is not
    // whole, and where to go on from.
    std::optional<uint64_t> cutAt;
    for (const SearchRange& range : ranges) {
        // Instructions start on even addresses, so an odd start moves down by one. The address is
        // held in 64 bits so that it can pass an end of FFFFFFFF and finish the loop.
        uint64_t address = range.start & ~1u;
        // Covers a range that is reached with the budget already spent: its start is where the
        // user must go on. The first cut is kept and later ranges do not overwrite it.
        if (decoded >= m_decodeLimit && !cutAt) cutAt = address;
        while (address <= range.end && decoded < m_decodeLimit) {
            // An undecodable word counts against the budget too, so a range over unmapped space ends.
            if (!m_host.DisassembleOne(uint32_t(address), line) || line.next <= address) {
                // The same step also serves a decode whose next address does not move forward,
                // which would otherwise repeat one address until the budget was gone.
                address += 2;
                ++decoded;
                continue;
            }
            if (line.text.find(longForm) != std::string::npos || line.text.find(shortForm) != std::string::npos) {
                ArLine row;
                row.text = Disassembler::FormatLine(line);
                row.spans = {{0, 8, ArColor::Address, 0}};
                // The length is checked because size() - 8 is unsigned and would wrap for a
                // shorter text.
                if (row.text.size() > 8) row.spans.push_back({8, uint32_t(row.text.size() - 8), ArColor::Default, 0});
                Emit(row);
                if (++printed == kAccessLineCap) {
                    Info("Output capped.");
                    return;
                }
            }
            address = line.next;
            ++decoded;
        }
        // A range that was finished leaves address beyond its end, so this records just a stop in
        // mid-range.
        if (address <= range.end && !cutAt) cutAt = address;
    }
    if (printed == 0)
        Info("Not found.");
    else
        Info(fmt::format("{} match{}.", printed, ar::Plural(size_t(printed), "es")));
    if (cutAt)
        Info(fmt::format("Search stopped after {} instructions, at ${:08X}: search from there for the rest.",
                         m_decodeLimit, *cutAt));
}

}  // namespace vsl::core
