#include "console/ArCommandInterpreter.h"

#include "app/services/WholeNumber.h"

#include "console/ArText.h"

#include <cctype>
#include <string_view>

namespace vsl::core {

ArCommandInterpreter::ArCommandInterpreter(ArMemoryAccess* memory, ArHost host)
    : m_memory(memory), m_host(std::move(host))
{}

void ArCommandInterpreter::ExecuteLine(const std::string& line)
{
    const int kind = ClassifyLine(line);
    if (m_state == Assemble) {
        if (kind != kNothing) {
            HandleAssembleLine(ar::Trim(line));
        } else if (!ar::Trim(line).empty()) {
            // A comment row (a separator typed over, say) is no instruction: say so, and offer the
            // address where the next instruction goes again.
            Info("A comment row: nothing assembled. Type the instruction on the address row.");
            if (!EmitDisasmLine(m_nextAddress)) m_state = None;
        }
        return;
    }
    switch (kind) {
    case kCommand: HandleCommand(ar::Trim(line)); break;
    case kHexRow: HandleMemHexEdit(line); break;
    case kAsciiRow: HandleMemAsciiEdit(line); break;
    case kBinRow: HandleMemBinEdit(line); break;
    case kRegisterRow: HandleRegisterEdit(line); break;
    case kCustomRegRow: HandleCustomRegEdit(line); break;
    case kAddressRow: HandleAddressedListing(); break;
    default:
        if (m_state == Disassembly || m_state == CopperList) HandleAddressedListing();
        break;
    }
}

void ArCommandInterpreter::CancelInteractive()
{
    if (m_state != None) Info("Cancelled.");
    m_state = None;
    m_listingEnd.reset();
}

int ArCommandInterpreter::PreferredCursorColumn() const
{
    switch (m_state) {
    case HexDump: return 10;
    case AsciiDump: return 11;
    case BinDump: return 10;
    case Disassembly: return 0;
    case CustomRegs: return 22;
    case CopperList: return 0;
    case Assemble: return int(kAsmTextColumn);
    default: return -1;
    }
}

void ArCommandInterpreter::Emit(const ArLine& line)
{
    if (OnOutput) OnOutput(line);
}

void ArCommandInterpreter::Emit(const std::string& text, ArColor color)
{
    if (color == ArColor::Default) {
        ArLine line;
        line.text = text;
        Emit(line);
        return;
    }
    Emit(ArLine(text, color));
}

void ArCommandInterpreter::EmitTableHead(const std::string& text)
{
    Emit(text, ArColor::Heading);
    Emit(std::string(text.size(), '-'), ArColor::Default);
}

void ArCommandInterpreter::RewriteCurrent(const ArLine& line)
{
    if (OnRewriteCurrent)
        OnRewriteCurrent(line);
    else
        Emit(line);
}

bool ArCommandInterpreter::RequireRunning()
{
    if (m_host.isRunning && m_host.isRunning()) return true;
    Error("Error: emulator not running");
    return false;
}

bool ArCommandInterpreter::ResumeRefused()
{
    const std::string reason = m_host.resumeRefusal ? m_host.resumeRefusal() : std::string();
    if (reason.empty()) return false;
    Error("Error: " + reason);
    return true;
}

void ArCommandInterpreter::StateChanged()
{
    if (m_host.NotifyDebuggerChanged) m_host.NotifyDebuggerChanged();
}

namespace {

// Two characters naming D0-D7, A0-A7, PC or SR, "=" and a hex digit.
bool LooksLikeRegPair(const std::string& text, size_t pos)
{
    if (pos + 3 > text.size()) return false;
    const char a = char(std::toupper(static_cast<unsigned char>(text[pos])));
    const char b = char(std::toupper(static_cast<unsigned char>(text[pos + 1])));
    const bool name =
        ((a == 'D' || a == 'A') && b >= '0' && b <= '7') || (a == 'P' && b == 'C') || (a == 'S' && b == 'R');
    if (!name || text[pos + 2] != '=') return false;
    return pos + 3 < text.size() && std::isxdigit(static_cast<unsigned char>(text[pos + 3]));
}

}  // namespace

int ArCommandInterpreter::ClassifyLine(const std::string& line)
{
    std::string s = line;
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.pop_back();
    const size_t n = s.size();
    const std::string trimmed = ar::Trim(s);
    if (trimmed.empty() || trimmed[0] == ';') return kNothing;

    if (n > 10 && ar::ParseHexAt(s, 0, 8) && s[8] == ':' && s[9] == ' ') {
        uint32_t address = 0;
        uint8_t bytes[16];
        bool known[16];
        char chars[16];
        bool present[16];
        int count = 0;
        const auto hex = [&] { return ParseMemHexLine(s, address, bytes, known, chars, present); };
        const auto ascii = [&] { return ParseMemAsciiLine(s, address, chars); };
        const auto bin = [&] { return ParseMemBinLine(s, address, bytes, count); };
        if (n >= 49) return hex() ? kHexRow : ascii() ? kAsciiRow : bin() ? kBinRow : kAddressRow;
        if (n >= 28) return ascii() ? kAsciiRow : bin() ? kBinRow : kAddressRow;
        if (n >= 18) return bin() ? kBinRow : kAddressRow;
        return kAddressRow;
    }
    if (n > 5 && ar::ToUpper(s.substr(0, 3)) == "DFF" && std::isxdigit(static_cast<unsigned char>(s[3])) &&
        std::isxdigit(static_cast<unsigned char>(s[4])) && std::isxdigit(static_cast<unsigned char>(s[5])) &&
        s.find(" = ") != std::string::npos && s[6] == ' ')
        return kCustomRegRow;
    if (n >= 4)
        for (size_t p = 0; p + 4 <= n; ++p)
            if (LooksLikeRegPair(s, p)) return kRegisterRow;
    if (LooksLikeExtRegLine(s)) return kRegisterRow;
    return kCommand;
}

std::optional<uint32_t> ArCommandInterpreter::ParseNumber(const std::string& text)
{
    const std::string trimmed = ar::Trim(text);
    std::string_view rest = trimmed;
    int base = 16;
    if (rest.empty()) return std::nullopt;
    if (rest[0] == '$') {
        rest.remove_prefix(1);
    } else if (rest.size() >= 3 && rest[0] == '0' && (rest[1] == 'x' || rest[1] == 'X')) {
        rest.remove_prefix(2);
    } else if (rest[0] == '!') {
        rest.remove_prefix(1);
        base = 10;
    } else if (rest[0] == '%') {
        rest.remove_prefix(1);
        base = 2;
    }
    // Only digits of the base follow the prefix: no sign (a negative number is no address, count or
    // value here; NO reads its own sign), no blank, no second prefix, and nothing past 32 bits.
    const std::optional<uint64_t> value = WholeNumber::UnsignedText(rest, 0, 0xFFFFFFFF, base);
    if (!value) return std::nullopt;
    return uint32_t(*value);
}

std::vector<std::string> ArCommandInterpreter::Tokenize(const std::string& text)
{
    std::vector<std::string> tokens;
    size_t i = 0;
    const size_t n = text.size();
    while (true) {
        while (i < n && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
        if (i >= n) break;
        std::string token;
        bool quoted = false;
        while (i < n) {
            const char c = text[i];
            if (c == '"') {
                quoted = !quoted;
                ++i;
            } else if (quoted && c == '\\' && i + 1 < n && (text[i + 1] == '"' || text[i + 1] == '\\')) {
                token += text[i + 1];
                i += 2;
            } else if (!quoted && std::isspace(static_cast<unsigned char>(c))) {
                ++i;
                break;
            } else {
                token += c;
                ++i;
            }
        }
        tokens.push_back(token);
    }
    return tokens;
}

bool ArCommandInterpreter::SplitAtLastComma(const std::string& text, std::string& left, std::string& right)
{
    bool quoted = false;
    std::optional<size_t> comma;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '"')
            quoted = !quoted;
        else if (text[i] == ',' && !quoted)
            comma = i;
    }
    if (!comma) return false;
    left = ar::Trim(text.substr(0, *comma));
    right = ar::Trim(text.substr(*comma + 1));
    return true;
}

