/*
 * Cuts C and C++ source into coloured tokens one line at a time. Scanner does the work: Run first
 * finishes whatever the previous line left open, then looks for a directive, and Main splits the
 * rest by the current and next character. What is still open at the end goes back into CLexState,
 * so lines must be scanned in order, or started from a state that ScanCLineStates recorded. With a
 * null token list the same scan runs for its state alone.
 */
#include "core/debug/CSourceLexer.h"

#include <algorithm>
#include <array>

namespace vsl::core {

namespace {

// Looked up by binary search, so the entries must stay in byte order: capitals before small
// letters, and "int8_t" after "int64_t". The array size must equal the number of entries, since a
// larger one would pad the end with empty views and break that order.
constexpr std::array<std::string_view, 38> kTypes = {
    "APTR",     "BOOL",     "BPTR",     "BYTE",     "CPTR",      "LONG",      "STRPTR", "UBYTE",  "ULONG",  "UWORD",
    "WORD",     "bool",     "char",     "char16_t", "char32_t",  "char8_t",   "double", "float",  "int",    "int16_t",
    "int32_t",  "int64_t",  "int8_t",   "intptr_t", "long",      "ptrdiff_t", "short",  "signed", "size_t", "ssize_t",
    "uint16_t", "uint32_t", "uint64_t", "uint8_t",  "uintptr_t", "unsigned",  "void",   "wchar_t"};

// Same ordering rule as kTypes; '_' sorts before small letters, which puts "const_cast" ahead of
// "consteval". A word found here stays a keyword even before a parenthesis, as in "sizeof(" or "if
// (".
constexpr std::array<std::string_view, 79> kKeywords = {"_Bool",       "_Static_assert",
                                                        "alignas",     "alignof",
                                                        "and",         "and_eq",
                                                        "asm",         "auto",
                                                        "break",       "case",
                                                        "catch",       "class",
                                                        "co_await",    "co_return",
                                                        "co_yield",    "compl",
                                                        "concept",     "const",
                                                        "const_cast",  "consteval",
                                                        "constexpr",   "constinit",
                                                        "continue",    "decltype",
                                                        "default",     "delete",
                                                        "do",          "dynamic_cast",
                                                        "else",        "enum",
                                                        "explicit",    "export",
                                                        "extern",      "false",
                                                        "for",         "friend",
                                                        "goto",        "if",
                                                        "inline",      "mutable",
                                                        "namespace",   "new",
                                                        "noexcept",    "not",
                                                        "not_eq",      "nullptr",
                                                        "operator",    "or",
                                                        "or_eq",       "private",
                                                        "protected",   "public",
                                                        "register",    "reinterpret_cast",
                                                        "requires",    "restrict",
                                                        "return",      "sizeof",
                                                        "static",      "static_assert",
                                                        "static_cast", "struct",
                                                        "switch",      "template",
                                                        "this",        "thread_local",
                                                        "throw",       "true",
                                                        "try",         "typedef",
                                                        "typeid",      "typename",
                                                        "union",       "using",
                                                        "virtual",     "volatile",
                                                        "while",       "xor",
                                                        "xor_eq"};

// The carriage return counts, so a line from a CRLF file still shows its trailing backslash. The
// newline does not: lines are expected without it, and one left on would make an empty line count
// as code in IsCommentOrBlankLine.
bool Blank(char c)
{
    return c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == ' ';
}
bool Digit(char c)
{
    return c >= '0' && c <= '9';
}
// Plain ASCII comparisons, independent of the locale and of whether char is signed; a byte from
// $80 up falls in no class.
bool Letter(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool WordStart(char c)
{
    return Letter(c) || c == '_' || c == '$';
}
bool WordChar(char c)
{
    return WordStart(c) || Digit(c);
}
bool OperatorChar(char c)
{
    return std::string_view("!%&*+-/<=>?^|~").find(c) != std::string_view::npos;
}
bool PunctuationChar(char c)
{
    return std::string_view("#(),.:;@[\\]{}").find(c) != std::string_view::npos;
}
bool PrefixChar(char c)
{
    return c == '8' || c == 'L' || c == 'R' || c == 'U' || c == 'u';
}

bool InTable(std::string_view word, const auto& table)
{
    return std::binary_search(table.begin(), table.end(), word);
}

// Decides whether a string or directive runs on into the next line. Blanks after the backslash are
// ignored, so they do not end the continuation.
bool LastNonBlankIsBackslash(std::string_view line)
{
    size_t end = line.size();
    while (end > 0 && Blank(line[end - 1])) --end;
    return end > 0 && line[end - 1] == '\\';
}

// The count (1 to 3) of literal-prefix bytes just before pos, when a non-word byte or the line's
// start precedes them; 0 otherwise.
int LiteralPrefixLen(std::string_view line, size_t pos)
{
    int count = 0;
    while (count < 3 && pos > size_t(count) && PrefixChar(line[pos - 1 - size_t(count)])) ++count;
    if (count == 0) return 0;
    const size_t before = pos - size_t(count);
    // In BAR"( the R ends a longer word, so it is no prefix and the string is not raw.
    if (before > 0 && WordChar(line[before - 1])) return 0;
    return count;
}

// Scans one line and lives only for that call: it holds a view of the line and a reference to the
// caller's state.
class Scanner {
public:
    Scanner(std::string_view line, CLexState& state, std::vector<CToken>* tokens)
        : m_line(line), m_state(state), m_tokens(tokens), m_end(line.size())
    {}

    // The order matters: text left open by the previous line comes first, because a '#' or a quote
    // inside it starts nothing.
    void Run()
    {
        size_t pos = 0;
        if (m_state.inBlockComment) {
            const size_t close = m_line.find("*/");
            if (close == std::string_view::npos) {
                Emit(0, m_end, CTokenType::Comment);
                return;
            }
            m_state.inBlockComment = false;
            Emit(0, close + 2, CTokenType::Comment);
            pos = close + 2;
        }
        if (m_state.inRawString) {
            // A raw string ends only at its own delimiter: with "xy" that is )xy", while a lone
            // quote or a backslash is ordinary text.
            const std::string closing = ")" + m_state.rawDelimiter + "\"";
            const size_t close = m_line.find(closing, pos);
            if (close == std::string_view::npos) {
                Emit(pos, m_end, CTokenType::String);
                return;
            }
            m_state.inRawString = false;
            m_state.rawDelimiter.clear();
            Emit(pos, close + closing.size(), CTokenType::String);
            pos = close + closing.size();
        }
        if (m_state.inString) {
            // Cleared first and set again only when this line is unclosed and ends in a backslash
            // too, so an empty line ends the string.
            m_state.inString = false;
            if (pos < m_end) {
                size_t k = pos;
                bool closed = false;
                for (; k < m_end; ++k) {
                    // An escape hides the next character, so \" does not close the string. With a
                    // backslash as the last byte k ends up past m_end, which is why the unclosed
                    // case emits up to m_end and not up to k.
                    if (m_line[k] == '\\') {
                        ++k;
                        continue;
                    }
                    if (m_line[k] == '"') {
                        closed = true;
                        break;
                    }
                }
                if (closed) {
                    Emit(pos, k + 1, CTokenType::String);
                    pos = k + 1;
                } else {
                    Emit(pos, m_end, CTokenType::String);
                    pos = m_end;
                    m_state.inString = LastNonBlankIsBackslash(m_line);
                }
            }
        }
        // A continued directive has no '#' of its own to find. The flag is taken over here and set
        // again at the end if this line runs on as well.
        m_directive = m_state.inPreprocessor;
        m_state.inPreprocessor = false;
        if (!m_directive) {
            if (pos >= m_end) return;
            size_t hash = pos;
            while (hash < m_end && Blank(m_line[hash])) ++hash;
            if (hash < m_end && m_line[hash] == '#') {
                if (hash > pos) Emit(pos, hash, CTokenType::Plain);
                size_t word = hash + 1;
                while (word < m_end && Blank(m_line[word])) ++word;
                size_t wordEnd = word;
                while (wordEnd < m_end && WordChar(m_line[wordEnd])) ++wordEnd;
                // "#  define" is a single token: the '#', the blanks and the word.
                Emit(hash, wordEnd, CTokenType::Preprocessor);
                m_directive = true;
                if (wordEnd < m_end) Main(wordEnd);
            } else {
                Main(pos);
            }
        } else if (pos < m_end) {
            Main(pos);
        }
        if (m_directive && LastNonBlankIsBackslash(m_line)) m_state.inPreprocessor = true;
    }

private:
    // Drops empty ranges, so callers need not test for them, and drops everything when only the
    // state is wanted.
    void Emit(size_t from, size_t to, CTokenType type)
    {
        if (m_tokens == nullptr || to <= from) return;
        m_tokens->push_back({int(from), int(to - from), type});
    }

    // Each branch consumes at least one byte or returns, which is what ends the loop. The order of
    // the tests matters: comments come before operators, and numbers before punctuation, so that
    // ".5" is a number.
    void Main(size_t pos)
    {
        while (pos < m_end) {
            const char c = m_line[pos];
            const char next = pos + 1 < m_end ? m_line[pos + 1] : '\0';
            if (Blank(c)) {
                size_t k = pos;
                while (k < m_end && Blank(m_line[k])) ++k;
                Emit(pos, k, CTokenType::Plain);
                pos = k;
            } else if (c == '/' && next == '/') {
                Emit(pos, m_end, CTokenType::Comment);
                return;
            } else if (c == '/' && next == '*') {
                const size_t close = m_line.find("*/", pos + 2);
                if (close == std::string_view::npos) {
                    Emit(pos, m_end, CTokenType::Comment);
                    m_state.inBlockComment = true;
                    return;
                }
                Emit(pos, close + 2, CTokenType::Comment);
                pos = close + 2;
            } else if (c == '<' && m_directive && m_line.find('>', pos + 1) != std::string_view::npos) {
                // Only in a directive is <stdio.h> taken as a string; elsewhere '<' is an
                // operator, as it is in a directive when no '>' follows.
                const size_t close = m_line.find('>', pos + 1);
                Emit(pos, close + 1, CTokenType::String);
                pos = close + 1;
            } else if (c == '"') {
                if (!StringLiteral(pos)) return;
            } else if (c == '\'') {
                pos = CharLiteral(pos);
            } else if (Digit(c) || (c == '.' && Digit(next))) {
                size_t k = pos;
                while (k < m_end) {
                    const char d = m_line[k];
                    // Takes suffixes, hex digits and further points without checking them: 0x1Fu
                    // and 1.2.3 are one token each.
                    if (Letter(d) || Digit(d) || d == '$' || d == '.' || d == '_') {
                        ++k;
                    } else if ((d == '+' || d == '-') && k > pos &&
                               (m_line[k - 1] == 'E' || m_line[k - 1] == 'e' || m_line[k - 1] == 'P' ||
                                m_line[k - 1] == 'p')) {
                        // A sign belongs to the number right after an exponent letter, as in 1e-5
                        // or 0x1p+3. By the same rule 0xE+1 is one token, as it is for the C
                        // preprocessor.
                        ++k;
                    } else if (d == '\'' && k + 1 < m_end && Digit(m_line[k + 1])) {
                        // A digit separator, as in 1'000; without a digit behind it the quote ends
                        // the number.
                        ++k;
                    } else {
                        break;
                    }
                }
                Emit(pos, k, CTokenType::Number);
                pos = k;
            } else if (WordStart(c)) {
                size_t k = pos;
                while (k < m_end && WordChar(m_line[k])) ++k;
                const std::string_view word = m_line.substr(pos, k - pos);
                CTokenType type = CTokenType::Identifier;
                if (InTable(word, kKeywords)) {
                    type = CTokenType::Keyword;
                } else if (InTable(word, kTypes)) {
                    type = CTokenType::Type;
                } else {
                    // Blanks may stand before the parenthesis, so "foo (" is a function too.
                    // Declarations and macro calls look the same and get the same type.
                    size_t after = k;
                    while (after < m_end && Blank(m_line[after])) ++after;
                    if (after < m_end && m_line[after] == '(') type = CTokenType::Function;
                }
                Emit(pos, k, type);
                pos = k;
            } else if (OperatorChar(c)) {
                size_t k = pos + 1;
                while (k < m_end && OperatorChar(m_line[k]) &&
                       !(m_line[k] == '/' && k + 1 < m_end && (m_line[k + 1] == '/' || m_line[k + 1] == '*')))
                    ++k;
                Emit(pos, k, CTokenType::Operator);
                pos = k;
            } else if (PunctuationChar(c)) {
                size_t k = pos + 1;
                // Stops before a decimal point, so in "(.5" the number keeps its dot.
                while (k < m_end && PunctuationChar(m_line[k]) &&
                       !(m_line[k] == '.' && k + 1 < m_end && Digit(m_line[k + 1])))
                    ++k;
                Emit(pos, k, CTokenType::Punctuation);
                pos = k;
            } else {
                // A byte of no class, such as each byte of a UTF-8 letter outside strings and
                // comments.
                Emit(pos, pos + 1, CTokenType::Plain);
                ++pos;
            }
        }
    }

    // The prefix before the quote at pos, when there is one, becomes its own token of `type`.
    void Prefix(size_t pos, CTokenType type, bool& raw)
    {
        const int prefix = LiteralPrefixLen(m_line, pos);
        raw = false;
        if (prefix == 0) return;
        const std::string_view text = m_line.substr(pos - size_t(prefix), size_t(prefix));
        // Worked out even without a token list, so that a state-only scan finds the same raw
        // strings.
        raw = text.find('R') != std::string_view::npos;
        // The prefix was emitted as (part of) an identifier: that token gives way to the prefix.
        if (m_tokens != nullptr && !m_tokens->empty() &&
            size_t(m_tokens->back().start + m_tokens->back().length) == pos &&
            m_tokens->back().type == CTokenType::Identifier)
            m_tokens->back().type = type;
    }

    // False when the scan of the line ends here.
    bool StringLiteral(size_t& pos)
    {
        bool raw = false;
        Prefix(pos, CTokenType::String, raw);
        if (raw && pos + 1 < m_end) {
            // The delimiter is the text between the quote and the '(': in R"xy(a)xy" it is "xy".
            // Without a '(' the literal is read as an ordinary string.
            const size_t open = m_line.find('(', pos + 1);
            if (open != std::string_view::npos) {
                const std::string delimiter(m_line.substr(pos + 1, open - pos - 1));
                const std::string closing = ")" + delimiter + "\"";
                const size_t close = m_line.find(closing, open + 1);
                if (close == std::string_view::npos) {
                    Emit(pos, m_end, CTokenType::String);
                    m_state.inRawString = true;
                    m_state.rawDelimiter = delimiter;
                    return false;
                }
                Emit(pos, close + closing.size(), CTokenType::String);
                pos = close + closing.size();
                return true;
            }
        }
        size_t k = pos + 1;
        for (; k < m_end; ++k) {
            if (m_line[k] == '\\') {
                ++k;
                continue;
            }
            if (m_line[k] == '"') {
                Emit(pos, k + 1, CTokenType::String);
                pos = k + 1;
                return true;
            }
        }
        Emit(pos, m_end, CTokenType::String);
        // An unclosed string stays open on the next line only after a trailing backslash.
        m_state.inString = LastNonBlankIsBackslash(m_line);
        pos = m_end;
        return true;
    }

    size_t CharLiteral(size_t pos)
    {
        if (pos > 0 && Digit(m_line[pos - 1]) && pos + 1 < m_end && Digit(m_line[pos + 1])) {
            Emit(pos, pos + 1, CTokenType::Plain);
            return pos + 1;
        }
        bool raw = false;
        Prefix(pos, CTokenType::Char, raw);
        size_t k = pos + 1;
        for (; k < m_end; ++k) {
            if (m_line[k] == '\\') {
                ++k;
                continue;
            }
            if (m_line[k] == '\'') {
                Emit(pos, k + 1, CTokenType::Char);
                return k + 1;
            }
        }
        // An unclosed character literal takes the rest of the line and, unlike a string, leaves no
        // state behind.
        Emit(pos, m_end, CTokenType::Char);
        return m_end;
    }

    std::string_view m_line;
    CLexState& m_state;
    std::vector<CToken>* m_tokens;
    size_t m_end;
    bool m_directive = false;
};

void ScanLine(std::string_view line, CLexState& state, std::vector<CToken>* tokens)
{
    Scanner(line, state, tokens).Run();
}

}  // namespace

// Advances state to the start of the next line; pass a copy of a recorded state to keep that
// record valid.
std::vector<CToken> TokenizeCLine(std::string_view line, CLexState& state)
{
    std::vector<CToken> tokens;
    ScanLine(line, state, &tokens);
    return tokens;
}

std::vector<std::vector<CToken>> TokenizeCLines(const std::vector<std::string>& lines)
{
    std::vector<std::vector<CToken>> all;
    all.reserve(lines.size());
    CLexState state;
    for (const std::string& line : lines) all.push_back(TokenizeCLine(line, state));
    return all;
}

// Entry i is all that is needed to tokenize line i on its own. An empty list still gives one
// entry, the default state.
std::vector<CLexState> ScanCLineStates(const std::vector<std::string>& lines)
{
    std::vector<CLexState> states;
    states.reserve(lines.size() + 1);
    CLexState state;
    states.push_back(state);
    for (const std::string& line : lines) {
        ScanLine(line, state, nullptr);
        states.push_back(state);
    }
    return states;
}

// The state is a copy, so asking does not advance the caller's scan. An empty line has no tokens
// and answers true, and so does a line wholly inside an open block comment.
bool IsCommentOrBlankLine(std::string_view line, CLexState state)
{
    for (const CToken& token : TokenizeCLine(line, state)) {
        if (token.type == CTokenType::Comment) continue;
        if (token.type == CTokenType::Plain) {
            const std::string_view text = line.substr(size_t(token.start), size_t(token.length));
            if (std::all_of(text.begin(), text.end(), Blank)) continue;
        }
        return false;
    }
    return true;
}

uint8_t CTokenColor(CTokenType type)
{
    // Keyword, 1, gives 20 and Punctuation, 11, gives 30.
    const uint8_t t = uint8_t(type);
    return t >= 1 && t <= 11 ? uint8_t(t + 19) : 0;
}

}  // namespace vsl::core
