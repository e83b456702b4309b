// The calculator of "?": unsigned 32-bit arithmetic over the console's number forms, printed in hex,
// decimal and binary.

#include "console/ArCommandInterpreter.h"
#include "console/ArText.h"

#include <fmt/format.h>

#include <cctype>

namespace vsl::core {

namespace {

// Recursive descent: expression = term (("+"|"-") term)*, term = factor (("*"|"/") factor)*,
// factor = "(" expression ")" | number token. An error clears `ok` for good.
class ExprEval {
public:
    explicit ExprEval(const std::string& text) : m_text(text) {}

    // Folds from left to right, so 9-3-2 is (9-3)-2 = 4. Unsigned arithmetic wraps: 1-2 gives
    // $FFFFFFFF. It stops at the first character that is no + or -, which the caller must judge:
    // Factor expects ")", CmdCalc the end of the text. depth counts open brackets and is passed on
    // unchanged here.
    uint32_t Expr(int depth = 0)
    {
        uint32_t value = Term(depth);
        while (true) {
            SkipSpace();
            if (At('+')) {
                ++m_pos;
                value += Term(depth);
            } else if (At('-')) {
                ++m_pos;
                value -= Term(depth);
            } else {
                return value;
            }
        }
    }
    void SkipSpace()
    {
        while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos]))) ++m_pos;
    }
    bool Ok() const { return m_ok; }
    bool AtEnd() const { return m_pos >= m_text.size(); }

private:
    // Nesting is bounded so that a line of brackets cannot exhaust the stack.
    static constexpr int kMaxDepth = 200;

    bool At(char c) const { return m_pos < m_text.size() && m_text[m_pos] == c; }
    // Gathers a whole number with its prefix and leaves the judgement to ParseNumber. Since %
    // belongs to a token, it cannot serve as a remainder operator.
    static bool TokenChar(char c)
    {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '$' || c == '%' || c == '!';
    }
    // Binds tighter than Expr because Expr adds whole terms: 2+3*4 adds 2 and 12. Division drops
    // the remainder, so 7/2*2 is 3*2 = 6.
    uint32_t Term(int depth)
    {
        uint32_t value = Factor(depth);
        while (true) {
            SkipSpace();
            if (At('*')) {
                ++m_pos;
                value *= Factor(depth);
            } else if (At('/')) {
                ++m_pos;
                const uint32_t divisor = Factor(depth);
                // Dividing by zero would be undefined behaviour, so the division is skipped and
                // the error recorded. Parsing goes on, but CmdCalc discards the value.
                if (divisor == 0) {
                    m_ok = false;
                } else {
                    value /= divisor;
                }
            } else {
                return value;
            }
        }
    }
    uint32_t Factor(int depth)
    {
        SkipSpace();
        // After an error nothing more is consumed here. The loops above still end, because each of
        // their rounds eats one operator.
        if (!m_ok) return 0;
        if (At('(')) {
            // The first bracket is met at depth 0, so 200 nested brackets are accepted and the
            // 201st is an error.
            if (depth >= kMaxDepth) {
                m_ok = false;
                return 0;
            }
            ++m_pos;
            const uint32_t value = Expr(depth + 1);
            SkipSpace();
            if (!At(')')) {
                m_ok = false;
                return 0;
            }
            ++m_pos;
            return value;
        }
        const size_t start = m_pos;
        while (m_pos < m_text.size() && TokenChar(m_text[m_pos])) ++m_pos;
        // No number where one is due: empty input, a trailing operator, or a leading sign. "-5"
        // fails here, while "0-5" works.
        if (m_pos == start) {
            m_ok = false;
            return 0;
        }
        const std::optional<uint32_t> value = ArCommandInterpreter::ParseNumber(m_text.substr(start, m_pos - start));
        if (!value) {
            m_ok = false;
            return 0;
        }
        return *value;
    }

    // A reference, not a copy: the string must outlive the evaluator, as the local in CmdCalc
    // does.
    const std::string& m_text;
    size_t m_pos = 0;
    bool m_ok = true;
};

// Puts the lowest bit in first and each higher one before it: 6 yields 0, 1, 1 and reads "110".
// The do-while makes 0 print as "0" rather than as nothing.
std::string Binary(uint32_t value)
{
    std::string text;
    do {
        text.insert(text.begin(), char('0' + (value & 1)));
        value >>= 1;
    } while (value != 0);
    return text;
}

}  // namespace

void ArCommandInterpreter::CmdCalc(const std::string& args)
{
    const std::string text = ar::Trim(args);
    ExprEval eval(text);
    const uint32_t value = eval.Expr();
    eval.SkipSpace();
    // Both tests are needed: "1 2" parses without an error but stops before the 2.
    if (!eval.Ok() || !eval.AtEnd()) {
        Error("Error: bad expression");
        return;
    }
    std::string line = fmt::format("= ${:X} = !{} = %{}", value, value, Binary(value));
    // Shown only when bit 31 is set, as the signed reading is the same otherwise. 0-1 prints
    // $FFFFFFFF with "(signed !-1)".
    if (int32_t(value) < 0) line += fmt::format(" (signed !{})", int32_t(value));
    Info(line);
}

}  // namespace vsl::core