std::optional<uint32_t> ParseHexAddress(std::string_view text)
{
    size_t begin = 0;
    size_t end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    if (begin == end) return std::nullopt;
    if (text[begin] == '$') {
        ++begin;
    } else if (end - begin >= 3 && text[begin] == '0' && (text[begin + 1] == 'x' || text[begin + 1] == 'X')) {
        begin += 2;
    }
    const std::optional<uint64_t> value = WholeNumber::UnsignedText(text.substr(begin, end - begin), 0, 0xFFFFFFFF, 16);
    if (!value) return std::nullopt;
    return uint32_t(*value);
}

std::vector<std::string> ArCommandInterpreter::CaptureUaeLines(const std::string& command)
{
    std::vector<std::string> lines;
    std::string output;
    if (!m_host.RunCoreDebugCommand || !m_host.RunCoreDebugCommand(command, output)) return lines;
    // Every piece between newlines is a line, the one after the last newline too (so an empty output is
    // one empty line).
    size_t start = 0;
    while (true) {
        const size_t end = output.find('\n', start);
        std::string line = output.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

uint16_t ArCommandInterpreter::ReadWord(uint32_t address, bool* readable) const
{
    uint8_t bytes[2] = {};
    const bool all = m_memory->Read(address, bytes, 2, nullptr) == 2;
    if (readable) *readable = all;
    return uint16_t(bytes[0] << 8 | bytes[1]);
}

}  // namespace vsl::core
