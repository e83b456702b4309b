/*
 * Turns a call through a library base into a note naming the function, by combining an offset
 * parsed from the text with a library name read from guest memory. The load methods fill the
 * offset tables first; without them both annotating methods answer nothing. Annotate takes the
 * base from the live register and falls back to exec.library, while AnnotateRow accepts a base
 * only from the register at the PC or from a load it finds in the rows above. Both then go through
 * ReadLibraryName and FunctionName, and a failure at any step of AnnotateRow means no note.
 */
#include "core/debug/LibraryCallAnnotator.h"

#include "app/services/JsonText.h"
#include "emulator/Disassembler.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <set>

namespace vsl::core {

bool LibraryCallAnnotator::LoadTables(const std::string& path)
{
    std::ifstream in(path);
    if (!in) {
        m_tables.clear();
        return false;
    }
    return LoadTablesFromJson(ParseJsonOrDiscarded<nlohmann::ordered_json>(in));
}

bool LibraryCallAnnotator::LoadTablesFromJson(const nlohmann::ordered_json& document)
{
    // Cleared before the document is checked, so a rejected document leaves no old tables behind.
    m_tables.clear();
    if (!document.is_object()) return false;
    for (const auto& [library, functions] : document.items()) {
        if (library.empty() || library[0] == '_' || !functions.is_object()) continue;
        // Creates the library's entry even if all its functions are skipped below, and such a
        // library still counts as present for the return value and for the annotators.
        auto& table = m_tables[library];
        for (const auto& [offset, name] : functions.items()) {
            if (!name.is_string()) continue;
            char* end = nullptr;
            // strtoll sets errno on overflow but does not reset it on success, so an old ERANGE
            // would reject a good offset.
            errno = 0;
            const long long value = std::strtoll(offset.c_str(), &end, 10);
            // The whole key must be a number: an empty key, trailing characters, zero and
            // magnitudes beyond 32 bits are skipped without failing the load.
            if (end == offset.c_str() || *end != '\0' || value == 0 || errno == ERANGE ||
                std::llabs(value) > 0xFFFFFFFFLL)
                continue;
            // Stored without its sign, so "-552" becomes 552. Keys "-552" and "552" share one
            // slot, and the later one wins.
            table[uint32_t(std::llabs(value))] = name.get<std::string>();
        }
    }
    return !m_tables.empty();
}

std::optional<std::string> LibraryCallAnnotator::FunctionName(const std::string& library, int64_t offset) const
{
    const auto table = m_tables.find(library);
    // Adding 1 before negating keeps the lowest int64_t from overflowing. For -552 this is 551 + 1
    // = 552.
    const uint64_t magnitude = offset < 0 ? uint64_t(-(offset + 1)) + 1 : uint64_t(offset);
    if (table == m_tables.end() || magnitude > 0xFFFFFFFFu) return std::nullopt;
    const auto function = table->second.find(uint32_t(magnitude));
    if (function == table->second.end()) return std::nullopt;
    return function->second;
}

std::optional<uint32_t> LibraryCallAnnotator::FindOffset(const std::string& library, const std::string& function) const
{
    const auto table = m_tables.find(library);
    if (table == m_tables.end()) return std::nullopt;
    // The tables are keyed by offset, so this is a linear search; if two offsets share a name, the
    // lowest is returned.
    for (const auto& [offset, name] : table->second) {
        if (name == function) return offset;
    }
    return std::nullopt;
}

std::string LibraryCallAnnotator::ShortName(const std::string& library)
{
    for (const std::string suffix : {".library", ".device", ".resource"}) {
        // The strict comparison keeps a name that is nothing but a suffix, such as ".library",
        // from becoming empty.
        if (library.size() > suffix.size() &&
            library.compare(library.size() - suffix.size(), suffix.size(), suffix) == 0)
            return library.substr(0, library.size() - suffix.size());
    }
    return library;
}

namespace {

bool IsHexChar(char c)
{
    // The cast is needed because isxdigit is undefined for negative char values.
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Reads "$hex" or decimal digits at text[pos]; the number must fit 32 bits and be above 0. `pos`
// ends after the digits.
bool ReadMagnitude(const std::string& text, size_t& pos, uint32_t& value)
{
    const bool hex = pos < text.size() && text[pos] == '$';
    if (hex) ++pos;
    uint64_t number = 0;
    size_t digits = 0;
    while (pos < text.size() && (hex ? IsHexChar(text[pos]) : IsDigit(text[pos]))) {
        const char c = char(std::toupper(static_cast<unsigned char>(text[pos])));
        number = number * (hex ? 16 : 10) + uint64_t(IsDigit(c) ? c - '0' : c - 'A' + 10);
        // Checked at each digit, so a long run of digits stops here before it could overflow the
        // 64-bit total.
        if (number > 0xFFFFFFFFu) return false;
        ++pos;
        ++digits;
    }
    // On failure the value is left alone, but the position may already have moved past the digits.
    if (digits == 0 || number == 0) return false;
    value = uint32_t(number);
    return true;
}

// The 68000's disassembly may write a negative 16-bit displacement as its unsigned word ("$FF3A" for
// -$C6). Reads exactly "$" and four hex digits at text[pos] with the sign bit set, giving the
// displacement's magnitude; `pos` ends after the digits.
bool ReadNegativeWord(const std::string& text, size_t& pos, uint32_t& value)
{
    if (pos + 5 > text.size() || text[pos] != '$') return false;
    uint32_t word = 0;
    for (size_t i = pos + 1; i < pos + 5; ++i) {
        if (!IsHexChar(text[i])) return false;
        const char c = char(std::toupper(static_cast<unsigned char>(text[i])));
        word = word * 16 + uint32_t(IsDigit(c) ? c - '0' : c - 'A' + 10);
    }
    // A fifth hex digit means a longer number, not a 16-bit word, so it is refused.
    if (pos + 5 < text.size() && IsHexChar(text[pos + 5])) return false;
    if (word < 0x8000) return false;
    // For "$FF3A" this is 65536 - 65338 = 198, or $C6. The sign test above keeps the result
    // between 1 and $8000.
    value = 0x10000 - word;
    pos += 5;
    return true;
}

}  // namespace

// Checks the opcode, then tries each "(An" in the text as the base of the call, reading the
// displacement after the comma or before the parenthesis. The outputs are written only on success.
bool LibraryCallAnnotator::ParseLibCall(const std::string& text, int& reg, uint32_t& offset)
{
    const size_t start = text.find_first_not_of(" \t");
    if (start == std::string::npos || text.size() - start < 3) return false;
    std::string opcode = text.substr(start, 3);
    for (char& c : opcode) c = char(std::toupper(static_cast<unsigned char>(c)));
    if (opcode != "JSR" && opcode != "JMP") return false;

    for (size_t open = 0; open + 2 < text.size(); ++open) {
        if (text[open] != '(' || (text[open + 1] != 'A' && text[open + 1] != 'a') || text[open + 2] < '0' ||
            text[open + 2] > '7')
            continue;
        const int number = text[open + 2] - '0';
        uint32_t value = 0;
        if (open + 3 < text.size() && text[open + 3] == ',') {
            // (An,-$xx) and (An,-nn)
            size_t pos = open + 4;
            while (pos < text.size() && text[pos] == ' ') ++pos;
            if (pos < text.size() && text[pos] == '-') {
                ++pos;
                if (ReadMagnitude(text, pos, value)) {
                    reg = number;
                    offset = value;
                    return true;
                }
            } else if (ReadNegativeWord(text, pos, value) && pos < text.size() && text[pos] == ')') {
                // (An,$FF3A)
                reg = number;
                offset = value;
                return true;
            }
            // An index register as in "(A0,D1.W)" is not a negative displacement, so the scan
            // moves on.
            continue;
        }
        // -$xx(An) and -nn(An): the run before "(" of "-", "$" and hex digits must start with "-".
        size_t first = open;
        while (first > 0 && (text[first - 1] == '-' || text[first - 1] == '$' || IsHexChar(text[first - 1]))) --first;
        // A plain "(A6)" has no displacement and so names no library function.
        if (first == open) continue;
        if (text[first] == '$') {
            // $FF3A(An)
            size_t pos = first;
            // The number must fill the run up to the parenthesis; a partial match would give a
            // wrong offset.
            if (ReadNegativeWord(text, pos, value) && pos == open) {
                reg = number;
                offset = value;
                return true;
            }
            continue;
        }
        if (text[first] != '-') continue;
        size_t pos = first + 1;
        // The same test refuses a decimal number that runs into a hex letter: "-1A(A6)" stops
        // reading before the "A".
        if (ReadMagnitude(text, pos, value) && pos == open) {
            reg = number;
            offset = value;
            return true;
        }
    }
    return false;
}

// Follows the name pointer in the library's node and collects characters up to the terminating
// zero. Any unreadable byte on the way gives none, never a partial name.
std::optional<std::string> LibraryCallAnnotator::ReadLibraryName(uint32_t base, const Context& context)
{
    if (!context.byte) return std::nullopt;
    uint32_t pointer = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        uint8_t b = 0;
        if (!context.byte(base + 10 + i, b)) return std::nullopt;
        // Guest memory is big-endian, so the first byte read ends up as the highest.
        pointer = (pointer << 8) | b;
    }
    std::string name;
    for (uint32_t i = 0; i < 40; ++i) {
        uint8_t c = 0;
        if (!context.byte(pointer + i, c)) return std::nullopt;
        if (c == 0) break;
        // A byte outside printable ASCII shows that the pointer does not lead to a name, as
        // happens when the register holds something other than a library base.
        if (c < 0x20 || c > 0x7E) return std::nullopt;
        name += char(c);
    }
    if (name.empty()) return std::nullopt;
    return name;
}

std::optional<std::string> LibraryCallAnnotator::Annotate(const std::string& text, const Context& context) const
{
    int reg = 0;
    uint32_t offset = 0;
    if (m_tables.empty() || !ParseLibCall(text, reg, offset)) return std::nullopt;

    std::string library = "exec.library";
    uint32_t base = 0;
    if (context.addressRegister && context.addressRegister(reg, base)) {
        if (const std::optional<std::string> name = ReadLibraryName(base, context)) {
            // A name that was read but is not in the tables ends the search. Falling back to
            // exec.library here would put an exec function's name on another library's offset.
            if (m_tables.count(*name) == 0) return std::nullopt;
            library = *name;
        }
    }
    const std::optional<std::string> function = FunctionName(library, offset);
    if (!function) return std::nullopt;
    return "  ; " + ShortName(library) + "/" + *function + "()";
}

}  // namespace vsl::core

namespace vsl::core {

namespace {

// The operands of an instruction's text, split at the commas outside parentheses.
std::vector<std::string> Operands(const std::string& text)
{
    // Spaces are dropped and letters raised to upper case, which the register and address tests
    // below depend on. "MOVEA.L ($4,A0),a6" gives "($4,A0)" and "A6".
    std::vector<std::string> operands;
    const size_t space = text.find(' ');
    if (space == std::string::npos) return operands;
    int depth = 0;
    std::string current;
    for (size_t i = space + 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '(') ++depth;
        if (c == ')') --depth;
        if (c == ',' && depth == 0) {
            operands.push_back(current);
            current.clear();
        } else if (c != ' ') {
            current += char(std::toupper(static_cast<unsigned char>(c)));
        }
    }
    if (!current.empty()) operands.push_back(current);
    return operands;
}

// Whether control can arrive at or leave from this row other than by falling through to the next.
bool EndsStraightLine(const std::string& mnemonic)
{
    // Calls are included along with jumps, because the called code may change the register before
    // control returns.
    static const std::set<std::string> kEnds = {"BRA", "BSR",  "JMP",   "JSR",  "RTS",     "RTE",   "RTR",
                                                "RTD", "TRAP", "TRAPV", "STOP", "ILLEGAL", "RESET", "CHK"};
    if (kEnds.count(mnemonic) != 0) return true;
    // Strips the "B" and tests the rest: "BNE" leaves the condition "NE", while "BCLR" leaves
    // "CLR" and counts as straight-line code.
    if (mnemonic.size() > 1 && mnemonic[0] == 'B' && Disassembler::IsConditionCode(mnemonic.substr(1))) return true;
    return mnemonic.size() > 2 && mnemonic.compare(0, 2, "DB") == 0 &&
           Disassembler::IsConditionCode(mnemonic.substr(2));
}

// Whether the operand names the register as itself (not as an address inside parentheses).
bool IsRegister(const std::string& operand, const std::string& reg)
{
    return operand == reg;
}

// Whether the operand may change the register: post-increment, pre-decrement, or a register list.
bool MayChange(const std::string& operand, const std::string& reg)
{
    // Matches the register anywhere in the operand, given in upper case with its number, as in
    // "(A6)+".
    if (operand.find("(" + reg + ")+") != std::string::npos || operand.find("-(" + reg + ")") != std::string::npos)
        return true;
    // A register list ("D2-D7/A2-A6", "A2-A6", "A0/A6"): any list naming an address register may hold it.
    const bool list =
        operand.find_first_of("($#") == std::string::npos && operand.find_first_of("/-") != std::string::npos;
    // The range is not expanded, so "A0-A1" counts as a possible change of A6 as well. That can
    // lose a note but cannot produce a wrong one.
    return list && operand.find('A') != std::string::npos;
}

// "$00C4FAC8" or "$0004.W": an absolute address, sign-extended for the short form.
std::optional<uint32_t> AbsoluteAddress(const std::string& operand)
{
    if (operand.size() < 2 || operand[0] != '$') return std::nullopt;
    size_t end = operand.size();
    // The suffix must come off before the digits are read, since neither the dot nor the "W" or
    // "L" is a hex digit.
    const bool shortForm = operand.size() > 2 && operand.compare(operand.size() - 2, 2, ".W") == 0;
    if (shortForm || (operand.size() > 2 && operand.compare(operand.size() - 2, 2, ".L") == 0)) end -= 2;
    uint32_t value = 0;
    for (size_t i = 1; i < end; ++i) {
        // Nine or more digits are refused, so the value cannot overflow 32 bits. The conversion
        // below expects upper-case letters, which Operands supplies.
        if (!IsHexChar(operand[i]) || i > 8) return std::nullopt;
        const char c = operand[i];
        value = value * 16 + uint32_t(IsDigit(c) ? c - '0' : c - 'A' + 10);
    }
    if (end < 2) return std::nullopt;
    // "$8000.W" becomes $FFFF8000 and "$0004.W" stays 4, as the processor extends a short address.
    if (shortForm) value = uint32_t(int32_t(int16_t(uint16_t(value))));
    return value;
}

std::optional<uint32_t> ReadLong(uint32_t address, const LibraryCallAnnotator::Context& context)
{
    if (!context.byte) return std::nullopt;
    uint32_t value = 0;
    for (uint32_t i = 0; i < 4; ++i) {
        uint8_t b = 0;
        // The mask is applied to each byte's address, so a long at the top of the address space
        // wraps round. With 24 lines, $01000004 reads from 4.
        if (!context.byte((address + i) & context.addressMask, b)) return std::nullopt;
        value = (value << 8) | b;
    }
    return value;
}

// The base the call through `reg` (0-7) will use, when the rows above show it: the last row that
// sets the register loads it from an absolute address, with no change of flow or of the register
// between. None for anything else.
std::optional<uint32_t> BaseLoadedBefore(int reg, const std::vector<std::string>& before,
                                         const LibraryCallAnnotator::Context& context)
{
    // Walks the listing upwards from the row just above the call and stops at the first row that
    // settles the question. Leaving a loop step by "continue" means that row cannot affect the
    // register.
    const std::string name = "A" + std::to_string(reg);
    constexpr size_t kLookBack = 64;
    for (size_t seen = 0; seen < before.size() && seen < kLookBack; ++seen) {
        // The nearest row is last in the list, so counting back from the end visits rows in
        // reverse order of execution.
        const std::string text = Disassembler::WithoutLiveAnnotations(before[before.size() - 1 - seen]);
        const Disassembler::Opcode op = Disassembler::LeadingOpcode(text);
        // A row without a mnemonic, such as data, also ends the search, since nothing shows that
        // execution ran through it.
        if (op.mnemonic.empty() || EndsStraightLine(op.mnemonic)) return std::nullopt;
        const std::vector<std::string> operands = Operands(text);
        if (operands.empty()) continue;
        const std::string& destination = operands.back();
        // The row looked for is one like "MOVEA.L $4.W,A6". A word-sized load does not qualify and
        // is caught below as a change of the register.
        if ((op.mnemonic == "MOVEA" || op.mnemonic == "MOVE") && op.size == 'L' && operands.size() == 2 &&
            IsRegister(destination, name)) {
            const std::optional<uint32_t> address = AbsoluteAddress(operands[0]);
            // A load from another register or through a pointer does set the base, but its value
            // cannot be known from the text, and older rows no longer matter.
            if (!address) return std::nullopt;
            // This reads the variable as it stands now, not as it was when the row ran.
            return ReadLong(*address, context);
        }
        for (size_t i = 0; i < operands.size(); ++i) {
            if (MayChange(operands[i], name)) return std::nullopt;
            // Reading the register as a source leaves it; as the destination, or in an exchange, it changes.
            const bool destinationOperand = i + 1 == operands.size() && operands.size() > 1;
            // Errs towards a change: a lone operand as in "UNLK A6" counts, and so does the second
            // operand of a compare, though that only reads it. In "MOVE.L A6,D0" the register is a
            // source and the search goes on.
            if (IsRegister(operands[i], name) && (destinationOperand || operands.size() == 1 || op.mnemonic == "EXG"))
                return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> LibraryCallAnnotator::AnnotateRow(const std::string& text, bool atPc,
                                                             const std::vector<std::string>& before,
                                                             const Context& context) const
{
    int reg = 0;
    uint32_t offset = 0;
    if (m_tables.empty() || !ParseLibCall(text, reg, offset)) return std::nullopt;
    std::optional<uint32_t> base;
    uint32_t value = 0;
    // The live register is used only for the row at the PC. If it cannot be read, the rows above
    // are tried instead.
    if (atPc && context.addressRegister && context.addressRegister(reg, value)) base = value;
    if (!base) base = BaseLoadedBefore(reg, before, context);
    if (!base) return std::nullopt;
    const std::optional<std::string> library = ReadLibraryName(*base, context);
    // Unlike Annotate, an unreadable name gives no note here rather than exec.library.
    if (!library || m_tables.count(*library) == 0) return std::nullopt;
    const std::optional<std::string> function = FunctionName(*library, offset);
    if (!function) return std::nullopt;
    return "  ; " + ShortName(*library) + "/" + *function + "()";
}

}  // namespace vsl::core
